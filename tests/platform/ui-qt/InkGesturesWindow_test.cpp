// Pen gestures on the real Qt window of samples/hello, under an X server of
// the test's own, handed to the pen manager as the system would hand them:
// the jog gesture to the left with Shift moves the canvas ten frames back,
// without Shift one frame, to the right with Shift ten frames on; every
// gesture, even one that does nothing, is logged as a use.

#include "HelloWindowFixture.h"

#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVDocumentInkGestures.h>
#include <Talvex/UI/QVInkManager.h>

#include <runtime/DocumentController.h>

#include <string>
#include <vector>

namespace inkgestureswindow_test {

using InkGesturesWindowTest = uitest::HelloWindowFixture;

QVInkGestureEvent gestureEvent(std::uint32_t code, std::uint32_t modifiers)
{
    QVInkGestureEvent event;
    event.kind = code;
    event.modifiers = modifiers;
    event.bounds = QVInkGesture{code, modifiers, 10, 10, 100, 60};
    return event;
}

TEST_F(InkGesturesWindowTest, JogGesturesMoveTheCanvasAndEveryGestureIsLogged)
{
    rt::DocumentController& documents = rt::DocumentController::shared();
    rt::Document* previous = documents.currentDocument();
    documents.addDocument(*document);
    documents.setCurrentDocument(document.get());
    ASSERT_EQ(documents.currentDocument(), document.get());
    QVCanvasModule* canvas = controller->mainCanvasModule();
    ASSERT_NE(canvas, nullptr);
    const CMTime frame = scene->getFrameDuration();
    canvas->setCurrentTime(CMTimeMultiply(frame, 20));
    settle();

    std::vector<std::string> logged;
    const bool wasLogging = QVMsgTracerIsLoggingEnabled();
    QVMsgTracerEnableLogging(true);
    QVMsgTracerSetMessageObserver([&](const QVMsgTracerMessage& m) {
        if (m.value("signature") == std::optional<std::string>("Gesture"))
            logged.push_back(m.value("signature3").value_or(""));
    });
    QVInkManager& pen = QVInkManager::sharedManager();
    struct Case {
        std::uint32_t code;
        std::uint32_t modifiers;
        std::int64_t frame;
    };
    const Case cases[] = {
        {QVInkCode("strl"), QVDocumentInkGestures::kShift, 10}, // ten frames back
        {QVInkCode("strl"), 0, 9},
        {QVInkCode("strr"), QVDocumentInkGestures::kShift, 19},
        {QVInkCode("xyzw"), 0, 19}, // does nothing, but is logged
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pen.handleInkGestureEvent(gestureEvent(c.code, c.modifiers)), 0) << "the document takes it";
        settle();
        const CMTime now = scene->getCurrentTime();
        EXPECT_EQ(CMTimeCompare(now, CMTimeMultiply(frame, static_cast<std::int32_t>(c.frame))), 0)
            << "expected frame " << c.frame;
    }
    EXPECT_EQ(logged, (std::vector<std::string>{"strl", "strl", "strr", "xyzw"}));

    QVMsgTracerSetMessageObserver({});
    QVMsgTracerEnableLogging(wasLogging);
    documents.removeDocument(*document);
    documents.setCurrentDocument(previous);
}

} // namespace inkgestureswindow_test
