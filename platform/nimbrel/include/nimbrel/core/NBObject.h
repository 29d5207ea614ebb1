#pragma once

#include <nimbrel/NimbrelExport.h>

#include <atomic>
#include <cstddef>

/// Base of every counted object of the graph library (nodes, renderers,
/// bitmaps, jobs). The count starts at 0: the first `NBRef` (or `Retain`)
/// takes the first reference, and the `Release` that brings it back to 0
/// deletes the object. Counting is atomic, so references may be taken and
/// dropped on any thread.
class NB_EXPORT NBObject {
public:
    NBObject() = default;
    NBObject(const NBObject&) = delete;
    NBObject& operator=(const NBObject&) = delete;
    virtual ~NBObject();

    void Retain() const noexcept { _count.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference; deletes the object when it was the last.
    void Release() const noexcept;
    int GetRetainCount() const noexcept { return _count.load(std::memory_order_acquire); }

    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;

private:
    mutable std::atomic<int> _count{0};
};
