#pragma once

#include <paramlink/QVChannelPrefetch.h>

#include <array>
#include <cstddef>

class QVSceneNode;

/// Brings the channel trees of the nodes a loop hashes next into the cache
/// while it hashes the current one. A node's static hash reads its whole
/// channel tree, a few hundred small allocations linked by pointers; out of
/// the cache each link is a wait. The loop hands each node to `next`
/// kDistance nodes before it hashes it; every call takes each tree under
/// way one link deeper (see QVChannelPrefetch), so that by its turn a
/// node's tree is in the cache. Nodes whose static hash is stored are left
/// alone: hashing them reads no tree.
class QVHashAhead {
public:
    static constexpr std::size_t kDistance = 8;

    /// Steps the trees under way, then starts `node` (null: none).
    void next(QVSceneNode* node);

private:
    std::array<QVChannelPrefetch, kDistance> _trees;
    std::size_t _at = 0;
    // Handed over last: its object is asked for first, its tree at the next
    // call, when the object has arrived.
    QVSceneNode* _arriving = nullptr;
};
