#include <Talvex/Application/Factories/QVElement_Factory.h>

#include <Talvex/Application/QVLocalizedString.h>

QVElement_Factory* QVElement_Factory::_instance = nullptr;

QVElement_Factory::QVElement_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVElement_Factory::~QVElement_Factory() = default;

KWString QVElement_Factory::description() const { return {}; }
KWString QVElement_Factory::unlocalizedDescription() const { return description(); }
KWString QVElement_Factory::manufacturer() const { return "Orvane"; }
int QVElement_Factory::version() const { return 1; }
int QVElement_Factory::revision() const { return 0; }
const char* QVElement_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVElement_Factory::getIconNameInternal() const { return "M_LayersList_ObjectIconColor-MissingObject"; }
KWString QVElement_Factory::getIconNameBWInternal() const { return "M_LayersList_ObjectIconGrey-MissingObject"; }
std::uint32_t QVElement_Factory::getIconIDInternal() const { return 18; }
KWString QVElement_Factory::getLibraryIconNameInternal() const { return {}; }
