#pragma once

// The WISPr login client's step state, also reported to its observer.
enum TExecuteState {
    EIdle = 0,          // nothing done yet
    EFindLoginURL = 1,  // probing and following redirects to the gateway's WISPr block
    EDoingLogin = 2,    // the login form was posted, or an authentication is pending
    ELogin = 3,         // logged in, or the gateway refused the login
    EAbortLogin = 4,    // declared for an abort step; no operation enters it
    EDoingLogoff = 5,   // the logoff request runs
    ELogoff = 6,        // logged off
};
