#include <Talvex/Application/Factories/QVChannelBehavior_Factory.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVChannelBehavior.h>

#include <memory>

QVChannelBehavior_Factory* QVChannelBehavior_Factory::_instance = nullptr;

QVChannelBehavior_Factory::QVChannelBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVBehaviorFactory(classID, parentID, flags, appliesTo), KWSingleton(0)
{
}

QVChannelBehavior_Factory::~QVChannelBehavior_Factory() = default;

KWString QVChannelBehavior_Factory::description() const { return QVLocalizedString("Channel Behavior"); }

KWString QVChannelBehavior_Factory::unlocalizedDescription() const { return "Channel Behavior"; }

KWString QVChannelBehavior_Factory::manufacturer() const { return "Orvane"; }

int QVChannelBehavior_Factory::version() const { return 1; }

int QVChannelBehavior_Factory::revision() const { return 0; }

KWString QVChannelBehavior_Factory::getCategoryName() const { return QVLocalizedString("Parameter Behavior Category"); }

KWString QVChannelBehavior_Factory::getEnglishCategoryName() const { return "Parameter"; }

const char* QVChannelBehavior_Factory::getBundleID() const { return QVTalvexBundleID(); }

KWString QVChannelBehavior_Factory::getIconNameInternal() const
{
    return "M_LayersList_ObjectIconColor-ParameterBehavior";
}

KWString QVChannelBehavior_Factory::getIconNameBWInternal() const
{
    return "M_LayersList_ObjectIconGrey-ParameterBehavior";
}

std::uint32_t QVChannelBehavior_Factory::getIconIDInternal() const { return 11; }

KWString QVChannelBehavior_Factory::getLibraryIconNameInternal() const { return {}; }

QVBehavior* QVChannelBehavior_Factory::createBehavior(const KWString& name, std::uint32_t objectID)
{
    auto behavior = std::make_unique<QVChannelBehavior>(this, name, objectID);
    behavior->finishInitializing();
    return behavior.release();
}

QVBehavior* QVChannelBehavior_Factory::createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags)
{
    auto* original = dynamic_cast<QVChannelBehavior*>(source);
    if (!original)
        return nullptr;
    return new QVChannelBehavior(*original, copyFlags);
}

QVBehavior* QVChannelBehavior_Factory::createBehaviorInstance(QVBehavior*) { return nullptr; }

KWString QVChannelBehavior_Factory::longDescription() const { return QVLocalizedString("Channel Behavior Desc"); }
