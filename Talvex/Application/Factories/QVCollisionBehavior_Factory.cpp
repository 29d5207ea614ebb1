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

QVCollisionBehavior_Factory* QVCollisionBehavior_Factory::_instance = nullptr;

QVCollisionBehavior_Factory::QVCollisionBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVCoreBehaviorFactory<QVBehaviorFactory>(kCollisionBehaviorTexts, classID, parentID, flags, appliesTo)
{
}

QVCollisionBehavior_Factory::~QVCollisionBehavior_Factory() = default;

QVBehavior* QVCollisionBehavior_Factory::createBehavior(const KWString& name, std::uint32_t objectID)
{
    // Simulation behaviours are complete once constructed.
    return new QVCollisionBehavior(this, name, objectID);
}

QVBehavior* QVCollisionBehavior_Factory::createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags)
{
    return QVCopyObject<QVCollisionBehavior>(source, copyFlags);
}
