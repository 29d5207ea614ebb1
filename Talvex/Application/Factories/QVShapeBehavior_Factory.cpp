#include <Talvex/Application/Factories/QVShapeBehavior_Factory.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVShapeBehavior.h>

#include <memory>

QVShapeBehavior_Factory* QVShapeBehavior_Factory::_instance = nullptr;

QVShapeBehavior_Factory::QVShapeBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVBehaviorFactory(classID, parentID, flags, appliesTo), KWSingleton(0)
{
}

QVShapeBehavior_Factory::~QVShapeBehavior_Factory() = default;

KWString QVShapeBehavior_Factory::description() const { return QVLocalizedString("Shape Behavior"); }

KWString QVShapeBehavior_Factory::unlocalizedDescription() const { return "Shape Behavior"; }

KWString QVShapeBehavior_Factory::manufacturer() const { return "Orvane"; }

int QVShapeBehavior_Factory::version() const { return 1; }

int QVShapeBehavior_Factory::revision() const { return 0; }

KWString QVShapeBehavior_Factory::getCategoryName() const { return QVLocalizedString("Shape Behavior Category"); }

KWString QVShapeBehavior_Factory::getEnglishCategoryName() const { return "Shape"; }

const char* QVShapeBehavior_Factory::getBundleID() const { return QVTalvexBundleID(); }

KWString QVShapeBehavior_Factory::getIconNameInternal() const { return "M_LayersList_ObjectIconColor-Behavior"; }

KWString QVShapeBehavior_Factory::getIconNameBWInternal() const { return "M_LayersList_ObjectIconGrey-Behavior"; }

std::uint32_t QVShapeBehavior_Factory::getIconIDInternal() const { return 10; }

KWString QVShapeBehavior_Factory::getLibraryIconNameInternal() const { return {}; }

QVBehavior* QVShapeBehavior_Factory::createBehavior(const KWString& name, std::uint32_t objectID)
{
    auto behavior = std::make_unique<QVShapeBehavior>(this, name, objectID);
    behavior->finishInitializing();
    return behavior.release();
}

QVBehavior* QVShapeBehavior_Factory::createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags)
{
    auto* original = dynamic_cast<QVShapeBehavior*>(source);
    if (!original)
        return nullptr;
    return new QVShapeBehavior(*original, copyFlags);
}

QVBehavior* QVShapeBehavior_Factory::createBehaviorInstance(QVBehavior*) { return nullptr; }

KWString QVShapeBehavior_Factory::longDescription() const { return QVLocalizedString("Shape Behavior Desc"); }
