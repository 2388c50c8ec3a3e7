#pragma once

#include "WebPageLoad.h"

#include <cstddef>
#include <string>

namespace ui {

// Reads a web view's local page: the file a "file:" address names ("file:///PATH",
// "file://localhost/PATH" or "file:/PATH", percent-encoded, any query or fragment left aside),
// when it is a regular file inside `folder`, links followed, of at most `maximumLength` bytes. It
// reads through fnd::FileManager, which opens nothing that could make it wait (a named pipe, a
// device). The outcome is Finished with the file's text, or Failed: a missing file with
// WebError::kFileDoesNotExist, a file larger than allowed with fnd::URLError's
// DataLengthExceedsMaximum, and any other address, a file outside `folder` or what is no regular
// file with WebError::kNoPermissionsToReadFile.
class LocalPageReader {
public:
    static WebPageLoad read(const std::string& fileURL, const std::string& folder, std::size_t maximumLength);
};

}  // namespace ui
