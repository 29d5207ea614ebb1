/*
 * Supplies the display texts, the instance pointer and the compiled base template for the audio
 * behavior factory; the creating itself is done by QVBehaviorFactoryT.
 */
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

// Emits the base template's members in this translation unit, where the included header makes
// QVAudioBehavior complete; the factory header only forward-declares it.
template class QVBehaviorFactoryT<QVAudioBehavior, QVChannelBehaviorFactory>;

QVAudioBehavior_Factory* QVAudioBehavior_Factory::_instance = nullptr;

QVAudioBehavior_Factory::QVAudioBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& /*appliesTo*/)
    : QVBehaviorFactoryT(kAudioBehaviorTexts, classID, parentID, flags)
{
}

QVAudioBehavior_Factory::~QVAudioBehavior_Factory() = default;
