#pragma once

// GL numbers and a point helper the tracking canvas controls share.

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

namespace qvtrackinggl {

inline constexpr unsigned kLines = 0x0001;
inline constexpr unsigned kLineLoop = 0x0002;
inline constexpr unsigned kQuads = 0x0007;
inline constexpr unsigned kBlend = 0x0BE2;
inline constexpr unsigned kOne = 1;
inline constexpr unsigned kOneMinusSrcAlpha = 0x0303;
inline constexpr unsigned kSelect = 0x1C02;
inline constexpr unsigned kRender = 0x1C00;
inline constexpr unsigned kViewport = 0x0BA2;
inline constexpr unsigned kModelview = 0x1700;
inline constexpr unsigned kProjection = 0x1701;
inline constexpr unsigned kCurrentColor = 0x0B00;
inline constexpr unsigned kLineWidth = 0x0B21;
inline constexpr unsigned kLineStipple = 0x0B24;
inline constexpr unsigned kCurrentBit = 0x00000001;
inline constexpr unsigned kLineBit = 0x00000004;
inline constexpr unsigned kEnableBit = 0x00002000;
inline constexpr unsigned kColorBufferBit = 0x00004000;

/// (x, y, 0) through m, divided by its fourth component.
inline KWVector2<double> through(const KWMatrix44Tmpl<double>& m, double x, double y)
{
    const KWVector3<double> p = m.transform(KWVector3<double>(x, y, 0.0));
    return KWVector2<double>(p.x, p.y);
}

} // namespace qvtrackinggl
