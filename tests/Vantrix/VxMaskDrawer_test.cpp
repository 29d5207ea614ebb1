// Mask drawers and their mask blender: the union of the seams' masks, the
// silhouette that cuts every layer by it, and pieces of a split held out too.

#include <Vantrix/VxMaskBlender.h>
#include <Vantrix/VxMaskDrawer.h>

#include <Vantrix/VxBlender.h>
#include <Vantrix/VxDrawerCollector.h>
#include <Vantrix/VxIntersection.h>
#include <Vantrix/VxPlaneSplit.h>
#include <Vantrix/VxSeam.h>

#include <nimbrel/nodes/NBSolidColor.h>

#include "VxGeometryTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vxmaskdrawer_test {
using vxgeomtest::makePolygon;
using vxgeomtest::TestDrawer;

/// A layer that draws one solid node in mode 0.
class SolidDrawer : public TestDrawer {
public:
    SolidDrawer(const VxImagePolygon& bounds, std::string name)
        : TestDrawer(bounds, std::move(name)), node(new NBSolidColor(1, 0, 0, 1))
    {
    }
    // Adds the node itself, unwrapped and at full opacity, so a test can find it in the log by its
    // address.
    void draw(VxBlender& blender) override
    {
        blender.add(node, static_cast<KWBlendMode>(0), 1.0, false, false, KWPtr<KWBlendOptions>());
    }
    NBRef<NBNode> node;
};

/// Every blender made from the first (by newInstance) writes into one shared
/// log; each answers a node of its own as its output.
class LoggingBlender : public VxBlender {
public:
    struct Entry {
        int blender;
        std::string what; // "add" or "patch"
        NBRef<NBNode> node, matte;
        KWBlendMode mode;
        double opacity;
        bool flag, preserveOpacity;
        // Kept for comparing addresses only; the entry does not own the polygon.
        VxImagePolygon* crop;
        bool cropEdge;
    };
    struct Log {
        std::vector<Entry> entries;
        std::vector<NBRef<NBNode>> outputs;
    };

    LoggingBlender() : LoggingBlender(std::make_shared<Log>()) {}
    // The ID is the number of outputs so far, taken before this blender adds its own, so
    // outputs[id] is its output. The first blender is 0 and the first one made from it is 1. The
    // parameter has been moved from by then, hence this->log.
    explicit LoggingBlender(std::shared_ptr<Log> log)
        : VxBlender(2.2f), log(std::move(log)), id(static_cast<int>(this->log->outputs.size()))
    {
        this->log->outputs.emplace_back(new NBSolidColor(0, 0, 0, 1));
    }
    void add(const NBRef<NBNode>& node, KWBlendMode mode, double opacity, bool flag, bool preserveOpacity,
             const KWPtr<KWBlendOptions>&) override
    {
        log->entries.push_back({id, "add", node, NBRef<NBNode>(), mode, opacity, flag, preserveOpacity, cropPolygon,
                                cropEdgeFlag});
        // A pending crop applies to one layer only, so it is cleared as soon as that layer is
        // recorded.
        cropPolygon = nullptr;
        cropEdgeFlag = false;
    }
    NBRef<NBNode> getOutput() override { return log->outputs[static_cast<std::size_t>(id)]; }
    // The new blender shares the log, which stays alive as long as any of them does. The caller
    // owns the returned object.
    VxBlender* newInstance() override { return new LoggingBlender(log); }
    void addPatch(const NBRef<NBNode>& patch, const NBRef<NBNode>& matte) override
    {
        // A patch has no mode, opacity or crop of its own, so neutral values fill those fields.
        log->entries.push_back({id, "patch", patch, matte, static_cast<KWBlendMode>(0), 1.0, false, false, nullptr,
                                false});
    }
    std::vector<Entry> of(int blender) const
    {
        std::vector<Entry> out;
        for (const Entry& e : log->entries)
            if (e.blender == blender)
                out.push_back(e);
        return out;
    }
    // Declared before id, whose initialiser reads it; members are initialised in the order of
    // their declaration.
    std::shared_ptr<Log> log;
    int id;
};

// The two polygons share the edge at y = 0; the second rises from it with z = y.
VxImagePolygon flat() { return makePolygon({{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}}); }
VxImagePolygon tilted() { return makePolygon({{0, 0, 0}, {0, 10, 10}, {10, 10, 10}, {10, 0, 0}}); }

/// Every node reachable from `node` through its inputs.
std::set<NBNode*> reachable(NBNode* node)
{
    std::set<NBNode*> seen;
    std::vector<NBNode*> todo{node};
    while (!todo.empty()) {
        NBNode* n = todo.back();
        todo.pop_back();
        // A node seen before is skipped, so shared inputs are walked once and a loop cannot run
        // forever. Empty inputs are skipped as well.
        if (!n || !seen.insert(n).second)
            continue;
        for (int i = 0; i < n->GetNumInputs(); ++i)
            todo.push_back(n->GetInput(i));
    }
    return seen;
}

struct Layers {
    // The seams take the addresses of both drawers, so the drawers are declared first and outlive
    // them, and a Layers object should stay where it was made.
    SolidDrawer a{flat(), "A"}, b{tilted(), "B"};
    VxSeam s1{KWVector2<double>(0, 0), KWVector2<double>(10, 0), &a, &b, KWVector4<double>(0, 1, 0, 0)};
    VxSeam s2{KWVector2<double>(0, 5), KWVector2<double>(10, 5), &a, &b, KWVector4<double>(0, 1, 0, -5)};
};

} // namespace vxmaskdrawer_test

using namespace vxmaskdrawer_test;

TEST(VxMaskDrawer, TheMaskIsTheUnionOfTheSeamsMasksBuiltOnce)
{
    Layers l;
    // Both seams must cover some area, or finding their masks in the graph would prove nothing.
    ASSERT_GT(l.s1.getBounds()->size(), 0);
    ASSERT_GT(l.s2.getBounds()->size(), 0);
    VxMaskDrawer none(&l.a);
    NBNode* plain = none.getMask(nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain->GetClassName(), "NBNode") << "no seams: a plain node";
    EXPECT_EQ(none.getMask(nullptr), plain) << "cached";

    VxMaskDrawer two(&l.a, &l.s1);
    // Added before the first getMask, because the mask is built then and kept.
    two.addSeam(&l.s2);
    NBNode* mask = two.getMask(nullptr);
    ASSERT_NE(mask, nullptr);
    // Searching the whole graph leaves the way the masks are joined open; what counts is that both
    // seam masks feed into the result.
    const std::set<NBNode*> parts = reachable(mask);
    EXPECT_TRUE(parts.count(l.s1.getMask())) << "the first seam's band";
    EXPECT_TRUE(parts.count(l.s2.getMask())) << "the second seam's band";
    EXPECT_EQ(two.getMask(nullptr), mask) << "cached";

    VxMaskDrawer one(&l.a, &l.s1);
    EXPECT_EQ(reachable(one.getMask(nullptr)).count(l.s2.getMask()), 0u) << "only its own seams";
}

// The work has two steps. A temporary blender cuts the layer at full strength, and its output then
// goes to the parent with the mode, opacity and flags the caller gave. Using those in the first
// step too would apply the opacity of 0.25 twice.
TEST(VxMaskBlender, EachLayerIsCutByTheMaskInTheSilhouetteModeFirst)
{
    Layers l;
    VxMaskDrawer held(&l.a, &l.s1);
    held.addSeam(&l.s2);
    LoggingBlender parent;
    VxImagePolygon cropTo = flat();
    {
        VxMaskBlender masked(&parent, &held);
        EXPECT_EQ(masked.getBlendingGamma(), 2.2f) << "the parent's gamma";
        masked.crop(&cropTo, true);
        const NBRef<NBNode> layer(new NBSolidColor(0, 1, 0, 1));
        masked.add(layer, static_cast<KWBlendMode>(5), 0.25, true, true, KWPtr<KWBlendOptions>());

        // The temporary blender: the layer in mode 0, then the mask in 27.
        const std::vector<LoggingBlender::Entry> cut = parent.of(1);
        // Asserted and not just expected, because the lines below index into the list.
        ASSERT_EQ(cut.size(), 2u);
        EXPECT_EQ(cut[0].node.get(), layer.get());
        EXPECT_EQ(cut[0].mode, static_cast<KWBlendMode>(0));
        EXPECT_EQ(cut[0].opacity, 1.0);
        EXPECT_FALSE(cut[0].flag || cut[0].preserveOpacity);
        EXPECT_EQ(cut[1].node.get(), held.getMask(nullptr)) << "the union of both seams";
        EXPECT_EQ(cut[1].mode, static_cast<KWBlendMode>(27));
        EXPECT_EQ(cut[1].opacity, 1.0);

        // The parent: the cut layer, as it was given, with the crop that
        // was pending on the mask blender.
        const std::vector<LoggingBlender::Entry> out = parent.of(0);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].node.get(), parent.log->outputs[1].get()) << "the temporary blender's output";
        EXPECT_EQ(out[0].mode, static_cast<KWBlendMode>(5));
        EXPECT_EQ(out[0].opacity, 0.25);
        EXPECT_TRUE(out[0].flag && out[0].preserveOpacity);
        EXPECT_EQ(out[0].crop, &cropTo);
        EXPECT_TRUE(out[0].cropEdge);

        EXPECT_EQ(masked.getOutput().get(), parent.getOutput().get());
        // The result is owned by the caller. It is made after the log has been checked, since it
        // adds an output of its own.
        std::unique_ptr<VxBlender> fresh(masked.newInstance());
        EXPECT_NE(dynamic_cast<LoggingBlender*>(fresh.get()), nullptr) << "the parent's kind";
    }

    // Without seams the layer reaches the parent unchanged.
    VxMaskDrawer bare(&l.a);
    LoggingBlender direct;
    bare.draw(direct);
    ASSERT_EQ(direct.log->entries.size(), 1u);
    EXPECT_EQ(direct.log->entries[0].node.get(), l.a.node.get());
}

// The matte decides where the patch shows, so cutting the matte is enough to hold the patch out.
// The patch itself reaches the parent as the same node.
TEST(VxMaskBlender, APatchsMatteIsMaskedThePatchIsNot)
{
    Layers l;
    VxMaskDrawer held(&l.a, &l.s1);
    LoggingBlender parent;
    VxMaskBlender masked(&parent, &held);
    const NBRef<NBNode> patch(new NBSolidColor(0, 0, 1, 1)), matte(new NBSolidColor(1, 1, 1, 1));
    masked.addPatch(patch, matte);
    const std::vector<LoggingBlender::Entry> cut = parent.of(1);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].node.get(), matte.get());
    EXPECT_EQ(cut[1].mode, static_cast<KWBlendMode>(27));
    const std::vector<LoggingBlender::Entry> out = parent.of(0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].what, "patch");
    EXPECT_EQ(out[0].node.get(), patch.get());
    EXPECT_EQ(out[0].matte.get(), parent.log->outputs[1].get());
}

TEST(VxMaskDrawer, PiecesOfASplitAreHeldOutByTheSameSeams)
{
    Layers l;
    // A 10 by 10 square divided at x = 4, giving pieces 4 and 6 wide.
    VxShard pos, neg;
    pos.points = {{0, 0, 0}, {4, 0, 0}, {4, 10, 0}, {0, 10, 0}};
    neg.points = {{4, 0, 0}, {10, 0, 0}, {10, 10, 0}, {4, 10, 0}};
    VxDrawerCollector collector;
    VxMaskDrawer held(&l.a, &l.s1);
    held.addSeam(&l.s2);
    VxIntersection record(&l.b, &pos, &neg, &collector);
    held.intersect(record);
    EXPECT_EQ(collector.count(), 4) << "two pieces of A and a mask drawer over each";
    for (VxShard* shard : {&pos, &neg}) {
        // Intersecting stores its result in each shard. It must be a mask drawer over the matching
        // piece of A, carrying the seams in their original order.
        auto* piece = dynamic_cast<VxMaskDrawer*>(shard->result);
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(piece->parent(), &held);
        EXPECT_EQ(piece->wrapped()->parent(), &l.a) << "over A's own piece";
        EXPECT_EQ(piece->wrapped()->getBounds()->size(), 4);
        ASSERT_EQ(piece->getSeams().count(), 2);
        EXPECT_EQ(piece->getSeams()[0], &l.s1);
        EXPECT_EQ(piece->getSeams()[1], &l.s2);
    }

    // Without seams the pieces stay A's own.
    VxShard p2, n2;
    p2.points = pos.points;
    n2.points = neg.points;
    VxMaskDrawer bare(&l.a);
    VxIntersection again(&l.b, &p2, &n2, &collector);
    bare.intersect(again);
    EXPECT_EQ(dynamic_cast<VxMaskDrawer*>(p2.result), nullptr);
    // Needed next to the check above, since dynamic_cast also gives null for a null pointer, which
    // would let a missing piece pass.
    ASSERT_NE(p2.result, nullptr);
    EXPECT_EQ(p2.result->parent(), &l.a);
}
