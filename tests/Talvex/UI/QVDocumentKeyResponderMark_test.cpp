// The project window's Mark commands through its document key responder: the
// play range's in and out points at the current frame (one frame when the
// current time lies beyond the other end), cleared to the project's ends and
// reset, each one undo step that restores the previous range; the selected
// objects' in point, falling back to the play range with nothing timed
// selected.

#include "LayerDocumentFixture.h"

#include <Talvex/UI/QVDocumentKeyResponder.h>
#include <Talvex/UI/QVProjectWindowController.h>

#include <runtime/UndoManager.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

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

} // namespace qvdkrmark_test
