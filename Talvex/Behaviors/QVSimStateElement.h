#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWQuat.h>
#include <kernwell/KWVector3.h>

class QVSimulatedObject;

/// The state of one body of a many-body system: the physical quantities of
/// QVSimulationState (same units and conventions), the body's position in
/// the system's local space, and the body it belongs to.
///
/// An element owns its body only when ownsUserObject is set; otherwise the
/// system owns it and every copy, assignment and step merely refers to it.
class QV_EXPORT QVSimStateElement {
public:
    KWVector3<double> position;
    KWQuat<double> orientation;
    KWVector3<double> velocity;
    KWVector3<double> rotationalVelocity;
    KWVector3<double> angularVelocity;
    KWVector3<double> force;
    KWVector3<double> torque;
    /// position in the system's local space, filled by the system before an
    /// array is handed out.
    KWVector3<double> localPosition;
    QVSimulatedObject* userObject = nullptr;
    bool ownsUserObject = false;

    /// Zero vectors, identity orientation, no body.
    QVSimStateElement() = default;
    /// Copies the physical fields and localPosition; an owned body is cloned
    /// (and the clone owned, null when the body cannot be cloned), any other
    /// is referred to.
    QVSimStateElement(const QVSimStateElement& other);
    /// As the copy, after releasing the body this element owned; nothing
    /// for itself.
    QVSimStateElement& operator=(const QVSimStateElement& other);
    ~QVSimStateElement();

    /// This ← from advanced by dt with the rates of derivative; k scales the
    /// change of velocity. force, torque and localPosition stay as they are;
    /// the element then refers to from's body without owning it (an element
    /// stepped from itself keeps its own). This may be from or derivative
    /// itself.
    void stepFrom(const QVSimStateElement* from, const QVSimStateElement* derivative, double dt, double k);
    /// The same with from as its own derivative.
    void stepFrom(const QVSimStateElement* from, double dt, double k);

private:
    void takeUserObjectOf(const QVSimStateElement& other);
    void releaseUserObject();
};
