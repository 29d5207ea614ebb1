#include <Talvex/Channels/QVChannelBehaviorRoot.h>

QVChannelBehaviorRoot::QVChannelBehaviorRoot(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelObjectRoot(factory, name, id)
{
}

QVChannelBehaviorRoot::QVChannelBehaviorRoot(const QVChannelBehaviorRoot& other, QVChannelFolder* parent)
    : QVChannelObjectRoot(other, parent)
{
}

QVChannelBehaviorRoot::~QVChannelBehaviorRoot() = default;

QVChannelBase* QVChannelBehaviorRoot::clone() const
{
    return new QVChannelBehaviorRoot(*this, nullptr);
}
