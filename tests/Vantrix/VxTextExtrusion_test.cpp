// Text extrusion: glyphs of installed fonts become cached mesh groups,
// shared by threads that ask for one glyph at once, with skeleton attempts
// retried in two phases.

#include <Vantrix/VxGlyphSource.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxPolyMesh.h>
#include <Vantrix/VxSkeletonBisector.h>
#include <Vantrix/VxTextExtrusion.h>

#include "VxExtrusionTestSupport.h"

#include <kernwell/KWException.h>

#include <typeset/TSAttributedString.h>
#include <typeset/TSFontData.h>
#include <typeset/TSTypesetter.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <iostream>
#include <thread>
#include <utility>
#include <vector>

namespace vxtextextrusion_test {

// Extrudes glyphs from installed fonts and from synthetic outlines, then checks the groups, the
// retries and the caches behind them. vxExtrudeText yields a group of meshes per glyph, size and
// parameters, built on a skeleton that other sizes and tolerances share. Some tests steer this
// through process-wide hooks, which a HookGuard resets at scope end. The text caches outlive a
// test, so the tests on installed fonts take tolerances of their own, from 0.5001 to 0.5005, and
// do not find each other's meshes. Eviction and commissions are tested on local VxTextCache
// objects, whose counts start at zero.
const KWString kFont = "DejaVuSans";

// A missing font records a failure without stopping the caller, since the ASSERT macros need a
// function returning void; the caller then goes on with glyph 0.
std::uint16_t glyphOf(char32_t c)
{
    const std::shared_ptr<TSFontData> data = TSTypesetter::glyphFontData(kFont);
    EXPECT_TRUE(data) << "DejaVu Sans is not installed";
    return data ? data->glyphForCharacter(c) : 0;
}

// The tolerance is part of a mesh key but not of a skeleton key. A new value therefore forces new
// meshes while the glyph's skeleton can still come from the cache.
VxExtrusionParameters bevelled(double tolerance)
{
    VxExtrusionParameters p;
    p.profile.build(1, 0, 1, 0, kVxExtrusionBevel, kVxExtrusionSquare, 5, 0);
    p.tolerance = tolerance; // a key of the test's own
    return p;
}

/// Restores the hooks when a test ends.
struct HookGuard {
    // Runs on the early return of a failed ASSERT too, so a hook that refers to one test's locals
    // is not left installed for the next test.
    ~HookGuard()
    {
        vxTextExtrusionHooksForTesting() = VxTextExtrusionHooks();
        TextMeshCache::instance().cache.joinHook = nullptr;
    }
};

TEST(VxTextExtrusion, ThreadsAskingForOneGlyphShareOneComputation)
{
    HookGuard guard;
    constexpr int kThreads = 16;
    std::atomic<int> joined{0}, skeletons{0}, meshes{0};
    // Counts the threads that find the glyph already being computed. The counter is atomic because
    // those threads run at the same time.
    TextMeshCache::instance().cache.joinHook = [&] { ++joined; };
    vxTextExtrusionHooksForTesting().beforeCompute = [&](const char* what) {
        // A skeleton computation is counted and let through at once; the wait below is for the
        // mesh computation alone.
        if (std::string(what) == "skeleton") {
            ++skeletons;
            return;
        }
        // The computing thread spins until 15 others have joined. Without this a late thread could
        // find the finished group in the cache, and the joined count would fall short. It relies
        // on joinHook being called before a joining thread blocks; otherwise the count could not
        // reach 15.
        ++meshes;
        // Hold the computation until every other thread waits for it.
        while (joined.load() < kThreads - 1)
            std::this_thread::yield();
    };
    const std::uint16_t glyph = glyphOf(U'Q');
    // A mesh key of each run's own; the skeleton is computed by the first.
    static int run = 0;
    // Read before run is incremented on the next line. When the test is repeated in one process,
    // run 0 uses tolerance 0.5001 and run 1 uses 0.500101: the mesh key is new again, but the
    // skeleton is already cached, so its expected count drops from 1 to 0.
    const bool first = run == 0;
    const VxExtrusionParameters p = bevelled(0.5001 + 1e-6 * run++);
    std::vector<KWPtr<VxSceneObject>> results(kThreads);
    std::vector<std::thread> threads;
    // The vector already has its 16 slots and each thread writes its own, so the writes need no
    // lock; i is captured by value because the loop goes on changing it.
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] { results[i] = vxExtrudeText(kFont, 72, glyph, p); });
    for (std::thread& t : threads)
        t.join();
    // Checked first, as sixteen null results would also compare equal below.
    ASSERT_TRUE(results[0]);
    for (const auto& r : results)
        EXPECT_EQ(r.get(), results[0].get());
    EXPECT_EQ(skeletons.load(), first ? 1 : 0);
    EXPECT_EQ(meshes.load(), 1);
    EXPECT_EQ(joined.load(), kThreads - 1);
    // Later callers find it in the cache.
    EXPECT_EQ(vxExtrudeText(kFont, 72, glyph, p).get(), results[0].get());
    // Still 1: had the repeated call missed the cache, beforeCompute would have raised it to 2.
    EXPECT_EQ(meshes.load(), 1);
}

// Meshes are laid out for 72 points and the group carries the scale, so 36 points gives 36 / 72 =
// 0.5 on the x, y and z diagonal and 1 in the last place. 0.5 is exact in binary, which is why the
// matrix is compared without a tolerance.
TEST(VxTextExtrusion, GlyphGroupsScaleBySizeAndHoldOneMeshPerFacet)
{
    const KWPtr<VxSceneObject> r = vxExtrudeText(kFont, 36, glyphOf(U'O'), bevelled(0.5002));
    ASSERT_TRUE(r);
    auto* group = dynamic_cast<VxGroup*>(r.get());
    ASSERT_NE(group, nullptr);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(group->transform(i, j), i == j ? (i < 3 ? 0.5 : 1.0) : 0.0) << i << "," << j;
    ASSERT_EQ(group->numChildren(), 4);
    // The index expected of each child, in child order. The order is part of the check, and no
    // child carries index 3.
    const int facets[] = {4, 2, 1, 0};
    for (int i = 0; i < 4; ++i) {
        auto* mesh = dynamic_cast<VxPolyMesh*>(group->child(i).get());
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->index(), facets[i]);
        EXPECT_GT(mesh->numTriangles(), 0u);
    }
    // Another size shares the skeleton but not the meshes.
    const KWPtr<VxSceneObject> other = vxExtrudeText(kFont, 72, glyphOf(U'O'), bevelled(0.5002));
    // r still holds the first group here, so a different address means a different object and not
    // reused memory.
    ASSERT_TRUE(other);
    EXPECT_NE(other.get(), r.get());
}

// An empty result is remembered as well: the cache holds a value whose shoeSet is null, which
// differs from having no entry. A later request for the space can then be answered without another
// skeleton attempt.
TEST(VxTextExtrusion, ASpaceIsEmptyAndItsEmptySkeletonIsCached)
{
    const std::uint16_t space = glyphOf(U' ');
    EXPECT_FALSE(vxExtrudeText(kFont, 72, space, bevelled(0.5003)));
    // Neither size nor tolerance appears in this key, so it matches the entry left by the call
    // above whatever that call passed for them.
    const VxSkeletonKey key{kFont, space, 0};
    ASSERT_TRUE(vxSkeletonCache().contains(key));
    const KWPtr<VxSkeletonValue> value = vxSkeletonCache().find(key);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->shoeSet, nullptr);
}

// The string form gives one child per glyph, each a group with its own translation. Expected
// positions come from laying out the same text independently at 72 points and scaling by 36 / 72 =
// 0.5.
TEST(VxTextExtrusion, TheStringFormPlacesGlyphsAtTheirScaledPenPositions)
{
    const KWString text = "HIH";
    const KWPtr<VxSceneObject> r = vxExtrudeText(kFont, 36, text, bevelled(0.5004));
    auto* group = dynamic_cast<VxGroup*>(r.get());
    // dynamic_cast turns a null pointer into null, so this also covers an empty result.
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->numChildren(), 3);
    // The glyphs' origins as the line lays them out at 72 points.
    TSAttributedString s(text.utf16());
    TSFontAttribute font;
    font.name = kFont;
    font.size = 72;
    s.setFont({0, s.length()}, font);
    const TSLine line = TSTypesetter(s).createLine();
    // The loop reads positions 0 to 2 of the first run, which holds the whole text only if the
    // line has a single run.
    ASSERT_EQ(line.runs().size(), 1u);
    const TSGlyphRun& run = line.runs()[0];
    for (int i = 0; i < 3; ++i) {
        const VxSceneObject& child = *group->child(i);
        // Translation sits in the last column: (0, 3) is x and (1, 3) is y.
        EXPECT_NEAR(child.transform(0, 3), run.positions[i][0] * 0.5, 1e-9) << i;
        EXPECT_NEAR(child.transform(1, 3), run.positions[i][1] * 0.5, 1e-9) << i;
    }
    // The two H's share one mesh group.
    auto* first = dynamic_cast<VxGroup*>(group->child(0).get());
    auto* third = dynamic_cast<VxGroup*>(group->child(2).get());
    ASSERT_TRUE(first && third);
    // The outer groups differ because each has its own position, so the sharing shows one level
    // further down.
    EXPECT_EQ(first->child(0).get(), third->child(0).get());
}

// Builds count separate squares of side 20 on a grid of pitch 40, twelve to a row, so no two
// touch. Square 13 starts at (40, 40), since 13 % 12 = 1 and 13 / 12 = 1. The largest count used,
// 120, fills ten rows and reaches (460, 380), inside the 500 by 500 box given to the glyph source.
TSGlyphOutline squares(int count)
{
    TSGlyphOutline o;
    for (int i = 0; i < count; ++i) {
        const double x = (i % 12) * 40.0, y = (i / 12) * 40.0;
        const TSPoint pts[4] = {{x, y}, {x + 20, y}, {x + 20, y + 20}, {x, y + 20}};
        TSPathElement e;
        e.kind = TSPathElementKind::kMoveTo;
        e.points[0] = pts[0];
        o.elements.push_back(e);
        for (int k = 1; k < 4; ++k) {
            e.kind = TSPathElementKind::kLineTo;
            e.points[0] = pts[k];
            o.elements.push_back(e);
        }
        // Closing supplies the fourth side, so the first corner is not repeated.
        e.kind = TSPathElementKind::kClose;
        o.elements.push_back(e);
    }
    return o;
}

// Every attempt is made to fail, so the recorded pairs show the full retry schedule: a first phase
// whose length depends on the number of contours, then ten attempts of a second phase.
TEST(VxTextExtrusion, FailedSkeletonAttemptsFollowTheTwoPhases)
{
    HookGuard guard;
    struct Case {
        int contours;
        int firstPhase;
    };
    // Counts on both sides of each limit: 4 first-phase attempts at 32 contours but 1 at 33, and 1
    // at 99 but none at 100.
    const Case cases[] = {{1, 4}, {32, 4}, {33, 1}, {99, 1}, {100, 0}, {120, 0}};
    std::vector<std::pair<int, int>> attempts;
    vxTextExtrusionHooksForTesting().glyphSource = [&cases](const KWString&) {
        auto source = std::make_unique<VxGlyphListSource>(KWRect<double>(0, 0, 500, 500));
        // The glyph id doubles as the contour count, so one source serves all cases: asking for
        // glyph 33 yields 33 squares.
        for (const Case& c : cases)
            source->setGlyph(static_cast<std::uint16_t>(c.contours), squares(c.contours));
        return std::unique_ptr<VxGlyphSource>(std::move(source));
    };
    vxTextExtrusionHooksForTesting().skeletonAttempt = [&](int phase, int attempt) {
        attempts.emplace_back(phase, attempt);
        throw KWException("attempt " + std::to_string(phase) + "." + std::to_string(attempt));
    };
    for (const Case& c : cases) {
        attempts.clear();
        try {
            // The function returns a raw pointer that the caller has to free; the delete matters
            // when the expected exception does not come.
            delete vxMakeSkeletonForGlyph("squares", static_cast<std::uint16_t>(c.contours), kVxCornerNone);
            ADD_FAILURE() << c.contours << ": no exception";
        } catch (const KWException& e) {
            // The exception of the last attempt, number 9 of phase 2, is the one that reaches the
            // caller.
            EXPECT_EQ(e.message().toUTF8(), "attempt 2.9") << c.contours;
        }
        // With 33 contours this is 1.0 and then 2.0 to 2.9, eleven attempts; with 100 it is the
        // ten of phase 2 alone.
        std::vector<std::pair<int, int>> expected;
        for (int i = 0; i < c.firstPhase; ++i)
            expected.emplace_back(1, i);
        for (int i = 0; i < 10; ++i)
            expected.emplace_back(2, i);
        EXPECT_EQ(attempts, expected) << c.contours << " contours";
    }
    // A later attempt that succeeds ends the retries.
    attempts.clear();
    // Returning without throwing lets the attempt go on to real work, so attempts 1.0 and 1.1 fail
    // and 1.2 must produce a skeleton. The glyph source set above is still in place.
    vxTextExtrusionHooksForTesting().skeletonAttempt = [&](int phase, int attempt) {
        attempts.emplace_back(phase, attempt);
        if (phase == 1 && attempt < 2)
            throw KWException("jitter me");
    };
    VxShoeSet* set = vxMakeSkeletonForGlyph("squares", 1, kVxCornerNone);
    ASSERT_NE(set, nullptr);
    EXPECT_NE(set->skeleton, nullptr);
    const KWPtr<VxSkeletonValue> owner(new VxSkeletonValue(set));
    EXPECT_EQ(attempts, (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {1, 2}}));
}

// The extruded meshes of a glyph must have an area and stay within the
// outline's box grown by twice the profile's extent (its x values of 1000
// and more aside), a hundred times its weight and a twentieth of the
// outline's diagonal.
TEST(VxTextExtrusion, MeshesWithoutAreaOrFarOutsideTheOutlineAreInvalidGeometry)
{
    HookGuard guard;
    vxTextExtrusionHooksForTesting().glyphSource = [](const KWString&) {
        auto source = std::make_unique<VxGlyphListSource>(KWRect<double>(0, 0, 500, 500));
        source->setGlyph(1, squares(1));
        return std::unique_ptr<VxGlyphSource>(std::move(source));
    };
    VxShoeSet* made = vxMakeSkeletonForGlyph("squares", 1, kVxCornerNone);
    ASSERT_TRUE(made && made->outline);
    const KWPtr<VxSkeletonValue> owner(new VxSkeletonValue(made));
    KWRect<double> r;
    // The box is read back from the set instead of being assumed from squares(1), so the cases
    // below are placed in the set's own coordinates.
    ASSERT_TRUE(made->outline->bbox(r));
    ASSERT_GT(r.width, 0.0);
    VxExtrusionParameters parameters;
    parameters.profile.addLine(0, 3, 0, 4, -5); // extent 5
    parameters.profile.addLine(1, 2000, 1, 1500, 0); // x beyond 1000: not counted
    parameters.profile.weight = -0.5;
    // The weight counts by its magnitude, so -0.5 adds 50. For a box of 20 by 20 the margin would
    // be 10 + 50 + 0.05 * 28.28, about 61.4.
    const double margin = 2 * 5 + 100 * 0.5 + 0.05 * std::hypot(r.width, r.height);

    struct Case {
        const char* what;
        double x0, y0, x1, y1; // a triangle (x0, y0), (x1, y0), (x1, y1), or none when x0 is NaN
        bool valid;
    };
    const double nan = std::nan("");
    const double left = r.x, bottom = r.y, right = r.x + r.width, top = r.y + r.height;
    // The grown-box cases stand one percent to either side of the margin, far enough that rounding
    // does not decide them. A group in which no mesh has a box passes, because there is nothing to
    // judge.
    const Case cases[] = {
        {"over the outline", left, bottom, right, top, true},
        {"just inside the grown box", left - 0.99 * margin, bottom - 0.99 * margin, right + 0.99 * margin,
         top + 0.99 * margin, true},
        {"past its left edge", left - 1.01 * margin, bottom, right, top, false},
        {"past its top edge", left, bottom, right, top + 1.01 * margin, false},
        {"no height", left, bottom, right, bottom, false},
        {"no width", left, bottom, left, top, false},
        {"no mesh with a box at all", nan, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KWPtr<VxGroup> group(new VxGroup());
        group->addChild(KWPtr<VxSceneObject>(new VxPolyMesh())); // no points: no box, skipped
        if (!std::isnan(c.x0)) {
            KWPtr<VxPolyMesh> mesh(new VxPolyMesh());
            // The third corner lies at z = 1, so the "no height" triangle still has an area in
            // space. It must be refused because its box is flat in x and y.
            mesh->addTriangle(c.x0, c.y0, 0, c.x1, c.y0, 0, c.x1, c.y1, 1);
            group->addChild(KWPtr<VxSceneObject>(mesh));
        }
        if (c.valid) {
            EXPECT_NO_THROW(vxCheckMeshGeometry(*group, *made, parameters));
        } else {
            try {
                vxCheckMeshGeometry(*group, *made, parameters);
                ADD_FAILURE() << "no exception";
            } catch (const KWException& e) {
                EXPECT_EQ(e.message(), KWString("Invalid geometry"));
            }
        }
    }
}

// Fills the cache to its limit of 100, touches the oldest entry, then adds one more; the entry
// that has become the oldest must go.
TEST(VxTextExtrusion, CacheEvictsTheLeastRecentlyUsedOfOneHundredAndOne)
{
    VxTextCache<VxSkeletonKey, int> cache;
    auto key = [](int i) { return VxSkeletonKey{"font", static_cast<std::uint16_t>(i), 0}; };
    // Each entry goes through a full commission: make grants it, set publishes it. Values start at
    // 1000 so that key 0's value differs from the 0 of an empty answer.
    auto add = [&](int i) {
        VxTextCache<VxSkeletonKey, int>::Commission c;
        cache.make(key(i), c);
        ASSERT_TRUE(c.granted);
        c.set(i + 1000);
    };
    for (int i = 0; i < 100; ++i)
        add(i);
    EXPECT_EQ(cache.count(), 100u);
    // This lookup moves key 0 to the recent end, leaving key 1 as the oldest and so the one
    // dropped by add(100).
    EXPECT_EQ(cache.find(key(0)), 1000); // now the most recently used
    add(100);
    EXPECT_EQ(cache.count(), 100u);
    EXPECT_TRUE(cache.contains(key(0)));
    EXPECT_FALSE(cache.contains(key(1)));
    EXPECT_EQ(cache.pendingCount(), 0u);
}

TEST(VxTextExtrusion, CommissionsPublishOrReleaseTheirWaiters)
{
    VxTextCache<VxSkeletonKey, int> cache;
    const VxSkeletonKey k{"font", 7, 0};
    {
        // Both commissions live on one thread: the first is granted the work and the second
        // becomes a waiter. set has to come before second.get(), which would otherwise wait for a
        // result this same thread has yet to publish.
        VxTextCache<VxSkeletonKey, int>::Commission first, second;
        cache.make(k, first);
        cache.make(k, second);
        EXPECT_TRUE(first.granted);
        EXPECT_FALSE(second.granted);
        first.set(42);
        EXPECT_EQ(second.get(), 42);
        EXPECT_EQ(cache.find(k), 42);
    }
    // A computation that gives up leaves its key pending and answering
    // empty, without waiting.
    const VxSkeletonKey lost{"font", 8, 0};
    {
        // Leaves the scope without a call to set, so its destructor has to release the waiters.
        VxTextCache<VxSkeletonKey, int>::Commission abandoned;
        cache.make(lost, abandoned);
        EXPECT_TRUE(abandoned.granted);
    }
    VxTextCache<VxSkeletonKey, int>::Commission later;
    cache.make(lost, later);
    // The abandoned key is not granted again, so the work is not retried; get answers with an
    // int's empty value, 0, and the key still counts as pending.
    EXPECT_FALSE(later.granted);
    EXPECT_EQ(later.get(), 0);
    EXPECT_EQ(cache.pendingCount(), 1u);
}

TEST(VxTextExtrusion, KeysOrderByGlyphSizeFontAndParameters)
{
    // Each key gets a fresh copy of the parameters, so two keys compare equal only if compare
    // looks at the contents and not at the pointers.
    auto key = [](const VxExtrusionParameters& p, float size = 12, std::uint16_t glyph = 5) {
        return VxTextMeshKey{"DejaVuSans", glyph, std::make_shared<const VxExtrusionParameters>(p), size};
    };
    const VxExtrusionParameters base;
    const VxTextMeshKey a = key(base);
    EXPECT_EQ(compare(a, key(base)), 0);
    VxExtrusionParameters p = base;
    p.sampling = 3;
    EXPECT_NE(compare(a, key(p)), 0);
    p = base;
    p.tolerance = 0.125;
    EXPECT_EQ(compare(a, key(p)), -1);
    p = base;
    p.profile.weight = 1;
    EXPECT_NE(compare(a, key(p)), 0);
    EXPECT_EQ(compare(a, key(base, 13)), -1);
    EXPECT_EQ(compare(a, key(base, 12, 4)), 1);
    // A stored key owns its parameters: changing the caller's leaves it.
    VxExtrusionParameters caller;
    // The aliasing constructor with an empty owner makes a pointer that refers to caller without
    // owning or copying it. Such a key is good for a lookup while caller lives; vxStoredKey has to
    // copy the parameters before the key can be kept.
    const VxTextMeshKey lookup{"DejaVuSans", 5, std::shared_ptr<const VxExtrusionParameters>(std::shared_ptr<void>(), &caller), 12};
    const VxTextMeshKey stored = vxStoredKey(lookup);
    caller.sampling = 9;
    // The stored copy keeps the default of 2, while the lookup key sees the caller's new 9, so the
    // two no longer compare equal.
    EXPECT_EQ(stored.parameters->sampling, 2);
    EXPECT_NE(compare(stored, lookup), 0);
    // Font names by UTF-16 code units: U+FF21 sorts after U+1F600's high
    // surrogate (0xD83D), the reverse of their code points.
    VxSkeletonKey x{KWString(u"\uFF21"), 1, 0}, y{KWString(u"\U0001F600"), 1, 0};
    EXPECT_EQ(compare(x, y), 1);
    EXPECT_EQ(compare(y, x), -1);
}

} // namespace vxtextextrusion_test

namespace vxtextextrusion_test {

using namespace vxextrusiontestsupport;

// The pointers are borrowed and stay valid only while r holds its group. A null r, or one that is
// not a group, gives an empty list, and children of other types are passed over.
std::vector<VxPolyMesh*> meshesOf(const KWPtr<VxSceneObject>& r)
{
    std::vector<VxPolyMesh*> out;
    if (auto* g = dynamic_cast<VxGroup*>(r.get()))
        for (int i = 0; i < g->numChildren(); ++i)
            if (auto* m = dynamic_cast<VxPolyMesh*>(g->child(i).get()))
                out.push_back(m);
    return out;
}

// Extrudes 65 characters in each of two fonts. A glyph may fail, but only by giving a null result;
// one that does come back has to form a closed solid.
TEST(VxTextExtrusion, LettersDigitsAndSignsOfTwoFontsCloseOrFailVisibly)
{
    const std::u32string chars = U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789&@%";
    VxExtrusionParameters p;
    p.profile.build(2, 0, 2, 0, kVxExtrusionBevel, kVxExtrusionSquare, 10, 0);
    p.tolerance = 0.5005;
    for (const char* fontName : {"DejaVuSans", "NimbusSans-Regular"}) {
        const std::shared_ptr<TSFontData> data = TSTypesetter::glyphFontData(fontName);
        ASSERT_TRUE(data) << fontName << " is not installed";
        int extruded = 0;
        std::string failed;
        for (char32_t c : chars) {
            const std::uint16_t glyph = data->glyphForCharacter(c);
            const KWPtr<VxSceneObject> r = vxExtrudeText(fontName, 72, glyph, p);
            if (!r) {
                // The characters are all ASCII, so the cast to char keeps them readable.
                failed += static_cast<char>(c);
                continue;
            }
            ++extruded;
            const std::vector<VxPolyMesh*> meshes = meshesOf(r);
            EXPECT_EQ(meshes.size(), 4u) << fontName << " " << static_cast<char>(c);
            double volume = 0;
            // The four facets are separate meshes that close only where their borders meet, so
            // they are welded together. volume starts at 0 and is filled by the call; if it were
            // left alone, the next check would fail.
            EXPECT_TRUE(closedAfterWelding(meshes, volume)) << fontName << " " << static_cast<char>(c);
            EXPECT_GT(volume, 0) << fontName << " " << static_cast<char>(c);
        }
        std::cout << fontName << ": " << extruded << " extruded, failed: \"" << failed << "\"\n";
        // Integer arithmetic: 65 * 9 / 10 = 58, so up to seven characters per font may fail.
        EXPECT_GE(extruded, static_cast<int>(chars.size()) * 9 / 10) << fontName << " failed: " << failed;
    }
}

} // namespace vxtextextrusion_test
