/*
 * Numbers jobs from one locked counter, so threads making identifiers at once get different
 * values.
 */
#include <Talvex/OpticalFlow/QVOpticalFlowJob.h>

#include <mutex>

namespace {

std::uint32_t allocNewJobID()
{
    static std::mutex sIDAllocMutex;
    static std::uint32_t sNextID = 1;
    std::lock_guard<std::mutex> lock(sIDAllocMutex);
    return sNextID++;
}

} // namespace

QVOpticalFlow::JobID::JobID() : _value(allocNewJobID()) {}
