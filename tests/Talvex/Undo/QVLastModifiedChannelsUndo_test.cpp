// The undo record of the last-modified channels: with a notification manager
// each swap exchanges its list with the manager's, so undo and redo each bring
// back the other side's channels; a document without one only has its own
// list read.

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Undo/QVLastModifiedChannelsUndo.h>

#include <paramlink/QVChannelRef.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds channel references from their text form, in the given order, which the list comparisons
// depend on.
std::vector<QVChannelRef> refs(std::initializer_list<const char*> texts)
{
    std::vector<QVChannelRef> list;
    for (const char* text : texts)
        list.push_back(QVChannelRef::fromString(text));
    return list;
}

// The parameter goes to the document's constructor and decides whether it has a notification
// manager, so each test runs once for either kind.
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
        // The globals are cleared in the destructor body, while both members still exist.
        // Afterwards the document is destroyed first and the application second.
        app.setCurrentDoc(nullptr);
        theApp = nullptr;
    }

    QVApplication app;
    QVDocument document;
};

TEST_P(QVLastModifiedChannelsUndoTest, ASwapExchangesWithTheManagersListAndOnlyReadsTheDocumentsOwn)
{
    const bool withManager = GetParam();
    ASSERT_EQ(document.getNotificationManager() != nullptr, withManager);
    const std::vector<QVChannelRef> before = refs({"100/2", "100/7"});
    const std::vector<QVChannelRef> after = refs({"200/3"});
    // The getter returns a reference, so this assignment sets the list itself. The record then
    // starts with the older channels, as after an edit.
    document.getLastModifiedChannels() = after;

    QVLastModifiedChannelsUndo record(document.getScene(), before);
    // With a manager the lists change places: the document gets 100/2 and 100/7, the record gets
    // 200/3. Without one the record takes 200/3 as well, but its own channels go nowhere.
    record.Swap(); // undo
    if (withManager) {
        EXPECT_EQ(document.getLastModifiedChannels(), before);
        EXPECT_EQ(record.getChannels(), after);
        EXPECT_TRUE(document.getNotificationManager()->getKeepLastModifiedChannels());
    } else {
        EXPECT_EQ(document.getLastModifiedChannels(), after) << "the document's own list stays";
        EXPECT_EQ(record.getChannels(), after) << "the record takes its value";
    }
    // The second swap brings 200/3 back to the document and the older channels to the record.
    // Without a manager both sides already hold 200/3, so nothing changes.
    record.Swap(); // redo
    EXPECT_EQ(document.getLastModifiedChannels(), after);
    EXPECT_EQ(record.getChannels(), withManager ? before : after);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutNotificationManager, QVLastModifiedChannelsUndoTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // The returned text becomes part of the test's name in place of a
                             // bare index.
                             return info.param ? "WithManager" : "WithoutManager";
                         });

} // namespace
