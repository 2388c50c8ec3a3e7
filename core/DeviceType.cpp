#include "DeviceType.h"

#include "Log.h"

#include <sys/utsname.h>

#include <cerrno>
#include <cstring>

std::string deviceType() {
    struct utsname names {};
    if (::uname(&names) != 0) {
        fnd::Log::error(std::string("device type: uname failed: ") + std::strerror(errno));
        return {};
    }
    return names.machine;
}
