#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Result.h"

namespace sec {

// Outcome of a keychain operation, numbered like the platform's status codes.
enum class KeychainStatus : int {
    success = 0,
    ioError = -36,           // the store could not be read or written (or set aside when damaged)
    param = -50,             // an attribute that cannot be stored (text that is not UTF-8)
    duplicateItem = -25299,  // add: an item with the same identity exists
    itemNotFound = -25300,   // update, copy, delete: no item with that identity
};

// A generic-password item. Its identity is service, account and access group (an empty group is
// the application's own); description and generic are further attributes kept with it.
struct KeychainItem {
    std::string service;
    std::string account;
    std::string accessGroup;
    std::string description;
    std::string generic;
};

// An item with its data.
struct KeychainEntry {
    KeychainItem item;
    Bytes data;
};

// The keychain: generic-password items in an owner-only store (folder 0700, file 0600) under the
// application container, replaced atomically at every change; writers of one store, in this or
// another process, take turns. Item data never appears in messages or logs.
//
// A store file that cannot be read (no regular file, damaged, nested past what a store holds,
// another version) is set aside at the first call that finds it, announced so that the person is
// told (fnd::UnreadableFile), and the keychain starts empty. An entry of the store that cannot be
// read is left out and the others stand (KeychainStoreFile); the first change to the store sets the
// file aside whole and announces it before writing the others, so that the entry is kept. Calls
// answer ioError when the file cannot be set aside, and when its read failed for a reason that may
// pass (out of descriptors, an I/O error): then nothing is written over it.
class Keychain {
public:
    // The store of the container: <home>/Library/Keychains.
    Keychain();
    // The store in `folder` (created when missing).
    explicit Keychain(std::string folder);

    // The file that holds the items.
    std::string storePath() const;

    KeychainStatus add(const KeychainItem& item, std::span<const std::uint8_t> data);
    // Replaces the data, description and generic attribute of the item with the same identity.
    KeychainStatus update(const KeychainItem& item, std::span<const std::uint8_t> data);
    // Adds the item, or replaces the one with the same identity as update() does, in one locked
    // pass over the store; a store that already holds exactly this item is not written again.
    KeychainStatus save(const KeychainItem& item, std::span<const std::uint8_t> data);
    // Saves every entry as save() does one, all in one locked pass over the store: it is written
    // once, or not at all when it already holds every entry exactly.
    KeychainStatus save(const std::vector<KeychainEntry>& entries);
    // The data of the item with the same identity as `item` (other attributes are ignored), and
    // the item as it is stored, with its description and generic attribute.
    struct Copied {
        KeychainStatus status;
        Bytes data;
        KeychainItem item;
    };
    Copied copy(const KeychainItem& item) const;
    KeychainStatus deleteItem(const KeychainItem& item);

    // A short English name of a status ("item not found").
    static std::string describe(KeychainStatus status);

private:
    std::string folder_;
};

}  // namespace sec
