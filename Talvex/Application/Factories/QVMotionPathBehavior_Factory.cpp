/*
 * Gives the generic behaviour factory the texts, icons and type it needs to offer motion path
 * behaviours.
 */
#include <Talvex/Application/Factories/QVMotionPathBehavior_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Behaviors/QVMotionPathBehavior.h>

namespace {

// Static storage keeps these texts alive for as long as a factory may use them. Designated
// initializers must stay in the order of the struct's fields.
const QVCoreFactoryTexts kMotionPathBehaviorTexts{
    .descriptionKey = "Motion Path Behavior",
    .longDescriptionKey = "Motion Path Behavior Desc",
    .categoryKey = "Basic Motion Behavior Category",
    .englishCategory = "Basic Motion",
    .iconName = "M_LayersList_ObjectIconColor-Behavior",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Behavior",
    .iconID = 10,
};

} // namespace

// Emits the base template's members here, where the included header makes the behaviour type
// complete.
template class QVBehaviorFactoryT<QVMotionPathBehavior>;

QVMotionPathBehavior_Factory* QVMotionPathBehavior_Factory::_instance = nullptr;

QVMotionPathBehavior_Factory::QVMotionPathBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVBehaviorFactoryT(kMotionPathBehaviorTexts, classID, parentID, flags, appliesTo)
{
}

QVMotionPathBehavior_Factory::~QVMotionPathBehavior_Factory() = default;
