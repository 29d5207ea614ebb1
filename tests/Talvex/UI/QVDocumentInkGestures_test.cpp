// The window document's pen gestures: what each gesture code does with each
// modifier word (a table of the gestures' rows), and the Control bit and
// other words taken as the table says.

#include <Talvex/UI/QVDocumentInkGestures.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvdocumentinkgestures_test {

using GestureStep = QVDocumentInkGestures::Step;
using GestureReceiver = QVDocumentInkGestures::Receiver;

// Builds an expected step for the canvas with no frame count and a false zoom flag. Rows written
// with this helper and its siblings state only what differs: the receiver, the action, a delay, a
// frame count or a zoom direction.
GestureStep c(const char* action) { return GestureStep{GestureReceiver::canvas, action, false, 0, false}; }
GestureStep k(const char* action) { return GestureStep{GestureReceiver::keys, action, false, 0, false}; }
// Takes the step by value and returns the changed copy, so it can wrap any other helper inside a
// row, as in later(k("editMarker:")).
GestureStep later(GestureStep s)
{
    s.nextPass = true;
    return s;
}
// The sign carries the direction and the size the distance: "strl" expects -1 plain and -10 with
// shift, "strr" expects 1 and 10, all through the same action.
GestureStep jog(double frames) { return GestureStep{GestureReceiver::canvas, "jogFrameBy:", false, frames, false}; }
// Both zoom directions share one action name, so only the flag tells them apart: true for "cicl"
// with option, false for "cicc" with option.
GestureStep rectZoom(bool in) { return GestureStep{GestureReceiver::canvas, "zoomCenteredWithRect:zoomIn:", false, 0, in}; }

// Text for the failure message only; the comparison itself uses the steps. It leaves out receiver,
// frame count and zoom flag, so jog(-1) and jog(-10) both read "jogFrameBy: ". An empty list gives
// an empty string.
std::string describe(const std::vector<GestureStep>& steps)
{
    std::string text;
    for (const GestureStep& s : steps)
        text += s.action + (s.nextPass ? "(next pass) " : " ");
    return text;
}

} // namespace qvdocumentinkgestures_test

namespace qvdocumentinkgestures_test {

TEST(QVDocumentInkGestures, EachCodeAndModifierDoesWhatItsRowSays)
{
    // Each modifier is a separate bit, so rows combine them with |: shift | option is 0xa00, and
    // shift | 0x1000 is 0x1200.
    constexpr std::uint32_t none = 0, shift = 0x200, option = 0x800, command = 0x100;
    struct Row {
        // Must hold at least four characters, since the loop reads indexes 0 to 3 when it packs
        // the code.
        const char* code;
        std::uint32_t modifiers;
        // Matters to the "chec" rows, where true expects activateAndResetEditTool: in place of
        // activateEditTool:.
        bool editTool;
        // False in one row alone: "cros" then expects no step, where the same gesture in a key
        // window expects deleteKey:.
        bool windowIsKey;
        // Order and length count, as vectors are compared: "spdr" with shift must give the delayed
        // editMarker: first and createMarker: second. An empty list means the gesture must produce
        // nothing, as for the unknown code "xyzw".
        std::vector<GestureStep> steps;
    };
    const Row rows[] = {
        {"arcl", none, false, true, {later(c("undoAction"))}},
        {"arcr", shift, false, true, {later(c("redoAction"))}},
        {"blco", none, false, true, {k("gotoHeadOfSelectedObjects:")}},
        {"brco", option, false, true, {k("gotoTailOfSelectedObjects:")}},
        {"card", none, false, true, {k("sendBackwards:")}},
        {"card", shift, false, true, {k("sendToBack:")}},
        {"card", option, false, true, {k("sendBackwards:")}},
        {"caru", shift, false, true, {k("bringToFront:")}},
        {"carr", none, false, true, {c("playOrStop:")}},
        {"carr", shift, false, true, {c("playFromStart:")}},
        {"carr", option, false, true, {c("togglePlayMode:")}},
        {"carr", command, false, true, {}},
        {"carr", shift | 0x1000, false, true, {c("playFromStart:")}},   // Control is not counted
        {"carr", shift | option, false, true, {c("playOrStop:")}},      // another word: as none
        {"ccld", none, false, true, {k("activateZoomTool:")}},
        {"chec", none, false, true, {k("activateEditTool:")}},
        {"chec", none, true, true, {k("activateAndResetEditTool:")}},
        {"cicc", shift, false, true, {c("zoomOutKeepCentered")}},
        {"cicc", option, false, true, {rectZoom(false)}},
        {"cicl", none, false, true, {c("zoomInKeepCentered")}},
        {"cicl", shift, false, true, {c("zoomFitToFill")}},
        {"cicl", option, false, true, {rectZoom(true)}},
        {"copy", none, false, true, {k("copy:")}},
        {"cros", none, false, true, {k("deleteKey:")}},
        {"cros", none, false, false, {}},
        {"lbrd", shift, false, true, {k("setPlayRangeInPoint:")}},
        {"lbrd", option, false, true, {k("clearPlayRangeInPoint:")}},
        {"rbrd", option, false, true, {k("clearPlayRangeOutPoint:")}},
        {"ldcc", none, false, true, {k("showInspectorTab:")}},
        {"lwlp", none, false, true, {k("showLibraryTab:")}},
        {"marl", none, false, true, {k("setSelectedInPoint:")}},
        {"marl", shift, false, true, {k("moveSelectedInPoint:")}},
        {"marl", option, false, true, {}},
        {"marr", shift, false, true, {k("moveSelectedOutPoint:")}},
        {"marr", option, false, true, {}},
        {"past", none, false, true, {k("paste:")}},
        {"rspc", none, false, true, {k("createGlobalMarker:")}},
        {"rspc", shift, false, true, {later(k("editMarker:"))}},
        {"rspc", option, false, true, {k("deleteMarker:")}},
        {"spdr", none, false, true, {k("createMarker:")}},
        {"spdr", shift, false, true, {later(k("editMarker:")), k("createMarker:")}},
        {"spdr", option, false, true, {k("deleteMarker:")}},
        {"shrd", none, false, true, {k("toggleProjectVisibility:")}},
        {"shru", none, false, true, {k("toggleProjectVisibility:")}},
        {"squa", none, false, true, {c("zoomToFitInWindow")}},
        {"squa", shift, false, true, {c("zoomToFullScreen")}},
        {"strd", none, false, true, {c("stopPause")}},
        {"strl", none, false, true, {jog(-1)}},
        {"strl", shift, false, true, {jog(-10)}},
        {"strl", option, false, true, {jog(-1)}},
        {"strr", none, false, true, {jog(1)}},
        {"strr", shift, false, true, {jog(10)}},
        {"stru", none, false, true, {c("toggleMiniInspector")}},
        {"svdl", none, false, true, {GestureStep{GestureReceiver::window, "toggleTimingVisibility:", false, 0, false}}},
        {"svdr", none, false, true, {GestureStep{GestureReceiver::window, "toggleTimingVisibility:", false, 0, false}}},
        {"tdcl", none, false, true, {c("gotoHeadOfProject")}},
        {"tdcr", none, false, true, {c("gotoTailOfProject")}},
        {"tlco", none, false, true, {k("gotoHeadOfPlayRange:")}},
        {"trco", none, false, true, {k("gotoTailOfPlayRange:")}},
        {"tlpl", none, false, true, {k("ungroup:")}},
        {"tlpr", none, false, true, {k("group:")}},
        {"trbl", none, false, true, {k("activatePanTool:")}},
        {"tria", none, false, true, {c("zoomToOneHundred")}},
        {"xyzw", none, false, true, {}},
    };
    for (const Row& row : rows) {
        // Packs the four characters with the first in the highest byte: "carr" becomes 0x63617272.
        // The inner cast to an unsigned byte stops a negative char from spreading sign bits over
        // the other bytes, and the widening before each shift keeps the shift unsigned.
        const std::uint32_t code = (std::uint32_t(std::uint8_t(row.code[0])) << 24) |
                                   (std::uint32_t(std::uint8_t(row.code[1])) << 16) |
                                   (std::uint32_t(std::uint8_t(row.code[2])) << 8) | std::uint8_t(row.code[3]);
        const std::vector<GestureStep> steps =
            QVDocumentInkGestures::stepsFor(code, row.modifiers, row.editTool, row.windowIsKey);
        // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports each
        // failing row. The code and the hexadecimal modifiers identify the row, and the text after
        // them shows the steps actually returned.
        EXPECT_EQ(steps, row.steps) << row.code << " with 0x" << std::hex << row.modifiers << ": "
                                    << describe(steps);
    }
}

} // namespace qvdocumentinkgestures_test
