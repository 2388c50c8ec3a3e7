#pragma once

namespace lab {

// A one-shot wake-up for threads blocked in poll(): raise() makes waitDescriptor() readable
// (hung up) for every waiter at once, and for good.
class WakePipe {
public:
    WakePipe();
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    int waitDescriptor() const;
    void raise();

private:
    int readEnd_ = -1;
    int writeEnd_ = -1;
};

} // namespace lab
