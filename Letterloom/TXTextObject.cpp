/*
 * Holds the glyph state that layout fills in and answers questions about it. Position and path
 * rotation are not stored here: they are read from and written to the layer under this glyph's
 * index, so a glyph without a layer falls back to zeros and ignores writes. Changes of glyph or
 * font only mark the cached glyph stale.
 */
#include <Letterloom/TXTextObject.h>

#include <Letterloom/TXCharacterSet.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <paramlink/QVChannelBool.h>

#include <cmath>

TXTextObject::TXTextObject(TXTextLayout* layer, std::uint32_t i) : index(i), layout(layer) {}

// The copy starts with hasGlyph false and no style run, even though glyphID is carried over;
// setGlyphID sets the flag again.
TXTextObject::TXTextObject(const TXTextObject& other, TXTextLayout* layer)
    : isDiacritical(other.isDiacritical),
      isWhiteSpace(other.isWhiteSpace),
      isLowSurrogate(other.isLowSurrogate),
      uniChar(other.uniChar),
      glyphID(other.glyphID),
      basePosition(other.basePosition),
      simulationRotation(other.simulationRotation),
      advance(other.advance),
      glyph(other.glyph),
      glyphDirty(other.glyphDirty),
      index(other.index),
      glyphBounds(other.glyphBounds),
      typographicBounds(other.typographicBounds),
      substituteFontID(other.substituteFontID),
      layout(layer),
      opacity(other.opacity),
      minMipmapSize(other.minMipmapSize),
      isEmoji(other.isEmoji),
      layoutRealPos(other.layoutRealPos),
      visible(other.visible)
{
}

TXTextObject::~TXTextObject() = default;

void TXTextObject::setGlyphID(std::uint16_t id)
{
    // Set before the comparison because glyphID starts at 0: assigning glyph 0 changes nothing
    // else, yet must still count as having a glyph.
    hasGlyph = true;
    if (id != glyphID) {
        glyphID = id;
        glyphDirty = true;
    }
}

void TXTextObject::setSubstituteFontID(std::uint32_t id)
{
    if (id != substituteFontID) {
        substituteFontID = id;
        glyphDirty = true;
    }
}

void TXTextObject::setUniChar(std::uint16_t c)
{
    // The three flags derive from this one UTF-16 unit, so writing uniChar directly would leave
    // them out of step.
    uniChar = c;
    isWhiteSpace = isCFWhiteSpace(static_cast<char16_t>(c));
    isDiacritical = TXTextLayout::isDiacriticalMark(static_cast<char16_t>(c));
    isLowSurrogate = TXTextLayout::isLowSurrogatePair(static_cast<char16_t>(c));
}

KWVector3<double> TXTextObject::getPosition(const CMTime& time) const
{
    return layout ? layout->getPosition(time, index) : KWVector3<double>{};
}

double TXTextObject::getOpacityFactor(const CMTime& time) const
{
    // With opacity 0.5 and a type-on factor of 0.5 the result is 0.25.
    return layout ? opacity * layout->getTypeOnFactorOfGlyph(*this, time) : opacity;
}

void TXTextObject::setPosition(const CMTime& time, double x, double y, double z)
{
    if (layout)
        layout->setPosition(time, index, {x, y, z});
}

void TXTextObject::getPathRotation(const CMTime& time, double* x, double* y, double* z) const
{
    KWVector3<double> r;
    if (layout && layout->getLayoutMethod() == TXTextLayout::kLayoutPath) {
        r = layout->getPathRotation(time, index);
        // Flattened text keeps only the turn about z, which stays within the layer's plane.
        if (layout->isFlattened())
            r.x = r.y = 0.0;
    }
    // Each output pointer may be null when the caller does not need that angle.
    if (x)
        *x = r.x;
    if (y)
        *y = r.y;
    if (z)
        *z = r.z;
}

void TXTextObject::setPathRotation(const CMTime& time, double x, double y, double z)
{
    if (layout)
        layout->setPathRotation(time, index, {x, y, z});
}

bool TXTextObject::isAllCapsEnabled() const
{
    if (!styleRun || !styleRun->getStyle())
        return false;
    // Read at time zero, so the answer is the same for every frame.
    return styleRun->getStyle()->getAllCapsChannel().getValueAsDouble(kCMTimeZero) != 0.0;
}

void TXTextObject::getPathPosition(KWVector3<double>& out, std::uint32_t i)
{
    // The index is used as an angle in radians on a circle of radius 40 in the yz plane: 0 gives
    // (0, 40, 0), 1 gives about (0, 21.6, 33.7).
    const double a = static_cast<double>(i);
    out = {0.0, 40.0 * std::cos(a), 40.0 * std::sin(a)};
}
