/*
 * Checks a solid's default plane, its two separate indices and its printed form, on a subclass
 * that overrides just enough to be instantiated.
 */
#include <Vantrix/VxSolid.h>

#include "VxSceneTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace vxscene_test;

namespace vxsolid_test {

class TestSolid : public VxSolid {
public:
    void localBoundingBox(KWBox<double>& box) const override { box = KWBox<double>(0, 1, 0, 1, 0, 1); }
    VxRayHit cast(const KWRay3<double>&, VxSceneInstance*) override { return VxRayHit(); }
    void draw(VxContext&) override {}
};

} // namespace vxsolid_test

using namespace vxsolid_test;

TEST(VxSolid, planeIndexAndPrint)
{
    TestSolid s;
    EXPECT_EQ(s.plane(), KWVector4<double>(0, 0, 0, -1));
    EXPECT_EQ(s.index(), 0);
    s.setIndex(std::int32_t(3));
    EXPECT_EQ(s.index(), 3);
    // The argument's signedness picks the overload: a plain 9 is an int and would overwrite the
    // part number instead.
    s.setIndex(std::uint32_t(9)); // the scene object's optional index stays separate
    EXPECT_EQ(s.VxSceneObject::index().value, 9u);
    EXPECT_EQ(s.index(), 3);
    s.name = "bevel";
    s.setTransform(translation(0, 0, 1));
    std::ostringstream out;
    // At indent level 1 the heading starts after two spaces and the matrix rows after six; the
    // part number printed is the signed index.
    s.print(out, 1);
    EXPECT_EQ(out.str(), "  VxSolid(\"bevel\", part=3)\n"
                         "      [1, 0, 0, 0]\n"
                         "      [0, 1, 0, 0]\n"
                         "      [0, 0, 1, 1]\n"
                         "      [0, 0, 0, 1]\n");
}
