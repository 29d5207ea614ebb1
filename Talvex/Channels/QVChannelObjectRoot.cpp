#include <Talvex/Channels/QVChannelObjectRoot.h>

QVChannelObjectRoot::QVChannelObjectRoot(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelObjectRootBase(factory, name, id)
{
}

QVChannelObjectRoot::QVChannelObjectRoot(const QVChannelObjectRoot& other, QVChannelFolder* parent)
    : QVChannelObjectRootBase(other, parent)
{
}

QVChannelObjectRoot::~QVChannelObjectRoot() = default;

QVChannelBase* QVChannelObjectRoot::clone() const
{
    return new QVChannelObjectRoot(*this, nullptr);
}
