// The golden picture of extruded text drawn through the meshes' GL buffers
// on Mesa's llvmpipe: "A8O" of DejaVu Sans, depth 20, a round front bevel
// 3 wide and 3 deep, a square back, each facet in its own colour, turned
// 25 degrees about y and then 20 about x, under GL's default light with a
// depth buffer and back faces culled. Checked independently on the
// processor: the same triangles lit, culled and depth-tested by hand.

#include <Vantrix/VxContext.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxPolyMesh.h>
#include <Vantrix/VxTextExtrusion.h>

#include "support/GLTestContext.h"
#include "support/GoldenImage.h"

#include <kernwell/KWBitmap.h>

#include <rasterine/GLConstants.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vxtextextrusiongolden_test {

namespace GLe = Rasterine::GLenums;

// The 2 : 1 shape must match the view that makeScene computes, or the picture would be stretched.
constexpr int kWidth = 320;
constexpr int kHeight = 160;
// Looked up by a mesh's facet index, 0 to 4.
const KWVector4<float> kFacetColour[5] = {{0.95f, 0.80f, 0.25f, 1}, {0.90f, 0.35f, 0.20f, 1},
                                          {0.25f, 0.50f, 0.90f, 1}, {0.55f, 0.30f, 0.75f, 1},
                                          {0.40f, 0.75f, 0.40f, 1}};

struct Placed {
    VxPolyMesh* mesh;
    KWMatrix44Tmpl<double> modelView;
};

// Matrices act on column vectors, so in rx * ry the turn about y comes first. The point (1, 0, 0)
// goes to about (0.906, 0, -0.423) and then to (0.906, 0.145, -0.397).
KWMatrix44Tmpl<double> turn()
{
    const double a = 25 * M_PI / 180, b = 20 * M_PI / 180;
    const KWMatrix44Tmpl<double> ry(std::cos(a), 0, std::sin(a), 0, 0, 1, 0, 0, -std::sin(a), 0, std::cos(a), 0, 0, 0,
                                    0, 1);
    const KWMatrix44Tmpl<double> rx(1, 0, 0, 0, 0, std::cos(b), -std::sin(b), 0, 0, std::sin(b), std::cos(b), 0, 0, 0,
                                    0, 1);
    return rx * ry;
}

// The text's meshes with their model-views: the turn after each glyph's
// pen translation (the mesh group's scale is 1 at 72 points).
struct Scene {
    // Keeps the whole tree alive; the mesh pointers below are valid only as long as this is held,
    // so the two must travel together.
    KWPtr<VxSceneObject> text;
    std::vector<Placed> meshes;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0; // the view, in eye coordinates
};

Scene makeScene()
{
    VxExtrusionParameters p;
    p.profile.build(3, 0, 3, 0, kVxExtrusionRound, kVxExtrusionSquare, 20, 0);
    Scene scene;
    scene.text = vxExtrudeText("DejaVuSans", 72, KWString("A8O"), p);
    auto* line = dynamic_cast<VxGroup*>(scene.text.get());
    EXPECT_TRUE(line);
    if (!line)
        return scene;
    EXPECT_EQ(line->numChildren(), 3);
    bool any = false;
    // The tree has three levels: the line holds a group per glyph, whose first child is the group
    // of that glyph's meshes. Three glyphs with a back, a side, a bevel and a front each give the
    // 12 meshes the tests expect.
    for (int g = 0; g < line->numChildren(); ++g) {
        auto* placed = dynamic_cast<VxGroup*>(line->child(g).get());
        auto* meshes = dynamic_cast<VxGroup*>(placed->child(0).get());
        // Applied from right to left: the mesh group's own transform, the pen position, then the
        // turn.
        const KWMatrix44Tmpl<double> m = turn() * placed->transform * meshes->transform;
        for (int i = 0; i < meshes->numChildren(); ++i) {
            auto* mesh = dynamic_cast<VxPolyMesh*>(meshes->child(i).get());
            scene.meshes.push_back({mesh, m});
            for (std::uint32_t k = 0; k < mesh->numPoints(); ++k) {
                const KWVector3<float>& q = mesh->point(k);
                const KWVector3<double> e = m.transform(KWVector3<double>(q.x, q.y, q.z));
                // The first point seeds the bounds; starting from the zeros would pull the origin
                // into the box even when the text lies away from it.
                if (!any) {
                    scene.x0 = scene.x1 = e.x;
                    scene.y0 = scene.y1 = e.y;
                    any = true;
                }
                scene.x0 = std::min(scene.x0, e.x);
                scene.x1 = std::max(scene.x1, e.x);
                scene.y0 = std::min(scene.y0, e.y);
                scene.y1 = std::max(scene.y1, e.y);
            }
        }
    }
    // Centred, 2 : 1, with a margin.
    const double cx = (scene.x0 + scene.x1) / 2, cy = (scene.y0 + scene.y1) / 2;
    // This is half the view's width, and the view's full height equals it. Extents of 200 by 60
    // give max(100, 60) * 1.08 = 108, a view of 216 by 108; extents of 100 by 80 give max(50, 80)
    // * 1.08 = 86.4, so there the height decides.
    const double half = std::max((scene.x1 - scene.x0) / 2, scene.y1 - scene.y0) * 1.08;
    scene.x0 = cx - half;
    scene.x1 = cx + half;
    scene.y0 = cy - half / 2;
    scene.y1 = cy + half / 2;
    return scene;
}

std::string goldenPath() { return std::string(PLEXA_VANTRIX_TEST_DATA_DIR "/golden/extruded-A8O-DejaVuSans.png"); }

// Expects tightly packed rows, top row first. Copying row by row lets the bitmap have its own row
// stride.
std::shared_ptr<KWBitmap> bitmapOf(const std::vector<unsigned char>& topDown)
{
    auto bitmap = std::make_shared<KWBitmap>(kWidth, kHeight, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false);
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(bitmap->getRowAddress(y), &topDown[std::size_t(y) * kWidth * 4], std::size_t(kWidth) * 4);
    return bitmap;
}

class VxTextExtrusionGoldenGL : public plexa::test::GLContextTest {};

TEST_F(VxTextExtrusionGoldenGL, ExtrudedTextDrawnThroughTheMeshBuffers)
{
    const Scene scene = makeScene();
    ASSERT_EQ(scene.meshes.size(), 12u);
    Rasterine::GL gl;
    plexa::test::OffscreenTarget target(gl, kWidth, kHeight);
    target.bind(gl);
    gl.viewport(0, 0, kWidth, kHeight);
    gl.clearColor(0, 0, 0, 0);
    gl.clear(GLe::kColorBufferBit | GLe::kDepthBufferBit);
    gl.enable(GLe::kDepthTest);
    gl.enable(GLe::kLighting); // GL_LIGHTING with light 0 as GL makes it
    gl.enable(GLe::kLight0);
    gl.enable(GLe::kColorMaterial); // GL_COLOR_MATERIAL: the colour is the material's
    gl.enable(GLe::kCullFace); // GL_CULL_FACE: back faces
    gl.matrixMode(GLe::kProjection);
    gl.loadIdentity();
    // Eye space looks down -z, so the range -1000 to 1000 keeps geometry on both sides of the eye
    // plane, and a greater eye z is nearer the viewer.
    gl.ortho(scene.x0, scene.x1, scene.y0, scene.y1, -1000, 1000);
    gl.matrixMode(GLe::kModelview);
    for (const Placed& p : scene.meshes) {
        // GL reads matrices column by column, so element (r, c) goes to 4 * c + r; the x
        // translation at (0, 3) lands in slot 12.
        double columns[16];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                columns[4 * c + r] = p.modelView(r, c);
        gl.loadMatrixd(columns);
        VxContext context;
        context.transform = p.modelView;
        // The clamp keeps the facet index inside the five colours. The colour has to be set before
        // the draw that uses it.
        p.mesh->setColor(kFacetColour[std::clamp(static_cast<int>(p.mesh->index()), 0, 4)]);
        p.mesh->draw(context);
    }
    gl.disable(GLe::kDepthTest);
    gl.disable(GLe::kLighting);
    gl.disable(GLe::kLight0);
    gl.disable(GLe::kColorMaterial);
    gl.disable(GLe::kCullFace);
    std::vector<unsigned char> pixels(std::size_t(kWidth) * kHeight * 4);
    gl.readPixels(0, 0, kWidth, kHeight, GLe::kRGBA, GLe::kUnsignedByte, pixels.data());
    ASSERT_EQ(gl.getError(), 0u);
    std::vector<unsigned char> topDown(pixels.size());
    // GL returns the bottom row first while the golden is stored from the top, so row 0 is taken
    // from row 159.
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(&topDown[std::size_t(y) * kWidth * 4], &pixels[std::size_t(kHeight - 1 - y) * kWidth * 4],
                    std::size_t(kWidth) * 4);
    plexa::test::expectGoldenImage(bitmapOf(topDown), goldenPath(), "extruded text on GL");
}

// A small software rasteriser draws the same scene without GL: it lights each vertex, drops back
// faces, fills the pixels whose centres are covered and keeps the nearest surface. The result is
// compared with the stored golden, which the GL test writes, so the two tests check each other's
// idea of the picture.
TEST(VxTextExtrusionGolden, SameTrianglesLitCulledAndDepthTestedByHand)
{
    const Scene scene = makeScene();
    ASSERT_EQ(scene.meshes.size(), 12u);
    std::vector<float> colour(std::size_t(kWidth) * kHeight * 4, 0.0f);
    // Depth holds eye z, where greater is nearer, so a hugely negative start lets the first
    // surface at a pixel win.
    std::vector<double> depth(std::size_t(kWidth) * kHeight, -1e300);
    for (const Placed& p : scene.meshes) {
        VxPolyMesh& mesh = *p.mesh;
        const KWVector4<float>& base = kFacetColour[std::clamp(static_cast<int>(mesh.index()), 0, 4)];
        const KWMatrix44Tmpl<double>& m = p.modelView;
        for (std::uint32_t t = 0; t < mesh.numTriangles(); ++t) {
            const VxPolyMesh::Triangle tri = mesh.triangle(t);
            std::array<std::array<double, 3>, 3> w{};
            std::array<std::array<float, 3>, 3> c{};
            for (int k = 0; k < 3; ++k) {
                const auto index = static_cast<std::uint32_t>(tri.index[k]);
                const KWVector3<float>& q = mesh.point(index);
                const KWVector3<float>& n = mesh.normal(index);
                const KWVector3<double> e = m.transform(KWVector3<double>(q.x, q.y, q.z));
                // The model-view turns without scaling: normals turn with it.
                const double nz = m(2, 0) * n.x + m(2, 1) * n.y + m(2, 2) * n.z;
                // Scene ambient 0.2 plus light 0's diffuse along +z.
                const float f = static_cast<float>(0.2 + std::max(nz, 0.0));
                // Clipping happens at the vertex, before interpolation, as in GL's fixed-function
                // lighting. A front face turned straight to the viewer has f = 1.2: its red 0.95
                // becomes 1.14 and is cut to 1, its blue 0.25 becomes 0.30.
                c[k] = {std::min(1.0f, base.x * f), std::min(1.0f, base.y * f), std::min(1.0f, base.z * f)};
                // Maps eye x and y to pixels, with y flipped so that rows count from the top; z
                // stays in eye units for the depth test.
                w[k] = {(e.x - scene.x0) / (scene.x1 - scene.x0) * kWidth,
                        (scene.y1 - e.y) / (scene.y1 - scene.y0) * kHeight, e.z};
            }
            // Front faces run counter-clockwise with y up: clockwise in rows.
            const double area = (w[1][0] - w[0][0]) * (w[2][1] - w[0][1]) - (w[1][1] - w[0][1]) * (w[2][0] - w[0][0]);
            // Written as a negation so that triangles of zero area are dropped along with back
            // faces, which also keeps the divisions by area below defined.
            if (!(area < 0))
                continue;
            // The triangle's bounding box is clipped to the image; one that lies wholly outside
            // gives an empty loop.
            const int xa = std::max(0, static_cast<int>(std::floor(std::min({w[0][0], w[1][0], w[2][0]}))));
            const int xb = std::min(kWidth - 1, static_cast<int>(std::ceil(std::max({w[0][0], w[1][0], w[2][0]}))));
            const int ya = std::max(0, static_cast<int>(std::floor(std::min({w[0][1], w[1][1], w[2][1]}))));
            const int yb = std::min(kHeight - 1, static_cast<int>(std::ceil(std::max({w[0][1], w[1][1], w[2][1]}))));
            for (int y = ya; y <= yb; ++y)
                for (int x = xa; x <= xb; ++x) {
                    const double px = x + 0.5, py = y + 0.5;
                    // Barycentric weights at the pixel centre. The area is negative here, so
                    // dividing by it makes the weights of inside points positive. With corners (0,
                    // 0), (0, 4) and (4, 0) the area is -16, and the centre (0.5, 0.5) gets 0.75,
                    // 0.125 and 0.125.
                    const double l0 = ((w[1][0] - px) * (w[2][1] - py) - (w[1][1] - py) * (w[2][0] - px)) / area;
                    const double l1 = ((w[2][0] - px) * (w[0][1] - py) - (w[2][1] - py) * (w[0][0] - px)) / area;
                    const double l2 = 1 - l0 - l1;
                    // A weight of exactly 0 counts as inside, so a centre on a shared edge is
                    // tried by both triangles; the strict depth test then keeps the first when
                    // they tie.
                    if (l0 < 0 || l1 < 0 || l2 < 0)
                        continue;
                    const double z = l0 * w[0][2] + l1 * w[1][2] + l2 * w[2][2];
                    const std::size_t i = std::size_t(y) * kWidth + x;
                    if (!(z > depth[i]))
                        continue;
                    depth[i] = z;
                    // Plain linear blending is exact because the projection is orthographic and
                    // there is no perspective divide.
                    for (int k = 0; k < 3; ++k)
                        colour[4 * i + k] =
                            static_cast<float>(l0 * c[0][k] + l1 * c[1][k] + l2 * c[2][k]);
                    // Covered pixels become opaque; the others keep the transparent black that the
                    // GL test clears to.
                    colour[4 * i + 3] = 1;
                }
        }
    }
    if (plexa::test::updatingGoldenImages())
        return; // the GL render is the golden
    const std::shared_ptr<KWBitmap> want = plexa::test::readGoldenImage(goldenPath());
    ASSERT_TRUE(want) << goldenPath();
    ASSERT_EQ(want->getWidth(), kWidth);
    ASSERT_EQ(want->getHeight(), kHeight);
    // Rasterisers differ along edges: the mean difference stays below 0.5 of
    // 255, and at most 0.5 % of the pixels differ by more than 24 in a
    // channel.
    double sum = 0;
    int far = 0;
    for (int y = 0; y < kHeight; ++y) {
        const unsigned char* row = want->getRowAddress(y);
        for (int x = 0; x < kWidth; ++x) {
            int worst = 0;
            for (int k = 0; k < 4; ++k) {
                const int got = static_cast<int>(std::lround(255 * colour[4 * (std::size_t(y) * kWidth + x) + k]));
                const int d = std::abs(got - row[4 * x + k]);
                sum += d;
                worst = std::max(worst, d);
            }
            // The comparison adds 1 for a pixel whose worst channel is off by more than 24, so a
            // pixel counts once however many channels differ.
            far += worst > 24;
        }
    }
    // The mean runs over all four channels of every pixel, background included: 4 * 320 * 160 =
    // 204800 values. The limit on far pixels works out at 51200 / 200 = 256.
    const double mean = sum / (4.0 * kWidth * kHeight);
    EXPECT_LT(mean, 0.5);
    EXPECT_LE(far, kWidth * kHeight / 200) << "mean difference " << mean;
}

} // namespace vxtextextrusiongolden_test
