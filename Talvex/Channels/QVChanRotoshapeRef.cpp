#include <Talvex/Channels/QVChanRotoshapeRef.h>

QVChanRotoshapeRef::QVChanRotoshapeRef(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChanSceneNodeRef(factory, name, id)
{
}

QVChanRotoshapeRef::QVChanRotoshapeRef(const QVChanSceneNodeRef& other, QVChannelFolder* parent)
    : QVChanSceneNodeRef(other, parent)
{
}

QVChanRotoshapeRef::~QVChanRotoshapeRef() = default;

QVChannelBase* QVChanRotoshapeRef::clone() const
{
    return new QVChanRotoshapeRef(*this, nullptr);
}
