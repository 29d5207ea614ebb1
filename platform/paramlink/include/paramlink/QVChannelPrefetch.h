#pragma once

#include <paramlink/ParamlinkExport.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class KWString;
class QVChannelBase;
class QVChannelFolder;
class QVCurve;

/// Pulls the memory of channel trees toward the cache ahead of a walk that
/// will read them (hashing, writing), one link deeper at each step.
///
/// A tree's channels lie in many small allocations linked by pointers (a
/// folder's child list, each child, its curve, the curve's published state,
/// its name). A walk that follows those links waits for each one in turn.
/// This asks for them level by level instead: each step reads only what the
/// previous step asked for (which has had the time between the steps to
/// arrive) and asks for what it links to. A caller that walks many trees
/// starts one a few trees ahead and steps it once per tree walked, so that
/// every tree is in the cache by the time the walk reaches it.
///
/// Asking for memory changes nothing and reads nothing beyond the pointers
/// it follows: the trees must not change between add and the last step
/// (the main thread's walks, during which no edit happens).
class PL_EXPORT QVChannelPrefetch {
public:
    QVChannelPrefetch();
    ~QVChannelPrefetch();
    QVChannelPrefetch(const QVChannelPrefetch&) = delete;
    QVChannelPrefetch& operator=(const QVChannelPrefetch&) = delete;

    /// Asks for the channel's own memory; its links follow at the steps.
    void add(const QVChannelBase* channel);
    /// One level deeper. Answers whether anything is left for a next step.
    bool step();
    /// Forgets what is left.
    void clear();
    bool done() const { return _next.empty(); }

    // For QVChannelBase::prefetchLinks overrides: each asks for the memory
    // now and follows its links at the next step.
    void addChildren(const QVChannelFolder* folder);
    void addCurve(const QVCurve* curve);
    void addText(const KWString* text);

    /// Asks for the cache lines of [address, address + bytes).
    static void touch(const void* address, std::size_t bytes)
    {
        const auto* p = static_cast<const char*>(address);
        for (std::size_t at = 0; at < bytes; at += 64)
            __builtin_prefetch(p + at);
        if (bytes != 0)
            __builtin_prefetch(p + bytes - 1);
    }

private:
    enum class Kind : std::uint8_t { Channel, Children, Curve, Text };
    struct Item {
        const void* address;
        Kind kind;
    };

    std::vector<Item> _next;
    std::vector<Item> _now;
};
