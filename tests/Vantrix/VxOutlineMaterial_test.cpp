// The outline material: bands of colour along world z drawn on GL (each
// band's colour inside it, the mean of two colours exactly on an edge,
// transparent above the last band), its hash by band count and its listing.

#include "VxMaterialTestSupport.h"

#include <Vantrix/VxOutlineMaterial.h>

#include <kernwell/KWVector4.h>

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <vector>
#include <rasterine/GLConstants.h>

namespace outlinematerialtest {

using Colour = std::array<double, 4>;

class VxOutlineMaterialGL : public plexa::test::GLContextTest {};

TEST_F(VxOutlineMaterialGL, BandsColourTheirRangesAndMeetHalfwayOnTheirEdges)
{
    // 80 pixels across a quad whose left edge is at z −0.25 and right edge at
    // 39.75: pixel i's centre lies at t = i / 2.
    constexpr int width = 80, height = 2;
    const Colour colours[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 0.5}};
    Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
    for (int b = 0; b < 3; ++b) {
        data.set(VxOutlineMaterial::getInfo(b)->position, 10.0 * (b + 1));
        const Colour& c = colours[b];
        data.set(VxOutlineMaterial::getInfo(b)->color, KWVector4<double>(c[0], c[1], c[2], c[3]));
    }
    VxOutlineMaterial material;
    material.bandCount = 3;
    const materialtest::StandardMatrices m;
    const VxContext context;
    const std::vector<float> pixels =
        materialtest::drawMaterialWith(material, m, 0, context, width, height, [](Rasterine::GL& gl) {
            gl.begin(Rasterine::GLenums::kQuads);
            gl.vertex3f(-1, -1, -0.25f);
            gl.vertex3f(1, -1, 39.75f);
            gl.vertex3f(1, 1, 39.75f);
            gl.vertex3f(-1, 1, -0.25f);
            gl.end();
        });
    const auto mean = [](const Colour& a, const Colour& b) {
        return Colour{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2, (a[3] + b[3]) / 2};
    };
    struct Case {
        double t;
        Colour expected;
    };
    const Case cases[] = {{5, colours[0]},  {15, colours[1]}, {25, colours[2]},
                          {35, {0, 0, 0, 0}}, {10, mean(colours[0], colours[1])}, {20, mean(colours[1], colours[2])},
                          {30, mean(colours[2], {0, 0, 0, 0})}};
    for (const Case& c : cases) {
        const int i = int(c.t * 2);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(pixels[std::size_t((width + i) * 4 + k)], c.expected[std::size_t(k)], 1e-3)
                << "t " << c.t << " channel " << k;
    }
    // The edge is one and a half pixels wide: two pixels off it, one colour.
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(pixels[std::size_t((width + 18) * 4 + k)], colours[0][std::size_t(k)], 1e-4);
        EXPECT_NEAR(pixels[std::size_t((width + 22) * 4 + k)], colours[1][std::size_t(k)], 1e-4);
    }
}

TEST(VxOutlineMaterial, HashFollowsTheBandCountOnlyAndItIsNeverOpaque)
{
    VxOutlineMaterial a, b, c;
    a.bandCount = 3;
    b.bandCount = 3;
    c.bandCount = 2;
    b.setAlpha({0.5, 1, 1});
    EXPECT_EQ(a.getHash(), b.getHash());
    EXPECT_NE(a.getHash(), c.getHash());
    EXPECT_FALSE(a.isOpaque(nullptr));
    EXPECT_EQ(VxOutlineMaterial::getInfo(4), VxOutlineInfo::get(4)) << "one info per band for the process";
    EXPECT_EQ(VxOutlineInfo::get(4)->position->name.str(), "position_4");
    EXPECT_EQ(VxOutlineInfo::get(4)->color->name.str(), "color_4");
    std::ostringstream out;
    a.printMaterialDetails(out, 1);
    EXPECT_EQ(out.str(), "    3bands \n");
}

} // namespace outlinematerialtest
