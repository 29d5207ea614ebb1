// Shifting, trimming and splitting the time ranges of dropped and replaced
// objects, through their channel trees: an object's root folder holds its
// channels and, as child folders, the roots of the objects nested in it.

#include <Talvex/Document/DragManager/QVDragManagerDetail.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Retiming/QVRetimingUtil.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannelFolder.h>

#include <vector>

namespace qvdragdetail {

bool shiftAndTrimRecursive(QVChannelFolder* folder, CMTime shift, const KWTimeRange* range,
                           const CMTime& frameDuration)
{
    if (!folder)
        return false;
    if (auto* root = dynamic_cast<QVChannelObjectRoot*>(folder)) {
        const CMTime offset = KW_CMTimeSaferAdd(root->getTimeOffset(), shift);
        KWTimeRange extent = root->getTimeExtent();
        extent.start = KW_CMTimeSaferAdd(extent.start, shift);
        if (range) {
            if (CMTimeCompare(extent.duration, range->duration) > 0)
                extent.duration = range->duration;
            const CMTime extentEnd = KW_CMTimeSaferAdd(extent.start, extent.duration);
            const CMTime rangeEnd = KW_CMTimeSaferAdd(range->start, range->duration);
            if (CMTimeCompare(range->start, extent.start) > 0 || CMTimeCompare(extentEnd, rangeEnd) > 0)
                return true;
        }
        QVRetimingUtil::SetTimeOffsetAndExtentInteractive(root, offset, extent, frameDuration);
    }
    std::vector<QVChannelObjectRoot*> misfits;
    // The children as they are: deleting waits until the walk is done.
    const std::vector<QVChannelBase*> children = folder->getChildren();
    for (QVChannelBase* child : children)
        if (auto* childFolder = dynamic_cast<QVChannelFolder*>(child))
            if (shiftAndTrimRecursive(childFolder, shift, range, frameDuration))
                if (auto* childRoot = dynamic_cast<QVChannelObjectRoot*>(childFolder))
                    misfits.push_back(childRoot);
    for (QVChannelObjectRoot* misfit : misfits)
        if (QVObjectManipulator* manipulator = misfit->getObjectManipulator())
            manipulator->deleteThis(misfit);
    return false;
}

void setExtentRecursive(QVChannelFolder* folder, const CMTime& t, const CMTime& frameDuration, signed char keepLater,
                        signed char withUndo)
{
    if (!folder)
        return;
    if (auto* root = dynamic_cast<QVChannelObjectRoot*>(folder)) {
        if (!dynamic_cast<QVSceneNode*>(root->getObjectManipulator()))
            return;
        const KWTimeRange extent = root->getTimeExtent();
        const CMTime end = KW_CMTimeSaferAdd(extent.start, extent.duration);
        const CMTime lastFrame = KW_CMTimeSaferSubtract(end, frameDuration);
        if (CMTimeCompare(extent.start, t) <= 0 && CMTimeCompare(t, lastFrame) <= 0) {
            KWTimeRange cut = extent;
            if (keepLater) {
                cut.start = t;
                cut.duration = KW_CMTimeSaferSubtract(end, t);
            } else {
                // The earlier part ends at t, where the later part starts:
                // the pieces of one split never share a frame.
                cut.duration = KW_CMTimeSaferSubtract(t, extent.start);
            }
            // Keeping the earlier part at the object's very start would
            // leave nothing: the object stays as it is.
            if (CMTimeCompare(cut.duration, kCMTimeZero) > 0) {
                if (withUndo)
                    root->addToUndo(root, QVLocalizedString("Undo Footage Replace"));
                QVRetimingUtil::SetTimeExtent(root, cut, frameDuration);
            }
        }
    }
    const std::vector<QVChannelBase*> children = folder->getChildren();
    for (QVChannelBase* child : children)
        if (auto* childFolder = dynamic_cast<QVChannelFolder*>(child))
            setExtentRecursive(childFolder, t, frameDuration, keepLater, withUndo);
}

} // namespace qvdragdetail
