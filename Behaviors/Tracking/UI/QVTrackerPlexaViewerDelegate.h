#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Viewer/QVViewerDelegate.h>

#include <memory>

class QVTracker;
class QVTrackerSheetController;

/// Hands every frame the playing viewer shows to a tracker and shows the
/// analysis progress in a modal sheet: viewerWillPlay runs the sheet (it
/// returns when the sheet's modal run ends, then stops the tracker),
/// willRenderFrame tracks the frame and shows the progress (nothing once the
/// tracker is stopped), viewerShouldPause
/// answers the tracker's stopped flag, viewerDidPause ends the tracker's
/// session and closes the sheet. The analysis plays silently.
///
/// The session's end lets go of the delegate (the glue clears the canvas's
/// delegate), possibly while one of its messages is still running (a
/// pause inside the sheet's modal run): made by make_shared, it keeps itself
/// alive until each message returns.
class BH_EXPORT QVTrackerPlexaViewerDelegate : public QVViewerDelegate,
                                               public std::enable_shared_from_this<QVTrackerPlexaViewerDelegate> {
public:
    explicit QVTrackerPlexaViewerDelegate(QVTracker* tracker);
    ~QVTrackerPlexaViewerDelegate() override;

    void viewerWillPlay(const CMTime& time) override;
    void willRenderFrame(const CMTime& time) override;
    bool viewerShouldPause() override;
    void viewerDidPause(const CMTime& time) override;
    bool shouldPlayAudio() override;

    /// 100 × seconds(t − start) / seconds(duration) of the tracker time
    /// range, not clamped.
    static double progressAt(const QVTracker& tracker, const CMTime& t);

    QVTracker* tracker() const { return _tracker; }
    QVTrackerSheetController* sheet() const { return _trackerModalSheet.get(); }

private:
    QVTracker* _tracker = nullptr;
    std::shared_ptr<QVTrackerSheetController> _trackerModalSheet;
};
