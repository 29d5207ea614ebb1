#include <Talvex/CompositorObject/QVBlendRecord.h>

#include <nimbrel/fx/NBWeightedAdd.h>

namespace {

NBRef<NBNode> weightedSum(const NBRef<NBNode>& a, float wa, const NBRef<NBNode>& b, float wb)
{
    NBRef<NBWeightedAdd> sum(new NBWeightedAdd(2));
    sum->SetInput(0, a);
    sum->SetWeight(0, wa);
    sum->SetInput(1, b);
    sum->SetWeight(1, wb);
    return sum;
}

NBRef<NBNode> build(const QVBlendRecord* begin, const QVBlendRecord* end)
{
    const auto count = end - begin;
    if (count <= 0)
        return NBRef<NBNode>();
    if (count == 1) {
        if (begin->weight == 1.0f)
            return begin->node;
        NBRef<NBWeightedAdd> scaled(new NBWeightedAdd(1));
        scaled->SetInput(0, begin->node);
        scaled->SetWeight(0, begin->weight);
        return scaled;
    }
    if (count == 2)
        return weightedSum(begin[0].node, begin[0].weight, begin[1].node, begin[1].weight);
    const QVBlendRecord* middle = begin + count / 2;
    return weightedSum(build(begin, middle), 1.0f, build(middle, end), 1.0f);
}

} // namespace

NBRef<NBNode> makeBalancedBlendTree(const QVBlendRecord* begin, const QVBlendRecord* end)
{
    if (!begin || !end)
        return NBRef<NBNode>();
    return build(begin, end);
}

NBRef<NBNode> makeBalancedBlendTree(const std::vector<QVBlendRecord>& records)
{
    return build(records.data(), records.data() + records.size());
}
