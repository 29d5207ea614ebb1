/*
 * Builds the inspector rows that tracker pages share: labelled rows, the preview, the tracker's
 * parameters, a folder for each visible track, and the analyse controls. Ownership of each new
 * controller moves into the group or root it is added to, and callers get back plain pointers for
 * later use. Channels whose flags mark them hidden get no row. The helpers accept missing
 * trackers, channels and rows and then do nothing or return false.
 */
#include "detail/QVTrackerPageRows.h"

#include "QVTrackFolderController.h"
#include "QVTrackHeadingController.h"
#include "QVTrackPreviewCtrl.h"
#include "QVTrackerControlsCtrl.h"

#include <Behaviors/Tracking/QVChannelTrackFolder.h>
#include <Behaviors/Tracking/QVClassicTracker.h>
#include <Behaviors/Tracking/QVTrack.h>
#include <Behaviors/Tracking/QVTracewiseTracker.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/QVFolderGroupController.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/QVViewCtlrRoot.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelFolder.h>

#include <ui/View.h>

namespace qvtrackerpage {


// Takes over the control and returns a row with the label first. The key is passed through the
// localised string lookup, so it must stay the same as the entry there. With a null control the
// row holds the label alone.
std::unique_ptr<QVViewControllerGroup> labelledRow(const char* key, std::unique_ptr<QVViewController> control,
                                                  YNBuildContext* context)
{
    auto row = std::make_unique<QVViewControllerGroup>(nullptr, context);
    auto label = std::make_unique<QVChanLabelController>(nullptr, context);
    label->setCustomLabelString(QVLocalizedString(KWString(key)));
    label->update();
    row->addController(std::move(label), true);
    if (control)
        row->addController(std::move(control), true);
    return row;
}

// One shared bit is enough to hide the channel: flags 0x6 against hiddenFlags 0x2 give 0x2, so no
// row is made. The result tells the caller whether a row was added.
bool addUnlessHidden(QVViewControllerGroup& group, QVChannelBase* channel, std::uint64_t hiddenFlags,
                     YNBuildContext* context)
{
    if (!channel || (channel->getFlags() & hiddenFlags) != 0)
        return false;
    group.augmentUIWithChan(channel, context);
    return true;
}

// Appends to tracks without clearing it, so a caller that rebuilds its page must empty the list
// first. The order of the calls below is the order of the rows.
void addClassicTrackerRows(QVViewControllerGroup& group, QVClassicTracker* tracker, const CMTime& time,
                           const ClassicPartOptions& options, std::vector<QVFolderGroupController*>& tracks,
                           YNBuildContext* context)
{
    if (!tracker)
        return;
    group.addController(labelledRow("Tracker Behavior Preview",
                                    std::make_unique<QVTrackPreviewCtrl>(tracker, time), context),
                        true);
    QVChannelFolder* root = tracker->getRootFolder();
    addUnlessHidden(group, tracker->getOffsetChannel(), 0x2, context);
    // These rows need three things together: the option, a tracker of the tracewise type, and a
    // root folder to look the channels up in.
    if (options.tracewiseRows && dynamic_cast<QVTracewiseTracker*>(tracker) && root)
        for (std::uint32_t id :
             {QVTracewiseTracker::kUseRotationID, QVTracewiseTracker::kUseScaleID, QVTracewiseTracker::kUseStretchID})
            addUnlessHidden(group, root->getChildWithID(id), 0x2, context);
    if (root)
        addUnlessHidden(group, root->getChildWithID(QVClassicTracker::kDisplayFolderID), 0x2, context);
    // The number of tracks is read again after each one.
    for (int i = 0; i < tracker->getNumberOfTracks(); ++i) {
        QVTrack* track = tracker->getTrack(i);
        QVChannelBase* folder = track ? track->getFolder() : nullptr;
        // A skipped track still uses up its index. If track 1 of three is hidden, track 2 becomes
        // tracks[1], but its heading is given 2, the tracker's own number for it.
        if (!folder || (folder->getFlags() & 0x2) != 0)
            continue;
        auto heading = std::make_unique<QVViewControllerGroup>(folder, context);
        heading->addController(std::make_unique<QVTrackFolderController>(folder, tracker, context), true);
        heading->addController(std::make_unique<QVTrackHeadingController>(
                                   tracker, static_cast<std::uint32_t>(i),
                                   options.removeButtons, context),
                               true);
        auto rows = std::make_unique<QVViewControllerGroup>(folder, context);
        rows->augmentUIWithFolder(folder, context);
        auto trackFolder = std::make_unique<QVFolderGroupController>(std::move(heading), std::move(rows), context);
        // The pointer is taken before the move, which leaves trackFolder null. The group owns the
        // controller, so the entry in tracks is valid no longer than the group keeps it.
        tracks.push_back(trackFolder.get());
        group.addController(std::move(trackFolder), true);
    }
}

// A null row, or one that has no view, is passed over, so callers can hand in optional rows
// unchecked.
void setRowShown(QVViewController* row, bool shown)
{
    if (ui::View* v = row ? row->view() : nullptr)
        v->setHidden(!shown);
}

// The pointers in the result do not own anything: the rows belong to root and must not be used
// after it drops them.
AnalyseRows addAnalyseRows(QVViewCtlrRoot& root, QVBehavior* behavior, QVTracewiseTracker* own,
                           YNBuildContext& context)
{
    AnalyseRows rows;
    std::unique_ptr<QVTrackerControlsCtrl> controls =
        QVTrackerControlsCtrl::initWithTrackerBehavior(behavior, true, &context);
    // Read before the move below empties the unique_ptr. If no controls could be made this is null
    // and the analyse row is left out.
    rows.controls = controls.get();
    if (controls) {
        std::unique_ptr<QVViewControllerGroup> analyse =
            labelledRow("Tracker Behavior Analyze", std::move(controls), &context);
        rows.analyse = analyse.get();
        root.addController(std::move(analyse), true);
    }
    if (QVChannelBool* offset = own ? own->getOffsetChannel() : nullptr) {
        root.augmentUIWithChan(offset, &context);
        // root makes the controller for the channel itself, so it has to be looked up after the
        // row is added.
        rows.offset = root.getControllerForChan(offset);
    }
    return rows;
}

// Walks from the behaviour to its document's notification manager and stops at the first missing
// link. False therefore means either that the source was not modified or that there was no manager
// to ask.
bool sourceWasModified(QVBehavior* behavior, QVChannelBase* source)
{
    QVSceneNode* node = behavior ? behavior->getSceneNode() : nullptr;
    QVScene* scene = node ? node->getScene() : nullptr;
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    QVNotificationManager* manager = document ? document->getNotificationManager() : nullptr;
    return manager && source && manager->wasChannelModified(source);
}

} // namespace qvtrackerpage
