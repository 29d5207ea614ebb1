/*
 * Supplies what is particular to Stabilize on top of the generic stabilising base class: which
 * sources it accepts, which nodes it can be added to, how its first two tracks are named, and when
 * a computed fit is stale. Both constructors restrict the source channel in the same way. Later
 * changes arrive through notify(), which asks the document's notification manager what was
 * modified and calls invalidateFit() if the fit depends on it. Loading ends in parseEnd(), which
 * applies the same track names as a change to the tracker's folder does.
 */
#include "QVStabilizeBehavior.h"

#include "QVQuenvarTracker.h"
#include "QVTrack.h"
#include "QVTracewiseTracker.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition3D.h>

namespace {

const KWUUID kStabImageElementID{0x66FC0D6Au, 0xF6A911D6u, 0xA7A70003u, 0x93670732u};
const KWUUID kStabilizeFactoryID{0x652AA975u, 0x4AF24402u, 0x92938760u, 0xCA1BD564u};

// Replaces the accept list rather than extending it, so entries set on the channel earlier do not
// survive. Both constructors call it, which gives a copy the same list as a fresh behaviour.
void stabAccept(QVChanTrackerMixedRefWithPicker* source)
{
    source->clearAcceptedFactories();
    source->addAcceptedFactoryUUID(kStabImageElementID);
    source->addAcceptedFactoryUUID(kStabilizeFactoryID);
}

} // namespace

/// Whether a notification pass changed what the fit of `self` is made of:
/// the tracks of the settings source, its mode and smoothing, and the
/// switches, axis and borders (of the source with `sourceSwitches`).
bool qvStabilizeFitInputsChanged(QVGenericStabilizeBehavior& self, const QVNotificationManager& m,
                                 bool sourceSwitches);

bool qvStabilizeFitInputsChanged(QVGenericStabilizeBehavior& self, const QVNotificationManager& m,
                                 bool sourceSwitches)
{
    // Must not be null, as it is dereferenced at once. When the settings come from another
    // behaviour, a change to that one's tracks or smoothing makes this fit stale too.
    QVGenericStabilizeBehavior* s = self.getSettingsSource();
    for (QVTrack* track : s->getTracewiseTracker()->getTracks())
        if (m.wasChannelModified(track->result()) || m.wasChannelModified(track->resultOffset()))
            return true;
    QVGenericStabilizeBehavior* switches = sourceSwitches ? s : &self;
    const QVChannelBase* channels[] = {s->getModeChannel(),
                                       s->getTranslationSmoothChannel(),
                                       s->getRotationSmoothChannel(),
                                       s->getScaleSmoothChannel(),
                                       switches->getApplyPositionChannel(),
                                       switches->getApplyScaleChannel(),
                                       switches->getApplyRotationChannel(),
                                       switches->getAxisChannel(),
                                       switches->getBordersChannel()};
    for (const QVChannelBase* channel : channels)
        if (m.wasChannelModified(channel))
            return true;
    return false;
}

QVStabilizeBehavior::QVStabilizeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVGenericStabilizeBehavior(factory, name, objectID)
{
    stabAccept(getSourceChannel());
}

QVStabilizeBehavior::QVStabilizeBehavior(const QVStabilizeBehavior& other, std::uint32_t copyFlags)
    : QVGenericStabilizeBehavior(other, copyFlags)
{
    stabAccept(getSourceChannel());
}

QVStabilizeBehavior::~QVStabilizeBehavior() = default;

bool QVStabilizeBehavior::canAddToSceneNode(QVSceneNode* node)
{
    // The cast also gives null for a null node, so that case is refused here as well.
    auto* element = dynamic_cast<QVImageElement*>(node);
    if (!element || !node->getScene() || node->isDescendantOf360Group())
        return false;
    // The comparison is strict: with frames of 1/25 s, a layer lasting 1/25 s is refused and one
    // lasting 2/25 s is accepted.
    return CMTimeCompare(element->getNaturalDuration(), node->getScene()->getFrameDuration()) > 0;
}

void QVStabilizeBehavior::reset() { getTracewiseTracker()->enableAllTracks(true); }

void QVStabilizeBehavior::nameFirstTracks()
{
    QVTracewiseTracker* tracker = getTracewiseTracker();
    // Tracks are found by index, so each name needs its own count check; with a single track only
    // the anchor name is set.
    if (tracker->getNumberOfTracks() > 1)
        tracker->setTrackName(tracker->getTrack(1), QVLocalizedString("Match Move Behavior Rotation Scale Track Index"));
    if (tracker->getNumberOfTracks() > 0)
        tracker->setTrackName(tracker->getTrack(0), QVLocalizedString("Match Move Behavior Anchor Point Track Index"));
}

bool QVStabilizeBehavior::parseEnd(KWSerializerReadStream& stream)
{
    QVGenericStabilizeBehavior::parseEnd(stream);
    // Has to follow the base call, so that the localised names replace whatever names the loaded
    // tracks carry.
    nameFirstTracks();
    return true;
}

void QVStabilizeBehavior::notify(unsigned int flags)
{
    QVGenericStabilizeBehavior::notify(flags);
    if (!(flags & 0xC))
        return;
    QVScene* scene = getOwnerScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    QVNotificationManager* manager = document ? document->getNotificationManager() : nullptr;
    if (!manager)
        return;
    // Tested before the individual channels: a change to the folder may mean a different track
    // list, so the names are applied again by index and the fit is dropped without looking
    // further.
    if (manager->wasChannelModified(getTracewiseTracker()->getRootFolder())) {
        nameFirstTracks();
        invalidateFit();
        return;
    }
    if (qvStabilizeFitInputsChanged(*this, *manager, false))
        invalidateFit();
}
