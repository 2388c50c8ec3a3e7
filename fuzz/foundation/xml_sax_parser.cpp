// Feeds arbitrary bytes to the event-driven parser with a delegate that takes every event.
#include <cstddef>
#include <cstdint>
#include <string>

#include "XmlSaxParser.h"

namespace {

class Counter : public fnd::XmlSaxParser::Delegate {
public:
    void didStartElement(fnd::XmlSaxParser&, const std::string& name,
                         const fnd::XmlSaxParser::Attributes& attributes) override {
        bytes += name.size();
        for (const auto& [key, value] : attributes) {
            bytes += key.size() + value.size();
        }
    }
    void didEndElement(fnd::XmlSaxParser&, const std::string& name) override { bytes += name.size(); }
    void foundCharacters(fnd::XmlSaxParser&, const std::string& text) override { bytes += text.size(); }
    void parseErrorOccurred(fnd::XmlSaxParser&, const std::string& message) override { bytes += message.size(); }
    std::size_t bytes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Counter counter;
    fnd::XmlSaxParser parser(std::string(reinterpret_cast<const char*>(data), size));
    parser.setDelegate(&counter);
    bool parsed = parser.parse();
    if (!parsed && parser.error().empty()) {
        __builtin_trap();  // a failure must say why
    }
    return 0;
}
