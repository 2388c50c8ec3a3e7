#include "Zlib.h"

#include <zlib.h>

#include <string>

namespace sec {

Result<Bytes> Zlib::inflate(std::span<const std::uint8_t> compressed) {
    if (compressed.empty()) return Result<Bytes>::success({});

    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return Result<Bytes>::failure(ErrorCode::crypto, "zlib: the inflater could not be set up");
    }
    // zlib takes a non-const input pointer but never writes through it.
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());

    const std::size_t growth = compressed.size() / 2 + 64;
    Bytes output(compressed.size() + growth);
    int status = Z_OK;
    while (status == Z_OK) {
        if (stream.total_out == output.size()) output.resize(output.size() + growth);
        stream.next_out = output.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(output.size() - stream.total_out);
        status = ::inflate(&stream, Z_SYNC_FLUSH);
        if (status == Z_BUF_ERROR && stream.avail_out == 0) status = Z_OK;  // only out of room
    }
    const std::string reason = stream.msg != nullptr ? stream.msg : "the stream ends before its end mark";
    output.resize(stream.total_out);
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
        return Result<Bytes>::failure(ErrorCode::format, "zlib: " + reason);
    }
    return Result<Bytes>::success(std::move(output));
}

}  // namespace sec
