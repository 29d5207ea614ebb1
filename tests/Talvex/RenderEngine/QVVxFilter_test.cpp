// The effect filter of the renderer: the pixel-transform levels of both
// filter kinds, its boundary, the source at another time, film space,
// clones, and what a pull hands the effect.

#include "FilterSourceTestKit.h"

#include <Talvex/RenderEngine/QVVxNbFilter.h>

#include <kernwell/KWException.h>

namespace {

using namespace filtertest;
using plexa::test::TestRenderPlugInScope;

// Both filter kinds are asked about the same effect. In these rows the plain filter gives 0
// without a plug-in, 6 for a pixel-independent one and otherwise the plug-in's level. The other
// kind also heeds the flags of an effect that is no plug-in, and does not go below 2, or 3 when
// position independent: plug-in level 1 becomes 3, level 4 stays 4.
TEST(QVVxFilter, PixelTransformLevelsOfBothFilterKinds)
{
    // Declared before the filters so that it is destroyed after them.
    TestRenderPlugInScope served;
    enum Kind { kNone, kProbe, kPlugIn, kMissingPlugIn };
    const struct {
        const char* what;
        Kind kind;
        bool pixelIndependent;
        bool positionIndependent;
        int plugInLevel; // -1: the plug-in states none
        int filterLevel;
        int nbFilterLevel;
    } cases[] = {
        {"no effect", kNone, false, false, -1, 0, 2},
        {"an effect that is no plug-in", kProbe, false, false, -1, 0, 2},
        {"a pixel-independent effect that is no plug-in", kProbe, true, false, -1, 0, 6},
        {"a position-independent effect that is no plug-in", kProbe, false, true, -1, 0, 3},
        {"pixel independent whatever the plug-in's level", kPlugIn, true, false, 1, 6, 6},
        {"position independent at plug-in level 1", kPlugIn, false, true, 1, 1, 3},
        {"position independent at plug-in level 4", kPlugIn, false, true, 4, 4, 4},
        {"plug-in level 0", kPlugIn, false, false, 0, 0, 2},
        {"no level stated", kPlugIn, false, false, -1, 0, 2},
        {"plug-in level 5", kPlugIn, false, false, 5, 5, 5},
        {"missing plug-in", kMissingPlugIn, false, false, -1, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One plug-in serves all the rows, so properties set by the row before must go first.
        served.plugIn->properties.clear();
        if (c.pixelIndependent)
            served.plugIn->properties["PixelIndependent"] = 1;
        if (c.positionIndependent)
            served.plugIn->properties["PositionIndependent"] = 1;
        // A level of 0 is written as a property while -1 leaves the key out, which keeps "level 0"
        // and "no level stated" separate cases.
        if (c.plugInLevel >= 0)
            served.plugIn->properties["PixelTransformSupport"] = c.plugInLevel;
        ProbeEffect probe;
        probe.pixelIndependent = c.pixelIndependent;
        probe.positionIndependent = c.positionIndependent;
        // Declared outside the branch because effect is a plain pointer into it: the object has to
        // live until both filters have been asked.
        std::unique_ptr<QVFxFilter> plugInFilter;
        QVEffect* effect = nullptr;
        if (c.kind == kProbe)
            effect = &probe;
        else if (c.kind == kPlugIn || c.kind == kMissingPlugIn) {
            // An identifier that no plug-in answers to still constructs a filter effect; its
            // levels then match those of having no effect at all.
            plugInFilter = std::make_unique<QVFxFilter>(
                nullptr, KWString(c.kind == kPlugIn ? TestRenderPlugInScope::kUUID : "NoSuchPlugIn"), 0, 0, false);
            effect = plugInFilter.get();
        }
        const QVRenderParams params;
        const VxRenderParameters renderer;
        KWPtr<QVVxFilter> filter(new QVVxFilter(effect, params, false));
        KWPtr<QVVxNbFilter> nbFilter(new QVVxNbFilter(effect, params, false));
        EXPECT_EQ(filter->pixelTransformSupport(renderer), c.filterLevel);
        EXPECT_EQ(nbFilter->pixelTransformSupport(renderer), c.nbFilterLevel);
    }
}

// The flag is read at each call and not copied when the filter is made: the same filter answers
// false, then true once the effect is changed. An effect that is no plug-in, or no effect, gives
// false.
TEST(QVVxFilter, FilteredEdgesAreThePlugInsFlag)
{
    TestRenderPlugInScope served;
    QVFxFilter plugInFilter(nullptr, KWString(TestRenderPlugInScope::kUUID), 0, 0, false);
    ProbeEffect probe;
    KWPtr<QVVxFilter> withPlugIn(new QVVxFilter(&plugInFilter, QVRenderParams(), false));
    KWPtr<QVVxFilter> withProbe(new QVVxFilter(&probe, QVRenderParams(), false));
    KWPtr<QVVxFilter> withNothing(new QVVxFilter());
    EXPECT_FALSE(withPlugIn->filteredEdges());
    plugInFilter.setFilteredEdges(true);
    EXPECT_TRUE(withPlugIn->filteredEdges());
    EXPECT_FALSE(withProbe->filteredEdges());
    EXPECT_FALSE(withNothing->filteredEdges());
}

// In the union row the effect spans x from -5 to 5 and the input from 0 to 10, giving x -5 and
// width 15. In y, 2 to 6 joined with 0 to 6 gives 0 and height 6.
TEST(QVVxFilter, BoundaryJoinsTheEffectsBoundsWithTheInputs)
{
    CPUParameters cpu;
    const struct {
        const char* what;
        std::optional<KWRect<double>> effect;
        bool inputKnows;
        KWRect<double> expected;
    } cases[] = {
        {"union", KWRect<double>(-5, 2, 10, 4), true, KWRect<double>(-5, 0, 15, 6)},
        {"effect empty: the input's", std::nullopt, true, KWRect<double>(0, 0, 10, 6)},
        {"input unknown: the effect's", KWRect<double>(-5, 2, 10, 4), false, KWRect<double>(-5, 2, 10, 4)},
        {"both empty", std::nullopt, false, KWRect<double>(0, 0, -1, -1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeEffect probe;
        probe.bounds = c.effect;
        KWPtr<BoxSource> box(new BoxSource(KWRect<int>(0, 0, 10, 6), NBVec4f{0, 1, 0, 1}));
        box->knowsBoundary = c.inputKnows;
        KWPtr<QVVxFilter> filter(new QVVxFilter(&probe, QVRenderParams(), false));
        filter->setInput(box.get());
        VxAgent agent(cpu.p, false);
        // A width and height of -1 mark an empty rectangle, which is also what the row with both
        // sides empty expects back.
        KWRect<double> out(0, 0, -1, -1);
        // True even when neither side has bounds, so a caller has to look at the rectangle to find
        // out that it is empty.
        EXPECT_TRUE(filter->getBoundary(agent, &out));
        EXPECT_EQ(out.x, c.expected.x);
        EXPECT_EQ(out.y, c.expected.y);
        EXPECT_EQ(out.width, c.expected.width);
        EXPECT_EQ(out.height, c.expected.height);
    }
    ProbeEffect probe;
    KWPtr<QVVxFilter> alone(new QVVxFilter(&probe, QVRenderParams(), false));
    VxAgent agent(cpu.p, false);
    KWRect<double> out;
    // An input that knows no boundary is tolerated, but having no input at all throws.
    EXPECT_THROW(alone->getBoundary(agent, &out), KWNullPointerException);
}

// The input is asked for its source at the new time in all three rows; what differs is whether a
// new filter of the effect is put over that source.
TEST(QVVxFilter, SourceAtAnotherTime)
{
    const CMTime later = CMTimeMake(3, 25);
    const struct {
        const char* what;
        bool temporal;
        bool makes;
        bool expectNewFilter;
    } cases[] = {
        {"temporal flag: the input's source, no filter made", true, true, false},
        {"no filter from the effect: the input's source", false, false, false},
        {"a fresh filter of the effect over the input's source", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeEffect probe;
        probe.makesFilters = c.makes;
        KWPtr<BoxSource> box(new BoxSource(KWRect<int>(0, 0, 4, 4), NBVec4f{0, 1, 0, 1}));
        KWPtr<QVVxFilter> filter(new QVVxFilter(&probe, QVRenderParams(), false));
        filter->setInput(box.get());
        QVRenderParams asked;
        asked.setTime(CMTimeMake(1, 25));
        // Taken before the call, so the comparison at the end of the row also notices a change
        // that leaves the time as it was.
        const KWHash128 before = asked.getHash();
        KWPtr<VxImageSource> source = filter->getSourceAtTime(later, c.temporal, asked);
        EXPECT_EQ(CMTimeCompare(box->askedAt, later), 0);
        // Counts requests to the effect, not filters obtained: the row where the effect makes none
        // still expects 1, and only the temporal flag avoids the request.
        EXPECT_EQ(probe.made, c.temporal ? 0 : 1);
        // Null when the result is the box itself, which tells the input's bare source from a
        // filter laid over it.
        auto* made = dynamic_cast<QVVxFilter*>(source.get());
        if (c.expectNewFilter) {
            ASSERT_NE(made, nullptr);
            EXPECT_NE(made, filter.get());
            EXPECT_EQ(made->getInput(), box.get());
            EXPECT_EQ(CMTimeCompare(probe.madeAt, later), 0);
            // The new filter carries the time asked for, 3/25, in its own parameters, although the
            // caller's stay at 1/25.
            EXPECT_EQ(CMTimeCompare(made->getParams().getTime(), later), 0);
        } else {
            EXPECT_EQ(source.get(), box.get());
        }
        // The caller's parameters are not touched.
        EXPECT_EQ(CMTimeCompare(asked.getTime(), CMTimeMake(1, 25)), 0);
        EXPECT_EQ(asked.getHash(), before);
    }
    ProbeEffect probe;
    KWPtr<QVVxFilter> alone(new QVVxFilter(&probe, QVRenderParams(), false));
    EXPECT_THROW(alone->getSourceAtTime(later, false, QVRenderParams()), KWNullPointerException);
}

TEST(QVVxFilter, FilmSpaceAndImageSpace)
{
    ProbeEffect probe;
    // The constructor's flag is remembered but does not set the image space, which stays at the
    // default until setFilmSpace is called.
    KWPtr<QVVxFilter> filter(new QVVxFilter(&probe, QVRenderParams(), true));
    EXPECT_TRUE(filter->getFilmSpace());
    EXPECT_EQ(filter->imageSpace(), VxImageSource::kImageSpaceDefault);
    filter->setFilmSpace(true);
    EXPECT_EQ(filter->imageSpace(), VxImageSource::kImageSpaceFilm);
    filter->setFilmSpace(false);
    EXPECT_FALSE(filter->getFilmSpace());
    // Switching film space off gives object space; it does not go back to the default the filter
    // started with.
    EXPECT_EQ(filter->imageSpace(), VxImageSource::kImageSpaceObject);

    const struct {
        const char* what;
        bool filmSpace;
        bool screenSpace;
        VxImageSource::ImageSpace expected;
    } cases[] = {
        {"neither", false, false, VxImageSource::kImageSpaceDefault},
        {"film-space flag", true, false, VxImageSource::kImageSpaceFilm},
        {"screen-space effect", false, true, VxImageSource::kImageSpaceFilm},
    };
    for (const auto& c : cases) {
        ProbeEffect effect;
        effect.screenSpace = c.screenSpace;
        // This kind differs from the plain filter: the constructor's flag alone is enough for film
        // space, and so is an effect that works in screen space.
        KWPtr<QVVxNbFilter> nb(new QVVxNbFilter(&effect, QVRenderParams(), c.filmSpace));
        EXPECT_EQ(nb->imageSpace(), c.expected) << c.what;
    }
}

TEST(QVVxFilter, ClonesShareTheInputAndKeepTheClass)
{
    ProbeEffect probe;
    KWPtr<BoxSource> box(new BoxSource(KWRect<int>(0, 0, 4, 4), NBVec4f{0, 1, 0, 1}));
    QVRenderParams params;
    params.setTime(CMTimeMake(7, 25));
    for (bool nb : {false, true}) {
        SCOPED_TRACE(nb ? "QVVxNbFilter" : "QVVxFilter");
        KWPtr<QVVxFilter> filter(nb ? new QVVxNbFilter(&probe, params, true) : new QVVxFilter(&probe, params, true));
        filter->setInput(box.get());
        // A value set after construction, so the clone has to copy it and cannot get it from the
        // constructor's arguments.
        filter->setPriority(9);
        KWPtr<VxImageSource> copy = filter->clone();
        auto* clone = dynamic_cast<QVVxFilter*>(copy.get());
        ASSERT_NE(clone, nullptr);
        // Checked in both directions: the clone of a plain filter must not turn into the derived
        // class, nor the derived one lose its class.
        EXPECT_EQ(dynamic_cast<QVVxNbFilter*>(copy.get()) != nullptr, nb);
        EXPECT_NE(clone, filter.get());
        // Effect and input are compared by pointer: a clone shares them and makes no copies.
        EXPECT_EQ(clone->getEffect(), &probe);
        EXPECT_EQ(clone->getInput(), box.get());
        EXPECT_EQ(clone->getPriority(), 9);
        EXPECT_TRUE(clone->getFilmSpace());
        EXPECT_EQ(CMTimeCompare(clone->getParams().getTime(), params.getTime()), 0);
    }
}

TEST(QVVxFilter, PullHandsTheEffectItsInputTimeAndTheAgentsColours)
{
    CPUParameters cpu;
    KWPtr<BoxSource> box(new BoxSource(KWRect<int>(0, 0, 4, 4), NBVec4f{0, 1, 0, 1}));
    for (bool nb : {false, true}) {
        SCOPED_TRACE(nb ? "QVVxNbFilter" : "QVVxFilter");
        // A new probe for each kind, so nothing recorded in the first pass can satisfy the checks
        // of the second.
        ProbeEffect probe;
        probe.node = NBMakeRef<NBSolidColor>(0.25f, 0.0f, 0.0f, 0.25f);
        QVRenderParams params;
        params.setTime(CMTimeMake(2, 25));
        KWPtr<QVVxFilter> filter(nb ? new QVVxNbFilter(&probe, params, false) : new QVVxFilter(&probe, params, false));
        filter->setInput(box.get());
        VxAgent agent(filter.get(), cpu.p);
        // The node comes back as the very object the effect returned, with nothing wrapped around
        // it.
        EXPECT_EQ(filter->getNimbrel(agent), probe.node);
        EXPECT_EQ(probe.pulledInput, box.get());
        EXPECT_EQ(CMTimeCompare(probe.pulledAt, params.getTime()), 0);
        // The plain filter renders in the agent's colours; the other keeps its own.
        EXPECT_EQ(KWColorSpaceHandle::isSameColorSpace(probe.pulledColorSpace, cpu.p.getWorkingColorSpace()), !nb);
        // An equality on both sides: the plain filter must pass on 1.8 and the other must not, so
        // the check depends on the filter's own parameters having a different gamma.
        EXPECT_EQ(probe.pulledGamma == 1.8f, !nb);
    }
    KWPtr<QVVxFilter> empty(new QVVxFilter());
    VxAgent agent(empty.get(), cpu.p);
    // Without an effect a pull gives an empty node and does not throw.
    EXPECT_FALSE(empty->getNimbrel(agent));
}

} // namespace
