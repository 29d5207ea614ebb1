// The plug-in generator's render source: its levels, the matrix it renders
// at (with the origin guard), its boundary, film space and a pull through a
// real agent.

#include "FilterSourceTestKit.h"

#include <Talvex/Effects/FxFilter/QVFxGenerator.h>
#include <Talvex/RenderEngine/QVVxFxGenerator.h>

#include <cmath>

namespace {

using namespace filtertest;
using plexa::test::TestRenderPlugInScope;

// Members are built in the order they are declared and destroyed in reverse, so the served plug-in
// is there before the generator that names its UUID, and is still there when the generator goes.
// Keep served above generator.
class QVVxFxGeneratorTest : public ::testing::Test {
protected:
    QVVxFxGeneratorTest() { generator.initializeGeneratorBounds(200.0f, 100.0f, 1.0f); }

    // Writes the level to the one shared plug-in before the source is built. A further call
    // overwrites the level for that same plug-in, so the tests finish with one source before they
    // ask for the next.
    KWPtr<QVVxFxGenerator> source(int level, const QVRenderParams& params = QVRenderParams())
    {
        served.plugIn->properties["PixelTransformSupport"] = level;
        return KWPtr<QVVxFxGenerator>(new QVVxFxGenerator(&generator, params, false));
    }

    TestRenderPlugInScope served;
    QVFxGenerator generator{nullptr, KWString(TestRenderPlugInScope::kUUID), 0, 0, false};
};

TEST_F(QVVxFxGeneratorTest, LevelZeroIsTakenAsTwo)
{
    const VxRenderParameters renderer;
    // Only 0 is replaced: it answers 2, while 1 to 6 answer themselves.
    for (int level : {0, 1, 2, 3, 4, 5, 6})
        EXPECT_EQ(source(level)->pixelTransformSupport(renderer), level == 0 ? 2 : level) << level;
}

TEST_F(QVVxFxGeneratorTest, RendersAtTheResolutionWithTheOriginsTranslationFromLevelThree)
{
    QVRenderParams params;
    params.setResolution(KWVector2<double>(0.5, 0.25));
    // The origin goes to (8, −6) / 2 = (4, −3).
    const Matrix moved = rows({3, 0, 0, 8, 0, 3, 0, -6, 0, 0, 1, 0, 0, 0, 0, 2});
    // The incoming scale of 3 is dropped, not multiplied in: the diagonal is the resolution
    // itself, 0.5 and 0.25, rather than 1.5 and 0.75.
    const Matrix scaleOnly = rows({0.5, 0, 0, 0, 0, 0.25, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    const Matrix withOrigin = rows({0.5, 0, 0, 4, 0, 0.25, 0, -3, 0, 0, 1, 0, 0, 0, 0, 1});
    const Matrix atInfinity = rows({3, 0, 0, 8, 0, 3, 0, -6, 0, 0, 1, 0, 0, 0, 0, 0});
    // The guard has to look at the size of w and not its sign: -5e-8 is negative but within 1e-7
    // of 0. Dividing by it would put the origin at 8 / -5e-8 = -1.6e8.
    const Matrix nearlyAtInfinity = rows({3, 0, 0, 8, 0, 3, 0, -6, 0, 0, 1, 0, 0, 0, 0, -5e-8});
    const struct {
        const char* what;
        int level;
        Matrix in;
        Matrix expected;
    } cases[] = {
        {"level 0 (taken as 2): no translation", 0, moved, scaleOnly},
        {"level 1", 1, moved, scaleOnly},
        {"level 2", 2, moved, scaleOnly},
        {"level 3", 3, moved, withOrigin},
        {"level 4", 4, moved, withOrigin},
        {"level 5", 5, moved, withOrigin},
        {"level 6: unchanged", 6, moved, moved},
        {"origin at infinity (w = 0): no translation, no division", 3, atInfinity, scaleOnly},
        {"w within 1e-7 of 0", 4, nearlyAtInfinity, scaleOnly},
    };
    CPUParameters cpu;
    for (const auto& c : cases) {
        KWPtr<QVVxFxGenerator> s = source(c.level, params);
        VxAgent agent(s.get(), cpu.p);
        Matrix m = c.in;
        s->fixPixelTransform(agent, &m, cpu.p);
        expectMatrixNear(m, c.expected, c.what);
        // Asks for finite entries directly, so an infinity or NaN left by a division by w = 0
        // fails here however the comparison above treats it. Index 7, for example, is row 1,
        // column 3, the y translation.
        for (int i = 0; i < 16; ++i)
            EXPECT_TRUE(std::isfinite(m[i / 4][i % 4])) << c.what;
    }
}

TEST_F(QVVxFxGeneratorTest, BoundaryIsTheGeneratorsOwnRectangle)
{
    CPUParameters cpu;
    KWPtr<QVVxFxGenerator> s = source(3);
    VxAgent agent(s.get(), cpu.p);
    // Starts from values that match none of the expected ones, so a call that returned true
    // without writing the rectangle would fail.
    KWRect<double> out(1, 2, 3, 4);
    EXPECT_TRUE(s->getBoundary(agent, &out));
    // The rectangle is centred on the origin: a width of 200 starts at -200 / 2 = -100, and a
    // height of 100 at -50.
    EXPECT_EQ(out.x, -100.0);
    EXPECT_EQ(out.y, -50.0);
    EXPECT_EQ(out.width, 200.0);
    EXPECT_EQ(out.height, 100.0);
}

TEST_F(QVVxFxGeneratorTest, FilmSpaceFromTheFlagOrThePlugIn)
{
    // With no properties left, only the constructor's flag can ask for film space in the first two
    // sources.
    served.plugIn->properties.clear();
    KWPtr<QVVxFxGenerator> plain(new QVVxFxGenerator(&generator, QVRenderParams(), false));
    KWPtr<QVVxFxGenerator> flagged(new QVVxFxGenerator(&generator, QVRenderParams(), true));
    // Set after plain and flagged are built. Plain still answers the default space below, while
    // screen, built with the same arguments, answers film: the property counts at construction,
    // not when imageSpace is called.
    served.plugIn->properties["TransformsFromLocalToScreenSpace"] = 1;
    KWPtr<QVVxFxGenerator> screen(new QVVxFxGenerator(&generator, QVRenderParams(), false));
    EXPECT_EQ(plain->imageSpace(), VxImageSource::kImageSpaceDefault);
    EXPECT_EQ(flagged->imageSpace(), VxImageSource::kImageSpaceFilm);
    EXPECT_EQ(screen->imageSpace(), VxImageSource::kImageSpaceFilm);
}

TEST_F(QVVxFxGeneratorTest, PullDrawsThePlugInsImageOverTheGeneratorsPixels)
{
    CPUParameters cpu;
    // Level 3 has its matrix rebuilt and level 6 keeps it unchanged; both must draw the same
    // pixels.
    for (int level : {3, 6}) {
        SCOPED_TRACE(level);
        served.plugIn->fails = false;
        KWPtr<QVVxFxGenerator> s = source(level);
        VxAgent agent(cpu.p, true);
        NBRef<NBNode> node = agent.getNimbrel(s.get());
        ASSERT_TRUE(node);
        EXPECT_FALSE(served.plugIn->lastHadInput);
        const KWRect<int>& drawn = served.plugIn->lastOutputPixels;
        EXPECT_EQ(drawn.x, -100);
        EXPECT_EQ(drawn.y, -50);
        EXPECT_EQ(drawn.width, 200);
        EXPECT_EQ(drawn.height, 100);
        // Two pixels by two: px[0] is the column x = -101, just outside the left edge at -100, and
        // px[1] is x = -100, the first column inside.
        const std::vector<NBVec4f> px = pixelsOf(cpu.renderer.get(), node.get(), NBRect{-101, -1, -99, 1});
        // Outside, then inside the generator's left edge.
        EXPECT_EQ(px[0].w, 0.0f);
        EXPECT_EQ(px[1].z, 1.0f);
        EXPECT_EQ(px[1].w, 1.0f);
    }
    // Set before the source is built and pulled. The expected pixel is red without blue, while the
    // plug-in's own image has full blue, so the two pictures cannot be confused.
    served.plugIn->fails = true;
    KWPtr<QVVxFxGenerator> failing = source(3);
    VxAgent agent(cpu.p, true);
    NBRef<NBNode> node = agent.getNimbrel(failing.get());
    // A corner of the picture, away from its text.
    const std::vector<NBVec4f> px = pixelsOf(cpu.renderer.get(), node.get(), NBRect{-100, -50, -99, -49});
    EXPECT_EQ(px[0].x, 1.0f) << "a failed render shows the failed-render image";
    EXPECT_EQ(px[0].z, 0.0f);
}

} // namespace
