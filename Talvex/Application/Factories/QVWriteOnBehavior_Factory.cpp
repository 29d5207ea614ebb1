/*
 * Supplies the texts, icon entries and singleton pointer of the write-on behaviour's factory,
 * whose creating and copying come from QVBehaviorFactoryT.
 */
#include <Talvex/Application/Factories/QVWriteOnBehavior_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Behaviors/QVWriteOnBehavior.h>

namespace {

const QVCoreFactoryTexts kWriteOnBehaviorTexts{
    .descriptionKey = "Write On Behavior",
    .longDescriptionKey = "Write On Behavior Desc",
    .categoryKey = "Shape Behavior Category",
    .englishCategory = "Shape",
    .iconName = "M_LayersList_ObjectIconColor-Behavior",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Behavior",
    .iconID = 10,
};

} // namespace

// createBehavior here goes through QVMakeFinished, so a throwing finishInitializing does not leak
// the object; createBehaviorCopy makes its copy without that step.
template class QVBehaviorFactoryT<QVWriteOnBehavior>;

QVWriteOnBehavior_Factory* QVWriteOnBehavior_Factory::_instance = nullptr;

QVWriteOnBehavior_Factory::QVWriteOnBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVBehaviorFactoryT(kWriteOnBehaviorTexts, classID, parentID, flags, appliesTo)
{
}

QVWriteOnBehavior_Factory::~QVWriteOnBehavior_Factory() = default;
