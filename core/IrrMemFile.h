#pragma once

#include "XmlPullReader.h"

#include <cstddef>
#include <string_view>

// The XML reader's file-reading interface over a buffer in memory: read() copies from the current
// position on and advances it, size() is the buffer's length. The buffer must outlive the object.
class IrrMemFile : public fnd::XmlPullReader::ReadCallback {
public:
    explicit IrrMemFile(std::string_view buffer);

    int read(void* buffer, int sizeToRead) override;
    int size() override;

private:
    std::string_view buffer_;
    std::size_t position_ = 0;
};
