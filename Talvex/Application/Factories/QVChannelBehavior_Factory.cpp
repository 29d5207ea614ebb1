#include <Talvex/Application/Factories/QVChannelBehavior_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Behaviors/QVChannelBehavior.h>

namespace {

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

QVChannelBehavior_Factory* QVChannelBehavior_Factory::_instance = nullptr;

QVChannelBehavior_Factory::QVChannelBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVCoreBehaviorFactory<QVBehaviorFactory>(kChannelBehaviorTexts, classID, parentID, flags, appliesTo)
{
}

QVChannelBehavior_Factory::~QVChannelBehavior_Factory() = default;

QVBehavior* QVChannelBehavior_Factory::createBehavior(const KWString& name, std::uint32_t objectID)
{
    return QVMakeFinished<QVChannelBehavior>(this, name, objectID);
}

QVBehavior* QVChannelBehavior_Factory::createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags)
{
    return QVCopyObject<QVChannelBehavior>(source, copyFlags);
}
