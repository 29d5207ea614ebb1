/*
 * Stores a colour as red, green and blue children, plus hidden children for an intensity and a
 * colour space. Reading multiplies the components by the intensity and tags the result with the
 * space; writing converts the colour into that space and divides by the intensity, so the two
 * directions cancel out. In unmanaged mode the channel has no space and component numbers pass
 * through unconverted. Alpha is not stored here: reads give 1 and writes are dropped.
 */
#include <paramlink/QVChannelColorNoAlpha.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVFactoryIDs.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>

#include <cmath>

const KWUUID QVChannelColorNoAlpha::kFactoryID = QVFactoryIDs::kChannelColorNoAlpha;
const KWUUID QVChannelColorNoAlpha::kFactoryParentID = QVFactoryIDs::kCompoundChannel;

// Item i names the space with KWColorSpaceCache identifier i (0 is the
// interface space, which is sRGB).
const char* const QVChannelColorNoAlpha::kColorSpaceItems =
    "Interface;Linear Rec. 709;Generic RGB;sRGB;Rec. 709;Rec. 601 (SMPTE 170M);Rec. 601 (EBU);Adobe RGB (1998);"
    "Linear Gray;Rec. 2020;Linear Rec. 2020";

namespace {

// For children that take part in the colour like the others but also carry the hidden flag.
constexpr std::uint64_t kHiddenSubChannel = kQVChannelFlagSubChannel | kQVChannelFlagHidden;

// A divisor the stored components can be recovered from.
bool isUsableIntensity(double intensity)
{
    // Infinity and NaN fail the first test, and 0 or 1e-13 the second. A negative value such as
    // -0.5 passes, because only the magnitude counts.
    return std::isfinite(intensity) && std::fabs(intensity) >= 1e-12;
}

} // namespace

QVChannelFactory* getQVChannelColorNoAlpha_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelColorNoAlpha>::getInstance();
}

// Shared records: made once by whichever thread asks first, never freed.
const QVChannelImpl* QVChannelColorNoAlpha::getSharedComponentImpl()
{
    static const QVChannelImpl* const impl = new QVChannelImpl(new QVCurveDouble(0), 0, 1, true);
    return impl;
}

const QVChannelInfo* QVChannelColorNoAlpha::getSharedComponentInfo()
{
    static const QVChannelInfo* const info = new QVChannelInfo(0, 1, 0.01, 0.001, 1, "");
    return info;
}

// Built around 1, where the component record is built around 0, so that an intensity using it
// starts out as a neutral factor.
const QVChannelImpl* QVChannelColorNoAlpha::getSharedUnitImpl()
{
    static const QVChannelImpl* const impl = new QVChannelImpl(new QVCurveDouble(1), 1, 1, true);
    return impl;
}

const QVChannelInfo* QVChannelColorNoAlpha::getSharedIntensityInfo()
{
    static const QVChannelInfo* const info = new QVChannelInfo(0, 4, 0.01, 0.001, 1, "");
    return info;
}

QVChannelColorNoAlpha::QVChannelColorNoAlpha(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                             std::uint64_t flags, std::uint32_t components, const QVChannelImpl* impl,
                                             const QVChannelInfo* info)
    : QVChannelColorNoAlpha(getQVChannelColorNoAlpha_FactoryBase(), name, parent, id, flags, components, impl, info)
{
}

// The component mask is ignored, so all the children are made whatever it says. A null impl or
// info falls back to the shared record, each independently of the other, and a caller's records
// apply to red, green and blue only.
QVChannelColorNoAlpha::QVChannelColorNoAlpha(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                             std::uint32_t id, std::uint64_t flags, std::uint32_t /*components*/,
                                             const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVCompoundChannel(factory, name, parent, id, flags),
      _red("Red", this, kRedID, kQVChannelFlagSubChannel, impl ? impl : getSharedComponentImpl(),
           info ? info : getSharedComponentInfo()),
      _green("Green", this, kGreenID, kQVChannelFlagSubChannel, impl ? impl : getSharedComponentImpl(),
             info ? info : getSharedComponentInfo()),
      _blue("Blue", this, kBlueID, kQVChannelFlagSubChannel, impl ? impl : getSharedComponentImpl(),
            info ? info : getSharedComponentInfo()),
      _intensity("Intensity", this, kIntensityID, kHiddenSubChannel, getSharedUnitImpl(), getSharedIntensityInfo()),
      _colorSpace(KWColorSpaceCache::kSRGB, kColorSpaceItems, "Color Space", this, kColorSpaceID, kHiddenSubChannel)
{
}

QVChannelColorNoAlpha::QVChannelColorNoAlpha(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelColorNoAlpha(factory, name, nullptr, id, 0)
{
}

// The unmanaged mark is a plain member and not a child channel, so it has to be copied explicitly
// or the copy would go back to converting colours.
QVChannelColorNoAlpha::QVChannelColorNoAlpha(const QVChannelColorNoAlpha& other, QVChannelFolder* parent)
    : QVCompoundChannel(other, parent),
      _red(other._red, this),
      _green(other._green, this),
      _blue(other._blue, this),
      _intensity(other._intensity, this),
      _colorSpace(other._colorSpace, this),
      _unmanaged(other._unmanaged)
{
}

QVChannelColorNoAlpha::~QVChannelColorNoAlpha() = default;

QVChannelBase* QVChannelColorNoAlpha::clone() const
{
    return new QVChannelColorNoAlpha(*this, nullptr);
}

// ---- Colour space ---------------------------------------------------------------------

int QVChannelColorNoAlpha::getColorSpaceID() const
{
    // Unmanaged mode hides the stored space without erasing it.
    if (_unmanaged)
        return kNoColorSpaceID;
    // The space is read and written at time zero only, so it does not vary over time as the
    // components can.
    const std::uint32_t stored = _colorSpace.getValueAsUint(kCMTimeZero);
    // The range test is done on the unsigned value before the cast, so a huge stored number such
    // as 4000000000 becomes the unknown space and never a negative int.
    const int asInt = stored <= static_cast<std::uint32_t>(KWColorSpaceCache::kLastColorSpaceID)
                          ? static_cast<int>(stored)
                          : KWColorSpaceCache::kUnknownColorSpace;
    return KWColorSpaceCache::colorSpaceIDToInt(KWColorSpaceCache::intToColorSpaceID(asInt, KWColorSpaceCache::kSRGB));
}

void QVChannelColorNoAlpha::setColorSpaceID(int colorSpaceID, bool userEdit)
{
    // An id out of range changes nothing, neither the stored space nor the unmanaged mark.
    if (colorSpaceID < 0 || colorSpaceID > KWColorSpaceCache::kLastColorSpaceID)
        return;
    // Any valid id ends unmanaged mode. The stored red, green and blue are not converted, so the
    // same numbers then describe a colour in the new space.
    _unmanaged = false;
    _colorSpace.setValue(kCMTimeZero, static_cast<double>(colorSpaceID), userEdit);
}

void QVChannelColorNoAlpha::setColorSpaceIDNoConversion(int colorSpaceID)
{
    // Only the mark is set; the colour space child keeps its last id.
    if (colorSpaceID == kNoColorSpaceID) {
        _unmanaged = true;
        return;
    }
    setColorSpaceID(colorSpaceID);
}

// Gives an empty handle in unmanaged mode, so colours from getColor then carry no space.
KWColorSpaceHandle QVChannelColorNoAlpha::getColorSpace() const
{
    if (_unmanaged)
        return KWColorSpaceHandle();
    return KWColorSpaceCache::getColorSpaceByID(getColorSpaceID());
}

// ---- Colour ------------------------------------------------------------------------------

double QVChannelColorNoAlpha::getAlphaValue(const CMTime& /*t*/, double /*evalArg*/) const
{
    return 1.0;
}

// Empty so that setColor can pass alpha on without asking whether the channel stores it.
void QVChannelColorNoAlpha::setAlphaValue(const CMTime& /*t*/, double /*alpha*/, bool /*userEdit*/) {}

void QVChannelColorNoAlpha::setDefaultAlpha(double /*alpha*/) {}

// A stored red of 0.4 with an intensity of 2 reads as 0.8. Alpha is not scaled. The products are
// computed in double and narrowed to float at the end.
KWColor QVChannelColorNoAlpha::getColor(const CMTime& t, double evalArg) const
{
    const double intensity = _intensity.getValueAsDouble(t, evalArg);
    return KWColor(static_cast<float>(_red.getValueAsDouble(t, evalArg) * intensity),
                   static_cast<float>(_green.getValueAsDouble(t, evalArg) * intensity),
                   static_cast<float>(_blue.getValueAsDouble(t, evalArg) * intensity),
                   static_cast<float>(getAlphaValue(t, evalArg)), getColorSpace());
}

void QVChannelColorNoAlpha::getColor(const CMTime& t, KWColor& color, double evalArg) const
{
    color = getColor(t, evalArg);
}

// A managed colour is converted into the requested space. An unmanaged one has no space to convert
// from, so its numbers are kept and merely labelled with the requested space.
KWColor QVChannelColorNoAlpha::getColorInColorSpace(const CMTime& t, const KWColorSpaceHandle& space,
                                                    double evalArg) const
{
    const KWColor own = getColor(t, evalArg);
    if (_unmanaged) {
        // The label is all that an unmanaged read adds, so a null space is refused with an
        // exception.
        if (space.isNull())
            throw_KWNullPointerException(false);
        return KWColor(own.getRed(), own.getGreen(), own.getBlue(), own.getAlpha(), space);
    }
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 0;
    own.getRGBA(space, red, green, blue, alpha);
    return KWColor(red, green, blue, alpha, space);
}

// Gives the colour's numbers in this channel's space, before any division by intensity. If either
// side lacks a space there is nothing to convert between, and the numbers are taken as they stand.
void QVChannelColorNoAlpha::componentsFrom(const KWColor& color, float& red, float& green, float& blue,
                                           float& alpha) const
{
    if (_unmanaged || color.getColorSpace().isNull()) {
        red = color.getRed();
        green = color.getGreen();
        blue = color.getBlue();
        alpha = color.getAlpha();
        return;
    }
    color.getRGBA(getColorSpace(), red, green, blue, alpha);
}

void QVChannelColorNoAlpha::setColor(const CMTime& t, const KWColor& color, bool userEdit)
{
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 0;
    componentsFrom(color, red, green, blue, alpha);
    double intensity = _intensity.getCurveValue(t);
    // Dividing by zero or a non-finite intensity would lose the colour, so the intensity is first
    // set to 1 at this time and the components are then stored undivided.
    if (!isUsableIntensity(intensity)) {
        _intensity.setValue(t, 1.0, userEdit);
        intensity = 1.0;
    }
    // Undoes the multiplication in getColor: with an intensity of 2, a red of 0.8 is stored as 0.4
    // and reads back as 0.8.
    _red.setValue(t, red / intensity, userEdit);
    _green.setValue(t, green / intensity, userEdit);
    _blue.setValue(t, blue / intensity, userEdit);
    // Alpha is passed on undivided, matching getColor, which does not scale it.
    setAlphaValue(t, alpha, userEdit);
}

// Follows the same steps as setColor, but on the children's defaults, so no value is written at
// any time.
void QVChannelColorNoAlpha::setDefaultColor(const KWColor& color)
{
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 0;
    componentsFrom(color, red, green, blue, alpha);
    // Divides by the default intensity, not the current one, so that the defaults multiply back to
    // the given colour among themselves.
    double intensity = _intensity.getDefaultValue();
    if (!isUsableIntensity(intensity)) {
        _intensity.setDefaultValue(1.0);
        intensity = 1.0;
    }
    _red.setDefaultValue(red / intensity);
    _green.setDefaultValue(green / intensity);
    _blue.setDefaultValue(blue / intensity);
    setDefaultAlpha(alpha);
}
