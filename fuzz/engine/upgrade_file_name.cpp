// The upgrade manager's rules on a package address from a management reply: the local file name
// (the address's last segment, or "temp.zip") and the package version.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CUpgradeMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string address(reinterpret_cast<const char*>(data), size);
    const std::string name = CUpgradeMgr::LocalFileName(address);
    // The name is joined to the storage folder: it must never climb out of it.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") __builtin_trap();
    std::string version = "kept";
    GetUpgradePackageVersion(address, version);
    return version.empty() ? 1 : 0;
}
