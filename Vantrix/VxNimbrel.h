#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>

#include <nimbrel/core/NBRef.h>

class KWColorSpaceHandle;
class NBNode;
struct NBRect;
template <class T> class KWMatrix44Tmpl;

/// Helpers between the renderer's types and the image-graph library.
namespace VxNimbrel {

/// (x0, y0, x1, y1) as (x, y, width, height): a null rectangle gives
/// (0, 0, −1, −1); otherwise x0, y0 are raised to at least −1073741823 and
/// x1, y1 lowered to at most 1073741822.
VX_EXPORT KWRect<int> convertNBRect(const NBRect& r);

/// A transform node (NBXForm) that resamples input through m (a point map
/// from input pixels to output pixels) with the given filter size; the input
/// itself when m is a 2-D identity. highQuality and highQualityFilter ask
/// for the averaging pre-filter where the map shrinks; flag2 asks for the
/// anisotropic footprint. An empty input gives a node without input.
VX_EXPORT NBRef<NBNode> createTransformNode(const KWMatrix44Tmpl<double>& m, const NBRef<NBNode>& input,
                                            bool highQuality, bool highQualityFilter,
                                            const KWVector2<float>& filterSize, bool flag2);

/// A colour-conform node (NBColorConform) from one colour space and
/// premultiply state to another. Equal spaces only adjust the premultiply
/// state, and when that matches too the input itself is returned.
VX_EXPORT NBRef<NBNode> createColorConformNode(const NBRef<NBNode>& input, const KWColorSpaceHandle& from,
                                               bool fromPremultiplied, const KWColorSpaceHandle& to,
                                               bool toPremultiplied);

} // namespace VxNimbrel
