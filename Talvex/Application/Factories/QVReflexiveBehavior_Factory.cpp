#include <Talvex/Application/Factories/QVReflexiveBehavior_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Behaviors/QVReflexiveBehavior.h>

namespace {

const QVCoreFactoryTexts kReflexiveBehaviorTexts{
    .descriptionKey = "Reflexive Behavior",
    .longDescriptionKey = "Reflexive Behavior Desc",
    .categoryKey = "Simulations Behavior Category",
    .englishCategory = "Simulations",
};

} // namespace

QVReflexiveBehavior_Factory* QVReflexiveBehavior_Factory::_instance = nullptr;

QVReflexiveBehavior_Factory::QVReflexiveBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVCoreBehaviorFactory<QVBehaviorFactory>(kReflexiveBehaviorTexts, classID, parentID, flags, appliesTo)
{
}

QVReflexiveBehavior_Factory::~QVReflexiveBehavior_Factory() = default;

QVBehavior* QVReflexiveBehavior_Factory::createBehavior(const KWString& name, std::uint32_t objectID)
{
    // Simulation behaviours are complete once constructed.
    return new QVReflexiveBehavior(this, name, objectID);
}

QVBehavior* QVReflexiveBehavior_Factory::createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags)
{
    return QVCopyObject<QVReflexiveBehavior>(source, copyFlags);
}
