#include <Talvex/Application/Factories/QVMotionPathBehavior_Factory.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVMotionPathBehavior.h>

#include <memory>

QVMotionPathBehavior_Factory* QVMotionPathBehavior_Factory::_instance = nullptr;

QVMotionPathBehavior_Factory::QVMotionPathBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVBehaviorFactory(classID, parentID, flags, appliesTo), KWSingleton(0)
{
}

QVMotionPathBehavior_Factory::~QVMotionPathBehavior_Factory() = default;

KWString QVMotionPathBehavior_Factory::description() const { return QVLocalizedString("Motion Path Behavior"); }

KWString QVMotionPathBehavior_Factory::unlocalizedDescription() const { return "Motion Path Behavior"; }

KWString QVMotionPathBehavior_Factory::manufacturer() const { return "Orvane"; }

int QVMotionPathBehavior_Factory::version() const { return 1; }

int QVMotionPathBehavior_Factory::revision() const { return 0; }

KWString QVMotionPathBehavior_Factory::getCategoryName() const
{
    return QVLocalizedString("Basic Motion Behavior Category");
}

KWString QVMotionPathBehavior_Factory::getEnglishCategoryName() const { return "Basic Motion"; }

const char* QVMotionPathBehavior_Factory::getBundleID() const { return QVTalvexBundleID(); }

KWString QVMotionPathBehavior_Factory::getIconNameInternal() const { return "M_LayersList_ObjectIconColor-Behavior"; }

KWString QVMotionPathBehavior_Factory::getIconNameBWInternal() const { return "M_LayersList_ObjectIconGrey-Behavior"; }

std::uint32_t QVMotionPathBehavior_Factory::getIconIDInternal() const { return 10; }

KWString QVMotionPathBehavior_Factory::getLibraryIconNameInternal() const { return {}; }

QVBehavior* QVMotionPathBehavior_Factory::createBehavior(const KWString& name, std::uint32_t objectID)
{
    auto behavior = std::make_unique<QVMotionPathBehavior>(this, name, objectID);
    behavior->finishInitializing();
    return behavior.release();
}

QVBehavior* QVMotionPathBehavior_Factory::createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags)
{
    auto* original = dynamic_cast<QVMotionPathBehavior*>(source);
    if (!original)
        return nullptr;
    return new QVMotionPathBehavior(*original, copyFlags);
}

QVBehavior* QVMotionPathBehavior_Factory::createBehaviorInstance(QVBehavior*) { return nullptr; }

KWString QVMotionPathBehavior_Factory::longDescription() const
{
    return QVLocalizedString("Motion Path Behavior Desc");
}
