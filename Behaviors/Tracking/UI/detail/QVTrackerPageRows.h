#pragma once

// Rows the tracking behaviours' inspector pages share: a label row beside a
// control, a channel row unless hidden, and the classic tracker's part (the
// preview, the tracker's switches, the display folder and one folder per
// shown track).

#include <cmtime/CMTime.h>

#include <cstdint>
#include <memory>
#include <vector>

class QVChannelBase;
class QVClassicTracker;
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

} // namespace qvtrackerpage
