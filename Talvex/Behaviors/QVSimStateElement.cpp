/*
 * Keeps one body's physical state and advances it by explicit Euler steps, while tracking whether
 * the element owns the body it points to. Copying and assignment go through takeUserObjectOf, and
 * releaseUserObject is the one place that deletes a body.
 */
#include <Talvex/Behaviors/QVSimStateElement.h>

#include <Talvex/Behaviors/QVSimulatedObject.h>

#include <cmath>

QVSimStateElement::QVSimStateElement(const QVSimStateElement& other)
    : position(other.position),
      orientation(other.orientation),
      velocity(other.velocity),
      rotationalVelocity(other.rotationalVelocity),
      angularVelocity(other.angularVelocity),
      force(other.force),
      torque(other.torque),
      localPosition(other.localPosition)
{
    takeUserObjectOf(other);
}

QVSimStateElement& QVSimStateElement::operator=(const QVSimStateElement& other)
{
    // Without this check, self-assignment would delete an owned body and then have nothing left to
    // clone.
    if (&other == this)
        return *this;
    position = other.position;
    orientation = other.orientation;
    velocity = other.velocity;
    rotationalVelocity = other.rotationalVelocity;
    angularVelocity = other.angularVelocity;
    force = other.force;
    torque = other.torque;
    localPosition = other.localPosition;
    releaseUserObject();
    takeUserObjectOf(other);
    return *this;
}

QVSimStateElement::~QVSimStateElement() { releaseUserObject(); }

void QVSimStateElement::takeUserObjectOf(const QVSimStateElement& other)
{
    // The old pointer is overwritten without being deleted, so the caller must have released it or
    // be under construction. The flag is copied even when the clone is null, which is harmless
    // because deleting null does nothing.
    ownsUserObject = other.ownsUserObject;
    if (other.ownsUserObject)
        userObject = other.userObject ? other.userObject->clone() : nullptr;
    else
        userObject = other.userObject;
}

void QVSimStateElement::releaseUserObject()
{
    if (ownsUserObject)
        delete userObject;
    userObject = nullptr;
    ownsUserObject = false;
}

void QVSimStateElement::stepFrom(const QVSimStateElement* from, const QVSimStateElement* derivative, double dt,
                                 double k)
{
    // Read everything first: this may be from or derivative.
    const KWVector3<double> p0 = from->position;
    const KWVector3<double> v0 = from->velocity;
    const KWVector3<double> av0 = from->angularVelocity;
    const KWQuat<double> q0 = from->orientation;
    QVSimulatedObject* body = from->userObject;
    const KWVector3<double> dv = derivative->velocity;
    const KWVector3<double> df = derivative->force;
    const KWVector3<double> dw = derivative->rotationalVelocity;
    const KWVector3<double> dtq = derivative->torque;

    position = p0 + dv * dt;
    // k touches only this line: with force 10, dt 0.1 and k 0.5 the velocity grows by 0.5, while
    // position and rotation still use the full dt.
    velocity = v0 + df * (k * dt);

    // The turn is integrated as q' = ½ωq in eight equal substeps, normalised after each one to
    // stay a unit quaternion. For ω = 1 about z and dt = 0.8, h is 0.05; each pass turns by
    // 2·atan(0.05) ≈ 0.0999, about 0.7993 in all against the exact 0.8. With no turn, q0 is kept
    // bit for bit.
    const double h = dt * 0.5 * 0.125;
    if (dw.x * h == 0.0 && dw.y * h == 0.0 && dw.z * h == 0.0) {
        orientation = q0;
    } else {
        KWQuat<double> q = q0;
        for (int i = 0; i < 8; ++i) {
            const double w = q.w - h * (dw.x * q.x + dw.y * q.y + dw.z * q.z);
            const double x = q.x + h * (dw.x * q.w + dw.y * q.z - dw.z * q.y);
            const double y = q.y + h * (dw.y * q.w + dw.z * q.x - dw.x * q.z);
            const double z = q.z + h * (dw.z * q.w + dw.x * q.y - dw.y * q.x);
            const double n = std::sqrt(w * w + x * x + y * y + z * z);
            q = n == 0.0 ? KWQuat<double>() : KWQuat<double>(w / n, x / n, y / n, z / n);
        }
        orientation = q;
    }

    angularVelocity = av0 + dtq * dt;
    rotationalVelocity = angularVelocity;

    // An element stepped in place keeps the body it owns: releasing it would
    // leave the element pointing at a deleted body.
    if (body != userObject) {
        releaseUserObject();
        userObject = body;
    }
}

void QVSimStateElement::stepFrom(const QVSimStateElement* from, double dt, double k) { stepFrom(from, from, dt, k); }
