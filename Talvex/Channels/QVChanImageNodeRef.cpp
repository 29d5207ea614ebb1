#include <Talvex/Channels/QVChanImageNodeRef.h>

QVChanImageNodeRef::QVChanImageNodeRef(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChanSceneNodeRef(factory, name, id)
{
}

QVChanImageNodeRef::QVChanImageNodeRef(const QVChanSceneNodeRef& other, QVChannelFolder* parent)
    : QVChanSceneNodeRef(other, parent)
{
}

QVChanImageNodeRef::~QVChanImageNodeRef() = default;

QVChannelBase* QVChanImageNodeRef::clone() const
{
    return new QVChanImageNodeRef(*this, nullptr);
}
