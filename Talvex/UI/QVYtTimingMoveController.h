#pragma once

#include <Talvex/TalvexExport.h>

#include <splinery/QVTimingMoveController.h>

#include <ui/Geometry.h>

#include <memory>

class QVDocument;
class QVTimecodeFormatter;

namespace ui {
struct Event;
}

/// The timing move pop-up of the timeline and the curve editor: opened below
/// a rectangle of the view that had the focus when a time was typed, with the
/// typed characters already in its field; on confirmation the caller moves
/// its selection to the typed frame, or by it for a relative entry ("+10").
///
/// Frames are read by a time formatter of the document (limits ±1,000,000).
/// An entry the formatter cannot read, an empty one, or one outside the
/// limits is refused: the panel stays open and nothing is moved.
///
/// One shared controller for the process. Main thread only.
class QV_EXPORT QVYtTimingMoveController : public QVTimingMoveController {
public:
    static constexpr double kMinimum = -1000000.0;
    static constexpr double kMaximum = 1000000.0;

    QVYtTimingMoveController();
    ~QVYtTimingMoveController() override;

    /// The shared controller. Its panel is made in the application of the
    /// moment when it opens and goes when it closes.
    static QVYtTimingMoveController* shared();

    /// Opens the shared controller: answers whether the user confirmed, and
    /// then the value (in frames) and whether it was relative.
    static bool openWithEvent(const ui::Event& event, const ui::Rect& parentRect, QVDocument* document,
                              double* timeValue, bool* timeIsDelta);

    /// The instance form of openWithEvent. `parentRect` is in screen
    /// coordinates, y down; the panel's top edge goes on its bottom edge.
    bool open(const ui::Event& event, const ui::Rect& parentRect, QVDocument* document, double* value,
              bool* isDelta);

    /// The panel's origin for a parent rectangle and a panel width: centred
    /// below the parent (left-aligned to a parent without width).
    static ui::Point panelOrigin(const ui::Rect& parentRect, double panelWidth);

    QVDocument* document() const { return _pDocument; }

private:
    QVDocument* _pDocument = nullptr;
    std::shared_ptr<QVTimecodeFormatter> _formatter;
};
