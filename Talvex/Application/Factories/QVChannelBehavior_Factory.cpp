/*
 * Binds the channel behaviour type to the generic behaviour factory by supplying its texts, icons
 * and template instantiation.
 */
#include <Talvex/Application/Factories/QVChannelBehavior_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Behaviors/QVChannelBehavior.h>

namespace {

// Designated initialisers must follow the member order of QVCoreFactoryTexts.
const QVCoreFactoryTexts kChannelBehaviorTexts{
    .descriptionKey = "Channel Behavior",
    .longDescriptionKey = "Channel Behavior Desc",
    .categoryKey = "Parameter Behavior Category",
    .englishCategory = "Parameter",
    .iconName = "M_LayersList_ObjectIconColor-ParameterBehavior",
    .iconNameBW = "M_LayersList_ObjectIconGrey-ParameterBehavior",
    .iconID = 11,
};

} // namespace

// Emits the template's members here, which needs the complete behaviour type included above.
template class QVBehaviorFactoryT<QVChannelBehavior>;

QVChannelBehavior_Factory* QVChannelBehavior_Factory::_instance = nullptr;

// Only the texts are fixed here; appliesTo passes through with the ids.
QVChannelBehavior_Factory::QVChannelBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVBehaviorFactoryT(kChannelBehaviorTexts, classID, parentID, flags, appliesTo)
{
}

QVChannelBehavior_Factory::~QVChannelBehavior_Factory() = default;
