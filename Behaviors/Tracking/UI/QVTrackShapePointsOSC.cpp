/*
 * Ties the point-tracker control to a shape behaviour that keeps its own tracker. The queries
 * start from the object delegate's manipulator and cast it to the behaviour type they need, so a
 * missing delegate or another kind of object gives a null answer or false, not a failure.
 */
#include "QVTrackShapePointsOSC.h"

#include "QVClassicTrackerOSC.h"

#include <Behaviors/Shape/QVShapeTrackPointsBehavior.h>
#include <Behaviors/Tracking/QVTracewiseTracker.h>

#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/Viewer/HKObjectDelegate.h>

QV_REGISTER_CANVAS_CLASS(QVTrackShapePointsOSC);

QVShapeBehavior* QVTrackShapePointsOSC::getBehavior() const
{
    return _objDelegate ? dynamic_cast<QVShapeBehavior*>(_objDelegate->getObjectManipulator()) : nullptr;
}

QVTrackerOSCAPI* QVTrackShapePointsOSC::currentTracker()
{
    // The inherited control is handed out only while the behaviour has a tracker for it to act on.
    return getClassicTracker() ? _classicTrackerOSC.get() : nullptr;
}

QVClassicTracker* QVTrackShapePointsOSC::getClassicTracker() const
{
    auto* points = dynamic_cast<QVShapeTrackPointsBehavior*>(getBehavior());
    return points ? points->getOwnTracker() : nullptr;
}

bool QVTrackShapePointsOSC::needsOSC()
{
    if (!_objDelegate || !_objDelegate->getObjectManipulator())
        return false;
    auto* points = dynamic_cast<QVShapeTrackPointsBehavior*>(getBehavior());
    if (!points)
        return true;
    // An unset Source, or one that holds something other than an image element, answers false.
    QVChanTrackerMixedRefWithPicker* source = points->getSourceChannel();
    return source && dynamic_cast<QVImageElement*>(source->getNode());
}

std::int32_t QVTrackShapePointsOSC::hitCheck(const ui::Event& e)
{
    const std::int32_t part = QVTrackerOnscreenControl::hitCheck(e);
    // A miss (0) is also stored as active part 1, so the member and the returned part agree.
    return part != 0 ? part : (_activePart = 1);
}

QVRotoshape* QVTrackShapePointsOSC::getRotoshape() const
{
    QVShapeBehavior* shape = getBehavior();
    return shape ? shape->getRotoshape() : nullptr;
}
