#include <Talvex/Channels/QVChannelBehaviorRoot.h>

#include <Talvex/Application/Factories/QVChannelBehaviorRoot_Factory.h>
#include <Talvex/Behaviors/QVBehavior.h>

QVChannelBehaviorRoot::QVChannelBehaviorRoot(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                             std::uint32_t id, std::uint32_t flags)
    : QVChannelObjectRoot(factory, name, parent, id, flags)
{
}

QVChannelBehaviorRoot::QVChannelBehaviorRoot(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                             std::uint32_t flags)
    : QVChannelBehaviorRoot(QVChannelBehaviorRoot_Factory::getInstance(), name, parent, id, flags)
{
}

QVChannelBehaviorRoot::QVChannelBehaviorRoot(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelObjectRoot(factory, name, id)
{
}

QVChannelBehaviorRoot::QVChannelBehaviorRoot(const QVChannelBehaviorRoot& other, QVChannelFolder* parent)
    : QVChannelObjectRoot(other, parent)
{
}

QVChannelBehaviorRoot::~QVChannelBehaviorRoot() = default;

QVChannelBase* QVChannelBehaviorRoot::clone() const { return new QVChannelBehaviorRoot(*this, nullptr); }

bool QVChannelBehaviorRoot::compare(const QVChannelBase* other) const
{
    const auto* root = dynamic_cast<const QVChannelBehaviorRoot*>(other);
    return root != nullptr && root->_behavior == _behavior && QVChannelFolder::compare(other);
}

void QVChannelBehaviorRoot::reset()
{
    if (_behavior != nullptr)
        _behavior->willReset();
    QVChannelObjectRoot::reset();
    if (_behavior != nullptr)
        _behavior->reset();
}

void QVChannelBehaviorRoot::setBehavior(QVBehavior* behavior)
{
    _behavior = behavior;
    setManipulator(behavior);
}
