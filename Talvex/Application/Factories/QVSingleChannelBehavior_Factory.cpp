#include <Talvex/Application/Factories/QVSingleChannelBehavior_Factory.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVSingleChannelBehavior.h>

#include <memory>

QVSingleChannelBehavior_Factory* QVSingleChannelBehavior_Factory::_instance = nullptr;

QVSingleChannelBehavior_Factory::QVSingleChannelBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVBehaviorFactory(classID, parentID, flags, appliesTo), KWSingleton(0)
{
}

QVSingleChannelBehavior_Factory::~QVSingleChannelBehavior_Factory() = default;

KWString QVSingleChannelBehavior_Factory::description() const { return QVLocalizedString("Single Channel Behavior"); }

KWString QVSingleChannelBehavior_Factory::unlocalizedDescription() const { return "Single Channel Behavior"; }

KWString QVSingleChannelBehavior_Factory::manufacturer() const { return "Orvane"; }

int QVSingleChannelBehavior_Factory::version() const { return 1; }

int QVSingleChannelBehavior_Factory::revision() const { return 0; }

KWString QVSingleChannelBehavior_Factory::getCategoryName() const
{
    return QVLocalizedString("Parameter Behavior Category");
}

KWString QVSingleChannelBehavior_Factory::getEnglishCategoryName() const { return "Parameter"; }

const char* QVSingleChannelBehavior_Factory::getBundleID() const { return QVTalvexBundleID(); }

KWString QVSingleChannelBehavior_Factory::getIconNameInternal() const { return {}; }

KWString QVSingleChannelBehavior_Factory::getIconNameBWInternal() const { return {}; }

std::uint32_t QVSingleChannelBehavior_Factory::getIconIDInternal() const { return 0xFFFFFFFFu; }

KWString QVSingleChannelBehavior_Factory::getLibraryIconNameInternal() const
{
    return "M_Library_ParameterBehavior_Icon";
}

QVBehavior* QVSingleChannelBehavior_Factory::createBehavior(const KWString& name, std::uint32_t objectID)
{
    auto behavior = std::make_unique<QVSingleChannelBehavior>(this, name, objectID);
    behavior->finishInitializing();
    return behavior.release();
}

QVBehavior* QVSingleChannelBehavior_Factory::createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags)
{
    auto* original = dynamic_cast<QVSingleChannelBehavior*>(source);
    if (!original)
        return nullptr;
    return new QVSingleChannelBehavior(*original, copyFlags);
}

QVBehavior* QVSingleChannelBehavior_Factory::createBehaviorInstance(QVBehavior*) { return nullptr; }

KWString QVSingleChannelBehavior_Factory::longDescription() const
{
    return QVLocalizedString("Single Channel Behavior Desc");
}
