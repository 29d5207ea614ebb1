#pragma once

#include <Talvex/TalvexExport.h>

#include <widgetry/WGCell.h>

#include <cstdint>
#include <memory>
#include <string>

class OFProgressEntry;
class QVOpticalFlowProgressController;

/// The one cell of the background-task window's table: for the row it is
/// given it lays out the row's text lines and progress bar, shows and hides
/// them by the row's state, writes their texts, draws the drag handle and
/// the pause/resume and cancel buttons, and turns clicks on the buttons
/// into calls of the analyzer or of the share task.
class QV_EXPORT OFProgressCell : public WGImageCell {
public:
    enum TrackedImage : std::uint32_t { kTrackNone = 0, kTrackPause = 1, kTrackResume = 2, kTrackCancel = 3 };

    /// The frames of one row's parts.
    struct Layout {
        ui::Rect row1, row2, row3, progress, pauseResume, cancel, dragHandle;
    };

    explicit OFProgressCell(QVOpticalFlowProgressController* controller);
    ~OFProgressCell() override;
    std::shared_ptr<WGCell> copy() const override;

    /// The row (not owned; the controller keeps it). A value that is not a
    /// row is none.
    void setEntry(OFProgressEntry* entry) { _data = entry; }
    OFProgressEntry* entry() const { return _data; }
    OFProgressEntry* trackedData() const { return _trackedData.get(); }
    void setTrackedData(std::shared_ptr<OFProgressEntry> entry) { _trackedData = std::move(entry); }
    std::uint32_t trackedImage() const { return _trackedImage; }
    std::uint32_t imageState() const { return _imageState; }
    const ui::Rect& pauseResumeFrame() const { return _pauseResumeFrame; }
    const ui::Rect& cancelFrame() const { return _cancelFrame; }

    /// Lays the row out in the cell frame; the button frames are stored.
    Layout getFromCellFrame(const ui::Rect& cellFrame);
    void drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView) override;
    /// Shows, hides and fills the row's controls for its state, in the
    /// table (drawing does this first).
    void updateControls(const ui::Rect& cellFrame, ui::View& table);
    /// The remaining-time text of the current analysis row.
    std::string getRemainingStr() const;
    /// The phrase for `seconds` left, and the key it comes from (tests).
    static std::string remainingPhraseKey(double seconds, std::uint32_t& hours, std::uint32_t& minutes);

    WGCellHitResult hitTestForEvent(const ui::Event& event, const ui::Rect& cellFrame, ui::View& controlView) override;
    /// Start, continue and stop of a click on a button, with the point in
    /// the view's coordinates; start and continue answer whether tracking
    /// goes on.
    bool startTrackingAt(ui::Point p, ui::View& view);
    bool continueTracking(ui::Point p, ui::View& view);
    void stopTracking(ui::Point p, ui::View& view, bool mouseIsUp);
    void abortTracking();
    /// A click on a button: tracked until the mouse goes up.
    bool trackMouse(const ui::Event& event, const ui::Rect& cellFrame, ui::View& controlView, bool untilMouseUp) override;
    bool reportsValueAfterTracking() const override { return false; }

    void pauseResumeAction();
    void cancelAction();

private:
    void resetTracking();

    QVOpticalFlowProgressController* _controller;
    OFProgressEntry* _data = nullptr;
    ui::Image _alertImage;
    ui::Image _dragHandleImage;
    ui::Image _pauseImage[2];
    ui::Image _resumeImage[2];
    ui::Image _cancelImage[2];
    ui::Rect _pauseResumeFrame;
    ui::Rect _cancelFrame;
    ui::Rect _trackedFrame;
    std::shared_ptr<OFProgressEntry> _trackedData;
    std::uint32_t _imageState = 0;
    std::uint32_t _trackedImage = kTrackNone;
};
