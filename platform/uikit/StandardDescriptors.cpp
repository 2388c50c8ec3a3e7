#include "StandardDescriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace ui {

void StandardDescriptors::holdClosedOnes() {
    for (const int number : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(number, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free number is the closed one: the numbers below it are open.
        const int held = ::open("/dev/null", number == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (held != number) {
            const int error = held < 0 ? errno : EBADF;
            if (held >= 0) {
                ::close(held);
            }
            throw std::system_error(error, std::generic_category(), "cannot hold the closed standard descriptor " +
                                                                         std::to_string(number) + " with /dev/null");
        }
    }
}

}  // namespace ui
