/*
 * Supplies the texts and constructor of this simulation behaviour factory and emits its
 * QVBehaviorFactoryT code.
 */
#include <Talvex/Application/Factories/QVSimSystemMoToFoBehavior_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Behaviors/QVSimSystemMoToFoBehavior.h>

namespace {

// No icon fields are named, so they keep the defaults of QVCoreFactoryTexts. Fields that are added
// must follow the struct's declaration order, as designated initialisers require.
const QVCoreFactoryTexts kSimSystemMoToFoBehaviorTexts{
    .descriptionKey = "Sim System Motion To Forces Behavior",
    .longDescriptionKey = "Sim System Motion To Forces Behavior Desc",
    .categoryKey = "Simulations Behavior Category",
    .englishCategory = "Simulations",
};

} // namespace

// The final false is what leaves out finishInitializing; change it here and in the header's base
// class together.
template class QVBehaviorFactoryT<QVSimSystemMoToFoBehavior, QVBehaviorFactory, false>;

QVSimSystemMoToFoBehavior_Factory* QVSimSystemMoToFoBehavior_Factory::_instance = nullptr;

QVSimSystemMoToFoBehavior_Factory::QVSimSystemMoToFoBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVBehaviorFactoryT(kSimSystemMoToFoBehaviorTexts, classID, parentID, flags, appliesTo)
{
}

QVSimSystemMoToFoBehavior_Factory::~QVSimSystemMoToFoBehavior_Factory() = default;
