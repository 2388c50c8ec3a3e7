#include "ScreenOutput.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

namespace ui::testing {
namespace {

// A stream buffer that takes `room` bytes and refuses the rest, and fails its flushes once full.
class FillingBuffer : public std::stringbuf {
public:
    explicit FillingBuffer(std::size_t room) : room_(room) {}

protected:
    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        const auto taken = std::min<std::streamsize>(count, static_cast<std::streamsize>(room_));
        room_ -= static_cast<std::size_t>(taken);
        return std::stringbuf::xsputn(bytes, taken);
    }
    int sync() override { return room_ == 0 ? -1 : 0; }

private:
    std::size_t room_;
};

// A stream writing through it hands each line on once it is complete (a control written apart from
// its line shows all the same), the rest at a flush; a target that refuses a write makes the stream
// fail, as it would without the screen output between them.
TEST(ScreenOutputTest, AStreamWritingThroughItHandsOnLinesAndFailsWithItsTarget) {
    std::stringbuf target;
    ScreenOutput output(target);
    std::ostream out(&output);
    out << "> tap " << '\x1b' << "[31m";
    EXPECT_EQ(target.str(), "");
    out << "\n! no view\n" << "\xc2\x9b" << std::flush;
    EXPECT_EQ(target.str(), "> tap \\u001b[31m\n! no view\n\\u009b");
    EXPECT_TRUE(out.good());

    FillingBuffer full(8);
    ScreenOutput refused(full);
    std::ostream lost(&refused);
    lost << "a screen longer than the room\n";
    EXPECT_TRUE(lost.bad());
    std::ostream flushed(&refused);
    flushed << "x" << std::flush;
    EXPECT_TRUE(flushed.bad());
}

}  // namespace
}  // namespace ui::testing
