/*
 * Bundles four sub-channels, left, right, bottom and top, into one compound parameter that is read
 * and written as a unit. The channels are plain members naming this object as their parent, so
 * they live exactly as long as it does. Reading and writing pass one time to the four in turn, and
 * nothing here relates the edges to one another, so a left value beyond the right one goes through
 * unchanged.
 */
#include <paramlink/QVChannelCrop.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactoryIDs.h>

const KWUUID QVChannelCrop::kFactoryID = QVFactoryIDs::kChannelCrop;
const KWUUID QVChannelCrop::kFactoryParentID = QVFactoryIDs::kCompoundChannel;

QVChannelFactory* getQVChannelCrop_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelCrop>::getInstance();
}

QVChannelCrop::QVChannelCrop(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                             std::uint32_t components, const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannelCrop(getQVChannelCrop_FactoryBase(), name, parent, id, flags, components, impl, info)
{
}

// The components argument is ignored: the four channels are made in any case, and they share the
// same impl and info.
QVChannelCrop::QVChannelCrop(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                             std::uint64_t flags, std::uint32_t /*components*/, const QVChannelImpl* impl,
                             const QVChannelInfo* info)
    : QVCompoundChannel(factory, name, parent, id, flags),
      _left("Left", this, kLeftID, kQVChannelFlagSubChannel, impl, info),
      _right("Right", this, kRightID, kQVChannelFlagSubChannel, impl, info),
      _bottom("Bottom", this, kBottomID, kQVChannelFlagSubChannel, impl, info),
      _top("Top", this, kTopID, kQVChannelFlagSubChannel, impl, info)
{
}

QVChannelCrop::QVChannelCrop(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelCrop(factory, name, nullptr, id, 0)
{
}

// Each channel is copied by hand so that its parent is the new object and not the one copied from.
QVChannelCrop::QVChannelCrop(const QVChannelCrop& other, QVChannelFolder* parent)
    : QVCompoundChannel(other, parent),
      _left(other._left, this),
      _right(other._right, this),
      _bottom(other._bottom, this),
      _top(other._top, this)
{
}

QVChannelCrop::~QVChannelCrop() = default;

// The copy has no parent yet; the caller receives it and has to place it.
QVChannelBase* QVChannelCrop::clone() const
{
    return new QVChannelCrop(*this, nullptr);
}

void QVChannelCrop::getValue(const CMTime& t, double& left, double& right, double& bottom, double& top,
                             double evalArg) const
{
    left = _left.getValueAsDouble(t, evalArg);
    right = _right.getValueAsDouble(t, evalArg);
    bottom = _bottom.getValueAsDouble(t, evalArg);
    top = _top.getValueAsDouble(t, evalArg);
}

void QVChannelCrop::setValue(const CMTime& t, double left, double right, double bottom, double top, bool userEdit)
{
    _left.setValue(t, left, userEdit);
    _right.setValue(t, right, userEdit);
    _bottom.setValue(t, bottom, userEdit);
    _top.setValue(t, top, userEdit);
}
