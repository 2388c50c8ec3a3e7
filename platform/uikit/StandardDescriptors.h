#pragma once

namespace ui {

// Standard input, output and error as the program was started with them. One started closed
// (`<&-`, `>&-`, a service manager's choice) must stay closed in effect: otherwise the first file
// the program opens takes its number, and the shell reads its commands from that file, or writes
// the screen into it.
class StandardDescriptors {
public:
    StandardDescriptors() = delete;

    // Puts /dev/null on each of the three numbers that is closed, opened the other way round (for
    // writing on standard input, for reading on output and error), so that a read of it, or a
    // write, still fails with EBADF as on a closed descriptor. Call it first, before anything opens
    // a file. Throws std::system_error when /dev/null cannot be opened.
    static void holdClosedOnes();
};

}  // namespace ui
