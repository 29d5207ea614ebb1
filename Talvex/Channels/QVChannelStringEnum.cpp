#include <Talvex/Channels/QVChannelStringEnum.h>

#include <Talvex/Application/Factories/QVChannelStringEnum_Factory.h>

QVChannelStringEnum::QVChannelStringEnum(QVFactory* /*factory*/, const KWString& name, std::uint32_t id)
    : QVChannelEnum(QVChannelStringEnum_Factory::getInstance(), name, id)
{
    saveNames();
}

QVChannelStringEnum::QVChannelStringEnum(const QVChannelStringEnum& other, QVChannelFolder* parent)
    : QVChannelEnum(other, parent), _savedNames(other._savedNames)
{
}

QVChannelStringEnum::~QVChannelStringEnum() = default;

QVChannelBase* QVChannelStringEnum::clone() const
{
    return new QVChannelStringEnum(*this, nullptr);
}

void QVChannelStringEnum::saveNames()
{
    const std::uint32_t count = getNumberOfStrings();
    _savedNames.clear();
    _savedNames.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        _savedNames.push_back(getString(i));
}
