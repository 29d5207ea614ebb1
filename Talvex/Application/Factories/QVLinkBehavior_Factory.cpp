#include <Talvex/Application/Factories/QVLinkBehavior_Factory.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVLinkBehavior.h>

#include <memory>

QVLinkBehavior_Factory* QVLinkBehavior_Factory::_instance = nullptr;

QVLinkBehavior_Factory::QVLinkBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& /*appliesTo*/)
    : QVChannelBehaviorFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVLinkBehavior_Factory::~QVLinkBehavior_Factory() = default;

KWString QVLinkBehavior_Factory::description() const { return QVLocalizedString("Link Behavior"); }

KWString QVLinkBehavior_Factory::unlocalizedDescription() const { return "Link Behavior"; }

KWString QVLinkBehavior_Factory::manufacturer() const { return "Orvane"; }

int QVLinkBehavior_Factory::version() const { return 1; }

int QVLinkBehavior_Factory::revision() const { return 0; }

KWString QVLinkBehavior_Factory::getCategoryName() const { return QVLocalizedString("Parameter Behavior Category"); }

KWString QVLinkBehavior_Factory::getEnglishCategoryName() const { return "Parameter"; }

const char* QVLinkBehavior_Factory::getBundleID() const { return QVTalvexBundleID(); }

KWString QVLinkBehavior_Factory::getIconNameInternal() const { return {}; }

KWString QVLinkBehavior_Factory::getIconNameBWInternal() const { return {}; }

std::uint32_t QVLinkBehavior_Factory::getIconIDInternal() const { return 0xFFFFFFFFu; }

KWString QVLinkBehavior_Factory::getLibraryIconNameInternal() const { return {}; }

QVBehavior* QVLinkBehavior_Factory::createBehavior(const KWString& name, std::uint32_t objectID)
{
    auto behavior = std::make_unique<QVLinkBehavior>(this, name, objectID);
    behavior->finishInitializing();
    return behavior.release();
}

QVBehavior* QVLinkBehavior_Factory::createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags)
{
    auto* original = dynamic_cast<QVLinkBehavior*>(source);
    if (!original)
        return nullptr;
    return new QVLinkBehavior(*original, copyFlags);
}

QVBehavior* QVLinkBehavior_Factory::createBehaviorInstance(QVBehavior*) { return nullptr; }

KWString QVLinkBehavior_Factory::longDescription() const { return QVLocalizedString("Link Behavior Desc"); }
