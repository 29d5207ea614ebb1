/*
 * Converts a texture map's offset, rotation and scale into the matrix that acts on texture
 * coordinates, and splits such a matrix back into those three values. The map placement picks the
 * folder that supplies the channels, reads and clamps them, mixes in the sequence values and the
 * font size, and hands plain numbers to the value overload, which builds the matrix. The way back
 * runs through decomposeTextureTransform and ends in channel writes. The sign and order
 * conventions of the two directions must match, so a change to one needs the same change in the
 * other.
 */
#include <Talvex/CompositorObject/MaterialTextureTransformer.h>

#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel2D.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale.h>

#include <cmath>

namespace MaterialTextureTransformer {

namespace {

// A null folder, a missing child and a child that is no QVChannel all give the fallback, so a
// caller cannot tell these cases apart.
double qvMapValue(const QVChannelFolder* folder, std::uint32_t id, const CMTime& time, double fallback)
{
    auto* channel = folder ? dynamic_cast<const QVChannel*>(const_cast<QVChannelFolder*>(folder)->getChildWithID(id))
                           : nullptr;
    return channel ? channel->getValueAsDouble(time) : fallback;
}

// A child of another type counts as absent. The const of the folder is dropped for the lookup, so
// the child comes back writable.
template <class T>
T* qvMapChild(const QVChannelFolder* folder, std::uint32_t id)
{
    return folder ? dynamic_cast<T*>(const_cast<QVChannelFolder*>(folder)->getChildWithID(id)) : nullptr;
}

} // namespace

KWMatrix44Tmpl<double> composeTextureMatrix(const KWMatrix44Tmpl<double>& matrix, FlipImage flip)
{
    KWMatrix44Tmpl<double> result = matrix;
    if (flip == kFlipImage)
        for (int r = 0; r < 4; ++r) {
            result(r, 0) = -result(r, 0);
            result(r, 1) = -result(r, 1);
        }
    return result;
}

KWMatrix44Tmpl<double> composeTextureTransform(const KWVector2<double>& offset, double angle,
                                               const KWVector2<double>& scale)
{
    KWMatrix44Tmpl<double> m;
    // Just the translation entries are written, so this relies on a default-constructed matrix
    // being the identity.
    if (offset.x != 0.0)
        m(0, 3) = -offset.x;
    if (offset.y != 0.0)
        m(1, 3) = -offset.y;
    // The rotation is applied from the left, after the translation is in place, so it turns the
    // translation column too. Swapping the steps would leave the offset unrotated.
    m.leftRotate(-angle, KWMatrix44Tmpl<double>::kZAxis);
    // Both scale components must be non-zero, because they are divided by unchecked. With offset
    // 1, angle 0 and scale 2, the first row becomes (0.5, 0, 0, -0.5), so x = 3 maps to 1.
    const double ix = 1.0 / scale.x;
    const double iy = 1.0 / scale.y;
    if (ix != 1.0)
        for (int c = 0; c < 4; ++c)
            m(0, c) *= ix;
    if (iy != 1.0)
        for (int c = 0; c < 4; ++c)
            m(1, c) *= iy;
    return m;
}

KWMatrix44Tmpl<double> composeTextureTransform(const CMTime& time, const QVChannel2D& offset,
                                               const QVChannelRotation3D& rotation, const QVChannelScale& scale)
{
    KWVector2<double> o, s;
    offset.getValue(time, o.x, o.y);
    scale.getValue(time, s.x, s.y);
    return composeTextureTransform(o, rotation.getZ().getValueAsDouble(time), s);
}

double clampMapScale(double value)
{
    // NaN needs its own test, since it fails both range comparisons below and would be returned as
    // it came.
    if (std::isnan(value))
        return 0.001;
    if (value >= 0.0 && value < 0.001)
        return 0.001;
    // The sign is kept so that a mirrored map stays mirrored: -0.0004 becomes -0.001, not 0.001.
    if (value < 0.0 && value > -0.001)
        return -0.001;
    return value;
}

QVChannelMaterialMapTransform* placingTransform(QVChannelMaterialMapTransform& transform, QVLayeredMaterial* material)
{
    // A folder without a source channel reads as 0 and places itself. The shared folder is
    // returned without looking at its own source value, so there is no chain to follow.
    if (static_cast<int>(qvMapValue(&transform, kTransformSourceID, kCMTimeZero, 0.0)) == 0)
        return &transform;
    if (!material || !material->getRootChannel())
        return nullptr;
    return qvMapChild<QVChannelMaterialMapTransform>(material->getRootChannel(), kSharedTransformID);
}

int placementOf(const QVChannelMaterialMapTransform* transform)
{
    return static_cast<int>(std::lround(qvMapValue(transform, kPlacementID, kCMTimeZero, 0.0)));
}

void composeTextureTransform(const CMTime& time, QVChannelMaterialMapTransform& transform, QVLayeredMaterial* material,
                             bool useSequence, QVChannelPosition* sequencePosition, QVChannelScale* sequenceScale,
                             QVChannelRotation3D* sequenceRotation, int sequenceIndex, double fontSize, bool, float,
                             KWMatrix44Tmpl<double>& matrix, Tintwork::TextureTransformBasis& basis)
{
    KWVector2<double> offset{0.0, 0.0};
    KWVector2<double> scale{1.0, 1.0};
    double angle = 0.0;
    bool followFont = false;
    double fb = 1.0, bx = 1.0, by = 1.0;

    // Without a source folder the neutral values above stand, but the sequence values further down
    // still apply.
    if (QVChannelMaterialMapTransform* source = placingTransform(transform, material)) {
        if (auto* o = qvMapChild<QVChannel2D>(source, kOffsetID))
            o->getValue(time, offset.x, offset.y);
        if (auto* r = qvMapChild<QVChannelRotation3D>(source, kRotationID))
            angle = r->getZ().getValueAsDouble(time);
        auto* s = qvMapChild<QVChannelScale>(source, kScaleID);
        if (s)
            s->getValue(time, scale.x, scale.y);
        // The clamp covers the map's own scale, before the font ratio and the sequence scale are
        // multiplied in.
        scale.x = clampMapScale(scale.x);
        scale.y = clampMapScale(scale.y);
        // The fallback of -1 matches neither basis, so a missing channel leaves the caller's value
        // alone.
        const double mode = qvMapValue(source, kTransformModeID, kCMTimeZero, -1.0);
        if (mode == 0.0 || mode == 1.0)
            basis = static_cast<Tintwork::TextureTransformBasis>(mode);
        // The font settings are children of the scale channel, not of the placement folder, so
        // they need s to exist.
        if (s && qvMapValue(s, kScaleWithFontSizeID, kCMTimeZero, 0.0) != 0.0) {
            // The basis font size is read as a whole number; below 1 there is
            // nothing to follow (a ratio of 1).
            fb = std::trunc(qvMapValue(s, kBasisFontSizeID, kCMTimeZero, 72.0));
            followFont = fb >= 1.0;
            if (auto* basisScale = qvMapChild<QVChannelScale>(s, kBasisScaleID))
                basisScale->getValue(time, bx, by);
        }
    }

    KWVector2<double> p{0.0, 0.0};
    KWVector2<double> q{1.0, 1.0};
    double ra = 0.0;
    if (useSequence) {
        const double index = static_cast<double>(sequenceIndex);
        if (sequencePosition)
            sequencePosition->getValue(time, p.x, p.y, index);
        if (sequenceRotation)
            ra = sequenceRotation->getZ().getValueAsDouble(time, index);
        if (sequenceScale)
            sequenceScale->getValue(time, q.x, q.y, index);
    }

    // At font size 144 with a basis of 72, k is 2: a scale of 1 becomes 2 and an offset of 0.1
    // becomes 0.2. The basis scale affects the scale alone, and the sequence position is added
    // afterwards, unscaled.
    if (followFont) {
        const double k = fontSize / fb;
        scale.x *= bx * k;
        scale.y *= by * k;
        offset.x *= k;
        offset.y *= k;
    }
    matrix = composeTextureTransform({p.x + offset.x, p.y + offset.y}, angle + ra, {q.x * scale.x, q.y * scale.y});
}

void decomposeTextureTransform(const KWMatrix44Tmpl<double>& m, KWVector2<double>& offset, double& angle,
                               KWVector2<double>& scale)
{
    // m = S(1/sx, 1/sy) · Rz(−a) · T(−ox, −oy): the first row is (cos a,
    // sin a) / sx and the second (−sin a, cos a) / sy.
    angle = std::atan2(m(0, 1), m(0, 0));
    scale.x = 1.0 / std::hypot(m(0, 0), m(0, 1));
    scale.y = 1.0 / std::hypot(m(1, 0), m(1, 1));
    // A negative determinant means a mirrored map, and the sign is put on y. A scale of (-2, 1) at
    // angle 0 therefore comes back as (2, -1) with half a turn, which composes to the same matrix.
    if (m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0) < 0.0)
        scale.y = -scale.y;
    // Undo the scale, then the rotation, of the translation column.
    const double tx = m(0, 3) * scale.x;
    const double ty = m(1, 3) * scale.y;
    const double c = std::cos(angle), s = std::sin(angle);
    // Turning by +a undoes the composed -a, and the minus undoes the negated offset. With scale 2,
    // angle 0 and a translation of -0.5, tx is -1 and the offset is 1.
    offset.x = -(c * tx - s * ty);
    offset.y = -(s * tx + c * ty);
}

void setTextureTransformChannels(const CMTime& time, const KWMatrix44Tmpl<double>& matrix, QVChannel2D& offset,
                                 QVChannelRotation3D& rotation, QVChannelScale& scale)
{
    KWVector2<double> o, s;
    double a = 0.0;
    decomposeTextureTransform(matrix, o, a, s);
    setTextureTransformChannels(time, o, a, s, offset, rotation, scale);
}

void setTextureTransformChannels(const CMTime& time, const KWVector2<double>& offset, const double& angle,
                                 const KWVector2<double>& scale, QVChannel2D& offsetChannel,
                                 QVChannelRotation3D& rotation, QVChannelScale& scaleChannel)
{
    // Writes x and y of the offset and scale and z of the rotation; other components of the
    // channels are not set here.
    offsetChannel.getX().setValue(time, offset.x);
    offsetChannel.getY().setValue(time, offset.y);
    rotation.getZ().setValue(time, angle);
    scaleChannel.getX().setValue(time, scale.x);
    scaleChannel.getY().setValue(time, scale.y);
}

} // namespace MaterialTextureTransformer
