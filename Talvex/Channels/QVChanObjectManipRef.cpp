#include <Talvex/Channels/QVChanObjectManipRef.h>

QVChanObjectManipRef::QVChanObjectManipRef(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannel(factory, name, id, nullptr, nullptr)
{
}

QVChanObjectManipRef::QVChanObjectManipRef(const QVChanObjectManipRef& other, QVChannelFolder* parent)
    : QVChannel(other, parent)
{
}

QVChanObjectManipRef::~QVChanObjectManipRef() = default;

QVChannelBase* QVChanObjectManipRef::clone() const
{
    return new QVChanObjectManipRef(*this, nullptr);
}
