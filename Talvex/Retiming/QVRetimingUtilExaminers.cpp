/*
 * Answers questions about an object's retiming without knowing where its channels live. Examiner
 * objects link themselves into a shared list when constructed and leave it when destroyed; the
 * channel getters walk that list and take the first non-null answer. The value readers build on
 * those getters and fall back to neutral results, such as speed 1.0 or zero time, when a channel
 * is missing. Above them sit the capability checks, the natural-duration flags and the mapping of
 * frames through retiming behaviours.
 */
#include <Talvex/Retiming/QVRetimingUtil.h>

#include <Talvex/Behaviors/QVRetimingBehavior.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <algorithm>
#include <cmath>

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>

#include <cmath>

// Initialised with a constant, so it is already null before dynamic initialisation starts.
// Examiners that are static objects elsewhere can therefore register themselves in whatever order
// their files are initialised.
QVRetimingUtil::RetimingExaminer* QVRetimingUtil::sHead = nullptr;

// Pushes the new examiner to the front, so the one constructed last is asked first. After A and
// then B are constructed, the list reads B, A, and B's answer hides A's for the same root.
QVRetimingUtil::RetimingExaminer::RetimingExaminer()
{
    next = sHead;
    previous = nullptr;
    if (sHead)
        sHead->previous = this;
    // Must come last: the lines above still need the old head to link the two neighbours.
    sHead = this;
}

QVRetimingUtil::RetimingExaminer::~RetimingExaminer()
{
    // An examiner without a predecessor is normally the head; the extra comparison leaves sHead
    // alone if this object is not the one it points to. Unlinking here keeps later walks from
    // reaching a destroyed examiner.
    if (previous)
        previous->next = next;
    else if (sHead == this)
        sHead = next;
    if (next)
        next->previous = previous;
}

// Null means "no answer from me" and lets the search go on to the next examiner, so a derived
// examiner needs to supply just the channels it knows about.
QVChannelFolder* QVRetimingUtil::RetimingExaminer::getTimingGroupChannel(QVChannelObjectRoot*) { return nullptr; }
QVChannel* QVRetimingUtil::RetimingExaminer::getTimeScaleChannel(QVChannelObjectRoot*) { return nullptr; }
QVChannel* QVRetimingUtil::RetimingExaminer::getTimeReverseChannel(QVChannelObjectRoot*) { return nullptr; }
QVChannel* QVRetimingUtil::RetimingExaminer::getTimeRemapChannel(QVChannelObjectRoot*) { return nullptr; }
QVChannel* QVRetimingUtil::RetimingExaminer::getRetimeFrameChannel(QVChannelObjectRoot*) { return nullptr; }
QVChannel* QVRetimingUtil::RetimingExaminer::getRetimeFrameCacheChannel(QVChannelObjectRoot*) { return nullptr; }
QVChannel* QVRetimingUtil::RetimingExaminer::getEndConditionChannel(QVChannelObjectRoot*) { return nullptr; }
QVChannel* QVRetimingUtil::RetimingExaminer::getLoopDurationChannel(QVChannelObjectRoot*) { return nullptr; }
QVChannel* QVRetimingUtil::RetimingExaminer::getDurationCacheChannel(QVChannelObjectRoot*) { return nullptr; }

namespace {

// Calls the given member function on one examiner after another and stops at the first non-null
// result. A null root is answered here, so examiners reached this way can rely on a valid one, and
// the getters below need no check of their own.
template <class Result, class Operation> Result* firstAnswer(QVChannelObjectRoot* root, Operation operation)
{
    if (!root)
        return nullptr;
    for (QVRetimingUtil::RetimingExaminer* e = QVRetimingUtil::sHead; e; e = e->next)
        if (Result* answer = (e->*operation)(root))
            return answer;
    return nullptr;
}

using Examiner = QVRetimingUtil::RetimingExaminer;

// Retiming settings are single values, read at time zero.
double valueOf(const QVChannel* channel)
{
    return channel->getValueAsDouble(kCMTimeZero, 0.0);
}

int intOf(const QVChannel* channel)
{
    return channel->getValueAsInt(kCMTimeZero, 0.0);
}

QVChannelObjectRoot* rootOf(QVSceneNode* node)
{
    // A null node, a node without a root channel and a root of another type all end as null, which
    // the channel getters accept.
    return node ? dynamic_cast<QVChannelObjectRoot*>(node->getRootChannel()) : nullptr;
}

} // namespace

QVChannelFolder* QVRetimingUtil::GetTimingGroupChannel(QVChannelObjectRoot* root)
{
    if (QVChannelFolder* folder = firstAnswer<QVChannelFolder>(root, &Examiner::getTimingGroupChannel))
        return folder;
    // If no examiner answers, an element still offers its own timing folder. The null test is
    // repeated because firstAnswer also returns null for a null root.
    auto* element = root ? dynamic_cast<QVElement*>(root->getManipulator()) : nullptr;
    return element ? &element->getTimingFolder() : nullptr;
}

QVChannel* QVRetimingUtil::GetTimeScaleChannel(QVChannelObjectRoot* root)
{
    return firstAnswer<QVChannel>(root, &Examiner::getTimeScaleChannel);
}

QVChannel* QVRetimingUtil::GetTimeReverseChannel(QVChannelObjectRoot* root)
{
    return firstAnswer<QVChannel>(root, &Examiner::getTimeReverseChannel);
}

QVChannel* QVRetimingUtil::GetTimeRemapChannel(QVChannelObjectRoot* root)
{
    return firstAnswer<QVChannel>(root, &Examiner::getTimeRemapChannel);
}

QVChannel* QVRetimingUtil::GetRetimeFrameChannel(QVChannelObjectRoot* root)
{
    return firstAnswer<QVChannel>(root, &Examiner::getRetimeFrameChannel);
}

QVChannel* QVRetimingUtil::GetRetimeFrameCacheChannel(QVChannelObjectRoot* root)
{
    return firstAnswer<QVChannel>(root, &Examiner::getRetimeFrameCacheChannel);
}

QVChannel* QVRetimingUtil::GetEndConditionChannel(QVChannelObjectRoot* root)
{
    return firstAnswer<QVChannel>(root, &Examiner::getEndConditionChannel);
}

QVChannel* QVRetimingUtil::GetLoopDurationChannel(QVChannelObjectRoot* root)
{
    return firstAnswer<QVChannel>(root, &Examiner::getLoopDurationChannel);
}

QVChannel* QVRetimingUtil::GetDurationCacheChannel(QVChannelObjectRoot* root)
{
    return firstAnswer<QVChannel>(root, &Examiner::getDurationCacheChannel);
}

// Simple retiming needs speed, end condition and loop duration together. A null root fails at the
// first getter.
bool QVRetimingUtil::CanRetimeSimple(QVChannelObjectRoot* root)
{
    return GetTimeScaleChannel(root) && GetEndConditionChannel(root) && GetLoopDurationChannel(root);
}

bool QVRetimingUtil::CanRetimeSimple(QVSceneNode* node)
{
    return CanRetimeSimple(rootOf(node));
}

// Full retiming adds remap, reverse and the duration cache to the simple set, so whatever passes
// here also passes CanRetimeSimple.
bool QVRetimingUtil::CanRetimeFull(QVChannelObjectRoot* root)
{
    return CanRetimeSimple(root) && GetTimeRemapChannel(root) && GetTimeReverseChannel(root) &&
           GetDurationCacheChannel(root);
}

bool QVRetimingUtil::CanRetimeFull(QVSceneNode* node)
{
    return CanRetimeFull(rootOf(node));
}

double QVRetimingUtil::GetTimeScale(QVChannelObjectRoot* root)
{
    if (!CanRetimeSimple(root))
        return 1.0;
    // A file may hold any number here; every step that divides by the
    // speed takes it within the settable range (the stored value stays).
    const double stored = valueOf(GetTimeScaleChannel(root));
    // Tested before the clamp because NaN fails both of its comparisons and would come out
    // unchanged. An infinite value also gives 1.0, not the upper limit.
    if (!std::isfinite(stored))
        return 1.0;
    return std::clamp(stored, GetMinTimeScale(root), GetMaxTimeScale(root));
}

double QVRetimingUtil::GetEffectiveTimeScale(QVChannelObjectRoot* root)
{
    return GetTimeScale(root);
}

int QVRetimingUtil::GetTimeRemap(QVChannelObjectRoot* root)
{
    const QVChannel* channel = GetTimeRemapChannel(root);
    // Zero stands for both a stored 0 and a missing channel; callers that must tell them apart
    // have to ask for the channel itself.
    return channel ? intOf(channel) : 0;
}

int QVRetimingUtil::GetEndCondition(QVChannelObjectRoot* root)
{
    const QVChannel* channel = GetEndConditionChannel(root);
    return channel ? intOf(channel) : 0;
}

bool QVRetimingUtil::IsReversed(QVChannelObjectRoot* root)
{
    const QVChannel* channel = GetTimeReverseChannel(root);
    return channel && intOf(channel) != 0;
}

CMTime QVRetimingUtil::GetSceneFrameDuration(QVChannelObjectRoot* root)
{
    QVObjectManipulator* object = root ? root->getManipulator() : nullptr;
    QVManipulatorScene* scene = object ? object->getScene() : nullptr;
    // Without a manipulator or scene the result is zero, which still counts as a numeric time.
    // Callers that divide by it have to check for zero themselves.
    return scene ? scene->getFrameDuration() : kCMTimeZero;
}

CMTime QVRetimingUtil::GetLoopDuration(QVChannelObjectRoot* root)
{
    const QVChannel* channel = GetLoopDurationChannel(root);
    if (!channel)
        return kCMTimeZero;
    const CMTime frame = GetSceneFrameDuration(root);
    if (!CMTIME_IS_NUMERIC(frame))
        return kCMTimeZero;
    // The channel holds a count of frames, not seconds: with a frame of 1/30 s, a stored 45 gives
    // 1.5 s. A zero frame duration passes the numeric test above and gives a zero loop.
    return CMTimeMultiplyByFloat64(frame, valueOf(channel));
}

// Returns 0, 4 or 6. Bit 4 alone follows from a non-zero end condition, while remapping or an
// active retime behaviour gives 6 (4 and 2 together) whatever the end condition is. An object with
// end condition 0 and remap 1 thus still returns 6.
std::uint32_t QVRetimingUtil::GetRetimeNaturalDurationFlags(QVChannelObjectRoot* root)
{
    if (!CanRetimeSimple(root))
        return 0;
    const std::uint32_t flags = GetEndCondition(root) != 0 ? 4u : 0u;
    if (CanRetimeFull(root) && GetTimeRemap(root) == 1)
        return 6;
    // A retime behaviour with its node in the retime frame frees the
    // object's length as time remapping does.
    if (CanRetimeFull(root) && HasRetimeBehaviorNode(root))
        return 6;
    return flags;
}

bool QVRetimingUtil::HasRetimeBehaviorNode(QVChannelObjectRoot* root)
{
    auto* node = root ? dynamic_cast<QVSceneNode*>(root->getManipulator()) : nullptr;
    // Behaviours switched off on the node retime nothing.
    if (!node || node->testNodeFlag(kQVSceneNodeBehaviorsOff))
        return false;
    // One retiming behaviour whose node is added is enough; other kinds of behaviour fail the cast
    // and are passed over.
    for (QVBehavior* behavior : node->getBehaviors())
        if (auto* retime = dynamic_cast<QVRetimingBehavior*>(behavior); retime && retime->isRetimingNodeAdded())
            return true;
    return false;
}

void QVRetimingUtil::GetShownSourceFrames(QVChannelObjectRoot* root, const Chronalg::IntervalSet<double>& frames,
                                          Chronalg::IntervalSet<double>& shown)
{
    // Starts as the identity mapping, so the caller gets the incoming frames back when there is no
    // scene node, no retime frame channel or no matching behaviour.
    shown = frames;
    auto* node = root ? dynamic_cast<QVSceneNode*>(root->getManipulator()) : nullptr;
    QVChannel* retimeFrame = root ? GetRetimeFrameChannel(root) : nullptr;
    if (!node || !retimeFrame)
        return;
    // The last behaviour of the list acts first on the incoming frames.
    const QVBehaviorList& behaviors = node->getBehaviors();
    // Each matching behaviour takes the result of the one before it. For a list A, B the outcome
    // is A applied to B's output, so reversing the walk would change the frames whenever the two
    // mappings do not commute.
    for (auto it = behaviors.rbegin(); it != behaviors.rend(); ++it) {
        auto* retime = dynamic_cast<QVRetimingBehavior*>(*it);
        // Behaviours that drive a different channel than the one the examiners named, or that are
        // disabled, leave the frames as they are.
        if (!retime || retime->getRetimeFrameChannel() != retimeFrame || !retime->isRetimeEnabled())
            continue;
        // A fresh set for each pass keeps the input intact while the output is being filled.
        Chronalg::IntervalSet<double> next;
        retime->getOutputValues(shown, next);
        shown = std::move(next);
    }
}
