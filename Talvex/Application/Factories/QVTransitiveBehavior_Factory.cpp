#include <Talvex/Application/Factories/QVTransitiveBehavior_Factory.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVTransitiveBehavior.h>

QVTransitiveBehavior_Factory* QVTransitiveBehavior_Factory::_instance = nullptr;

QVTransitiveBehavior_Factory::QVTransitiveBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVBehaviorFactory(classID, parentID, flags, appliesTo), KWSingleton(0)
{
}

QVTransitiveBehavior_Factory::~QVTransitiveBehavior_Factory() = default;

KWString QVTransitiveBehavior_Factory::description() const { return QVLocalizedString("Transitive Behavior"); }

KWString QVTransitiveBehavior_Factory::unlocalizedDescription() const { return "Transitive Behavior"; }

KWString QVTransitiveBehavior_Factory::manufacturer() const { return "Orvane"; }

int QVTransitiveBehavior_Factory::version() const { return 1; }

int QVTransitiveBehavior_Factory::revision() const { return 0; }

KWString QVTransitiveBehavior_Factory::getCategoryName() const
{
    return QVLocalizedString("Simulations Behavior Category");
}

KWString QVTransitiveBehavior_Factory::getEnglishCategoryName() const { return "Simulations"; }

const char* QVTransitiveBehavior_Factory::getBundleID() const { return QVTalvexBundleID(); }

KWString QVTransitiveBehavior_Factory::getIconNameInternal() const { return {}; }

KWString QVTransitiveBehavior_Factory::getIconNameBWInternal() const { return {}; }

std::uint32_t QVTransitiveBehavior_Factory::getIconIDInternal() const { return 0xFFFFFFFFu; }

KWString QVTransitiveBehavior_Factory::getLibraryIconNameInternal() const { return {}; }

QVBehavior* QVTransitiveBehavior_Factory::createBehavior(const KWString& name, std::uint32_t objectID)
{
    // Simulation behaviours are complete once constructed.
    return new QVTransitiveBehavior(this, name, objectID);
}

QVBehavior* QVTransitiveBehavior_Factory::createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags)
{
    auto* original = dynamic_cast<QVTransitiveBehavior*>(source);
    if (!original)
        return nullptr;
    return new QVTransitiveBehavior(*original, copyFlags);
}

QVBehavior* QVTransitiveBehavior_Factory::createBehaviorInstance(QVBehavior*) { return nullptr; }

KWString QVTransitiveBehavior_Factory::longDescription() const { return QVLocalizedString("Transitive Behavior Desc"); }
