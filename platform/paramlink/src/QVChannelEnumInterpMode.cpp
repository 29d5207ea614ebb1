/*
 * Specialises QVChannelEnum by factory and identity alone; items, tags, images and value lookup
 * are all inherited. Channels built by name use the factory's single instance, while that factory
 * passes itself to the constructor that takes a factory.
 */
#include <paramlink/QVChannelEnumInterpMode.h>

#include <paramlink/QVChannelEnumInterpMode_Factory.h>
#include <paramlink/QVFactoryIDs.h>

const KWUUID QVChannelEnumInterpMode::kFactoryID = QVFactoryIDs::kChannelEnumInterpMode;
const KWUUID QVChannelEnumInterpMode::kFactoryParentID = QVFactoryIDs::kChannelEnum;

QVChannelEnumInterpMode::QVChannelEnumInterpMode(const KWString& items, const KWString& name, QVChannelFolder* parent,
                                                 std::uint32_t id, std::uint64_t flags, const QVChannelImpl* impl,
                                                 const QVChannelInfo* info)
    : QVChannelEnum(items, QVChannelEnumInterpMode_Factory::getInstance(), name, parent, id, flags, impl, info)
{
}

// Delegation installs the items first; the default is then stored as a double and reused as the
// initial value.
QVChannelEnumInterpMode::QVChannelEnumInterpMode(int defaultValue, const KWString& items, const KWString& name,
                                                 QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                                                 const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannelEnumInterpMode(items, name, parent, id, flags, impl, info)
{
    const double value = static_cast<double>(defaultValue);
    setDefaultValue(value);
    setInitialValue(value, false);
}

QVChannelEnumInterpMode::QVChannelEnumInterpMode(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelEnum(factory, name, id)
{
}

QVChannelEnumInterpMode::QVChannelEnumInterpMode(const QVChannelEnumInterpMode& other, QVChannelFolder* parent)
    : QVChannelEnum(other, parent)
{
}

QVChannelEnumInterpMode::~QVChannelEnumInterpMode() = default;

// Without this override, cloning through a base pointer would run QVChannelEnum's version and
// produce a plain QVChannelEnum. The null parent matches what the factory's createChannelCopy
// passes.
QVChannelBase* QVChannelEnumInterpMode::clone() const
{
    return new QVChannelEnumInterpMode(*this, nullptr);
}
