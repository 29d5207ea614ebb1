// The transforms of glyph objects: scale, rotation, pivot, slant, and the
// glyph-to-layer matrix with its inverse; the word and line bounds the
// pivots use.

#include <Letterloom/TXTextObject.h>

#include "detail/TXGlyphChannels.h"

#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/TXCharacterSet.h>

#include <Letterloom/TXCoreTextFont.h>
#include <Letterloom/TXCoreTextTypeface.h>
#include <Letterloom/TXTextureGlyph.h>

#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Vantrix/VxSimpleCamera.h>
#include <kernwell/KWMatrix44Parameters.h>

#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace {

using TxLock = std::lock_guard<QVLockingGroupMutex>;

// Radians for 89.7 and 90.3 degrees, the band around the right angle where the tangent runs off to
// infinity. Just outside the band the tangent is about 191 on the low side and about -191 on the
// high side, so these two values bound the shear factor that slantShearFactor can return.
constexpr double kSlantClampLow = 1.5655603390389135;
constexpr double kSlantClampHigh = 1.5760323145508794;

using txglyph::componentOf;
using txglyph::sequenceChannel;
using txglyph::unite;
using txglyph::valueOf;

QVChannelBase* layerChannel(const TXTextLayout* layer, std::uint32_t id)
{
    return txglyph::layerChannel(layer, id);
}

// Switches and enumerations come back as doubles as well, which is why callers cast the result to
// int or compare it with 0.0.
double layerValue(const TXTextLayout* layer, std::uint32_t id, const CMTime& time)
{
    return valueOf(layerChannel(layer, id), time, 0.0, 0.0);
}


} // namespace

// Turns a slant angle into the factor by which x moves per unit of y. The tangent repeats every
// 180 degrees, so the angle is first brought into the range from 0 up to 180, where one clamp band
// covers every right angle. For example, 45 gives 1, and -30 becomes 150 and gives about -0.577.
double TXTextObject::slantShearFactor(double degrees)
{
    double a = degrees * std::numbers::pi / 180.0;
    // A NaN or infinite angle would spread through the whole glyph matrix, so it counts as no
    // slant. The exact 0.0 also matters later: forward() and inverse() leave the shear step out
    // when the factor equals zero.
    if (!std::isfinite(a) || a == 0.0)
        return 0.0;
    a -= std::numbers::pi * std::floor(a / std::numbers::pi);
    // Angles on both sides of the right angle land on the same positive factor. A slant of 90.2 is
    // therefore drawn like 89.7 and does not flip to a large negative shear.
    if (a > kSlantClampLow && a < kSlantClampHigh)
        a = kSlantClampLow;
    return std::tan(a);
}

// Multiplies the requested factors together, starting from 1. A glyph without a layout keeps 1 on
// all axes whatever the flags ask for. The pixel, drop shadow and glow factors touch x and y only,
// so sz comes from getGlyphScale alone.
void TXTextObject::getScale(const QVRenderParams& params, double& sx, double& sy, double& sz, bool withSequence,
                            bool withFormatScale, bool withPixelScale, bool withDropShadowScale,
                            bool withGlowScale) const
{
    sx = sy = sz = 1.0;
    if (!layout)
        return;
    {
        // The lock spans only the channel reads. glyphSteps reaches this line while its callers
        // already hold the same mutex on the same thread, so the code depends on the mutex being
        // re-entrant.
        TxLock lock(layout->getGroupMutex());
        getGlyphScale(params, sx, sy, sz, withSequence, withFormatScale);
    }
    if (withPixelScale) {
        KWMatrix33Tmpl<double> pixel;
        getScaleMatrix(&pixel, params.state);
        // Only the size of the factor counts here: a mirrored pixel matrix with -2 on the diagonal
        // doubles the scale and leaves its sign alone.
        sx *= std::fabs(pixel(0, 0));
        sy *= std::fabs(pixel(1, 1));
        // A host hands its own pixel transform over.
        if (params.hasPixelTransform()) {
            KWVector3<double> scale, translate;
            // The host's transform multiplies the state's scale and does not replace it: a state
            // scale of 2 with a host scale of 1.5 gives 3.
            getScaleTranslate(params.getPixelTransform(), scale, translate);
            sx *= std::fabs(scale.x);
            sy *= std::fabs(scale.y);
        }
    }
    if (withDropShadowScale) {
        double x = 1.0, y = 1.0;
        getDropShadowScale(params.getTime(), x, y, true);
        sx *= x, sy *= y;
    }
    if (withGlowScale) {
        double x = 1.0, y = 1.0;
        getGlowScale(params.getTime(), x, y, true);
        sx *= x, sy *= y;
    }
}

// Expects the three factors preset to 1, as getScale does, because only the format step assigns
// them and the later steps multiply. It takes no lock itself and reads the layout without a null
// check, so the caller must have a layout and hold its group mutex.
void TXTextObject::getGlyphScale(const QVRenderParams& params, double& sx, double& sy, double& sz, bool withSequence,
                                 bool withFormatScale) const
{
    const CMTime& t = params.getTime();
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    if (withFormatScale && style) {
        sx = componentOf(&style->getScaleChannel(), 0, t, 0.0, 1.0);
        sy = componentOf(&style->getScaleChannel(), 1, t, 0.0, 1.0);
        sz = componentOf(&style->getScaleChannel(), 2, t, 0.0, 1.0);
        // The fitted factor of a pair of margins, while the layer scales to
        // them (the factors of an earlier pass may still be held).
        if (layout->shouldScaleToLRMargins())
            sx *= layout->getXMarginScale();
        if (layout->shouldScaleToTBMargins())
            sy *= layout->getYMarginScale();
    }
    // The size factor applies to glyphs flagged as lowercase while all caps is on, which gives
    // small capitals. The switch is read at time zero and the size at the current time, so the
    // size can animate but the switch cannot. At a size of 0.8, a format scale of 1.5 becomes 1.2.
    if (style && isLowercase && style->getAllCapsChannel().getValueAsDouble(kCMTimeZero) != 0.0) {
        const double caps = style->getAllCapsSizeChannel().getValueAsDouble(t);
        sx *= caps, sy *= caps, sz *= caps;
    }
    // Reading at charIndex is what lets each glyph have its own value from the same sequence
    // channel. The state's flag to ignore behaviors switches this part off even when the caller
    // asked for it.
    if (withSequence && !params.state.getIgnoreBehaviors()) {
        QVChannelBase* scale = sequenceChannel(layout, TXSequenceChannels::kScaleID);
        sx *= componentOf(scale, 0, t, charIndex, 1.0);
        sy *= componentOf(scale, 1, t, charIndex, 1.0);
        sz *= componentOf(scale, 2, t, charIndex, 1.0);
    }
}

// Each axis is the sum of the style's rotation, the simulation's and, on request, the sequence's
// value for this glyph. Any of the output pointers may be null, and without a layout the angles
// are 0.
void TXTextObject::getRotation(const CMTime& time, double* rx, double* ry, double* rz, bool withSequence) const
{
    double x = 0.0, y = 0.0, z = 0.0;
    if (layout) {
        TxLock lock(layout->getGroupMutex());
        const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
        const bool flat = layout->isFlattened();
        QVChannelBase* rotation = style ? &style->getRotation3DChannel() : nullptr;
        QVChannelBase* sequence = withSequence ? sequenceChannel(layout, TXSequenceChannels::kRotationID) : nullptr;
        // A flattened layer stays in its plane, so turns about x and y are dropped, simulation
        // included. The turn about z keeps the glyph in the plane and is computed either way.
        if (!flat) {
            x = componentOf(rotation, 0, time, 0.0, 0.0) + simulationRotation.x + componentOf(sequence, 0, time, charIndex, 0.0);
            y = componentOf(rotation, 1, time, 0.0, 0.0) + simulationRotation.y + componentOf(sequence, 1, time, charIndex, 0.0);
        }
        z = componentOf(rotation, 2, time, 0.0, 0.0) + simulationRotation.z + componentOf(sequence, 2, time, charIndex, 0.0);
    }
    if (rx)
        *rx = x;
    if (ry)
        *ry = y;
    if (rz)
        *rz = z;
}

// Finds the point the glyph turns and scales about, relative to the glyph's own origin and in
// units after the format scale, because forward() subtracts the pivot from points already scaled.
// The layer's unit picks what is measured (0 glyph, 1 word, 2 line, otherwise the whole text) and
// its anchor picks the spot on it. If syncGlyph returns no glyph, the pivot is 0 and the layer's
// offset is not added.
void TXTextObject::getPivot(double* px, double* py, double* pz, const CMTime& time) const
{
    double x = 0.0, y = 0.0, z = 0.0;
    // The font glyph's own pivot; a glyph whose font cannot be found turns
    // about its origin.
    TXGlyphRequest request;
    // syncGlyph also fills the request, which the font glyph's getPivot needs further down, so it
    // has to run first. It is called before this function takes the group lock.
    TXTextureGlyph* fontGlyph = layout ? const_cast<TXTextObject*>(this)->syncGlyph(time, &request) : nullptr;
    if (fontGlyph) {
        TxLock lock(layout->getGroupMutex());
        const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
        const double fx = style ? componentOf(&style->getScaleChannel(), 0, time, 0.0, 1.0) : 1.0;
        const double fy = style ? componentOf(&style->getScaleChannel(), 1, time, 0.0, 1.0) : 1.0;
        const int unit = static_cast<int>(layerValue(layout, TXTextLayout::kAnchorPointID, kCMTimeZero));
        // As the branches below use it: 0 puts y on the baseline, 2 takes the middle of the
        // typographic box instead of the image box, 3 the top edge, 4 the left edge, 5 the right
        // edge. Other values keep the middle of the image box.
        const int anchor = static_cast<int>(layerValue(layout, TXTextLayout::kAnchorPositionID, kCMTimeZero));
        QVChannelBase* anchorPoint = layerChannel(layout, TXTextLayout::kAnchorPointPositionID);
        const double ax = componentOf(anchorPoint, 0, kCMTimeZero, 0.0, 0.0);
        const double ay = componentOf(anchorPoint, 1, kCMTimeZero, 0.0, 0.0);
        const double az = componentOf(anchorPoint, 2, kCMTimeZero, 0.0, 0.0);
        double gx = 0.0, gy = 0.0;
        fontGlyph->getPivot(&gx, &gy, request);
        // This starting value survives where no box replaces it, for instance for a glyph with an
        // empty image box. Only x takes the format scale here.
        x = gx * fx;
        y = gy;
        const double bx = basePosition.x, by = basePosition.y;
        auto* self = const_cast<TXTextLayout*>(layout);
        const bool solid = layout->is3D();
        const bool legacy = layout->hasLegacyGlyphPivot();
        const QVRenderState state(time);
        // The paragraph alignment moves a line's or the whole text's pivot
        // back by the part of the width the alignment put before it.
        const auto alignmentShift = [&](double width) {
            if (TXParagraphStyle* paragraph = layout->getParagraphStyleContainingOffset(charIndex)) {
                const int alignment = paragraph->getAlignment();
                if (alignment == 1 || alignment == 4)
                    return width * 0.5;
                if (alignment == 2 || alignment == 5)
                    return width;
            }
            return 0.0;
        };
        // The word's, line's or whole text's rectangle (a 2D layer's unit;
        // older files measure their pivots by it in 3D too).
        KWRect<double> r{0.0, 0.0, -1.0, -1.0};
        if (unit != 0 && (!solid || legacy)) {
            if (unit == 1)
                r = self->getWordBounds(charIndex, anchor == 2);
            else if (unit == 2)
                r = self->getLineBounds(charIndex, time, anchor == 2);
            else
                self->getTypographicBounds(&r, state, true, false); // placed by the alignment offset
            // A unit without a box (white space only) measures from the glyph.
            if (r.isEmpty())
                r = {bx, by, 0.0, 0.0};
        }
        // Here the layer's offset goes in before the unit is measured, so for a word, line or text
        // it ends up subtracted. With a box from 0 to 100, a base position of 30 and a summed x of
        // 5, the result is 50 - 5 - 30 = 15. The closing step skips this case because the offset
        // has already been used.
        if (legacy) {
            x += ax, y += ay, z = az;
            if (unit != 0) {
                x = (r.x + r.width * 0.5) - x - bx;
                y = (r.y + r.height * 0.5) - y - by;
            }
        } else if (!solid) {
            if (unit == 0 && anchor == 2) {
                const KWRect<double>& t = typographicBounds;
                x = t.x + t.width * 0.5;
                y = t.y + t.height * 0.5;
            } else if (unit == 0) {
                const KWRect<double> i = getImageBounds(state);
                // An empty image box has no middle: the glyph keeps the font
                // glyph's pivot.
                if (!i.isEmpty()) {
                    x = i.x + i.width * 0.5;
                    y = i.y + i.height * 0.5;
                    if (anchor == 0)
                        y = 0.0;
                    else if (anchor == 3)
                        y = i.y + i.height;
                    else if (anchor == 4)
                        x = i.x;
                    else if (anchor == 5)
                        x = i.x + i.width;
                    // Image bounds are measured without the format scale, while the pivot is
                    // wanted after it, so both coordinates are scaled once the edge is chosen.
                    x *= fx;
                    y *= fy;
                } else if (anchor == 0) {
                    y = 0.0;
                }
            } else {
                // Unit boxes are in layer space, so the glyph's base position is taken off to make
                // the pivot relative to this glyph. A word from 40 to 100 has its middle at 70,
                // which for a glyph based at 60 gives x = 10.
                x = r.x + r.width * 0.5 - bx;
                y = r.y + r.height * 0.5 - gy - by;
                if (anchor == 0)
                    y = gy;
                else if (anchor == 3)
                    y = r.y + r.height - gy - by;
                else if (anchor == 4)
                    x = r.x - bx;
                else if (anchor == 5)
                    x = r.x + r.width - bx;
                // Only a line or the whole text needs the shift; a word's box is built from placed
                // glyphs and already stands where it is drawn. For a box from 0 to 200, a glyph at
                // 50 and alignment 1, x goes from 50 to -50.
                if (unit >= 2)
                    x -= alignmentShift(r.width);
            }
        } else {
            // A 3D layer measures its unit as a volume.
            KWBox<double> b;
            if (unit == 0) {
                const KWRect<double> i = anchor == 2 ? typographicBounds : getImageBounds(state);
                double front = 0.0, back = 0.0;
                getFacePositionsInLocalSpace(time, &front, &back);
                b.minX = i.x, b.maxX = i.x + i.width;
                b.minY = i.y, b.maxY = i.y + i.height;
                // The order of the front and back positions is not relied on; sorting them keeps
                // the box from being inside out in z.
                b.minZ = std::min(front, back), b.maxZ = std::max(front, back);
            } else if (unit == 1) {
                b = self->getWordVolume(charIndex, anchor == 2);
            } else if (unit == 2) {
                b = self->getLineVolume(charIndex, time, anchor == 2);
            } else {
                self->getTypographicBox(&b, state, true);
            }
            // Tested on x and y alone: a box that is inverted there has no glyph in it, whatever
            // its depth says.
            const bool none = b.minX > b.maxX || b.minY > b.maxY;
            // A word, line or text without a visible glyph shrinks to a point at the glyph's base
            // position. Subtracting bx below then gives x = 0 for a middle, left or right anchor.
            if (none && unit != 0)
                b.minX = b.maxX = bx, b.minY = b.maxY = by;
            const double cx = (b.minX + b.maxX) * 0.5, cy = (b.minY + b.maxY) * 0.5, cz = (b.minZ + b.maxZ) * 0.5;
            if (unit == 0) {
                // An empty image box has no middle: x and y stay the font
                // glyph's pivot.
                z = cz;
                if (!none)
                    x = cx, y = cy;
                if (anchor == 0)
                    y = 0.0;
                if (anchor != 2 && !none) {
                    if (anchor == 3)
                        y = b.maxY;
                    else if (anchor == 4)
                        x = b.minX;
                    else if (anchor == 5)
                        x = b.maxX;
                    x *= fx;
                    y *= fy;
                }
            } else {
                x = cx - bx;
                y = cy - gy - by;
                z = cz;
                // Anchors 4 and 5 replace only x and anchor 3 only y, so the other coordinate
                // keeps the middle worked out just above.
                if (anchor == 0) {
                    y = 0.0;
                    if (unit == 3) {
                        // From the foot of the last line: its descender.
                        double descender = 0.0;
                        const auto& paragraphs = layout->getParagraphStyles();
                        if (!paragraphs.empty()) {
                            const TXParagraphStyle& last = *paragraphs.back();
                            const std::vector<TXLineMetrics>& lines = last.getLineMetrics();
                            const std::size_t count = last.getLineCount();
                            // The count may exceed the stored metrics, so it is checked before
                            // indexing; without a usable last line the descender stays 0.
                            if (count > 0 && count <= lines.size())
                                descender = lines[count - 1].descender;
                        }
                        // Taking off a negative descender climbs from the foot of the box to the
                        // last baseline. With b.minY at -130, linePosition.y at 0 and a descender
                        // of -10, y becomes -120.
                        y = b.minY - linePosition.y - descender;
                    }
                } else if (anchor == 3) {
                    y = b.maxY - gy - by;
                } else if (anchor == 4) {
                    x = b.minX - bx;
                } else if (anchor == 5) {
                    x = b.maxX - bx;
                }
                if (unit == 3)
                    x -= alignmentShift(b.maxX - b.minX);
            }
        }
        // The layer's own offset moves the finished pivot, so it comes last, after the edges and
        // the alignment shift.
        if (!legacy)
            x += ax, y += ay, z += az;
    }
    if (px)
        *px = x;
    if (py)
        *py = y;
    if (pz)
        *pz = z;
}

namespace {

/// The local steps of the glyph matrix, each with its inverse.
struct GlyphSteps {
    // The fields split one glyph's transform into steps so that forward() and inverse() can build
    // from the same numbers and callers can replace single steps. The defaults are neutral: with
    // nothing filled in, the matrix is the identity.
    double tx = 0, ty = 0, tz = 0;       // position (+ offsets, line origin)
    double px = 0, py = 0, pz = 0;       // pivot
    bool pivotStep = true;               // not in path layout
    double sqx = 0, sqy = 0, sqz = 0;    // sequence position
    double apx = 0, apy = 0, apz = 0;    // pivot turned by the path rotation
    double qx = 0, qy = 0, qz = 0;       // path rotation
    double rx = 0, ry = 0, rz = 0;       // rotation
    double shear = 0;                    // slant factor
    double ssx = 1, ssy = 1, ssz = 1;    // sequence scale
    double sx = 1, sy = 1, sz = 1;       // scale
};

// Each call appends on the right, so the last step acts on the glyph's points first: format scale,
// move the pivot to the origin, sequence scale, slant, turns, then the moves outward. A point on
// the pivot therefore stays put under sequence scale, slant and rotation. With a pivot of 10 and a
// sequence scale of 2, x = 10 goes to 0, stays 0, and returns to 10.
KWMatrix44Tmpl<double> forward(const GlyphSteps& s)
{
    KWMatrix44Tmpl<double> m;
    m.rightTranslate(s.tx, s.ty, s.tz);
    // In path layout this step is left out. When glyphs align to the path, the turned pivot in
    // apx, apy and apz puts the pivot back instead; otherwise the pivot itself lands on the
    // glyph's position.
    if (s.pivotStep)
        m.rightTranslate(s.px, s.py, s.pz);
    m.rightTranslate(s.sqx, s.sqy, s.sqz);
    m.rightTranslate(s.apx, s.apy, s.apz);
    // Path rotation stands outside the glyph's own, so the glyph first turns by its style and
    // sequence angles and the result is then turned with the path. Within each group the turn
    // about z reaches the points first, then x, then y; inverse() has to mirror any change to this
    // order.
    m.rightRotate(s.qy, KWMatrix44Tmpl<double>::kYAxis);
    m.rightRotate(s.qx, KWMatrix44Tmpl<double>::kXAxis);
    m.rightRotate(s.qz, KWMatrix44Tmpl<double>::kZAxis);
    m.rightRotate(s.ry, KWMatrix44Tmpl<double>::kYAxis);
    m.rightRotate(s.rx, KWMatrix44Tmpl<double>::kXAxis);
    m.rightRotate(s.rz, KWMatrix44Tmpl<double>::kZAxis);
    if (s.shear != 0.0) {
        KWMatrix44Tmpl<double> h;
        h(0, 1) = s.shear;
        m.rightMult(h);
    }
    m.rightScale(s.ssx, s.ssy, s.ssz);
    m.rightTranslate(-s.px, -s.py, -s.pz);
    m.rightScale(s.sx, s.sy, s.sz);
    return m;
}

/// The inverse of forward(s), each step undone in the opposite order; a
/// zero scale leaves a general inversion to decide.
bool inverse(const GlyphSteps& s, KWMatrix44Tmpl<double>& m)
{
    // Tested before m is touched, so on false the caller still has its old matrix. Dividing by a
    // zero factor would otherwise fill the inverse with infinities.
    if (s.sx == 0 || s.sy == 0 || s.sz == 0 || s.ssx == 0 || s.ssy == 0 || s.ssz == 0)
        return false;
    m.setIdentity();
    m.rightScale(1.0 / s.sx, 1.0 / s.sy, 1.0 / s.sz);
    m.rightTranslate(s.px, s.py, s.pz);
    m.rightScale(1.0 / s.ssx, 1.0 / s.ssy, 1.0 / s.ssz);
    if (s.shear != 0.0) {
        KWMatrix44Tmpl<double> h;
        // A shear along x is undone by the same shear with the opposite sign, so this step needs
        // no division.
        h(0, 1) = -s.shear;
        m.rightMult(h);
    }
    m.rightRotate(-s.rz, KWMatrix44Tmpl<double>::kZAxis);
    m.rightRotate(-s.rx, KWMatrix44Tmpl<double>::kXAxis);
    m.rightRotate(-s.ry, KWMatrix44Tmpl<double>::kYAxis);
    m.rightRotate(-s.qz, KWMatrix44Tmpl<double>::kZAxis);
    m.rightRotate(-s.qx, KWMatrix44Tmpl<double>::kXAxis);
    m.rightRotate(-s.qy, KWMatrix44Tmpl<double>::kYAxis);
    m.rightTranslate(-s.apx, -s.apy, -s.apz);
    m.rightTranslate(-s.sqx, -s.sqy, -s.sqz);
    if (s.pivotStep)
        m.rightTranslate(-s.px, -s.py, -s.pz);
    m.rightTranslate(-s.tx, -s.ty, -s.tz);
    return true;
}

// Collects the steps at the time in params. It takes no lock of its own, and its callers hold the
// layout's group mutex, so the channels are read as one consistent set. Those callers overwrite
// single steps afterwards, which is why nothing is multiplied together here.
GlyphSteps glyphSteps(const TXTextObject& o, const QVRenderParams& params, bool withFormatScale,
                      bool withScrollPositions, double offsetX, double offsetY)
{
    GlyphSteps s;
    const TXTextLayout* layer = o.layout;
    const CMTime& t = params.getTime();
    const bool ignore = params.state.getIgnoreBehaviors();
    const std::shared_ptr<TXTextStyle> style = o.styleRun ? o.styleRun->getStyle() : nullptr;
    const int method = layer ? layer->getLayoutMethod() : 0;
    const bool flat = layer && layer->isFlattened();

    double slant = style ? style->getSlantChannel().getValueAsDouble(t) : 0.0;
    // The sequence's slant is added in degrees before the tangent is taken: 10 and 20 degrees
    // slant like 30, which adding two shear factors would not give.
    if (!ignore)
        slant += valueOf(sequenceChannel(layer, TXSequenceChannels::kSlantID), t, o.charIndex, 0.0);
    // The layer's own scroll values replace the offsets passed in and are not added to them, so
    // those arguments count only when this flag is false.
    if (withScrollPositions) {
        offsetX = layerValue(layer, TXTextLayout::kTickerPositionID, t);
        offsetY = layerValue(layer, TXTextLayout::kPanPositionID, t);
    }
    // Sequence scale is turned off here because it has its own step, after the slant and about the
    // pivot. Asking for it here too would apply it twice.
    o.getScale(params, s.sx, s.sy, s.sz, false, withFormatScale);
    // Scroll and crawl leave all three angles at 0, which drops the style's and simulation's
    // rotation as well as the sequence's.
    if (method != TXTextLayout::kLayoutScroll && method != TXTextLayout::kLayoutCrawl)
        o.getRotation(t, &s.rx, &s.ry, &s.rz, !ignore);
    if (method == TXTextLayout::kLayoutPath)
        o.getPathRotation(t, &s.qx, &s.qy, &s.qz);
    o.getPivot(&s.px, &s.py, &s.pz, t);
    if (method == TXTextLayout::kLayoutPath && layer && layer->alignToPath()) {
        // A glyph turned by the path turns about its origin on the path: the
        // pivot goes back where the path rotation takes it.
        KWMatrix44Tmpl<double> q;
        q.rightRotate(s.qy, KWMatrix44Tmpl<double>::kYAxis);
        q.rightRotate(s.qx, KWMatrix44Tmpl<double>::kXAxis);
        q.rightRotate(s.qz, KWMatrix44Tmpl<double>::kZAxis);
        const KWVector3<double> turned = q.transformAffine(KWVector3<double>{s.px, s.py, s.pz});
        s.apx = turned.x, s.apy = turned.y, s.apz = turned.z;
    }
    const KWVector3<double> pos = o.getPosition(t);
    s.tx = pos.x + offsetX;
    // The line origin's y goes in here; getTransformMatrixWithSequenceValues takes it off again,
    // so the two places have to change together.
    s.ty = pos.y + offsetY + o.lineOrigin[1];
    s.tz = pos.z;
    s.pivotStep = method != TXTextLayout::kLayoutPath;
    if (method != TXTextLayout::kLayoutScroll && method != TXTextLayout::kLayoutCrawl && !ignore) {
        QVChannelBase* position = sequenceChannel(layer, TXSequenceChannels::kPositionID);
        s.sqx = componentOf(position, 0, t, o.charIndex, 0.0);
        s.sqy = componentOf(position, 1, t, o.charIndex, 0.0);
        s.sqz = flat ? 0.0 : componentOf(position, 2, t, o.charIndex, 0.0);
    }
    s.shear = TXTextObject::slantShearFactor(slant);
    if (!ignore) {
        QVChannelBase* scale = sequenceChannel(layer, TXSequenceChannels::kScaleID);
        s.ssx = componentOf(scale, 0, t, o.charIndex, 1.0);
        s.ssy = componentOf(scale, 1, t, o.charIndex, 1.0);
        s.ssz = componentOf(scale, 2, t, o.charIndex, 1.0);
    }
    return s;
}

} // namespace

// Builds the turn that makes a glyph face the camera. On false, f is left as it was and the caller
// must not multiply by it. The mirror rule is used by getTransformMatrix and its inverse, and both
// have to pass the same value to stay each other's inverse.
bool TXTextObject::getFaceCameraMatrix(KWMatrix44Tmpl<double>& f, const QVRenderParams& params, bool mirrorRule) const
{
    // Also for a local-only matrix: the turn is the camera's orientation
    // seen from the layer, whatever the matrix stops at.
    if (!layout || layout->isFlattened() ||
        layerValue(layout, TXTextLayout::kFaceCameraID, kCMTimeZero) == 0.0)
        return false;
    // The camera may be swapped below, so the work is done on a copy and the caller's parameters
    // keep their own camera.
    QVRenderParams p(params);
    if (mirrorRule && params.state.eyeMatrixSet && p.getCamera()) {
        KWMatrix44Tmpl<double> c = p.getCamera()->getParentTransform();
        KWMatrix44Parameters<double> parts;
        parts.rotationOrder = static_cast<RotationOrder>(4);
        // A negative y scale means the camera's parent transform is mirrored. Negating the
        // matrix's second row flips y back, so the facing matrix is computed from an unmirrored
        // camera.
        if (c.getTransformation(parts) && parts.scaleY < 0.0) {
            for (int column = 0; column < 4; ++column)
                c(1, column) = -c(1, column);
            // The flipped transform goes into a new camera copied from the current one, because
            // the existing camera object may be in use elsewhere.
            KWPtr<VxCamera> unmirrored(new VxSimpleCamera());
            unmirrored->copy(*p.getCamera());
            unmirrored->setParentTransform(c);
            p.setCamera(unmirrored);
        }
    }
    f.setIdentity();
    const_cast<TXTextLayout*>(layout)->getFaceProjectionMatrix(&f, p);
    return true;
}

// The result is layer * glyph steps * facing turn. A given parent stands in for the layer's
// matrix, and a local-only state leaves both out while keeping the facing turn.
void TXTextObject::getTransformMatrix(KWMatrix44Tmpl<double>& m, const QVRenderParams& params, bool withFormatScale,
                                      bool withScrollPositions, double offsetX, double offsetY,
                                      const KWMatrix44Tmpl<double>* parent) const
{
    // Starts out holding nothing, so a glyph without a layout goes on without a lock. With a
    // layout the lock lasts to the end of the function and covers the glyph's steps, the layer's
    // matrix and the facing turn together.
    std::unique_lock<QVLockingGroupMutex> lock;
    if (layout)
        lock = std::unique_lock<QVLockingGroupMutex>(layout->getGroupMutex());
    const GlyphSteps steps = glyphSteps(*this, params, withFormatScale, withScrollPositions, offsetX, offsetY);
    m = forward(steps);
    if (!params.state.getLocalOnly()) {
        if (parent) {
            m = *parent * m;
        } else if (layout) {
            KWMatrix44Tmpl<double> l;
            layout->getTransformMatrix(&l, params.state);
            m = l * m;
        }
    }
    KWMatrix44Tmpl<double> f;
    // The facing turn is appended on the right, so it acts on the glyph's points before the
    // glyph's scale, pivot and position do.
    if (getFaceCameraMatrix(f, params, true))
        m = m * f;
}

// Builds the matrix from sequence values handed in by the caller. Everything the sequence does not
// drive, such as the pivot, path rotation, format scale and scroll position, still comes from
// glyphSteps.
void TXTextObject::getTransformMatrixWithSequenceValues(KWMatrix44Tmpl<double>& m, const QVRenderParams& params,
                                                        bool withFormatScale, double posX, double posY, double posZ,
                                                        double rotX, double rotY, double rotZ, double scaleX,
                                                        double scaleY, double scaleZ) const
{
    std::unique_lock<QVLockingGroupMutex> lock;
    if (layout)
        lock = std::unique_lock<QVLockingGroupMutex>(layout->getGroupMutex());
    const CMTime& t = params.getTime();
    const int method = layout ? layout->getLayoutMethod() : 0;
    const bool flat = layout && layout->isFlattened();
    GlyphSteps s = glyphSteps(*this, params, withFormatScale, true, 0.0, 0.0);
    // The slant always takes the sequence's; the given values replace the
    // sequence channels' rotation, position and scale.
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    // glyphSteps leaves the sequence's slant out when behaviors are ignored, so the factor is
    // computed again here without looking at that flag.
    const double slant = (style ? style->getSlantChannel().getValueAsDouble(t) : 0.0) +
                         valueOf(sequenceChannel(layout, TXSequenceChannels::kSlantID), t, charIndex, 0.0);
    s.shear = slantShearFactor(slant);
    // Asks for the rotation without the sequence's share, then adds the given angles. It runs for
    // every layout method, so scroll and crawl get back the style's rotation that glyphSteps left
    // at 0.
    getRotation(t, &s.rx, &s.ry, &s.rz, false);
    s.rx += rotX, s.ry += rotY, s.rz += rotZ;
    // Takes off exactly what glyphSteps added, so the position here is without the line origin.
    s.ty -= lineOrigin[1];
    s.sqx = s.sqy = s.sqz = 0.0;
    // Scroll layout ignores the given position; crawl uses it, unlike in glyphSteps, where both
    // leave it at 0.
    if (method != TXTextLayout::kLayoutScroll) {
        s.sqx = posX, s.sqy = posY;
        s.sqz = flat ? 0.0 : posZ;
    }
    s.ssx = scaleX, s.ssy = scaleY, s.ssz = scaleZ;
    m = forward(s);
    if (!params.state.getLocalOnly() && layout) {
        KWMatrix44Tmpl<double> l;
        layout->getTransformMatrix(&l, params.state);
        m = l * m;
    }
    KWMatrix44Tmpl<double> f;
    if (getFaceCameraMatrix(f, params, false))
        m = m * f;
}

// Builds the matrix from the caller's scale, offset and rotation. Pivot, path rotation and slant
// are kept from the glyph, and the position starts again from its place on the line.
KWMatrix44Tmpl<double> TXTextObject::getTransformWithParams(QVRenderParams& params, double scaleX, double scaleY,
                                                            double scaleZ, double offsetX, double offsetY,
                                                            double offsetZ, double rotX, double rotY,
                                                            double rotZ) const
{
    std::unique_lock<QVLockingGroupMutex> lock;
    if (layout)
        lock = std::unique_lock<QVLockingGroupMutex>(layout->getGroupMutex());
    const CMTime& t = params.getTime();
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    GlyphSteps s = glyphSteps(*this, params, false, true, 0.0, 0.0);
    const double slant = (style ? style->getSlantChannel().getValueAsDouble(t) : 0.0) +
                         valueOf(sequenceChannel(layout, TXSequenceChannels::kSlantID), t, charIndex, 0.0);
    s.shear = slantShearFactor(slant);
    double ax = 1.0, ay = 1.0, az = 1.0;
    // With both flags off, what remains is the all-caps size factor. A given scale of 2 on a
    // lowercase glyph set at 0.8 thus becomes 1.6, and the style's format scale plays no part.
    getScale(params, ax, ay, az, false, false);
    s.sx = scaleX * ax, s.sy = scaleY * ay, s.sz = scaleZ * az;
    // Assigned and not added, so neither the style's nor the simulation's rotation gets through.
    s.rx = rotX, s.ry = rotY, s.rz = rotZ;
    const double baseline = style ? style->getBaselineChannel().getValueAsDouble(t) : 0.0;
    // Overwrites the whole position from glyphSteps, so the scroll position and line origin
    // collected there drop out. Only the style's baseline shift is added to y.
    s.tx = linePosition.x + offsetX;
    s.ty = linePosition.y + baseline + offsetY;
    s.tz = linePosition.z + offsetZ;
    s.sqx = s.sqy = s.sqz = 0.0;
    QVChannelBase* scale = sequenceChannel(layout, TXSequenceChannels::kScaleID);
    // Read here without checking the flag to ignore behaviors, so the sequence's scale applies
    // even where glyphSteps would have left it at 1.
    s.ssx = componentOf(scale, 0, t, charIndex, 1.0);
    s.ssy = componentOf(scale, 1, t, charIndex, 1.0);
    s.ssz = componentOf(scale, 2, t, charIndex, 1.0);
    KWMatrix44Tmpl<double> m = forward(s);
    if (!params.state.getLocalOnly() && layout) {
        KWMatrix44Tmpl<double> l;
        layout->getTransformMatrix(&l, params.state);
        m = l * m;
    }
    KWMatrix44Tmpl<double> f;
    if (getFaceCameraMatrix(f, params, false))
        m = m * f;
    return m;
}

// Gives the font glyph's pivot as it is, without format scale, anchor or layer offset, and takes
// the front face as z. All three are 0 when syncGlyph returns no glyph.
void TXTextObject::getUnscaledPivot(double* px, double* py, double* pz, const CMTime& time)
{
    double x = 0.0, y = 0.0, z = 0.0;
    TXGlyphRequest request;
    if (TXTextureGlyph* glyph = syncGlyph(time, &request)) {
        glyph->getPivot(&x, &y, request);
        // The back position is fetched only because the call reports both faces; it is not used.
        double back = 0.0;
        getFacePositionsInLocalSpace(time, &z, &back);
    }
    if (px)
        *px = x;
    if (py)
        *py = y;
    if (pz)
        *pz = z;
}

// The font's advance is widened only when the format scale takes part in the layout. An advance of
// 10 with an x scale of 1.5 and a margin factor of 0.8 gives 12; otherwise it stays 10.
double TXTextObject::getAdvanceWidth(const CMTime& time)
{
    TXGlyphRequest request;
    TXTextureGlyph* glyph = syncGlyph(time, &request);
    if (!glyph)
        return 0.0;
    const double w = glyph->getAdvanceWidth(request);
    if (!layout || !layout->scaleAffectsLayout())
        return w;
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    const double fx = style ? componentOf(&style->getScaleChannel(), 0, time, 0.0, 1.0) : 1.0;
    return w * fx * layout->getXMarginScale();
}

namespace {

/// The Core Text font of the glyph's style's own face (null when it has
/// none).
TXCoreTextFont* styleFont(const TXTextObject& o)
{
    const std::shared_ptr<TXTextStyle> style = o.styleRun ? o.styleRun->getStyle() : nullptr;
    if (!style)
        return nullptr;
    const std::shared_ptr<QVFontFace> face = style->getFontFace();
    // The cast gives null both for a missing face and for a face of another kind, so one test
    // covers the two. The pointer returned carries no ownership, and the callers below use it at
    // once.
    auto* typeface = dynamic_cast<TXCoreTextTypeface*>(face.get());
    return typeface ? typeface->getCoreTextFont() : nullptr;
}

} // namespace

// The size is passed on as given, so no format scale or all-caps factor is in the result. A style
// without a Core Text font gives 0, which cannot be told apart from a real height of 0.
double TXTextObject::getCapHeight(double size) const
{
    const TXCoreTextFont* font = styleFont(*this);
    return font ? static_cast<double>(font->getCapHeight(size)) : 0.0;
}

double TXTextObject::getXHeight(double size) const
{
    const TXCoreTextFont* font = styleFont(*this);
    return font ? static_cast<double>(font->getXHeight(size)) : 0.0;
}

KWRect<double> TXTextObject::getBoundingRectForGlyph(double size)
{
    const TXCoreTextFont* font = styleFont(*this);
    return font ? font->getBoundingRectForGlyph(glyphID, size) : KWRect<double>(0.0, 0.0, 0.0, 0.0);
}

// Undoes what getTransformMatrix builds when it uses the scroll positions and has no parent. For
// layer * glyph * facing the inverse is facing inverse * glyph inverse * layer inverse, so the
// layer's part goes on the right and the facing part on the left. Any step added to one function
// needs its counterpart in the other.
void TXTextObject::getInvTransformMatrix(KWMatrix44Tmpl<double>& m, const QVRenderParams& params,
                                         bool withFormatScale) const
{
    std::unique_lock<QVLockingGroupMutex> lock;
    if (layout)
        lock = std::unique_lock<QVLockingGroupMutex>(layout->getGroupMutex());
    const GlyphSteps steps = glyphSteps(*this, params, withFormatScale, true, 0.0, 0.0);
    if (!inverse(steps, m)) {
        // Reached when a scale factor is 0. inverse() has not written to m in that case, so m is
        // set to the identity before the general inversion.
        const KWMatrix44Tmpl<double> f = forward(steps);
        m.setIdentity();
        m.invert(f, 0.0);
    }
    // Without a layout there is neither a layer matrix nor a facing turn, so the glyph's own
    // inverse is the whole answer.
    if (!layout)
        return;
    if (!params.state.getLocalOnly()) {
        KWMatrix44Tmpl<double> inv;
        layout->getInvTransformMatrix(&inv, params.state);
        m = m * inv;
    }
    KWMatrix44Tmpl<double> f;
    if (getFaceCameraMatrix(f, params, true)) {
        // F is a rotation: its inverse is its transpose.
        KWMatrix44Tmpl<double> back;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                back(r, c) = f(c, r);
        m = back * m;
    }
}

double TXTextObject::getExtrusionDepth(const CMTime& time) const
{
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    if (!style || !layout)
        return 0.0;
    const double depth = style->getExtrusionProperties().getDepthChannel().getValueAsDouble(time);
    auto* sequence = dynamic_cast<QVChannel*>(sequenceChannel(layout, TXSequenceChannels::kExtrusionID));
    if (!sequence || !sequence->isEnabled())
        return depth;
    // The sequence channel's part for this glyph on top of the style's
    // depth, without writing the depth into the channel.
    return depth + (sequence->getValueAsDouble(time, charIndex) - sequence->getCurveValue(time));
}

// --- Word and line bounds -----------------------------------------------------------------------

KWRect<double> TXTextLayout::getTypographicBounds(const QVRenderState& state)
{
    KWBox<double> box;
    getTypographicBox(&box, state, false);
    if (box.minX > box.maxX || box.minY > box.maxY)
        return {};
    return {box.minX, box.minY, box.maxX - box.minX, box.maxY - box.minY};
}

namespace {

// Joins r into the result: a result with a negative size becomes r; an r
// with a negative size changes nothing.
void joinBounds(KWRect<double>& result, const KWRect<double>& r)
{
    if (result.width < 0.0 || result.height < 0.0) {
        result = r;
        return;
    }
    if (r.width < 0.0 || r.height < 0.0)
        return;
    const double x0 = std::min(result.x, r.x), y0 = std::min(result.y, r.y);
    const double x1 = std::max(result.x + result.width, r.x + r.width);
    const double y1 = std::max(result.y + result.height, r.y + r.height);
    result = {x0, y0, x1 - x0, y1 - y0};
}

// Codes 9 and 10 are tab and line feed. The test matches skippedInVolume, so that flat and solid
// bounds leave out the same characters.
bool skippedInBounds(char16_t c) { return c == 9 || c == 10 || TXCharacterSetIsWhitespace(c); }

} // namespace

// Joins the boxes of the word's glyphs in layer space and keeps the result per word and per kind
// of box. A negative size in the result means no box was found. The cache holds until it is
// cleared elsewhere, so a change to glyph positions has to clear it.
KWRect<double> TXTextLayout::getWordBounds(std::uint32_t charIndex, bool typographic)
{
    TxLock lock(getGroupMutex());
    const unsigned word = getWordIndex(charIndex);
    const auto key = std::make_pair(word, typographic);
    if (auto found = _wordBoundsCache.find(key); found != _wordBoundsCache.end())
        return found->second;
    const KWRect<double> none{0.0, 0.0, -1.0, -1.0};
    const std::u16string text = getString().utf16();
    const auto n = static_cast<std::uint32_t>(text.size());
    std::uint32_t start = 0, end = 0;
    // The last two comparisons check the tokenizer's answer: a range that does not contain
    // charIndex belongs to another word and must not be stored under this one's key.
    if (n == 0 || charIndex >= n ||
        !getWordBoundariesAtOffsetCoreText(getStringTokenizer(), n, charIndex, true, &start, &end) ||
        charIndex < start || charIndex >= end)
        return none;
    // The tokenizer hands out runs of white space too: they are no word,
    // and their bounds must not become those of word 0.
    if (std::all_of(text.begin() + start, text.begin() + std::min(end, n), skippedInBounds))
        return none;
    KWRect<double> bounds = none;
    const TXTextObject* previous = nullptr;
    const QVRenderState state;
    for (std::uint32_t c = start; c < end; ++c) {
        const auto found = _textObjectForCharIndex.find(c);
        // One glyph can stand for several characters, as a ligature does, and then comes up once
        // for each of them. Comparing with the previous glyph skips the repeats.
        if (found == _textObjectForCharIndex.end() || !found->second || found->second.get() == previous)
            continue;
        const TXTextObject& o = *found->second;
        previous = &o;
        const KWRect<double> r = typographic ? o.getTypographicBounds() : o.getImageBounds(state);
        if (r.width <= 0.0 || r.height <= 0.0)
            continue;
        // Glyph bounds are relative to the glyph's origin; adding the base position puts them all
        // in one space before they are joined.
        joinBounds(bounds, {r.x + o.basePosition.x, r.y + o.basePosition.y, r.width, r.height});
    }
    // A word whose glyphs have no area is stored too, with its negative size, so it is not
    // measured again.
    _wordBoundsCache[key] = bounds;
    return bounds;
}

// Walks down the lines of all paragraphs, keeping in y the top of the next line, with the first
// baseline at 0. The paragraph that holds charIndex returns at its first line; earlier ones only
// move y down. It takes no lock itself, and getPivot calls it with the group lock held.
KWRect<double> TXTextLayout::getLineBounds(std::uint32_t charIndex, const CMTime& time, bool typographic)
{
    const double layerSpacing = layerValue(kLineSpacingID, time);
    const double marginScale = getBothMarginScale(time);
    const QVRenderState state(time);
    double y = 0.0;
    std::uint32_t k = 0;
    for (const auto& paragraph : _paragraphStyles) {
        const double g = (paragraph->getLineSpacingChannel().getValueAsDouble(time) + layerSpacing) * marginScale;
        // The end is computed in 64 bits, so a start and length near the 32-bit limit cannot wrap
        // around.
        const bool holds = paragraph->getStart() <= charIndex &&
                           charIndex < static_cast<std::uint64_t>(paragraph->getStart()) + paragraph->getLength();
        // The image extent over the paragraph's visible glyphs, relative to
        // the baseline.
        double lo = 3.4028234663852886e38, hi = 0.0;
        bool visible = false;
        if (!typographic) {
            const std::uint32_t first = paragraph->getStart();
            const std::uint32_t last = first + paragraph->getLength();
            for (std::uint32_t c = first; c < last; ++c) {
                const auto found = _textObjectForCharIndex.find(c);
                if (found == _textObjectForCharIndex.end() || !found->second || skippedInBounds(found->second->uniChar))
                    continue;
                const KWRect<double> r = found->second->getImageBounds(state);
                if (r.width < 0.0 || r.height < 0.0)
                    continue;
                lo = std::min(lo, r.y);
                hi = std::max(hi, r.y + r.height);
                visible = true;
            }
        }
        const std::vector<TXLineMetrics>& lines = paragraph->getLineMetrics();
        // Bounded by both numbers, since the line count and the stored metrics may differ. A
        // paragraph with no lines adds no height and returns nothing.
        const std::size_t count = std::min<std::size_t>(paragraph->getLineCount(), lines.size());
        for (std::size_t j = 0; j < count; ++j, ++k) {
            const double a = lines[j].ascender, d = lines[j].descender;
            // A paragraph without a visible glyph has no image: its lines
            // take their typographic extent.
            const bool image = !typographic && visible;
            const double width = std::fabs(paragraph->getWidth());
            const double height = image ? std::fabs(hi - lo) : std::fabs(a - d);
            double top = 0.0, advance = 0.0;
            if (k == 0) {
                top = image ? hi : a;
                // With ascender 8, descender -2 and spacing 1, the first line spans 8 to -2 and y
                // becomes -3, the top of the second line. That one spans -3 to -13, and its
                // advance of 11 leaves y at -14.
                advance = g - d;
            } else {
                // The baseline lies one ascender below y, and the image top lies hi above the
                // baseline. With y at -3, an ascender of 8 and hi at 6, the baseline is -11 and
                // the top is -5.
                top = image ? y - (a - hi) : y;
                advance = std::fabs(a - d) + g;
            }
            y -= advance;
            if (holds)
                return {0.0, top - height, width, height};
        }
    }
    // No line of a paragraph holds the character. The negative size lets getPivot fall back to the
    // glyph's own position.
    return {0.0, 0.0, -1.0, -1.0};
}

// --- Word and line volumes ---------------------------------------------------------------------

namespace {

// Characters a word or line volume leaves out: tab, line feed and white
// space.
bool skippedInVolume(char16_t c)
{
    return c == 9 || c == 10 || TXCharacterSetIsWhitespace(c);
}

// Adds box to the union: an empty result takes the box, an empty box
// changes nothing.
void addToVolume(KWBox<double>& result, const KWBox<double>& box)
{
    if (result.isEmpty()) {
        result = box;
        return;
    }
    if (box.isEmpty())
        return;
    result.minX = std::min(result.minX, box.minX);
    result.maxX = std::max(result.maxX, box.maxX);
    result.minY = std::min(result.minY, box.minY);
    result.maxY = std::max(result.maxY, box.maxY);
    result.minZ = std::min(result.minZ, box.minZ);
    result.maxZ = std::max(result.maxZ, box.maxZ);
}

// Shifts x and y and leaves z in the glyph's own depth. An empty box is skipped, because moving
// its bounds would have no meaning.
void moveBy(KWBox<double>& box, const KWVector3<double>& p)
{
    if (box.isEmpty())
        return;
    box.minX += p.x;
    box.maxX += p.x;
    box.minY += p.y;
    box.maxY += p.y;
}

} // namespace

// Finds the glyph covering a character by a linear search. A glyph at 4 with two characters
// answers for 4 and 5, and one with a count of 0 still answers for its own character. The list's
// size means there is none, so check before indexing or use the result as an end.
std::size_t TXTextLayout::getTextObjectIterWithCharOffset(std::uint64_t charIndex)
{
    TxLock lock(getGroupMutex());
    for (std::size_t i = 0; i < _textObjects.size(); ++i) {
        const TXTextObject& o = *_textObjects[i];
        if (o.charIndex <= charIndex && charIndex < o.charIndex + std::max<std::uint32_t>(o.charCount, 1))
            return i;
    }
    return _textObjects.size();
}

std::shared_ptr<TXTextObject> TXTextLayout::cachedTextObjectForCharIndex(std::uint32_t charIndex) const
{
    // Uses at(), so a character without an entry is an error and not a null result. Callers that
    // are unsure should look it up with find, as getWordBounds does.
    return _textObjectForCharIndex.at(charIndex);
}

unsigned TXTextLayout::getWordIndex(std::uint32_t charIndex)
{
    TxLock lock(getGroupMutex());
    auto found = _wordIndices.find(static_cast<std::int32_t>(charIndex));
    // An unknown character and a negative stored index both give 0, which is also the index of the
    // first word.
    return found == _wordIndices.end() || found->second < 0 ? 0u : static_cast<unsigned>(found->second);
}

namespace {

bool volumeFromMap(std::optional<std::map<unsigned, KWBox<double>>>& map, KWBox<double>& box, unsigned index)
{
    if (!map)
        return false;
    // An index without an entry is inserted with a default box, and the answer is still true. True
    // therefore says that the maps are in use, not that this glyph was measured.
    box = (*map)[index];
    return true;
}

} // namespace

bool TXTextLayout::getTextObjectTypographicVolumeFromMap(KWBox<double>& box, unsigned index)
{
    return volumeFromMap(_glyphTypographicVolumes, box, index);
}

bool TXTextLayout::getTextObjectVolumeFromMap(KWBox<double>& box, unsigned index)
{
    return volumeFromMap(_glyphImageVolumes, box, index);
}

// Starts both maps empty, discarding boxes from an earlier round. Until endGlyphVolumeMaps resets
// them, getLineVolume reads its boxes from here and does not measure glyphs.
void TXTextLayout::beginGlyphVolumeMaps()
{
    _glyphImageVolumes.emplace();
    _glyphTypographicVolumes.emplace();
}

void TXTextLayout::endGlyphVolumeMaps()
{
    _glyphImageVolumes.reset();
    _glyphTypographicVolumes.reset();
}

// Measures both kinds of box in one pass per glyph. If the maps already exist the call does
// nothing, so boxes taken at another time stay until endGlyphVolumeMaps has run.
void TXTextLayout::fillGlyphVolumeMaps(const CMTime& time)
{
    TxLock lock(getGroupMutex());
    if (_glyphImageVolumes && _glyphTypographicVolumes)
        return;
    beginGlyphVolumeMaps();
    for (const auto& glyph : _textObjects) {
        if (!glyph || skippedInVolume(glyph->uniChar))
            continue;
        KWBox<double> image, typographic;
        glyph->getBoundingImageAndTypographicVolume(image, typographic, time);
        (*_glyphImageVolumes)[glyph->index] = image;
        (*_glyphTypographicVolumes)[glyph->index] = typographic;
    }
}

// Steps through the words from the start of the text until one contains charIndex, then joins its
// glyphs' boxes. In "ab cd" with charIndex 3, the first word covers 0 to 2, the space is skipped,
// and the word from 3 to 5 matches. Character 2, the space, lies in no word and gives an empty
// box.
KWBox<double> TXTextLayout::getWordVolume(std::uint64_t charIndex, bool typographic)
{
    KWBox<double> result;
    const std::u16string text = getString().utf16();
    const auto n = static_cast<std::uint32_t>(text.size());
    std::uint32_t i = 0;
    while (n > 0) {
        while (i < n && skippedInVolume(text[i]))
            ++i;
        std::uint32_t s = 0, e = 0;
        // An end that does not lie beyond i would keep the loop in place for good, so it stops the
        // search just like a failed look-up.
        if (i >= n || !getWordBoundariesAtOffsetCoreText(getStringTokenizer(), n, i, true, &s, &e) || e <= i)
            return result;
        if (s <= charIndex && charIndex < e) {
            TxLock lock(getGroupMutex());
            const std::size_t first = getTextObjectIterWithCharOffset(s);
            // A word that ends with the text has no glyph after it to look up, so the end of the
            // list serves as the limit.
            const std::size_t last = e < n ? getTextObjectIterWithCharOffset(e) : _textObjects.size();
            for (std::size_t k = first; k < last && k < _textObjects.size(); ++k) {
                const TXTextObject& o = *_textObjects[k];
                if (skippedInVolume(o.uniChar))
                    continue;
                KWBox<double> box;
                if (typographic)
                    o.getBoundingTypographicVolume(box, kCMTimeZero);
                else
                    o.getBoundingImageVolume(box, kCMTimeZero);
                moveBy(box, o.basePosition);
                addToVolume(result, box);
            }
            return result;
        }
        if (e >= n)
            return result;
        i = e;
    }
    return result;
}

// The line is taken as the whole paragraph that holds the character, and the boxes of its visible
// glyphs are joined. The result is empty when no paragraph holds the character or its range has no
// glyphs.
KWBox<double> TXTextLayout::getLineVolume(std::uint64_t charIndex, const CMTime& time, bool typographic)
{
    KWBox<double> result;
    std::uint64_t start = 0, end = 0;
    bool found = false;
    for (const auto& paragraph : _paragraphStyles) {
        if (paragraph->getStart() <= charIndex && charIndex < paragraph->getStart() + paragraph->getLength()) {
            start = paragraph->getStart();
            end = paragraph->getStart() + paragraph->getLength();
            found = true;
            break;
        }
    }
    if (!found)
        return result;
    const std::size_t first = getTextObjectIterWithCharOffset(start);
    // For the last paragraph no glyph covers the end offset, so the look-up returns the list's
    // size and the loop runs to the last glyph.
    const std::size_t last = getTextObjectIterWithCharOffset(end);
    if (first == last)
        return result;
    // While the maps are in use their boxes count, whatever time is passed in; otherwise each
    // glyph is measured at that time.
    auto& map = typographic ? _glyphTypographicVolumes : _glyphImageVolumes;
    for (std::size_t k = first; k < last && k < _textObjects.size(); ++k) {
        const TXTextObject& o = *_textObjects[k];
        if (skippedInVolume(o.uniChar))
            continue;
        KWBox<double> box;
        if (map)
            box = (*map)[o.index];
        else if (typographic)
            o.getBoundingTypographicVolume(box, time);
        else
            o.getBoundingImageVolume(box, time);
        moveBy(box, o.basePosition);
        addToVolume(result, box);
    }
    return result;
}

// --- Bounds that ignore the paragraph box -------------------------------------------------------

KWRect<double> TXTextLayout::getCursorRectForNewline(const TXTextObject& glyph, const CMTime& time)
{
    TxLock lock(getGroupMutex());
    const bool vertical = getDirectionChannel().getValueAsInt(kCMTimeZero) != 0;
    TXParagraphStyle* paragraph = getParagraphStyleContainingOffset(glyph.charIndex);
    double desc = paragraph ? paragraph->getDescenderForCharOffset(glyph.charIndex) : 0.0;
    double extent = vertical ? glyph.typographicBounds.width : glyph.typographicBounds.height;
    const std::shared_ptr<TXTextStyle> style = glyph.styleRun ? glyph.styleRun->getStyle() : nullptr;
    // Scroll and crawl, the layer's switch, or while a build holds it the
    // override alone, say whether the format scale is already in the layout.
    if (style && !scaleAffectsLayout()) {
        const double sy = componentOf(&style->getScaleChannel(), 1, time, 0.0, 1.0);
        extent *= sy;
        desc *= sy;
    }
    const double spacing =
        (paragraph ? paragraph->getLineSpacingChannel().getValueAsDouble(time) : 0.0) * getBothMarginScale(time);
    const KWVector3<double> p = glyph.getPosition(time);
    double ox = 0.0, oy = 0.0;
    getCursorOrigin(ox, oy);
    // In vertical text the next line lies to the side, so the extent runs along x, the origin's y
    // is used and the thickness moves to the height.
    if (vertical)
        return {desc + (p.x - extent) - spacing, oy, extent, 1.0};
    const double x = (style ? componentOf(&style->getOffsetChannel(), 0, time, 0.0, 0.0) : 0.0) + ox;
    return {x, desc + (p.y - extent) - spacing, 1.0, extent};
}

