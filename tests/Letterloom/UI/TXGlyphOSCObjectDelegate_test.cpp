// The glyph control's shared functions: Euler angles of a rotation (a
// quarter turn about Y gives 90°, never no angle), the glyph objects of a
// grapheme cluster, and a glyph's glyph-map index.

#include "../TextLayerFixture.h"

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/UI/TXGlyphOSCObjectDelegate.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace txglyphoscobjectdelegate_test {

class GlyphOSCObjectDelegateTest : public txtest::TextLayerFixture {};

KWQuat<double> about(double ax, double ay, double az, double degrees)
{
    const double half = degrees * std::numbers::pi / 360;
    return KWQuat<double>(std::cos(half), ax * std::sin(half), ay * std::sin(half), az * std::sin(half));
}

TEST_F(GlyphOSCObjectDelegateTest, EulerAnglesOfSingleAxisTurnsIncludingAQuarterTurnAboutY)
{
    struct Case {
        KWQuat<double> q;
        double x, y, z; // degrees
    };
    const Case cases[] = {
        {KWQuat<double>(1, 0, 0, 0), 0, 0, 0},
        {about(1, 0, 0, 30), 30, 0, 0},
        {about(0, 1, 0, 20), 0, 20, 0},
        {about(0, 0, 1, 45), 0, 0, 45},
        {about(0, 1, 0, 90), 0, 90, 0},
        {about(0, 1, 0, -90), 0, -90, 0},
        // Rounding past 1: 2wy of this quarter turn is 1 + 2.2e-16.
        {KWQuat<double>(std::sqrt(0.5) + 1e-16, 0, std::sqrt(0.5) + 1e-16, 0), 0, 90, 0},
    };
    const double toDegrees = 180 / std::numbers::pi;
    for (const Case& c : cases) {
        const KWVector3<double> e = quaternionToEulerXYZ(c.q);
        ASSERT_FALSE(std::isnan(e.x) || std::isnan(e.y) || std::isnan(e.z));
        EXPECT_NEAR(e.x * toDegrees, c.x, 1e-6);
        EXPECT_NEAR(e.y * toDegrees, c.y, 1e-6);
        EXPECT_NEAR(e.z * toDegrees, c.z, 1e-6);
    }
}

TEST_F(GlyphOSCObjectDelegateTest, AClusterGivesItsGlyphsInCharacterOrderAndAGlyphItsMapIndex)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"HOUSE", "DejaVuSans", 100);
    ASSERT_EQ(layer->getTextObjects().size(), 5u);
    TXComposedCharacter cluster;
    cluster.location = 1;
    cluster.length = 3;
    const auto glyphs = GetTextObjectsInGraphemeCluster(*layer, cluster);
    ASSERT_EQ(glyphs.size(), 3u);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        EXPECT_EQ(glyphs[i]->charIndex, 1 + i);
        EXPECT_EQ(GetGlyphMapIndexForTextObject(*glyphs[i]), 1 + i);
    }
    cluster.location = 7; // past the text
    cluster.length = 2;
    EXPECT_TRUE(GetTextObjectsInGraphemeCluster(*layer, cluster).empty());
}

} // namespace txglyphoscobjectdelegate_test
