#pragma once

#include <Talvex/Behaviors/QVSimStateElement.h>
#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWShared.h>

#include <vector>

/// The state of a whole many-body system at one time: one element per body,
/// in the system's order of bodies (bodies added last at the end). A plain
/// value without locks; whoever simulates the system serialises the work on
/// it. The owned object, which the system may attach, is shared by every
/// array copied or stepped from one another and released by the last.
class QV_EXPORT QVSimStateArray {
public:
    std::vector<QVSimStateElement> elements;
    CMTime time = kCMTimeZero;
    /// Every element's localPosition matches its position at time.
    bool localCoordsValid = false;

    QVSimStateArray() = default;
    /// n default elements.
    explicit QVSimStateArray(unsigned int n);
    /// Copies the elements, the time and localCoordsValid, and shares the
    /// owned object.
    QVSimStateArray(const QVSimStateArray& other) = default;
    /// Assigns the elements (as many as other has), shares the owned object
    /// and copies localCoordsValid; the time is not assigned.
    QVSimStateArray& operator=(const QVSimStateArray& other);
    ~QVSimStateArray();

    KWShared* getOwnedObject() const { return _ownedObject.get(); }
    /// Takes a shared reference to object, releasing the previous one (null
    /// releases).
    void setOwnedObject(KWShared* object);
    /// Shares other's owned object.
    void setOwnedObjectFrom(const QVSimStateArray& other);

    /// Zeroes every element's force and torque.
    void clearForces();
    /// Steps each element from the element of from at the same index with
    /// the rates of derivative's, then moves the time to from's plus dtTime,
    /// shares from's owned object and clears localCoordsValid. from and
    /// derivative hold at least as many elements as this array.
    void stepFrom(const QVSimStateArray* from, const QVSimStateArray* derivative, const CMTime& dtTime, double dt);
    /// The same with from as its own derivative.
    void stepFrom(const QVSimStateArray* from, const CMTime& dtTime, double dt);

private:
    KWPtr<KWShared> _ownedObject;
};
