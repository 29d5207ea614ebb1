// The render instance: camera-facing objects as they are collected, and the
// debug dumps of a render.

#include <Vantrix/Vx3DGroupForEquirect.h>
#include <Vantrix/VxAgent.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightFilter.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxMaterialProperties.h>
#include <Vantrix/VxPolygon.h>
#include <Vantrix/VxPolygonInstance.h>
#include <Vantrix/VxRenderInstance.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxRenderer.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBSolidColor.h>
#include <nimbrel/nodes/NBXForm.h>
#include <nimbrel/region/NBTransform.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

namespace vxrenderinstance_test {

using Matrix = KWMatrix44Tmpl<double>;
using Vec = std::array<double, 3>;

using KWMath::translation;

// The default Matrix is the identity, so only the diagonal of the upper 3 x 3 part is written and
// the bottom row stays 0, 0, 0, 1. scale(0) therefore flattens every point onto the origin and has
// no inverse, which the collapsed-parent check below relies on.
Matrix scale(double s)
{
    Matrix m;
    m[0][0] = m[1][1] = m[2][2] = s;
    return m;
}

// Rotation by `degrees` about axis 0 (x), 1 (y) or 2 (z).
Matrix rotation(int axis, double degrees)
{
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    // The two axes that turn are taken in cyclic order after the fixed one, which keeps the sense
    // of rotation the same for all three axes. For axis 1, i = 2 and j = 0, so the minus sign
    // lands in m[2][0] and the plus sign in m[0][2], as a right-handed turn about y needs.
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    Matrix m;
    m[i][i] = c;
    m[i][j] = -s;
    m[j][i] = s;
    m[j][j] = c;
    return m;
}

// Treats points as columns: the translation sits in the fourth column, and in a product such as A
// * B the matrix B acts first. The result is divided by w, so w must not be 0; for the affine
// matrices used here it is 1.
Vec mapPoint(const Matrix& m, const Vec& p)
{
    Vec out{};
    const double w = m[3][0] * p[0] + m[3][1] * p[1] + m[3][2] * p[2] + m[3][3];
    for (int r = 0; r < 3; ++r)
        out[r] = (m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + m[r][3]) / w;
    return out;
}

// The tolerance is absolute. It leaves room for the rounding of chained rotations and of undoing
// the parent's rotation, on coordinates that reach a few hundred units. `what` names the case in a
// failure.
void expectNear(const Vec& got, const Vec& want, const std::string& what)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], want[k], 1e-9) << what << " coordinate " << k;
}

// Compares where the layer's corners land in eye space. The matrix from facingTransform takes the
// place of the layer's own transform, so the parent is still applied on its left, and the expected
// points are worked out without calling the facing code.
TEST(VxRenderInstance, CameraFacingObjectsCancelTheRotationsAboveThem)
{
    // The eye sees the parent through a turned camera and a turned, moved
    // group; the layer (100 x 50) is moved, turned about two axes and scaled.
    const Matrix parentToEye =
        rotation(1, 35) * translation(4, -7, -300) * rotation(0, -20) * rotation(2, 15);
    // Kept apart from `object` because the mode 2 expectation needs the layer's rotation without
    // its translation or its parent's turn.
    const Matrix ownRotation = rotation(2, 40) * rotation(0, 25);
    const Matrix object = translation(10, 20, 5) * ownRotation * scale(2);
    // Rotation and scale leave the local origin where it is, so the layer's own translation (10,
    // 20, 5) taken through the parent gives the eye-space point that the facing modes turn the
    // layer about. It has to stay put in each mode.
    const Vec origin = mapPoint(parentToEye, {10, 20, 5});
    // Corners are in the layer's units, before its scale of 2. The first one is the origin itself,
    // so a facing transform that moved the layer instead of turning it in place would fail on it.
    const std::array<Vec, 4> corners = {{{0, 0, 0}, {100, 0, 0}, {0, 50, 0}, {100, 50, 0}}};

    struct Case {
        int mode;
        const char* what;
        // The corner's eye-space offset from the layer's origin.
        Matrix offset;
    };
    // Mode 0 has no use for its offset matrix and gets a plain identity. The offsets of the other
    // two hold no translation: they describe how the outline lies along the eye's axes once the
    // rotations to be cancelled are gone.
    const Case cases[] = {
        {0, "no facing keeps the rotated outline", Matrix()},  // checked against parentToEye · object
        {1, "mode 1 faces the camera squarely", scale(2)},
        {2, "mode 2 shows only the layer's own rotation", ownRotation * scale(2)},
    };
    for (const Case& c : cases) {
        KWPtr<VxGroup> layer(new VxGroup());
        layer->transform = object;
        layer->cameraFacing = c.mode;
        VxCollectState parent;
        parent.localToEye = parentToEye;
        // facingTransform is static and reads the layer and the parent's collect state, so no
        // renderer or camera has to be set up. Its result is still local to parent, not local to
        // eye.
        const Matrix toEye = parentToEye * VxRenderInstance::facingTransform(*layer, parent);
        for (const Vec& corner : corners) {
            Vec want;
            if (c.mode == 0) {
                want = mapPoint(parentToEye * object, corner);
            } else {
                // For mode 1 the offset is a bare scale of 2: corner (100, 50, 0) must appear at
                // the origin plus (200, 100, 0), square to the eye's axes. Mode 2 turns that same
                // offset by the layer's own rotation first.
                const Vec d = mapPoint(c.offset, corner);
                want = {origin[0] + d[0], origin[1] + d[1], origin[2] + d[2]};
            }
            expectNear(mapPoint(toEye, corner), want, c.what);
        }
    }
}

// One layer and one parent state serve the three checks, so their order matters: each step changes
// just the mode or the parent matrix it needs and inherits the rest from the step before.
TEST(VxRenderInstance, CameraFacingEdgeCases)
{
    const Matrix object = translation(3, 4, 5) * rotation(1, 30);
    VxCollectState parent;
    // The parent is turned so that the mode 3 check means something: had its rotation been
    // cancelled, the result would differ from `object`.
    parent.localToEye = rotation(0, 50);
    KWPtr<VxGroup> layer(new VxGroup());
    layer->transform = object;
    // Modes 3 and above use no rotation from above: the object keeps its own.
    layer->cameraFacing = 3;
    EXPECT_EQ(VxRenderInstance::facingTransform(*layer, parent), object);
    // A collapsed parent cannot be undone: the transform is left alone.
    layer->cameraFacing = 1;
    // With the 3 x 3 part all zero there is no rotation to recover and no inverse to multiply by.
    // Mode 1 must fall back to the plain transform here rather than return infinities or NaNs.
    parent.localToEye = scale(0);
    EXPECT_EQ(VxRenderInstance::facingTransform(*layer, parent), object);
    // Under an unturned parent, mode 2 changes nothing.
    layer->cameraFacing = 2;
    // The parent now only translates. Its rotation is the identity, so cancelling it has to give
    // back `object` unchanged, and the distance of 100 must not leak into the result.
    parent.localToEye = translation(0, 0, -100);
    EXPECT_EQ(VxRenderInstance::facingTransform(*layer, parent), object);
}

/// A 20 x 10 red rectangle with its corner at the layer's origin.
class RedSource : public VxImageSource {
public:
    RedSource() { setImageSpace(kImageSpaceObject); }
    KWPtr<VxImageSource> clone() const override { return KWPtr<VxImageSource>(new RedSource(*this)); }
    int pixelTransformSupport(const VxRenderParameters&) override { return 0; }
    // `out` may be null, in which case the return value alone tells that the source is bounded.
    bool getBoundary(VxAgent&, KWRect<double>* out) override
    {
        if (out)
            *out = KWRect<double>(0, 0, 20, 10);
        return true;
    }
    // Builds new nodes on each call. The crop limits the solid colour to the 20 x 10 rectangle
    // that getBoundary reports; the two sizes have to be changed together, or the geometry and the
    // image drawn on it no longer match.
    NBRef<NBNode> getNimbrel(VxAgent&) override
    {
        NBRef<NBNode> crop(new NBCrop(0, 0, 20, 10));
        crop->SetInput(0, NBRef<NBNode>(new NBSolidColor(1, 0, 0, 1)));
        return crop;
    }
};

// Pulls the image graph of a one-layer world and returns what that wrote to stderr. The graph is
// built but not rendered to pixels, so the text comes from building it alone.
std::string renderLogged(bool log)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    KWPtr<VxGroup> world(new VxGroup());
    world->setLayerOrder(true);
    KWPtr<VxGeode> geode(new VxGeode(KWPtr<VxImageSource>(new RedSource())));
    // The name is what the caller looks for in the scene dump.
    geode->name = VxString("red");
    world->addChild(KWPtr<VxSceneObject>(geode));
    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    camera->setCameraModel(kCameraModelFrame);
    camera->setAngleOfView(90);
    camera->setFilmback(KWVector2<double>(40, 30));
    KWPtr<VxRenderer> renderer(new VxRenderer());
    renderer->setScene(KWPtr<VxSceneObject>(world));
    renderer->setCamera(KWPtr<VxCamera>(camera));

    VxRenderParameters p(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
    p.setNimbrelRenderer(cpu.get());
    p.getRenderingTechnology().setLogVantrix(log);
    // The film-space transform fits the camera's 40 x 30 filmback to a pixel rectangle of the same
    // size, so one film unit is one pixel.
    KWRect<double> rect(0, 0, 40, 30);
    Matrix pixel;
    camera->calcFilmSpaceTransform(&rect, &pixel);
    VxAgent agent(p, &pixel, true);
    // Capturing starts right before the pull, so messages from the set-up stay out of the text.
    // googletest allows one stderr capture at a time: it has to be closed before the function
    // returns, since the test calls this twice. The check on `node` comes after that.
    testing::internal::CaptureStderr();
    NBRef<NBNode> node = renderer->getNimbrel(agent);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(node);
    return err;
}

TEST(VxRenderInstance, DumpsTheRenderOnlyWhenLoggingIsOn)
{
    // An exact comparison with the empty string: a single stray line written while logging is off
    // fails the test.
    EXPECT_EQ(renderLogged(false), "");
    const std::string err = renderLogged(true);
    // The second banner carries the start of the first graph line, \"0: \", so the dump of the
    // root node must follow it directly with nothing printed in between.
    const std::string banners[] = {
        "----- VxRenderer::getNimbrel: scene graph -----\n",
        "----- VxRenderer::getNimbrel: begin Nimbrel graph -----\n0: ",
        "----- VxRenderer::getNimbrel: end Nimbrel graph -----\n",
    };
    // Each search starts where the previous match ended, so the banners must come in this order
    // and not merely be present. A missing one ends the test, because the following searches would
    // have no valid start.
    size_t at = 0;
    for (const std::string& b : banners) {
        const size_t found = err.find(b, at);
        ASSERT_NE(found, std::string::npos) << "missing, in order: " << b << "\nin:\n" << err;
        at = found + b.size();
    }
    // The scene dump shows the world with its layer.
    EXPECT_NE(err.find("red"), std::string::npos) << err;
}

// Builds a graph whose transform node hangs on two inputs of the top node, and compares the
// printed text character by character. The second visit must print the node's own line and then
// \"...\" instead of its matrix and inputs.
TEST(VxRenderInstance, PrintsTheImageGraphOnceForSharedNodes)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    NBRef<NBNode> crop(new NBCrop(0, 0, 10, 10));
    crop->SetLabel("square");
    NBRef<NBNode> solid(new NBSolidColor(0, 1, 0, 1));
    solid->SetLabel("green");
    crop->SetInput(0, solid);
    NBRef<NBXForm> xform(new NBXForm());
    xform->SetLabel("move");
    NBTransform t;
    // Stored by columns, the 5 at index 12 is the x translation and the 2 at index 5 the y scale.
    // The dump prints rows, which is why the 5 shows up at the end of the first printed row in the
    // expected text.
    const double m16[16] = {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};  // column-major
    t.LoadMatrixd(m16);
    xform->SetTransform(t);
    xform->SetInput(0, crop);
    // The transform is reached twice, the second time through input 2 with
    // input 1 left empty.
    NBRef<NBNode> top(new NBNode(3, 0));
    top->SetLabel("top");
    top->SetInput(0, NBRef<NBNode>(xform));
    top->SetInput(2, NBRef<NBNode>(xform));

    // Node addresses differ from run to run, so the expected text is put together from the live
    // nodes. snprintf cuts the text at the buffer's size; a larger graph needs a larger array, or
    // the comparison fails on the missing end.
    char expected[2048];
    // Extents that depend on the renderer are asked of it rather than written down. The crop's
    // extent is fixed by its own rectangle and stands in the text as a literal.
    auto dod = [&](NBNode* n) { return cpu->GetDOD(n); };
    const NBRect dt = dod(top.get()), dx = dod(xform.get()), ds = dod(solid.get());
    // The number before each colon is the input slot on the parent, not a running count, so the
    // empty input 1 leaves a jump from 0 to 2. Each level indents by two more spaces, and a
    // transform's matrix rows sit four spaces deeper than its own line.
    std::snprintf(expected, sizeof expected,
                  "0: %p = top: DOD [%d %d %d %d]\n"
                  "  0: %p = move: DOD [%d %d %d %d]\n"
                  "      [1.000000 0.000000 0.000000 5.000000]\n"
                  "      [0.000000 2.000000 0.000000 0.000000]\n"
                  "      [0.000000 0.000000 1.000000 0.000000]\n"
                  "      [0.000000 0.000000 0.000000 1.000000]\n"
                  "    0: %p = square: DOD [0 0 10 10]\n"
                  "      0: %p = green: DOD [%d %d %d %d]\n"
                  "  2: %p = move: DOD [%d %d %d %d]\n"
                  "    ...\n",
                  static_cast<void*>(top.get()), dt.x0, dt.y0, dt.x1, dt.y1, static_cast<void*>(xform.get()), dx.x0,
                  dx.y0, dx.x1, dx.y1, static_cast<void*>(crop.get()), static_cast<void*>(solid.get()), ds.x0, ds.y0, ds.x1, ds.y1,
                  static_cast<void*>(xform.get()), dx.x0, dx.y0,
                  dx.x1, dx.y1);
    // The moved square, grown by the resampling filter's reach.
    EXPECT_EQ(dx.x0, 4);
    // The square's y range 0 to 10 doubles to 0 to 20 and gains one pixel, giving 21. In x it
    // starts at 0 + 5, less one pixel, giving 4. Without these two checks the expected text would
    // agree with whatever extent the renderer reported.
    EXPECT_EQ(dx.y1, 21);
    testing::internal::CaptureStderr();
    VxRenderInstance::printNimbrelGraph(cpu.get(), top.get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
}

// Compares the renderer's output with the separate outputs of its camera and world, so the test
// does not depend on how those two format themselves.
TEST(VxRendererBase, PrintsTheCameraOrItsAbsenceThenTheWorld)
{
    KWPtr<VxRenderer> renderer(new VxRenderer());
    std::ostringstream none;
    // With neither a scene nor a camera set, printing throws; a missing camera alone does not, as
    // the next step shows.
    EXPECT_THROW(renderer->print(none, 0), KWNullPointerException);
    KWPtr<VxGroup> world(new VxGroup());
    world->name = VxString("the world");
    renderer->setScene(KWPtr<VxSceneObject>(world));
    std::ostringstream withoutCamera;
    renderer->print(withoutCamera, 0);
    std::ostringstream worldAlone;
    world->print(worldAlone, 0);
    // Without a camera the heading line stands by itself, and the world follows at the same level.
    EXPECT_EQ(withoutCamera.str(), "Active camera\n" + worldAlone.str());
    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    renderer->setCamera(KWPtr<VxCamera>(camera));
    std::ostringstream withCamera, cameraAlone;
    renderer->print(withCamera, 2);
    camera->print(cameraAlone, 2);
    // The stream still holds the text printed with 0. It is emptied first, or the new output would
    // be added to the old and the comparison would fail.
    worldAlone.str("");
    world->print(worldAlone, 2);
    EXPECT_EQ(withCamera.str(), cameraAlone.str() + worldAlone.str());
}

/// Moves the caster by its own step, so the order of the calls shows.
class ShiftingSource : public RedSource {
public:
    explicit ShiftingSource(double s) : step(s) {}
    void adjustCasterLocalToWorld(const VxLight&, const VxGeode&, Matrix& m, VxPolygon&, KWRect<double>&) override
    {
        // Works like appending a decimal digit: the old value moves up one place and the step
        // takes the last one. The final number therefore records which sources were called, how
        // often and in what order, as long as steps are single digits.
        m[0][3] = m[0][3] * 10 + step;
    }
    double step;
};

// The caster is not part of the world. It is just the object being adjusted, while the geodes in
// the scene get the chance to change its matrix.
TEST(VxRendererBase, HandsTheCasterAdjustmentToEveryGeodeOfItsWorld)
{
    KWPtr<VxRenderer> renderer(new VxRenderer());
    KWPtr<VxGeode> caster(new VxGeode(KWPtr<VxImageSource>(new RedSource())));
    Matrix m;
    VxPolygon polygon;
    KWRect<double> bounds;
    KWPtr<VxLight> light(new VxLight());
    // Without a world nothing changes.
    renderer->adjustCasterLocalToWorld(*light, *caster, m, polygon, bounds);
    // The matrix started as the identity, so an x translation of 0 means nobody touched it.
    EXPECT_EQ(m[0][3], 0.0);
    KWPtr<VxGroup> world(new VxGroup()), inner(new VxGroup());
    world->addChild(KWPtr<VxSceneObject>(KWPtr<VxGeode>(new VxGeode(KWPtr<VxImageSource>(new ShiftingSource(1))))));
    // Sits one group deeper, between its two neighbours, so the result shows both that nested
    // groups are entered and when.
    inner->addChild(KWPtr<VxSceneObject>(KWPtr<VxGeode>(new VxGeode(KWPtr<VxImageSource>(new ShiftingSource(2))))));
    world->addChild(KWPtr<VxSceneObject>(inner));
    world->addChild(KWPtr<VxSceneObject>(KWPtr<VxGeode>(new VxGeode(KWPtr<VxImageSource>(new ShiftingSource(3))))));
    renderer->setScene(KWPtr<VxSceneObject>(world));
    renderer->adjustCasterLocalToWorld(*light, *caster, m, polygon, bounds);
    // Starting from 0: 0 * 10 + 1 = 1, then 1 * 10 + 2 = 12, then 12 * 10 + 3 = 123. Visiting the
    // inner group last would give 132, and skipping it 13.
    EXPECT_EQ(m[0][3], 123.0);
}

} // namespace vxrenderinstance_test

namespace vxrenderinstance_test {

/// The red rectangle rendered into 40 x 30 float pixels through a frame
/// camera, lit by a white point light 20 units in front of its centre when
/// `lit`, with the renderer's root transform `root`.
std::vector<NBVec4f> renderRed(bool lit, const Matrix& root, KWPtr<VxGeode>* keep = nullptr)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    KWPtr<VxGroup> world(new VxGroup());
    world->setLayerOrder(true);
    KWPtr<VxGeode> geode(new VxGeode(KWPtr<VxImageSource>(new RedSource())));
    // An unlit geode gets no lighting call at all, which makes that render the baseline for colour
    // and coverage.
    if (lit) {
        VxLight light;
        light.type = VxLight::kPoint;
        light.position = KWVector3<double>(10, 5, 20);
        VxLightSet set;
        set.add(light);
        geode->setLighting(true, set, VxMaterialProperties(), Matrix(), false, Matrix());
    }
    world->addChild(KWPtr<VxSceneObject>(geode));
    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    camera->setCameraModel(kCameraModelFrame);
    camera->setAngleOfView(90);
    camera->setFilmback(KWVector2<double>(40, 30));
    KWPtr<VxRenderer> renderer(new VxRenderer());
    renderer->setScene(KWPtr<VxSceneObject>(world));
    renderer->setCamera(KWPtr<VxCamera>(camera));
    renderer->setRootTransform(root);

    VxRenderParameters p(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
    p.setNimbrelRenderer(cpu.get());
    KWRect<double> rect(0, 0, 40, 30);
    Matrix pixel;
    camera->calcFilmSpaceTransform(&rect, &pixel);
    VxAgent agent(p, &pixel, true);
    NBRef<NBNode> node = renderer->getNimbrel(agent);
    EXPECT_TRUE(node);
    std::vector<NBVec4f> out(40 * 30);
    NBRendererOutput o;
    o.node = node.get();
    o.rect = NBRectMake4i(0, 0, 40, 30);
    o.format = kNBFormatRGBAFloat;
    // The bitmap draws straight into the vector's memory, with rows of 40 pixels and no padding,
    // so `out` must not be resized until rendering is done.
    o.bitmap = NBMakeRef<NBBitmap>(out.data(), sizeof(NBVec4f) * 40, o.rect, kNBFormatRGBAFloat);
    EXPECT_EQ(cpu->RenderNode(o), 0);
    // Hands the geode back so that its light filter can be examined after the render. The
    // reference keeps it alive when the world and renderer of this function are gone.
    if (keep)
        *keep = geode;
    return out;
}

// Two things are checked: that the light changes colour but not coverage, and that rendering
// leaves the geode's own light filter as it was set.
TEST(VxRenderInstance, ALitGeodeIsLitByACopyOfItsFilter)
{
    const std::vector<NBVec4f> plain = renderRed(false, Matrix());
    KWPtr<VxGeode> geode;
    const std::vector<NBVec4f> shown = renderRed(true, Matrix(), &geode);
    // Every covered pixel keeps its coverage; under the light the red stays
    // (N·L is about 1), towards the rectangle's corners it darkens.
    float brightest = 0, darkest = 1;
    // Only fully covered pixels count, since the empty ones around the rectangle would pull the
    // minimum to 0. If none were covered, `brightest` would stay 0 and the check after the loop
    // would fail.
    for (std::size_t i = 0; i < plain.size(); ++i) {
        ASSERT_EQ(shown[i].w, plain[i].w) << i;
        if (plain[i].w == 1.0f) {
            brightest = std::max(brightest, shown[i].x);
            darkest = std::min(darkest, shown[i].x);
        }
    }
    EXPECT_NEAR(brightest, 1.0f, 0.01f);
    // At a corner the light is about 11.2 units to the side and 20 in front, so N·L is 20 / 22.9,
    // about 0.87. That lies well inside the accepted 0.5 to 0.95, while the centre, straight below
    // the light, stays near 1.
    EXPECT_LT(darkest, 0.95f);
    EXPECT_GT(darkest, 0.5f);
    EXPECT_EQ(geode->getLightFilter()->rootTransform[0][0], 1.0) << "the geode's own filter is left alone";

    Matrix root;
    root[0][0] = -1; // mirrored
    // The pixels are not needed this time. `geode` now refers to the new render's geode, and a
    // filter written in place would show -1 in the next check.
    renderRed(true, root, &geode);
    EXPECT_EQ(geode->getLightFilter()->rootTransform[0][0], 1.0) << "only the copy takes the root transform";
}

} // namespace vxrenderinstance_test

namespace vxrenderinstance_test {

/// An equirectangular group hands its children to its own renderer's scene
/// when it is collected, in order; one without children hands nothing.
TEST(VxRenderInstance, EquirectangularGroupsHandTheirChildrenToTheirRenderer)
{
    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    camera->setCameraModel(kCameraModelFrame);
    camera->setAngleOfView(90);
    camera->setFilmback(KWVector2<double>(40, 30));
    KWPtr<Vx3DGroupForEquirect> filled =
        KWMakePtr<Vx3DGroupForEquirect>(KWPtr<const VxCamera>(camera), VxLightSet(), 64, 32);
    KWPtr<Vx3DGroupForEquirect> empty =
        KWMakePtr<Vx3DGroupForEquirect>(KWPtr<const VxCamera>(camera), VxLightSet(), 64, 32);
    KWPtr<VxSceneObject> first(KWPtr<VxGeode>(new VxGeode(KWPtr<VxImageSource>(new RedSource()))));
    KWPtr<VxSceneObject> second(KWPtr<VxGeode>(new VxGeode(KWPtr<VxImageSource>(new RedSource()))));
    filled->addChild(first);
    filled->addChild(second);
    KWPtr<VxGroup> world(new VxGroup());
    world->setLayerOrder(true);
    world->addChild(KWPtr<VxSceneObject>(filled));
    world->addChild(KWPtr<VxSceneObject>(empty));

    KWPtr<VxRenderer> renderer(new VxRenderer());
    renderer->setScene(KWPtr<VxSceneObject>(world));
    renderer->setCamera(KWPtr<VxCamera>(camera));
    VxRenderInstance instance(renderer.get(),
                              KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709));
    VxCollectState state;
    // Collected directly, without a full render, to look at the hand-over by itself. The empty
    // group goes first and must still end up with a scene: a group with no children, not a null
    // pointer.
    instance.collectEquirectGroup(empty.get(), state);
    instance.collectEquirectGroup(filled.get(), state);

    KWPtr<VxGroup> emptyScene;
    emptyScene = empty->getRenderer()->getScene();
    ASSERT_TRUE(emptyScene);
    EXPECT_EQ(emptyScene->numChildren(), 0);
    KWPtr<VxGroup> filledScene;
    filledScene = filled->getRenderer()->getScene();
    ASSERT_TRUE(filledScene);
    ASSERT_EQ(filledScene->numChildren(), 2);
    // Pointers are compared, so the renderer's scene must hold the very same objects in the order
    // they were added, not clones of them.
    EXPECT_EQ(filledScene->child(0), first);
    EXPECT_EQ(filledScene->child(1), second);
    // The children stay in the group too; the enclosing scene sees them only
    // through the group's geode.
    EXPECT_EQ(filled->numChildren(), 2);
}

/// In a render of the enclosing scene the group's geode is collected like
/// any other geode, in the children's place; a group without children adds
/// nothing, not even its geode.
TEST(VxRenderInstance, AnEquirectangularGroupsGeodeIsCollectedInTheEnclosingRender)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    camera->setCameraModel(kCameraModelFrame);
    camera->setAngleOfView(90);
    camera->setFilmback(KWVector2<double>(40, 30));
    KWPtr<Vx3DGroupForEquirect> filled =
        KWMakePtr<Vx3DGroupForEquirect>(KWPtr<const VxCamera>(camera), VxLightSet(), 64, 32);
    KWPtr<Vx3DGroupForEquirect> empty =
        KWMakePtr<Vx3DGroupForEquirect>(KWPtr<const VxCamera>(camera), VxLightSet(), 64, 32);
    KWPtr<VxGeode> child(new VxGeode(KWPtr<VxImageSource>(new RedSource())));
    filled->addChild(KWPtr<VxSceneObject>(child));
    KWPtr<VxGroup> world(new VxGroup());
    world->setLayerOrder(true);
    world->addChild(KWPtr<VxSceneObject>(filled));
    world->addChild(KWPtr<VxSceneObject>(empty));
    KWPtr<VxRenderer> renderer(new VxRenderer());
    renderer->setScene(KWPtr<VxSceneObject>(world));
    renderer->setCamera(KWPtr<VxCamera>(camera));

    VxRenderParameters p(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
    p.setNimbrelRenderer(cpu.get());
    KWRect<double> rect(0, 0, 40, 30);
    Matrix pixel;
    camera->calcFilmSpaceTransform(&rect, &pixel);
    VxAgent agent(p, &pixel, true);
    // The pull goes through an instance made here rather than through the renderer, so that the
    // objects it collected can be read from it afterwards.
    VxRenderInstance instance(renderer.get(), p.colorSpace);
    EXPECT_TRUE(instance.getNimbrel(agent));
    std::vector<VxGeode*> collected;
    for (int i = 0; i < instance.count(); ++i)
        if (auto* polygon = dynamic_cast<VxPolygonInstance*>(instance.at(i)))
            collected.push_back(polygon->getGeode());
    // Comparing the whole list covers three things at once: the filled group's geode is there
    // once, its child is not collected beside it, and the empty group's geode is absent.
    EXPECT_EQ(collected, (std::vector<VxGeode*>{filled->getGeode().get()}));
    // The geode's texture is the group's own renderer, which is itself an image source. This is
    // how the children's picture gets into the enclosing scene.
    EXPECT_EQ(filled->getGeode()->texture().get(), static_cast<VxImageSource*>(filled->getRenderer().get()));
    KWPtr<VxGroup> inner;
    inner = filled->getRenderer()->getScene();
    ASSERT_TRUE(inner);
    ASSERT_EQ(inner->numChildren(), 1);
    EXPECT_EQ(inner->child(0).get(), static_cast<VxSceneObject*>(child.get()));

    // The next pull of the same world hands the child over again, not a
    // second time: the group's image draws it once.
    VxRenderInstance again(renderer.get(), p.colorSpace);
    EXPECT_TRUE(again.getNimbrel(agent));
    // `inner` is the scene filled by the first pull. A second hand-over that merely appended to it
    // would make the count 2.
    ASSERT_EQ(inner->numChildren(), 1);
    EXPECT_EQ(inner->child(0).get(), static_cast<VxSceneObject*>(child.get()));
}

} // namespace vxrenderinstance_test
