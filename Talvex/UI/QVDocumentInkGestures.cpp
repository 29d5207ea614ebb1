/*
 * Turns a recognised ink gesture into editor actions. stepsFor is a pure table from gesture code,
 * modifiers and window state to a list of steps, and processInkGestureEvent carries those steps
 * out on the canvas, the key responder or the timing module. A step either runs at once or is
 * posted to the main loop, so the running order can differ from the listed order. One shared
 * receiver serves the current document and is pointed at that document's first window controller
 * on every request.
 */
#include <Talvex/UI/QVDocumentInkGestures.h>

#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVDocumentKeyResponder.h>
#include <Talvex/UI/QVMainTimingModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/Viewer/Tools/QVEditTool.h>

#include <runtime/DocumentController.h>
#include <runtime/MainLoop.h>
#include <ui/Geometry.h>
#include <ui/Window.h>

#include <algorithm>
#include <memory>

namespace {

using Step = QVDocumentInkGestures::Step;
using Receiver = QVDocumentInkGestures::Receiver;

// The braces fill Step in order: receiver, action, nextPass, frames, zoomIn. The two numeric or
// boolean arguments at the end matter only to jogFrameBy: and zoomCenteredWithRect:zoomIn:.
Step canvas(const char* action) { return Step{Receiver::canvas, action, false, 0, false}; }
Step keys(const char* action) { return Step{Receiver::keys, action, false, 0, false}; }
Step nextPass(Step step)
{
    step.nextPass = true;
    return step;
}
Step jog(double frames) { return Step{Receiver::canvas, "jogFrameBy:", false, frames, false}; }
Step zoomWithRect(bool in) { return Step{Receiver::canvas, "zoomCenteredWithRect:zoomIn:", false, 0, in}; }

/// The four characters of a gesture code.
std::string codeText(std::uint32_t code)
{
    // The highest byte becomes the first character: 0x636F7079 gives "copy".
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[std::size_t(i)] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    return text;
}

} // namespace

std::vector<QVDocumentInkGestures::Step> QVDocumentInkGestures::stepsFor(std::uint32_t code, std::uint32_t modifiers,
                                                                          bool editToolCurrent, bool windowIsKey)
{
    // Control is dropped first, so it never changes the chosen column. The rest is compared as a
    // whole word, not bit by bit: Shift together with Option matches neither and falls back to the
    // plain column, as Command does wherever a case doesn't test it.
    const std::uint32_t word = modifiers & ~kControlBit;
    const bool shift = word == kShift;
    const bool option = word == kOption;
    const bool command = word == kCommand;
    // The action of each column: none, Shift, Option.
    const auto by = [&](Step plain, Step withShift, Step withOption) -> std::vector<Step> {
        return {shift ? withShift : option ? withOption : plain};
    };
    const auto same = [](Step step) -> std::vector<Step> { return {step}; };
    switch (code) {
    // Undo and redo are posted, so with a main loop they run after the gesture event has been
    // handled, not inside it.
    case QVInkCode("arcl"): return same(nextPass(canvas("undoAction")));
    case QVInkCode("arcr"): return same(nextPass(canvas("redoAction")));
    case QVInkCode("blco"): return same(keys("gotoHeadOfSelectedObjects:"));
    case QVInkCode("brco"): return same(keys("gotoTailOfSelectedObjects:"));
    case QVInkCode("card"): return by(keys("sendBackwards:"), keys("sendToBack:"), keys("sendBackwards:"));
    case QVInkCode("caru"): return by(keys("bringForwards:"), keys("bringToFront:"), keys("bringForwards:"));
    case QVInkCode("carr"):
        // Command has to leave before by(), which would otherwise treat it as no modifier and
        // start or stop playback.
        if (command)
            return {};
        return by(canvas("playOrStop:"), canvas("playFromStart:"), canvas("togglePlayMode:"));
    case QVInkCode("ccld"): return same(keys("activateZoomTool:"));
    // The same gesture selects the edit tool, or resets it when it is already the current one.
    case QVInkCode("chec"): return same(keys(editToolCurrent ? "activateAndResetEditTool:" : "activateEditTool:"));
    case QVInkCode("cicc"):
        // Only Option zooms around the gesture's own rectangle; Shift repeats the plain action
        // here, while the zoom-in gesture below uses Shift to fit that rectangle.
        return by(canvas("zoomOutKeepCentered"), canvas("zoomOutKeepCentered"), zoomWithRect(false));
    case QVInkCode("cicl"): return by(canvas("zoomInKeepCentered"), canvas("zoomFitToFill"), zoomWithRect(true));
    case QVInkCode("copy"): return same(keys("copy:"));
    case QVInkCode("cros"):
        // An empty list means nothing is deleted while the window isn't key.
        if (!windowIsKey)
            return {};
        return same(keys("deleteKey:"));
    case QVInkCode("lbrd"):
        return by(keys("setPlayRangeInPoint:"), keys("setPlayRangeInPoint:"), keys("clearPlayRangeInPoint:"));
    case QVInkCode("rbrd"):
        return by(keys("setPlayRangeOutPoint:"), keys("setPlayRangeOutPoint:"), keys("clearPlayRangeOutPoint:"));
    case QVInkCode("ldcc"): return same(keys("showInspectorTab:"));
    case QVInkCode("lwlp"): return same(keys("showLibraryTab:"));
    case QVInkCode("marl"):
        if (option)
            return {};
        return by(keys("setSelectedInPoint:"), keys("moveSelectedInPoint:"), keys("setSelectedInPoint:"));
    case QVInkCode("marr"):
        if (option)
            return {};
        return by(keys("setSelectedOutPoint:"), keys("moveSelectedOutPoint:"), keys("setSelectedOutPoint:"));
    case QVInkCode("past"): return same(keys("paste:"));
    case QVInkCode("rspc"):
        return by(keys("createGlobalMarker:"), nextPass(keys("editMarker:")), keys("deleteMarker:"));
    case QVInkCode("spdr"):
        // The running order is the reverse of the listed one: editMarker: is posted and
        // createMarker: runs at once, so the new marker has been requested by the time the edit
        // runs. This needs two steps, which by() cannot return.
        if (shift)
            return {nextPass(keys("editMarker:")), keys("createMarker:")};
        return by(keys("createMarker:"), keys("createMarker:"), keys("deleteMarker:"));
    case QVInkCode("shrd"):
    case QVInkCode("shru"): return same(keys("toggleProjectVisibility:"));
    case QVInkCode("squa"):
        return by(canvas("zoomToFitInWindow"), canvas("zoomToFullScreen"), canvas("zoomToFitInWindow"));
    case QVInkCode("strd"): return same(canvas("stopPause"));
    // The sign gives the direction and Shift multiplies the distance by ten: -1 becomes -10 here,
    // 1 becomes 10 below.
    case QVInkCode("strl"): return by(jog(-1), jog(-10), jog(-1));
    case QVInkCode("strr"): return by(jog(1), jog(10), jog(1));
    case QVInkCode("stru"): return same(canvas("toggleMiniInspector"));
    case QVInkCode("svdl"):
    // For the window receiver the action text is not looked at; the receiver alone selects the
    // timing pane toggle.
    case QVInkCode("svdr"): return same(Step{Receiver::window, "toggleTimingVisibility:", false, 0, false});
    case QVInkCode("tdcl"): return same(canvas("gotoHeadOfProject"));
    case QVInkCode("tdcr"): return same(canvas("gotoTailOfProject"));
    case QVInkCode("tlco"): return same(keys("gotoHeadOfPlayRange:"));
    case QVInkCode("trco"): return same(keys("gotoTailOfPlayRange:"));
    case QVInkCode("tlpl"): return same(keys("ungroup:"));
    case QVInkCode("tlpr"): return same(keys("group:"));
    case QVInkCode("trbl"): return same(keys("activatePanTool:"));
    case QVInkCode("tria"): return same(canvas("zoomToOneHundred"));
    // An unknown code gives no steps, but the gesture is still logged by the caller.
    default: return {};
    }
}

namespace {

// Matches the action by its exact text and silently ignores one it doesn't know, so a canvas
// action added to stepsFor needs the same spelling in a branch here. The gesture's rectangle
// reaches only the two zooms that take it.
void performOnCanvas(QVCanvasModule& canvas, const Step& step, const QVInkGesture& gesture)
{
    const ui::Rect rect(gesture.x, gesture.y, gesture.width, gesture.height);
    const std::string& a = step.action;
    if (a == "undoAction")
        canvas.undoAction();
    else if (a == "redoAction")
        canvas.redoAction();
    else if (a == "playOrStop:")
        canvas.playOrStop(true);
    else if (a == "playFromStart:")
        canvas.playFromStart(nullptr);
    else if (a == "togglePlayMode:")
        canvas.togglePlayMode(nullptr);
    else if (a == "zoomOutKeepCentered")
        canvas.zoomOutKeepCentered();
    else if (a == "zoomInKeepCentered")
        canvas.zoomInKeepCentered();
    else if (a == "zoomFitToFill")
        canvas.zoomFitToFill(rect);
    else if (a == "zoomCenteredWithRect:zoomIn:")
        canvas.zoomCenteredWithRect(rect, step.zoomIn);
    else if (a == "zoomToFitInWindow")
        canvas.zoomToFitInWindow();
    else if (a == "zoomToFullScreen")
        canvas.zoomToFullScreen();
    else if (a == "stopPause")
        canvas.stopPause();
    else if (a == "jogFrameBy:")
        canvas.jogFrameBy(step.frames);
    else if (a == "toggleMiniInspector")
        canvas.toggleMiniInspector(nullptr);
    else if (a == "gotoHeadOfProject")
        canvas.gotoHeadOfProject();
    else if (a == "gotoTailOfProject")
        canvas.gotoTailOfProject();
    else if (a == "zoomToOneHundred")
        canvas.zoomToOneHundred();
}

} // namespace

// Builds the step list once, from the tool and key state before any step runs, so an action that
// switches tools cannot alter the rest of the list. A null gesture is ignored entirely, without a
// log entry.
void QVDocumentInkGestures::processInkGestureEvent(const QVInkGesture* gesture)
{
    if (!gesture)
        return;
    QVProjectWindowController* controller = _controller;
    QVCanvasModule* canvas = controller ? controller->mainCanvasModule() : nullptr;
    if (controller) {
        // Without a canvas or a current tool the cast yields false, and the check mark gesture
        // then activates the edit tool instead of resetting it.
        const bool editTool = canvas && dynamic_cast<QVEditTool*>(canvas->getCurrentTool()) != nullptr;
        const bool key = controller->window() && controller->window()->isKeyWindow();
        for (const Step& step : stepsFor(gesture->kind, gesture->modifiers, editTool, key)) {
            // Each step reaches its receiver through the window's controller
            // when it runs, so a window closed meanwhile is not touched.
            const QVInkGesture copy = *gesture;
            // Everything is captured by value because a posted step outlives this call, the step
            // list and possibly the caller's gesture. The controller is the local pointer, not
            // _controller, since the shared receiver may be pointed at another window before the
            // step runs.
            auto run = [step, copy, controller] {
                const std::vector<QVProjectWindowController*> live =
                    QVProjectWindowController::controllersOfDocument(controller->document());
                if (std::find(live.begin(), live.end(), controller) == live.end())
                    return;
                switch (step.receiver) {
                case Receiver::canvas:
                    // The receiver is looked up when the step runs, and a missing one drops the
                    // step quietly.
                    if (QVCanvasModule* c = controller->mainCanvasModule())
                        performOnCanvas(*c, step, copy);
                    break;
                case Receiver::keys:
                    if (QVDocumentKeyResponder* k = controller->keyResponder())
                        k->tryToPerform(step.action, nullptr);
                    break;
                case Receiver::window:
                    if (QVMainTimingModule* timing = controller->mainTimingModule())
                        timing->togglePaneWithAnimation();
                    break;
                }
            };
            // With no main loop a deferred step runs immediately instead of being lost.
            rt::MainLoop* loop = rt::MainLoop::main();
            if (step.nextPass && loop)
                loop->post(std::move(run), rt::kDefaultMode);
            else
                run();
        }
    }
    // Logged even when there was no controller or the code mapped to no step.
    QVMsgTracerLogUIUsage("Gesture", "Gestures", codeText(gesture->kind).c_str());
}

QVInkGestureReceiver* QVDocumentInkGestures::currentDocumentReceiver()
{
    // The cast gives null for no document or one of another class, and the lookup is made with
    // that null.
    auto* document = dynamic_cast<QVObjCDocument*>(rt::DocumentController::shared().currentDocument());
    const std::vector<QVProjectWindowController*> controllers =
        QVProjectWindowController::controllersOfDocument(document);
    if (controllers.empty())
        return nullptr;
    // One static object serves all documents, so callers don't own it, and each successful call
    // redirects the pointer handed out earlier. Ask again for each gesture rather than keeping the
    // result.
    static QVDocumentInkGestures gestures;
    gestures.setController(controllers.front());
    return &gestures;
}
