#include <Talvex/CompositorObject/QVMissingFootageSearch.h>

#include <gtest/gtest.h>

namespace {

TEST(QVMissingFootageSearch, RecordsWhatItIsHandedInOrder)
{
    QVMissingFootageSearch& search = QVMissingFootageSearch::sharedInstance();
    EXPECT_EQ(&search, &QVMissingFootageSearch::sharedInstance());
    search.clearRecords();

    auto* first = reinterpret_cast<QVFootage*>(0x10);
    auto* second = reinterpret_cast<QVFootage*>(0x20);
    QVMissingFootageSearch::askForAllMissingFootage({first, second});
    QVMissingFootageSearch::askForAllMissingFootage({}); // an empty list is handed over too
    auto* scene = reinterpret_cast<QVScene*>(0x30);
    EXPECT_EQ(QVMissingFootageSearch::findAllMissingItems(scene, KWURL(KWString("/media/moved")), true), 0);

    ASSERT_EQ(search.getAskedLists().size(), 2u);
    EXPECT_EQ(search.getAskedLists()[0], (std::vector<QVFootage*>{first, second}));
    EXPECT_TRUE(search.getAskedLists()[1].empty());
    ASSERT_EQ(search.getFindRequests().size(), 1u);
    EXPECT_EQ(search.getFindRequests()[0].scene, scene);
    EXPECT_EQ(search.getFindRequests()[0].folder.getPath().toUTF8(), "/media/moved");
    EXPECT_TRUE(search.getFindRequests()[0].showUI);
    search.clearRecords();
    EXPECT_TRUE(search.getAskedLists().empty());
}

} // namespace
