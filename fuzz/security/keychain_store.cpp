// The keychain's store file on arbitrary bytes: read as a store (KeychainStoreFile::load), then
// used through the keychain as the program uses it: an item looked up, one saved (the store
// written again must read back with it) and one deleted.
//
// Input: the file's bytes, written over the store of a private folder before each run.
#include "Keychain.h"
#include "KeychainStoreFile.h"
#include "PrivateFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

std::unique_ptr<sec::Keychain> keychain;

const sec::KeychainItem kPassword{"com.tivoro.wifi", "13301234567", "", "hotspot password", ""};
const std::uint8_t kSecret[] = {'p', 'w', '-', '1'};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    keychain = std::make_unique<sec::Keychain>(fuzz_support::privateFolder("keychain_fuzz") + "/Keychains");
    if (keychain->save(kPassword, kSecret) != sec::KeychainStatus::success) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = keychain->storePath();
    fuzz_support::writeFile(path, std::string_view(reinterpret_cast<const char*>(data), size));

    const auto items = sec::KeychainStoreFile::load(path);
    const sec::Keychain::Copied before = keychain->copy(kPassword);
    if (!items && before.status == sec::KeychainStatus::success) __builtin_trap();

    const sec::KeychainStatus saved = keychain->save(kPassword, kSecret);
    if (saved == sec::KeychainStatus::success) {
        const sec::Keychain::Copied after = keychain->copy(kPassword);
        if (after.status != sec::KeychainStatus::success || after.data != sec::Bytes(std::begin(kSecret), std::end(kSecret)))
            __builtin_trap();
        if (!sec::KeychainStoreFile::load(path)) __builtin_trap();
    }
    (void)keychain->deleteItem(sec::KeychainItem{"com.tivoro.wifi", "other", "", "", ""});
    return 0;
}
