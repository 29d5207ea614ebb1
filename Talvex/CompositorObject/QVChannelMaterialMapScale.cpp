/*
 * Adds three sub-channels to a two-component scale: an option to follow the font size, and the
 * font size and scale that serve as its reference. The constructors bind them by id, and copying
 * then transfers them one to one. No scaling by font size happens here; the class holds the values
 * and lets setBasisScale replace the basis.
 */
#include <Talvex/CompositorObject/QVChannelMaterialMapScale.h>

#include <Talvex/Application/Factories/QVChannelMaterialMapScale_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>

namespace {

// Reuses a child only when both id and type match; otherwise make supplies a new one.
template <class T, class Make>
T* qvMapScaleAdopt(QVChannelFolder& folder, std::uint32_t id, Make make)
{
    if (auto* existing = dynamic_cast<T*>(folder.getChildWithID(id)))
        return existing;
    return make();
}

} // namespace

QVChannelMaterialMapScale::QVChannelMaterialMapScale(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelScale(factory, name, id)
{
    bindChannels();
}

QVChannelMaterialMapScale::QVChannelMaterialMapScale(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                                     std::uint32_t id, std::uint64_t flags)
    : QVChannelScale(factory, name, parent, id, flags, 2)
{
    bindChannels();
}

QVChannelMaterialMapScale::QVChannelMaterialMapScale(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                                     std::uint64_t flags)
    : QVChannelMaterialMapScale(QVChannelMaterialMapScale_Factory::getInstance(), name, parent, id, flags)
{
}

QVChannelMaterialMapScale::QVChannelMaterialMapScale(double x, double y, const KWString& name, QVChannelFolder* parent,
                                                     std::uint32_t id, std::uint64_t flags)
    : QVChannelMaterialMapScale(name, parent, id, flags)
{
    // Default and current value are set together, so a reset returns to the x and y given here.
    // With x = 2 both become 2.
    getX().setDefaultValue(x);
    getX().setValue(kCMTimeZero, x);
    getY().setDefaultValue(y);
    getY().setValue(kCMTimeZero, y);
}

QVChannelMaterialMapScale::QVChannelMaterialMapScale(const QVChannelMaterialMapScale& other, QVChannelFolder* parent)
    : QVChannelScale(other, parent)
{
    bindChannels();
    // Copied one by one after binding, so the values match whether bindChannels found the channels
    // in the folder or made new ones with their defaults.
    _scaleWithFontSize->copy(other._scaleWithFontSize, true);
    _basisFontSize->copy(other._basisFontSize, true);
    _basisScale->copy(other._basisScale, true);
}

QVChannelMaterialMapScale::~QVChannelMaterialMapScale() = default;

void QVChannelMaterialMapScale::bindChannels()
{
    QVChannelFolder& self = *this;
    _scaleWithFontSize = qvMapScaleAdopt<QVChannelBool>(self, kScaleWithFontSizeID, [&] {
        return new QVChannelBool(true, QVLocalizedString("Material Map Scale Scale With Font Size"), this,
                                 kScaleWithFontSizeID, 0);
    });
    _basisFontSize = qvMapScaleAdopt<QVChannelDouble>(self, kBasisFontSizeID, [&] {
        return new QVChannelDouble(72.0, QVLocalizedString("Material Map Scale Basis Font Size"), this,
                                   kBasisFontSizeID, kQVChannelFlagHidden);
    });
    // The basis is a plain QVChannelScale. With this class in its place, each basis would create a
    // basis of its own and construction would not end.
    _basisScale = qvMapScaleAdopt<QVChannelScale>(self, kBasisScaleID, [&] {
        auto* scale = new QVChannelScale(QVLocalizedString("Material Map Scale Basis Scale"), this, kBasisScaleID,
                                         kQVChannelFlagHidden, 2);
        // 1 is neutral: whoever multiplies by the basis gets the plain scale until setBasisScale
        // stores something else.
        scale->getX().setDefaultValue(1.0);
        scale->getX().setValue(kCMTimeZero, 1.0);
        scale->getY().setDefaultValue(1.0);
        scale->getY().setValue(kCMTimeZero, 1.0);
        return scale;
    });
}

QVChannelBase* QVChannelMaterialMapScale::clone() const { return new QVChannelMaterialMapScale(*this, nullptr); }

bool QVChannelMaterialMapScale::copy(const QVChannelBase* other, bool copyID)
{
    const bool result = QVChannelScale::copy(other, copyID);
    // For a source of another class, or the object itself, only the base copy runs. The pointers
    // are followed without a test, which relies on both sides having been bound by their
    // constructors.
    if (auto* scale = dynamic_cast<const QVChannelMaterialMapScale*>(other); scale && scale != this) {
        _scaleWithFontSize->copy(scale->_scaleWithFontSize, copyID);
        _basisFontSize->copy(scale->_basisFontSize, copyID);
        _basisScale->copy(scale->_basisScale, copyID);
    }
    return result;
}

void QVChannelMaterialMapScale::setBasisScale(double x, double y)
{
    // The reset has to come first. Otherwise keys of an earlier basis would remain and go on
    // shaping the value at other times.
    _basisScale->reset();
    _basisScale->getX().setValue(kCMTimeZero, x);
    _basisScale->getY().setValue(kCMTimeZero, y);
}
