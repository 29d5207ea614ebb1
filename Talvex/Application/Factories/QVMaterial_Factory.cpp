#include <Talvex/Application/Factories/QVMaterial_Factory.h>

#include <Talvex/Application/QVLocalizedString.h>

QVMaterial_Factory* QVMaterial_Factory::_instance = nullptr;

QVMaterial_Factory::QVMaterial_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVMaterial_Factory::~QVMaterial_Factory() = default;

KWString QVMaterial_Factory::description() const { return {}; }
KWString QVMaterial_Factory::unlocalizedDescription() const { return description(); }
KWString QVMaterial_Factory::manufacturer() const { return "Orvane"; }
int QVMaterial_Factory::version() const { return 1; }
int QVMaterial_Factory::revision() const { return 0; }
const char* QVMaterial_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVMaterial_Factory::getIconNameInternal() const { return "M_LayersList_ObjectIconColor-MissingObject"; }
KWString QVMaterial_Factory::getIconNameBWInternal() const { return "M_LayersList_ObjectIconGrey-MissingObject"; }
std::uint32_t QVMaterial_Factory::getIconIDInternal() const { return 18; }
KWString QVMaterial_Factory::getLibraryIconNameInternal() const { return {}; }
