#include <Talvex/Application/Factories/QVMotionToForcesBehavior_Factory.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVMotionToForcesBehavior.h>

QVMotionToForcesBehavior_Factory* QVMotionToForcesBehavior_Factory::_instance = nullptr;

QVMotionToForcesBehavior_Factory::QVMotionToForcesBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVBehaviorFactory(classID, parentID, flags, appliesTo), KWSingleton(0)
{
}

QVMotionToForcesBehavior_Factory::~QVMotionToForcesBehavior_Factory() = default;

KWString QVMotionToForcesBehavior_Factory::description() const
{
    return QVLocalizedString("Motion To Forces Behavior");
}

KWString QVMotionToForcesBehavior_Factory::unlocalizedDescription() const { return "Motion To Forces Behavior"; }

KWString QVMotionToForcesBehavior_Factory::manufacturer() const { return "Orvane"; }

int QVMotionToForcesBehavior_Factory::version() const { return 1; }

int QVMotionToForcesBehavior_Factory::revision() const { return 0; }

KWString QVMotionToForcesBehavior_Factory::getCategoryName() const
{
    return QVLocalizedString("Simulations Behavior Category");
}

KWString QVMotionToForcesBehavior_Factory::getEnglishCategoryName() const { return "Simulations"; }

const char* QVMotionToForcesBehavior_Factory::getBundleID() const { return QVTalvexBundleID(); }

KWString QVMotionToForcesBehavior_Factory::getIconNameInternal() const { return {}; }

KWString QVMotionToForcesBehavior_Factory::getIconNameBWInternal() const { return {}; }

std::uint32_t QVMotionToForcesBehavior_Factory::getIconIDInternal() const { return 0xFFFFFFFFu; }

KWString QVMotionToForcesBehavior_Factory::getLibraryIconNameInternal() const { return {}; }

QVBehavior* QVMotionToForcesBehavior_Factory::createBehavior(const KWString& name, std::uint32_t objectID)
{
    // Simulation behaviours are complete once constructed.
    return new QVMotionToForcesBehavior(this, name, objectID);
}

QVBehavior* QVMotionToForcesBehavior_Factory::createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags)
{
    auto* original = dynamic_cast<QVMotionToForcesBehavior*>(source);
    if (!original)
        return nullptr;
    return new QVMotionToForcesBehavior(*original, copyFlags);
}

QVBehavior* QVMotionToForcesBehavior_Factory::createBehaviorInstance(QVBehavior*) { return nullptr; }

KWString QVMotionToForcesBehavior_Factory::longDescription() const
{
    return QVLocalizedString("Motion To Forces Behavior Desc");
}
