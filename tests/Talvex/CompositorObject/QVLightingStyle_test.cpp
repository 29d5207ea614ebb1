// The built-in lighting set-ups: their sizes, names, shared lights, the
// renderer lights they give and the indices they refuse.

#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVLightingStyle.h>

#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightSet.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(QVLightingStyle, EachSetHasItsLightsInOrder)
{
    const std::size_t sizes[12] = {0, 3, 4, 4, 4, 2, 4, 2, 2, 2, 2, 2};
    for (int index = 0; index <= 11; ++index) {
        SCOPED_TRACE(index);
        const std::vector<LightingStyleLight> records = QVLightingStyle::getLightRecords(index);
        EXPECT_EQ(records.size(), sizes[index]);
        for (const LightingStyleLight& light : records) {
            EXPECT_EQ(light.type, QVLight::kDirectional);
            EXPECT_EQ(light.color.getRed(), 1.0f);
        }
        const VxLightSet set = QVLightingStyle::getLightSet(index, KWColorSpaceCache::cgRec709Linear());
        ASSERT_EQ(set.lights.size(), sizes[index]);
        for (const VxLight& light : set.lights)
            EXPECT_TRUE(light.enabled) << "a renderer light of a set is active";
    }
    const std::vector<LightingStyleLight> one = QVLightingStyle::getLightRecords(1);
    EXPECT_EQ(one[0].name.toUTF8(), "Key Center - Casts Shadows");
    EXPECT_TRUE(one[0].castsShadows);
    EXPECT_EQ(one[1].name.toUTF8(), "Fill Left");
    EXPECT_EQ(one[2].name.toUTF8(), "Fill Right");
    EXPECT_FALSE(one[2].castsShadows);
    // The rotations over one turn stay as they are.
    EXPECT_DOUBLE_EQ(QVLightingStyle::getLightRecords(5)[0].rotation[1], static_cast<double>(132.67294f));
}

TEST(QVLightingStyle, SetsTenAndElevenShareTheirTopLightAndDifferInTheSecond)
{
    const std::vector<LightingStyleLight> ten = QVLightingStyle::getLightRecords(10);
    const std::vector<LightingStyleLight> eleven = QVLightingStyle::getLightRecords(11);
    EXPECT_EQ(ten[0].name.toUTF8(), "Top");
    EXPECT_EQ(eleven[0].name.toUTF8(), "Top");
    EXPECT_EQ(ten[0].rotation[0], eleven[0].rotation[0]);
    EXPECT_EQ(ten[1].name.toUTF8(), "Left");
    EXPECT_EQ(eleven[1].name.toUTF8(), "Right");
    EXPECT_DOUBLE_EQ(ten[1].rotation[1], static_cast<double>(-1.553343f));
    EXPECT_DOUBLE_EQ(eleven[1].rotation[1], static_cast<double>(1.5358899f));
}

TEST(QVLightingStyle, LightNodesCarryTheRecord)
{
    std::vector<QVLight*> lights = QVLightingStyle::getLights(1);
    ASSERT_EQ(lights.size(), 3u);
    EXPECT_EQ(lights[0]->getName().toUTF8(), "Key Center - Casts Shadows");
    EXPECT_NEAR(lights[0]->getIntensityChannel().getValueAsDouble(kCMTimeZero), 0.65, 1e-7);
    EXPECT_TRUE(lights[0]->getShadowFolder().hasShadows(kCMTimeZero));
    EXPECT_FALSE(lights[1]->getShadowFolder().hasShadows(kCMTimeZero));
    for (QVLight* light : lights)
        delete light;
    EXPECT_TRUE(QVLightingStyle::getLights(0).empty());
}

TEST(QVLightingStyle, IndicesOutsideTheCatalogueAreRefused)
{
    for (int index : {-1, 12}) {
        SCOPED_TRACE(index);
        try {
            QVLightingStyle::getLightSet(index, KWColorSpaceCache::cgRec709Linear());
            ADD_FAILURE() << "no exception";
        } catch (const KWUnsupportedOperationException& e) {
            EXPECT_NE(std::string(e.what()).find("not implemented yet"), std::string::npos) << e.what();
        }
    }
}

} // namespace
