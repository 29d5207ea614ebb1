/*
 * Moves the in and out points of objects through their root channels. A caller first collects a
 * root set, which records each object's offset and extent, then passes it to SetOffset or SetEnd.
 * These compute from the records and not from the current values, so repeated calls with one set
 * do not add up. Both end in SetTimeOffsetAndExtentInteractive, which writes just the values that
 * differ.
 */
#include <Talvex/Retiming/QVRetimingUtil.h>

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <cmtime/CMTimeHelpers.h>

namespace {

// Fold flag of a root whose object moves with its linked partners.
constexpr std::uint32_t kLinkOn = 0x4000;

void collect(const std::vector<QVChannelObjectRoot*>& roots, QVRetimingUtil::RootSet& set, bool withLinked)
{
    set.clear();
    auto add = [&set](QVChannelObjectRoot* root) {
        // emplace keeps an existing entry, so a root listed twice or reached through several
        // partners appears once.
        set.emplace(root, QVRetimingUtil::RootInfo{root->getTimeOffset(), root->getTimeExtent()});
    };
    for (QVChannelObjectRoot* root : roots) {
        if (!root)
            continue;
        add(root);
        if (!withLinked || !root->testFoldFlag(kLinkOn))
            continue;
        auto* node = dynamic_cast<QVSceneNode*>(root->getManipulator());
        QVScene* scene = node ? node->getScene() : nullptr;
        if (!scene)
            continue;
        // Partners are followed one step, not through their own lists; an ID without a node in the
        // scene is skipped.
        for (std::uint32_t id : node->getLinkedIDs()) {
            QVSceneNode* partner = scene->getNode(id);
            auto* partnerRoot = partner ? dynamic_cast<QVChannelObjectRoot*>(partner->getRootChannel()) : nullptr;
            if (partnerRoot && partnerRoot->testFoldFlag(kLinkOn))
                add(partnerRoot);
        }
    }
}

bool validFrame(CMTime frameDuration)
{
    return CMTIME_IS_NUMERIC(frameDuration) && CMTimeCompare(frameDuration, kCMTimeZero) > 0;
}

void apply(QVChannelObjectRoot* root, const QVRetimingUtil::RootInfo& info, const KWTimeRange& extent,
           CMTime frameDuration)
{
    QVRetimingUtil::SetTimeOffsetAndExtentInteractive(root, info.offset, extent, frameDuration);
}

} // namespace

void QVRetimingUtil::GetRootSetForSetOffset(const std::vector<QVChannelObjectRoot*>& roots, RootSet& set,
                                            bool withLinked)
{
    collect(roots, set, withLinked);
}

void QVRetimingUtil::GetRootSetForSetEnd(const std::vector<QVChannelObjectRoot*>& roots, RootSet& set,
                                         bool withLinked)
{
    collect(roots, set, withLinked);
}

void QVRetimingUtil::SetOffset(const RootSet& set, CMTime time, bool, CMTime frameDuration)
{
    // An invalid or infinite time is dropped before any root is touched.
    if (!CMTIME_IS_NUMERIC(time))
        return;
    // An unusable frame duration counts as zero; the in point may then reach the end and leave an
    // empty extent.
    const CMTime frame = validFrame(frameDuration) ? frameDuration : kCMTimeZero;
    for (const auto& [root, info] : set) {
        const CMTime end = KW_CMTimeSaferAdd(info.extent.start, info.extent.duration);
        // The in point may go up to the last frame, never past the end.
        const CMTime latest = KW_CMTimeSaferSubtract(end, frame);
        // With an extent from 10 to 20 and a frame of 1, a time of 25 gives start 19 and duration
        // 1, and the end stays at 20.
        const CMTime start = CMTimeCompare(time, latest) > 0 ? latest : time;
        apply(root, info, KWTimeRange(start, KW_CMTimeSaferSubtract(end, start)), frameDuration);
    }
}

void QVRetimingUtil::SetEnd(const RootSet& set, CMTime time, bool, CMTime frameDuration)
{
    if (!CMTIME_IS_NUMERIC(time))
        return;
    const CMTime frame = validFrame(frameDuration) ? frameDuration : kCMTimeZero;
    for (const auto& [root, info] : set) {
        // The out point may go down to the first frame, never before it.
        const CMTime last = CMTimeCompare(time, info.extent.start) < 0 ? info.extent.start : time;
        // The time names the start of the last frame, so one frame is added: with start 10 and a
        // frame of 1, time 14 gives end 15 and duration 5, while time 5 is held to 10 and gives
        // duration 1.
        const CMTime end = KW_CMTimeSaferAdd(last, frame);
        apply(root, info, KWTimeRange(info.extent.start, KW_CMTimeSaferSubtract(end, info.extent.start)),
              frameDuration);
    }
}

void QVRetimingUtil::SetTimeOffsetAndExtentInteractive(QVChannelObjectRoot* root, CMTime offset,
                                                       const KWTimeRange& range, CMTime)
{
    if (!root)
        return;
    const bool offsetChanged = CMTimeCompare(root->getTimeOffset(), offset) != 0;
    const bool extentChanged = !(root->getTimeExtent() == range);
    if (!offsetChanged && !extentChanged)
        return;
    if (offsetChanged)
        root->setTimeOffset(offset);
    if (extentChanged)
        root->setTimeExtent(range);
}
