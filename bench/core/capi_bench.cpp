// Own-service envelopes per second: building and encrypting one (RSA with the bundle's
// zentravo.puk key) and opening a sealed reply of the size the points and content operations get.

#include <benchmark/benchmark.h>

#include "Capi.h"
#include "Clock.h"
#include "Value.h"

#include "OwnServiceCipher.h"

#include <string>

namespace {

fnd::Value pointsQuery() {
    return fnd::Value::dictionary({{"p", "13312345678"}, {"cuid", "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9"}});
}

// A content reply of about 2 KB: a result code and a list of items.
std::string contentReply() {
    std::string items;
    for (int i = 0; i < 12; ++i) {
        if (i) items += ",";
        items += R"({"id":")" + std::to_string(1000 + i) + R"(","title":"免费时长卡 )" + std::to_string(i) +
                 R"(","url":"http://service.example.com/wlanapi/page?id=)" + std::to_string(i) + R"(","points":)" +
                 std::to_string(10 * i) + "}";
    }
    return R"({"result":80,"points":120,"items":[)" + items + "]}";
}

void BM_CapiBuildEnvelope(benchmark::State& state) {
    Capi capi;
    capi.setEi("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9");
    const fnd::Value parameters = pointsQuery();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::optional<std::string> body = capi.ec("point.query", parameters);
        if (!body) {
            state.SkipWithError("no envelope: the bundle's zentravo.puk is missing");
            break;
        }
        bytes += body->size();
        benchmark::DoNotOptimize(body);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_CapiBuildEnvelope);

void BM_CapiOpenReply(benchmark::State& state) {
    Capi capi;
    capi.setTs(1700000000123);
    const std::string reply = lab::OwnServiceCipher::seal("1700000000123", contentReply());
    for (auto _ : state) {
        std::optional<std::string> text = capi.de(reply);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_CapiOpenReply);

// One request's worth of client work: the envelope, then its reply opened. The clock stands still
// so that every envelope carries the time stamp the reply was sealed for.
void BM_CapiRoundTrip(benchmark::State& state) {
    fnd::Clock::useVirtualTime();
    Capi capi;
    capi.setEi("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9");
    const fnd::Value parameters = pointsQuery();
    const std::string plain = contentReply();
    capi.ec("point.query", parameters);
    const std::string reply = lab::OwnServiceCipher::seal(std::to_string(capi.ts()), plain);
    for (auto _ : state) {
        benchmark::DoNotOptimize(capi.ec("point.query", parameters));
        std::optional<std::string> text = capi.de(reply);
        if (text != plain) {
            state.SkipWithError("the reply did not open");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    fnd::Clock::useRealTime();
}
BENCHMARK(BM_CapiRoundTrip);

}  // namespace
