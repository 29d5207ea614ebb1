#pragma once

#include <paramlink/QVChannelPrefetch.h>

#include <cstddef>
#include <cstdint>

class QVSceneNode;

/// Brings the channel trees of the nodes a loop hashes next into the cache
/// while it hashes the current one. A node's static hash reads its whole
/// channel tree, a few hundred small allocations linked by pointers; out of
/// the cache each link is a wait. The loop hands each node to `next`
/// kDistance nodes before it hashes it; the node's object is asked for at
/// once, its tree at the next call, and the hash walks of the loop follow
/// the tree's links as they go (see QVChannelPrefetch), so that by its turn
/// a node's tree is in the cache. Nodes whose static hash is stored are
/// left alone: hashing them reads no tree.
class QVHashAhead {
public:
    static constexpr std::size_t kDistance = 4;

    QVHashAhead() : _current(&_prefetch) {}

    /// Starts the tree of the node handed over before; asks for `node`
    /// (null: none).
    void next(QVSceneNode* node);
    /// Called as the loop comes to the next node handed over (null ones
    /// too): nothing of its tree is followed any more, as hashing it may
    /// touch it.
    void reach() { _prefetch.retire(++_reached); }

private:
    QVChannelPrefetch _prefetch;
    QVChannelPrefetch::Current _current;
    QVSceneNode* _arriving = nullptr;
    // Nodes are numbered from 1 in the order handed over.
    std::uint32_t _handed = 0;
    std::uint32_t _reached = 0;
};
