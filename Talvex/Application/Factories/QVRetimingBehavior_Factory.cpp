#include <Talvex/Application/Factories/QVRetimingBehavior_Factory.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVRetimingBehavior.h>

#include <memory>

QVRetimingBehavior_Factory* QVRetimingBehavior_Factory::_instance = nullptr;

QVRetimingBehavior_Factory::QVRetimingBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVBehaviorFactory(classID, parentID, flags, appliesTo), KWSingleton(0)
{
}

QVRetimingBehavior_Factory::~QVRetimingBehavior_Factory() = default;

KWString QVRetimingBehavior_Factory::description() const { return QVLocalizedString("NULL Desc"); }

KWString QVRetimingBehavior_Factory::unlocalizedDescription() const { return "NULL Desc"; }

KWString QVRetimingBehavior_Factory::manufacturer() const { return "Orvane"; }

int QVRetimingBehavior_Factory::version() const { return 1; }

int QVRetimingBehavior_Factory::revision() const { return 0; }

KWString QVRetimingBehavior_Factory::getCategoryName() const { return QVLocalizedString("Retiming Behavior Category"); }

KWString QVRetimingBehavior_Factory::getEnglishCategoryName() const { return "Retiming"; }

const char* QVRetimingBehavior_Factory::getBundleID() const { return QVTalvexBundleID(); }

KWString QVRetimingBehavior_Factory::getIconNameInternal() const { return "M_LayersList_ObjectIconColor-Behavior"; }

KWString QVRetimingBehavior_Factory::getIconNameBWInternal() const { return "M_LayersList_ObjectIconGrey-Behavior"; }

std::uint32_t QVRetimingBehavior_Factory::getIconIDInternal() const { return 10; }

KWString QVRetimingBehavior_Factory::getLibraryIconNameInternal() const { return {}; }

QVBehavior* QVRetimingBehavior_Factory::createBehavior(const KWString& name, std::uint32_t objectID)
{
    auto behavior = std::make_unique<QVRetimingBehavior>(this, name, objectID);
    behavior->finishInitializing();
    return behavior.release();
}

QVBehavior* QVRetimingBehavior_Factory::createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags)
{
    auto* original = dynamic_cast<QVRetimingBehavior*>(source);
    if (!original)
        return nullptr;
    return new QVRetimingBehavior(*original, copyFlags);
}

QVBehavior* QVRetimingBehavior_Factory::createBehaviorInstance(QVBehavior*) { return nullptr; }

KWString QVRetimingBehavior_Factory::longDescription() const { return QVLocalizedString("NULL Desc"); }
