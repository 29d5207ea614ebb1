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

// Checks the catalogue twice for each index from 0 to 11: as plain records and as the renderer
// light set built from them. Both have to give the same number of lights, so one lost in the
// conversion is noticed.
TEST(QVLightingStyle, EachSetHasItsLightsInOrder)
{
    // Indexed by set number: set 0 is valid and empty, set 1 has three lights, and so on up to two
    // lights in set 11.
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
    // A light is reached by its position, so the order is part of the contract. In set 1 the
    // shadow-casting key light comes first and the two fills follow.
    const std::vector<LightingStyleLight> one = QVLightingStyle::getLightRecords(1);
    EXPECT_EQ(one[0].name.toUTF8(), "Key Center - Casts Shadows");
    EXPECT_TRUE(one[0].castsShadows);
    EXPECT_EQ(one[1].name.toUTF8(), "Fill Left");
    EXPECT_EQ(one[2].name.toUTF8(), "Fill Right");
    EXPECT_FALSE(one[2].castsShadows);
    // The rotations over one turn stay as they are.
    EXPECT_DOUBLE_EQ(QVLightingStyle::getLightRecords(5)[0].rotation[1], static_cast<double>(132.67294f));
}

// Both sets hold two lights and begin with one called Top, so the second light is what tells them
// apart: Left in set 10, Right in set 11.
TEST(QVLightingStyle, SetsTenAndElevenShareTheirTopLightAndDifferInTheSecond)
{
    const std::vector<LightingStyleLight> ten = QVLightingStyle::getLightRecords(10);
    const std::vector<LightingStyleLight> eleven = QVLightingStyle::getLightRecords(11);
    EXPECT_EQ(ten[0].name.toUTF8(), "Top");
    EXPECT_EQ(eleven[0].name.toUTF8(), "Top");
    EXPECT_EQ(ten[0].rotation[0], eleven[0].rotation[0]);
    EXPECT_EQ(ten[1].name.toUTF8(), "Left");
    EXPECT_EQ(eleven[1].name.toUTF8(), "Right");
    // The expected number is a float literal widened to double. Written as a double literal it
    // would differ from the stored single-precision value by far more than the few last-place
    // units EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(ten[1].rotation[1], static_cast<double>(-1.553343f));
    EXPECT_DOUBLE_EQ(eleven[1].rotation[1], static_cast<double>(1.5358899f));
}

TEST(QVLightingStyle, LightNodesCarryTheRecord)
{
    // The nodes come back as raw pointers that belong to the caller, which is why the test deletes
    // them itself.
    std::vector<QVLight*> lights = QVLightingStyle::getLights(1);
    ASSERT_EQ(lights.size(), 3u);
    EXPECT_EQ(lights[0]->getName().toUTF8(), "Key Center - Casts Shadows");
    // 0.65 held in single precision widens to about 0.649999976, some 2.4e-8 below the double
    // 0.65. The tolerance of 1e-7 covers that gap, where EXPECT_DOUBLE_EQ against 0.65 would fail.
    EXPECT_NEAR(lights[0]->getIntensityChannel().getValueAsDouble(kCMTimeZero), 0.65, 1e-7);
    EXPECT_TRUE(lights[0]->getShadowFolder().hasShadows(kCMTimeZero));
    EXPECT_FALSE(lights[1]->getShadowFolder().hasShadows(kCMTimeZero));
    for (QVLight* light : lights)
        delete light;
    // An empty set is a normal answer for index 0, unlike the indices -1 and 12, which throw.
    EXPECT_TRUE(QVLightingStyle::getLights(0).empty());
}

// Follows single records into the QVLight nodes made from them and reads each value back through
// the node's channels and accessors. The rows come from five different sets and from first, middle
// and last positions.
TEST(QVLightingStyle, EveryNodeTakesItsRecordsModelPlacementAndShadows)
{
    // A few rows of the catalogue, as single-precision values widened.
    struct Row {
        // The set number and the position in it select the light; p holds its translation and r
        // its rotation about x, y and z. They are floats, so that widening them gives the doubles
        // the node should return.
        int set, index;
        const char* name;
        float intensity, px, py, pz, rx, ry, rz;
        bool shadows;
    } rows[] = {
        {1, 0, "Key Center - Casts Shadows", 0.65f, -119.96f, 197.55f, 375.14f, -1.0506883f, -0.08203047f,
         0.06632251f, true},
        {2, 3, "Back Kick", 0.9927f, 60.19f, 240.26f, -610.73f, 0.14137168f, 3.1415927f, 0.0f, false},
        {5, 0, "Front", 0.5f, 42.21f, 25.63f, 1552.21f, -0.8656833f, 132.67294f, 131.61528f, false},
        {6, 2, "Back Right", 3.0f, 0.0f, -10.83f, -16.81f, 0.40317106f, -3.881612f, -3.4854224f, false},
        {11, 1, "Right", 4.0f, 0.0f, 0.0f, -0.88f, 0.0f, 1.5358899f, 0.0f, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<QVLight*> lights = QVLightingStyle::getLights(row.set);
        // The row's index is used unchecked on the next line, so a set that is too short has to
        // end the test here.
        ASSERT_GT(lights.size(), static_cast<std::size_t>(row.index));
        QVLight& light = *lights[static_cast<std::size_t>(row.index)];
        EXPECT_EQ(light.getName().toUTF8(), row.name);
        EXPECT_EQ(light.getTypeChannel().getValueAsInt(kCMTimeZero), QVLight::kDirectional);
        EXPECT_DOUBLE_EQ(light.getIntensityChannel().getValueAsDouble(kCMTimeZero), static_cast<double>(row.intensity));
        double x = 0, y = 0, z = 0;
        light.getTranslation(&x, &y, &z, kCMTimeZero);
        EXPECT_DOUBLE_EQ(x, static_cast<double>(row.px));
        EXPECT_DOUBLE_EQ(y, static_cast<double>(row.py));
        EXPECT_DOUBLE_EQ(z, static_cast<double>(row.pz));
        EXPECT_DOUBLE_EQ(light.getRotationX(kCMTimeZero), static_cast<double>(row.rx));
        // The Front row makes this matter: 132.67294 has to come back as that number, not as an
        // equivalent angle within one turn.
        EXPECT_DOUBLE_EQ(light.getRotationY(kCMTimeZero), static_cast<double>(row.ry)) << "not reduced";
        EXPECT_DOUBLE_EQ(light.getRotationZ(kCMTimeZero), static_cast<double>(row.rz));
        EXPECT_EQ(light.getShadowFolder().hasShadows(kCMTimeZero), row.shadows);
        for (QVLight* l : lights)
            delete l;
    }
}

TEST(QVLightingStyle, IndicesOutsideTheCatalogueAreRefused)
{
    // The nearest values on either side of the valid range 0 to 11, where a bound that is off by
    // one would show.
    for (int index : {-1, 12}) {
        SCOPED_TRACE(index);
        try {
            // Reaching the line after this call means that nothing was thrown. An exception of
            // another type passes the handler below and fails the test as well.
            QVLightingStyle::getLightSet(index, KWColorSpaceCache::cgRec709Linear());
            ADD_FAILURE() << "no exception";
        } catch (const KWUnsupportedOperationException& e) {
            // Looks for a part of the message, so the text around it may change without breaking
            // the test.
            EXPECT_NE(std::string(e.what()).find("not implemented yet"), std::string::npos) << e.what();
        }
    }
}

} // namespace
