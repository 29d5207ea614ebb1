#pragma once

// Rows the tracking behaviours' inspector pages share: a label row beside a
// control, a channel row unless hidden, and the classic tracker's part (the
// preview, the tracker's switches, the display folder and one folder per
// shown track).

#include <cmtime/CMTime.h>

#include <cstdint>
#include <memory>
#include <vector>

class QVBehavior;
class QVChannelBase;
class QVClassicTracker;
class QVTracewiseTracker;
class QVTrackerControlsCtrl;
class QVViewCtlrRoot;
class QVFolderGroupController;
class QVViewController;
class QVViewControllerGroup;
class YNBuildContext;

namespace qvtrackerpage {

/// A row holding a label with the localised text of key and, beside it,
/// control.
std::unique_ptr<QVViewControllerGroup> labelledRow(const char* key, std::unique_ptr<QVViewController> control,
                                                  YNBuildContext* context);

/// Adds channel's row to group unless its flags hold one of hiddenFlags;
/// answers whether it did.
bool addUnlessHidden(QVViewControllerGroup& group, QVChannelBase* channel, std::uint64_t hiddenFlags,
                     YNBuildContext* context);

struct ClassicPartOptions {
    bool tracewiseRows = true; ///< the Tracewise tracker's three switches
    bool removeButtons = true; ///< track headings with a remove button (when the behaviour can remove tracks)
};

/// The classic tracker's rows, added to group; every track folder made is
/// appended to tracks.
void addClassicTrackerRows(QVViewControllerGroup& group, QVClassicTracker* tracker, const CMTime& time,
                           const ClassicPartOptions& options, std::vector<QVFolderGroupController*>& tracks,
                           YNBuildContext* context);

/// Shows or hides a row (no row: nothing).
void setRowShown(QVViewController* row, bool shown);

/// The rows a HUD of a behaviour that tracks its own footage shows for it.
struct AnalyseRows {
    QVTrackerControlsCtrl* controls = nullptr; ///< the tracker's controls (Analyze, Reverse)
    QVViewController* analyse = nullptr;       ///< the labelled row holding them
    QVViewController* offset = nullptr;        ///< the own tracker's offset switch
};
/// Adds behaviour's analyse row ("Tracker Behavior Analyze" beside its
/// tracker controls with Reverse) and its own tracker's offset row to root.
AnalyseRows addAnalyseRows(QVViewCtlrRoot& root, QVBehavior* behavior, QVTracewiseTracker* own,
                           YNBuildContext& context);

/// Whether source changed in the pass that behaviour's document reports
/// now.
bool sourceWasModified(QVBehavior* behavior, QVChannelBase* source);

} // namespace qvtrackerpage
