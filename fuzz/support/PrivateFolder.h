#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fuzz_support {

// A new owner-only folder for one fuzzing process ("NAME.XXXXXX" under $TMPDIR, else /tmp), for
// the files a target writes its inputs to; removed with what it holds when the process exits.
// Ends the process when it cannot be made.
std::string privateFolder(const std::string& name);
// Replaces the file at `path` with `bytes`; ends the process when it cannot.
void writeFile(const std::string& path, std::string_view bytes);

}  // namespace fuzz_support
