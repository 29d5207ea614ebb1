#pragma once

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBNode.h>

/// A rendered result kept for a node: valid while the node is alive, its
/// generation unchanged (no `ClearBits` since) and the rectangle asked for
/// lies inside the kept one.
struct NB_EXPORT NBNodeCacheEntry {
    NBRef<NBNode> node;
    unsigned long long generation = 0;
    NBRef<NBBitmap> pixels;

    NBNodeCacheEntry() = default;
    NBNodeCacheEntry(NBNode* n, NBRef<NBBitmap> result)
        : node(n), generation(n ? n->GetGeneration() : 0), pixels(std::move(result))
    {
    }
    bool Serves(const NBNode* n, NBRect rect) const
    {
        return n && node.get() == n && pixels && generation == n->GetGeneration() &&
               NBRectContains(pixels->GetRect(), rect);
    }
};
