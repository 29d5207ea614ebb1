/*
 * Decides whether the point-tracker control is in charge by casting the delegate's object to Match
 * Move Position and asking for its own tracker; another kind of object, or no delegate, gives
 * null.
 */
#include "QVTrackPointsOSC.h"

#include "QVClassicTrackerOSC.h"

#include <Behaviors/Tracking/QVMatchMovePositionBehavior.h>
#include <Behaviors/Tracking/QVTracewiseTracker.h>

#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/Viewer/HKObjectDelegate.h>

QV_REGISTER_CANVAS_CLASS(QVTrackPointsOSC);

QVTrackerOSCAPI* QVTrackPointsOSC::currentTracker()
{
    return getClassicTracker() ? _classicTrackerOSC.get() : nullptr;
}

QVClassicTracker* QVTrackPointsOSC::getClassicTracker() const
{
    auto* mmp = _objDelegate ? dynamic_cast<QVMatchMovePositionBehavior*>(_objDelegate->getObjectManipulator())
                             : nullptr;
    return mmp ? mmp->getOwnTracker() : nullptr;
}
