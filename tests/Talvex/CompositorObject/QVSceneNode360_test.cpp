// Whether a node lies inside a 360 group: the node itself or any group above
// it being one.

#include <Talvex/CompositorObject/QVGroup.h>

#include <gtest/gtest.h>

#include <memory>

// Nests three groups once and then only changes their dimension types per case, which shows that
// isDescendantOf360Group looks at the group itself and upwards, so a 360 group leaves those above
// it at false.
TEST(QVSceneNode360, ANodeInsideA360GroupAtAnyDepth)
{
    auto outer = std::make_unique<QVGroup>(nullptr, "Outer", 0);
    auto* middle = new QVGroup(nullptr, "Middle", 0);
    auto* inner = new QVGroup(nullptr, "Inner", 0);
    outer->addDescendantBefore(middle, nullptr);
    middle->addDescendantBefore(inner, nullptr);
    QVGroup alone(nullptr, "Alone", 0);

    struct Case {
        const char* what;
        int outer, middle, inner;
        bool outerAnswer, middleAnswer, innerAnswer;
    };
    const int d2 = QVGroup::kDimension2D, d3 = QVGroup::kDimension3D, d360 = QVGroup::kDimension360;
    const Case cases[] = {
        {"no 360 group", d3, d3, d2, false, false, false},
        {"360 at the top", d360, d3, d2, true, true, true},
        {"360 in the middle", d3, d360, d3, false, true, true},
        {"360 at the bottom", d2, d3, d360, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All three types are set in each case, so no 360 type from the case before remains; with
        // d3, d360, d3 the outer group answers false and the two below it true.
        outer->setDimensionType(c.outer, false);
        middle->setDimensionType(c.middle, false);
        inner->setDimensionType(c.inner, false);
        EXPECT_EQ(outer->isDescendantOf360Group(), c.outerAnswer);
        EXPECT_EQ(middle->isDescendantOf360Group(), c.middleAnswer);
        EXPECT_EQ(inner->isDescendantOf360Group(), c.innerAnswer);
    }
    alone.setDimensionType(d3, false);
    EXPECT_FALSE(alone.isDescendantOf360Group());
}
