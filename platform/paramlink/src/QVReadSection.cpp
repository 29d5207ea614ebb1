#include "detail/QVReadSection.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#define QV_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QV_THREAD_SANITIZER 1
#endif
#endif

namespace qv_detail {

constinit thread_local ReaderRecord* tlsReader = nullptr;
std::atomic<std::uint64_t> gEpoch{1};
std::atomic<bool> gLightReaders{false};

namespace {

// Retiring more than this many objects, or this many bytes, triggers a pass.
constexpr std::size_t kBatchObjects = 64;
constexpr std::size_t kBatchBytes = std::size_t(1) << 20;

struct Retired {
    void* object;
    void (*destroy)(void*);
    std::size_t bytes;
    std::uint64_t epoch;
};

struct Domain {
    std::mutex mutex;  // the lists below; records are enrolled under it too
    ReaderRecord* records = nullptr;
    std::size_t threadsEnrolled = 0;
    std::vector<Retired> retired;
    std::size_t retiredBytes = 0;
};

// Never destroyed: curves and chains retire from static destructors too.
Domain& domain()
{
    static Domain* d = new Domain;
    return *d;
}

long membarrier(int command)
{
    return syscall(__NR_membarrier, command, 0, 0);
}

// Light readers need the expedited private barrier; registering for it once
// makes each later call cheap.
bool enableLightReaders()
{
#if defined(QV_THREAD_SANITIZER)
    return false;
#else
    const long supported = membarrier(MEMBARRIER_CMD_QUERY);
    if (supported < 0 || !(supported & MEMBARRIER_CMD_PRIVATE_EXPEDITED) ||
        !(supported & MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED))
        return false;
    return membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
#endif
}

// Decided while the library loads, before any other thread can read. Until
// then readers announce with a full barrier, which is always safe.
const bool gLightReadersEnabled = [] {
    const bool light = enableLightReaders();
    gLightReaders.store(light, std::memory_order_seq_cst);
    return light;
}();

// Every running thread of the process passes a full barrier before this
// returns (see the header). Without light readers nothing is needed: the
// readers' announcements and pointer loads, the writers' pointer stores and
// this scan are all sequentially consistent operations, which cannot be
// reordered against each other.
void barrierOnAllThreads()
{
    if (gLightReaders.load(std::memory_order_relaxed))
        membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED);
}

// Releases this thread's record when the thread ends.
struct ThreadExit {
    ReaderRecord* record = nullptr;

    ~ThreadExit()
    {
        if (record == nullptr)
            return;
        tlsReader = nullptr;
        record->active.store(0, std::memory_order_release);
        record->depth = 0;
        Domain& d = domain();
        std::lock_guard<std::mutex> lock(d.mutex);
        record->inUse.store(false, std::memory_order_release);
        --d.threadsEnrolled;
    }
};

thread_local ThreadExit tlsExit;

}  // namespace

ReaderRecord* enrolThisThread()
{
    Domain& d = domain();
    ReaderRecord* record = nullptr;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        for (ReaderRecord* r = d.records; r != nullptr; r = r->next) {
            if (!r->inUse.load(std::memory_order_relaxed)) {
                record = r;
                break;
            }
        }
        if (record == nullptr) {
            record = new ReaderRecord;
            record->next = d.records;
            d.records = record;
        }
        record->depth = 0;
        record->active.store(0, std::memory_order_relaxed);
        record->inUse.store(true, std::memory_order_relaxed);
        ++d.threadsEnrolled;
    }
    tlsExit.record = record;
    tlsReader = record;
    return record;
}

void retire(void* object, void (*destroy)(void*), std::size_t bytes, bool urgent)
{
    if (object == nullptr)
        return;
    // Readers that announce a later epoch entered after this point, so after
    // the object was unpublished.
    const std::uint64_t epoch = gEpoch.fetch_add(1, std::memory_order_seq_cst);
    Domain& d = domain();
    bool pass = urgent;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        d.retired.push_back({object, destroy, bytes, epoch});
        d.retiredBytes += bytes;
        pass = pass || d.retired.size() >= kBatchObjects || d.retiredBytes >= kBatchBytes;
    }
    if (pass)
        reclaim();
}

bool reclaim()
{
    Domain& d = domain();
    std::vector<Retired> ready;
    bool empty = false;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        if (d.retired.empty())
            return true;
        // Threads that enrol after this point (under the mutex) see every
        // pointer unpublished before it; only enrolled ones can hold one.
        ReaderRecord* self = tlsReader;
        const bool others = d.threadsEnrolled > (self != nullptr ? 1u : 0u);
        if (others)
            barrierOnAllThreads();
        std::uint64_t oldest = std::numeric_limits<std::uint64_t>::max();
        for (ReaderRecord* r = d.records; r != nullptr; r = r->next) {
            if (!r->inUse.load(std::memory_order_acquire))
                continue;
            const std::uint64_t active = r->active.load(std::memory_order_seq_cst);
            if (active != 0)
                oldest = std::min(oldest, active);
        }
        // An object retired at epoch e may be held by a section that
        // announced e or earlier.
        auto keep = std::partition(d.retired.begin(), d.retired.end(),
                                   [oldest](const Retired& r) { return r.epoch >= oldest; });
        ready.assign(keep, d.retired.end());
        d.retired.erase(keep, d.retired.end());
        for (const Retired& r : ready)
            d.retiredBytes -= r.bytes;
        empty = d.retired.empty();
    }
    // Outside the lock: destroying may retire more (a chain's nodes).
    for (const Retired& r : ready)
        r.destroy(r.object);
    return empty;
}

std::size_t pendingRetired()
{
    Domain& d = domain();
    std::lock_guard<std::mutex> lock(d.mutex);
    return d.retired.size();
}

}  // namespace qv_detail
