// Layers under a perspective camera that run along the view axis or reach
// behind the eye: a floor turned about x, below the eye, drawn by the layer
// renderer. Each pixel is checked against a ray cast by hand from the eye
// through the pixel's point on the frame plane: the floor shows exactly where
// the ray meets the floor's rectangle in front of the near plane.

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxRenderer.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWColorSpaceCache.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <gtest/gtest.h>

#include <support/GLTestContext.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace vxperspectiveclip_test {

using Matrix = KWMatrix44Tmpl<double>;

constexpr int kSize = 80;
constexpr double kPi = 3.14159265358979323846;

/// An opaque white rectangle in object space.
class Card : public VxImageSource {
public:
    explicit Card(const KWRect<double>& r) : rect(r) { setImageSpace(kImageSpaceObject); }
    KWPtr<VxImageSource> clone() const override { return KWPtr<VxImageSource>(new Card(*this)); }
    int pixelTransformSupport(const VxRenderParameters&) override { return 0; }
    bool getBoundary(VxAgent&, KWRect<double>* out) override
    {
        if (out)
            *out = rect;
        return true;
    }
    NBRef<NBNode> getNimbrel(VxAgent&) override
    {
        NBRef<NBNode> crop(new NBCrop(static_cast<int>(rect.x), static_cast<int>(rect.y),
                                      static_cast<int>(rect.x + rect.width), static_cast<int>(rect.y + rect.height)));
        crop->SetInput(0, NBRef<NBNode>(new NBSolidColor(1, 1, 1, 1)));
        return crop;
    }
    KWRect<double> rect;
};

/// A floor of side `side` turned by `degrees` about x (−90: lying flat, its
/// plane holding the view axis), its centre at (0, −20, z); the camera's
/// frame plane is z = 0 with the eye 40 in front of it (z = 40).
struct Floor {
    double degrees;
    double z;
    double side = 80;
    const char* what;
};

Matrix floorTransform(const Floor& f)
{
    Matrix m;
    m.leftRotate(f.degrees * kPi / 180.0, Matrix::kXAxis);
    m.leftTranslate(0, -20, f.z);
    return m;
}

struct Render {
    std::vector<NBVec4f> pixels;
    int status = -1;
    Matrix pixel; // film to pixels
    KWPtr<VxSimpleCamera> camera;
};

struct Way {
    bool smoothEdges = false;
    bool projected = false;
    /// The renderer rasterises layer edges: the agent continues the image's
    /// edge pixels over the plane and cuts it to the outline itself.
    bool rasterized = false;
    /// The geode allows its image to be cropped to its outline (the ground
    /// grid does not).
    bool cropAllowed = true;
};

Render render(const Floor& f, NBRenderer* nb, const Way& way)
{
    Render r;
    KWPtr<VxGroup> world(new VxGroup());
    world->setLayerOrder(false);
    const double h = f.side / 2;
    KWPtr<VxGeode> g(new VxGeode(KWPtr<VxImageSource>(new Card(KWRect<double>(-h, -h, f.side, f.side)))));
    g->elementID[0] = 1;
    g->transform = floorTransform(f);
    g->setSmoothEdges(way.smoothEdges); // rasterised edges: the agent crops to the outline itself
    g->allowCrop = way.cropAllowed;
    r.camera = KWPtr<VxSimpleCamera>(new VxSimpleCamera());
    r.camera->setCameraModel(kCameraModelFrame);
    r.camera->setAngleOfView(90);
    r.camera->setFilmback(KWVector2<double>(kSize, kSize));
    if (way.projected) {
        // A 3-D group of its own camera inside the scene, flattened onto the
        // frame plane, which the render's camera sees 1:1: the same picture.
        KWPtr<VxGroup> group(new VxGroup());
        group->setLayerOrder(false);
        group->addChild(KWPtr<VxSceneObject>(g));
        KWPtr<VxSimpleCamera> own(new VxSimpleCamera());
        own->setCameraModel(kCameraModelFrame);
        own->setAngleOfView(90);
        own->setFilmback(KWVector2<double>(kSize, kSize));
        group->setCamera(KWPtr<VxCamera>(own));
        world->addChild(KWPtr<VxSceneObject>(group));
    } else {
        world->addChild(KWPtr<VxSceneObject>(g));
    }
    KWPtr<VxRenderer> renderer(new VxRenderer());
    renderer->setScene(KWPtr<VxSceneObject>(world));
    renderer->setCamera(KWPtr<VxCamera>(r.camera));

    VxRenderParameters p(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
    p.setNimbrelRenderer(nb);
    p.setRasterizeEdges(way.rasterized);
    KWRect<double> rect(0, 0, kSize, kSize);
    r.camera->calcFilmSpaceTransform(&rect, &r.pixel);
    VxAgent agent(p, &r.pixel, true);
    NBRef<NBNode> node = renderer->getNimbrel(agent);
    r.pixels.assign(std::size_t(kSize) * kSize, NBVec4f{});
    if (!node) {
        r.status = 0; // nothing to draw: every pixel clear
        return r;
    }
    NBRendererOutput o;
    o.node = node.get();
    o.rect = NBRectMake4i(0, 0, kSize, kSize);
    o.format = kNBFormatRGBAFloat;
    o.bitmap = NBMakeRef<NBBitmap>(r.pixels.data(), sizeof(NBVec4f) * kSize, o.rect, kNBFormatRGBAFloat);
    r.status = nb->RenderNode(o);
    return r;
}

/// How much of the floor the ray through pixel point (x, y) finds: 1 when
/// it meets the rectangle in front of the near plane, 0 when it misses, −1
/// near an edge (within `margin` pixels' worth of object space, or of the
/// near plane), where anti-aliasing decides.
int expected(const Render& r, const Floor& f, double x, double y)
{
    // The pixel's point on the frame plane z = 0, in world space.
    const Matrix toPixel = r.pixel * r.camera->localToFilmMatrix();
    Matrix toFrame;
    if (!toFrame.planarInverseZ(toPixel, 0.0))
        return -1;
    const KWVector4<double> q = toFrame.transform(KWVector4<double>(x, y, 0, 1));
    const KWVector3<double> onFrame(q.x / q.w, q.y / q.w, 0);
    const KWVector3<double> eye(0, 0, 40);
    const KWVector3<double> dir = onFrame - eye;
    // The floor's plane: its normal and a point.
    const Matrix m = floorTransform(f);
    Matrix inverse;
    inverse.invert(m, 0.0);
    const KWVector4<double> plane = inverse.transform_row(KWVector4<double>(0, 0, 1, 0));
    const double facing = plane.x * dir.x + plane.y * dir.y + plane.z * dir.z;
    if (facing == 0.0)
        return 0;
    const double s = -(plane.x * eye.x + plane.y * eye.y + plane.z * eye.z + plane.w) / facing;
    const double depth = s * 40.0; // distance along the view axis (dir.z = −40)
    const double nearPlane = r.camera->getNearPlane();
    if (s <= 0 || depth < nearPlane)
        return depth < nearPlane && depth > 0.5 * nearPlane ? -1 : 0;
    const KWVector3<double> hit = eye + dir * s;
    const KWVector3<double> object = inverse.transform(hit);
    // One pixel of the frame is `depth / 40` across at the hit, more along a
    // slanted floor: allow two.
    const double slack = 2.0 * depth / 40.0 / std::max(std::fabs(facing) / dir.length(), 0.05);
    const double h = f.side / 2;
    const double inside = std::min(h - std::fabs(object.x), h - std::fabs(object.y));
    if (std::fabs(inside) < slack)
        return -1;
    return inside > 0 ? 1 : 0;
}

void checkFloor(const Floor& f, NBRenderer* nb, const Way& way)
{
    SCOPED_TRACE(f.what);
    SCOPED_TRACE(way.smoothEdges ? "smooth edges" : "plain edges");
    SCOPED_TRACE(way.projected ? "in a 3-D group of its own camera" : "in the render's world");
    SCOPED_TRACE(way.rasterized ? "edges rasterised" : "edges not rasterised");
    SCOPED_TRACE(way.cropAllowed ? "cropping allowed" : "cropping not allowed");
    const Render r = render(f, nb, way);
    ASSERT_EQ(r.status, 0) << "the render succeeds";
    int covered = 0, wrong = 0;
    std::ostringstream where;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const int want = expected(r, f, x + 0.5, y + 0.5);
            if (want < 0)
                continue;
            const float a = r.pixels[std::size_t(y) * kSize + x].w;
            covered += want;
            if (std::fabs(a - float(want)) > 0.02f) {
                if (wrong++ < 6)
                    where << " (" << x << ", " << y << "): " << a << " not " << want;
            }
        }
    EXPECT_GT(covered, 200) << "the floor fills a good part of the frame";
    EXPECT_EQ(wrong, 0) << where.str();
    if (wrong && std::getenv("PLEXA_DUMP_CLIP")) {
        std::string map;
        for (int y = kSize - 1; y >= 0; y -= 2) {
            for (int x = 0; x < kSize; x += 2) {
                const int want = expected(r, f, x + 0.5, y + 0.5);
                const float a = r.pixels[std::size_t(y) * kSize + x].w;
                map += want < 0 ? (a > 0.5f ? '+' : '-') : (a > 0.5f ? (want ? '#' : 'X') : (want ? 'o' : '.'));
            }
            map += '\n';
        }
        std::printf("%s\n%s", f.what, map.c_str());
    }
}

const Floor kFloors[] = {
    {-90.0, -40.0, 80, "lying flat before the eye"},
    {-90.0, 20.0, 80, "lying flat, its near part behind the eye"},
    {-89.4, -40.0, 80, "all but flat"},
    {-89.4, 20.0, 80, "all but flat, reaching behind the eye"},
    {-80.0, 0.0, 120, "steep, crossing the eye plane"},
    {-60.0, -20.0, 160, "turned, its near edge behind the eye"},
    {-30.0, -20.0, 80, "turned a little, all in front"},
    // Far edges 2.5, 1 and 0.6 pixels below the horizon: the warp's rows at
    // the horizon map to points without end.
    {-90.0, 20.0, 600, "large, lying flat, reaching behind the eye"},
    {-90.0, 20.0, 1600, "huge, lying flat, reaching behind the eye"},
    {-89.4, 20.0, 1600, "huge, all but flat, reaching behind the eye"},
};

TEST(VxPerspectiveClip, FloorsAlongTheViewAxisShowWhereRaysMeetThem)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    for (const Floor& f : kFloors)
        for (bool smooth : {false, true})
            for (bool projected : {false, true})
                for (bool rasterized : {false, true})
                    checkFloor(f, cpu.get(), Way{smooth, projected, rasterized});
}

TEST(VxPerspectiveClip, AFloorThatMayNotBeCroppedIsStillCutAtTheEye)
{
    // A geode that does not allow cropping (the ground grid) keeps the cut
    // at the near plane when it reaches behind the eye: what lies behind the
    // eye never shows, whichever way the edges are drawn.
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    int behind = 0;
    for (const Floor& f : kFloors) {
        if (std::string(f.what).find("behind the eye") == std::string::npos)
            continue;
        ++behind;
        for (bool smooth : {false, true})
            for (bool rasterized : {false, true})
                checkFloor(f, cpu.get(), Way{smooth, false, rasterized, false});
    }
    EXPECT_EQ(behind, 6);
}

class VxPerspectiveClipGL : public plexa::test::GLContextTest {};

TEST_F(VxPerspectiveClipGL, FloorsAlongTheViewAxisShowWhereRaysMeetThem)
{
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    for (const Floor& f : kFloors)
        for (bool projected : {false, true})
            for (bool rasterized : {false, true})
                checkFloor(f, gl.get(), Way{false, projected, rasterized});
    EXPECT_EQ(gl->GetLastStats().tilePathPages, 0) << "every page drawn by GL";
}

} // namespace vxperspectiveclip_test
