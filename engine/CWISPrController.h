#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "IWISPrObserver.h"
#include "TExecuteState.h"
#include "WISPrEngineSettings.h"

class CWISPrRulesReader;
class CWISPrUtil;

// The controller's event function: (event, p1, p2, owner). Events: 0 a login ended well (p1: 1
// when a WISPr reply decided it), 1 a logoff ended, -1 an error (p1: the code), 2 a certificate
// question (p1: the certificate record's address; the result is the answer). p1 and p2 are
// pointer-sized so that an address fits.
using WISPrNotify_Callback = int (*)(int event, std::intptr_t p1, std::intptr_t p2, void* owner);

// The engine's login façade: owns the WISPr login client and the rules reader, keeps the next
// login's credentials, checks the configured profile against the loaded rules file and turns the
// client's reports into events of one callback.
class CWISPrController : public IWISPrObserver {
public:
    // The rules reader deciphers with the settings' key table; logins start at their probe address.
    explicit CWISPrController(const WISPrEngineSettings& settings);
    virtual ~CWISPrController();
    CWISPrController(const CWISPrController&) = delete;
    CWISPrController& operator=(const CWISPrController&) = delete;

    void SetNotify(WISPrNotify_Callback notify, void* owner);
    // Loads the rules file at `path` (when not empty) and keeps the profile id, of the form
    // first-phonebookid-rest.
    void SetPhonebook(const char* path, const char* profileId);
    bool IsWISPrSSID(const char* ssid) const;
    bool GetPrefixAndSuffix(const char* ssid, char* prefix, int prefixLength, char* suffix,
                            int suffixLength) const;
    bool GetSecureKey(const char* ssid, char* key, int length) const;
    void GetPhonebookVersion(char* buffer, int length) const;
    void SetLoginSSID(const char* ssid);
    void SetUserName(const char* user, const char* password);
    // Starts a login with the kept credentials; false when the profile does not match the rules
    // file or the client is busy.
    bool Login();
    bool Logoff();
    TExecuteState GetExecuteState() const;
    CWISPrUtil* GetWISPrUtil() const;
    // Replaces the login client with a fresh one.
    void Reuse();
    // Calls the event function with the owner; 1 when none is set.
    int NotifyOwner(int event, std::intptr_t p1, std::intptr_t p2);

    // IWISPrObserver
    void OnBeginExecute(TExecuteState state) override;
    void OnExecuteNotify(TExecuteState state) override;
    void OnExecuteComplete(TExecuteState state) override;
    void OnExecuteError(TExecuteState state, int code) override;
    int OnHttpsVerifyCert(const t_SslCertData* cert, const char* address) override;

private:
    WISPrNotify_Callback m_pNotify = nullptr;
    std::unique_ptr<CWISPrUtil> m_pWISPrUtil;
    std::unique_ptr<CWISPrRulesReader> m_pWISPrRulesReader;
    void* m_Owner = nullptr;
    TExecuteState m_ExecuteState = EIdle;
    std::string m_ProbeUrl;
    char m_strUserName[256] = {};
    char m_strPassword[256] = {};
    char m_szSSID[256] = {};
    char m_szProfileID[256] = {};
};
