/*
 * Drives a tracker from viewer playback callbacks while a modal progress sheet blocks inside the
 * first of them. viewerWillPlay does not return until the sheet's run ends, so the frame and pause
 * callbacks arriving meanwhile run nested in it and share its sheet and tracker. Stopping from the
 * sheet ends the modal run first and the tracker second. When the tracker stops first,
 * viewerShouldPause reports it and viewerDidPause then closes the sheet.
 */
#include "QVTrackerPlexaViewerDelegate.h"

#include <Behaviors/Tracking/QVTracker.h>
#include "QVTrackerSheetController.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <widgetry/WGProgressIndicator.h>

#include <string>

QVTrackerPlexaViewerDelegate::QVTrackerPlexaViewerDelegate(QVTracker* tracker) : _tracker(tracker) {}

QVTrackerPlexaViewerDelegate::~QVTrackerPlexaViewerDelegate()
{
    _trackerModalSheet.reset();
    _tracker = nullptr;
}

// For a range starting at 2 s and lasting 8 s, t = 4 s gives 100 * 2 / 8 = 25, and t = 12 s gives
// 125.
double QVTrackerPlexaViewerDelegate::progressAt(const QVTracker& tracker, const CMTime& t)
{
    const KWTimeRange range = tracker.getTrackerTimeRange();
    const double duration = CMTimeGetSeconds(range.duration);
    return 100.0 * CMTimeGetSeconds(KW_CMTimeSaferSubtract(t, range.start)) / duration;
}

void QVTrackerPlexaViewerDelegate::viewerWillPlay(const CMTime& time)
{
    const std::shared_ptr<QVTrackerPlexaViewerDelegate> self = weak_from_this().lock();
    _trackerModalSheet.reset();
    if (!_tracker)
        return;
    std::string name;
    if (QVSceneNode* source = _tracker->getTrackerSource())
        if (QVChannelObjectRootBase* root = source->getRootChannel())
            name = root->getName().toUTF8();
    std::string message = QVLocalizedString("Tracker Analyze Message").toUTF8();
    // Only the first placeholder is replaced; without a source or root channel the name is empty
    // and the placeholder just disappears.
    const std::size_t at = message.find("%@");
    if (at != std::string::npos)
        message.replace(at, 2, name);
    _trackerModalSheet = std::make_shared<QVTrackerSheetController>(message);
    _trackerModalSheet->setCurrentPercentage(progressAt(*_tracker, time), 100);
    // Keeps the sheet alive through its own modal run, whatever the
    // delegate's callbacks do meanwhile.
    std::shared_ptr<QVTrackerSheetController> sheet = _trackerModalSheet;
    sheet->track();
    // Dropped before the tracker is stopped, so callbacks that come later find no sheet to update
    // or close.
    _trackerModalSheet.reset();
    if (_tracker)
        _tracker->stop();
}

void QVTrackerPlexaViewerDelegate::willRenderFrame(const CMTime& time)
{
    // Once stopped (Stop, a lost track, a skipped frame) the tracker is
    // handed no frame the viewer still shows before it pauses.
    if (!_tracker || _tracker->isStopped())
        return;
    _tracker->track(time);
    const double p = progressAt(*_tracker, time);
    if (_trackerModalSheet) {
        if (WGProgressIndicator* bar = _trackerModalSheet->progressIndicator())
            bar->setDoubleValue(p);
        _trackerModalSheet->setCurrentPercentage(p, 100);
    }
}

bool QVTrackerPlexaViewerDelegate::viewerShouldPause() { return !_tracker || _tracker->isStopped(); }

void QVTrackerPlexaViewerDelegate::viewerDidPause(const CMTime& time)
{
    // Ending the session may release the last outside owner; self keeps _trackerModalSheet
    // readable for the lines after it.
    const std::shared_ptr<QVTrackerPlexaViewerDelegate> self = weak_from_this().lock();
    if (_tracker)
        _tracker->endTrackingSession(time);
    if (_trackerModalSheet)
        _trackerModalSheet->closeSheet();
}

bool QVTrackerPlexaViewerDelegate::shouldPlayAudio() { return false; }
