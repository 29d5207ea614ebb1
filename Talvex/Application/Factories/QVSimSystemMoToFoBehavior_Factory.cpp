#include <Talvex/Application/Factories/QVSimSystemMoToFoBehavior_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Behaviors/QVSimSystemMoToFoBehavior.h>

namespace {

const QVCoreFactoryTexts kSimSystemMoToFoBehaviorTexts{
    .descriptionKey = "Sim System Motion To Forces Behavior",
    .longDescriptionKey = "Sim System Motion To Forces Behavior Desc",
    .categoryKey = "Simulations Behavior Category",
    .englishCategory = "Simulations",
};

} // namespace

QVSimSystemMoToFoBehavior_Factory* QVSimSystemMoToFoBehavior_Factory::_instance = nullptr;

QVSimSystemMoToFoBehavior_Factory::QVSimSystemMoToFoBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVCoreBehaviorFactory<QVBehaviorFactory>(kSimSystemMoToFoBehaviorTexts, classID, parentID, flags, appliesTo)
{
}

QVSimSystemMoToFoBehavior_Factory::~QVSimSystemMoToFoBehavior_Factory() = default;

QVBehavior* QVSimSystemMoToFoBehavior_Factory::createBehavior(const KWString& name, std::uint32_t objectID)
{
    // Simulation behaviours are complete once constructed.
    return new QVSimSystemMoToFoBehavior(this, name, objectID);
}

QVBehavior* QVSimSystemMoToFoBehavior_Factory::createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags)
{
    return QVCopyObject<QVSimSystemMoToFoBehavior>(source, copyFlags);
}
