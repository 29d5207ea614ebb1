// Keyframes copied as paste entries: a clone of their channel that holds
// only them, pasted by the drag manager onto the same channel of another
// object at the playhead.

#include <Talvex/UI/QVKeyframeClipboard.h>

#include <Talvex/Undo/QVPasteEntry.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelRef.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVKeyframe.h>

#include <kernwell/KWString.h>

// Works handle by handle and leaves the clone's existing keyframes alone, so the clone has to be
// emptied beforehand. If either channel has no curve, nothing is copied.
bool QVCopyKeyframesToClone(const QVChannel& channel, const std::vector<std::uint64_t>& handles, QVChannel& clone)
{
    QVCurve* from = channel.getCurve();
    QVCurve* to = clone.getCurve();
    if (!from || !to)
        return false;
    bool copied = false;
    for (std::uint64_t handle : handles) {
        QVKeyframe key;
        // Handles that are disabled or not on the curve are skipped without failing the rest.
        if (!channel.getKeyframeEnabled(handle) || !from->getKeyframe(handle, key))
            continue;
        // The clone's curve gives the new keyframe its own handle. The keyframe is read back and
        // changed, not overwritten with the source's, so that it keeps that handle.
        const std::uint64_t placedHandle = to->setKeyframe(key.time, key.value);
        QVKeyframe placed;
        if (to->getKeyframe(placedHandle, placed)) {
            placed.interpolation = key.interpolation;
            placed.flags = key.flags;
            placed.enabled = true;
            placed.locked = false;
            placed.inTangentTime = key.inTangentTime;
            placed.inTangentValue = key.inTangentValue;
            placed.outTangentTime = key.outTangentTime;
            placed.outTangentValue = key.outTangentValue;
            to->setKeyframe(placed);
        }
        copied = true;
    }
    return copied;
}

QVPasteEntry* QVMakeKeyframePasteEntry(QVChannel& channel, const std::vector<std::uint64_t>& handles)
{
    auto* clone = dynamic_cast<QVChannel*>(channel.clone());
    if (!clone)
        return nullptr;
    clone->setName(channel.getFullDisplayName(), false);
    const QVChannelRef ref(&channel, channel.getChannelRoot());
    auto* entry = new QVPasteEntry(clone, clone, &ref, KWString(), KWString(), kQVPasteEntryOwnsObject);
    // The clone starts with the channel's content; resetting it after the copy would wipe the
    // chosen keyframes.
    clone->reset();
    // The answer is not used, so an entry is returned even when no keyframe was copied.
    QVCopyKeyframesToClone(channel, handles, *clone);
    entry->setFlags(entry->getFlags() | 0x8);
    return entry;
}
