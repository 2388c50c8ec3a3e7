#pragma once

#include <string>

// The hardware model identifier as the kernel reports it (the machine name of uname, "x86_64" on
// a PC), sent as "model" in the payment requests, the update check and the usage statistics.
std::string deviceType();
