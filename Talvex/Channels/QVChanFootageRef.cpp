#include <Talvex/Channels/QVChanFootageRef.h>

QVChanFootageRef::QVChanFootageRef(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChanSceneNodeRef(factory, name, id)
{
}

QVChanFootageRef::QVChanFootageRef(const QVChanSceneNodeRef& other, QVChannelFolder* parent)
    : QVChanSceneNodeRef(other, parent)
{
}

QVChanFootageRef::~QVChanFootageRef() = default;

QVChannelBase* QVChanFootageRef::clone() const
{
    return new QVChanFootageRef(*this, nullptr);
}
