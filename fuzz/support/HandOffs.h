#pragma once

namespace fuzz_support {

// Cancels every sheet on screen (the social apps' and the payment client's hand-offs) through its
// cancel button and serves the main loop until nothing is ready, so the answers the cancels send
// back are delivered and no sheet is left waiting for the next input.
void cancelHandOffs();

}  // namespace fuzz_support
