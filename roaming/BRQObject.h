#pragma once

// The common base of the roaming library's classes. It adds nothing of its own; it only marks a
// class as part of the library.
class BRQObject {};
