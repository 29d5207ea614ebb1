#include <Talvex/Channels/QVChanObjectManipRef.h>

#include <Talvex/Application/QVObjectManipulator.h>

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

std::uint32_t QVChanObjectManipRef::getObjectID() const { return getValueAsUint(kCMTimeZero); }

bool QVChanObjectManipRef::canReferenceObject(const QVObjectManipulator* object) const
{
    if (object == nullptr)
        return false;
    const QVObjectManipulator* owner = getObjectManipulator();
    const QVManipulatorScene* ownerScene = owner != nullptr ? owner->getScene() : nullptr;
    if (ownerScene != object->getScene())
        return false;
    return owner == nullptr || owner->canChanRefBeSetTo(this, object);
}
