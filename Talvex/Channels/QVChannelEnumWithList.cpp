#include <Talvex/Channels/QVChannelEnumWithList.h>

QVChannelEnumWithList::QVChannelEnumWithList(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelEnum(factory, name, id)
{
}

QVChannelEnumWithList::QVChannelEnumWithList(const QVChannelEnumWithList& other, QVChannelFolder* parent)
    : QVChannelEnum(other, parent)
{
}

QVChannelEnumWithList::~QVChannelEnumWithList() = default;

QVChannelBase* QVChannelEnumWithList::clone() const
{
    return new QVChannelEnumWithList(*this, nullptr);
}
