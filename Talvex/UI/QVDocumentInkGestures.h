#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVInkManager.h>

#include <cstdint>
#include <string>
#include <vector>

class QVProjectWindowController;

/// The window document's pen gestures: each recognised gesture acts on the
/// project window it is drawn on, through the window's canvas module, its
/// document key responder or the window itself, by the gesture's code and
/// its modifier keys (Control ignored: Shift alone, Option alone, Command
/// alone; any other word counts as none). Every gesture, handled or not, is
/// logged as a use of "Gesture" / "Gestures" with its four characters.
class QV_EXPORT QVDocumentInkGestures : public QVInkGestureReceiver {
public:
    /// Modifier words after the Control bit (0x1000) is removed.
    static constexpr std::uint32_t kControlBit = 0x1000;
    static constexpr std::uint32_t kShift = 0x200;
    static constexpr std::uint32_t kOption = 0x800;
    static constexpr std::uint32_t kCommand = 0x100;

    /// Who receives a step.
    enum class Receiver { canvas, keys, window };
    /// One thing a gesture does: an action by its selector's name, sent to
    /// its receiver now or on the next pass of the main loop; jogs carry
    /// their frame count, rectangle zooms their direction.
    struct Step {
        Receiver receiver = Receiver::canvas;
        std::string action;
        bool nextPass = false;
        double frames = 0;
        bool zoomIn = false;
        bool operator==(const Step& other) const
        {
            return receiver == other.receiver && action == other.action && nextPass == other.nextPass &&
                   frames == other.frames && zoomIn == other.zoomIn;
        }
    };
    /// What the gesture `code` does with `modifiers`; editToolCurrent: the
    /// canvas's current tool is the edit tool; windowIsKey: the document
    /// window is the key window. Empty for a gesture that does nothing.
    static std::vector<Step> stepsFor(std::uint32_t code, std::uint32_t modifiers, bool editToolCurrent,
                                      bool windowIsKey);

    /// Acts on `controller`'s window (not owned; null does nothing but log).
    void setController(QVProjectWindowController* controller) { _controller = controller; }
    void processInkGestureEvent(const QVInkGesture* gesture) override;

    /// The pen manager's receiver: the gestures of the current document's
    /// first project window.
    static QVInkGestureReceiver* currentDocumentReceiver();

private:
    QVProjectWindowController* _controller = nullptr;
};
