/*
 * Gives the generic behaviour factory the texts and type for reflexive behaviours, in the same
 * Simulations category as motion-to-forces.
 */
#include <Talvex/Application/Factories/QVReflexiveBehavior_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Behaviors/QVReflexiveBehavior.h>

namespace {

// The category key and the English name are separate fields; when moving the behaviour to another
// category, change both together.
const QVCoreFactoryTexts kReflexiveBehaviorTexts{
    .descriptionKey = "Reflexive Behavior",
    .longDescriptionKey = "Reflexive Behavior Desc",
    .categoryKey = "Simulations Behavior Category",
    .englishCategory = "Simulations",
};

} // namespace

template class QVBehaviorFactoryT<QVReflexiveBehavior, QVBehaviorFactory, false>;

QVReflexiveBehavior_Factory* QVReflexiveBehavior_Factory::_instance = nullptr;

QVReflexiveBehavior_Factory::QVReflexiveBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVBehaviorFactoryT(kReflexiveBehaviorTexts, classID, parentID, flags, appliesTo)
{
}

QVReflexiveBehavior_Factory::~QVReflexiveBehavior_Factory() = default;
