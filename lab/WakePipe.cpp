#include "WakePipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace lab {

WakePipe::WakePipe()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("lab: cannot create a pipe");
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
}

WakePipe::~WakePipe()
{
    raise();
    close(readEnd_);
}

int WakePipe::waitDescriptor() const
{
    return readEnd_;
}

void WakePipe::raise()
{
    if (writeEnd_ >= 0) {
        close(writeEnd_);
        writeEnd_ = -1;
    }
}

} // namespace lab
