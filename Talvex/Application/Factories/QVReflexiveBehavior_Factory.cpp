#include <Talvex/Application/Factories/QVReflexiveBehavior_Factory.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVReflexiveBehavior.h>

QVReflexiveBehavior_Factory* QVReflexiveBehavior_Factory::_instance = nullptr;

QVReflexiveBehavior_Factory::QVReflexiveBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVBehaviorFactory(classID, parentID, flags, appliesTo), KWSingleton(0)
{
}

QVReflexiveBehavior_Factory::~QVReflexiveBehavior_Factory() = default;

KWString QVReflexiveBehavior_Factory::description() const { return QVLocalizedString("Reflexive Behavior"); }

KWString QVReflexiveBehavior_Factory::unlocalizedDescription() const { return "Reflexive Behavior"; }

KWString QVReflexiveBehavior_Factory::manufacturer() const { return "Orvane"; }

int QVReflexiveBehavior_Factory::version() const { return 1; }

int QVReflexiveBehavior_Factory::revision() const { return 0; }

KWString QVReflexiveBehavior_Factory::getCategoryName() const
{
    return QVLocalizedString("Simulations Behavior Category");
}

KWString QVReflexiveBehavior_Factory::getEnglishCategoryName() const { return "Simulations"; }

const char* QVReflexiveBehavior_Factory::getBundleID() const { return QVTalvexBundleID(); }

KWString QVReflexiveBehavior_Factory::getIconNameInternal() const { return {}; }

KWString QVReflexiveBehavior_Factory::getIconNameBWInternal() const { return {}; }

std::uint32_t QVReflexiveBehavior_Factory::getIconIDInternal() const { return 0xFFFFFFFFu; }

KWString QVReflexiveBehavior_Factory::getLibraryIconNameInternal() const { return {}; }

QVBehavior* QVReflexiveBehavior_Factory::createBehavior(const KWString& name, std::uint32_t objectID)
{
    // Simulation behaviours are complete once constructed.
    return new QVReflexiveBehavior(this, name, objectID);
}

QVBehavior* QVReflexiveBehavior_Factory::createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags)
{
    auto* original = dynamic_cast<QVReflexiveBehavior*>(source);
    if (!original)
        return nullptr;
    return new QVReflexiveBehavior(*original, copyFlags);
}

QVBehavior* QVReflexiveBehavior_Factory::createBehaviorInstance(QVBehavior*) { return nullptr; }

KWString QVReflexiveBehavior_Factory::longDescription() const { return QVLocalizedString("Reflexive Behavior Desc"); }
