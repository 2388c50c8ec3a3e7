#pragma once

// The management-server operation a request or a reply belongs to.
enum TOperationState {
    EUserLogin = 0,
    ESoftwareRegister = 1,
    EHeartbeat = 2,
    EGetProfile = 3,
    EPushLog = 4,        // declared; no request sets it
    EPushMessage = 5,    // a reply that carries a pushed message
    EUpdateUserInfo = 6,
    EUpgradeApp = 7,
    EUpgradeAppConfig = 8,
    EOperationError = 9,  // declared; no request sets it
};
