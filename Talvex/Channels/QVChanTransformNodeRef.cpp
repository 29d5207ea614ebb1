#include <Talvex/Channels/QVChanTransformNodeRef.h>

QVChanTransformNodeRef::QVChanTransformNodeRef(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChanSceneNodeRef(factory, name, id)
{
}

QVChanTransformNodeRef::QVChanTransformNodeRef(const QVChanSceneNodeRef& other, QVChannelFolder* parent)
    : QVChanSceneNodeRef(other, parent)
{
}

QVChanTransformNodeRef::~QVChanTransformNodeRef() = default;

QVChannelBase* QVChanTransformNodeRef::clone() const
{
    return new QVChanTransformNodeRef(*this, nullptr);
}
