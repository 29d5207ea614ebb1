#include <Talvex/Application/Factories/QVRigBehavior_Factory.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVRigBehavior.h>

#include <memory>

QVRigBehavior_Factory* QVRigBehavior_Factory::_instance = nullptr;

QVRigBehavior_Factory::QVRigBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& /*appliesTo*/)
    : QVChannelBehaviorFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVRigBehavior_Factory::~QVRigBehavior_Factory() = default;

KWString QVRigBehavior_Factory::description() const { return QVLocalizedString("Rig Behavior Name"); }

KWString QVRigBehavior_Factory::unlocalizedDescription() const { return "Rig Behavior Name"; }

KWString QVRigBehavior_Factory::manufacturer() const { return "Orvane"; }

int QVRigBehavior_Factory::version() const { return 1; }

int QVRigBehavior_Factory::revision() const { return 0; }

KWString QVRigBehavior_Factory::getCategoryName() const { return QVLocalizedString("Parameter Behavior Category"); }

KWString QVRigBehavior_Factory::getEnglishCategoryName() const { return "Parameter"; }

const char* QVRigBehavior_Factory::getBundleID() const { return QVTalvexBundleID(); }

KWString QVRigBehavior_Factory::getIconNameInternal() const { return {}; }

KWString QVRigBehavior_Factory::getIconNameBWInternal() const { return {}; }

std::uint32_t QVRigBehavior_Factory::getIconIDInternal() const { return 0xFFFFFFFFu; }

KWString QVRigBehavior_Factory::getLibraryIconNameInternal() const { return {}; }

QVBehavior* QVRigBehavior_Factory::createBehavior(const KWString& name, std::uint32_t objectID)
{
    auto behavior = std::make_unique<QVRigBehavior>(this, name, objectID);
    behavior->finishInitializing();
    return behavior.release();
}

QVBehavior* QVRigBehavior_Factory::createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags)
{
    auto* original = dynamic_cast<QVRigBehavior*>(source);
    if (!original)
        return nullptr;
    return new QVRigBehavior(*original, copyFlags);
}

QVBehavior* QVRigBehavior_Factory::createBehaviorInstance(QVBehavior*) { return nullptr; }

KWString QVRigBehavior_Factory::longDescription() const { return QVLocalizedString("Rig Behavior Desc"); }
