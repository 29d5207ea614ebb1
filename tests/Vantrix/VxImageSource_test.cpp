// Image sources: pixel-transform reduction by support level, polygon
// domains, prints, and the image spaces of the renderer shells.

#include "VxAgentTestSupport.h"

#include <Vantrix/VxRenderer.h>
#include <Vantrix/VxSolidRendererImageSource.h>

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace vxagenttest;

TEST(VxImageSource, FixPixelTransformByLevel)
{
    VxRenderParameters p;
    VxAgent agent(p, false);
    struct Case {
        int level;
        Matrix in;
        Matrix out;
    } cases[] = {
        {0, translation(10, 5) * scaling(2, 2), Matrix()},
        {1, translation(10, 5) * scaling(2, 2), scaling(2, 2)},
        {3, translation(10, 5) * scaling(2, 2), translation(10, 5) * scaling(2, 2)},
        {3, translation(10, 5) * scaling(-2, 3), translation(10, 5) * scaling(-2, 3)},
        {4, translation(10, 5) * rotationZ(30) * scaling(2, 2), translation(10, 5) * rotationZ(30) * scaling(2, 2)},
        {6, translation(10, 5) * rotationZ(30) * scaling(2, 2), translation(10, 5) * rotationZ(30) * scaling(2, 2)},
    };
    for (const Case& c : cases) {
        RecordingSource s(VxImageSource::kImageSpaceDefault, c.level);
        Matrix m = c.in;
        s.fixPixelTransform(agent, &m, p);
        EXPECT_EQ(matrixText(m), matrixText(c.out)) << "level " << c.level;
    }
    // Level 4 loses a z translation.
    RecordingSource four(VxImageSource::kImageSpaceDefault, 4);
    Matrix m = translation(1, 2);
    m[2][3] = 7.0;
    four.fixPixelTransform(agent, &m, p);
    EXPECT_EQ(matrixText(m), matrixText(translation(1, 2)));

    // Level 5: the affine map that agrees with a perspective one at the
    // origin; level 6 keeps the perspective.
    Matrix perspective = translation(10, 5) * scaling(2, 2);
    perspective[3][0] = 0.001;
    RecordingSource five(VxImageSource::kImageSpaceDefault, 5);
    m = perspective;
    five.fixPixelTransform(agent, &m, p);
    EXPECT_EQ(m[3][0], 0.0);
    EXPECT_EQ(m[3][1], 0.0);
    EXPECT_NEAR(m[0][3], 10.0, 1e-12); // the origin maps where it did
    EXPECT_NEAR(m[1][3], 5.0, 1e-12);
    EXPECT_NEAR(m[0][0], 2.0 - 10.0 * 0.001, 1e-12); // d/dx of (2x + 10)/(0.001x + 1) at 0
    RecordingSource six(VxImageSource::kImageSpaceDefault, 6);
    m = perspective;
    six.fixPixelTransform(agent, &m, p);
    EXPECT_EQ(matrixText(m), matrixText(perspective));
}

TEST(VxImageSource, PolygonDomains)
{
    struct Case {
        double x0, x1;
        const char* dod;
    } cases[] = {{0.2, 3.0, "(0, 0, 3, 1)"}, {-0.00000005, 1.0, "(0, 0, 1, 1)"}, {-0.5, 1.5, "(-1, 0, 3, 1)"}};
    for (const Case& c : cases) {
        VxImagePolygon p;
        p.set(KWRect<double>(c.x0, 0.0, c.x1 - c.x0, 1.0), VxImagePolygon::kSoftEdge);
        EXPECT_EQ(rectText(VxImageSource::polyToDOD(p)), c.dod);
    }
    EXPECT_EQ(rectText(VxImageSource::polyToDOD(VxImagePolygon())), "(0, 0, -1, -1)");
}

TEST(VxImageSource, ShellsAndPrints)
{
    VxSolidRendererImageSource solid;
    EXPECT_EQ(solid.imageSpace(), VxImageSource::kImageSpaceFilm);
    VxRenderer renderer;
    EXPECT_EQ(renderer.imageSpace(), VxImageSource::kImageSpaceDefault);
    renderer.applyRenderToEquirect(64, 32);
    EXPECT_EQ(renderer.getEquirectWidth(), 64);
    EXPECT_EQ(renderer.getEquirectHeight(), 32);
    VxRenderParameters p;
    VxAgent agent(p, false);
    // Six-face mode without any camera: a message and no node.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(renderer.getNimbrel(agent));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "VxRenderer::doSixFaceRender: no camera, so no render will be produced.\n");

    // A renderer prints its camera and world; without a world it cannot.
    std::ostringstream os;
    EXPECT_THROW(renderer.print(os, 2), KWNullPointerException);
    RecordingSource s;
    EXPECT_THROW(s.clone(), KWUnsupportedOperationException);
    EXPECT_FALSE(s.inheritUseSourcePixelSpace());
    EXPECT_EQ(s.getDelegate(p), &s);
}

} // namespace
