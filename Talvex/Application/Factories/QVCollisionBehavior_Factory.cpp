#include <Talvex/Application/Factories/QVCollisionBehavior_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Behaviors/QVCollisionBehavior.h>

namespace {

const QVCoreFactoryTexts kCollisionBehaviorTexts{
    .descriptionKey = "Collision Behavior",
    .longDescriptionKey = "Collision Behavior Desc",
    .categoryKey = "Simulations Behavior Category",
    .englishCategory = "Simulations",
};

} // namespace

template class QVBehaviorFactoryT<QVCollisionBehavior, QVBehaviorFactory, false>;

QVCollisionBehavior_Factory* QVCollisionBehavior_Factory::_instance = nullptr;

QVCollisionBehavior_Factory::QVCollisionBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVBehaviorFactoryT(kCollisionBehaviorTexts, classID, parentID, flags, appliesTo)
{
}

QVCollisionBehavior_Factory::~QVCollisionBehavior_Factory() = default;
