#include "ConnectOutcome.h"

#include "RunLoop.h"

#include <sys/socket.h>

#include <cerrno>

namespace net {

int ConnectOutcome::of(int fd, unsigned events) {
    if (events & (fnd::RunLoop::Error | fnd::RunLoop::Hangup)) {
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
            error = errno;
        }
        if (error != 0) {
            return error;
        }
    }
    return (events & fnd::RunLoop::Writable) ? 0 : kStillConnecting;
}

}  // namespace net
