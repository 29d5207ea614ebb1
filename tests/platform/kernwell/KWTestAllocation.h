#pragma once

// Control over the test binary's global operator new and delete (replaced in
// KWTestAllocation_test.cpp): make a chosen allocation fail, and watch for
// the release of one address.

namespace kwtest {

/// Makes the allocation after `allocationsToLetThrough` more on the calling
/// thread throw std::bad_alloc (0: the very next one). Disarmed after it fires.
void failAllocationAfter(int allocationsToLetThrough);
/// Disarms a pending failure on the calling thread.
void stopFailingAllocations();

/// Remembers address; `watchedAddressFreed` turns true when any thread hands
/// it to operator delete.
void watchDeallocation(const void* address);
bool watchedAddressFreed();

/// Arms a failure for the lifetime of the guard.
class FailAllocationAfter {
public:
    explicit FailAllocationAfter(int allocationsToLetThrough) { failAllocationAfter(allocationsToLetThrough); }
    ~FailAllocationAfter() { stopFailingAllocations(); }
    FailAllocationAfter(const FailAllocationAfter&) = delete;
    FailAllocationAfter& operator=(const FailAllocationAfter&) = delete;
};

} // namespace kwtest
