#include <Talvex/Application/Factories/QVStyle_Factory.h>

#include <Talvex/Application/QVLocalizedString.h>

QVStyle_Factory* QVStyle_Factory::_instance = nullptr;

QVStyle_Factory::QVStyle_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVStyle_Factory::~QVStyle_Factory() = default;

KWString QVStyle_Factory::description() const { return {}; }
KWString QVStyle_Factory::unlocalizedDescription() const { return description(); }
KWString QVStyle_Factory::manufacturer() const { return "Orvane"; }
int QVStyle_Factory::version() const { return 1; }
int QVStyle_Factory::revision() const { return 0; }
const char* QVStyle_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVStyle_Factory::getIconNameInternal() const { return "M_LayersList_ObjectIconColor-MissingObject"; }
KWString QVStyle_Factory::getIconNameBWInternal() const { return "M_LayersList_ObjectIconGrey-MissingObject"; }
std::uint32_t QVStyle_Factory::getIconIDInternal() const { return 18; }
KWString QVStyle_Factory::getLibraryIconNameInternal() const { return {}; }
