#pragma once

#include "BRQObject.h"

#include <string>

class BRQSession;

// The saved roaming session: one property-list file in Application Support, in a folder named
// after the bundle, holding an array of six elements (SSID, logoff address, User-Agent, login
// date, user name, password). The password's place always holds an empty text: the logoff does
// not need it and a password is never written to disk in clear. Codes are the library's.
class BRQSessionManager : public BRQObject {
public:
    static constexpr const char* kSessionFileName = "roaming_session_file.plist";

    // The session file's path; creates the bundle-named folder when missing. 0 or 1000.
    static int getSessionFilePath(std::string* path);
    // Replaces the file atomically with the session's fields. 0, 1028 (no session) or 1000.
    static int saveSession(const BRQSession* session);
    // Reads the file into `session` (written only on success). 0, 1032 (missing or malformed) or
    // the path's code.
    static int getSession(BRQSession* session);
    // Deletes the file; 0 also when there is none, 1000 when it cannot be removed.
    static int clearSession();
};
