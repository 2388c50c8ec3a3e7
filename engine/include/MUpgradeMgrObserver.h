#pragma once

#include "MFileDownloadObserver.h"

// The upgrade manager's owner: hears the downloader's reports with the check type in place of the
// downloader's own second argument.
class MUpgradeMgrObserver : public MFileDownloadObserver {
protected:
    ~MUpgradeMgrObserver() = default;
};
