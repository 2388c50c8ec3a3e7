#include "PrivateFolder.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fuzz_support {

namespace {

std::vector<std::string>& folders() {
    static std::vector<std::string> made;
    return made;
}

void removeFolders() {
    for (const std::string& folder : folders()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

}  // namespace

std::string privateFolder(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + name + ".XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) std::abort();
    if (folders().empty()) std::atexit(removeFolders);
    folders().push_back(folder);
    return folder;
}

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) std::abort();
}

}  // namespace fuzz_support
