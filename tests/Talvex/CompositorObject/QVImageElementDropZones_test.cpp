// The drop-type selectors of the inspector (item ↔ type per document type),
// which drop zones may be copied, and the zone's setters.

#include <Talvex/CompositorObject/QVImageElement.h>

#include <cmtime/CMTime.h>
#include <paramlink/QVChannel2D.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace qvimageelementdropzonestest {

using E = QVImageElement;

TEST(ImageElementDropTypeSelectors, ItemsAndTypesEachWay)
{
    struct Row {
        std::uint32_t selector;
        std::vector<int> values; // type by item
    };
    // A type sits one item lower in a selector without the off entry: type 3 is item 2 for
    // kDropTypeEffectID and item 1 for kDropTypeEffectNoOffID.
    const Row rows[] = {
        {E::kDropTypeCompositionID, {-1, 0}},    {E::kDropTypeGeneratorID, {-1, 0}},
        {E::kDropTypeEffectID, {-1, 0, 3}},      {E::kDropTypeTitleID, {-1, 0, 3}},
        {E::kDropTypeEffectNoOffID, {0, 3}},     {E::kDropTypeTitleNoOffID, {0, 3}},
        {E::kDropTypeTransitionID, {-1, 0, 1, 2}}, {E::kDropTypeTransitionNoOffID, {0, 1, 2}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(E::getDropTypeSelectorValues(row.selector), row.values) << row.selector;
        for (std::size_t i = 0; i < row.values.size(); ++i) {
            EXPECT_EQ(E::getDropZoneTypeValueForTypeIndex(row.selector, static_cast<int>(i)), row.values[i]);
            // Off is left out of the round trip because the selectors without an off entry cannot
            // return it: -1 gives item 0, which reads back as type 0.
            if (row.values[i] != -1) {
                EXPECT_EQ(E::getDropTypeIndexForDropZoneTypeValue(row.selector, row.values[i]), static_cast<int>(i));
            }
        }
        // Off, a type the selector lacks and an item beyond it.
        EXPECT_EQ(E::getDropTypeIndexForDropZoneTypeValue(row.selector, -1), 0) << row.selector;
        // Item 0 is also the answer for a type the selector lacks, so an index of 0 does not prove
        // that the type was found. In the other direction an item out of range reads as -1, the
        // same value as off.
        EXPECT_EQ(E::getDropTypeIndexForDropZoneTypeValue(row.selector, 7), 0) << row.selector;
        EXPECT_EQ(E::getDropZoneTypeValueForTypeIndex(row.selector, static_cast<int>(row.values.size())), -1);
        EXPECT_EQ(E::getDropZoneTypeValueForTypeIndex(row.selector, -1), -1);
    }
    EXPECT_TRUE(E::getDropTypeSelectorValues(330).empty());
    EXPECT_EQ(E::getDropZoneTypeValueForTypeIndex(339, 0), -1);
    // Indexed by document type. The numbers do not rise steadily with the type, so they have to be
    // looked up rather than computed; types outside 0 to 4 give 0.
    const std::uint32_t byDocument[] = {331, 332, 337, 333, 335};
    for (int type = 0; type < 5; ++type)
        EXPECT_EQ(E::getDropTypeSelectorForDocumentType(type), byDocument[type]) << type;
    EXPECT_EQ(E::getDropTypeSelectorForDocumentType(5), 0u);
    EXPECT_EQ(E::getDropTypeSelectorForDocumentType(-1), 0u);
}

TEST(ImageElementDropTypeSelectors, OnlyBackgroundZonesAndPlainElementsCopy)
{
    struct Row {
        bool dropZone;
        int type;
        bool copies, transitionSource;
    };
    // The type counts only while the element is a drop zone: type 1 on a plain element still
    // copies. Type 3 neither copies nor is a transition source, so neither answer is just the
    // opposite of the other.
    const Row rows[] = {
        {false, 1, true, false}, {true, 0, true, false}, {true, 1, false, true},
        {true, 2, false, true},  {true, 3, false, false},
    };
    for (const Row& row : rows) {
        QVImageElement element(nullptr, "zone", 0);
        element.setIsDropZone(row.dropZone ? 1 : 0);
        element.setDropZoneType(row.type);
        EXPECT_EQ(element.canCopy(), row.copies) << row.dropZone << " " << row.type;
        EXPECT_EQ(element.isTransitionSource(), row.transitionSource) << row.dropZone << " " << row.type;
    }
}

TEST(ImageElementDropZoneSetters, ReplacedMediaTypePanAndScale)
{
    QVImageElement element(nullptr, "zone", 0);
    element.setIsDropZone(1);
    for (bool replaced : {true, false}) {
        element.setDropZoneReplaced(replaced);
        EXPECT_EQ(element.isDropZoneReplaced(), replaced);
    }
    // Counting down shows that each kind replaces the one before it instead of being combined with
    // it.
    for (int kind : {2, 1, 0}) {
        element.setDropZoneMediaType(kind);
        EXPECT_EQ(element.getDropZoneMediaType(), kind);
    }
    struct Step {
        const char* what;
        std::function<void(QVImageElement&)> apply;
        double scaleX, scaleY, panX, panY;
    };
    // The lambdas below capture this by reference, so it has to outlive the steps.
    const CMTime zero = kCMTimeZero;
    // The steps run in this order on one element, and each row states the accumulated result:
    // scale (2, 0.5) times (1.5, 4) is (3, 2), and pan (10, -4) moved by (-2.5, 1) is (7.5, -3).
    // All four values are compared after each step, so a scale step that disturbed the pan, or the
    // reverse, would fail.
    const std::vector<Step> steps = {
        {"set the scale", [&](QVImageElement& e) { e.setDropScale(2.0, 0.5, zero); }, 2.0, 0.5, 0.0, 0.0},
        {"multiply it", [&](QVImageElement& e) { e.multiplyDropScale(1.5, 4.0, zero); }, 3.0, 2.0, 0.0, 0.0},
        {"set the pan", [&](QVImageElement& e) { e.setDropPan(10.0, -4.0, zero); }, 3.0, 2.0, 10.0, -4.0},
        {"move it", [&](QVImageElement& e) { e.offsetDropPan(-2.5, 1.0, zero); }, 3.0, 2.0, 7.5, -3.0},
    };
    for (const Step& step : steps) {
        step.apply(element);
        double sx = 0, sy = 0, px = 0, py = 0;
        element.getDropScaleChannel().getValue(zero, sx, sy);
        element.getDropPanChannel().getValue(zero, px, py);
        EXPECT_DOUBLE_EQ(sx, step.scaleX) << step.what;
        EXPECT_DOUBLE_EQ(sy, step.scaleY) << step.what;
        EXPECT_DOUBLE_EQ(px, step.panX) << step.what;
        EXPECT_DOUBLE_EQ(py, step.panY) << step.what;
    }
}

} // namespace qvimageelementdropzonestest
