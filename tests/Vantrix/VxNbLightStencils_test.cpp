// The light stencils: where a point light falls from the front, and a spot
// light's cone with its smooth edge; tile paths against the formula and the
// GL programs against the tile paths.

#include "VxNodeTestSupport.h"

#include <Vantrix/VxNbPointLightStencil.h>
#include <Vantrix/VxNbSpotLightStencil.h>

#include <nimbrel/nodes/NBSolidColor.h>

#include <support/GLTestContext.h>

namespace vxnblightstencils_test {

using namespace vxnodetest;
using V3 = KWVector3<double>;
using Matrix = KWMatrix44Tmpl<double>;

// The rectangle is centred on the local origin: pixel centres run from −29.5 to 29.5 across and
// from −19.5 to 19.5 down.
const NBRect kArea = NBRectMake4i(0, 0, 60, 40);

NBRef<NBNode> white() { return NBRef<NBNode>(new NBSolidColor(1, 1, 1, 1)); }

/// Pixels onto the plane z = 0: local = (x − 30, y − 20, 0).
Matrix screenToLocal()
{
    // Only the two translation entries are written, so the mapping relies on a new matrix being
    // the identity. Pixel position (45, 30) then lands on (15, 10, 0).
    Matrix m;
    m[0][3] = -30;
    m[1][3] = -20;
    return m;
}

TEST(VxNbPointLightStencil, KeepsTheSideFacingTheLight)
{
    struct Case {
        V3 position;
        float want;
        const char* what;
    };
    for (const Case& c : {Case{V3(5, 3, 25), 1.0f, "in front: the input stays"},
                          Case{V3(5, 3, -25), 0.0f, "behind: cleared everywhere"}}) {
        NBRef<VxNbPointLightStencil> node =
            NBMakeRef<VxNbPointLightStencil>(white(), c.position, V3(0, 0, 1), screenToLocal());
        const Pixels out = renderPixelsCPU(node.get(), kArea);
        // Exact comparison works because the stencil either keeps the white input or clears it.
        // Alpha is tested with colour, so a cleared pixel must be fully transparent, not opaque
        // black.
        for (const NBVec4f& v : out.v) {
            ASSERT_EQ(v.x, c.want) << c.what;
            ASSERT_EQ(v.w, c.want) << c.what;
        }
        expectProgramText(*node);
    }
}

TEST(VxNbSpotLightStencil, KeepsTheConeWithASmoothEdge)
{
    struct Case {
        float inner, outer;
        double z;
        const char* what;
    };
    // From a height of 40, the angles 0.2 and 0.4 give circles of radius 40·tan 0.2 ≈ 8.1 and
    // 40·tan 0.4 ≈ 16.9 pixels. Both fit in the half height of 20, so core, edge and outside all
    // occur.
    const Case cases[] = {
        {0.2f, 0.4f, 40, "inner 0.2, outer 0.4"},
        {0.3f, 0.3f, 40, "equal angles: a hard edge"},
        {0.2f, 0.4f, -40, "a light behind the layer: nothing"},
    };
    for (const Case& c : cases) {
        const V3 position(0, 0, c.z);
        // The light is turned towards the plane in each case, so the third one is dark because of
        // the side it stands on and not because its cone points away.
        const V3 shines(0, 0, c.z > 0 ? -1 : 1);
        NBRef<VxNbSpotLightStencil> node =
            NBMakeRef<VxNbSpotLightStencil>(white(), position, shines, V3(0, 0, 1), c.inner, c.outer, screenToLocal());
        const Pixels out = renderPixelsCPU(node.get(), kArea);
        int inside = 0, band = 0, outside = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x) {
                const V3 p(x + 0.5 - 30, y + 0.5 - 20, 0);
                V3 l = position - p;
                l.normalize();
                // The cone's axis is the z axis, so the cosine of the angle off the axis is just
                // |l.z|.
                const double cosA = std::fabs(l.z);
                const double ci = std::cos(double(c.inner)), co = std::cos(double(c.outer));
                double want = 0;
                if (cosA >= ci) {
                    want = 1, ++inside;
                } else if (cosA >= co) {
                    // t runs from 0 at the outer angle to 1 at the inner one, and t = 0.25 gives
                    // 0.0625 · 2.5 ≈ 0.156. With equal angles this branch is never reached, which
                    // avoids a division by zero.
                    const double t = (cosA - co) / (ci - co);
                    want = t * t * (3 - 2 * t), ++band;
                } else {
                    ++outside;
                }
                // This comes after the counting, so the region checks below hold for the dark case
                // too.
                if (c.z < 0)
                    want = 0;
                ASSERT_NEAR(out.at(x, y).x, want, 2e-4) << c.what << " at " << x << ", " << y;
                ASSERT_NEAR(out.at(x, y).w, want, 2e-4) << c.what;
            }
        EXPECT_GT(inside, 0) << c.what;
        EXPECT_GT(outside, 0) << c.what;
        EXPECT_EQ(band > 0, c.inner != c.outer) << c.what;
    }
}

class VxNbLightStencilsGL : public plexa::test::GLContextTest {};

TEST_F(VxNbLightStencilsGL, ProgramsMatchTheTilePaths)
{
    Pixels in = randomPixels(kArea, 71);
    const Matrix m = screenToLocal();
    std::vector<NBRef<NBNode>> nodes = {
        NBMakeRef<VxNbPointLightStencil>(sourceOf(in), V3(20, -10, 15), V3(0, 0.6, 0.8), m),
        NBMakeRef<VxNbSpotLightStencil>(sourceOf(in), V3(3, 2, 40), V3(0, 0, -1), V3(0, 0, 1), 0.2f, 0.4f, m),
    };
    for (const NBRef<NBNode>& node : nodes) {
        NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
        EXPECT_LE(maxDifference(renderPixels(gl.get(), node.get(), kArea), renderPixelsCPU(node.get(), kArea)), 1e-3f)
            << node->GetClassName();
        // At least one page must have run as a GL program; otherwise the comparison above could
        // pass without testing one.
        EXPECT_GE(gl->GetLastStats().programPages, 1) << node->GetClassName();
    }
}

} // namespace vxnblightstencils_test
