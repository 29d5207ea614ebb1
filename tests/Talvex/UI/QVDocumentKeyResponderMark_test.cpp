// The project window's Mark commands through its document key responder: the
// play range's in and out points at the current frame (one frame when the
// current time lies beyond the other end), cleared to the project's ends and
// reset, each one undo step that restores the previous range; the selected
// objects' in point, falling back to the play range with nothing timed
// selected. The markers: made, edited, deleted in one step, gone to, the
// selected objects' in their own (offset) time, the project's with nothing
// selected; going to the selected objects' keyframes inside the project.

#include "LayerDocumentFixture.h"

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/UI/QVDocumentKeyResponder.h>
#include <Talvex/UI/QVMarkerInfoPanel.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVCurve.h>

#include <runtime/UndoManager.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qvdkrmark_test {

CMTime frames(std::int64_t n) { return CMTimeMake(n, 30); }
KWTimeRange span(std::int64_t start, std::int64_t length) { return KWTimeRange(frames(start), frames(length)); }

class MarkCommandsTest : public layerdoc::LayerDocumentFixture {
protected:
    MarkCommandsTest()
    {
        controller = std::make_unique<QVProjectWindowController>(objc.get());
        responder = controller->keyResponder();
        // The play range's undo acts on the current document's scene.
        app.setCurrentDoc(objc->getDocument());
        scene().setTimeRange(span(0, 300));
        scene().setPlayRange(span(30, 60)); // 30-89
        objc->undoManager()->removeAllActions();
    }
    ~MarkCommandsTest() override
    {
        app.setCurrentDoc(nullptr);
        controller.reset();
    }

    void run(const char* command)
    {
        ASSERT_TRUE(responder->validate(command, nullptr)) << command;
        ASSERT_TRUE(responder->perform(command, nullptr)) << command;
        objc->undoManager()->closeEventGroup();
        loop.runUntilIdle();
    }

    std::unique_ptr<QVProjectWindowController> controller;
    QVDocumentKeyResponder* responder = nullptr;
};

TEST_F(MarkCommandsTest, PlayRangeCommandsAndTheirUndo)
{
    struct Case {
        const char* command;
        std::int64_t current;
        KWTimeRange expected;
        const char* why;
    } cases[] = {
        {"setPlayRangeInPoint:", 40, span(40, 50), "the out point stays"},
        {"setPlayRangeInPoint:", 89, span(89, 1), "on the last frame: one frame"},
        {"setPlayRangeInPoint:", 120, span(120, 1), "beyond the out point: one frame"},
        {"setPlayRangeOutPoint:", 50, span(30, 21), "the in point stays"},
        {"setPlayRangeOutPoint:", 10, span(10, 1), "before the in point: one frame"},
        {"clearPlayRangeInPoint:", 0, span(0, 90), "the last frame kept"},
        {"clearPlayRangeOutPoint:", 0, span(30, 270), "to the project's last frame"},
        {"resetPlayRangeToProjectDuration:", 0, span(0, 300), "the project"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        scene().setPlayRange(span(30, 60));
        scene().setCurrentTime(frames(c.current));
        const std::size_t steps = objc->undoManager()->undoCount();
        run(c.command);
        EXPECT_EQ(scene().getPlayRange(), c.expected) << c.why;
        EXPECT_EQ(objc->undoManager()->undoCount(), steps + 1);
        objc->undoManager()->undo();
        EXPECT_EQ(scene().getPlayRange(), span(30, 60)) << "undo restores the range";
        objc->undoManager()->redo();
        EXPECT_EQ(scene().getPlayRange(), c.expected) << "redo";
    }
}

TEST_F(MarkCommandsTest, SelectedInPointFallsBackToThePlayRange)
{
    scene().setCurrentTime(frames(45));
    run("setSelectedInPoint:");
    EXPECT_EQ(scene().getPlayRange(), span(45, 45)) << "nothing timed selected: the play range's in point";

    QVSceneNode* a = layer("A");
    a->setTimeOffset(frames(0), true);
    a->setTimeExtent(span(0, 100), true);
    scene().selectObject(a, false, false);
    scene().setCurrentTime(frames(20));
    run("setSelectedInPoint:");
    EXPECT_EQ(a->getRootChannel()->getTimeExtent().start, frames(20)) << "the selected layer's in point";
    EXPECT_EQ(scene().getPlayRange(), span(45, 45)) << "the play range stays";
}

/// The start times of a root's markers, in its own time.
std::vector<CMTime> markerStarts(const QVChannelObjectRoot* root)
{
    std::vector<CMTime> starts;
    if (const QVTimeMarkerSet* set = root ? root->getTimeMarkers() : nullptr)
        for (const QVTimeMarker& m : *set)
            starts.push_back(m.range.start);
    return starts;
}

class MarkerCommandsTest : public MarkCommandsTest {
protected:
    /// Layer A over the whole project, its own time 60 frames behind the
    /// scene's; B unselected with a marker of its own.
    void build()
    {
        a = layer("A");
        a->setTimeExtent(span(0, 300), true);
        a->setTimeOffset(frames(60), true);
        b = layer("B");
        b->setTimeExtent(span(0, 300), true);
        select({});
    }
    void select(std::initializer_list<QVSceneNode*> nodes)
    {
        scene().clearSelection();
        for (QVSceneNode* n : nodes)
            scene().selectObject(n, true, false);
    }
    bool enabled(const char* command) { return responder->validate(command, nullptr); }
    /// Runs a command at the time (also when it is disabled) and answers
    /// where the current time went.
    CMTime at(const char* command, std::int64_t now)
    {
        scene().setCurrentTime(frames(now));
        responder->perform(command, nullptr);
        objc->undoManager()->closeEventGroup();
        loop.runUntilIdle();
        return scene().getCurrentTime();
    }
    QVChannelObjectRoot* root(QVSceneNode* n) { return dynamic_cast<QVChannelObjectRoot*>(n->getRootChannel()); }
    QVChannelObjectRoot* project() { return scene().getRootChannel(); }

    QVSceneNode* a = nullptr;
    QVSceneNode* b = nullptr;
};

TEST_F(MarkerCommandsTest, MarkersAreMadeFoundAndDeletedInTheirOwnersTime)
{
    build();
    // No marker set anywhere yet: nothing to delete, go to or edit.
    for (const char* command : {"deleteAllMarkers:", "deleteMarker:", "editMarker:", "previousMarker:", "nextMarker:"})
        EXPECT_FALSE(enabled(command)) << command;
    EXPECT_TRUE(enabled("createMarker:")) << "nothing selected: a project marker";

    // Project markers at 10 and 200; A's at scene 90 and 210 (its own 30
    // and 150); B's at 100.
    at("createMarker:", 10);
    at("createMarker:", 200);
    select({a});
    at("createMarker:", 90);
    at("createMarker:", 210);
    select({b});
    at("createMarker:", 100);
    EXPECT_EQ(markerStarts(project()), (std::vector<CMTime>{frames(10), frames(200)}));
    EXPECT_EQ(markerStarts(root(a)), (std::vector<CMTime>{frames(30), frames(150)}));
    EXPECT_EQ(markerStarts(root(b)), (std::vector<CMTime>{frames(100)}));

    struct Case {
        const char* what;
        std::vector<QVSceneNode*> selection;
        const char* command;
        std::int64_t from;
        std::int64_t to; // == from: does not move, disabled
    } cases[] = {
        {"nothing selected: the project's only", {}, "previousMarker:", 150, 10},
        {"nothing selected", {}, "nextMarker:", 100, 200},
        {"after the last", {}, "nextMarker:", 250, 250},
        {"before the first", {}, "previousMarker:", 5, 5},
        {"A's in scene time", {a}, "previousMarker:", 150, 90},
        {"the earliest of the project's and A's", {a}, "nextMarker:", 100, 200},
        {"A's after the project's", {a}, "nextMarker:", 205, 210},
        {"B's own", {b}, "nextMarker:", 50, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        select({});
        for (QVSceneNode* n : c.selection)
            scene().selectObject(n, true, false);
        scene().setCurrentTime(frames(c.from));
        EXPECT_EQ(enabled(c.command), c.to != c.from) << c.command;
        EXPECT_EQ(at(c.command, c.from), frames(c.to)) << c.command;
    }

    // A project marker and one of A's at scene 90: with A selected only
    // A's goes, in one undo step.
    select({});
    at("createMarker:", 90);
    select({a});
    scene().setCurrentTime(frames(90));
    ASSERT_TRUE(enabled("deleteMarker:"));
    const std::size_t steps = objc->undoManager()->undoCount();
    at("deleteMarker:", 90);
    EXPECT_EQ(markerStarts(root(a)), (std::vector<CMTime>{frames(150)}));
    EXPECT_EQ(markerStarts(project()), (std::vector<CMTime>{frames(10), frames(90), frames(200)}));
    EXPECT_EQ(objc->undoManager()->undoCount(), steps + 1);
    objc->undoManager()->undo();
    EXPECT_EQ(markerStarts(root(a)), (std::vector<CMTime>{frames(30), frames(150)})) << "undo";
    // Nothing of A's at 10: the project's marker there goes.
    at("deleteMarker:", 10);
    EXPECT_EQ(markerStarts(project()), (std::vector<CMTime>{frames(90), frames(200)}));

    // Delete all: the selected objects' only, else the project's.
    select({a, b});
    at("deleteAllMarkers:", 100);
    EXPECT_TRUE(markerStarts(root(a)).empty());
    EXPECT_TRUE(markerStarts(root(b)).empty());
    EXPECT_EQ(markerStarts(project()).size(), 2u) << "project markers stay while objects are selected";
    EXPECT_FALSE(enabled("deleteAllMarkers:")) << "the selection has no markers left";
    select({});
    EXPECT_TRUE(enabled("deleteAllMarkers:"));
    at("deleteAllMarkers:", 100);
    EXPECT_TRUE(markerStarts(project()).empty());
    objc->undoManager()->undo();
    EXPECT_EQ(markerStarts(project()).size(), 2u) << "one undo step brings them back";
}

TEST_F(MarkerCommandsTest, EditMarkerOpensTheObjectsMarkerOrTheProjectsFirst)
{
    build();
    select({});
    at("createMarker:", 40);
    at("createMarker:", 80);
    select({a});
    at("createMarker:", 90);
    std::vector<std::pair<std::string, CMTime>> opened;
    QVMarkerInfoPanel::setRunner([&](QVMarkerInfoPanel& panel) {
        opened.emplace_back(panel.nibName(), panel.currentMarker().range.start);
    });
    at("editMarker:", 90); // A's, in its own time
    select({});
    at("editMarker:", 80); // the project's at the time
    select({a});
    at("editMarker:", 40); // none of A's there: the project's
    QVMarkerInfoPanel::setRunner(nullptr);
    const std::vector<std::pair<std::string, CMTime>> expected = {
        {"QVMarkerInfoPanel", frames(30)}, {"QVMarkerGlobalInfoPanel", frames(80)},
        {"QVMarkerGlobalInfoPanel", frames(40)}};
    EXPECT_EQ(opened, expected);
    // A locked object's markers are left alone.
    root(a)->lock(true);
    scene().setCurrentTime(frames(90));
    EXPECT_FALSE(enabled("editMarker:"));
    EXPECT_FALSE(enabled("createMarker:")) << "the only selected object is locked";
}

TEST_F(MarkerCommandsTest, KeyframeStepsStayInsideTheProject)
{
    build();
    // Keys of A in its own time: -70, 0, 40 and 245 are scene -10, 60,
    // 100 and 305 (the project ends at 299).
    QVChannel* channel = nullptr;
    for (QVChannelBase* c : root(a)->getAllDescendantsFlattened())
        if (auto* v = dynamic_cast<QVChannel*>(c); v && v->getCurve() && !channel)
            channel = v;
    ASSERT_NE(channel, nullptr);
    std::vector<QVKeyframe> keys;
    for (std::int64_t t : {-70, 0, 40, 245}) {
        QVKeyframe k;
        k.time = frames(t);
        keys.push_back(k);
    }
    channel->getCurve()->setKeyframes(keys);
    struct Case {
        std::vector<QVSceneNode*> selection;
        const char* command;
        std::int64_t from;
        std::int64_t to;
        const char* why;
    } cases[] = {
        {{a}, "previousKeyframe:", 100, 60, "the key before"},
        {{a}, "nextKeyframe:", 60, 100, "the key after"},
        {{a}, "previousKeyframe:", 60, 60, "the key before lies before the project"},
        {{a}, "nextKeyframe:", 100, 100, "the key after lies beyond the project"},
        {{}, "nextKeyframe:", 60, 60, "nothing selected"},
        {{b}, "previousKeyframe:", 100, 100, "B has no keys"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        select({});
        for (QVSceneNode* n : c.selection)
            scene().selectObject(n, true, false);
        scene().setCurrentTime(frames(c.from));
        EXPECT_EQ(enabled(c.command), c.to != c.from) << c.command;
        EXPECT_EQ(at(c.command, c.from), frames(c.to)) << c.command;
    }
}

} // namespace qvdkrmark_test
