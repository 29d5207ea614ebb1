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

/// Orders blend records by weight, lightest first (records of equal weight
/// keep the order they came in where a multiset holds them).
struct QV_EXPORT QVLessBalancedBlendRecord {
    bool operator()(const QVBlendRecord& a, const QVBlendRecord& b) const { return a.weight < b.weight; }
};

/// One image-graph node giving the weighted average of the records' nodes
/// (weight / sum of weights each), as a tournament of two-input blends: the
/// two lightest records (equal weights in the order given) blend into one
/// record of their summed weight, until one is left. Equal weights thus make
/// a balanced tree, and each blend mixes images of comparable weight. The
/// blends of alternate halvings of the record count keep pages of their own
/// (kNBFlagKeepPage), starting with the first. A lone record is its own node;
/// an empty range gives an empty reference.
QV_EXPORT NBRef<NBNode> makeBalancedBlendTree(const QVBlendRecord* begin, const QVBlendRecord* end);
QV_EXPORT NBRef<NBNode> makeBalancedBlendTree(const std::vector<QVBlendRecord>& records);
