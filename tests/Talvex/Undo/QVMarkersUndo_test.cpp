/*
 * Checks that an undo record exchanges its marker set with the one on an object's root channel, so
 * that the same Swap call undoes and redoes. The record is made from the root before the edit, the
 * markers are replaced, and each swap then moves the two sets across. It finds its target through
 * the application's current document, so the fixture installs an application and a document for
 * every test. Markers are compared as frame numbers at 30 frames a second.
 */
#include "Talvex/CompositorObject/QVSceneNodeTestKit.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/Undo/QVMarkersUndo.h>

#include <gtest/gtest.h>

using namespace qvnodetest;

namespace {

// Frame 45 becomes the time 45/30, or 1.5 seconds. The set is allocated here and each caller
// passes it straight to setTimeMarkers.
QVTimeMarkerSet* markersAt(std::initializer_list<int> frames)
{
    auto* set = new QVTimeMarkerSet();
    for (int f : frames)
        set->insert(QVTimeMarker(CMTimeMake(f, 30)));
    return set;
}

// Times are converted to a scale of 30 first, so that the value is the frame number whatever scale
// the marker has. A null set gives an empty list, so tests that care about null compare the
// pointer.
std::vector<int> framesOf(const QVTimeMarkerSet* set)
{
    std::vector<int> out;
    if (set)
        for (const QVTimeMarker& m : *set)
            out.push_back(static_cast<int>(CMTimeConvertScale(m.range.start, 30, kCMTimeRoundingMethod_Default).value));
    return out;
}

class QVMarkersUndoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.noUI = true;
        theApp = &app;
        app.setCurrentDoc(&document);
        ASSERT_NE(document.getScene(), nullptr);
        document.getScene()->addRootNode(node);
    }
    void TearDown() override
    {
        // Done before the members are destroyed, so that the globals do not point to a dead
        // document or application.
        app.setCurrentDoc(nullptr);
        theApp = nullptr;
    }

    QVApplication app;
    QVDocument document{true};
    TestNode* node = new TestNode("marked", 20001);
};

TEST_F(QVMarkersUndoTest, SwapsTheMarkersOfAnObjectBackAndForth)
{
    QVChannelObjectRoot* root = node->getRootChannel();
    root->setTimeMarkers(markersAt({10, 20}));
    QVMarkersUndo undo(*root);
    EXPECT_EQ(undo.getRootID(), root->getID());
    root->setTimeMarkers(markersAt({10, 20, 45}));

    undo.Swap();
    EXPECT_EQ(framesOf(root->getTimeMarkers()), (std::vector<int>{10, 20}));
    EXPECT_EQ(framesOf(undo.getMarkers()), (std::vector<int>{10, 20, 45}));
    EXPECT_TRUE(document.isNotificationPending(0x400));
    undo.Swap();
    EXPECT_EQ(framesOf(root->getTimeMarkers()), (std::vector<int>{10, 20, 45}));
}

TEST_F(QVMarkersUndoTest, NoMarkersBeforeMeansNoneAfterUndo)
{
    QVChannelObjectRoot* root = node->getRootChannel();
    ASSERT_EQ(root->getTimeMarkers(), nullptr);
    // A record of an object without markers holds null. Swapping puts that null back, not an empty
    // set, and keeps the new set for redo.
    QVMarkersUndo undo(*root);
    EXPECT_EQ(undo.getMarkers(), nullptr);
    root->setTimeMarkers(markersAt({3}));
    undo.Swap();
    EXPECT_EQ(root->getTimeMarkers(), nullptr);
    undo.Swap();
    EXPECT_EQ(framesOf(root->getTimeMarkers()), std::vector<int>{3});
}

TEST_F(QVMarkersUndoTest, TheProjectMarkersLiveOnTheScenesRootChannel)
{
    QVChannelObjectRoot* project = document.getScene()->getRootChannel();
    // Read from the scene and not assumed empty, since the scene may have markers of its own.
    const std::vector<int> before = framesOf(project->getTimeMarkers());
    QVMarkersUndo undo(*project);
    project->setTimeMarkers(markersAt({12}));
    undo.Swap();
    EXPECT_EQ(framesOf(project->getTimeMarkers()), before);
    undo.Swap();
    EXPECT_EQ(framesOf(project->getTimeMarkers()), std::vector<int>{12});
}

TEST_F(QVMarkersUndoTest, NothingHappensWhenTheObjectOrDocumentIsGone)
{
    QVChannelObjectRoot* root = node->getRootChannel();
    root->setTimeMarkers(markersAt({1}));
    QVMarkersUndo undo(*root);
    root->setTimeMarkers(markersAt({2}));

    // Without a current document the swap finds no target. Both sides keep their sets, so the
    // record stays usable.
    app.setCurrentDoc(nullptr);
    undo.Swap();
    EXPECT_EQ(framesOf(root->getTimeMarkers()), std::vector<int>{2});
    EXPECT_EQ(framesOf(undo.getMarkers()), std::vector<int>{1});

    // An object that is not (or no longer) in the document's scene.
    app.setCurrentDoc(&document);
    QVChannelObjectRoot elsewhere(KWString("elsewhere"), nullptr, 30001, 0);
    elsewhere.setTimeMarkers(markersAt({5}));
    QVMarkersUndo lost(elsewhere);
    elsewhere.setTimeMarkers(markersAt({6}));
    // The channel is alive and could be changed, yet it stays as it is. The record looks its
    // target up in the scene and does not go through the object it was made from.
    lost.Swap();
    EXPECT_EQ(framesOf(elsewhere.getTimeMarkers()), std::vector<int>{6});
    EXPECT_EQ(framesOf(lost.getMarkers()), std::vector<int>{5});
}

} // namespace
