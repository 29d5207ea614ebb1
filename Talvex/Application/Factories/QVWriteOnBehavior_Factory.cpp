#include <Talvex/Application/Factories/QVWriteOnBehavior_Factory.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVWriteOnBehavior.h>

#include <memory>

QVWriteOnBehavior_Factory* QVWriteOnBehavior_Factory::_instance = nullptr;

QVWriteOnBehavior_Factory::QVWriteOnBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVBehaviorFactory(classID, parentID, flags, appliesTo), KWSingleton(0)
{
}

QVWriteOnBehavior_Factory::~QVWriteOnBehavior_Factory() = default;

KWString QVWriteOnBehavior_Factory::description() const { return QVLocalizedString("Write On Behavior"); }

KWString QVWriteOnBehavior_Factory::unlocalizedDescription() const { return "Write On Behavior"; }

KWString QVWriteOnBehavior_Factory::manufacturer() const { return "Orvane"; }

int QVWriteOnBehavior_Factory::version() const { return 1; }

int QVWriteOnBehavior_Factory::revision() const { return 0; }

KWString QVWriteOnBehavior_Factory::getCategoryName() const { return QVLocalizedString("Shape Behavior Category"); }

KWString QVWriteOnBehavior_Factory::getEnglishCategoryName() const { return "Shape"; }

const char* QVWriteOnBehavior_Factory::getBundleID() const { return QVTalvexBundleID(); }

KWString QVWriteOnBehavior_Factory::getIconNameInternal() const { return "M_LayersList_ObjectIconColor-Behavior"; }

KWString QVWriteOnBehavior_Factory::getIconNameBWInternal() const { return "M_LayersList_ObjectIconGrey-Behavior"; }

std::uint32_t QVWriteOnBehavior_Factory::getIconIDInternal() const { return 10; }

KWString QVWriteOnBehavior_Factory::getLibraryIconNameInternal() const { return {}; }

QVBehavior* QVWriteOnBehavior_Factory::createBehavior(const KWString& name, std::uint32_t objectID)
{
    auto behavior = std::make_unique<QVWriteOnBehavior>(this, name, objectID);
    behavior->finishInitializing();
    return behavior.release();
}

QVBehavior* QVWriteOnBehavior_Factory::createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags)
{
    auto* original = dynamic_cast<QVWriteOnBehavior*>(source);
    if (!original)
        return nullptr;
    return new QVWriteOnBehavior(*original, copyFlags);
}

QVBehavior* QVWriteOnBehavior_Factory::createBehaviorInstance(QVBehavior*) { return nullptr; }

KWString QVWriteOnBehavior_Factory::longDescription() const { return QVLocalizedString("Write On Behavior Desc"); }
