#pragma once

#include "LoopbackPort.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace test_support {

// A Server made on a port of 127.0.0.1 that was free a moment before: a LoopbackPort is taken,
// `whileTaken` is called with its port, the port is released and handed to the Server's
// constructor. Tests running beside this one may take the port in between; the Server then throws
// std::runtime_error and the round is tried again on a fresh port, a few times. Null (and a test
// failure that names the last refusal) when every round was refused.
template <typename Server>
std::unique_ptr<Server> serverOnAFreedPort(const std::function<void(int port)>& whileTaken)
{
    constexpr int kRounds = 5;
    std::string refusal;
    for (int round = 0; round < kRounds; ++round) {
        int port = 0;
        {
            const LoopbackPort taken;
            port = taken.port();
            whileTaken(port);
        }
        try {
            return std::make_unique<Server>(port);
        } catch (const std::runtime_error& error) {
            refusal = error.what();
        }
    }
    ADD_FAILURE() << "no freed port could be listened on in " << kRounds << " rounds: " << refusal;
    return nullptr;
}

}  // namespace test_support
