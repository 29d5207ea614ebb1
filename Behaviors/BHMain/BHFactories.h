/*
 * Declares one small factory class for each behaviour the bundle offers, plus the function that
 * turns a table row into a live factory. The creation logic sits in the BHBehaviorFactory
 * template; a class here fixes its three arguments: the behaviour to make, the factory interface
 * to implement, and whether a new behaviour finishes initialising before it is handed out. Control
 * enters through BHFactoryForRow, which looks in the class's static slot and fills it on first
 * need, so later requests get the same object. Only the Custom factories and the match-move
 * position factory add overrides of their own; the rest differ just in those arguments.
 */
#pragma once

#include <Behaviors/BehaviorsExport.h>

#include "BHBehaviorFactory.h"

#include <Behaviors/BasicMotion/QVFadeInOutBehavior.h>
#include <Behaviors/BasicMotion/QVGrowShrinkBehavior.h>
#include <Behaviors/Parameter/QVGenericBehaviorV1.h>
#include <Behaviors/Camera/QVDollyInOutBehavior.h>
#include <Behaviors/Camera/QVFocusBehavior.h>
#include <Behaviors/Camera/QVFramingBehavior.h>
#include <Behaviors/Camera/QVMoveToBehavior.h>
#include <Behaviors/Camera/QVPanBehavior.h>
#include <Behaviors/Camera/QVPointAtBehavior.h>
#include <Behaviors/Camera/QVZoomInOutBehavior.h>
#include <Behaviors/Camera/QVZoomObjectBehavior.h>
#include <Behaviors/Parameter/BHOvershootBehavior.h>
#include <Behaviors/Parameter/QVAverageBehavior.h>
#include <Behaviors/Parameter/QVClampBehavior.h>
#include <Behaviors/Parameter/QVDiscreteBehavior.h>
#include <Behaviors/Parameter/QVExponentialBehavior.h>
#include <Behaviors/Parameter/QVLogarithmicBehavior.h>
#include <Behaviors/Parameter/QVMidiBehavior.h>
#include <Behaviors/Parameter/QVNegateBehavior.h>
#include <Behaviors/Parameter/QVOscillateBehavior.h>
#include <Behaviors/Parameter/QVRampBehavior.h>
#include <Behaviors/Parameter/QVRandomizeBehavior.h>
#include <Behaviors/Parameter/QVRateBehavior.h>
#include <Behaviors/Parameter/QVReverseBehavior.h>
#include <Behaviors/Parameter/QVStopBehavior.h>
#include <Behaviors/Parameter/QVWriggleBehavior.h>
#include <Behaviors/Audio/QVAudioAutoPanBehavior.h>
#include <Behaviors/Audio/QVAudioFadeInOutBehavior.h>
#include <Behaviors/Shape/QVShapeOscillateBehavior.h>
#include <Behaviors/Shape/QVShapeTrackPointsBehavior.h>
#include <Behaviors/Shape/QVShapeWriggleBehavior.h>
#include <Behaviors/Retime/QVFlashFrameRetimeBehavior.h>
#include <Behaviors/Retime/QVHoldFrameBehavior.h>
#include <Behaviors/Retime/QVLoopRetimeBehavior.h>
#include <Behaviors/Retime/QVPingPongRetimeBehavior.h>
#include <Behaviors/Retime/QVReplayRetimeBehavior.h>
#include <Behaviors/Retime/QVReverseLoopRetimeBehavior.h>
#include <Behaviors/Retime/QVReverseRetimeBehavior.h>
#include <Behaviors/Retime/QVScrubRetimeBehavior.h>
#include <Behaviors/Retime/QVSetSpeedRetimeBehavior.h>
#include <Behaviors/Retime/QVStrobeRetimeBehavior.h>
#include <Behaviors/Retime/QVStutterRetimeBehavior.h>
#include <Behaviors/Simulation/QVAttractedToBehavior.h>
#include <Behaviors/Simulation/QVAttractorBehavior.h>
#include <Behaviors/Simulation/QVDriftAttractorBehavior.h>
#include <Behaviors/Simulation/QVDriftAttractedToBehavior.h>
#include <Behaviors/Simulation/QVRepelFromBehavior.h>
#include <Behaviors/Simulation/QVRepelorBehavior.h>
#include <Behaviors/Simulation/QVWindBehavior.h>
#include <Behaviors/Simulation/QVViscousDragBehavior.h>
#include <Behaviors/Simulation/QVRotationalDragBehavior.h>
#include <Behaviors/Simulation/QVSpringBehavior.h>
#include <Behaviors/Simulation/QVBrownianBehavior.h>
#include <Behaviors/Simulation/QVVortexAroundBehavior.h>
#include <Behaviors/Simulation/QVVortexBehavior.h>
#include <Behaviors/Simulation/QVBoundsCollisionBehavior.h>
#include <Behaviors/Simulation/QVGravityBehavior.h>
#include <Behaviors/Simulation/QVSpinBehavior.h>
#include <Behaviors/Simulation/QVThrowBehavior.h>

#include <Talvex/Application/QVBehaviorFactory.h>
#include <Talvex/Behaviors/QVAlignSimBehavior.h>
#include <Talvex/Behaviors/QVAlignToBehavior.h>
#include <Behaviors/BasicMotion/QVSnapAlignBehavior.h>
#include <Behaviors/Tracking/QVAnalyseMotionBehavior.h>
#include <Behaviors/Tracking/QVMatchMoveBehavior.h>
#include <Behaviors/Tracking/QVMatchMovePositionBehavior.h>
#include <Behaviors/Tracking/QVStabilizeBehavior.h>
#include <Behaviors/Tracking/QVUnstabilizeBehavior.h>

// A forward declaration is enough for this header, because QVFactory appears below only as the
// pointer type that BHFactoryForRow returns.
class QVFactory;

// The factory classes of the bundle, one per row, each named after the class
// it creates with "_Factory" appended and holding its only instance in its
// class-wide slot. Simulation rows hand back behaviours as constructed.

class BH_EXPORT QVGravityBehavior_Factory final : public BHBehaviorFactory<QVGravityBehavior, QVBehaviorFactory, false> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    // Declared here but, like any non-inline static data member, it needs exactly one definition
    // in a source file. BHFactoryForRow fills it on demand, so code that reads the slot directly
    // has to allow for it still being empty.
    static QVGravityBehavior_Factory* _instance;
};

// The using line names the base without its template arguments, which works because a class
// template's own name is visible inside classes derived from it. It can therefore be copied
// unchanged into a new row; what must change is the class name, the behaviour argument and the
// type of the slot.
class BH_EXPORT QVThrowBehavior_Factory final : public BHBehaviorFactory<QVThrowBehavior, QVBehaviorFactory, false> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVThrowBehavior_Factory* _instance;
};

// No constructor is written here: the inherited ones are the only way to pass arguments in, so a
// change to the constructors of BHBehaviorFactory reaches this class and its siblings without an
// edit here.
class BH_EXPORT QVSpinBehavior_Factory final : public BHBehaviorFactory<QVSpinBehavior, QVBehaviorFactory, false> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVSpinBehavior_Factory* _instance;
};

class BH_EXPORT QVAttractedToBehavior_Factory final : public BHBehaviorFactory<QVAttractedToBehavior, QVBehaviorFactory, false> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    // Typed as the concrete factory, not as a common base. The similarly named
    // QVAttractorBehavior_Factory is an unrelated type to the compiler, so storing one in the
    // other's slot fails to compile instead of producing the wrong behaviour.
    static QVAttractedToBehavior_Factory* _instance;
};

class BH_EXPORT QVAttractorBehavior_Factory final : public BHBehaviorFactory<QVAttractorBehavior, QVBehaviorFactory, false> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVAttractorBehavior_Factory* _instance;
};

class BH_EXPORT QVDriftAttractorBehavior_Factory final : public BHBehaviorFactory<QVDriftAttractorBehavior, QVBehaviorFactory, false> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVDriftAttractorBehavior_Factory* _instance;
};

// The behaviour argument is what decides which class gets made, not the factory's name. With names
// as close as DriftAttractor and DriftAttractedTo, check the first template argument when copying
// or editing a row; a wrong one would still compile.
class BH_EXPORT QVDriftAttractedToBehavior_Factory final : public BHBehaviorFactory<QVDriftAttractedToBehavior, QVBehaviorFactory, false> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVDriftAttractedToBehavior_Factory* _instance;
};

class BH_EXPORT QVRepelFromBehavior_Factory final : public BHBehaviorFactory<QVRepelFromBehavior, QVBehaviorFactory, false> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVRepelFromBehavior_Factory* _instance;
};

class BH_EXPORT QVRepelorBehavior_Factory final : public BHBehaviorFactory<QVRepelorBehavior, QVBehaviorFactory, false> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVRepelorBehavior_Factory* _instance;
};

class BH_EXPORT QVWindBehavior_Factory final : public BHBehaviorFactory<QVWindBehavior, QVBehaviorFactory, false> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVWindBehavior_Factory* _instance;
};

class BH_EXPORT QVViscousDragBehavior_Factory final : public BHBehaviorFactory<QVViscousDragBehavior, QVBehaviorFactory, false> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVViscousDragBehavior_Factory* _instance;
};

class BH_EXPORT QVRotationalDragBehavior_Factory final : public BHBehaviorFactory<QVRotationalDragBehavior, QVBehaviorFactory, false> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVRotationalDragBehavior_Factory* _instance;
};

class BH_EXPORT QVSpringBehavior_Factory final : public BHBehaviorFactory<QVSpringBehavior, QVBehaviorFactory, false> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVSpringBehavior_Factory* _instance;
};

class BH_EXPORT QVBrownianBehavior_Factory final : public BHBehaviorFactory<QVBrownianBehavior, QVBehaviorFactory, false> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVBrownianBehavior_Factory* _instance;
};

// Separate from QVVortexBehavior_Factory below: the two share no slot and no state, so creating
// one leaves the other's slot empty.
class BH_EXPORT QVVortexAroundBehavior_Factory final : public BHBehaviorFactory<QVVortexAroundBehavior, QVBehaviorFactory, false> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVVortexAroundBehavior_Factory* _instance;
};

class BH_EXPORT QVVortexBehavior_Factory final : public BHBehaviorFactory<QVVortexBehavior, QVBehaviorFactory, false> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVVortexBehavior_Factory* _instance;
};

class BH_EXPORT QVBoundsCollisionBehavior_Factory final : public BHBehaviorFactory<QVBoundsCollisionBehavior, QVBehaviorFactory, false> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVBoundsCollisionBehavior_Factory* _instance;
};

/// Its slot is the framework's (QVBundleFactorySlots), which creates the
/// behaviour class.
class BH_EXPORT QVAlignSimBehavior_Factory final : public BHBehaviorFactory<QVAlignSimBehavior, QVBehaviorFactory, false> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    // A reference to a pointer, unlike the plain pointers above: storing a factory here writes
    // straight into the framework's slot, and reading it sees whatever the framework holds. The
    // type is the general QVBehaviorFactory because the referenced slot is declared that way, so
    // callers wanting the concrete class must cast. Being a reference, it has to be bound where it
    // is defined and cannot be pointed at another slot later.
    static QVBehaviorFactory*& _instance;
};

/// Its slot is the framework's (QVBundleFactorySlots), which creates the
/// behaviour class.
class BH_EXPORT QVAlignToBehavior_Factory final : public BHBehaviorFactory<QVAlignToBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    // The same aliasing as in QVAlignSimBehavior_Factory, but the two rows differ in the last
    // template argument: false there, true here. A behaviour made by this factory finishes
    // initialising on creation, while an align-sim one is handed back as constructed.
    static QVBehaviorFactory*& _instance;
};

// Parameter rows: behaviours finish initialising once made.

class BH_EXPORT QVRampBehavior_Factory final : public BHBehaviorFactory<QVRampBehavior, QVChannelBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    // From this row on, the factory interface is QVChannelBehaviorFactory instead of
    // QVBehaviorFactory. The second template argument sets this, and it makes the factory usable
    // where code expects one for behaviours applied to a parameter channel.
    static QVRampBehavior_Factory* _instance;
};

// Both the second and third arguments matter when adding a parameter row. Copying a simulation row
// would bring QVBehaviorFactory and false with it, giving a factory that lacks the channel
// interface and hands out behaviours whose initialisation has not been finished.
class BH_EXPORT QVExponentialBehavior_Factory final : public BHBehaviorFactory<QVExponentialBehavior, QVChannelBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVExponentialBehavior_Factory* _instance;
};

class BH_EXPORT QVLogarithmicBehavior_Factory final : public BHBehaviorFactory<QVLogarithmicBehavior, QVChannelBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVLogarithmicBehavior_Factory* _instance;
};

class BH_EXPORT QVRateBehavior_Factory final : public BHBehaviorFactory<QVRateBehavior, QVChannelBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVRateBehavior_Factory* _instance;
};

class BH_EXPORT QVAverageBehavior_Factory final : public BHBehaviorFactory<QVAverageBehavior, QVChannelBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVAverageBehavior_Factory* _instance;
};

class BH_EXPORT QVRandomizeBehavior_Factory final : public BHBehaviorFactory<QVRandomizeBehavior, QVChannelBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVRandomizeBehavior_Factory* _instance;
};

// Not to be confused with QVReverseRetimeBehavior_Factory further down, which makes a different
// class and implements the plain QVBehaviorFactory interface.
class BH_EXPORT QVReverseBehavior_Factory final : public BHBehaviorFactory<QVReverseBehavior, QVChannelBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVReverseBehavior_Factory* _instance;
};

class BH_EXPORT QVNegateBehavior_Factory final : public BHBehaviorFactory<QVNegateBehavior, QVChannelBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVNegateBehavior_Factory* _instance;
};

class BH_EXPORT QVStopBehavior_Factory final : public BHBehaviorFactory<QVStopBehavior, QVChannelBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVStopBehavior_Factory* _instance;
};

class BH_EXPORT QVOscillateBehavior_Factory final : public BHBehaviorFactory<QVOscillateBehavior, QVChannelBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVOscillateBehavior_Factory* _instance;
};

// Its shape counterpart, QVShapeWriggleBehavior_Factory, is a plain QVBehaviorFactory; this one
// implements the channel interface.
class BH_EXPORT QVWriggleBehavior_Factory final : public BHBehaviorFactory<QVWriggleBehavior, QVChannelBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVWriggleBehavior_Factory* _instance;
};

// The only behaviour here whose class name starts with BH instead of QV. The factory name follows
// the class exactly, so a search or macro that assumes the QV prefix will miss this row.
class BH_EXPORT BHOvershootBehavior_Factory final : public BHBehaviorFactory<BHOvershootBehavior, QVChannelBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static BHOvershootBehavior_Factory* _instance;
};

class BH_EXPORT QVMidiBehavior_Factory final : public BHBehaviorFactory<QVMidiBehavior, QVChannelBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVMidiBehavior_Factory* _instance;
};

class BH_EXPORT QVDiscreteBehavior_Factory final : public BHBehaviorFactory<QVDiscreteBehavior, QVChannelBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVDiscreteBehavior_Factory* _instance;
};

class BH_EXPORT QVClampBehavior_Factory final : public BHBehaviorFactory<QVClampBehavior, QVChannelBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVClampBehavior_Factory* _instance;
};

// Custom rows: the current class and the two kept for older documents.

class BH_EXPORT QVGenericBehavior_Factory final : public BHBehaviorFactory<QVGenericBehavior, QVChannelBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    // Sets the current Custom class apart from the two older ones, which both report 1.
    int version() const override { return 3; }
    static QVGenericBehavior_Factory* _instance;
};

// One of the two older Custom classes. It has a factory and slot of its own, so behaviours of this
// class can be made and identified separately from those of QVGenericBehavior.
class BH_EXPORT QVGenericBehaviorV2_Factory final : public BHBehaviorFactory<QVGenericBehaviorV2, QVChannelBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    // The V2 in the class name is not the number reported: this factory answers version 1, the
    // same as the V1 factory. Version alone therefore does not tell the two older classes apart.
    int version() const override { return 1; }
    // The only factory here that overrides the revision; the others, the V1 factory included, keep
    // the inherited value. Version 1 with revision 5 is the pair this class reports.
    int revision() const override { return 5; }
    /// Copies any Custom behaviour into this class; the copy is this
    /// factory's, so that it is written and told apart as one of this class.
    QVBehavior* createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags) override
    {
        // Must come before the cast below, which dereferences the source. A null source yields a
        // null copy, so callers have to check the result.
        if (!source)
            return nullptr;
        // The cast is to a reference, so a source that is not a QVGenericBehavior throws
        // std::bad_cast instead of giving null, and no copy is returned. The target is the general
        // Custom class, not V2: a plain QVGenericBehavior comes in and a QVGenericBehaviorV2 comes
        // out. The flags go to the constructor unchanged.
        auto* copy = new QVGenericBehaviorV2(dynamic_cast<QVGenericBehavior&>(*source), copyFlags);
        // The constructor receives only the source and the flags, so it is not told which factory
        // is making the copy; this call supplies it. For example, a source whose factory reports
        // version 3 gives a copy whose factory reports version 1, revision 5.
        copy->setFactory(this);
        // A raw pointer to a newly allocated object; this method keeps no record of it, so
        // dropping the result would leave the copy with no holder here.
        return copy;
    }
    // Independent of the slots of the other two Custom factories. The pointer set on copies is the
    // factory that ran the copy, so using the one held here keeps copies and newly made behaviours
    // on the same factory.
    static QVGenericBehaviorV2_Factory* _instance;
};

// The older of the two numbered Custom classes by name. It mirrors the V2 factory apart from the
// class it makes and the missing revision override, so a change to the copy logic in one usually
// belongs in the other as well.
class BH_EXPORT QVGenericBehaviorV1_Factory final : public BHBehaviorFactory<QVGenericBehaviorV1, QVChannelBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    // The same version as the V2 factory reports; what separates the two is the class they create
    // and the revision, which is inherited here.
    int version() const override { return 1; }
    /// Copies any Custom behaviour into this class; the copy is this
    /// factory's, so that it is written and told apart as one of this class.
    QVBehavior* createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags) override
    {
        // The same contract as in the V2 factory: null in, null out, tested before the source is
        // dereferenced.
        if (!source)
            return nullptr;
        // Accepts a source through the general Custom type and builds a V1 object from it,
        // whatever the source's exact class. A behaviour of an unrelated class makes the reference
        // cast throw std::bad_cast, so callers should pass only Custom behaviours or be ready for
        // the exception.
        auto* copy = new QVGenericBehaviorV1(dynamic_cast<QVGenericBehavior&>(*source), copyFlags);
        // Done before the copy is returned, so no caller sees it without this factory attached.
        copy->setFactory(this);
        return copy;
    }
    static QVGenericBehaviorV1_Factory* _instance;
};

// Basic-motion channel rows.

class BH_EXPORT QVGrowShrinkBehavior_Factory final : public BHBehaviorFactory<QVGrowShrinkBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    // Back to the plain QVBehaviorFactory interface: despite the heading, these rows do not
    // implement QVChannelBehaviorFactory. They do keep true as the last argument, so new
    // behaviours finish initialising as they are made.
    static QVGrowShrinkBehavior_Factory* _instance;
};

class BH_EXPORT QVFadeInOutBehavior_Factory final : public BHBehaviorFactory<QVFadeInOutBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVFadeInOutBehavior_Factory* _instance;
};

// Follows the pattern of its neighbours and owns an ordinary slot, unlike the two Align factories
// above, whose slots are references into the framework.
class BH_EXPORT QVSnapAlignBehavior_Factory final : public BHBehaviorFactory<QVSnapAlignBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVSnapAlignBehavior_Factory* _instance;
};

// Camera rows.

class BH_EXPORT QVMoveToBehavior_Factory final : public BHBehaviorFactory<QVMoveToBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    // The camera rows share one shape, QVBehaviorFactory with true, so a new camera behaviour can
    // be added by copying any of them.
    static QVMoveToBehavior_Factory* _instance;
};

class BH_EXPORT QVDollyInOutBehavior_Factory final : public BHBehaviorFactory<QVDollyInOutBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVDollyInOutBehavior_Factory* _instance;
};

class BH_EXPORT QVPanBehavior_Factory final : public BHBehaviorFactory<QVPanBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVPanBehavior_Factory* _instance;
};

class BH_EXPORT QVZoomInOutBehavior_Factory final : public BHBehaviorFactory<QVZoomInOutBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVZoomInOutBehavior_Factory* _instance;
};

// A separate class from QVZoomInOutBehavior, with its own factory and slot; the two are told apart
// only by their first template argument.
class BH_EXPORT QVZoomObjectBehavior_Factory final : public BHBehaviorFactory<QVZoomObjectBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVZoomObjectBehavior_Factory* _instance;
};

class BH_EXPORT QVFocusBehavior_Factory final : public BHBehaviorFactory<QVFocusBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVFocusBehavior_Factory* _instance;
};

class BH_EXPORT QVPointAtBehavior_Factory final : public BHBehaviorFactory<QVPointAtBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVPointAtBehavior_Factory* _instance;
};

class BH_EXPORT QVFramingBehavior_Factory final : public BHBehaviorFactory<QVFramingBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVFramingBehavior_Factory* _instance;
};

// Retime rows.
class BH_EXPORT QVHoldFrameBehavior_Factory final : public BHBehaviorFactory<QVHoldFrameBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    // The retime rows use the same interface and initialisation flag as the camera rows; nothing
    // in these classes marks them as retiming, which is left to the behaviour class and the row
    // that describes it.
    static QVHoldFrameBehavior_Factory* _instance;
};

class BH_EXPORT QVSetSpeedRetimeBehavior_Factory final : public BHBehaviorFactory<QVSetSpeedRetimeBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVSetSpeedRetimeBehavior_Factory* _instance;
};

class BH_EXPORT QVReverseRetimeBehavior_Factory final : public BHBehaviorFactory<QVReverseRetimeBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVReverseRetimeBehavior_Factory* _instance;
};

class BH_EXPORT QVStrobeRetimeBehavior_Factory final : public BHBehaviorFactory<QVStrobeRetimeBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVStrobeRetimeBehavior_Factory* _instance;
};

class BH_EXPORT QVScrubRetimeBehavior_Factory final : public BHBehaviorFactory<QVScrubRetimeBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVScrubRetimeBehavior_Factory* _instance;
};

class BH_EXPORT QVStutterRetimeBehavior_Factory final : public BHBehaviorFactory<QVStutterRetimeBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVStutterRetimeBehavior_Factory* _instance;
};

class BH_EXPORT QVReplayRetimeBehavior_Factory final : public BHBehaviorFactory<QVReplayRetimeBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVReplayRetimeBehavior_Factory* _instance;
};

class BH_EXPORT QVLoopRetimeBehavior_Factory final : public BHBehaviorFactory<QVLoopRetimeBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVLoopRetimeBehavior_Factory* _instance;
};

// Makes its own class, not a combination of the reverse and loop factories: neither of those is
// consulted, and their slots may still be empty when this one is used.
class BH_EXPORT QVReverseLoopRetimeBehavior_Factory final : public BHBehaviorFactory<QVReverseLoopRetimeBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVReverseLoopRetimeBehavior_Factory* _instance;
};

class BH_EXPORT QVFlashFrameRetimeBehavior_Factory final : public BHBehaviorFactory<QVFlashFrameRetimeBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVFlashFrameRetimeBehavior_Factory* _instance;
};

class BH_EXPORT QVPingPongRetimeBehavior_Factory final : public BHBehaviorFactory<QVPingPongRetimeBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVPingPongRetimeBehavior_Factory* _instance;
};

// The audio rows begin here, although they sit under the retime heading. They take the same
// template arguments, apart from the behaviour.
class BH_EXPORT QVAudioFadeInOutBehavior_Factory final : public BHBehaviorFactory<QVAudioFadeInOutBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVAudioFadeInOutBehavior_Factory* _instance;
};

class BH_EXPORT QVAudioAutoPanBehavior_Factory final : public BHBehaviorFactory<QVAudioAutoPanBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVAudioAutoPanBehavior_Factory* _instance;
};

// The shape rows begin here. They implement the plain QVBehaviorFactory interface, so a shape
// behaviour's factory cannot stand in for a parameter one such as QVWriggleBehavior_Factory.
class BH_EXPORT QVShapeWriggleBehavior_Factory final : public BHBehaviorFactory<QVShapeWriggleBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVShapeWriggleBehavior_Factory* _instance;
};

// QVShapeRandomizeBehavior has no include under its own name at the top; its declaration arrives
// through one of the other headers. Removing a shape include that looks redundant can therefore
// break this row.
class BH_EXPORT QVShapeRandomizeBehavior_Factory final : public BHBehaviorFactory<QVShapeRandomizeBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVShapeRandomizeBehavior_Factory* _instance;
};

class BH_EXPORT QVShapeOscillateBehavior_Factory final : public BHBehaviorFactory<QVShapeOscillateBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVShapeOscillateBehavior_Factory* _instance;
};

// Only the layout differs, with the base clause on its own line; the arguments follow the other
// shape rows.
class BH_EXPORT QVShapeTrackPointsBehavior_Factory final
    : public BHBehaviorFactory<QVShapeTrackPointsBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVShapeTrackPointsBehavior_Factory* _instance;
};

// Tracking rows. The three bases are not offered to the user (their rows'
// flag); their factories name the hierarchy the others hang from.
class BH_EXPORT QVTrackerBehavior_Factory final : public BHBehaviorFactory<QVTrackerBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    // Being kept from the user does not change the factory itself: it has a slot and inherited
    // constructors like any other. The flag that hides it belongs to the row, so nothing in this
    // class shows the restriction.
    static QVTrackerBehavior_Factory* _instance;
};

// Like QVTrackerBehavior and QVGenericStabilizeBehavior, this behaviour has no include under its
// own name above, so these rows rely on the tracking headers to bring the declarations in.
class BH_EXPORT QVTransformationTrackerBehavior_Factory final
    : public BHBehaviorFactory<QVTransformationTrackerBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVTransformationTrackerBehavior_Factory* _instance;
};

class BH_EXPORT QVAnalyseMotionBehavior_Factory final
    : public BHBehaviorFactory<QVAnalyseMotionBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVAnalyseMotionBehavior_Factory* _instance;
};

class BH_EXPORT QVGenericStabilizeBehavior_Factory final
    : public BHBehaviorFactory<QVGenericStabilizeBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVGenericStabilizeBehavior_Factory* _instance;
};

// Its factory derives from the template directly, not from another tracking factory. The hierarchy
// among the behaviours is not repeated in the C++ inheritance of their factories.
class BH_EXPORT QVStabilizeBehavior_Factory final
    : public BHBehaviorFactory<QVStabilizeBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVStabilizeBehavior_Factory* _instance;
};

// Implements QVBehaviorFactory, whereas the similarly named match-move position factory below
// implements QVChannelBehaviorFactory. The two are not interchangeable where a channel factory is
// expected.
class BH_EXPORT QVMatchMoveBehavior_Factory final
    : public BHBehaviorFactory<QVMatchMoveBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVMatchMoveBehavior_Factory* _instance;
};

class BH_EXPORT QVUnstabilizeBehavior_Factory final
    : public BHBehaviorFactory<QVUnstabilizeBehavior, QVBehaviorFactory, true> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    static QVUnstabilizeBehavior_Factory* _instance;
};

/// A parameter behaviour's factory: positions and percentage positions
/// only, never of a tracking behaviour. Unlike the other parameter rows it
/// hands back a new behaviour as constructed; its first read finishes it.
class BH_EXPORT QVMatchMovePositionBehavior_Factory final
    : public BHBehaviorFactory<QVMatchMovePositionBehavior, QVChannelBehaviorFactory, false> {
public:
    using BHBehaviorFactory::BHBehaviorFactory;
    // The only channel test overridden in this header; the other parameter factories keep the
    // inherited answer. It is const, so asking whether a channel is suitable leaves the factory
    // unchanged.
    bool canApplyToChannel(QVChannelBase* channel) const override
    {
        // Forwards to a static function of the behaviour class, so the question can be answered
        // before any behaviour exists. The rule lives in that one place; change it there and this
        // factory follows. The channel is passed on unchecked, so the handling of null is also
        // decided there.
        return QVMatchMovePositionBehavior::CanApplyToChannel(channel);
    }
    // An ordinary slot of the concrete type, filled in the same way as the others; the special
    // creation and channel rules above do not affect how the factory is stored.
    static QVMatchMovePositionBehavior_Factory* _instance;
};

/// The factory of `row` from its class's slot, created into the slot first
/// when empty; null for a row whose class does not exist yet.
BH_EXPORT QVFactory* BHFactoryForRow(const BHFactoryRow& row);
