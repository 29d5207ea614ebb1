#include <Talvex/CompositorObject/QVBlendRecord.h>

#include <nimbrel/core/NBOptions.h>
#include <nimbrel/fx/Effectry.h>

#include <cstdint>
#include <map>
#include <utility>

namespace {

/// Records ordered by weight; among equal weights, the order they came in.
using BlendQueue = std::multimap<float, NBRef<NBNode>>;

NBRef<NBNode> build(const QVBlendRecord* begin, const QVBlendRecord* end)
{
    if (begin == end)
        return NBRef<NBNode>();
    BlendQueue queue;
    for (const QVBlendRecord* record = begin; record != end; ++record)
        queue.emplace(record->weight, record->node);
    if (queue.size() == 1)
        return queue.begin()->second;
    // The blends of the lower levels get pages of their own; the flag
    // alternates each time the records left halve.
    std::size_t count = queue.size() / 2;
    bool tag = true;
    while (queue.size() > 1) {
        const auto a = queue.begin();
        const auto b = std::next(a);
        const float sum = a->first + b->first;
        const float r = sum != 0.0f ? a->first / sum : 0.5f;
        NBRef<NBNode> blend = FxSupport::makeRetimeAddBlend2({a->second, r}, {b->second, 1.0f - r});
        if (tag && blend)
            blend->SetFlags(-1, kNBFlagKeepPage);
        queue.erase(a, std::next(b));
        queue.emplace(sum, std::move(blend));
        if (count == queue.size()) {
            tag = !tag;
            count /= 2;
        }
    }
    return queue.begin()->second;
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
