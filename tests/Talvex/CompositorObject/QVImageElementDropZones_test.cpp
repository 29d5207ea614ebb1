// The drop-type selectors of the inspector (item ↔ type per document type)
// and which drop zones may be copied.

#include <Talvex/CompositorObject/QVImageElement.h>

#include <gtest/gtest.h>

#include <vector>

namespace qvimageelementdropzonestest {

using E = QVImageElement;

TEST(ImageElementDropTypeSelectors, ItemsAndTypesEachWay)
{
    struct Row {
        std::uint32_t selector;
        std::vector<int> values; // type by item
    };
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
            if (row.values[i] != -1) {
                EXPECT_EQ(E::getDropTypeIndexForDropZoneTypeValue(row.selector, row.values[i]), static_cast<int>(i));
            }
        }
        // Off, a type the selector lacks and an item beyond it.
        EXPECT_EQ(E::getDropTypeIndexForDropZoneTypeValue(row.selector, -1), 0) << row.selector;
        EXPECT_EQ(E::getDropTypeIndexForDropZoneTypeValue(row.selector, 7), 0) << row.selector;
        EXPECT_EQ(E::getDropZoneTypeValueForTypeIndex(row.selector, static_cast<int>(row.values.size())), -1);
        EXPECT_EQ(E::getDropZoneTypeValueForTypeIndex(row.selector, -1), -1);
    }
    EXPECT_TRUE(E::getDropTypeSelectorValues(330).empty());
    EXPECT_EQ(E::getDropZoneTypeValueForTypeIndex(339, 0), -1);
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

} // namespace qvimageelementdropzonestest
