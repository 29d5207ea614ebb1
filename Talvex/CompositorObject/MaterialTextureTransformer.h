#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>

#include <cstdint>

class QVChannel2D;
class QVChannelMaterialMapTransform;
class QVChannelPosition;
class QVChannelRotation3D;
class QVChannelScale;
class QVLayeredMaterial;

/// The renderer's texture-transform bases: 0 object, 1 the other basis.
namespace Tintwork {
using TextureTransformBasis = std::int32_t;
}

/// 1 asks for a flipped image.
enum FlipImage : std::int32_t { kFlipImageNone = 0, kFlipImage = 1 };
/// Non-zero asks the renderer to check the bound texture for transparency.
enum CheckTrans : std::int32_t { kCheckTransNone = 0, kCheckTrans = 1 };

/// Turns a map's placement channels into a texture matrix (applied to
/// texture coordinates: row-major, column vectors) and back. Angles are in
/// radians. No state.
namespace MaterialTextureTransformer {

/// The channel IDs of a map's placement folder the functions read.
enum : std::uint32_t {
    kTransformModeID = 2,
    kTransformSourceID = 3,
    kPlacementDeprecatedID = 4,
    kOffsetID = 5,
    kScaleID = 6,
    kRotationID = 7,
    kPlacementID = 8,
    kScaleWithFontSizeID = 10,
    kBasisFontSizeID = 11,
    kBasisScaleID = 12,
};
/// The shared placement folder's ID in a layered material's root.
constexpr std::uint32_t kSharedTransformID = 106;

/// The matrix, times diag(−1, −1, 1, 1) on the right for flip 1.
QV_EXPORT KWMatrix44Tmpl<double> composeTextureMatrix(const KWMatrix44Tmpl<double>& matrix, FlipImage flip);
/// S(1/sx, 1/sy) · Rz(−angle) · T(−ox, −oy): the inverse of placing the
/// texture at the offset, turned by the angle and scaled; each factor left
/// out when it is exactly neutral.
QV_EXPORT KWMatrix44Tmpl<double> composeTextureTransform(const KWVector2<double>& offset, double angle,
                                                         const KWVector2<double>& scale);
/// The same with the offset, the rotation's z and the scale at the time.
QV_EXPORT KWMatrix44Tmpl<double> composeTextureTransform(const CMTime& time, const QVChannel2D& offset,
                                                         const QVChannelRotation3D& rotation,
                                                         const QVChannelScale& scale);
/// The placement of a material map (see the definition for the steps). A
/// transform source other than 0 takes the material's shared placement; with
/// no material (or none there) the identity, the basis left as given.
QV_EXPORT void composeTextureTransform(const CMTime& time, QVChannelMaterialMapTransform& transform,
                                       QVLayeredMaterial* material, bool useSequence,
                                       QVChannelPosition* sequencePosition, QVChannelScale* sequenceScale,
                                       QVChannelRotation3D* sequenceRotation, int sequenceIndex, double fontSize,
                                       bool unusedFlag, float unusedScale, KWMatrix44Tmpl<double>& matrix,
                                       Tintwork::TextureTransformBasis& basis);
/// The inverse of the three-value composition.
QV_EXPORT void decomposeTextureTransform(const KWMatrix44Tmpl<double>& matrix, KWVector2<double>& offset,
                                         double& angle, KWVector2<double>& scale);
/// Decomposes the matrix into the three channels at the time.
QV_EXPORT void setTextureTransformChannels(const CMTime& time, const KWMatrix44Tmpl<double>& matrix,
                                           QVChannel2D& offset, QVChannelRotation3D& rotation, QVChannelScale& scale);
QV_EXPORT void setTextureTransformChannels(const CMTime& time, const KWVector2<double>& offset, const double& angle,
                                           const KWVector2<double>& scale, QVChannel2D& offsetChannel,
                                           QVChannelRotation3D& rotation, QVChannelScale& scaleChannel);

/// A map scale factor kept away from zero: [0, 0.001) and NaN give 0.001,
/// (−0.001, 0) gives −0.001.
QV_EXPORT double clampMapScale(double value);
/// The placement folder that places a map: its own when its transform source
/// is 0, else the material's shared one (null when there is none).
QV_EXPORT QVChannelMaterialMapTransform* placingTransform(QVChannelMaterialMapTransform& transform,
                                                          QVLayeredMaterial* material);
/// The placement value (0 box turned, 1 box, 2 single) of a folder at time
/// zero: the placement pop-up, 0 without one.
QV_EXPORT int placementOf(const QVChannelMaterialMapTransform* transform);

} // namespace MaterialTextureTransformer
