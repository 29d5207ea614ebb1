#pragma once

/// Lock policy for containers whose owner serialises every call itself:
/// locking and unlocking do nothing.
class KWNoLock {
public:
    void lock() {}
    void unlock() {}
    bool try_lock() { return true; }
};
