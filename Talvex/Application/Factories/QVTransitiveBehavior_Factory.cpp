/*
 * Supplies the texts and the singleton pointer of the transitive behaviour's factory, whose
 * creating and copying come from QVBehaviorFactoryT.
 */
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

// Emits the template's members here, since their bodies are in QVObjectCopy.h; `false` makes
// createBehavior return the new object without calling finishInitializing.
template class QVBehaviorFactoryT<QVTransitiveBehavior, QVBehaviorFactory, false>;

QVTransitiveBehavior_Factory* QVTransitiveBehavior_Factory::_instance = nullptr;

QVTransitiveBehavior_Factory::QVTransitiveBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVBehaviorFactoryT(kTransitiveBehaviorTexts, classID, parentID, flags, appliesTo)
{
}

QVTransitiveBehavior_Factory::~QVTransitiveBehavior_Factory() = default;
