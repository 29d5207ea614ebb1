#pragma once

// Free functions the plug-in filter, the plug-in generator and image
// retrieval share when they render a plug-in: the plug-in's depth codes and
// the limit on the size of the images a plug-in is handed.

#include <Talvex/TalvexExport.h>

#include <kernwell/KWVector3.h>

class VxAgent;
template <class T> class KWRect;

/// The plug-in interface's depth codes.
enum QVExtendaFxDepth : unsigned long {
    kQVExtendaFxDepth_UINT8 = 0,
    kQVExtendaFxDepth_FLOAT16 = 2,
    kQVExtendaFxDepth_FLOAT32 = 3,
};

/// The largest width or height, in pixels, of an input handed to a plug-in.
inline constexpr double kQVExtendaMaxInputSize = 4000.0;

/// Bits per channel of a depth code: 0 gives 8, 2 gives 16, 3 gives 32.
/// Any other code is logged as invalid; 8, 16 and 32 (bit counts given
/// where a code was meant) then log a hint and give themselves, every other
/// code gives 32.
QV_EXPORT int QVExtenda_DepthFromFxDepth(unsigned long depth);
/// The depth code of a bit count: 32 gives 3, 16 gives 2, anything else 0.
QV_EXPORT unsigned long QVExtenda_FxDepthFromDepth(int bitsPerChannel);
/// Code 0 gives 2, every other code 0.
QV_EXPORT int QVExtenda_PixelFormatFromFxDepth(unsigned long depth);
/// The four-component channel order of a depth code: 3 gives float RGBA
/// (16), 2 half-float RGBA (13), every other code 8-bit alpha-first (3).
QV_EXPORT int QVExtenda_ChannelOrderFromFxDepth(unsigned long depth);

/// The scale of the agent's pixel transform at the centre of its region of
/// interest (the origin without one), mapped back into the source through
/// the inverse pixel transform; false when that point maps to a homogeneous
/// divisor within 1e-7 of 0 (or the transform cannot be inverted).
QV_EXPORT bool QVExtenda_GetScale(const VxAgent& agent, KWVector3<double>* scale);
QV_EXPORT bool QVExtenda_GetScale(const VxAgent& agent, double* x, double* y);
/// The same; the zero vector on failure.
QV_EXPORT KWVector3<double> QVExtenda_GetScale(const VxAgent& agent);

/// Scales the agent's pixel transform so that an input of `size` (times the
/// agent's scale with `useScale`) fits 4000 pixels: the larger excess over
/// 4000 (the height's only when strictly larger) gives the factor 4000 / that
/// dimension, which multiplies the transform's first three rows and is
/// stored in `scale`. `scale` is 1 otherwise. False, with nothing changed,
/// for a zero width or height or an input that fits.
QV_EXPORT bool QVExtenda_setPixelTransformToRestrictInputSize(VxAgent& agent, const KWRect<double>& size,
                                                              bool useScale, double* scale);
