#include <Talvex/Application/Factories/QVEffect_Factory.h>

#include <Talvex/Application/QVLocalizedString.h>

QVEffect_Factory* QVEffect_Factory::_instance = nullptr;

QVEffect_Factory::QVEffect_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVEffect_Factory::~QVEffect_Factory() = default;

KWString QVEffect_Factory::description() const { return {}; }
KWString QVEffect_Factory::unlocalizedDescription() const { return description(); }
KWString QVEffect_Factory::manufacturer() const { return "Orvane"; }
int QVEffect_Factory::version() const { return 1; }
int QVEffect_Factory::revision() const { return 0; }
const char* QVEffect_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVEffect_Factory::getIconNameInternal() const { return "M_LayersList_ObjectIconColor-Filter"; }
KWString QVEffect_Factory::getIconNameBWInternal() const { return "M_LayersList_ObjectIconGrey-Filter"; }
std::uint32_t QVEffect_Factory::getIconIDInternal() const { return 13; }
KWString QVEffect_Factory::getLibraryIconNameInternal() const { return "M_Library_Filter_Icon"; }
