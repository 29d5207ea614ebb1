#include <Talvex/Application/Factories/QVTransitiveBehavior_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Behaviors/QVTransitiveBehavior.h>

namespace {

const QVCoreFactoryTexts kTransitiveBehaviorTexts{
    .descriptionKey = "Transitive Behavior",
    .longDescriptionKey = "Transitive Behavior Desc",
    .categoryKey = "Simulations Behavior Category",
    .englishCategory = "Simulations",
};

} // namespace

QVTransitiveBehavior_Factory* QVTransitiveBehavior_Factory::_instance = nullptr;

QVTransitiveBehavior_Factory::QVTransitiveBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVCoreBehaviorFactory<QVBehaviorFactory>(kTransitiveBehaviorTexts, classID, parentID, flags, appliesTo)
{
}

QVTransitiveBehavior_Factory::~QVTransitiveBehavior_Factory() = default;

QVBehavior* QVTransitiveBehavior_Factory::createBehavior(const KWString& name, std::uint32_t objectID)
{
    // Simulation behaviours are complete once constructed.
    return new QVTransitiveBehavior(this, name, objectID);
}

QVBehavior* QVTransitiveBehavior_Factory::createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags)
{
    return QVCopyObject<QVTransitiveBehavior>(source, copyFlags);
}
