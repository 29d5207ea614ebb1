#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

class QVCurve;

namespace qv_detail {

/// Copies `curve` into `room` (`bytes` bytes) when its class fits there and
/// the room is aligned for it; null, nothing built, otherwise. The curve
/// classes' cloneInto answer with this.
template <class Curve>
QVCurve* cloneCurveInto(const Curve& curve, void* room, std::size_t bytes, bool workingCopy)
{
    if (bytes < sizeof(Curve) || reinterpret_cast<std::uintptr_t>(room) % alignof(Curve) != 0)
        return nullptr;
    return new (room) Curve(curve, workingCopy);
}

} // namespace qv_detail
