// The canvas view painter over a fake viewer: the clear without a frame,
// the placement matrix (whole pixels, upside-down textures), the headset
// rotation, and the graph it builds for the headset mirror and the view
// modes; golden pictures of the exposure and gamut views of a test
// gradient on both renderers (PLEXA_UPDATE_GOLDEN=1 writes them again from
// the processor's render).

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVNbCanvas.h>
#include <Talvex/RenderEngine/QVNimbrelViewPainter.h>
#include <Talvex/RenderEngine/QVViewPainterViewer.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWRenderModel.h>
#include <kernwell/KWWorkingColor.h>

#include <nimbrel/core/NBNode.h>
#include <nimbrel/nodes/NBColorConform.h>
#include <nimbrel/nodes/NBEquirectProject.h>

#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/RSTexture.h>
#include <rasterine/TextureHandle.h>

#include <support/GLTestContext.h>
#include <support/GoldenImage.h>

#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <pictora/RSNimbrel.h>
#include <Vantrix/VxRenderingTechnology.h>
#include <Vantrix/VxSimpleCamera.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

namespace viewpaintertest {

// Stands in for the canvas viewer: a test sets the plain fields, and the overrides hand them to
// the painter unchanged. Defaults describe an 8 by 8 view without a frame, a camera or a headset.
// A test with a larger frame has to widen region, pixelBounds and gate itself where the painter's
// result depends on them.
struct FakeViewer : QVViewPainterViewer {
    QVDocument* document = nullptr;
    QVViewerState state;
    // A frame comes from the texture or the bitmap; with both left empty the painter has nothing
    // to show and buildGraph() answers an empty reference.
    std::shared_ptr<RSTexture> texture;
    std::shared_ptr<KWBitmap> bitmap;
    KWRect<int> region{0, 0, 8, 8};
    KWRect<double> pixelBounds{0, 0, 8, 8};
    // Row 0 and 1 of column 3 hold the translation and the diagonal holds the scale, so tests
    // place the image by writing single elements into the default matrix.
    KWMatrix44Tmpl<double> imageToView;
    KWMatrix44Tmpl<double> pixelTransform;

    QVDocument* getDocument() const override { return document; }
    // The interface asks for a mutable state from a const method, hence the cast. Tests change
    // `state` between two buildGraph() calls on the same painter and expect the second graph to
    // follow.
    QVViewerState* getViewerState() const override { return const_cast<QVViewerState*>(&state); }
    KWColorSpaceHandle windowColorSpace() const override { return KWColorSpaceCache::sRGB(); }
    std::shared_ptr<RSTexture> getRenderTexture() const override { return texture; }
    std::shared_ptr<KWBitmap> getRenderBitmap() const override { return bitmap; }
    KWRect<int> roi() const override { return region; }
    KWRect<double> getPixelBounds() const override { return pixelBounds; }
    bool isExposeEnabled() const override { return false; }
    // A quaternion of four zeros is no rotation at all; it stands for a missing headset, which
    // headsetRotation() turns into the identity.
    KWQuat<double> getHMDDefaultRotation() const override { return KWQuat<double>(0, 0, 0, 0); }
    KWQuat<double> getCurrentHMDRotation() const override { return KWQuat<double>(0, 0, 0, 0); }
    // Borrowed, not owned: a test that sets it keeps the camera alive for as long as the painter
    // builds graphs from it.
    const VxCamera* camera = nullptr;
    const VxCamera* getCamera() const override { return camera; }
    KWRect<double> gate{0, 0, 8, 8};
    KWRect<double> getViewGate() const override { return gate; }
    KWRect<double> renderGate() const override { return gate; }
    KWRect<int> renderBounds() const override { return region; }
    KWMatrix44Tmpl<double> renderPixelTransform() const override { return pixelTransform; }
    void getImageToViewTransform(KWMatrix44Tmpl<double>& out) const override { out = imageToView; }
    bool full = false;
    bool fullView() const override { return full; }
};

/// The first node of that class in the graph under `node`.
NBNode* findNode(NBNode* node, const std::string& name, int depth = 0)
{
    // The limit ends the walk on very deep or cyclic graphs. No visited set is kept, so a node
    // shared by two parents is walked once for each path that leads to it.
    if (!node || depth > 64)
        return nullptr;
    // The node itself is tested before its inputs, so when a class occurs several times on a path
    // the one nearest the root wins. The answer is a bare pointer into the graph; callers keep the
    // graph's NBRef while they use it.
    if (name == node->GetClassName())
        return node;
    // Inputs 0 to 3 are followed, lowest first. A node that hangs from input 4 or higher would not
    // be found.
    for (int i = 0; i < 4; ++i)
        if (NBNode* found = findNode(node->GetInput(i), name, depth + 1))
            return found;
    return nullptr;
}

// Cases that make textures or read pixels themselves run on this fixture. It needs a suite name of
// its own, because GoogleTest does not allow TEST and TEST_F cases to share one suite.
class QVNimbrelViewPainterGL : public plexa::test::GLContextTest {};

TEST_F(QVNimbrelViewPainterGL, WithoutAFrameOnlyTheBackgroundIsCleared)
{
    Rasterine::GL gl;
    const Rasterine::TextureHandle target = Rasterine::TextureHandle::create(gl, {Rasterine::GLenums::kTexture2D, 4, 4, Rasterine::GLenums::kRGBA8});
    Rasterine::Framebuffer framebuffer(gl);
    framebuffer.attachTexture(gl, Rasterine::GLenums::kColorAttachment0, target);
    ASSERT_TRUE(framebuffer.isComplete(gl));
    // Magenta first, so that a draw() which touches nothing is noticed: red and blue would read
    // back as 1.0 instead of about 0.12.
    gl.clearColor(1, 0, 1, 1);
    gl.clear(Rasterine::GLenums::kColorBufferBit);

    QVDocument document(false);
    FakeViewer viewer;
    viewer.document = &document;
    QVNimbrelViewPainter painter(&viewer);
    // No frame means no graph, yet draw() must still clear the target and leave no output behind.
    EXPECT_FALSE(painter.buildGraph());
    painter.draw();
    EXPECT_FALSE(painter.lastOutput());
    float pixel[4] = {};
    gl.readPixels(1, 2, 1, 1, Rasterine::GLenums::kRGBA, Rasterine::GLenums::kFloat, pixel);
    Rasterine::Framebuffer::unbind(gl);
    // The canvas background, 31 of 255 in sRGB, opaque.
    EXPECT_NEAR(pixel[0], 31.0f / 255.0f, 1.5f / 255.0f);
    // The target stores bytes, so the tolerance of 1.5 steps accepts 30, 31 and 32 and nothing
    // else.
    EXPECT_NEAR(pixel[2], 31.0f / 255.0f, 1.5f / 255.0f);
    EXPECT_EQ(pixel[3], 1.0f);
}

TEST_F(QVNimbrelViewPainterGL, EachDrawLetsGoOfTheTextureTheDrawBeforeHandedOut)
{
    // The renderer hands the painter a texture a draw; a canvas that drew
    // for long would otherwise hold one a frame.
    Rasterine::GL gl;
    QVDocument document(false);
    FakeViewer viewer;
    viewer.document = &document;
    viewer.bitmap = std::make_shared<KWBitmap>(8, 8, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
    std::vector<unsigned> names;
    {
        // The painter lives in a block of its own, and the texture checks run inside it: what they
        // see is released by a later draw, not by the painter's destructor.
        QVNimbrelViewPainter painter(&viewer);
        for (int frame = 0; frame < 3; ++frame) {
            painter.draw();
            ASSERT_TRUE(painter.lastOutput()) << "frame " << frame;
            names.push_back(painter.lastOutput()->name);
            EXPECT_TRUE(gl.isTexture(names.back())) << "frame " << frame;
            for (std::size_t before = 0; before + 1 < names.size(); ++before) {
                // GL may give a deleted texture's name to the next texture. An older name equal to
                // the current one therefore says nothing about a leak, as isTexture() is rightly
                // true for it, and it is left out.
                if (names[before] != names.back()) {
                    EXPECT_FALSE(gl.isTexture(names[before])) << "frame " << frame << " keeps frame " << before;
                }
            }
        }
        // A draw without a frame lets go of the last one too.
        viewer.bitmap.reset();
        // No new texture is made here, so the last frame's name cannot have been reused and can be
        // tested without the comparison above.
        painter.draw();
        EXPECT_FALSE(painter.lastOutput());
        EXPECT_FALSE(gl.isTexture(names.back()));
    }
}

TEST(QVNimbrelViewPainter, PlacementTakesWholePixelsWhereTheScaleAllows)
{
    struct Case {
        const char* what;
        double sx, sy, tx, ty;
        double expectX, expectY;
    };
    // At scale 1 both offsets are rounded, 10.4 to 10 and 5.6 to 6. A mirrored x still rounds
    // both, a mirrored y rounds x but keeps 5.6, and at scale 2 neither offset changes.
    const Case cases[] = {
        {"1:1", 1, 1, 10.4, 5.6, 10, 6},
        {"mirrored x", -1, 1, 10.4, 5.6, 10, 6},
        {"mirrored y", 1, -1, 10.4, 5.6, 10, 5.6},
        {"scaled", 2, 2, 10.4, 5.6, 10.4, 5.6},
    };
    for (const Case& c : cases) {
        FakeViewer viewer;
        viewer.imageToView(0, 0) = c.sx;
        viewer.imageToView(1, 1) = c.sy;
        viewer.imageToView(0, 3) = c.tx;
        viewer.imageToView(1, 3) = c.ty;
        QVNimbrelViewPainter painter(&viewer);
        // The viewer has neither a document nor a frame here: the placement is worked out from its
        // matrices alone, and getTransform() must keep working in that state.
        const KWMatrix44Tmpl<double> r = painter.getTransform();
        EXPECT_DOUBLE_EQ(r(0, 3), c.expectX) << c.what;
        EXPECT_DOUBLE_EQ(r(1, 3), c.expectY) << c.what;
    }
    // The render pixel transform is undone first.
    FakeViewer viewer;
    viewer.pixelTransform(0, 3) = 3;
    // 5.25 less the render transform's 3 leaves 2.25, which rounds to 2. Were the render transform
    // ignored, the result would be 5.
    viewer.imageToView(0, 3) = 5.25;
    QVNimbrelViewPainter painter(&viewer);
    EXPECT_DOUBLE_EQ(painter.getTransform()(0, 3), 2.0);
}

// A frame rendered at the view's own scale (the canvas's requests, its RAM
// preview) lands on whole pixels: it is placed there, without the
// resampling pass; any other placement keeps it.
TEST(QVNimbrelViewPainter, AFrameAtTheViewsScaleIsPlacedWithoutResampling)
{
    // `x` and `y` are the expected whole-pixel shift and are compared just for the cases that are
    // not resampled; in the other rows the zeros are fillers.
    struct Case {
        const char* what;
        double sx, sy, tx, ty;
        bool resampled;
        int x, y;
    };
    // The last row has whole offsets and still needs the resampling pass: besides the offset, the
    // direction of the rows has to match for a plain placement.
    const Case cases[] = {
        {"1:1", 1, 1, 3, -2, false, 3, -2},
        {"1:1 between pixels, rounded", 1, 1, 10.4, 5.6, false, 10, 6},
        {"scaled", 2, 2, 0, 0, true, 0, 0},
        {"mirrored y", 1, -1, 0, 8, true, 0, 0},
    };
    QVDocument document(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeViewer viewer;
        viewer.document = &document;
        viewer.bitmap = std::make_shared<KWBitmap>(8, 8, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
        viewer.imageToView(0, 0) = c.sx;
        viewer.imageToView(1, 1) = c.sy;
        viewer.imageToView(0, 3) = c.tx;
        viewer.imageToView(1, 3) = c.ty;
        QVNimbrelViewPainter painter(&viewer);
        NBRef<NBNode> graph = painter.buildGraph();
        ASSERT_TRUE(graph);
        // The HFatPixel node is the mark of the resampling pass, so its absence shows that the
        // frame was placed directly.
        EXPECT_EQ(findNode(graph.get(), "HFatPixel") != nullptr, c.resampled);
        // wholePixelShift() gets the matrix after getTransform() has rounded it. That is why 10.4
        // and 5.6 count as a whole shift of 10 and 6. It has a value exactly in the cases whose
        // graph has no resampling node.
        const std::optional<KWVector2<int>> shift = QVNimbrelViewPainter::wholePixelShift(painter.getTransform());
        ASSERT_EQ(shift.has_value(), !c.resampled);
        if (shift) {
            EXPECT_EQ(shift->x, c.x);
            EXPECT_EQ(shift->y, c.y);
        }
    }
}

TEST_F(QVNimbrelViewPainterGL, AnUpsideDownTextureIsFlippedAboutItsRows)
{
    Rasterine::GL gl;
    FakeViewer viewer;
    // The region starts at row 3 on purpose: with an origin of 0, a flip that forgot the origin
    // would give the same matrix as a right one.
    viewer.region = KWRect<int>(0, 3, 8, 10);
    viewer.texture = RSTexture::make(Rasterine::TextureHandle::create(gl, {Rasterine::GLenums::kTexture2D, 8, 10, Rasterine::GLenums::kRGBA8}));
    QVNimbrelViewPainter painter(&viewer);
    EXPECT_DOUBLE_EQ(painter.getTransform()(1, 1), 1.0) << "stored upright";
    const float upsideDown[4] = {0, 0, 8, -10};
    // The negative height in the texture coordinates marks the rows as stored upside down. The
    // same painter is asked again afterwards, so the placement has to be read from the texture at
    // each call.
    viewer.texture->setTexCoords(upsideDown);
    const KWMatrix44Tmpl<double> r = painter.getTransform();
    // y ↦ 2·3 + 10 − y.
    EXPECT_DOUBLE_EQ(r(1, 1), -1.0);
    // With y going to 16 − y, row edge 3 lands on 13 and 13 on 3: the region's rows 3 to 13 are
    // turned over in place and do not move.
    EXPECT_DOUBLE_EQ(r(1, 3), 16.0);
    EXPECT_DOUBLE_EQ(r(0, 0), 1.0);
}

TEST(QVNimbrelViewPainter, HeadsetRotations)
{
    const std::array<float, 9> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(QVNimbrelViewPainter::headsetRotation(KWQuat<double>(1, 0, 0, 0), KWQuat<double>(1, 0, 0, 0)), identity);
    // Normalising a zero quaternion would divide by zero, so it has to be caught and answered with
    // the identity. FakeViewer returns this value for both headset rotations.
    EXPECT_EQ(QVNimbrelViewPainter::headsetRotation(KWQuat<double>(0, 0, 0, 0), KWQuat<double>(0, 0, 0, 0)), identity)
        << "no headset: the identity";
    // A quarter turn about y: x goes to −z.
    const double h = std::sqrt(0.5);
    // Quaternions are given as w, x, y, z; w = √0.5 is the cosine of half the angle, 45 degrees,
    // hence a turn of 90. The nine values are row by row: m[6] is row 2, column 0, so the x axis
    // gets a z part of −1.
    const std::array<float, 9> m =
        QVNimbrelViewPainter::headsetRotation(KWQuat<double>(h, 0, h, 0), KWQuat<double>(1, 0, 0, 0));
    EXPECT_NEAR(m[0], 0, 1e-6);
    EXPECT_NEAR(m[2], 1, 1e-6);
    EXPECT_NEAR(m[6], -1, 1e-6);
}

TEST(QVNimbrelViewPainter, TheHeadsetMirrorWithoutACameraLooksThroughNinetyDegrees)
{
    QVDocument document(false);
    FakeViewer viewer;
    viewer.document = &document;
    viewer.bitmap = std::make_shared<KWBitmap>(16, 8, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
    viewer.state.setMirrorHMD(true);
    QVNimbrelViewPainter painter(&viewer);
    NBRef<NBNode> graph = painter.buildGraph();
    ASSERT_TRUE(graph);
    auto* project = dynamic_cast<NBEquirectProject*>(findNode(graph.get(), "NBEquirectProject"));
    ASSERT_NE(project, nullptr);
    // With a null camera the mirror falls back to 90 degrees for the first angle; a later test
    // sets a camera and expects that camera's angle here.
    EXPECT_EQ(project->GetParams().angles[0], 90.0f);
    EXPECT_EQ(project->GetParams().angles[1], 45.0f);
    // The frame is 16 wide while the fake viewer's region and gate stay 8 wide, so 16 proves that
    // the width is taken from the frame.
    EXPECT_EQ(project->GetParams().texWidth, 16);
    // Element 4 is the centre of the 3 by 3 rotation, which is the identity because the fake
    // viewer reports no headset.
    EXPECT_EQ(project->GetParams().rotation[4], 1.0f);
    // The placement is a plain 1:1, which would skip resampling in the normal view; the headset
    // mirror keeps the pass all the same.
    EXPECT_NE(findNode(graph.get(), "HFatPixel"), nullptr);
}

TEST(QVNimbrelViewPainter, TheCheckerViewIsWhiteAndThreeQuarterGrey)
{
    QVDocument document(false);
    FakeViewer viewer;
    viewer.document = &document;
    viewer.bitmap = std::make_shared<KWBitmap>(8, 8, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
    viewer.state.setViewMode(1);
    QVNimbrelViewPainter painter(&viewer);
    NBRef<NBNode> graph = painter.buildGraph();
    auto* canvas = dynamic_cast<QVNbCanvas*>(findNode(graph.get(), "QVNbCanvas"));
    ASSERT_NE(canvas, nullptr);
    float c0[4] = {}, c1[4] = {}, bound[4] = {};
    // Canvas parameters read by index: 0 and 1 are the two checker colours, 4 the bound. Indexes
    // 2, 3, 5 and 6 are covered by the tests further down.
    canvas->GetParameter(0, c0);
    canvas->GetParameter(1, c1);
    canvas->GetParameter(4, bound);
    EXPECT_NEAR(c0[0], 1.0f, 1e-4);
    EXPECT_NEAR(c0[2], 1.0f, 1e-4);
    EXPECT_NEAR(c1[0], c1[2], 1e-4);
    EXPECT_GT(c1[0], 0.3f);
    EXPECT_LE(c1[0], 0.75f + 1e-4f);
    EXPECT_EQ(c1[3], 1.0f);
    // White and 0.75 grey of colour-space-cache entry 3, in the working space.
    const KWColorSpaceHandle working = document.getScene()->getWorkingColorSpace();
    const KWColorSpaceHandle entry3 = KWColorSpaceCache::getCGColorSpaceByID(3);
    using Expected = std::pair<const float*, float>;
    // The expected values go through the same colour conversion as the canvas colours should, so
    // this loop holds for whatever working space the scene has.
    for (const auto& [got, grey] : {Expected{c0, 1.0f}, Expected{c1, 0.75f}}) {
        float r = 0, g = 0, b = 0;
        KWWorkingColor(KWColor(grey, grey, grey, 1.0f, entry3), working).getRGB(r, g, b);
        EXPECT_NEAR(got[0], r, 1e-6f) << grey;
        EXPECT_NEAR(got[1], g, 1e-6f) << grey;
        EXPECT_NEAR(got[2], b, 1e-6f) << grey;
    }
    // Entry 3 is sRGB and a new scene works in linear Rec. 709: white stays
    // 1 and the grey comes off the sRGB curve, ((0.75 + 0.055) / 1.055)^2.4.
    for (int lane = 0; lane < 3; ++lane) {
        // Literal numbers as a second check that does not lean on the library's conversion: 0.805
        // / 1.055 is 0.7630, and to the power 2.4 that gives 0.5225. A different default working
        // space would fail here and not in the loop above.
        EXPECT_NEAR(c0[lane], 1.0f, 1e-5f) << lane;
        EXPECT_NEAR(c1[lane], 0.5225216f, 1e-5f) << lane;
    }
    // The view starts at 0, so the third lane is 8 whether it is read as a width or as a right
    // edge.
    EXPECT_EQ(bound[2], 8.0f);
    EXPECT_EQ(canvas->GetRect(), NBRectMake4i(0, 0, 8, 8));
    // The node's rectangle is 8 by 8, but its domain has no limits, even when asked about a single
    // pixel: the canvas goes on outside the frame.
    EXPECT_TRUE(NBRectIsInfinite(canvas->GetDOD(nullptr, 0, NBRectMake4i(0, 0, 1, 1))));

    // Normal view: both colours are the scene background over black.
    viewer.state.setViewMode(0);
    // The mode is picked up when a graph is built, so a new one is needed. The first graph stays
    // referenced by `graph`, and `canvas` with it.
    NBRef<NBNode> normal = painter.buildGraph();
    auto* plain = dynamic_cast<QVNbCanvas*>(findNode(normal.get(), "QVNbCanvas"));
    ASSERT_NE(plain, nullptr);
    plain->GetParameter(0, c0);
    plain->GetParameter(1, c1);
    EXPECT_EQ(c0[3], 1.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(c0[i], c1[i]);
}

/// Parameter `index` of the canvas node in the graph the painter builds.
std::array<float, 4> canvasParameter(QVNimbrelViewPainter& painter, int index)
{
    // −9 is no value the tests expect, so a lane that GetParameter() does not fill, or a graph
    // without a canvas node, shows up in the caller's comparison.
    std::array<float, 4> out{-9, -9, -9, -9};
    NBRef<NBNode> graph = painter.buildGraph();
    auto* canvas = dynamic_cast<QVNbCanvas*>(findNode(graph.get(), "QVNbCanvas"));
    // ASSERT macros return without a value and cannot be used in a function that returns one; the
    // check is therefore an EXPECT followed by an `if`.
    EXPECT_NE(canvas, nullptr);
    if (canvas) {
        EXPECT_EQ(canvas->GetParameter(index, out.data()), 0);
    }
    // The values are returned as a copy because the graph is released here. Each call builds a
    // graph anew, so callers can change the viewer, the scene or the preferences between two
    // calls.
    return out;
}

/// An interface colour (sRGB) in the working space, opaque.
std::array<float, 4> inWorkingSpace(const ui::Color& c, const KWColorSpaceHandle& working)
{
    float r = 0, g = 0, b = 0;
    KWWorkingColor(KWColor(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue), 1.0f,
                           KWColorSpaceCache::sRGB()),
                   working)
        .getRGB(r, g, b);
    // The alpha is set to 1 without looking at the colour's own; the canvas background test puts
    // the full-view opacity in its place.
    return {r, g, b, 1.0f};
}

void expectNear(const std::array<float, 4>& got, const std::array<float, 4>& want, const char* what)
{
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(got[i], want[i], 1e-5f) << what << ", lane " << i;
    }
}

TEST(QVNimbrelViewPainter, CanvasColoursSizeOpacityAndFullViewFromTheViewerAndThePreferences)
{
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    // The preference manager is one object for the whole process, so both values are put back at
    // the end. Use EXPECT and not ASSERT in this test: an early return would leave the changed
    // values to the tests that run after it.
    const unsigned checkerBefore = preferences->getCheckerSize();
    const float opacityBefore = preferences->getFullViewOpacity();
    preferences->setCheckerSize(24);
    preferences->setFullViewOpacity(0.625f);

    QVDocument document(false);
    QVSceneSettings& settings = document.getScene()->getSettings();
    const KWColorSpaceHandle working = document.getScene()->getWorkingColorSpace();
    FakeViewer viewer;
    viewer.document = &document;
    viewer.bitmap = std::make_shared<KWBitmap>(8, 8, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
    QVNimbrelViewPainter painter(&viewer);

    // 2: the canvas background in the working space with the full-view
    // opacity; 3: the checker size as set; 6: the full view as 0 or 1.
    std::array<float, 4> background = inWorkingSpace(ContextSpecificAdditions::qvCanvasBackgroundColor(), working);
    background[3] = 0.625f;
    expectNear(canvasParameter(painter, 2), background, "canvas background and full-view opacity");
    const std::array<float, 4> size = canvasParameter(painter, 3);
    EXPECT_EQ(size[0], 24.0f);
    EXPECT_EQ(canvasParameter(painter, 6)[0], 0.0f);
    viewer.full = true;
    EXPECT_EQ(canvasParameter(painter, 6)[0], 1.0f);

    // Modes 0 and 2: the scene background over black, the alpha-overlay
    // colour in mode 2; a background mode above 0 is transparent black.
    settings.backgroundMode = 0;
    // Given in the working space itself, the colour needs no conversion, and the same three
    // numbers have to come back from the canvas.
    settings.backgroundColor = KWColor(0.5f, 0.25f, 0.125f, 1.0f, working);
    viewer.state.setViewMode(0);
    expectNear(canvasParameter(painter, 0), {0.5f, 0.25f, 0.125f, 1.0f}, "scene background");
    expectNear(canvasParameter(painter, 1), {0.5f, 0.25f, 0.125f, 1.0f}, "scene background, second colour");
    // Over opaque black each colour lane is multiplied by the alpha, 0.5 × 0.5 = 0.25 for red, and
    // the alpha becomes 0.5 + 1 × (1 − 0.5) = 1.
    settings.backgroundColor = KWColor(0.5f, 0.25f, 0.125f, 0.5f, working);
    expectNear(canvasParameter(painter, 0), {0.25f, 0.125f, 0.0625f, 1.0f}, "half-transparent background over black");
    // The half-transparent colour is still set; black in the result shows that the background mode
    // takes precedence over it.
    settings.backgroundMode = 1;
    expectNear(canvasParameter(painter, 0), {0, 0, 0, 1}, "transparent background over black");
    viewer.state.setViewMode(2);
    const std::array<float, 4> overlay = inWorkingSpace(ContextSpecificAdditions::qvGLViewerAlphaOverlayColor(), working);
    // Guards the comparison below: the overlay must be reddish, not the black that the transparent
    // background has just produced. The background mode is still 1, so mode 2 has to bypass the
    // scene background.
    EXPECT_GT(overlay[0], overlay[1]);
    expectNear(canvasParameter(painter, 0), overlay, "alpha overlay");
    expectNear(canvasParameter(painter, 1), overlay, "alpha overlay, second colour");

    preferences->setCheckerSize(checkerBefore);
    preferences->setFullViewOpacity(opacityBefore);
}

TEST(QVNimbrelViewPainter, TheViewersCameraGivesTheCropFractionAndTheHeadsetMirrorsAngle)
{
    QVDocument document(false);
    FakeViewer viewer;
    viewer.document = &document;
    viewer.bitmap = std::make_shared<KWBitmap>(16, 8, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
    QVNimbrelViewPainter painter(&viewer);
    // No camera: no crop.
    EXPECT_EQ(canvasParameter(painter, 5)[0], 0.0f);

    VxSimpleCamera camera;
    camera.setAngleOfView(60.0);
    viewer.camera = &camera;
    // A camera alone is not enough: its crop flag decides, and 0 here must equal the answer
    // without a camera.
    camera.setCrop(false);
    EXPECT_EQ(canvasParameter(painter, 5)[0], 0.0f) << "a camera that does not crop";
    camera.setCrop(true);
    EXPECT_EQ(canvasParameter(painter, 5)[0], 1.0f) << "a cropping camera";

    // The headset mirror looks through the camera's angle of view.
    viewer.state.setMirrorHMD(true);
    NBRef<NBNode> graph = painter.buildGraph();
    auto* project = dynamic_cast<NBEquirectProject*>(findNode(graph.get(), "NBEquirectProject"));
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->GetParams().angles[0], 60.0f);
    // The first angle follows the camera from 90 to 60 degrees while the second stays at the 45 it
    // has without a camera.
    EXPECT_EQ(project->GetParams().angles[1], 45.0f);
}

TEST(QVNimbrelViewPainter, RendererOptionAndToneQualityOfTheDisplayConversion)
{
    QVDocument document(false);
    FakeViewer viewer;
    viewer.document = &document;
    viewer.bitmap = std::make_shared<KWBitmap>(8, 8, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
    QVNimbrelViewPainter painter(&viewer);
    EXPECT_EQ(painter.renderer()->GetOption(23), 1);

    // Builds a graph per call, so a render model set in between is seen. It reads the first
    // NBColorConform found from the root, and answers −1 after a failed check if there is none.
    const auto displayConform = [&] {
        NBRef<NBNode> graph = painter.buildGraph();
        auto* conform = dynamic_cast<NBColorConform*>(findNode(graph.get(), "NBColorConform"));
        EXPECT_NE(conform, nullptr);
        return conform ? conform->GetToneQuality() : -1;
    };
    QVScene& scene = *document.getScene();
    const int plain = displayConform();
    EXPECT_NE(plain, 2);
    // Just the model's type changes; the working space and the blending gamma are carried over, so
    // the new tone quality can be put down to the type.
    scene.setRenderModel(KWRenderModel(1, scene.getWorkingColorSpace(), scene.getRenderModel().getBlendingGamma()));
    EXPECT_EQ(displayConform(), 2) << "render model type 1";
}

// The test gradient, 64 x 32 in the working space (linear): the top half
// a grey ramp from 0 to 2 across, the bottom half red falling from 1 to -1
// while blue climbs from -0.5 to 1.5 at green 0.5.
constexpr int kGradientW = 64, kGradientH = 32;

std::array<float, 3> gradientAt(int x, int y)
{
    // Taken at pixel centres, so the ends are not quite reached: t is 0.0156 at x = 0 and 1.9844
    // at x = 63. It passes 1 between columns 31 and 32.
    const float t = 2.0f * (x + 0.5f) / kGradientW;
    if (y < kGradientH / 2)
        return {t, t, t};
    return {1.0f - t, 0.5f, t - 0.5f};
}

std::shared_ptr<KWBitmap> testGradient(const KWColorSpaceHandle& space)
{
    auto frame = std::make_shared<KWBitmap>(kGradientW, kGradientH, KWPixelFormat::kRGBAFloat, space, true);
    for (int y = 0; y < kGradientH; ++y) {
        // The row's address is asked for each time, so no assumption is made about padding between
        // rows. A pixel is four floats, with alpha 1.
        auto* row = reinterpret_cast<float*>(frame->getRowAddress(y));
        for (int x = 0; x < kGradientW; ++x) {
            const std::array<float, 3> c = gradientAt(x, y);
            row[4 * x] = c[0], row[4 * x + 1] = c[1], row[4 * x + 2] = c[2], row[4 * x + 3] = 1.0f;
        }
    }
    // The canvas keeps its frames bottom row first, as GL reads them back.
    frame->flip();
    return frame;
}

int srgbByte(double linear)
{
    // Clamping comes first, since the gradient goes above 1 and below 0: 2.0 gives 255 and −0.5
    // gives 0. Between the two, 0.5 becomes 0.7354 on the curve and rounds to byte 188.
    const double l = std::clamp(linear, 0.0, 1.0);
    const double v = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
    return static_cast<int>(std::lround(255.0 * v));
}

class QVNimbrelViewPainterGolden : public plexa::test::GLContextTest {
protected:
    /// The view of the gradient in `mode`, on GL or the processor, as the
    /// canvas shows it in sRGB, rows from the top.
    std::shared_ptr<KWBitmap> view(int mode, bool cpu)
    {
        FakeViewer viewer;
        viewer.document = &_document;
        viewer.bitmap = testGradient(_document.getScene()->getWorkingColorSpace());
        viewer.region = KWRect<int>(0, 0, kGradientW, kGradientH);
        // The fake viewer's rectangles are 8 by 8 by default and have to be widened to the
        // gradient's size together.
        viewer.pixelBounds = viewer.gate = KWRect<double>(0, 0, kGradientW, kGradientH);
        viewer.state.setViewMode(static_cast<std::uint32_t>(mode));
        QVNimbrelViewPainter painter(&viewer);
        NBRef<NBNode> graph = painter.buildGraph();
        EXPECT_TRUE(graph);
        // A missing graph is reported above and answered with null; the calling test stops on it.
        if (!graph)
            return nullptr;
        NBRef<NBCPURenderer> processor = NBMakeRef<NBCPURenderer>();
        VxRenderingTechnology technology;
        // The flag and the renderer passed below have to agree, so both are chosen from `cpu`. The
        // cast there gives the two branches of the conditional a common pointer type.
        technology.setIsCPU(cpu);
        return RSNimbrel::renderNodeToBitmap(cpu ? static_cast<NBRenderer*>(processor.get()) : painter.renderer(),
                                             graph.get(), KWRect<int>(0, 0, kGradientW, kGradientH),
                                             KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), technology);
    }
    // A member and not a local of view(), so that the views of one test share one scene and its
    // working space.
    QVDocument _document{false};
};

TEST_F(QVNimbrelViewPainterGolden, ExposureAndGamutViewsOfATestGradient)
{
    // Rec. 709 luminance, the default working gamut's.
    const double luma[3] = {0.2126, 0.7152, 0.0722};
    struct Case {
        int mode;
        const char* golden;
        int stripeChannel; // the channel held at 255 on the stripes
    };
    // Mode 9 is expected to keep red at 255 on its stripes, mode 10 blue.
    const Case cases[] = {{9, "view_overexposure_gradient.png", 0}, {10, "view_gamut_gradient.png", 2}};
    for (const Case& c : cases) {
        // The processor goes first because its picture is the reference: when golden images are
        // being updated it is written from this pass.
        for (bool cpu : {true, false}) {
            SCOPED_TRACE(std::string(c.golden) + (cpu ? " processor" : " gl"));
            const std::shared_ptr<KWBitmap> got = view(c.mode, cpu);
            ASSERT_TRUE(got);
            ASSERT_EQ(got->getWidth(), kGradientW);
            ASSERT_EQ(got->getHeight(), kGradientH);
            // Worked here: a pixel is flagged when the amount above 1 (the
            // exposure view) or below 0 (the gamut view), weighted by
            // luminance, reaches 0.005; a flagged pixel lies on the line from
            // the stripe colour to white, any other shows its luminance as
            // grey. Pixels within 0.002 of the threshold are left out. The
            // stripes run from the stripe colour (the exposure view) or a
            // light tint of it (the gamut view, whose amounts stay below
            // the stripes' floor of 0.3) to white.
            int worstGrey = 0, flagged = 0, offStripe = 0, stripeWhite = 0, stripeColour = 0;
            for (int y = 0; y < kGradientH; ++y)
                for (int x = 0; x < kGradientW; ++x) {
                    // The picture has its rows from the top, like gradientAt(), so the same x and
                    // y address both without a flip.
                    const std::array<float, 3> col = gradientAt(x, y);
                    double lum = 0, under = 0;
                    for (int k = 0; k < 3; ++k) {
                        const double v = col[static_cast<std::size_t>(k)];
                        // Negative parts count as 0, so they do not lower the luminance. At x = 63
                        // in the bottom half the colour is (−0.984, 0.5, 1.484): green and blue
                        // give 0.465, and red adds nothing.
                        lum += luma[k] * std::max(0.0, v);
                        // The gamut check reads the colour in the view
                        // gamut's Rec. 709 encoding, whose straight segment
                        // (4.5 L below 0.018) carries the negative values.
                        under += luma[k] * std::max(0.0, -4.5 * v);
                    }
                    // The weights add up to 1, so a grey's luminance is its own value. At column
                    // 32 of the top half that is 1.0156, and the exposure view has m = 0.0156,
                    // well past the threshold.
                    const double m = c.mode == 9 ? std::max(lum - 1.0, 0.0) : under;
                    // So close to the threshold the renderers' rounding may decide either way. In
                    // the gamut view this drops column 15 of the bottom half, where blue is
                    // −0.0156 and m is 0.0051.
                    if (std::abs(m - 0.005) < 0.002)
                        continue;
                    const unsigned char* p = got->getRowAddress(y) + 4 * x;
                    EXPECT_EQ(p[3], 255);
                    if (m < 0.005) {
                        // The worst difference is collected and checked once after the loops,
                        // which keeps one wrong picture from reporting up to 2048 failures.
                        for (int k = 0; k < 3; ++k)
                            worstGrey = std::max(worstGrey, std::abs(int(p[k]) - srgbByte(lum)));
                        continue;
                    }
                    ++flagged;
                    // The two remaining channels, found by wrapping round: 1 and 2 for red, 0 and
                    // 1 for blue.
                    const int other[2] = {(c.stripeChannel + 1) % 3, (c.stripeChannel + 2) % 3};
                    // On the line from a pure stripe colour to white the stripe channel stays full
                    // and the other two rise together; 253 and a difference of 2 leave room for
                    // rounding.
                    if (p[c.stripeChannel] < 253 || std::abs(int(p[other[0]]) - int(p[other[1]])) > 2)
                        ++offStripe;
                    // Both conditions add 0 or 1. Values from 200 to 250 count as neither white
                    // nor coloured, so the two bands are well apart.
                    stripeWhite += p[other[0]] > 250;
                    stripeColour += p[other[0]] < 200;
                }
            EXPECT_LE(worstGrey, 2) << "unflagged pixels show their luminance";
            // Without this a view that flags nothing would meet the stripe check with zero pixels.
            // By the formula 512 pixels are flagged in the exposure view and 752 in the gamut
            // view.
            EXPECT_GT(flagged, 200);
            EXPECT_EQ(offStripe, 0) << "flagged pixels lie between the stripe colour and white";
            EXPECT_GT(stripeWhite, flagged / 10) << "the stripes have white bands";
            EXPECT_GT(stripeColour, flagged / 10) << "and coloured bands";
            // The directory macro is joined to the text beside it at compile time, so it has to
            // expand to a string literal.
            const std::string path = std::string(PLEXA_TEST_DATA_DIR "/Talvex/RenderEngine/").append(c.golden);
            if (cpu) {
                plexa::test::expectGoldenImage(*got, path, "processor");
            } else if (!plexa::test::updatingGoldenImages()) {
                // GL is compared with the processor's picture and never written as the reference;
                // while the pictures are being updated this comparison is skipped.
                EXPECT_TRUE(plexa::test::matchesGoldenImage(*got, path, "gl"));
            }
        }
    }
}

} // namespace viewpaintertest
