/*
 * Transforms boxes and tests them against planes by visiting the eight corners; bits 0, 1 and 2 of
 * the counter choose max or min for x, y and z, so corner 5 is maxX, minY, maxZ.
 */
#include <kernwell/KWBox.h>

#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>

template <class T>
KWBox<T> KWBox<T>::transformedBox(const KWMatrix44Tmpl<T>& m) const
{
    KWBox result;
    for (int i = 0; i < 8; ++i) {
        const KWVector3<T> corner((i & 1) ? maxX : minX, (i & 2) ? maxY : minY, (i & 4) ? maxZ : minZ);
        const KWVector3<T> p = m.transform(corner);
        // The first corner seeds all limits, so the default box's own values never enter the
        // result.
        if (i == 0) {
            result = KWBox(p.x, p.x, p.y, p.y, p.z, p.z);
            continue;
        }
        if (p.x < result.minX) result.minX = p.x;
        if (p.x > result.maxX) result.maxX = p.x;
        if (p.y < result.minY) result.minY = p.y;
        if (p.y > result.maxY) result.maxY = p.y;
        if (p.z < result.minZ) result.minZ = p.z;
        if (p.z > result.maxZ) result.maxZ = p.z;
    }
    return result;
}

template <class T>
void KWBox<T>::getDimension(int axis, T* min, T* max) const
{
    switch (axis) {
    case 0: *min = minX; *max = maxX; break;
    case 1: *min = minY; *max = maxY; break;
    case 2: *min = minZ; *max = maxZ; break;
    default: KW_THROW(KWIllegalArgumentException, "axis out of range");
    }
}

// Both flags set means the plane cuts the box. A value of 0 counts as above: for x from 0 to 2,
// plane x = 0 sets only onOrAbove, while plane x = 2 sets both.
template <class T>
void KWBox<T>::intersectsWithPlane(const KWVector4<T>& e, bool* below, bool* onOrAbove) const
{
    *below = false;
    *onOrAbove = false;
    for (int i = 0; i < 8; ++i) {
        const T v = e.x * ((i & 1) ? maxX : minX) + e.y * ((i & 2) ? maxY : minY) + e.z * ((i & 4) ? maxZ : minZ) + e.w;
        if (v < 0)
            *below = true;
        if (v >= 0)
            *onOrAbove = true;
    }
}

template class KWBox<double>;
template class KWBox<float>;
