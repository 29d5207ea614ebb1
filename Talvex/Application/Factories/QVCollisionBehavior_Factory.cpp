#include <Talvex/Application/Factories/QVCollisionBehavior_Factory.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVCollisionBehavior.h>

QVCollisionBehavior_Factory* QVCollisionBehavior_Factory::_instance = nullptr;

QVCollisionBehavior_Factory::QVCollisionBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVBehaviorFactory(classID, parentID, flags, appliesTo), KWSingleton(0)
{
}

QVCollisionBehavior_Factory::~QVCollisionBehavior_Factory() = default;

KWString QVCollisionBehavior_Factory::description() const { return QVLocalizedString("Collision Behavior"); }

KWString QVCollisionBehavior_Factory::unlocalizedDescription() const { return "Collision Behavior"; }

KWString QVCollisionBehavior_Factory::manufacturer() const { return "Orvane"; }

int QVCollisionBehavior_Factory::version() const { return 1; }

int QVCollisionBehavior_Factory::revision() const { return 0; }

KWString QVCollisionBehavior_Factory::getCategoryName() const
{
    return QVLocalizedString("Simulations Behavior Category");
}

KWString QVCollisionBehavior_Factory::getEnglishCategoryName() const { return "Simulations"; }

const char* QVCollisionBehavior_Factory::getBundleID() const { return QVTalvexBundleID(); }

KWString QVCollisionBehavior_Factory::getIconNameInternal() const { return {}; }

KWString QVCollisionBehavior_Factory::getIconNameBWInternal() const { return {}; }

std::uint32_t QVCollisionBehavior_Factory::getIconIDInternal() const { return 0xFFFFFFFFu; }

KWString QVCollisionBehavior_Factory::getLibraryIconNameInternal() const { return {}; }

QVBehavior* QVCollisionBehavior_Factory::createBehavior(const KWString& name, std::uint32_t objectID)
{
    // Simulation behaviours are complete once constructed.
    return new QVCollisionBehavior(this, name, objectID);
}

QVBehavior* QVCollisionBehavior_Factory::createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags)
{
    auto* original = dynamic_cast<QVCollisionBehavior*>(source);
    if (!original)
        return nullptr;
    return new QVCollisionBehavior(*original, copyFlags);
}

QVBehavior* QVCollisionBehavior_Factory::createBehaviorInstance(QVBehavior*) { return nullptr; }

KWString QVCollisionBehavior_Factory::longDescription() const { return QVLocalizedString("Collision Behavior Desc"); }
