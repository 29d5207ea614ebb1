#include <Talvex/CompositorObject/QVBlendRecord.h>

#include <nimbrel/core/NBOptions.h>
#include <nimbrel/fx/Effectry.h>

#include <cstdint>
#include <set>
#include <utility>

namespace {

/// Records ordered by weight; among equal weights, the order they came in.
using BlendQueue = std::multiset<QVBlendRecord, QVLessBalancedBlendRecord>;

NBRef<NBNode> build(const QVBlendRecord* begin, const QVBlendRecord* end)
{
    if (begin == end)
        return NBRef<NBNode>();
    BlendQueue queue;
    for (const QVBlendRecord* record = begin; record != end; ++record)
        queue.insert(*record);
    if (queue.size() == 1)
        return queue.begin()->node;
    // The blends of the lower levels get pages of their own; the flag
    // alternates each time the records left halve.
    std::size_t count = queue.size() / 2;
    bool tag = true;
    while (queue.size() > 1) {
        const auto a = queue.begin();
        const auto b = std::next(a);
        const float sum = a->weight + b->weight;
        const float r = sum != 0.0f ? a->weight / sum : 0.5f;
        NBRef<NBNode> blend = FxSupport::makeRetimeAddBlend2({a->node, r}, {b->node, 1.0f - r});
        if (tag && blend)
            blend->SetFlags(-1, kNBFlagKeepPage);
        queue.erase(a, std::next(b));
        queue.insert(QVBlendRecord{std::move(blend), sum});
        if (count == queue.size()) {
            tag = !tag;
            count /= 2;
        }
    }
    return queue.begin()->node;
}

} // namespace

NBRef<NBNode> makeBalancedBlendTree(const QVBlendRecord* begin, const QVBlendRecord* end)
{
    if (!begin || !end || end < begin)
        return NBRef<NBNode>();
    return build(begin, end);
}

NBRef<NBNode> makeBalancedBlendTree(const std::vector<QVBlendRecord>& records)
{
    return build(records.data(), records.data() + records.size());
}
