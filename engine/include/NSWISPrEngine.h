#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "WISPrEngineSettings.h"

class CWISPrController;
class WISPrEngineObserver;
struct _SslCertData;

// The engine's WISPr login: logs the device on to and off a WISPr 1.0 hotspot gateway for the SSIDs
// of the rules file.
//
// Results of a started login or logoff reach the observer later, on the thread that started it,
// and only while that thread serves the engine: Pelorus_RunUntil, or Pelorus_EventFd watched with
// Pelorus_Dispatch (PelorusRunLoop.h). Inside an observer call, do not destroy this engine and do
// not call Pelorus_RunUntil or Pelorus_Dispatch; starting the next login or logoff is fine.
//
// Destroy an engine on the thread that started its logins and logoffs, or on any thread once that
// thread has ended (joined): a login or logoff still running then ends unreported and its
// connection is closed. Never destroy it on another thread while that thread still runs.
class NSWISPrEngine {
public:
    // `settings` are the host's key table and probe address (WISPrEngineSettings).
    NSWISPrEngine(WISPrEngineObserver* observer, const WISPrEngineSettings& settings);
    ~NSWISPrEngine();
    NSWISPrEngine(const NSWISPrEngine&) = delete;
    NSWISPrEngine& operator=(const NSWISPrEngine&) = delete;

    // Loads the rules file at `path` (written by the `pelorus-rules` tool; layout in
    // share/doc/pelorus/rules-file.txt) and keeps the profile id ("NN-<phone-book id>-...").
    // What is no regular file there (a named pipe is never waited on, a symbolic link is not
    // followed) and a file past 32 MiB are refused unread, with a line in the log; the engine then
    // knows no SSID, as after a damaged rules file.
    void SetPhonebook(const std::string& path, const std::string& profileId);
    bool IsWISPrSSID(const std::string& ssid) const;
    // The rules file's version ("1000" when it names none).
    std::string GetPhonebookVersion() const;
    // Starts a login on `ssid` with the user name between the rules file's prefix and suffix;
    // false when the SSID is not in the rules file, the profile does not match or a login runs.
    bool Login(const std::string& ssid, const std::string& user, const std::string& password);
    // Logs off the gateway of the last WISPr login; OnLogoff(0) at once when there is nothing to
    // log off.
    void Logoff();
    // Logs off through `logoffUrl`; OnLogoff(0) at once when it is empty.
    void Logoff(const std::string& logoffUrl);
    // The gateway's logoff address, when one is known.
    bool GetLogoffUrl(std::string& logoffUrl) const;
    int GetExecuteState() const;
    bool IsWisprMode() const;
    bool IsRunning() const;
    void SetObserver(WISPrEngineObserver* observer);
    WISPrEngineObserver* m_Observer() const;

    // Maps a controller event to the observer: 0 OnLogin, 1 OnLogoff, -1 OnError.
    void OnEventNotify(int event, int p1);
    // Always 1 (accept); server certificates are checked by the transport itself.
    int OnHttpsVerifyCert(const _SslCertData* cert, const std::string& address);

private:
    std::unique_ptr<CWISPrController> m_pController;
    WISPrEngineObserver* m_pObserver;
};

// The controller's event function, with the engine as owner.
int WISPr_EventNotify(int event, std::intptr_t p1, std::intptr_t p2, void* owner);
