#include <Talvex/Application/Factories/QVAudioBehavior_Factory.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVAudioBehavior.h>

#include <memory>

QVAudioBehavior_Factory* QVAudioBehavior_Factory::_instance = nullptr;

QVAudioBehavior_Factory::QVAudioBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& /*appliesTo*/)
    : QVChannelBehaviorFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVAudioBehavior_Factory::~QVAudioBehavior_Factory() = default;

KWString QVAudioBehavior_Factory::description() const { return QVLocalizedString("Audio Behavior"); }

KWString QVAudioBehavior_Factory::unlocalizedDescription() const { return "Audio Behavior"; }

KWString QVAudioBehavior_Factory::manufacturer() const { return "Orvane"; }

int QVAudioBehavior_Factory::version() const { return 1; }

int QVAudioBehavior_Factory::revision() const { return 0; }

KWString QVAudioBehavior_Factory::getCategoryName() const { return QVLocalizedString("Parameter Behavior Category"); }

KWString QVAudioBehavior_Factory::getEnglishCategoryName() const { return "Parameter"; }

const char* QVAudioBehavior_Factory::getBundleID() const { return QVTalvexBundleID(); }

KWString QVAudioBehavior_Factory::getIconNameInternal() const { return {}; }

KWString QVAudioBehavior_Factory::getIconNameBWInternal() const { return {}; }

std::uint32_t QVAudioBehavior_Factory::getIconIDInternal() const { return 0xFFFFFFFFu; }

KWString QVAudioBehavior_Factory::getLibraryIconNameInternal() const { return {}; }

QVBehavior* QVAudioBehavior_Factory::createBehavior(const KWString& name, std::uint32_t objectID)
{
    auto behavior = std::make_unique<QVAudioBehavior>(this, name, objectID);
    behavior->finishInitializing();
    return behavior.release();
}

QVBehavior* QVAudioBehavior_Factory::createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags)
{
    auto* original = dynamic_cast<QVAudioBehavior*>(source);
    if (!original)
        return nullptr;
    return new QVAudioBehavior(*original, copyFlags);
}

QVBehavior* QVAudioBehavior_Factory::createBehaviorInstance(QVBehavior*) { return nullptr; }

KWString QVAudioBehavior_Factory::longDescription() const { return QVLocalizedString("Audio Behavior Desc"); }
