#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWQuat.h>
#include <kernwell/KWVector3.h>

class QVElement;
class QVTransformNode;

/// The state of one simulated body at one time: where it is, how it is
/// turned, how fast it moves and turns, and the forces the simulation
/// behaviours have accumulated on it for the current evaluation. A plain
/// value; forces are accelerations (bodies have no mass).
///
/// A state also serves as the derivative of a step: its velocity is the rate
/// of position, its rotationalVelocity the rate of orientation, its force the
/// rate of velocity and its torque the rate of angularVelocity.
class QV_EXPORT QVSimulationState {
public:
    KWVector3<double> position;
    /// The body's own rotation (w, x, y, z), not combined with its parents'.
    KWQuat<double> orientation;
    KWVector3<double> velocity;
    /// Turns the orientation in the next step (radians per second, applied
    /// from the left); equal to angularVelocity after every step.
    KWVector3<double> rotationalVelocity;
    KWVector3<double> angularVelocity;
    KWVector3<double> force;
    KWVector3<double> torque;
    CMTime time = kCMTimeZero;
    /// Scratch: position in the space of the node's parent, written when a
    /// position value is read out. Stepping leaves it alone.
    KWVector3<double> localPosition;
    /// Set by the simulators on the half-step states of the midpoint
    /// integrator, so that behaviours acting at one state of a frame (the
    /// end of a spin or throw) can pass over them. Not copied by stepFrom.
    bool midpoint = false;

    /// Position zero, identity orientation, every rate and accumulator zero,
    /// time t; localPosition is kept.
    void initializeState(const CMTime& t);
    /// This ← from advanced by dt with the rates of derivative. This may be
    /// from or derivative itself: every input is read before it is written.
    void stepFrom(const QVSimulationState* from, const QVSimulationState* derivative, const CMTime& dt,
                  double dtSeconds);
    /// The explicit Euler step: from is its own derivative.
    void stepFrom(const QVSimulationState* from, const CMTime& dt, double dtSeconds);
    /// Copies every field; the orientation is skipped when source is this.
    void copyFrom(const QVSimulationState& source);

    /// GetNodePosition; this state is not used.
    void getNodePosition(const CMTime& t, QVTransformNode* node, QVTransformNode* reference,
                         KWVector3<double>* out) const;
    /// The four corners of the element's bounds placed by this state's
    /// position and orientation at its time, in world coordinates.
    void getTransformedCorners(QVElement* element, KWVector3<double>* c0, KWVector3<double>* c1,
                               KWVector3<double>* c2, KWVector3<double>* c3) const;

    /// The nearest common ancestor of a and b (searched from a's parent)
    /// when it is a transform node; null otherwise or for a null argument.
    static QVTransformNode* GetCommonGroup(QVTransformNode* a, QVTransformNode* b);
    /// Maps point, given in the space of node's parent, into world space at
    /// time t. A node whose parent is not a group is in world space already.
    static void TransformToWorld(const CMTime& t, QVTransformNode* node, QVTransformNode* reference,
                                 KWVector3<double>* point);
    /// The world position of node one frame before the frame holding t, as
    /// the simulation of `reference` (may be null) sees it.
    static void GetNodePosition(const CMTime& t, QVTransformNode* node, QVTransformNode* reference,
                                KWVector3<double>* out);
};
