#include <Talvex/Application/Factories/QVAudioBehavior_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Behaviors/QVAudioBehavior.h>

namespace {

const QVCoreFactoryTexts kAudioBehaviorTexts{
    .descriptionKey = "Audio Behavior",
    .longDescriptionKey = "Audio Behavior Desc",
    .categoryKey = "Parameter Behavior Category",
    .englishCategory = "Parameter",
};

} // namespace

QVAudioBehavior_Factory* QVAudioBehavior_Factory::_instance = nullptr;

QVAudioBehavior_Factory::QVAudioBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& /*appliesTo*/)
    : QVCoreBehaviorFactory<QVChannelBehaviorFactory>(kAudioBehaviorTexts, classID, parentID, flags)
{
}

QVAudioBehavior_Factory::~QVAudioBehavior_Factory() = default;

QVBehavior* QVAudioBehavior_Factory::createBehavior(const KWString& name, std::uint32_t objectID)
{
    return QVMakeFinished<QVAudioBehavior>(this, name, objectID);
}

QVBehavior* QVAudioBehavior_Factory::createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags)
{
    return QVCopyObject<QVAudioBehavior>(source, copyFlags);
}
