/*
 * Takes the place of a stabiliser that has no settings of its own: the constructors hide its
 * trackers and narrow what its source channel accepts, and useOwnSettings() answers false.
 * Attaching it to a node starts a search through the nodes that follow for a Stabilize to use as
 * source. Solving goes to the base class once a source object is set, and before that hands the
 * value back. Notifications drop the stored fit when the data it was computed from has changed,
 * which is looked up through getSettingsSource().
 */
#include "QVUnstabilizeBehavior.h"

#include "QVGenericStabilizeCurveNode.h"
#include "QVQuenvarTracker.h"
#include "QVStabilizeBehavior.h"
#include "QVTracewiseTracker.h"

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

#include <paramlink/QVChannelTransformSwitch.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>

bool qvStabilizeFitInputsChanged(QVGenericStabilizeBehavior& self, const QVNotificationManager& m,
                                 bool sourceSwitches);

namespace {

// Holds the bit of kUnstabHidden as well (0x400002 is 0x400000 plus 0x2), so a locked channel
// carries the same mark as the tracker folders.
constexpr std::uint64_t kUnstabLocked = 0x400002;
constexpr std::uint64_t kUnstabHidden = 0x2;
const KWUUID kUnstabStabilizeFactoryID{0x652AA975u, 0x4AF24402u, 0x92938760u, 0xCA1BD564u};

// Gives the first match in the node's behaviour list, so with two stabilisers on one node the
// earlier in the list wins. A null node or a node without one gives null.
QVStabilizeBehavior* unstabStabilizerOn(QVSceneNode* node)
{
    if (!node)
        return nullptr;
    for (QVBehavior* behavior : node->getBehaviors())
        if (auto* stabilize = dynamic_cast<QVStabilizeBehavior*>(behavior))
            return stabilize;
    return nullptr;
}

} // namespace

QVUnstabilizeBehavior::QVUnstabilizeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVGenericStabilizeBehavior(factory, name, objectID)
{
    for (QVChannelBase* channel : {static_cast<QVChannelBase*>(getTypeChannel()),
                                   static_cast<QVChannelBase*>(getAxisChannel()),
                                   static_cast<QVChannelBase*>(getReferenceFrameChannel()),
                                   static_cast<QVChannelBase*>(getModeChannel()),
                                   static_cast<QVChannelBase*>(getTranslationSmoothChannel()),
                                   static_cast<QVChannelBase*>(getRotationSmoothChannel()),
                                   static_cast<QVChannelBase*>(getScaleSmoothChannel()),
                                   static_cast<QVChannelBase*>(getBordersChannel()),
                                   static_cast<QVChannelBase*>(getApplyToChannel()),
                                   static_cast<QVChannelBase*>(getUseMaskChannel()),
                                   static_cast<QVChannelBase*>(getQualityChannel())}) {
        // The flag is set before the state is saved as default, so that the saved default includes
        // it.
        channel->setFlag(kUnstabLocked);
        channel->saveStateAsDefault();
    }
    // The list is emptied first, which leaves the one factory added next as the sole kind of
    // object the channel is told to accept.
    getSourceChannel()->clearAcceptedFactories();
    getSourceChannel()->addAcceptedFactoryUUID(kUnstabStabilizeFactoryID);
    for (QVChannelFolder* folder : {getTracewiseTracker()->getRootFolder(), getQuenvarTracker()->getRootFolder()}) {
        folder->setFlag(kUnstabHidden);
        folder->saveStateAsDefault();
    }
}

// Sets the source restriction and the hidden folders again on the copy. The locks on the single
// channels are not set here but in updateTrackerFlags().
QVUnstabilizeBehavior::QVUnstabilizeBehavior(const QVUnstabilizeBehavior& other, std::uint32_t copyFlags)
    : QVGenericStabilizeBehavior(other, copyFlags)
{
    getSourceChannel()->clearAcceptedFactories();
    getSourceChannel()->addAcceptedFactoryUUID(kUnstabStabilizeFactoryID);
    getTracewiseTracker()->getRootFolder()->setFlag(kUnstabHidden);
    getQuenvarTracker()->getRootFolder()->setFlag(kUnstabHidden);
}

QVUnstabilizeBehavior::~QVUnstabilizeBehavior() = default;

bool QVUnstabilizeBehavior::shouldInvert() { return false; }
bool QVUnstabilizeBehavior::useOwnSettings() { return false; }

QVBehaviorCurveNode* QVUnstabilizeBehavior::createCurveNode(QVChannel*)
{
    // The channel argument is ignored: the node is tied to this behaviour, with a null second
    // argument, whichever channel it is asked for.
    return new QVGenericStabilizeCurveNode(this, nullptr);
}

void QVUnstabilizeBehavior::didAddToNode(QVSceneNode* node)
{
    // The base runs first because the search below starts from the owner node.
    QVGenericStabilizeBehavior::didAddToNode(node);
    findValidTrackerSource();
}

double QVUnstabilizeBehavior::solveNode(QVChannel* channel, const CMTime& t, double first, double value)
{
    // Tested before the base is called: with no source object, `value` comes back unchanged and
    // `first` is not used.
    if (!getSourceObject())
        return value;
    return QVGenericStabilizeBehavior::solveNode(channel, t, first, value);
}

void QVUnstabilizeBehavior::updateTrackerFlags()
{
    // The base may set these flags its own way, so it has to run before them. In the other order
    // its changes could show the trackers or unlock the settings.
    QVGenericStabilizeBehavior::updateTrackerFlags();
    getTracewiseTracker()->getRootFolder()->setFlag(kUnstabHidden);
    getQuenvarTracker()->getRootFolder()->setFlag(kUnstabHidden);
    for (QVChannelBase* channel : {static_cast<QVChannelBase*>(getTypeChannel()),
                                   static_cast<QVChannelBase*>(getAxisChannel()),
                                   static_cast<QVChannelBase*>(getReferenceFrameChannel()),
                                   static_cast<QVChannelBase*>(getModeChannel()),
                                   static_cast<QVChannelBase*>(getTranslationSmoothChannel()),
                                   static_cast<QVChannelBase*>(getRotationSmoothChannel()),
                                   static_cast<QVChannelBase*>(getScaleSmoothChannel()),
                                   static_cast<QVChannelBase*>(getBordersChannel()),
                                   static_cast<QVChannelBase*>(getApplyToChannel()),
                                   static_cast<QVChannelBase*>(getUseMaskChannel()),
                                   static_cast<QVChannelBase*>(getQualityChannel())})
        channel->setFlag(kUnstabLocked);
}

// Answers true only when a new Stabilize has been set. A source that is already there and is not
// the own node is kept, and the answer is then false, so false does not mean that there is no
// source.
bool QVUnstabilizeBehavior::findValidTrackerSource()
{
    QVSceneNode* own = getOwner();
    QVObjectManipulator* current = getSourceObject();
    if (current && current != own)
        return false;
    // Disabled nodes are passed over and the first enabled one decides. With successors A
    // (disabled), B (enabled, no Stabilize) and C (with one), the search stops at B and fails.
    QVSceneNode* found = own ? own->getSuccessor() : nullptr;
    while (found && !found->isEnabled(true, true))
        found = found->getSuccessor();
    if (!found) {
        if (current && current == own) {
            getSourceChannel()->setObject(nullptr, false);
            didSetTrackerSource();
        }
        return false;
    }
    QVStabilizeBehavior* stabilize = nullptr;
    // In a group the descendants are walked in order up to the first enabled image element that
    // carries a Stabilize. Disabled images are skipped even if they have one.
    if (auto* group = dynamic_cast<QVGroup*>(found)) {
        for (auto it = group->begin_descendants(); it != group->end_descendants() && !stabilize; ++it)
            if (auto* image = dynamic_cast<QVImageElement*>(*it); image && image->isEnabled(true, true))
                stabilize = unstabStabilizerOn(image);
    } else if (dynamic_cast<QVElement*>(found)) {
        stabilize = unstabStabilizerOn(found);
    } else {
        return false;
    }
    if (!stabilize) {
        // The own node cannot be the source of an Unstabilize.
        if (current && current == own) {
            getSourceChannel()->setObject(nullptr, false);
            didSetTrackerSource();
        }
        return false;
    }
    // didSetTrackerSource() follows the change here, as it does where the source is cleared, so
    // that what depends on the source is brought up to date.
    getSourceChannel()->setObject(stabilize, false);
    didSetTrackerSource();
    return true;
}

void QVUnstabilizeBehavior::notify(unsigned int flags)
{
    QVGenericStabilizeBehavior::notify(flags);
    // Goes on if either bit is set: 0x4, 0x8 or both pass, while 0x3 ends here with just the
    // base's handling done.
    if (!(flags & 0xC))
        return;
    QVScene* scene = getOwnerScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    QVNotificationManager* manager = document ? document->getNotificationManager() : nullptr;
    if (!manager)
        return;
    // The fit depends on the trackers of the behaviour that supplies the settings, so those are
    // asked about, not the hidden ones here.
    QVGenericStabilizeBehavior* s = getSettingsSource();
    if (manager->wasChannelModified(s->getTracewiseTracker()->getRootFolder())) {
        invalidateFit();
        return;
    }
    // Reached when the tracker folder is unchanged; the other inputs of the fit are compared here.
    if (qvStabilizeFitInputsChanged(*this, *manager, true))
        invalidateFit();
}
