/*
 * Gives a 32-bit unsigned channel its own factory identity as a discrete colour, leaving the
 * handling of values to QVChannelUint32.
 */
#include <paramlink/QVChannelDiscreteColor.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVFactoryIDs.h>

const KWUUID QVChannelDiscreteColor::kFactoryID = QVFactoryIDs::kChannelDiscreteColor;
const KWUUID QVChannelDiscreteColor::kFactoryParentID = QVFactoryIDs::kChannelUint32;

QVChannelFactory* getQVChannelDiscreteColor_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelDiscreteColor>::getInstance();
}

// The base constructor used here takes no parent or flags, so the body applies them. Flags are
// ORed in, which keeps those the base has set: 0x4 already there with 0x1 passed gives 0x5. A null
// parent means the channel is added to no folder.
QVChannelDiscreteColor::QVChannelDiscreteColor(std::uint32_t defaultValue, const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVChannelUint32(getQVChannelDiscreteColor_FactoryBase(), name, id)
{
    setFlags(getFlags() | flags);
    if (parent)
        parent->push_back(this);
    setDefaultValue(defaultValue);
    setInitialValue(defaultValue, false);
}

QVChannelDiscreteColor::QVChannelDiscreteColor(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelUint32(factory, name, id)
{
}

QVChannelDiscreteColor::QVChannelDiscreteColor(const QVChannelDiscreteColor& other, QVChannelFolder* parent)
    : QVChannelUint32(other, parent)
{
}

QVChannelDiscreteColor::~QVChannelDiscreteColor() = default;

QVChannelBase* QVChannelDiscreteColor::clone() const { return new QVChannelDiscreteColor(*this, nullptr); }
