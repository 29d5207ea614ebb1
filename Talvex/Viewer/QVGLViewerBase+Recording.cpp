/*
 * Gathers the channels that change while the scene's animate flag is on, then clears, holds and
 * thins their keys. notify fills _pChannelChanged, and the three recording methods resolve its
 * references against the scene's root channel. setupChannelsForRecordingAtTime empties the list
 * after use, so finishRecordingChannelsAtTime works on what was collected since that call. Neither
 * finishRecordingChannelsAtTime nor simplifyChannels empties it. simplifyChannels also needs the
 * range stored in _startRecordTime and _endRecordTime.
 */
#include <Talvex/Viewer/QVGLViewerBase.h>

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVCurve.h>

#include <algorithm>
#include <optional>

namespace {

/// Channels carrying this flag are not recorded into.
constexpr std::uint64_t kNotRecordedFlag = 0x8000000;

/// How many frames ahead a drag step clears and holds.
constexpr int kClearedFrames = 9;
constexpr int kHeldFrames = 5;

// Gives null for a null pointer, a folder or a flagged channel. Callers use that null to move on
// to their folder branch.
QVChannel* recordableChannel(QVChannelBase* channel)
{
    auto* value = dynamic_cast<QVChannel*>(channel);
    return value && !value->testFlag(kNotRecordedFlag) ? value : nullptr;
}

/// The frames a recording step acts on: `time` plus (or, playing backward,
/// minus) k frames for each k from `first` on, saturating at the ends of the
/// time line.
std::vector<CMTime> framesAhead(QVScene& scene, const CMTime& time, bool forward, int first, int count)
{
    // With first 1 and count 9, k runs from 1 to 9 and `time` itself is left out; with first 0 and
    // count 5 it runs from 0 to 4 and `time` comes first.
    std::vector<CMTime> frames;
    for (int k = first; k < first + count; ++k) {
        const CMTime step = scene.getTimeForFrame(k);
        frames.push_back(forward ? KW_CMTimeSaferAdd(time, step) : KW_CMTimeSaferSubtract(time, step));
    }
    return frames;
}

void removeKeyAt(QVChannel& channel, const CMTime& time)
{
    // Keys are looked up in the channel's local time, so the global time is converted first. A
    // channel without a curve has no key to remove.
    if (QVCurve* curve = channel.getCurve())
        curve->removeValue(channel.globalToLocalTime(time));
}

void holdValue(QVChannel& channel, const CMTime& time, const std::vector<CMTime>& frames)
{
    // A channel that is not animated is left alone, so holding never writes keys into it.
    if (!channel.isAnimated())
        return;
    for (const CMTime& t : frames) {
        // Both callers start at k = 0, so the value is written at `time` itself before any later
        // frame is touched, and later passes read it back from there.
        const double value = channel.getValueAsDouble(channel.globalToLocalTime(time));
        channel.setValueAndIgnoreRecordOption(channel.globalToLocalTime(t), value);
    }
}

void simplifyChannel(QVChannel& channel, QVScene& scene, const CMTime& from, const CMTime& to)
{
    const CMTime start = channel.globalToLocalTime(from);
    const CMTime end = channel.globalToLocalTime(to);
    std::optional<CMTime> first;
    std::optional<CMTime> lastKey;
    // Narrows the range to the keys really inside it: with a range of 2 s to 5 s and keys at 1, 2,
    // 4 and 6 s, first becomes 2 s and lastKey 4 s. This relies on getKeyframes listing keys in
    // time order.
    for (std::uint64_t handle : channel.getKeyframes()) {
        CMTime t;
        double value = 0.0;
        if (!channel.getKeyframe(handle, t, value))
            continue;
        // Both ends are inclusive, so a key exactly on the start or end of the range counts.
        if (CMTimeCompare(t, start) < 0 || CMTimeCompare(t, end) > 0)
            continue;
        if (!first)
            first = t;
        lastKey = t;
    }
    if (!first)
        return;
    // Keeps only bits 2 and 4 of the scene flags: flags of 0xD give an option of 4.
    const std::uint32_t option = static_cast<std::uint32_t>(scene.getFlags() & 6);
    channel.simplify(*first, *lastKey, scene.getSettings().getFrameDuration(), 4.0, option, 0.0, true);
}

/// A folder whose components are changed together (a position, a scale):
/// it is collected and thinned as one.
bool isComponentFolder(const QVChannelBase* folder)
{
    // A null folder gives false, which notify relies on for a channel without a parent.
    return dynamic_cast<const QVChannel2D*>(folder) || dynamic_cast<const QVChannel3D*>(folder);
}

} // namespace

void QVGLViewerBase::notify(std::uint32_t flags)
{
    // Either bit, 4 or 8, is enough to go on; other notifications leave the list untouched.
    if (!(flags & 0xC) || !_document)
        return;
    QVScene* scene = _document->getScene();
    if (!scene || !scene->getSettings().getAnimateFlag())
        return;
    QVNotificationManager* manager = _document->getNotificationManager();
    const std::vector<QVChannelRef>& modified =
        manager ? manager->getModifiedChannels() : _document->getLastModifiedChannels();
    QVChannelBase* root = scene->getRootChannel();
    for (const QVChannelRef& reference : modified) {
        // References that no longer resolve, or that resolve to something other than a single
        // channel, are skipped.
        auto* channel = dynamic_cast<QVChannel*>(reference.getChannel(root));
        if (!channel)
            continue;
        QVChannelBase* parent = channel->getParent();
        // If x and y of one position both change, both map to the same folder reference, and the
        // search below keeps a single entry.
        const QVChannelRef candidate = isComponentFolder(parent) ? QVChannelRef(parent, root) : reference;
        if (std::find(_pChannelChanged.begin(), _pChannelChanged.end(), candidate) == _pChannelChanged.end())
            _pChannelChanged.push_back(candidate);
    }
}

void QVGLViewerBase::setupChannelsForRecordingAtTime(const CMTime& time, bool playingForward)
{
    // Set ahead of the scene check, so isRecording turns true even when there is nothing to clear.
    _isRecording = true;
    QVScene* scene = _document ? _document->getScene() : nullptr;
    if (scene) {
        // Starting at 1 spares the key at `time`, the one the current step may just have set.
        const std::vector<CMTime> frames =
            framesAhead(*scene, time, playingForward, 1, kClearedFrames);
        for (const QVChannelRef& reference : _pChannelChanged) {
            QVChannelBase* resolved = reference.getChannel(scene->getRootChannel());
            if (!resolved || resolved->testFlag(kNotRecordedFlag))
                continue;
            if (QVChannel* channel = recordableChannel(resolved)) {
                for (const CMTime& t : frames)
                    removeKeyAt(*channel, t);
            } else if (auto* folder = dynamic_cast<QVChannelFolder*>(resolved)) {
                // Only direct children that are channels lose keys; a folder nested inside is
                // passed over, since recordableChannel gives null for it.
                for (const CMTime& t : frames)
                    for (QVChannelBase* child : folder->getChildren())
                        if (QVChannel* channel = recordableChannel(child))
                            removeKeyAt(*channel, t);
            }
        }
    }
    // Runs without a scene too, so every call leaves an empty list for the next changes.
    _pChannelChanged.clear();
}

void QVGLViewerBase::finishRecordingChannelsAtTime(const CMTime& time, bool playingForward)
{
    QVScene* scene = _document ? _document->getScene() : nullptr;
    if (!scene)
        return;
    const std::vector<CMTime> frames = framesAhead(*scene, time, playingForward, 0, kHeldFrames);
    for (const QVChannelRef& reference : _pChannelChanged) {
        QVChannelBase* resolved = reference.getChannel(scene->getRootChannel());
        if (!resolved || resolved->testFlag(kNotRecordedFlag))
            continue;
        if (QVChannel* channel = recordableChannel(resolved)) {
            holdValue(*channel, time, frames);
        } else if (auto* folder = dynamic_cast<QVChannelFolder*>(resolved)) {
            // Goes frame by frame and passes one time at once, so all components of the folder are
            // written at a frame before any moves on to the next.
            for (const CMTime& t : frames)
                for (QVChannelBase* child : folder->getChildren())
                    if (QVChannel* channel = recordableChannel(child))
                        holdValue(*channel, time, std::vector<CMTime>{t});
        }
    }
}

void QVGLViewerBase::simplifyChannels()
{
    QVScene* scene = _document ? _document->getScene() : nullptr;
    if (scene) {
        for (const QVChannelRef& reference : _pChannelChanged) {
            QVChannelBase* resolved = reference.getChannel(scene->getRootChannel());
            if (auto* channel = dynamic_cast<QVChannel*>(resolved)) {
                simplifyChannel(*channel, *scene, _startRecordTime, _endRecordTime);
            } else if (isComponentFolder(resolved)) {
                // The cast is valid because isComponentFolder has just confirmed a 2D or 3D
                // channel, both of which are folders. A reference that resolved to null fails both
                // tests and is skipped.
                for (QVChannelBase* child : static_cast<QVChannelFolder*>(resolved)->getChildren())
                    if (auto* component = dynamic_cast<QVChannel*>(child))
                        simplifyChannel(*component, *scene, _startRecordTime, _endRecordTime);
            }
        }
    }
    // Posted after the loop, because 8 is one of the bits notify accepts and notify may append to
    // the list being walked.
    if (_document)
        _document->postNotification(8);
}
