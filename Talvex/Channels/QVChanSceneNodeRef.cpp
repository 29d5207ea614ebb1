#include <Talvex/Channels/QVChanSceneNodeRef.h>

QVChanSceneNodeRef::QVChanSceneNodeRef(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChanObjectManipRef(factory, name, id)
{
}

QVChanSceneNodeRef::QVChanSceneNodeRef(const QVChanSceneNodeRef& other, QVChannelFolder* parent)
    : QVChanObjectManipRef(other, parent)
{
}

QVChanSceneNodeRef::~QVChanSceneNodeRef() = default;

QVChannelBase* QVChanSceneNodeRef::clone() const
{
    return new QVChanSceneNodeRef(*this, nullptr);
}
