// The flat-to-equirectangular node's program against its tile path.

#include "NBGLTestSupport.h"

#include <nimbrel/core/NBProgramText.h>
#include <nimbrel/nodes/NBFlatToEquirect.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <cmath>

namespace nbglflat_test {

// Projects a small synthetic picture to an equirectangular one and requires the node's GL program
// and its tile path to agree within 1e-3. Each case sets up a view rotation and a pixel transform
// with its inverse, builds the node from them, and makes sure that it offers a valid program
// before comparing the two renders.
class NBGLFlatToEquirectTest : public nbtest::NBGLTest {};

// A smooth picture with a transparent frame, so the edge of its domain
// decides nothing.
nbtest::Image framedPicture(NBRect rect)
{
    nbtest::Image img{rect, std::vector<NBVec4f>(static_cast<std::size_t>(NBRectArea(rect)))};
    for (int y = rect.y0 + 2; y < rect.y1 - 2; ++y)
        for (int x = rect.x0 + 2; x < rect.x1 - 2; ++x) {
            const float fx = float(x - rect.x0) / float(rect.Width());
            const float fy = float(y - rect.y0) / float(rect.Height());
            // Alpha runs from 0.5 towards 1, and each colour is multiplied by it, so the picture
            // is premultiplied and no channel exceeds its alpha.
            const float a = 0.5f + 0.5f * fx;
            img.ref(x, y) = NBVec4f{fx * a, fy * a, (0.5f + 0.4f * std::sin(7.0f * fx - 4.0f * fy)) * a, a};
        }
    return img;
}

TEST_F(NBGLFlatToEquirectTest, ProgramMatchesTheTilePath)
{
    struct Case {
        const char* what;
        double yaw;      // radians about y
        double pitch;    // radians about x
        double scale;    // pixel transform
        int filter;
    };
    const Case cases[] = {
        {"straight ahead", 0, 0, 1, 1},
        {"turned and tilted", 0.6, -0.3, 1, 1},
        {"half-size pixel transform", -0.4, 0.2, 0.5, 1},
    };
    const nbtest::Image flat = framedPicture(NBRectMake4i(-48, -32, 48, 32));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KWMatrix44Tmpl<double> r;
        // The entries below are the product Ry(yaw) * Rx(pitch) written out.
        const double cy = std::cos(c.yaw), sy = std::sin(c.yaw), cp = std::cos(c.pitch), sp = std::sin(c.pitch);
        // Yaw after pitch.
        r(0, 0) = cy;
        r(0, 1) = sy * sp;
        r(0, 2) = sy * cp;
        r(1, 0) = 0;
        r(1, 1) = cp;
        r(1, 2) = -sp;
        r(2, 0) = -sy;
        r(2, 1) = cy * sp;
        r(2, 2) = cy * cp;
        KWMatrix44Tmpl<double> m;
        m(0, 0) = c.scale;
        m(1, 1) = c.scale;
        KWMatrix44Tmpl<double> inverse;
        // The node takes both matrices, so they must belong together: scale 0.5 pairs with 2.
        ASSERT_TRUE(inverse.invert(m, 0.0));
        NBRef<NBNode> node = NewEquirectProjectNode(256, 128, 0, 0, 60.0f, r, m, inverse, false);
        node->SetFilter(c.filter);
        node->SetInput(0, nbtest::source(flat));
        const char* text = node->GetProgram(nullptr);
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(NBProgramText::Check(text));
        const int w = static_cast<int>(256 * c.scale), h = static_cast<int>(128 * c.scale);
        // The area shrinks with the transform, 128 x 64 at scale 0.5, so it still spans the whole
        // panorama.
        expectSame(node.get(), NBRectMake4i(0, 0, w, h), 1e-3f);
    }
}

} // namespace nbglflat_test
