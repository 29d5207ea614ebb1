/*
 * Holds the bodies' states at one moment and advances them together. A step runs the element step
 * index by index, then moves the clock and shares the source's owned object, so a source and its
 * results keep that object alive between them.
 */
#include <Talvex/Behaviors/QVSimStateArray.h>

#include <cmtime/CMTimeHelpers.h>

QVSimStateArray::QVSimStateArray(unsigned int n) : elements(n) {}

QVSimStateArray& QVSimStateArray::operator=(const QVSimStateArray& other)
{
    if (&other == this)
        return *this;
    elements = other.elements;
    _ownedObject = other._ownedObject;
    localCoordsValid = other.localCoordsValid;
    return *this;
}

QVSimStateArray::~QVSimStateArray() = default;

void QVSimStateArray::setOwnedObject(KWShared* object)
{
    if (object == _ownedObject.get())
        return;
    if (!object)
        _ownedObject.reset();
    else
        _ownedObject = KWPtr<KWShared>(object);
}

void QVSimStateArray::setOwnedObjectFrom(const QVSimStateArray& other) { _ownedObject = other._ownedObject; }

void QVSimStateArray::clearForces()
{
    for (QVSimStateElement& e : elements) {
        // stepFrom leaves force and torque alone and accumForces adds to them, so old values would
        // carry into the next sum unless zeroed here.
        e.force = KWVector3<double>();
        e.torque = KWVector3<double>();
    }
}

void QVSimStateArray::stepFrom(const QVSimStateArray* from, const QVSimStateArray* derivative, const CMTime& dtTime,
                               double dt)
{
    for (std::size_t i = 0; i < elements.size(); ++i)
        elements[i].stepFrom(&from->elements[i], &derivative->elements[i], dt, 1.0);
    time = KW_CMTimeSaferAdd(from->time, dtTime);
    _ownedObject = from->_ownedObject;
    // The element step moves position but not localPosition, so the local coordinates no longer
    // match.
    localCoordsValid = false;
}

void QVSimStateArray::stepFrom(const QVSimStateArray* from, const CMTime& dtTime, double dt)
{
    stepFrom(from, from, dtTime, dt);
}
