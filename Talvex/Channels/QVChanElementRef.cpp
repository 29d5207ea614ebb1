#include <Talvex/Channels/QVChanElementRef.h>

QVChanElementRef::QVChanElementRef(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChanSceneNodeRef(factory, name, id)
{
}

QVChanElementRef::QVChanElementRef(const QVChanSceneNodeRef& other, QVChannelFolder* parent)
    : QVChanSceneNodeRef(other, parent)
{
}

QVChanElementRef::~QVChanElementRef() = default;

QVChannelBase* QVChanElementRef::clone() const
{
    return new QVChanElementRef(*this, nullptr);
}
