#pragma once

#include <Talvex/TalvexExport.h>

#include <nimbrel/core/NBRef.h>

#include <vector>

class NBNode;

/// One image of a weighted blend: motion-blur samples, frame blending.
struct QV_EXPORT QVBlendRecord {
    NBRef<NBNode> node;
    float weight = 1.0f;
};

/// One image-graph node giving the sum of every record's node times its
/// weight, as a balanced tree of two-input weighted sums (depth about log2 of
/// the count, so no node has more than two inputs and long blends do not
/// make deep graphs). The weights are applied at the leaves: a record alone
/// with weight 1 is its own node, any other lone record a one-input sum.
/// An empty range gives an empty reference. Callers who want an average
/// pass weights that add up to 1.
QV_EXPORT NBRef<NBNode> makeBalancedBlendTree(const QVBlendRecord* begin, const QVBlendRecord* end);
QV_EXPORT NBRef<NBNode> makeBalancedBlendTree(const std::vector<QVBlendRecord>& records);
