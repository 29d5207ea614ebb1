#pragma once

#include <paramlink/ParamlinkExport.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class QVChannelBase;
class QVChannelFolder;
class QVCurve;

/// Pulls the memory of channel trees toward the cache ahead of a walk that
/// will read them (hashing), one link deeper at a time, paced by the walk.
///
/// A tree's channels lie in many small allocations linked by pointers (a
/// folder's child list, each child, its curve, the curve's published
/// state). A walk that follows those links waits for each one in turn. This
/// asks for them instead: each link asked for is followed only `kGap` ticks
/// later (by then it has arrived), which asks for what it links to. The walk
/// ticks the prefetch as it goes (a folder writing its children to a hash
/// stream ticks the prefetch made current on its thread once per child), so
/// that asking for memory spreads over the walk rather than waiting in
/// bursts. A caller that walks many trees adds each a few trees ahead.
///
/// Asking for memory changes nothing and reads only the pointers it
/// follows: a tree added must neither change nor go until the walk reaches
/// it (retire) or the prefetch is cleared; the walks of one thread over
/// trees no one edits meanwhile.
class PL_EXPORT QVChannelPrefetch {
public:
    /// Ticks between asking for a link and following it.
    static constexpr std::uint32_t kGap = 24;
    /// Links followed at most per tick.
    static constexpr std::size_t kPerTick = 12;

    QVChannelPrefetch();
    ~QVChannelPrefetch();
    QVChannelPrefetch(const QVChannelPrefetch&) = delete;
    QVChannelPrefetch& operator=(const QVChannelPrefetch&) = delete;

    /// Asks for the channel's own memory; its links follow later. The links
    /// reached from it carry `tree`, a number the caller gives each tree
    /// (counting up), so that they can be dropped with it (see retire).
    void add(const QVChannelBase* channel, std::uint32_t tree)
    {
        _tree = tree;
        add(channel);
    }
    /// Drops what is left of the trees numbered up to `tree`, unread: a walk
    /// calls it as it reaches a tree, so that no link of a tree is followed
    /// while the walk reads it or after (a tree is only sure to stand still
    /// until then).
    void retire(std::uint32_t tree)
    {
        _retired = tree;
        _anyRetired = true;
    }
    /// As add(channel, tree), in the tree of the link being followed.
    void add(const QVChannelBase* channel)
    {
        if (channel != nullptr) {
            touch(channel, kChannelBytes);
            push(channel, Kind::Channel);
        }
    }
    /// One step of the walk: follows the links that are due, up to kPerTick.
    void tick()
    {
        ++_clock;
        if (_head != _items.size() && static_cast<std::int32_t>(_clock - _items[_head].due) >= 0)
            follow();
    }
    /// Forgets what is left.
    void clear();
    bool done() const { return _head == _items.size(); }

    /// The prefetch the hash walks of this thread tick, or null.
    static QVChannelPrefetch* current();
    /// Makes a prefetch current on this thread for its lifetime (the one
    /// current before comes back after).
    class Current {
    public:
        explicit Current(QVChannelPrefetch* prefetch);
        ~Current();
        Current(const Current&) = delete;
        Current& operator=(const Current&) = delete;

    private:
        QVChannelPrefetch* _previous;
    };

    // For QVChannelBase::prefetchLinks overrides: each asks for the memory
    // now and follows its links later.
    void addChildren(const QVChannelFolder* folder);
    void addCurve(const QVCurve* curve);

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
    // The bytes of a channel a walk reads: its identity, name, flags and, for
    // value channels and folders, the curve and the child list after them.
    static constexpr std::size_t kChannelBytes = 160;

    enum class Kind : std::uint8_t { Channel, Children, Curve };
    struct Item {
        const void* address;
        std::uint32_t due;
        // Children: the first child not yet asked for.
        std::uint32_t next;
        std::uint32_t tree;
        Kind kind;
    };

    void follow();
    void push(const void* address, Kind kind)
    {
        _items.push_back({address, static_cast<std::uint32_t>(_clock + kGap), 0, _tree, kind});
    }

    std::vector<Item> _items;
    std::size_t _head = 0;
    // Wraps around; due times are compared as distances from it.
    std::uint32_t _clock = 0;
    // The tree of what is added now; the last tree retired (numbers compared
    // as distances, like the clock).
    std::uint32_t _tree = 0;
    std::uint32_t _retired = 0;
    bool _anyRetired = false;
};
