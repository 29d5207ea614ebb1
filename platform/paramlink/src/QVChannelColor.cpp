/*
 * Extends the red, green and blue colour channel with a stored alpha child. The base class passes
 * alpha through getAlphaValue, setAlphaValue and setDefaultAlpha, and this class redefines those
 * three to work on the child. Colour space and intensity handling stay in the base.
 */
#include <paramlink/QVChannelColor.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVFactoryIDs.h>

const KWUUID QVChannelColor::kFactoryID = QVFactoryIDs::kChannelColor;
const KWUUID QVChannelColor::kFactoryParentID = QVFactoryIDs::kChannelColorNoAlpha;

QVChannelFactory* getQVChannelColor_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelColor>::getInstance();
}

// Made once by whichever thread asks first, never freed.
const QVChannelInfo* QVChannelColor::getSharedAlphaInfo()
{
    static const QVChannelInfo* const info = new QVChannelInfo(0, 1, 0.01, 0.001, 1, "");
    return info;
}

QVChannelColor::QVChannelColor(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                               std::uint32_t components, const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannelColor(getQVChannelColor_FactoryBase(), name, parent, id, flags, components, impl, info)
{
}

// The impl and info arguments reach only the base and its colour components. Alpha takes the
// shared unit record, built around 1 and also used for intensity, with its own info record.
QVChannelColor::QVChannelColor(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                               std::uint64_t flags, std::uint32_t components, const QVChannelImpl* impl,
                               const QVChannelInfo* info)
    : QVChannelColorNoAlpha(factory, name, parent, id, flags, components, impl, info),
      _alpha("Alpha", this, kAlphaID, kQVChannelFlagSubChannel, getSharedUnitImpl(), getSharedAlphaInfo())
{
}

QVChannelColor::QVChannelColor(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelColor(factory, name, nullptr, id, 0)
{
}

// The alpha child is copied with this as its parent, not the other channel.
QVChannelColor::QVChannelColor(const QVChannelColor& other, QVChannelFolder* parent)
    : QVChannelColorNoAlpha(other, parent),
      _alpha(other._alpha, this)
{
}

QVChannelColor::~QVChannelColor() = default;

QVChannelBase* QVChannelColor::clone() const
{
    return new QVChannelColor(*this, nullptr);
}

// Alpha is returned as stored; intensity does not scale it.
double QVChannelColor::getAlphaValue(const CMTime& t, double evalArg) const
{
    return _alpha.getValueAsDouble(t, evalArg);
}

void QVChannelColor::setAlphaValue(const CMTime& t, double alpha, bool userEdit)
{
    _alpha.setValue(t, alpha, userEdit);
}

// Changes the default only and writes no value at any time.
void QVChannelColor::setDefaultAlpha(double alpha)
{
    _alpha.setDefaultValue(alpha);
}
