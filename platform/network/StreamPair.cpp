#include "StreamPair.h"

#include "TcpStreamCore.h"

namespace net {

StreamPair StreamPair::toHost(const std::string& host, std::uint16_t port) {
    auto core = std::make_shared<TcpStreamCore>(host, port);
    return {std::make_unique<ReadStream>(core), std::make_unique<WriteStream>(core)};
}

}  // namespace net
