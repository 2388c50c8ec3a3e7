#include "IrrMemFile.h"

#include <algorithm>
#include <cstring>
#include <limits>

IrrMemFile::IrrMemFile(std::string_view buffer) : buffer_(buffer) {}

int IrrMemFile::read(void* buffer, int sizeToRead) {
    if (sizeToRead <= 0) return 0;
    const std::size_t count = std::min(static_cast<std::size_t>(sizeToRead), buffer_.size() - position_);
    if (count == 0) return 0;
    std::memcpy(buffer, buffer_.data() + position_, count);
    position_ += count;
    return static_cast<int>(count);
}

int IrrMemFile::size() {
    return static_cast<int>(std::min<std::size_t>(buffer_.size(), std::numeric_limits<int>::max()));
}
