/*
 * Turns a row of the factory table into the one factory object that serves it. Each factory class
 * has a static slot, empty at first; BHFactoryForRow picks the class by row number, and bhFromSlot
 * fills the slot on the first request and hands back the same object afterwards. Two slots are
 * references to pointers kept in QVBundleFactorySlots, and one row takes its factory from a
 * singleton instead. The bundle's constructor calls BHFactoryForRow for each row of the table and
 * registers what it gets.
 */
#include "BHFactories.h"

#include <Talvex/Application/QVBundleFactorySlots.h>

#include <Behaviors/Tracking/QVChannelTrackFolder_Factory.h>

// One definition for each factory class's static slot; without it the program would not link. A
// null initialiser is a constant, so the slots are already empty before any code runs at load
// time, and a request made that early still works. The order of these lines has no effect on the
// order of registration, which follows the table. A new behaviour needs a slot here and a case in
// BHFactoryForRow.
QVAttractedToBehavior_Factory* QVAttractedToBehavior_Factory::_instance = nullptr;
QVAttractorBehavior_Factory* QVAttractorBehavior_Factory::_instance = nullptr;
QVDriftAttractorBehavior_Factory* QVDriftAttractorBehavior_Factory::_instance = nullptr;
QVDriftAttractedToBehavior_Factory* QVDriftAttractedToBehavior_Factory::_instance = nullptr;
QVRepelFromBehavior_Factory* QVRepelFromBehavior_Factory::_instance = nullptr;
QVRepelorBehavior_Factory* QVRepelorBehavior_Factory::_instance = nullptr;
QVWindBehavior_Factory* QVWindBehavior_Factory::_instance = nullptr;
QVViscousDragBehavior_Factory* QVViscousDragBehavior_Factory::_instance = nullptr;
QVRotationalDragBehavior_Factory* QVRotationalDragBehavior_Factory::_instance = nullptr;
QVSpringBehavior_Factory* QVSpringBehavior_Factory::_instance = nullptr;
QVBrownianBehavior_Factory* QVBrownianBehavior_Factory::_instance = nullptr;
QVVortexAroundBehavior_Factory* QVVortexAroundBehavior_Factory::_instance = nullptr;
QVVortexBehavior_Factory* QVVortexBehavior_Factory::_instance = nullptr;
QVBoundsCollisionBehavior_Factory* QVBoundsCollisionBehavior_Factory::_instance = nullptr;
QVGravityBehavior_Factory* QVGravityBehavior_Factory::_instance = nullptr;
QVThrowBehavior_Factory* QVThrowBehavior_Factory::_instance = nullptr;
QVSpinBehavior_Factory* QVSpinBehavior_Factory::_instance = nullptr;
QVRampBehavior_Factory* QVRampBehavior_Factory::_instance = nullptr;
QVExponentialBehavior_Factory* QVExponentialBehavior_Factory::_instance = nullptr;
QVLogarithmicBehavior_Factory* QVLogarithmicBehavior_Factory::_instance = nullptr;
QVRateBehavior_Factory* QVRateBehavior_Factory::_instance = nullptr;
QVAverageBehavior_Factory* QVAverageBehavior_Factory::_instance = nullptr;
QVRandomizeBehavior_Factory* QVRandomizeBehavior_Factory::_instance = nullptr;
QVReverseBehavior_Factory* QVReverseBehavior_Factory::_instance = nullptr;
QVNegateBehavior_Factory* QVNegateBehavior_Factory::_instance = nullptr;
QVStopBehavior_Factory* QVStopBehavior_Factory::_instance = nullptr;
QVOscillateBehavior_Factory* QVOscillateBehavior_Factory::_instance = nullptr;
QVWriggleBehavior_Factory* QVWriggleBehavior_Factory::_instance = nullptr;
// Filled for row 43, with the auto-pan slot below it for row 44.
QVAudioFadeInOutBehavior_Factory* QVAudioFadeInOutBehavior_Factory::_instance = nullptr;
QVAudioAutoPanBehavior_Factory* QVAudioAutoPanBehavior_Factory::_instance = nullptr;
QVShapeWriggleBehavior_Factory* QVShapeWriggleBehavior_Factory::_instance = nullptr;
QVShapeRandomizeBehavior_Factory* QVShapeRandomizeBehavior_Factory::_instance = nullptr;
QVShapeOscillateBehavior_Factory* QVShapeOscillateBehavior_Factory::_instance = nullptr;
QVShapeTrackPointsBehavior_Factory* QVShapeTrackPointsBehavior_Factory::_instance = nullptr;
BHOvershootBehavior_Factory* BHOvershootBehavior_Factory::_instance = nullptr;
QVMidiBehavior_Factory* QVMidiBehavior_Factory::_instance = nullptr;
QVDiscreteBehavior_Factory* QVDiscreteBehavior_Factory::_instance = nullptr;
QVClampBehavior_Factory* QVClampBehavior_Factory::_instance = nullptr;
QVGrowShrinkBehavior_Factory* QVGrowShrinkBehavior_Factory::_instance = nullptr;
QVFadeInOutBehavior_Factory* QVFadeInOutBehavior_Factory::_instance = nullptr;
QVSnapAlignBehavior_Factory* QVSnapAlignBehavior_Factory::_instance = nullptr;
QVMoveToBehavior_Factory* QVMoveToBehavior_Factory::_instance = nullptr;
QVDollyInOutBehavior_Factory* QVDollyInOutBehavior_Factory::_instance = nullptr;
QVPanBehavior_Factory* QVPanBehavior_Factory::_instance = nullptr;
QVZoomInOutBehavior_Factory* QVZoomInOutBehavior_Factory::_instance = nullptr;
QVZoomObjectBehavior_Factory* QVZoomObjectBehavior_Factory::_instance = nullptr;
QVHoldFrameBehavior_Factory* QVHoldFrameBehavior_Factory::_instance = nullptr;
QVSetSpeedRetimeBehavior_Factory* QVSetSpeedRetimeBehavior_Factory::_instance = nullptr;
QVReverseRetimeBehavior_Factory* QVReverseRetimeBehavior_Factory::_instance = nullptr;
QVStrobeRetimeBehavior_Factory* QVStrobeRetimeBehavior_Factory::_instance = nullptr;
QVScrubRetimeBehavior_Factory* QVScrubRetimeBehavior_Factory::_instance = nullptr;
QVStutterRetimeBehavior_Factory* QVStutterRetimeBehavior_Factory::_instance = nullptr;
QVReplayRetimeBehavior_Factory* QVReplayRetimeBehavior_Factory::_instance = nullptr;
QVLoopRetimeBehavior_Factory* QVLoopRetimeBehavior_Factory::_instance = nullptr;
QVReverseLoopRetimeBehavior_Factory* QVReverseLoopRetimeBehavior_Factory::_instance = nullptr;
QVFlashFrameRetimeBehavior_Factory* QVFlashFrameRetimeBehavior_Factory::_instance = nullptr;
QVPingPongRetimeBehavior_Factory* QVPingPongRetimeBehavior_Factory::_instance = nullptr;
QVFocusBehavior_Factory* QVFocusBehavior_Factory::_instance = nullptr;
QVPointAtBehavior_Factory* QVPointAtBehavior_Factory::_instance = nullptr;
QVFramingBehavior_Factory* QVFramingBehavior_Factory::_instance = nullptr;
QVGenericBehavior_Factory* QVGenericBehavior_Factory::_instance = nullptr;
// The V2 slot stands before V1 here, while their rows run the other way: 38 is V1 and 39 is V2.
QVGenericBehaviorV2_Factory* QVGenericBehaviorV2_Factory::_instance = nullptr;
QVGenericBehaviorV1_Factory* QVGenericBehaviorV1_Factory::_instance = nullptr;
QVTrackerBehavior_Factory* QVTrackerBehavior_Factory::_instance = nullptr;
QVTransformationTrackerBehavior_Factory* QVTransformationTrackerBehavior_Factory::_instance = nullptr;
QVAnalyseMotionBehavior_Factory* QVAnalyseMotionBehavior_Factory::_instance = nullptr;
QVGenericStabilizeBehavior_Factory* QVGenericStabilizeBehavior_Factory::_instance = nullptr;
QVStabilizeBehavior_Factory* QVStabilizeBehavior_Factory::_instance = nullptr;
QVMatchMoveBehavior_Factory* QVMatchMoveBehavior_Factory::_instance = nullptr;
QVUnstabilizeBehavior_Factory* QVUnstabilizeBehavior_Factory::_instance = nullptr;
QVMatchMovePositionBehavior_Factory* QVMatchMovePositionBehavior_Factory::_instance = nullptr;
// This slot and the next are references, so a factory stored through them lands in
// QVBundleFactorySlots, where code that does not know the concrete class can reach it. It works
// the other way too: if that pointer is already set, bhFromSlot returns the factory it finds and
// builds none. The pointer has the general type QVBehaviorFactory*, so anything using these slots
// sees a behaviour factory and not the concrete class.
QVBehaviorFactory*& QVAlignToBehavior_Factory::_instance = QVBundleFactorySlots::alignToBehaviorFactory;
QVBehaviorFactory*& QVAlignSimBehavior_Factory::_instance = QVBundleFactorySlots::alignSimBehaviorFactory;

namespace {

// Builds the factory on first use. Factory has to be named by the caller, since it is what gets
// created, while Slot is deduced: usually a pointer to that same class, but QVBehaviorFactory* for
// the two shared slots. The slot is taken by reference so that the new pointer is stored in the
// static; by value, the static would stay null and each call would build another factory.
template <class Factory, class Slot>
QVFactory* bhFromSlot(Slot& slot, const BHFactoryRow& row)
{
    // The row counts only when the slot is empty. A later call with a different row for the same
    // class would get the first factory, still carrying the first row's data. There is no lock, so
    // two threads asking at once could both build one; calls belong on one thread.
    if (!slot)
        slot = new Factory(row);
    // The pointer converts to the base QVFactory* here. The slot keeps it and nothing here deletes
    // it, so callers share one object, and asking twice for row 44 gives the same auto-pan factory
    // twice.
    return slot;
}

} // namespace

// Maps row numbers to factory classes. The number is the only link between a table row and its
// class: with the wrong number the code would still compile, but the factory of one behaviour
// would be built from the row of another. The cases cover rows 1 to 74, each once. Their order is
// by group and not by number, which does no harm, as a switch jumps by value.
QVFactory* BHFactoryForRow(const BHFactoryRow& row)
{
    switch (row.row) {
    // Row 11 goes through one of the two shared slots, so the factory may already exist when the
    // bundle asks for it.
    case 11:
        return bhFromSlot<QVAlignSimBehavior_Factory>(QVAlignSimBehavior_Factory::_instance, row);
    case 18:
        return bhFromSlot<QVBoundsCollisionBehavior_Factory>(QVBoundsCollisionBehavior_Factory::_instance, row);
    case 16:
        return bhFromSlot<QVVortexAroundBehavior_Factory>(QVVortexAroundBehavior_Factory::_instance, row);
    case 17:
        return bhFromSlot<QVVortexBehavior_Factory>(QVVortexBehavior_Factory::_instance, row);
    case 10:
        return bhFromSlot<QVBrownianBehavior_Factory>(QVBrownianBehavior_Factory::_instance, row);
    case 15:
        return bhFromSlot<QVWindBehavior_Factory>(QVWindBehavior_Factory::_instance, row);
    case 14:
        return bhFromSlot<QVViscousDragBehavior_Factory>(QVViscousDragBehavior_Factory::_instance, row);
    case 12:
        return bhFromSlot<QVRotationalDragBehavior_Factory>(QVRotationalDragBehavior_Factory::_instance, row);
    case 13:
        return bhFromSlot<QVSpringBehavior_Factory>(QVSpringBehavior_Factory::_instance, row);
    // The rows from 1 to 9 follow here in order, after 10 to 18, which are listed out of order
    // above.
    case 1:
        return bhFromSlot<QVAttractedToBehavior_Factory>(QVAttractedToBehavior_Factory::_instance, row);
    case 2:
        return bhFromSlot<QVAttractorBehavior_Factory>(QVAttractorBehavior_Factory::_instance, row);
    case 3:
        return bhFromSlot<QVDriftAttractorBehavior_Factory>(QVDriftAttractorBehavior_Factory::_instance, row);
    case 4:
        return bhFromSlot<QVDriftAttractedToBehavior_Factory>(QVDriftAttractedToBehavior_Factory::_instance, row);
    case 5:
        return bhFromSlot<QVRepelFromBehavior_Factory>(QVRepelFromBehavior_Factory::_instance, row);
    case 6:
        return bhFromSlot<QVRepelorBehavior_Factory>(QVRepelorBehavior_Factory::_instance, row);
    case 7:
        return bhFromSlot<QVGravityBehavior_Factory>(QVGravityBehavior_Factory::_instance, row);
    case 8:
        return bhFromSlot<QVThrowBehavior_Factory>(QVThrowBehavior_Factory::_instance, row);
    case 9:
        return bhFromSlot<QVSpinBehavior_Factory>(QVSpinBehavior_Factory::_instance, row);
    // The other shared slot; like row 11, it may return a factory that was not built from this
    // row.
    case 40:
        return bhFromSlot<QVAlignToBehavior_Factory>(QVAlignToBehavior_Factory::_instance, row);
    case 19:
        return bhFromSlot<QVRampBehavior_Factory>(QVRampBehavior_Factory::_instance, row);
    case 20:
        return bhFromSlot<QVExponentialBehavior_Factory>(QVExponentialBehavior_Factory::_instance, row);
    case 21:
        return bhFromSlot<QVLogarithmicBehavior_Factory>(QVLogarithmicBehavior_Factory::_instance, row);
    case 22:
        return bhFromSlot<QVRateBehavior_Factory>(QVRateBehavior_Factory::_instance, row);
    // Row 23 is missing from this run; its case comes further down, beside row 30.
    case 24:
        return bhFromSlot<QVAverageBehavior_Factory>(QVAverageBehavior_Factory::_instance, row);
    case 25:
        return bhFromSlot<QVRandomizeBehavior_Factory>(QVRandomizeBehavior_Factory::_instance, row);
    case 26:
        return bhFromSlot<QVReverseBehavior_Factory>(QVReverseBehavior_Factory::_instance, row);
    case 27:
        return bhFromSlot<QVNegateBehavior_Factory>(QVNegateBehavior_Factory::_instance, row);
    case 28:
        return bhFromSlot<QVStopBehavior_Factory>(QVStopBehavior_Factory::_instance, row);
    case 29:
        return bhFromSlot<QVOscillateBehavior_Factory>(QVOscillateBehavior_Factory::_instance, row);
    case 36:
        return bhFromSlot<QVWriggleBehavior_Factory>(QVWriggleBehavior_Factory::_instance, row);
    // The factory for the audio fade, which is a class of its own and separate from the general
    // fade of row 30.
    case 43:
        return bhFromSlot<QVAudioFadeInOutBehavior_Factory>(QVAudioFadeInOutBehavior_Factory::_instance, row);
    case 44:
        return bhFromSlot<QVAudioAutoPanBehavior_Factory>(QVAudioAutoPanBehavior_Factory::_instance, row);
    // For the shape rows the number decides, not the order of the slots above: 54 is randomize and
    // 55 is wriggle, though the wriggle slot is defined first.
    case 54:
        return bhFromSlot<QVShapeRandomizeBehavior_Factory>(QVShapeRandomizeBehavior_Factory::_instance, row);
    case 55:
        return bhFromSlot<QVShapeWriggleBehavior_Factory>(QVShapeWriggleBehavior_Factory::_instance, row);
    case 56:
        return bhFromSlot<QVShapeOscillateBehavior_Factory>(QVShapeOscillateBehavior_Factory::_instance, row);
    case 57:
        return bhFromSlot<QVShapeTrackPointsBehavior_Factory>(QVShapeTrackPointsBehavior_Factory::_instance, row);
    case 41:
        return bhFromSlot<BHOvershootBehavior_Factory>(BHOvershootBehavior_Factory::_instance, row);
    case 42:
        return bhFromSlot<QVMidiBehavior_Factory>(QVMidiBehavior_Factory::_instance, row);
    case 45:
        return bhFromSlot<QVDiscreteBehavior_Factory>(QVDiscreteBehavior_Factory::_instance, row);
    case 46:
        return bhFromSlot<QVClampBehavior_Factory>(QVClampBehavior_Factory::_instance, row);
    case 23:
        return bhFromSlot<QVGrowShrinkBehavior_Factory>(QVGrowShrinkBehavior_Factory::_instance, row);
    case 30:
        return bhFromSlot<QVFadeInOutBehavior_Factory>(QVFadeInOutBehavior_Factory::_instance, row);
    case 31:
        return bhFromSlot<QVSnapAlignBehavior_Factory>(QVSnapAlignBehavior_Factory::_instance, row);
    case 34:
        return bhFromSlot<QVMoveToBehavior_Factory>(QVMoveToBehavior_Factory::_instance, row);
    // Rows 70 to 73 sit in the middle of the lower numbers; look for a row by its number and not
    // by its place.
    case 70:
        return bhFromSlot<QVDollyInOutBehavior_Factory>(QVDollyInOutBehavior_Factory::_instance, row);
    case 71:
        return bhFromSlot<QVPanBehavior_Factory>(QVPanBehavior_Factory::_instance, row);
    case 72:
        return bhFromSlot<QVZoomInOutBehavior_Factory>(QVZoomInOutBehavior_Factory::_instance, row);
    case 73:
        return bhFromSlot<QVZoomObjectBehavior_Factory>(QVZoomObjectBehavior_Factory::_instance, row);
    case 32:
        return bhFromSlot<QVFocusBehavior_Factory>(QVFocusBehavior_Factory::_instance, row);
    case 35:
        return bhFromSlot<QVPointAtBehavior_Factory>(QVPointAtBehavior_Factory::_instance, row);
    case 33:
        return bhFromSlot<QVFramingBehavior_Factory>(QVFramingBehavior_Factory::_instance, row);
    // The run from 59 to 69 is complete and in order, so a gap or a repeat in it is easy to spot.
    case 59:
        return bhFromSlot<QVHoldFrameBehavior_Factory>(QVHoldFrameBehavior_Factory::_instance, row);
    case 60:
        return bhFromSlot<QVSetSpeedRetimeBehavior_Factory>(QVSetSpeedRetimeBehavior_Factory::_instance, row);
    case 61:
        return bhFromSlot<QVReverseRetimeBehavior_Factory>(QVReverseRetimeBehavior_Factory::_instance, row);
    case 62:
        return bhFromSlot<QVStrobeRetimeBehavior_Factory>(QVStrobeRetimeBehavior_Factory::_instance, row);
    case 63:
        return bhFromSlot<QVScrubRetimeBehavior_Factory>(QVScrubRetimeBehavior_Factory::_instance, row);
    case 64:
        return bhFromSlot<QVStutterRetimeBehavior_Factory>(QVStutterRetimeBehavior_Factory::_instance, row);
    case 65:
        return bhFromSlot<QVReplayRetimeBehavior_Factory>(QVReplayRetimeBehavior_Factory::_instance, row);
    case 66:
        return bhFromSlot<QVLoopRetimeBehavior_Factory>(QVLoopRetimeBehavior_Factory::_instance, row);
    case 67:
        return bhFromSlot<QVReverseLoopRetimeBehavior_Factory>(QVReverseLoopRetimeBehavior_Factory::_instance, row);
    case 68:
        return bhFromSlot<QVFlashFrameRetimeBehavior_Factory>(QVFlashFrameRetimeBehavior_Factory::_instance, row);
    case 69:
        return bhFromSlot<QVPingPongRetimeBehavior_Factory>(QVPingPongRetimeBehavior_Factory::_instance, row);
    // Three separate classes with three slots, so the plain, V1 and V2 factories exist side by
    // side and none stands in for another.
    case 37:
        return bhFromSlot<QVGenericBehavior_Factory>(QVGenericBehavior_Factory::_instance, row);
    case 38:
        return bhFromSlot<QVGenericBehaviorV1_Factory>(QVGenericBehaviorV1_Factory::_instance, row);
    case 39:
        return bhFromSlot<QVGenericBehaviorV2_Factory>(QVGenericBehaviorV2_Factory::_instance, row);
    // The one case that bypasses bhFromSlot. The class provides its own instance, so there is no
    // slot for it above and the row is not handed over: changing the data of row 74 in the table
    // does not reach this factory through this call.
    case 74:
        return QVChannelTrackFolder_Factory::getInstance();
    case 47:
        return bhFromSlot<QVTrackerBehavior_Factory>(QVTrackerBehavior_Factory::_instance, row);
    case 48:
        return bhFromSlot<QVTransformationTrackerBehavior_Factory>(QVTransformationTrackerBehavior_Factory::_instance,
                                                                   row);
    case 49:
        return bhFromSlot<QVAnalyseMotionBehavior_Factory>(QVAnalyseMotionBehavior_Factory::_instance, row);
    case 50:
        return bhFromSlot<QVGenericStabilizeBehavior_Factory>(QVGenericStabilizeBehavior_Factory::_instance, row);
    case 51:
        return bhFromSlot<QVStabilizeBehavior_Factory>(QVStabilizeBehavior_Factory::_instance, row);
    case 52:
        return bhFromSlot<QVMatchMoveBehavior_Factory>(QVMatchMoveBehavior_Factory::_instance, row);
    case 53:
        return bhFromSlot<QVUnstabilizeBehavior_Factory>(QVUnstabilizeBehavior_Factory::_instance, row);
    // Separate in number from rows 47 to 53 because 54 to 57 belong to the shape behaviours.
    case 58:
        return bhFromSlot<QVMatchMovePositionBehavior_Factory>(QVMatchMovePositionBehavior_Factory::_instance, row);
    // A number outside 1 to 74, such as 0 or 75, ends here. The bundle's constructor tests for
    // null, so such a row is passed over and the rows after it are still registered.
    default:
        // The other rows join as their behaviour classes arrive; until
        // then a file naming them keeps a placeholder.
        return nullptr;
    }
}
