// The light filter's copies of lights and material, and the material
// properties it holds.

#include <Vantrix/VxLightFilter.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxMaterialProperties.h>

#include <gtest/gtest.h>

namespace {

VxLightSet twoLights()
{
    VxLightSet set;
    for (uint32_t id : {7u, 9u}) {
        VxLight light;
        light.elementID = id;
        set.lights.push_back(light);
    }
    set.hasDisabledLights = true;
    return set;
}

TEST(VxLightFilter, CopiesLightsAndMaterial)
{
    VxLightFilter empty;
    EXPECT_FALSE(empty.contains(7));
    EXPECT_FALSE(empty.hasDisabledLights);

    VxLightFilter f(twoLights());
    EXPECT_TRUE(f.contains(7));
    EXPECT_TRUE(f.contains(9));
    EXPECT_FALSE(f.contains(8));
    EXPECT_TRUE(f.hasDisabledLights);
    f.material.lit = true;
    f.material.elementID = 42;
    f.setPriority(3);

    VxLightFilter assigned;
    assigned = f; // the fields, not the priority
    EXPECT_TRUE(assigned.contains(9));
    EXPECT_TRUE(assigned.material.lit);
    EXPECT_EQ(assigned.material.elementID, 42u);
    EXPECT_EQ(assigned.getPriority(), 0);

    VxLightFilter copied;
    copied.copyFrom(nullptr);
    EXPECT_FALSE(copied.contains(7));
    copied.copyFrom(&f); // everything, priority included
    EXPECT_EQ(copied.getPriority(), 3);
    EXPECT_TRUE(copied.contains(7));

    KWPtr<VxImageSource> clone = f.clone();
    auto* c = dynamic_cast<VxLightFilter*>(clone.get());
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->contains(7));
    EXPECT_EQ(c->getPriority(), 3);
}

TEST(VxMaterialProperties, DefaultsAndAssignment)
{
    VxMaterialProperties m;
    EXPECT_TRUE(m.flagA);
    EXPECT_FALSE(m.lit);
    EXPECT_EQ(m.shadowScale.x, 1.0);
    EXPECT_TRUE(m.bounds.isEmpty());
    EXPECT_EQ(m.polygon.size(), 0);
    m.matrix[0][3] = 5.0;
    m.polygon.append(KWVector3<double>(1, 2, 0));
    m.castsShadows = true;
    VxMaterialProperties n;
    n = m;
    EXPECT_EQ(n.matrix[0][3], 5.0);
    EXPECT_EQ(n.polygon.size(), 1);
    EXPECT_TRUE(n.castsShadows);
    n = n;
    EXPECT_EQ(n.matrix[0][3], 5.0);
}

} // namespace
