#include <Talvex/Application/Factories/QVNULLBehavior_Factory.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVNULLBehavior.h>

#include <memory>

QVNULLBehavior_Factory* QVNULLBehavior_Factory::_instance = nullptr;

QVNULLBehavior_Factory::QVNULLBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVBehaviorFactory(classID, parentID, flags, appliesTo), KWSingleton(0)
{
}

QVNULLBehavior_Factory::~QVNULLBehavior_Factory() = default;

KWString QVNULLBehavior_Factory::description() const { return QVLocalizedString("NULL"); }

KWString QVNULLBehavior_Factory::unlocalizedDescription() const { return "NULL"; }

KWString QVNULLBehavior_Factory::manufacturer() const { return "Orvane"; }

int QVNULLBehavior_Factory::version() const { return 1; }

int QVNULLBehavior_Factory::revision() const { return 0; }

KWString QVNULLBehavior_Factory::getCategoryName() const { return QVLocalizedString("Nothing"); }

KWString QVNULLBehavior_Factory::getEnglishCategoryName() const { return "Nothing"; }

const char* QVNULLBehavior_Factory::getBundleID() const { return QVTalvexBundleID(); }

KWString QVNULLBehavior_Factory::getIconNameInternal() const { return {}; }

KWString QVNULLBehavior_Factory::getIconNameBWInternal() const { return {}; }

std::uint32_t QVNULLBehavior_Factory::getIconIDInternal() const { return 0xFFFFFFFFu; }

KWString QVNULLBehavior_Factory::getLibraryIconNameInternal() const { return {}; }

QVBehavior* QVNULLBehavior_Factory::createBehavior(const KWString& name, std::uint32_t objectID)
{
    auto behavior = std::make_unique<QVNULLBehavior>(this, name, objectID);
    behavior->finishInitializing();
    return behavior.release();
}

QVBehavior* QVNULLBehavior_Factory::createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags)
{
    auto* original = dynamic_cast<QVNULLBehavior*>(source);
    if (!original)
        return nullptr;
    return new QVNULLBehavior(*original, copyFlags);
}

QVBehavior* QVNULLBehavior_Factory::createBehaviorInstance(QVBehavior*) { return nullptr; }

KWString QVNULLBehavior_Factory::longDescription() const { return QVLocalizedString("NULL Desc"); }
