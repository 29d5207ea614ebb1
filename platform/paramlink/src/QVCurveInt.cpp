#include <paramlink/QVCurveInt.h>

#include <paramlink/QVSplineState.h>

#include <cstdint>
#include <new>

QVCurveInt::QVCurveInt(double defaultValue) : QVCurve(0, 4294967295.0, 1, defaultValue)
{
    setSplineState(classSplineState());
}

QVCurveInt::QVCurveInt(const QVCurveInt& other, bool workingCopy) : QVCurve(other, workingCopy) {}

QVCurveInt::~QVCurveInt() = default;

QVCurve* QVCurveInt::clone(bool workingCopy) const { return new QVCurveInt(*this, workingCopy); }

QVCurve* QVCurveInt::cloneInto(void* room, std::size_t bytes, bool workingCopy) const
{
    if (bytes < sizeof(QVCurveInt) || reinterpret_cast<std::uintptr_t>(room) % alignof(QVCurveInt) != 0)
        return nullptr;
    return new (room) QVCurveInt(*this, workingCopy);
}

QVSplineState* QVCurveInt::classSplineState()
{
    // Made once, on first use, and never freed: curves of static lifetime
    // may still refer to it while the process ends.
    static QVSplineState* const state = new QVSplineState("QVCurveInt");
    return state;
}
