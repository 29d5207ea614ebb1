// Extruded glyph records and their sequence: how extrusion is split over
// the cores, the equality of effects, the partitions that carry glow and
// drop-shadow filters, the coplanar fix-up and the list of glyphs that did
// not extrude.

#include <Letterloom/TXExtrude3DGlyph.h>
#include <Letterloom/TXExtrude3DGlyphSequence.h>

#include <Talvex/RenderEngine/QVRenderGraphState.h>

#include <Vantrix/VxAASettings.h>
#include <Vantrix/VxDropShadow.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxSolidRendererImageSource.h>
#include <Vantrix/VxSolidUtils.h>
#include <Vantrix/VxTextExtrusion.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWException.h>
#include <kernwell/KWInfo.h>

#include <typeset/TSTypesetter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace txextrude3dglyphsequence_test {

// Checks how extruded glyph records are filled, extruded, grouped by effect, nudged apart and
// reported when they fail. The tests build records through fill, let the sequence or the record's
// own extrude make the group, and then read the result from that group, from the builder's world
// or from the failure list. Order matters: fix-up and add need the group that extrusion makes, so
// both throw on a record that has none. For the filter tests, Built runs a whole process call and
// partitions turns the resulting world into a short string, so one comparison covers the filters,
// the glyphs and their order.
const KWString kFont = "DejaVuSans";

// A missing font is reported through a non-fatal check and gives glyph 0, so the calling test runs
// on and may report further failures that follow from this one.
std::uint16_t glyphOf(char32_t c)
{
    const std::shared_ptr<TSFontData> data = TSTypesetter::glyphFontData(kFont);
    EXPECT_TRUE(data) << "DejaVu Sans is not installed";
    return data ? data->glyphForCharacter(c) : 0;
}

/// A glyph of DejaVu Sans at 36 points, 10 deep with a bevelled front.
void fill(TXExtrude3DGlyph& g, char32_t c, const KWString& font = kFont)
{
    // The glyph index comes from kFont even when another font name is passed. A record with an
    // unknown font thus still has a plausible glyph and fails for its font alone.
    g.glyph = glyphOf(c);
    g.character = static_cast<std::uint16_t>(c);
    g.fontName = font;
    g.fullFontName = font == kFont ? KWString("DejaVu Sans") : font;
    g.size = 36.0f;
    g.extrusionDepth = 10.0;
    g.extrusionParameters.profile.build(1, 0, 1, 0, kVxExtrusionBevel, kVxExtrusionSquare, 10, 0);
}

/// Fixes the engine's worker count for a test.
struct WorkerCount {
    // The destructor hands the engine 0, not the count that stood before, so nesting two of these
    // does not bring the outer count back.
    explicit WorkerCount(int n) { KWInfo::setWorkerCount(n); }
    ~WorkerCount() { KWInfo::setWorkerCount(0); }
};

// The size is the glyph count divided by the cores, rounded down and raised to 1. For 9 glyphs on
// 4 cores, 9 / 4 gives 2, four such chunks take 8 glyphs and 1 is left over. For 3 on 8 the
// division gives 0, so the size becomes 1 and three chunks take everything.
TEST(TXExtrude3DGlyphSequence, ChunksAreTheGlyphCountOverTheCoresAndAtLeastOne)
{
    struct Case {
        std::size_t glyphs;
        int cores;
        std::size_t chunkSize, chunks, remainder;
    };
    const Case cases[] = {
        {9, 4, 2, 4, 1},    // glyphs 0-7 in four chunks, glyph 8 alone
        {3, 8, 1, 3, 0},    // one glyph a chunk, no second pass
        {0, 4, 1, 0, 0},    // nothing to do
        {100, 8, 12, 8, 4}, // 96 in chunks, 4 alone
        {5, 0, 5, 1, 0},    // a count of 0 counts as one core
        {1, 1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        const TXExtrude3DGlyphSequence::ChunkPlan plan = TXExtrude3DGlyphSequence::planChunks(c.glyphs, c.cores);
        EXPECT_EQ(plan.chunkSize, c.chunkSize) << c.glyphs << " on " << c.cores;
        EXPECT_EQ(plan.chunks, c.chunks) << c.glyphs << " on " << c.cores;
        EXPECT_EQ(plan.remainder, c.remainder) << c.glyphs << " on " << c.cores;
        // The invariant behind the table: chunks and remainder together cover the glyph count
        // exactly, so no glyph is skipped or handled twice.
        EXPECT_EQ(plan.chunks * plan.chunkSize + plan.remainder, c.glyphs);
    }
}

TEST(TXExtrude3DGlyphSequence, TheCoreCountIsTheEnginesWorkerCount)
{
    {
        // The braces end each override before the next one starts, so the last check runs with the
        // count back at 0 and shows that coreCount still gives at least one.
        WorkerCount four(4);
        EXPECT_EQ(TXExtrude3DGlyphSequence::coreCount(), 4);
    }
    {
        WorkerCount one(1);
        EXPECT_EQ(TXExtrude3DGlyphSequence::coreCount(), 1);
    }
    EXPECT_GE(TXExtrude3DGlyphSequence::coreCount(), 1);
}

TEST(TXExtrude3DGlyphSequence, ProcessExtrudesEveryGlyphOnce)
{
    // Nine glyphs on four workers is a split with a remainder: four chunks of two and one glyph
    // over. A process that dropped the leftover would leave the last record without a group.
    WorkerCount four(4);
    QVRenderGraphState state;
    TXExtrude3DGlyphSequence sequence(7, state);
    const char32_t text[] = U"Extruded!";
    for (const char32_t* c = text; *c; ++c)
        fill(*sequence.addExtrudeGlyph(), *c);
    ASSERT_EQ(sequence.getGlyphs().size(), 9u);
    VxGraphBuilder builder(KWPtr<VxGroup>(new VxGroup()), VxAASettings());
    // The builder gets a current group before process adds to it, and the insertion is closed
    // again before the results are read.
    builder.addGroupAndMakeCurrent(KWPtr<VxGroup>(new VxGroup()));
    sequence.process(&builder, 0, KWPtr<const VxCamera>(), VxLightSet(), 0, 0);
    builder.endInsertingIntoGroup();
    for (const TXExtrude3DGlyph* g : sequence.getGlyphs()) {
        // The fatal check keeps the child count below from dereferencing a null group. One child
        // is what a single extrusion leaves.
        ASSERT_TRUE(g->group) << char(g->character);
        EXPECT_EQ(g->group->numChildren(), 1) << char(g->character);
    }
    std::vector<std::pair<KWString, std::uint16_t>> failed;
    sequence.getGlyphsThatDidNotProcess(failed);
    EXPECT_TRUE(failed.empty());
}

// The null group marks a record as not yet extruded, and fix-up, add and the failure list depend
// on it. The transform starts as the identity, so a record that sets none is not moved or scaled
// by it.
TEST(TXExtrude3DGlyph, ANewGlyphHasTheDocumentedDefaults)
{
    TXExtrude3DGlyph g;
    EXPECT_EQ(g.glyph, 0);
    EXPECT_EQ(g.size, 0.0f);
    EXPECT_EQ(g.extrusionParameters.sampling, 2);
    EXPECT_EQ(g.extrusionParameters.tolerance, 0.0625);
    EXPECT_EQ(g.extrusionParameters.profile.segments.count(), 0);
    EXPECT_EQ(g.extrusionDirection, 0);
    EXPECT_EQ(g.transform, KWMatrix44Tmpl<double>());
    EXPECT_FALSE(g.effect.glow.visible);
    EXPECT_FALSE(g.effect.dropShadow.visible);
    EXPECT_EQ(g.effect.glow.scale, 1.0);
    EXPECT_EQ(g.effect.dropShadow.scale, 1.0);
    EXPECT_FALSE(g.group);
}

// Scale is left out of the comparison on purpose: a glow of scale 4 equals one of scale 1 if the
// rest agrees. A field newly added to the effects needs a row here and a decision on which side it
// falls.
TEST(TXExtrude3DGlyph, EffectsEqualUnlessSomethingButTheirScalesDiffers)
{
    // The base has both effects visible and several fields away from their defaults, and each row
    // changes one field to a value the base does not have.
    TX3DGlyphEffect base;
    base.glow.visible = true;
    base.glow.color = KWWorkingColorVector(1, 0.5f, 0, 1);
    base.glow.blurX = base.glow.blurY = 3;
    base.dropShadow.visible = true;
    base.dropShadow.distance = 5;
    base.dropShadow.angle = 0.25;
    struct Case {
        const char* what;
        void (*change)(TX3DGlyphEffect&);
        bool equal;
    };
    const Case cases[] = {
        {"nothing", [](TX3DGlyphEffect&) {}, true},
        {"glow scale", [](TX3DGlyphEffect& e) { e.glow.scale = 4; }, true},
        {"shadow scale", [](TX3DGlyphEffect& e) { e.dropShadow.scale = 0.5; }, true},
        {"glow visible", [](TX3DGlyphEffect& e) { e.glow.visible = false; }, false},
        {"glow colour", [](TX3DGlyphEffect& e) { e.glow.color[2] = 0.25f; }, false},
        {"glow offset x", [](TX3DGlyphEffect& e) { e.glow.offsetX = 1; }, false},
        {"glow offset y", [](TX3DGlyphEffect& e) { e.glow.offsetY = 1; }, false},
        {"glow blur y", [](TX3DGlyphEffect& e) { e.glow.blurY = 2; }, false},
        {"glow layer", [](TX3DGlyphEffect& e) { e.glow.layerFlag = true; }, false},
        {"shadow distance", [](TX3DGlyphEffect& e) { e.dropShadow.distance = 6; }, false},
        {"shadow angle", [](TX3DGlyphEffect& e) { e.dropShadow.angle = 0.5; }, false},
        {"shadow blur x", [](TX3DGlyphEffect& e) { e.dropShadow.blurX = 1; }, false},
        {"shadow colour", [](TX3DGlyphEffect& e) { e.dropShadow.color[3] = 0.5f; }, false},
        {"NaN blur", [](TX3DGlyphEffect& e) { e.glow.blurX = std::numeric_limits<double>::quiet_NaN(); }, false},
    };
    for (const Case& c : cases) {
        // A fresh copy for each row keeps one change from leaking into the next.
        TX3DGlyphEffect other = base;
        c.change(other);
        EXPECT_EQ(other == base, c.equal) << c.what;
        EXPECT_EQ(other != base, !c.equal) << c.what;
        // The whole effect must agree with its two halves compared separately, so neither half can
        // be forgotten in the combined operator.
        EXPECT_EQ(other.glow == base.glow && other.dropShadow == base.dropShadow, c.equal) << c.what;
    }
    // A NaN equals nothing, itself included.
    TX3DGlyphDropShadow nan;
    nan.angle = std::numeric_limits<double>::quiet_NaN();
    // Comparing an object with itself catches an operator that takes a shortcut on equal addresses
    // or compares raw bytes; both would call this pair equal.
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(nan != nan);
}

// With a depth of 10, direction 0 moves nothing, 1 moves by the full depth and 2 by half of it. A
// value outside these, such as 7, behaves as 0.
TEST(TXExtrude3DGlyph, TheDirectionMovesTheGroupAlongTheGlyphsOwnZ)
{
    struct Case {
        std::int32_t direction;
        double z;
    };
    // The transform turns z into x, so the move shows in x.
    const Case cases[] = {{0, 0.0}, {1, 10.0}, {2, 5.0}, {7, 0.0}};
    for (const Case& c : cases) {
        TXExtrude3DGlyph g;
        fill(g, U'H');
        g.extrusionDirection = c.direction;
        g.transform = KWMatrix44Tmpl<double>();
        // Swapping x and z tells the order of the two transforms apart. A move of (0, 0, 10) made
        // before the glyph's transform ends in x; made after it, it would stay in z, where the
        // test expects 0.
        g.transform(0, 0) = 0, g.transform(0, 2) = 1; // x' = z
        g.transform(2, 2) = 0, g.transform(2, 0) = 1; // z' = x
        g.transform(1, 3) = 3;
        g.placementTranslation = KWVector3<double>(1, 2, 3);
        g.placementBoundsTranslation = KWVector2<double>(-4, -5);
        // The jitter is set so that it would show if it leaked in: the placement z must stay 3,
        // not 3.5 or 3.25, and the bounds placement has no z at all.
        g.placementJitterZ = KWVector2<double>(0.5, 0.25);
        g.index = 12;
        g.extrude();
        ASSERT_TRUE(g.group);
        ASSERT_EQ(g.group->numChildren(), 1);
        EXPECT_EQ(g.group->transform(0, 3), c.z) << "direction " << c.direction;
        EXPECT_EQ(g.group->transform(1, 3), 3.0);
        EXPECT_EQ(g.group->transform(2, 3), 0.0);
        EXPECT_EQ(g.group->placementTransform(0, 3), 1.0);
        EXPECT_EQ(g.group->placementTransform(2, 3), 3.0);
        EXPECT_EQ(g.group->placementBoundsTransform(0, 3), -4.0);
        EXPECT_EQ(g.group->placementBoundsTransform(1, 3), -5.0);
        EXPECT_EQ(g.group->placementBoundsTransform(2, 3), 0.0);
    }
}

// --- What process adds -------------------------------------------------------------------------

/// The partitions of the builder's world, in order: for each, the filters of
/// its geode ("G" a combined glow, "g" a glow alone, "S" a shadow) and the
/// glyphs (by character) its scene holds, in order.
std::string partitions(const VxGraphBuilder& builder, const TXExtrude3DGlyphSequence& sequence)
{
    // Glyphs are recognised by the address of their group, so this works only after extrusion and
    // only if the world holds the records' own groups rather than copies.
    std::map<const VxSceneObject*, char> names;
    for (const TXExtrude3DGlyph* g : sequence.getGlyphs())
        names[g->group.get()] = static_cast<char>(g->character);
    std::string out;
    // A std::function rather than auto, because the lambda calls itself.
    std::function<void(const VxSceneObject&)> glyphsIn = [&](const VxSceneObject& object) {
        auto it = names.find(&object);
        // The search stops at a glyph's group and does not go into its geometry, so a glyph is
        // written once for each place its group is found.
        if (it != names.end()) {
            out += it->second;
            return;
        }
        if (const auto* group = dynamic_cast<const VxGroup*>(&object))
            for (const KWPtr<VxSceneObject>& child : group->children())
                if (child)
                    glyphsIn(*child);
    };
    std::function<void(const VxSceneObject&)> walk = [&](const VxSceneObject& object) {
        if (const auto* geode = dynamic_cast<const VxGeode*>(&object)) {
            // The pointer is held in a local so that the texture outlives the raw pointer cast
            // from it below.
            const KWPtr<VxImageSource> texture = geode->texture();
            const auto* source = dynamic_cast<const VxSolidRendererImageSource*>(texture.get());
            if (!source)
                return;
            // A geode counts as a partition only if its texture renders solids; others leave
            // nothing in the string.
            out += out.empty() ? "[" : " [";
            for (int i = 0; i < geode->filters().size(); ++i) {
                const auto* f = dynamic_cast<const VxDropShadow*>(geode->filters()[i]);
                if (!f)
                    continue;
                // Glow and shadow are the same filter class here and are told apart by a red of
                // exactly 1. Glows in these tests must therefore keep red at 1, and shadows must
                // not have it.
                out += f->color.red() == 1.0f ? (f->compositeWithSource ? "G" : "g") : "S";
            }
            out += "|";
            if (source->getScene())
                glyphsIn(*source->getScene());
            out += "]";
            return;
        }
        if (const auto* group = dynamic_cast<const VxGroup*>(&object))
            for (const KWPtr<VxSceneObject>& child : group->children())
                if (child)
                    walk(*child);
    };
    walk(*builder.worldRoot());
    return out;
}

// Two calls give equal effects, which is what lets neighbouring glyphs share a filter. The red of
// 1 is needed by partitions to recognise a glow.
TX3DGlyphEffect glowing()
{
    TX3DGlyphEffect e;
    e.glow.visible = true;
    e.glow.color = KWWorkingColorVector(1, 1, 0, 1);
    e.glow.blurX = e.glow.blurY = 2;
    return e;
}

// The state is declared before the sequence because members are constructed in that order and the
// sequence takes the state in its constructor.
struct Built {
    VxGraphBuilder builder{KWPtr<VxGroup>(new VxGroup()), VxAASettings()};
    QVRenderGraphState state;
    TXExtrude3DGlyphSequence sequence{3, state};

    void add(char32_t c, const TX3DGlyphEffect& effect)
    {
        TXExtrude3DGlyph* g = sequence.addExtrudeGlyph();
        fill(*g, c);
        g->effect = effect;
    }
    // Meant for one call after all the adds: the string describes the builder's whole world, so a
    // second call would also list what the first one added.
    std::string process()
    {
        builder.addGroupAndMakeCurrent(KWPtr<VxGroup>(new VxGroup()));
        sequence.process(&builder, 0, KWPtr<const VxCamera>(), VxLightSet(), 0, 0);
        builder.endInsertingIntoGroup();
        return partitions(builder, sequence);
    }
};

// process is called directly, since the group that Built::process opens could itself show up in
// the dump.
TEST(TXExtrude3DGlyphSequence, AnEmptySequenceAddsNothing)
{
    Built b;
    const std::string before = b.builder.dump();
    b.sequence.process(&b.builder, 0, KWPtr<const VxCamera>(), VxLightSet(), 0, 0);
    EXPECT_EQ(b.builder.dump(), before);
}

// Reads as one partition with no filter, nothing before the bar, holding both glyphs in text
// order.
TEST(TXExtrude3DGlyphSequence, GlyphsWithoutEffectsShareOnePartition)
{
    Built b;
    b.add(U'a', TX3DGlyphEffect());
    b.add(U'b', TX3DGlyphEffect());
    EXPECT_EQ(b.process(), "[|ab]");
}

// The combined filter composites with its source, so the glyphs need no plain partition of their
// own and appear once.
TEST(TXExtrude3DGlyphSequence, OneEffectOnEveryGlyphIsOneCombinedFilterBeforeThemAll)
{
    Built b;
    b.add(U'a', glowing());
    b.add(U'b', glowing());
    b.add(U'c', glowing());
    EXPECT_EQ(b.process(), "[G|abc]");
}

// First comes one plain partition with the whole text, then partitions that supply the filters
// alone. A and C have equal effects, but B stands between them, so they are not merged and the
// order of the text is kept.
TEST(TXExtrude3DGlyphSequence, GlyphsWithEffectsAreAddedAgainInPartitionsOfTheirFilters)
{
    // A glows, B has no effect, C glows as A does.
    Built b;
    b.add(U'A', glowing());
    b.add(U'B', TX3DGlyphEffect());
    b.add(U'C', glowing());
    EXPECT_EQ(b.process(), "[|ABC] [g|A] [g|C]");
}

// Neighbours with equal effects are merged, a change of effect starts a new partition, and D,
// having none, gets no partition beyond the plain one.
TEST(TXExtrude3DGlyphSequence, ARunOfOneEffectSharesItsPartition)
{
    TX3DGlyphEffect shadow;
    shadow.dropShadow.visible = true;
    shadow.dropShadow.distance = 4;
    Built b;
    b.add(U'A', glowing());
    b.add(U'B', glowing());
    b.add(U'C', shadow);
    b.add(U'D', TX3DGlyphEffect());
    EXPECT_EQ(b.process(), "[|ABCD] [g|AB] [S|C]");
}

// --- Coplanar fix-up ----------------------------------------------------------------------------

KWVector3<double> offsetOf(const TXExtrude3DGlyph& g)
{
    // This is the nudge alone only while the record's own transform has no translation and its
    // direction is 0, as fill leaves them.
    return KWVector3<double>(g.group->transform(0, 3), g.group->transform(1, 3), g.group->transform(2, 3));
}

TEST(TXExtrude3DGlyphSequence, ADoubledLetterIsNudgedApartAndARepeatedOneIsNot)
{
    QVRenderGraphState state;
    TXExtrude3DGlyphSequence sequence(11, state);
    const char32_t text[] = U"lleol";
    for (const char32_t* c = text; *c; ++c)
        fill(*sequence.addExtrudeGlyph(), *c);
    // Every record is extruded before the fix-up, which needs all the groups.
    for (TXExtrude3DGlyph* g : sequence.getGlyphs())
        g->extrude();
    sequence.fixupCoplanarIssues();
    const std::vector<TXExtrude3DGlyph*>& g = sequence.getGlyphs();
    const KWVector3<double> l0 = offsetOf(*g[0]), l1 = offsetOf(*g[1]), l4 = offsetOf(*g[4]);
    // The second of the doubled l moves differently from the first.
    EXPECT_NE(l0.x, l1.x);
    EXPECT_NE(l0.z, l1.z);
    // The l after the o is not next to another l: it moves as the first.
    EXPECT_EQ(l0.x, l4.x);
    EXPECT_EQ(l0.y, l4.y);
    EXPECT_EQ(l0.z, l4.z);
    // Small against the glyphs: the text's z range is 10 deep, so the
    // z offsets stay within a few hundredths and x and y within less.
    for (const TXExtrude3DGlyph* glyph : g) {
        // With the formula of the next test, a z range of 10 gives U = 0.02 and M = 0.02 / 11,
        // about 0.0018. The shared part lies between M and 3M, so x and y stay between 0.0018 and
        // 0.0073, and z within about 0.0255 either way.
        const KWVector3<double> o = offsetOf(*glyph);
        EXPECT_GT(o.x, 0.0);
        EXPECT_LT(o.x, 0.02);
        EXPECT_GT(o.y, 0.0);
        EXPECT_LT(o.y, 0.02);
        EXPECT_LT(std::fabs(o.z), 0.05);
    }
    // The same seed gives the same offsets in every render.
    TXExtrude3DGlyphSequence again(11, state);
    for (const char32_t* c = text; *c; ++c)
        fill(*again.addExtrudeGlyph(), *c);
    for (TXExtrude3DGlyph* glyph : again.getGlyphs())
        glyph->extrude();
    again.fixupCoplanarIssues();
    for (std::size_t i = 0; i < g.size(); ++i)
        EXPECT_EQ(offsetOf(*again.getGlyphs()[i]).z, offsetOf(*g[i]).z);
}

// Recomputes the offsets independently, so a change to the constants or to the order of the hash
// arguments in the fix-up has to be made here as well.
TEST(TXExtrude3DGlyphSequence, TheFixUpOffsetsFollowTheDepthsTheZRangeAndTheSeed)
{
    QVRenderGraphState state;
    const std::uint32_t seed = 11;
    TXExtrude3DGlyphSequence sequence(seed, state);
    const char32_t text[] = U"lleo";
    for (const char32_t* c = text; *c; ++c)
        fill(*sequence.addExtrudeGlyph(), *c);
    const std::vector<TXExtrude3DGlyph*>& g = sequence.getGlyphs();
    // Depths 10, 10, 10 and 4: the mean depth is 8.5.
    g[3]->extrusionDepth = 4.0;
    // The e stands scaled twice: its nudge is made in its parent's space,
    // so the scale does not grow it.
    for (int r = 0; r < 3; ++r)
        g[2]->transform(r, r) = 2.0;
    // A minimum above the maximum marks the range as still empty; the first box replaces both
    // values and later ones widen them.
    double minZ = 1, maxZ = -1;
    for (TXExtrude3DGlyph* glyph : g) {
        glyph->extrude();
        // The boxes are measured before the fix-up, since its nudges would change the very range
        // they are derived from.
        const KWBox<double> box = VxSolidUtils::getBoundsOfGeometry(glyph->group.get());
        ASSERT_FALSE(box.isEmpty()) << char(glyph->character);
        if (minZ > maxZ) {
            minZ = box.minZ;
            maxZ = box.maxZ;
        } else {
            minZ = std::min(minZ, box.minZ);
            maxZ = std::max(maxZ, box.maxZ);
        }
    }
    sequence.fixupCoplanarIssues();
    // The largest 32-bit value, which maps a hash to the range 0 to 1.
    constexpr double kMax = 4294967295.0;
    const std::uint32_t k = seed * 137u;
    // A five-hundredth of the z range, capped at 2: a range of 10 gives 0.02, and the cap is
    // reached at 1000.
    const double U = std::min(2.0, (maxZ - minZ) * 0.002);
    ASSERT_GT(U, 0.0);
    // The mean is (10 + 10 + 10 + 4) / 4 = 8.5. The added 1 keeps the divisor above zero for text
    // without depth.
    const double M = U / (8.5 + 1.0);
    // One shift shared by all glyphs and all three axes. The hash term runs from 0.5 to 1.5, so
    // the shift lies between M and 3M and is never zero here.
    const double base = 2.0 * M * (TXExtrude3DGlyphSequence::hash(k, 123, 456) / kMax + 0.5);
    for (std::size_t j = 0; j < g.size(); ++j) {
        SCOPED_TRACE(j);
        // Equal glyphs get equal offsets because only the glyph index enters the hash. Adding 1
        // for a doubled letter changes the hash and also flips the parity, which sends the second
        // l the other way in z.
        std::uint32_t u = g[j]->glyph;
        if (j == 1)
            u += 1; // the second of the doubled l
        const double s = u % 2u == 0u ? 1.0 : -1.0;
        const KWVector3<double> o = offsetOf(*g[j]);
        // Within the text x and y differ by at most M, while z may differ by up to 2U, so the
        // separation is mostly in depth.
        EXPECT_NEAR(o.x, TXExtrude3DGlyphSequence::hash(k, u, 11) / kMax * M + base, 1e-12);
        EXPECT_NEAR(o.y, TXExtrude3DGlyphSequence::hash(k, u, 22) / kMax * M + base, 1e-12);
        EXPECT_NEAR(o.z, TXExtrude3DGlyphSequence::hash(k, u, 33) / kMax * s * U + base, 1e-12);
    }
}

// A record that was added but not extruded has a null group; both calls report it by throwing
// instead of skipping it.
TEST(TXExtrude3DGlyphSequence, FixUpAndAddRefuseAGlyphWithoutAGroup)
{
    QVRenderGraphState state;
    TXExtrude3DGlyphSequence sequence(1, state);
    TXExtrude3DGlyph* g = sequence.addExtrudeGlyph();
    EXPECT_THROW(sequence.fixupCoplanarIssues(), KWNullPointerException);
    VxGraphBuilder builder(KWPtr<VxGroup>(new VxGroup()), VxAASettings());
    EXPECT_THROW(sequence.add(&builder, g, 0), KWNullPointerException);
}

// --- Failures -----------------------------------------------------------------------------------

TEST(TXExtrude3DGlyphSequence, AGlyphThatDidNotExtrudeIsListedOnce)
{
    QVRenderGraphState state;
    TXExtrude3DGlyphSequence sequence(1, state);
    const KWString missing("NoSuchFontAnywhere");
    fill(*sequence.addExtrudeGlyph(), U'x', missing);
    fill(*sequence.addExtrudeGlyph(), U'H');
    fill(*sequence.addExtrudeGlyph(), U'x', missing);
    fill(*sequence.addExtrudeGlyph(), U'y', missing);
    // A space has a font and a glyph but no outline, so it makes no geometry and is expected among
    // the failures.
    fill(*sequence.addExtrudeGlyph(), U' ');
    for (TXExtrude3DGlyph* g : sequence.getGlyphs())
        g->extrude();
    // The list is not cleared first, and what it holds is not added again.
    std::vector<std::pair<KWString, std::uint16_t>> failed{{missing, u'y'}};
    sequence.getGlyphsThatDidNotProcess(failed);
    // In record order: the first x is added, H succeeds, the second x is already listed, y was
    // there beforehand, and the space comes last. The name reported is the full one, hence "DejaVu
    // Sans" and not "DejaVuSans".
    const std::vector<std::pair<KWString, std::uint16_t>> expected{
        {missing, u'y'}, {missing, u'x'}, {KWString("DejaVu Sans"), u' '}};
    EXPECT_EQ(failed, expected);
    // A glyph never extruded counts as failed too.
    TXExtrude3DGlyphSequence fresh(1, state);
    fill(*fresh.addExtrudeGlyph(), U'H');
    std::vector<std::pair<KWString, std::uint16_t>> none;
    fresh.getGlyphsThatDidNotProcess(none);
    EXPECT_EQ(none.size(), 1u);
}

} // namespace txextrude3dglyphsequence_test
