/*
 * Keeps one process-wide table of soft-clip uniform names and values, grown on demand. Each
 * accessor locks the table's mutex; get, store and load then go through vxSoftClipEntryLocked,
 * which rejects negative positions and makes absent entries. store and load copy values under the
 * lock, while get hands out a reference that is used after the lock is released.
 */
#include <Vantrix/VxSoftClipInfo.h>

#include <kernwell/KWException.h>

#include <memory>
#include <mutex>
#include <vector>

namespace {

struct VxSoftClipTable {
    std::mutex mutex;
    // Held by pointer so that a reallocation of the vector moves only the pointers, not the
    // entries that callers refer to.
    std::vector<std::unique_ptr<VxSoftClipInfo::Entry>> entries;
    int capacity = 0;
};

VxSoftClipTable& vxSoftClipTable()
{
    static VxSoftClipTable table;
    return table;
}

} // namespace

VxSoftClipInfo::Entry& vxSoftClipEntryLocked(VxSoftClipTable& t, int i);

VxSoftClipInfo::Entry& VxSoftClipInfo::get(int i)
{
    VxSoftClipTable& t = vxSoftClipTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    return vxSoftClipEntryLocked(t, i);
}

void VxSoftClipInfo::store(int i, const float plane[4], float end, float exponent)
{
    VxSoftClipTable& t = vxSoftClipTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    Entry& e = vxSoftClipEntryLocked(t, i);
    for (int k = 0; k < 4; ++k)
        e.plane[k] = plane[k];
    e.end = end;
    e.exponent = exponent;
}

VxSoftClipInfo::Entry VxSoftClipInfo::load(int i)
{
    VxSoftClipTable& t = vxSoftClipTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    return vxSoftClipEntryLocked(t, i);
}

// The caller must already hold t.mutex; std::mutex is not recursive, so it cannot be locked again
// here.
VxSoftClipInfo::Entry& vxSoftClipEntryLocked(VxSoftClipTable& t, int i)
{
    if (i < 0)
        KW_THROW(KWBadIndexException, "VxSoftClipInfo::get: negative position");
    if (i >= static_cast<int>(t.entries.size())) {
        if (i >= t.capacity) {
            // From an empty table, position 0 gives capacity 3; position 3 then gives 9.
            t.capacity = 2 * i + 3;
            t.entries.reserve(static_cast<std::size_t>(t.capacity));
        }
        // Fills gaps too: position 4 on an empty table makes entries 0 to 4.
        for (int j = static_cast<int>(t.entries.size()); j <= i; ++j) {
            auto e = std::make_unique<VxSoftClipInfo::Entry>();
            const std::string prefix = "softClip_" + std::to_string(j);
            e->planeName = prefix + "_plane";
            e->endName = prefix + "_end";
            e->exponentName = prefix + "_exponent";
            t.entries.push_back(std::move(e));
        }
    }
    return *t.entries[static_cast<std::size_t>(i)];
}

int VxSoftClipInfo::count()
{
    VxSoftClipTable& t = vxSoftClipTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    return static_cast<int>(t.entries.size());
}

int VxSoftClipInfo::capacity()
{
    VxSoftClipTable& t = vxSoftClipTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.capacity;
}
