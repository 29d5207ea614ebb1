/*
 * Supplies the texts and constructor of the single-channel behaviour factory and emits its
 * QVBehaviorFactoryT code.
 */
#include <Talvex/Application/Factories/QVSingleChannelBehavior_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Behaviors/QVSingleChannelBehavior.h>

namespace {

// Uses the same "Parameter" category as the rig behaviour factory, but adds a library icon.
const QVCoreFactoryTexts kSingleChannelBehaviorTexts{
    .descriptionKey = "Single Channel Behavior",
    .longDescriptionKey = "Single Channel Behavior Desc",
    .categoryKey = "Parameter Behavior Category",
    .englishCategory = "Parameter",
    .libraryIconName = "M_Library_ParameterBehavior_Icon",
};

} // namespace

// Takes the template's default base, whereas the rig behaviour factory, in the same category,
// names QVChannelBehaviorFactory explicitly.
template class QVBehaviorFactoryT<QVSingleChannelBehavior>;

QVSingleChannelBehavior_Factory* QVSingleChannelBehavior_Factory::_instance = nullptr;

QVSingleChannelBehavior_Factory::QVSingleChannelBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVBehaviorFactoryT(kSingleChannelBehaviorTexts, classID, parentID, flags, appliesTo)
{
}

QVSingleChannelBehavior_Factory::~QVSingleChannelBehavior_Factory() = default;
