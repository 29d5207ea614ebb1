// Layers turned edge-on, and nearly so: GL and the processor draw the same
// frame, pixel for pixel within 2/255 in every channel, and cover the same
// area within a quarter of a pixel. A 40 × 40 card centred on the optical
// axis, 40 in front of a frame camera of 90° over 80 × 80 pixels, turned
// about its vertical or horizontal axis through 90° (its plane holds the
// eye: nothing or, with slivers on, a one-pixel line) and angles around it
// (a sliver narrower or wider than the 0.1-pixel threshold, measured on the
// card's own outline carried to pixels, not on its whole-pixel box).

#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxRenderer.h>
#include <Vantrix/VxSimpleCamera.h>

#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>

#include <gtest/gtest.h>

#include <support/FlatCardSource.h>
#include <support/GLTestContext.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace vxedgeon_test {

constexpr int kSize = 80;
constexpr double kPi = 3.14159265358979323846;

struct Turn {
    double degrees;
    bool aboutY; // else about x
    bool slivers;
};

std::vector<NBVec4f> render(const Turn& t, NBRenderer* nb)
{
    KWPtr<VxGroup> world(new VxGroup());
    world->setLayerOrder(false);
    KWPtr<VxGeode> card(new VxGeode(KWPtr<VxImageSource>(new plexa::test::FlatCardSource(
        KWRect<double>(-20, -20, 40, 40), NBVec4f{0.9f, 0.6f, 0.3f, 1.0f}))));
    card->elementID[0] = 1;
    const double a = t.degrees * kPi / 180.0, c = std::cos(a), s = std::sin(a);
    if (t.aboutY) {
        card->transform[0][0] = c;
        card->transform[0][2] = s;
        card->transform[2][0] = -s;
        card->transform[2][2] = c;
    } else {
        card->transform[1][1] = c;
        card->transform[1][2] = -s;
        card->transform[2][1] = s;
        card->transform[2][2] = c;
    }
    world->addChild(KWPtr<VxSceneObject>(card));
    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    camera->setCameraModel(kCameraModelFrame);
    camera->setAngleOfView(90);
    camera->setFilmback(KWVector2<double>(kSize, kSize));
    VxRenderer renderer;
    renderer.setScene(KWPtr<VxSceneObject>(world));
    renderer.setCamera(KWPtr<VxCamera>(camera));
    renderer.sliverify = t.slivers;
    std::vector<NBVec4f> out = plexa::test::pullCardWorld(renderer, nb, kSize, [](VxRenderParameters&) {});
    if (out.empty())
        out.assign(std::size_t(kSize) * kSize, NBVec4f{0, 0, 0, 0}); // nothing drawn
    return out;
}

double area(const std::vector<NBVec4f>& img)
{
    double sum = 0;
    for (const NBVec4f& p : img)
        sum += p.w;
    return sum;
}

class VxEdgeOnGL : public plexa::test::GLContextTest {};

TEST_F(VxEdgeOnGL, BothRenderersDrawTheSameFrameOfALayerSeenEdgeOnOrNearlySo)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    std::vector<Turn> turns;
    for (double d : {80.0, 89.0, 89.9, 89.99, 90.0, 90.01, 90.1, 91.0, 100.0})
        for (bool aboutY : {true, false})
            for (bool slivers : {false, true})
                turns.push_back({d, aboutY, slivers});
    int seenLines = 0, nearLines = 0;
    for (const Turn& t : turns) {
        const std::string what = std::to_string(t.degrees) + (t.aboutY ? "° about y" : "° about x") +
                                 (t.slivers ? ", slivers on" : "");
        const std::vector<NBVec4f> a = render(t, gl.get());
        const std::vector<NBVec4f> b = render(t, cpu.get());
        float worst = 0;
        int at = -1;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const float d = std::max({std::fabs(a[i].x - b[i].x), std::fabs(a[i].y - b[i].y),
                                      std::fabs(a[i].z - b[i].z), std::fabs(a[i].w - b[i].w)});
            if (d > worst) {
                worst = d;
                at = static_cast<int>(i);
            }
        }
        EXPECT_LE(worst, 2.0f / 255.0f) << what << ": pixel (" << (at % kSize) << ", " << (at / kSize) << ")";
        EXPECT_NEAR(area(a), area(b), 0.25) << what;
        if (t.degrees == 90.0) {
            // The card's plane holds the eye: at most a line one pixel wide
            // along the whole card (40 / 40 · 40 = 40 pixels at its near end).
            EXPECT_LE(area(a), 1.05 * kSize) << what;
            if (!t.slivers)
                EXPECT_EQ(area(a), 0.0) << what << ": dropped";
            else if (area(a) > 0.0)
                ++seenLines;
        }
        if (t.degrees == 89.9 || t.degrees == 89.99 || t.degrees == 90.01 || t.degrees == 90.1) {
            // Nearly edge-on the card is a wedge under a tenth of a pixel
            // wide between the columns' centres (its whole-pixel box is two
            // pixels wide): dropped, or with slivers on the same line as
            // exactly edge-on, along the wedge.
            if (!t.slivers) {
                EXPECT_EQ(area(a), 0.0) << what << ": dropped";
            } else {
                EXPECT_GT(area(a), 0.5 * kSize) << what << ": drawn as a line";
                EXPECT_LE(area(a), 1.05 * kSize) << what << ": one pixel wide";
                ++nearLines;
            }
        }
        if (t.degrees == 80.0 || t.degrees == 100.0) {
            EXPECT_GT(area(a), 100.0) << what << ": a card seen at a slant shows";
        }
    }
    EXPECT_EQ(gl->GetLastStats().tilePathPages, 0) << "every page drawn by GL";
    EXPECT_EQ(seenLines, 2) << "with slivers on the edge-on card becomes a line about either axis";
    EXPECT_EQ(nearLines, 8) << "so does a card a hundredth or a tenth of a degree off edge-on";
}

} // namespace vxedgeon_test
