#include <Talvex/Application/Factories/QVBehavior_Factory.h>

#include <Talvex/Application/QVLocalizedString.h>

QVBehavior_Factory* QVBehavior_Factory::_instance = nullptr;

QVBehavior_Factory::QVBehavior_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVBehavior_Factory::~QVBehavior_Factory() = default;

QVFactoryBase* QVBehavior_Factory::create(const KWString&, std::uint32_t) { return nullptr; }

QVFactoryBase* QVBehavior_Factory::createCopy(QVFactoryBase*, std::uint32_t) { return nullptr; }

QVFactoryBase* QVBehavior_Factory::createInstance(QVFactoryBase*) { return nullptr; }

KWString QVBehavior_Factory::description() const { return {}; }

KWString QVBehavior_Factory::unlocalizedDescription() const { return description(); }

KWString QVBehavior_Factory::manufacturer() const { return "Orvane"; }

int QVBehavior_Factory::version() const { return 1; }

int QVBehavior_Factory::revision() const { return 0; }

KWString QVBehavior_Factory::getCategoryName() const { return {}; }

KWString QVBehavior_Factory::getEnglishCategoryName() const { return {}; }

const char* QVBehavior_Factory::getBundleID() const { return QVTalvexBundleID(); }

KWString QVBehavior_Factory::getIconNameInternal() const { return "M_LayersList_ObjectIconColor-Behavior"; }

KWString QVBehavior_Factory::getIconNameBWInternal() const { return "M_LayersList_ObjectIconGrey-Behavior"; }

std::uint32_t QVBehavior_Factory::getIconIDInternal() const { return 10; }

KWString QVBehavior_Factory::getLibraryIconNameInternal() const { return "M_Library_Behavior_Icon"; }
