#pragma once

#include <paramlink/QVChannelPrefetch.h>

#include <cstddef>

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

private:
    QVChannelPrefetch _prefetch;
    QVChannelPrefetch::Current _current;
    QVSceneNode* _arriving = nullptr;
};
