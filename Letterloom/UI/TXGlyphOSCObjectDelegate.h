#pragma once

// The glyph control's object-delegate unit: the free functions the glyph
// control and its 3D tools share.

#include <Letterloom/UI/LetterloomUIExport.h>

#include <kernwell/KWQuat.h>
#include <kernwell/KWVector3.h>

#include <cstdint>
#include <memory>
#include <vector>

class TXTextLayout;
class TXTextObject;
struct TXComposedCharacter;

/// The X, Y and Z angles (radians) of a rotation quaternion (w, x, y, z):
/// X = atan2(2wx + 2yz, w² − x² − y² + z²), Y = −asin(2xz − 2wy),
/// Z = atan2(2wz + 2xy, w² + x² − y² − z²). The argument of asin is held to
/// [−1, 1]: rounding pushes it past ±1 for a quarter turn about Y, which
/// would give no angle at all.
TXUI_EXPORT KWVector3<double> quaternionToEulerXYZ(const KWQuat<double>& q);

/// The glyph objects that cover a grapheme cluster, in character order.
TXUI_EXPORT std::vector<std::shared_ptr<TXTextObject>> GetTextObjectsInGraphemeCluster(TXTextLayout& layer,
                                                                                      const TXComposedCharacter& cluster);

/// A glyph object's index in its layer's glyph map (the key of the glyph
/// control's start values and of the layer's glyph selection).
TXUI_EXPORT std::uint32_t GetGlyphMapIndexForTextObject(const TXTextObject& glyph);
