// The undo record of the last-modified channels: each swap exchanges its
// list with the current document's list, so undo and redo each bring back
// the other side's channels.

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Undo/QVLastModifiedChannelsUndo.h>

#include <paramlink/QVChannelRef.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<QVChannelRef> refs(std::initializer_list<const char*> texts)
{
    std::vector<QVChannelRef> list;
    for (const char* text : texts)
        list.push_back(QVChannelRef::fromString(text));
    return list;
}

class QVLastModifiedChannelsUndoTest : public ::testing::TestWithParam<bool> {
protected:
    QVLastModifiedChannelsUndoTest() : document(GetParam())
    {
        app.noUI = true;
        theApp = &app;
        app.setCurrentDoc(&document);
    }
    ~QVLastModifiedChannelsUndoTest() override
    {
        app.setCurrentDoc(nullptr);
        theApp = nullptr;
    }

    QVApplication app;
    QVDocument document;
};

TEST_P(QVLastModifiedChannelsUndoTest, EachSwapExchangesTheRecordsListWithTheDocuments)
{
    const bool withManager = GetParam();
    ASSERT_EQ(document.getNotificationManager() != nullptr, withManager);
    const std::vector<QVChannelRef> before = refs({"100/2", "100/7"});
    const std::vector<QVChannelRef> after = refs({"200/3"});
    document.getLastModifiedChannels() = after;

    QVLastModifiedChannelsUndo record(document.getScene(), before);
    record.Swap(); // undo
    EXPECT_EQ(document.getLastModifiedChannels(), before);
    EXPECT_EQ(record.getChannels(), after);
    record.Swap(); // redo
    EXPECT_EQ(document.getLastModifiedChannels(), after);
    EXPECT_EQ(record.getChannels(), before);
    if (withManager) {
        EXPECT_TRUE(document.getNotificationManager()->getKeepLastModifiedChannels());
    }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutNotificationManager, QVLastModifiedChannelsUndoTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithManager" : "WithoutManager";
                         });

} // namespace
