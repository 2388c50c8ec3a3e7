#pragma once

#include "TOperationState.h"

// What the management-server client reports about each request: 0 success, -1 failure (transport,
// a reply that could not be read, is cut short or answers another request, a refused login or
// registration), or the HTTP status of a reply other than 200.
class MProtocolObserver {
public:
    virtual ~MProtocolObserver() = default;
    virtual void OnProtocolNotify(TOperationState state, int result) = 0;
};
