/*
 * Supplies the texts and constructor of the general simulation behaviour factory and emits its
 * QVBehaviorFactoryT code.
 */
#include <Talvex/Application/Factories/QVSimulationBehavior_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Behaviors/QVSimulationBehavior.h>

namespace {

// Shares its category key and English category with QVSimSystemMoToFoBehavior_Factory, so a change
// of category text belongs in both places. Unlike that factory, it also names layer-list icons.
const QVCoreFactoryTexts kSimulationBehaviorTexts{
    .descriptionKey = "Simulation Behavior",
    .longDescriptionKey = "Simulation Behavior Desc",
    .categoryKey = "Simulations Behavior Category",
    .englishCategory = "Simulations",
    .iconName = "M_LayersList_ObjectIconColor-Behavior",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Behavior",
    .iconID = 10,
};

} // namespace

// With false as the last argument, a new behaviour is returned straight after construction, so its
// constructor must leave it usable.
template class QVBehaviorFactoryT<QVSimulationBehavior, QVBehaviorFactory, false>;

QVSimulationBehavior_Factory* QVSimulationBehavior_Factory::_instance = nullptr;

QVSimulationBehavior_Factory::QVSimulationBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVBehaviorFactoryT(kSimulationBehaviorTexts, classID, parentID, flags, appliesTo)
{
}

QVSimulationBehavior_Factory::~QVSimulationBehavior_Factory() = default;
