// A host program as its author would write it: it includes the engine's installed headers, links
// the engine through its pkg-config file and uses both public classes. It prints what it saw and
// exits with 0 when the engine answered as an engine without a rules file does.
#include <cstdio>
#include <string>

#include <Pelorus.h>

namespace {

class Observer : public WISPrEngineObserver {
public:
    void OnConnect(int) override {}
    void OnDisconnect() override {}
    void OnLogin(int, int) override {}
    void OnLogoff(int code) override { logoffs += code == 0 ? 1 : 0; }
    void OnError(int) override {}
    int logoffs = 0;
};

}  // namespace

int main()
{
    Observer observer;
    NSWISPrEngine engine(&observer, WISPrEngineSettings{std::string(512, '0'), "http://127.0.0.1:9/"});
    engine.SetPhonebook("/nonexistent/wisprrules.dat", "01-1000-1");
    engine.Logoff();  // nothing to log off: answered at once

    CUpgradeController upgrade;
    upgrade.SetMD5Key("12345678");
    upgrade.SetStoragePath("/nonexistent/");

    const std::string version = engine.GetPhonebookVersion();
    std::printf("version %s, known %d, logoffs %d, check type %d\n", version.c_str(),
                engine.IsWISPrSSID("Any") ? 1 : 0, observer.logoffs, upgrade.GetCheckType());
    return version == "1000" && !engine.IsWISPrSSID("Any") && observer.logoffs == 1 ? 0 : 1;
}
