#pragma once

#include <kernwell/KWVector3.h>

#include <cmath>

/// The force two attraction behaviours share: the masked offset d = T − P,
/// nothing below `nearThreshold` or beyond `cutoff` (both inclusive bounds
/// still act), else d · s / (a · L) for type 0 (constant magnitude s / a)
/// and d · s / (a · L²) for any other type. An attenuation below 1 (a
/// parameter behaviour or link on the channel can take it there) counts as
/// 1, so that the force stays finite.
inline KWVector3<double> BHAttractionForce(const KWVector3<double>& target, const KWVector3<double>& position,
                                           const KWVector3<double>& mask, double strength, double cutoff,
                                           int attenuationType, double attenuation, double nearThreshold)
{
    KWVector3<double> d(target.x - position.x, target.y - position.y, target.z - position.z);
    d.x *= mask.x;
    d.y *= mask.y;
    d.z *= mask.z;
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(length >= nearThreshold) || length > cutoff)
        return KWVector3<double>(0.0, 0.0, 0.0);
    if (!(attenuation >= 1.0))
        attenuation = 1.0;
    const double m = attenuationType == 0 ? length : length * length;
    const double k = strength / (attenuation * m);
    return KWVector3<double>(d.x * k, d.y * k, d.z * k);
}
