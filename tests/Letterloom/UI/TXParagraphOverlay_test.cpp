// The paragraph overlays' scale factor: view units to layer units at a
// point, 1 / (s·√2) for a uniform scale s, and no factor (0, nothing drawn)
// on the camera plane or through a degenerate transform.

#include <Letterloom/UI/TXParagraphOverlay.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace txparagraphoverlay_test {

KWMatrix44Tmpl<double> scale(double sx, double sy)
{
    KWMatrix44Tmpl<double> m;
    m[0][0] = sx;
    m[1][1] = sy;
    return m;
}

TEST(TXParagraphOverlayTest, ScaleFactorOfAPoint)
{
    const KWVector3<double> p{10, 20, 0};
    EXPECT_NEAR(TXParagraphOverlay::calcScaleFactorForPoint(p, scale(2, 2)), 1.0 / (2.0 * std::sqrt(2.0)), 1e-12);
    EXPECT_NEAR(TXParagraphOverlay::calcScaleFactorForPoint(p, scale(1, 1)), 1.0 / std::sqrt(2.0), 1e-12);

    struct Case {
        const char* what;
        KWMatrix44Tmpl<double> m;
    } cases[] = {{"scaled to zero", scale(0, 0)}, {"on the camera plane", [] {
                      KWMatrix44Tmpl<double> m = scale(1, 1);
                      m[3][3] = 0.0;
                      return m;
                  }()},
                 {"not finite", scale(std::numeric_limits<double>::infinity(), 1)}};
    for (const Case& c : cases) {
        const double f = TXParagraphOverlay::calcScaleFactorForPoint(p, c.m);
        EXPECT_EQ(f, 0.0) << c.what;
        EXPECT_TRUE(std::isfinite(f)) << c.what;
    }
}

} // namespace txparagraphoverlay_test
