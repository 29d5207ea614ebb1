/*
 * Gives the generic behaviour factory the texts, icons and type for retiming behaviours.
 */
#include <Talvex/Application/Factories/QVRetimingBehavior_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Behaviors/QVRetimingBehavior.h>

namespace {

const QVCoreFactoryTexts kRetimingBehaviorTexts{
    .descriptionKey = "NULL Desc",
    .longDescriptionKey = "NULL Desc",
    .categoryKey = "Retiming Behavior Category",
    .englishCategory = "Retiming",
    .iconName = "M_LayersList_ObjectIconColor-Behavior",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Behavior",
    .iconID = 10,
};

} // namespace

template class QVBehaviorFactoryT<QVRetimingBehavior>;

QVRetimingBehavior_Factory* QVRetimingBehavior_Factory::_instance = nullptr;

// The class ID is taken from the caller, not from kQVRetimingBehaviorClassID. The two must agree,
// or isKindOfClass tests against that constant would miss this factory and those that name it as
// parent.
QVRetimingBehavior_Factory::QVRetimingBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVBehaviorFactoryT(kRetimingBehaviorTexts, classID, parentID, flags, appliesTo)
{
}

QVRetimingBehavior_Factory::~QVRetimingBehavior_Factory() = default;
