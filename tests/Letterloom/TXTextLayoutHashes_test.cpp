// The text layer's state hash follows its kerning, and the colour-conversion
// cache keeps ten conversions, evicts the least recently used and answers
// copies to threads that look up and store at once.

#include "TextLayerFixture.h"

#include <Letterloom/TXColorConversionCache.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTimeGlyphPropertiesMap.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/state/QVSnap.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>

#include <kernwell/KWHashWriteStream.h>

#include <reelbase/RBMD5.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <limits>
#include <thread>
#include <vector>

namespace txtextlayouthashes_test {

// Every fixture test gets its layer from makeLayer(), which gives a text, a display string and a
// full-length style run but no layout, or from the base fixture's laidOutLayer(). Tests that read
// glyphs from a makeLayer() layer therefore call doLayout() first. State hashes are compared
// either through stateHash() or, where the time matters, through getHashForState() with the test's
// own parameters. The scene tests hand the layer over with release() and go on through a raw
// pointer. The digest and colour cache tests use no layer and so stand outside the fixture.
class TXTextLayoutHashesTest : public txtest::TextLayerFixture {
protected:
    std::unique_ptr<TXTextLayout> makeLayer()
    {
        std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
        layer->setString(KWString("kerned text"), false);
        layer->updateDisplayStringAndAffectedState(kCMTimeZero);
        // The run must exist before front() is taken, so this comes after the display string is
        // updated. 11 is the length of "kerned text" (6 + 1 + 4); a different string needs a
        // different number here.
        layer->getStyleRuns().front()->setRange(0, 11);
        return layer;
    }
    // The stream, the visited list and the default parameters are new on each call, so nothing
    // carries over from one hash to the next.
    static KWHash128 stateHash(TXTextLayout& layer)
    {
        KWHashWriteStream stream;
        QVObjectList visited;
        QVRenderParams params;
        return layer.getHashForState(stream, params, visited);
    }
};

TEST_F(TXTextLayoutHashesTest, StateHashesDifferWhenOneKerningDiffers)
{
    auto a = makeLayer();
    auto b = makeLayer();
    a->setKerning(3, 1.5);
    b->setKerning(3, 1.5);
    const KWHash128 same = stateHash(*a);
    // Hashing the same unchanged layer a second time must give the same value; without that the
    // inequalities below would prove nothing.
    EXPECT_EQ(stateHash(*a), same) << "the hash is stable";
    b->setKerning(3, 1.75);
    EXPECT_NE(stateHash(*b), same);
    // Index 3 goes back to the value it has in the first layer, which leaves the 0.5 at index 5 as
    // the only kerning that differs.
    b->setKerning(3, 1.5);
    b->setKerning(5, 0.5);
    EXPECT_NE(stateHash(*b), same);
}

TEST_F(TXTextLayoutHashesTest, AfterDirtyEveryTimeIsLaidOutAgain)
{
    auto layer = makeLayer();
    const CMTime t1 = kCMTimeZero, t2 = CMTimeMake(1, 1);
    layer->doLayout(QVRenderState(t1));
    // This is a reference to the layer's own list, so glyphs[3] after a later layout reads what
    // the layer holds then. The position below is copied by value and keeps the original place for
    // comparison.
    const std::vector<std::shared_ptr<TXTextObject>>& glyphs = layer->getTextObjects();
    ASSERT_GT(glyphs.size(), 3u);
    const KWVector3<double> laidOut = glyphs[3]->getPosition(t1);
    // t1's kept values go stale behind the text hash's back (as an
    // application-wide switch does); dirty() announces it.
    glyphs[3]->setPosition(t1, laidOut.x + 500, laidOut.y, laidOut.z);
    layer->dirty();
    EXPECT_EQ(glyphs[3]->getPosition(t1).x, laidOut.x + 500) << "the latest time's values stay readable";
    // A default-constructed hash is what the map answers for a time whose values are not current.
    EXPECT_EQ(layer->timeGlyphPropertiesMap()->getHash(t1), KWHash128()) << "but are no longer current";
    // Another time is laid out between dirty() and the return to t1. A layer that refreshed only
    // the first time asked for after dirty() would still give laidOut.x + 500 at t1 and fail
    // below.
    layer->doLayout(QVRenderState(t2));
    layer->doLayout(QVRenderState(t1));
    EXPECT_DOUBLE_EQ(glyphs[3]->getPosition(t1).x, laidOut.x);
    EXPECT_DOUBLE_EQ(glyphs[3]->getPosition(t1).y, laidOut.y);
}

// Equal red, green and blue make the level alone tell two test colours apart; alpha can be varied
// separately to show that it plays no part in the lookup.
KWColor gray(float level, float alpha = 1.0f) { return KWColor(level, level, level, alpha, KWColorSpaceHandle()); }

// The first case has four different words, none of which reads the same with its bytes reversed
// (0x01234567 would become 0x67452301), so a swap of words or of bytes shows. The last case has
// different outer words and so also catches a reversed order.
TEST(TXTextObjectHashes, AKeyBecomesTheHostsDigestWordForWord)
{
    struct Case {
        KWHash128 key;
        std::uint32_t words[4];
    } cases[] = {
        {KWHash128(0x01234567u, 0x89ABCDEFu, 0xFEDCBA98u, 0x76543210u),
         {0x01234567u, 0x89ABCDEFu, 0xFEDCBA98u, 0x76543210u}},
        {KWHash128(0, 0, 0, 0), {0, 0, 0, 0}},
        {KWHash128(0xFFFFFFFFu, 0, 0, 1), {0xFFFFFFFFu, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        // The digest starts with other contents, so words the conversion failed to write are not
        // mistaken for its result.
        RBMD5 md5{0xDEADu, 0xBEEFu};
        KWHash128ToRBMD5(c.key, md5);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(md5.word(i), c.words[i]) << "word " << i;
    }
}

TEST(TXColorConversionCache, TenEntriesLeastRecentlyUsedGoesFirst)
{
    using ID = KWColorSpaceCache::ID;
    TXColorConversionCache cache;
    // The kit's cache: no cost limit, ten entries, eviction on.
    EXPECT_EQ(cache.getMaxCost(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(cache.getMaxCount(), 10u);
    EXPECT_TRUE(cache.isEvictionEnabled());
    // The stored red is the loop index, not the gray level, so a hit tells which entry answered:
    // level 0.02 gives red 2.
    for (int i = 0; i < 10; ++i)
        cache.cacheColorConversion(gray(i / 100.0f), {float(i), 0, 0, 1}, ID::kSRGB, ID::kLinearRec709);
    EXPECT_EQ(cache.size(), 10u);
    // Looking the first one up refreshes it; the eleventh colour then evicts
    // the second, the least recently used.
    ASSERT_TRUE(cache.workingColorFromColor(gray(0.0f), ID::kSRGB, ID::kLinearRec709));
    // The stored levels run from 0.00 to 0.09, so 0.5 is a new key. After the lookup above, the
    // order from oldest use to newest is 0.01, 0.02, up to 0.09, then 0.00, and 0.01 has to go.
    cache.cacheColorConversion(gray(0.5f), {50, 0, 0, 1}, ID::kSRGB, ID::kLinearRec709);
    EXPECT_EQ(cache.size(), 10u);
    EXPECT_TRUE(cache.workingColorFromColor(gray(0.0f), ID::kSRGB, ID::kLinearRec709));
    // 1 / 100.0f and 0.01f round to the same float, so this asks for the very key the loop stored;
    // the miss comes from eviction and not from a key that never matched.
    EXPECT_FALSE(cache.workingColorFromColor(gray(0.01f), ID::kSRGB, ID::kLinearRec709));
    EXPECT_TRUE(cache.workingColorFromColor(gray(0.02f), ID::kSRGB, ID::kLinearRec709));
    // Alpha is not in the key; the identifiers are, in their order.
    const auto shared = cache.workingColorFromColor(gray(0.02f, 0.25f), ID::kSRGB, ID::kLinearRec709);
    ASSERT_TRUE(shared);
    // The lookup used alpha 0.25 while the entry was stored with alpha 1, and still finds the red
    // stored for index 2.
    EXPECT_EQ(shared->red(), 2.0f);
    EXPECT_FALSE(cache.workingColorFromColor(gray(0.02f), ID::kLinearRec709, ID::kSRGB));
    // Storing a key again keeps the first colour.
    cache.cacheColorConversion(gray(0.02f), {99, 0, 0, 1}, ID::kSRGB, ID::kLinearRec709);
    // The result is dereferenced without a check. That relies on the entry still being held, which
    // the lookups of 0.02 just above ensure by keeping it recently used.
    EXPECT_EQ(cache.workingColorFromColor(gray(0.02f), ID::kSRGB, ID::kLinearRec709)->red(), 2.0f);
}

TEST(TXColorConversionCache, ThreadsLookUpAndStoreAtOnce)
{
    using ID = KWColorSpaceCache::ID;
    TXColorConversionCache cache;
    constexpr int kThreads = 4;
    // The latch releases the threads together so that their loops overlap. Its count must equal
    // the number of threads that arrive, or they would wait forever.
    std::latch start(kThreads);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < 500; ++i) {
                // 7 and 23 share no factor, so a thread meets all 23 levels in any 23 steps;
                // thread 1 goes 1, 8, 15, 22, 6. That is more levels than the cache holds, so
                // entries keep being evicted and stored again while others look them up.
                const int level = (i * 7 + t) % 23;
                const KWColor color = gray(level / 100.0f);
                if (auto found = cache.workingColorFromColor(color, ID::kSRGB, ID::kRec709)) {
                    // A level is stored with itself as red, whichever thread stores it, so a hit
                    // with another red means that entries were mixed up. Whole numbers from 0 to
                    // 22 are exact as floats, so the comparison needs no tolerance.
                    if (found->red() != float(level))
                        ++wrong;
                } else {
                    // Another thread may have stored the same level since the miss. Both bring the
                    // same colour, so it does not matter which one is kept.
                    cache.cacheColorConversion(color, {float(level), 0, 0, 1}, ID::kSRGB, ID::kRec709);
                }
            }
        });
    // Joining comes before the checks so that the counter and the size are final, and because
    // destroying a thread that is still joinable ends the program.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_LE(cache.size(), TXColorConversionCache::kCapacity);
}

} // namespace txtextlayouthashes_test

namespace txtextlayouthashes_test {

TEST_F(TXTextLayoutHashesTest, AnAnimatedStyleChangesTheStateHashOverTime)
{
    auto layer = makeLayer();
    TXTextStyle& style = *layer->getStyleList().front();
    QVChannelDouble& size = style.getSizeChannel();
    size.addKeypointAt(CMTimeMake(0, 600));
    size.addKeypointAt(CMTimeMake(600, 600));
    size.setValue(CMTimeMake(0, 600), 24.0);
    size.setValue(CMTimeMake(600, 600), 48.0);
    // The size must really differ at 0 and at 600/600, one second, or the hashes below would be
    // compared for two equal styles.
    ASSERT_NE(size.getValueAsDouble(CMTimeMake(0, 600)), size.getValueAsDouble(CMTimeMake(600, 600)));
    KWHashWriteStream stream;
    QVObjectList visited;
    QVRenderParams early, late;
    early.setTime(CMTimeMake(0, 600));
    late.setTime(CMTimeMake(600, 600));
    const KWHash128 a = layer->getHashForState(stream, early, visited);
    // The list is emptied so that the second hash, like the first, starts with no object marked as
    // visited.
    visited.clear();
    const KWHash128 b = layer->getHashForState(stream, late, visited);
    EXPECT_NE(a, b) << "the style's size at the time is part of the layer's state";

    // A layout-method switch changes what the glyphs do, and so the hash.
    visited.clear();
    // The hash is taken at the early time again, so the style's size is 24 on both sides and the
    // layout method is what was changed.
    layer->setLayoutMethod(TXTextLayout::kLayoutParagraph);
    EXPECT_NE(layer->getHashForState(stream, early, visited), a);
}

TEST_F(TXTextLayoutHashesTest, NamesNaturalDurationAndSwitches)
{
    auto layer = makeLayer();
    const std::u16string thirty(30, u'x');
    layer->setName(KWString(thirty));
    EXPECT_EQ(layer->getName().utf16(), thirty);
    EXPECT_TRUE(layer->isUserNamed());
    layer->setName(KWString(thirty + u"y"));
    EXPECT_EQ(layer->getName().utf16(), thirty) << "31 characters keep their first 30";

    EXPECT_EQ(CMTimeCompare(layer->getNaturalDuration(), kCMTimeZero), 0) << "outside a scene";

    TXTextStyle& style = *layer->getStyleList().front();
    // Both effects are switched off first, then only the glow comes back on. The drop shadow
    // staying off shows that each answer follows its own folder.
    style.getRootChannel()->getChildWithID(TXTextStyle::kGlowFolderID)->enable(false, false);
    style.getRootChannel()->getChildWithID(TXTextStyle::kDropShadowFolderID)->enable(false, false);
    EXPECT_FALSE(layer->isGlowEnabled(kCMTimeZero));
    EXPECT_FALSE(layer->isTextDropShadowEnabled());
    style.getRootChannel()->getChildWithID(TXTextStyle::kGlowFolderID)->enable(true, false);
    EXPECT_TRUE(layer->isGlowEnabled(kCMTimeZero));
    EXPECT_FALSE(layer->isTextDropShadowEnabled());
}

TEST_F(TXTextLayoutHashesTest, PointTransformsFollowTheFocusedGlyph)
{
    auto layer = makeLayer();
    layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
    const QVRenderState state(kCMTimeZero);
    layer->doLayout(state);
    ASSERT_GE(layer->getTextObjects().size(), 2u);
    KWVector3<double> p(0, 0, 0);
    // transform() overwrites the point it is given, so each check starts from a new point at the
    // origin.
    layer->transform(p, state);
    EXPECT_NEAR(p.x, 0.0, 1e-9) << "the layer's matrix (identity here)";

    layer->setGlyphOSCOn(true);
    KWVector3<double> first(0, 0, 0);
    layer->transform(first, state);
    QVRenderParams params;
    params.setState(state);
    KWMatrix44Tmpl<double> m;
    layer->getTextObjects().front()->getTransformMatrix(m, params, true, true, 0.0, 0.0, nullptr);
    // The origin taken through a matrix lands on its translation column divided by the homogeneous
    // term, so x is m(0, 3) / m(3, 3). No focus has been set yet, and the first glyph is the one
    // expected.
    EXPECT_NEAR(first.x, m(0, 3) / m(3, 3), 1e-9);
    layer->setFocusedGlyphSelection(1);
    KWVector3<double> second(0, 0, 0);
    layer->transform(second, state);
    EXPECT_GT(second.x, first.x) << "the second glyph stands to the right";
}

TEST_F(TXTextLayoutHashesTest, MaterialsJoinAndLeaveTheSceneWithTheLayer)
{
    QVScene scene(nullptr);
    std::unique_ptr<TXTextLayout> made = makeLayer();
    // The raw pointer is taken before release() empties the unique_ptr. The layer is used through
    // it while registered, after unregisterNode() and once registered again, so leaving the scene
    // must not destroy it.
    TXTextLayout* layer = made.get();
    TXTextStyle& style = *layer->getStyleList().front();
    // The checks need at least one material, so one is added if the style starts without any. Its
    // identifier is read before the layer joins, to be looked up before, during and after its time
    // in the scene.
    if (style.getNumberOfMaterials() == 0)
        style.addDefaultMaterial();
    ASSERT_GE(style.getNumberOfMaterials(), 1u);
    const std::uint32_t material = style.getMaterials().front()->getInstanceID();
    EXPECT_EQ(scene.getObject(material), nullptr);

    scene.addRootNode(made.release());
    EXPECT_EQ(scene.getObject(style.getInstanceID()), static_cast<QVObjectManipulator*>(&style));
    EXPECT_EQ(scene.getObject(material), static_cast<QVObjectManipulator*>(style.getMaterials().front())) << "registered with the layer";
    EXPECT_GE(scene.getDependencyCount(style.getInstanceID(), layer->getInstanceID()), 1u);

    scene.unregisterNode(layer);
    EXPECT_EQ(scene.getObject(material), nullptr) << "gone with the layer";
    EXPECT_EQ(scene.getObject(style.getInstanceID()), nullptr);
    scene.registerNode(layer);
    EXPECT_EQ(scene.getObject(material), static_cast<QVObjectManipulator*>(style.getMaterials().front())) << "back again";
}

// One frame of the scene's rate inside a scene; a focused glyph past the
// last one leaves the point transform on the first glyph.
TEST_F(TXTextLayoutHashesTest, InASceneTheNaturalDurationIsOneFrameAndAFocusPastTheEndTakesTheFirstGlyph)
{
    QVScene scene(nullptr);
    scene.getSettings().setFrameRate(25.0, false);
    std::unique_ptr<TXTextLayout> made = makeLayer();
    TXTextLayout* layer = made.get();
    scene.addRootNode(made.release());
    EXPECT_EQ(CMTimeCompare(layer->getNaturalDuration(), scene.getSettings().getFrameDuration()), 0);
    // The check above compares with the scene's own frame duration; this one ties it to the rate
    // set, 1 / 25 = 0.04 seconds.
    EXPECT_NEAR(CMTimeGetSeconds(layer->getNaturalDuration()), 1.0 / 25.0, 1e-12);

    // "a" and "e" with its accent: two glyphs for three characters, so the
    // glyph index that the last character's offset focuses is past the end.
    std::unique_ptr<TXTextLayout> accented = laidOutLayer(u"ae\u0301", "DejaVuSans", 40.0);
    const QVRenderState state(kCMTimeZero);
    ASSERT_EQ(accented->getTextObjects().size(), 2u);
    accented->setGlyphOSCOn(true);
    QVRenderParams params;
    params.setState(state);
    KWMatrix44Tmpl<double> first, second;
    accented->getTextObjects()[0]->getTransformMatrix(first, params, true, true, 0.0, 0.0, nullptr);
    accented->getTextObjects()[1]->getTransformMatrix(second, params, true, true, 0.0, 0.0, nullptr);
    // If both glyphs stood at the same x, the result could not show which of them was taken.
    ASSERT_NE(first(0, 3), second(0, 3));
    accented->setFocusedGlyphSelection(2);
    KWVector3<double> p(0, 0, 0);
    accented->transform(p, state);
    EXPECT_NEAR(p.x, first(0, 3) / first(3, 3), 1e-9);
    EXPECT_NEAR(p.y, first(1, 3) / first(3, 3), 1e-9);
}

// The snap lines of a text layer frame its selection as the layer's matrix
// maps it: the two centre lines across the whole box, the four edges one
// unit inside at the left and bottom and two inside at the right and top;
// a box of 3 units or less keeps its side.
TEST_F(TXTextLayoutHashesTest, SnapLinesFrameTheSelectionAndTheirEdgesStepIn)
{
    // The full scale gives a box wider and higher than 3 units, whose edges step in; 0.08 gives
    // one small enough to keep its sides.
    for (const double scale : {1.0, 0.08}) {
        SCOPED_TRACE(scale);
        std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"kerned text", "DejaVuSans", 40.0);
        layer->setScale(scale, scale, 1.0, kCMTimeZero);
        const QVRenderState state(kCMTimeZero);
        layer->setSelection(0, 1);
        KWRect<double> r(0, 0, -1, -1);
        QVRenderState selection = state;
        selection.setModeWord(1);
        layer->getSelectionBounds(&r, selection);
        ASSERT_GT(r.width, 0.0);
        ASSERT_GT(r.height, 0.0);
        // Outside a scene the film is the layer's own plane: the box scaled
        // about the origin.
        double x = scale * r.x, y = scale * r.y, w = scale * r.width, h = scale * r.height;
        const bool narrow = w <= 3.0 && h <= 3.0;
        ASSERT_EQ(narrow, scale < 1.0);
        // A box with one side above 3 units and one below is refused, because the expected values
        // treat both sides alike.
        ASSERT_TRUE(narrow || (w > 3.0 && h > 3.0));
        QVSnapSet snaps;
        layer->createSnapSetForCamera(nullptr, snaps, state, true, true);
        QVSnapSet expected = {QVSnap(kQVSnapCenterX, x + w / 2.0, y, y + h),
                              QVSnap(kQVSnapCenterY, y + h / 2.0, x, x + w)};
        if (!narrow) {
            // The left edge moves in by 1, and taking 3 off the width brings the right edge in by
            // 2: x = 10 and w = 40 become 11 and 38, so the right edge goes from 50 to 49 - 0,
            // that is 11 + 38 = 49.
            x += 1.0, w -= 3.0;
            y += 1.0, h -= 3.0;
        }
        expected.insert(QVSnap(kQVSnapLeft, x, y, y + h));
        expected.insert(QVSnap(kQVSnapRight, x + w, y, y + h));
        expected.insert(QVSnap(kQVSnapBottom, y, x, x + w));
        expected.insert(QVSnap(kQVSnapTop, y + h, x, x + w));
        // The sizes must agree before the sets are walked side by side, or the iterator could run
        // past the end.
        ASSERT_EQ(snaps.size(), 6u);
        auto got = snaps.begin();
        for (const QVSnap& want : expected) {
            SCOPED_TRACE(want.kind);
            EXPECT_EQ(got->kind, want.kind);
            EXPECT_NEAR(got->position, want.position, 1e-4);
            EXPECT_NEAR(got->minimum, want.minimum, 1e-4);
            EXPECT_NEAR(got->maximum, want.maximum, 1e-4);
            ++got;
        }
        QVSnapSet centresOnly;
        // The last argument turned off leaves out the four edges, so only the two centre lines
        // remain.
        layer->createSnapSetForCamera(nullptr, centresOnly, state, true, false);
        EXPECT_EQ(centresOnly.size(), 2u);
    }
}

// The snap code asks for the selection bounds with the state's mode word at
// 1, which leaves every part of the transform in: a layer that is moved,
// turned, scaled and pivoted away from its origin snaps where its selection
// box lands through its full matrix.
TEST_F(TXTextLayoutHashesTest, SnapLinesOfAMovedTurnedLayerFollowItsWholeTransform)
{
    EXPECT_EQ(QVRenderState().getModeWord(), 0u);
    QVRenderState marked;
    marked.setModeWord(1);
    EXPECT_EQ(marked.getComponentMask(), 0x3fffu) << "the mode word leaves the transform set whole";
    {
        std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"kerned text", "DejaVuSans", 40.0);
        layer->setTranslation(120.0, -40.0, 0.0, kCMTimeZero);
        layer->setRotation(0.5, kCMTimeZero);
        layer->setScale(1.5, 0.75, 1.0, kCMTimeZero);
        layer->setPivot(30.0, 12.0, 0.0, kCMTimeZero);
        layer->setSelection(2, 7);
        const QVRenderState state(kCMTimeZero);
        KWRect<double> r(0, 0, -1, -1);
        layer->getSelectionBounds(&r, state);
        ASSERT_GT(r.width, 3.0);
        KWMatrix44Tmpl<double> m;
        layer->getTransformMatrix(&m, state);
        // The limits start far outside any real coordinate, so the first corner replaces all four.
        // All corners are needed because after the turn any of them can be the outermost.
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (const auto& [px, py] :
             {std::pair{r.x, r.y}, {r.x + r.width, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}}) {
            const KWVector3<double> p = m.transform(KWVector3<double>(px, py, 0.0));
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        QVSnapSet snaps;
        layer->createSnapSetForCamera(nullptr, snaps, state, true, false);
        ASSERT_EQ(snaps.size(), 2u);
        for (const QVSnap& snap : snaps) {
            SCOPED_TRACE(snap.kind);
            // A centre X line has its position in x and runs along y; a centre Y line is the other
            // way round.
            const bool vertical = snap.kind == kQVSnapCenterX;
            EXPECT_NEAR(snap.position, vertical ? (x0 + x1) / 2.0 : (y0 + y1) / 2.0, 1e-4);
            EXPECT_NEAR(snap.minimum, vertical ? y0 : x0, 1e-4);
            EXPECT_NEAR(snap.maximum, vertical ? y1 : x1, 1e-4);
        }
    }
}

// Deleting a layer from its scene lets its style runs go, with the styles
// they hold; the text stays.
TEST_F(TXTextLayoutHashesTest, DeletingFromTheSceneDropsTheStyleRuns)
{
    std::unique_ptr<TXTextLayout> layer = makeLayer();
    ASSERT_EQ(layer->getStyleRuns().size(), 1u);
    ASSERT_EQ(layer->getStyleList().size(), 1u);
    // The layer is in no scene, and the call does not destroy it: the unique_ptr still owns it, so
    // its runs, styles and text can be read afterwards.
    layer->willDeleteFromScene(nullptr);
    EXPECT_TRUE(layer->getStyleRuns().empty());
    EXPECT_TRUE(layer->getStyleList().empty()) << "the run's style went with it";
    EXPECT_EQ(layer->getString().toUTF8(), "kerned text");
}

} // namespace txtextlayouthashes_test

