#pragma once

#include "CWISPrUtil.h"
#include "IWISPrObserver.h"

namespace test_support {

// An observer of the login client that hears nothing and accepts every certificate.
class SilentWisprObserver : public IWISPrObserver {
public:
    void OnBeginExecute(TExecuteState) override {}
    void OnExecuteNotify(TExecuteState) override {}
    void OnExecuteComplete(TExecuteState) override {}
    void OnExecuteError(TExecuteState, int) override {}
    int OnHttpsVerifyCert(const t_SslCertData*, const char*) override { return 1; }
};

// The page-reading steps of the login client, reachable without a gateway.
class EnginePageReader : public CWISPrUtil {
public:
    explicit EnginePageReader(IWISPrObserver& observer) : CWISPrUtil(observer) {}
    using CWISPrUtil::GetWisprMessage;
    using CWISPrUtil::IsWiprMessage;
    using CWISPrUtil::ProcessHTMLMetaTag;
    using CWISPrUtil::ProcessXMLMessageUrl;
};

}  // namespace test_support
