#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWMatrix44Tmpl.h>

#include <cstdint>
#include <set>
#include <vector>

class QVSimStateArray;
class QVSimulationBehavior;
class QVSystemSimulator;
class QVTransformNode;

/// A many-body system simulated as a whole (the glyphs of a text layer): the
/// client side of QVSystemSimulator. The system owns its simulator and asks
/// it for the state of every body at a time; the simulator asks the system
/// for its behaviours, its clock, its bodies and its local space.
///
/// Threads: the simulator calls these operations from whatever thread asks
/// it for a state, one computation at a time (its state lock held).
class QV_EXPORT QVSimulatedSystem {
public:
    virtual ~QVSimulatedSystem();
    virtual QVSystemSimulator* getSystemSimulator() = 0;
    /// Fills list with the behaviours that apply forces at t, in the order
    /// in which they are applied.
    virtual void simGetForceBehaviors(std::vector<QVSimulationBehavior*>& list, const CMTime& t) = 0;
    /// Fills list with the collision behaviours at t.
    virtual void simGetCollisionBehaviors(std::vector<QVSimulationBehavior*>& list, const CMTime& t) = 0;
    virtual bool simAnyCollisionBehaviors() = 0;
    /// Every behaviour of the system (cache updates, hashing).
    virtual void simGetAllBehaviors(std::vector<QVSimulationBehavior*>& list) = 0;
    /// False: the initial state is the answer for every time.
    virtual bool simAnythingToSimulate() = 0;
    /// Whether a change of any of these scene nodes makes the cache stale.
    virtual bool simDoesDependOnSceneNodes(std::set<std::uint32_t>& ids) = 0;
    /// False: no state is cached. True here.
    virtual bool simShouldCache();
    /// False: every request is simulated from the first frame. True here.
    virtual bool simShouldStepFromCache();
    /// The node handed to the behaviours.
    virtual QVTransformNode* simGetTransformNode() = 0;
    virtual void simGetTransformMatrix(QVSystemSimulator* simulator, KWMatrix44Tmpl<double>* out,
                                       const CMTime& t) = 0;
    /// The matrix from simulation space into the system's local space at t.
    virtual void simGetInvTransformMatrix(QVSystemSimulator* simulator, KWMatrix44Tmpl<double>* out,
                                          const CMTime& t) = 0;
    virtual double simGetScenePixelAspectRatio() = 0;
    /// The simulation step.
    virtual CMTime simGetSceneFrameDuration() = 0;
    /// The time at which the simulation of t starts.
    virtual CMTime simGetFirstFrame(const CMTime& t) = 0;
    /// Appends the bodies born since the array's previous step to its end
    /// (user objects and positions set); answers how many.
    virtual int simAddObjects(QVSystemSimulator* simulator, QVSimStateArray& array, double dt) = 0;
    /// True: bodies added during a step are spread over that step. False
    /// here.
    virtual bool simDoPartialFrameAddition();
    /// True: notifications and flushes are ignored. False here.
    virtual bool simIsFlushingSuppressed();
    /// Told after every flush. Nothing here.
    virtual void simFlushedCache(QVSystemSimulator* simulator);
};
