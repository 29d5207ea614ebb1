#include <Talvex/Channels/QVChanElementOrFootageRef.h>

QVChanElementOrFootageRef::QVChanElementOrFootageRef(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChanSceneNodeRef(factory, name, id)
{
}

QVChanElementOrFootageRef::QVChanElementOrFootageRef(const QVChanSceneNodeRef& other, QVChannelFolder* parent)
    : QVChanSceneNodeRef(other, parent)
{
}

QVChanElementOrFootageRef::~QVChanElementOrFootageRef() = default;

QVChannelBase* QVChanElementOrFootageRef::clone() const
{
    return new QVChanElementOrFootageRef(*this, nullptr);
}
