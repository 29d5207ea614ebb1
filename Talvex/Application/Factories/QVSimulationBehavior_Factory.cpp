#include <Talvex/Application/Factories/QVSimulationBehavior_Factory.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVSimulationBehavior.h>

QVSimulationBehavior_Factory* QVSimulationBehavior_Factory::_instance = nullptr;

QVSimulationBehavior_Factory::QVSimulationBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVBehaviorFactory(classID, parentID, flags, appliesTo), KWSingleton(0)
{
}

QVSimulationBehavior_Factory::~QVSimulationBehavior_Factory() = default;

KWString QVSimulationBehavior_Factory::description() const { return QVLocalizedString("Simulation Behavior"); }

KWString QVSimulationBehavior_Factory::unlocalizedDescription() const { return "Simulation Behavior"; }

KWString QVSimulationBehavior_Factory::manufacturer() const { return "Orvane"; }

int QVSimulationBehavior_Factory::version() const { return 1; }

int QVSimulationBehavior_Factory::revision() const { return 0; }

KWString QVSimulationBehavior_Factory::getCategoryName() const
{
    return QVLocalizedString("Simulations Behavior Category");
}

KWString QVSimulationBehavior_Factory::getEnglishCategoryName() const { return "Simulations"; }

const char* QVSimulationBehavior_Factory::getBundleID() const { return QVTalvexBundleID(); }

KWString QVSimulationBehavior_Factory::getIconNameInternal() const { return "M_LayersList_ObjectIconColor-Behavior"; }

KWString QVSimulationBehavior_Factory::getIconNameBWInternal() const { return "M_LayersList_ObjectIconGrey-Behavior"; }

std::uint32_t QVSimulationBehavior_Factory::getIconIDInternal() const { return 10; }

KWString QVSimulationBehavior_Factory::getLibraryIconNameInternal() const { return {}; }

QVBehavior* QVSimulationBehavior_Factory::createBehavior(const KWString& name, std::uint32_t objectID)
{
    // Simulation behaviours are complete once constructed.
    return new QVSimulationBehavior(this, name, objectID);
}

QVBehavior* QVSimulationBehavior_Factory::createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags)
{
    auto* original = dynamic_cast<QVSimulationBehavior*>(source);
    if (!original)
        return nullptr;
    return new QVSimulationBehavior(*original, copyFlags);
}

QVBehavior* QVSimulationBehavior_Factory::createBehaviorInstance(QVBehavior*) { return nullptr; }

KWString QVSimulationBehavior_Factory::longDescription() const { return QVLocalizedString("Simulation Behavior Desc"); }
