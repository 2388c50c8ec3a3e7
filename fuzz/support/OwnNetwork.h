#pragma once

namespace fuzz_support {

// Moves the process into a network of its own that holds only the loopback interface (a new user
// and network namespace, the process keeping its user and group ids), so that no address an input
// names reaches another machine or another program's server on this one: names do not resolve
// and connections to anything but this process's own listeners are refused at once. Must be called
// while the process has a single thread (from LLVMFuzzerInitialize, before anything starts one);
// ends the process with a message when the system refuses.
void enterOwnNetwork();

}  // namespace fuzz_support
