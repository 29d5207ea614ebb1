#include <Talvex/Application/Factories/QVSimSystemMoToFoBehavior_Factory.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVSimSystemMoToFoBehavior.h>

QVSimSystemMoToFoBehavior_Factory* QVSimSystemMoToFoBehavior_Factory::_instance = nullptr;

QVSimSystemMoToFoBehavior_Factory::QVSimSystemMoToFoBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVBehaviorFactory(classID, parentID, flags, appliesTo), KWSingleton(0)
{
}

QVSimSystemMoToFoBehavior_Factory::~QVSimSystemMoToFoBehavior_Factory() = default;

KWString QVSimSystemMoToFoBehavior_Factory::description() const
{
    return QVLocalizedString("Sim System Motion To Forces Behavior");
}

KWString QVSimSystemMoToFoBehavior_Factory::unlocalizedDescription() const
{
    return "Sim System Motion To Forces Behavior";
}

KWString QVSimSystemMoToFoBehavior_Factory::manufacturer() const { return "Orvane"; }

int QVSimSystemMoToFoBehavior_Factory::version() const { return 1; }

int QVSimSystemMoToFoBehavior_Factory::revision() const { return 0; }

KWString QVSimSystemMoToFoBehavior_Factory::getCategoryName() const
{
    return QVLocalizedString("Simulations Behavior Category");
}

KWString QVSimSystemMoToFoBehavior_Factory::getEnglishCategoryName() const { return "Simulations"; }

const char* QVSimSystemMoToFoBehavior_Factory::getBundleID() const { return QVTalvexBundleID(); }

KWString QVSimSystemMoToFoBehavior_Factory::getIconNameInternal() const { return {}; }

KWString QVSimSystemMoToFoBehavior_Factory::getIconNameBWInternal() const { return {}; }

std::uint32_t QVSimSystemMoToFoBehavior_Factory::getIconIDInternal() const { return 0xFFFFFFFFu; }

KWString QVSimSystemMoToFoBehavior_Factory::getLibraryIconNameInternal() const { return {}; }

QVBehavior* QVSimSystemMoToFoBehavior_Factory::createBehavior(const KWString& name, std::uint32_t objectID)
{
    // Simulation behaviours are complete once constructed.
    return new QVSimSystemMoToFoBehavior(this, name, objectID);
}

QVBehavior* QVSimSystemMoToFoBehavior_Factory::createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags)
{
    auto* original = dynamic_cast<QVSimSystemMoToFoBehavior*>(source);
    if (!original)
        return nullptr;
    return new QVSimSystemMoToFoBehavior(*original, copyFlags);
}

QVBehavior* QVSimSystemMoToFoBehavior_Factory::createBehaviorInstance(QVBehavior*) { return nullptr; }

KWString QVSimSystemMoToFoBehavior_Factory::longDescription() const
{
    return QVLocalizedString("Sim System Motion To Forces Behavior Desc");
}
