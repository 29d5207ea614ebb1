#include <Talvex/Application/Factories/QVMotionPathBehavior_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Behaviors/QVMotionPathBehavior.h>

namespace {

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

QVMotionPathBehavior_Factory* QVMotionPathBehavior_Factory::_instance = nullptr;

QVMotionPathBehavior_Factory::QVMotionPathBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVCoreBehaviorFactory<QVBehaviorFactory>(kMotionPathBehaviorTexts, classID, parentID, flags, appliesTo)
{
}

QVMotionPathBehavior_Factory::~QVMotionPathBehavior_Factory() = default;

QVBehavior* QVMotionPathBehavior_Factory::createBehavior(const KWString& name, std::uint32_t objectID)
{
    return QVMakeFinished<QVMotionPathBehavior>(this, name, objectID);
}

QVBehavior* QVMotionPathBehavior_Factory::createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags)
{
    return QVCopyObject<QVMotionPathBehavior>(source, copyFlags);
}
