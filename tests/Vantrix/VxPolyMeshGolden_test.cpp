// The golden picture of the primitives drawn through their GL buffers on
// Mesa's llvmpipe: the five regular polyhedra, a superquadric (exponents
// 0.5, 0.5, 1) and a mirrored tetrahedron, lit by GL's default light with
// back faces culled. Checked independently on the processor: the same
// triangles lit and culled by hand (GL's fixed-function sums for that
// light) and filled into a drawing node, against the same golden.

#include <Vantrix/VxContext.h>
#include <Vantrix/VxPolyMesh.h>

#include "support/GLTestContext.h"
#include "support/GoldenImage.h"

#include <kernwell/KWBitmap.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/nodes/NBGLNode.h>

#include <rasterine/GLConstants.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vxpolymeshgolden_test {

namespace GLe = Rasterine::GLenums;

// Four columns and two rows of 64-pixel cells make a picture of 256 by 128. Seven cells are used
// and the eighth stays background.
constexpr int kCell = 64;
constexpr int kWidth = 4 * kCell;
constexpr int kHeight = 2 * kCell;
// Half the width of the square each cell shows. It must exceed the farthest corner, the
// tetrahedron's at about 1.414, in whatever direction it is turned. One pixel covers 3.2 / 64 =
// 0.05 units.
constexpr double kHalfView = 1.6;
const KWVector4<float> kColour(0.8f, 0.6f, 0.4f, 1.0f);

// The mesh is shared with the primitive caches, so the plain and the mirrored tetrahedron are one
// object and only the flag tells the cells apart.
struct Cell {
    KWPtr<VxPolyMesh> mesh;
    bool mirrored;
};

// The position in this list fixes the place in the picture, column i % 4 and row i / 4, so
// reordering the entries changes the golden.
std::vector<Cell> cells()
{
    return {{VxPolyMesh::polyhedron(4), false},
            {VxPolyMesh::polyhedron(6), false},
            {VxPolyMesh::polyhedron(8), false},
            {VxPolyMesh::polyhedron(12), false},
            {VxPolyMesh::polyhedron(20), false},
            {VxPolyMesh::superquadric(KWVector3<double>(1, 1, 1), KWVector3<double>(0.5, 0.5, 1), 24), false},
            {VxPolyMesh::polyhedron(4), true}};
}

// The model-view of every cell (rows): turned 35° about x after 25° about
// y, mirrored in x for the mirrored cell.
KWMatrix44Tmpl<double> modelView(bool mirrored)
{
    const double a = 25 * M_PI / 180, b = 35 * M_PI / 180;
    const KWMatrix44Tmpl<double> ry(std::cos(a), 0, std::sin(a), 0, 0, 1, 0, 0, -std::sin(a), 0, std::cos(a), 0, 0, 0,
                                    0, 1);
    const KWMatrix44Tmpl<double> rx(1, 0, 0, 0, 0, std::cos(b), -std::sin(b), 0, 0, std::sin(b), std::cos(b), 0, 0, 0,
                                    0, 1);
    // The right-hand factor acts on a point first, so the turn about y comes before the one about
    // x. The mirror below is multiplied on the right for the same reason: it flips the mesh's own
    // x before any turning.
    KWMatrix44Tmpl<double> m = rx * ry;
    if (mirrored)
        m = m * KWMatrix44Tmpl<double>(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return m;
}

std::shared_ptr<KWBitmap> bitmapOf(const std::vector<unsigned char>& topDown)
{
    // Rows are copied one by one through getRowAddress, so the bitmap's row stride may differ from
    // the tightly packed source.
    auto bitmap = std::make_shared<KWBitmap>(kWidth, kHeight, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false);
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(bitmap->getRowAddress(y), &topDown[std::size_t(y) * kWidth * 4], std::size_t(kWidth) * 4);
    return bitmap;
}

std::string goldenPath() { return std::string(PLEXA_VANTRIX_TEST_DATA_DIR "/golden/primitives.png"); }

class VxPolyMeshGoldenGL : public plexa::test::GLContextTest {};

TEST_F(VxPolyMeshGoldenGL, PrimitivesDrawnThroughTheirBuffers)
{
    Rasterine::GL gl;
    plexa::test::OffscreenTarget target(gl, kWidth, kHeight);
    target.bind(gl);
    // Clears to zero in alpha too, matching the zeroed memory that the hand-lit picture starts
    // from.
    gl.clearColor(0, 0, 0, 0);
    gl.clear(GLe::kColorBufferBit);
    gl.enable(GLe::kLighting); // GL_LIGHTING with light 0 as GL makes it
    gl.enable(GLe::kLight0);
    gl.enable(GLe::kColorMaterial); // GL_COLOR_MATERIAL: the colour is the material's
    // Culling does the hiding here, as this test turns on no depth test: on convex shapes the
    // front faces do not cover one another.
    gl.enable(GLe::kCullFace); // GL_CULL_FACE: back faces
    const std::vector<Cell> all = cells();
    for (std::size_t i = 0; i < all.size(); ++i) {
        // GL counts viewport rows from the bottom, so the upper row of cells starts at y = 64.
        // Cell 5, for example, lies at x = 64, y = 0.
        gl.viewport(int(i % 4) * kCell, (1 - int(i / 4)) * kCell, kCell, kCell);
        gl.matrixMode(GLe::kProjection);
        gl.loadIdentity();
        gl.ortho(-kHalfView, kHalfView, -kHalfView, kHalfView, -10, 10);
        gl.matrixMode(GLe::kModelview);
        const KWMatrix44Tmpl<double> m = modelView(all[i].mirrored);
        // GL takes matrices column by column, so element (r, c) goes to slot 4 * c + r; m(0, 1)
        // lands in slot 4.
        double columns[16];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                columns[4 * c + r] = m(r, c);
        gl.loadMatrixd(columns);
        VxContext context;
        // The draw needs the transform here as well as in GL, because it turns the winding
        // according to the context's matrix. Without it the mirrored tetrahedron would have its
        // front faces culled.
        context.transform = m;
        all[i].mesh->setColor(kColour);
        all[i].mesh->draw(context);
        // Puts the colour back, since the cached mesh outlives this test.
        all[i].mesh->setColor(KWVector4<float>(0, 0, 0, 1));
    }
    gl.disable(GLe::kLighting);
    gl.disable(GLe::kLight0);
    gl.disable(GLe::kColorMaterial);
    gl.disable(GLe::kCullFace);
    std::vector<unsigned char> pixels(std::size_t(kWidth) * kHeight * 4);
    gl.readPixels(0, 0, kWidth, kHeight, GLe::kRGBA, GLe::kUnsignedByte, pixels.data());
    ASSERT_EQ(gl.getError(), 0u);
    std::vector<unsigned char> topDown(pixels.size());
    // readPixels returns the bottom row first, while the bitmap starts at the top: row 0 is taken
    // from row 127.
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(&topDown[std::size_t(y) * kWidth * 4], &pixels[std::size_t(kHeight - 1 - y) * kWidth * 4],
                    std::size_t(kWidth) * 4);
    plexa::test::expectGoldenImage(bitmapOf(topDown), goldenPath(), "primitives on GL");
}

TEST(VxPolyMeshGolden, SameTrianglesLitAndCulledByHand)
{
    NBRef<NBGLNode> node = NBMakeRef<NBGLNode>();
    node->nbglClear();
    const std::vector<Cell> all = cells();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const VxPolyMesh& mesh = *all[i].mesh;
        const KWMatrix44Tmpl<double> m = modelView(all[i].mirrored);
        // Rows count downwards in this picture, so cell row 0 starts at y = 0 without the turn the
        // GL viewport needs.
        const double x0 = double(i % 4) * kCell, y0 = double(i / 4) * kCell;
        for (std::uint32_t t = 0; t < mesh.numTriangles(); ++t) {
            const VxPolyMesh::Triangle tri = const_cast<VxPolyMesh&>(mesh).triangle(t);
            std::array<std::array<double, 2>, 3> window{};
            std::array<NBVec4f, 3> colour{};
            for (int k = 0; k < 3; ++k) {
                const auto index = static_cast<std::uint32_t>(tri.index[k]);
                const KWVector3<float>& p = const_cast<VxPolyMesh&>(mesh).point(index);
                const KWVector3<float>& n = const_cast<VxPolyMesh&>(mesh).normal(index);
                const KWVector3<double> eye = m.transform(KWVector3<double>(p.x, p.y, p.z));
                // The model-view is orthogonal: normals turn with it.
                const double nz = m(2, 0) * n.x + m(2, 1) * n.y + m(2, 2) * n.z;
                // Scene ambient 0.2 plus light 0's diffuse along +z.
                const float f = static_cast<float>(0.2 + std::max(nz, 0.0));
                // Each colour part is capped at 1, as GL does. A normal straight towards the
                // viewer gives f = 1.2 and a red of 0.96; one turned away keeps the ambient 0.2
                // and a red of 0.16.
                colour[static_cast<std::size_t>(k)] = NBVec4f{std::min(1.0f, kColour.x * f), std::min(1.0f, kColour.y * f),
                                                              std::min(1.0f, kColour.z * f), 1.0f};
                // Maps -1.6 to 1.6 onto the 64 pixels of the cell, with y turned over: eye x = 0.8
                // lands 48 pixels from the left edge, and eye y = 1.6 on the top row.
                window[static_cast<std::size_t>(k)] = {x0 + (eye.x + kHalfView) / (2 * kHalfView) * kCell,
                                                       y0 + kCell - (eye.y + kHalfView) / (2 * kHalfView) * kCell};
            }
            // Front faces run counter-clockwise with y up, clockwise in these
            // rows; a mirrored mesh turns the winding round.
            const double area = (window[1][0] - window[0][0]) * (window[2][1] - window[0][1]) -
                                (window[1][1] - window[0][1]) * (window[2][0] - window[0][0]);
            // The corners (0, 64), (20, 64), (0, 44) run counter-clockwise as seen and give 20 *
            // -20 = -400, a front face. A triangle seen edge-on has area 0 and is dropped in
            // either case.
            const bool front = all[i].mirrored ? area > 0 : area < 0;
            if (!front)
                continue;
            node->nblBegin(NBGLNode::kTriangles);
            for (int k = 0; k < 3; ++k) {
                const NBVec4f& c = colour[static_cast<std::size_t>(k)];
                // The colour is set before its vertex and applies to it, so the lighting is worked
                // out at the corners and blended across the triangle.
                node->nblColor4f(c.x, c.y, c.z, c.w);
                node->nblVertex2f(static_cast<float>(window[static_cast<std::size_t>(k)][0]),
                                  static_cast<float>(window[static_cast<std::size_t>(k)][1]));
            }
            node->nblEnd();
        }
    }
    // Starts as zeros, the same background as the GL clear. The bitmap below draws into this
    // memory, so the vector is declared first and outlives it.
    std::vector<unsigned char> topDown(std::size_t(kWidth) * kHeight * 4);
    NBRef<NBCPURenderer> cpu = NBMakeRef<NBCPURenderer>();
    NBRendererOutput out;
    out.node = node.get();
    out.rect = NBRectMake4i(0, 0, kWidth, kHeight);
    out.format = kNBFormatRGBA8;
    out.bitmap = NBMakeRef<NBBitmap>(topDown.data(), std::size_t(kWidth) * 4, out.rect, kNBFormatRGBA8);
    ASSERT_EQ(cpu->RenderNode(out), 0);
    if (plexa::test::updatingGoldenImages())
        return; // the GL render is the golden
    EXPECT_TRUE(plexa::test::matchesGoldenImage(*bitmapOf(topDown), goldenPath(), "primitives by hand"));
}

} // namespace vxpolymeshgolden_test
