#include <Talvex/Application/Factories/QVTransformNode_Factory.h>

#include <Talvex/Application/QVLocalizedString.h>

QVTransformNode_Factory* QVTransformNode_Factory::_instance = nullptr;

QVTransformNode_Factory::QVTransformNode_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVTransformNode_Factory::~QVTransformNode_Factory() = default;

KWString QVTransformNode_Factory::description() const { return {}; }
KWString QVTransformNode_Factory::unlocalizedDescription() const { return description(); }
KWString QVTransformNode_Factory::manufacturer() const { return "Orvane"; }
int QVTransformNode_Factory::version() const { return 1; }
int QVTransformNode_Factory::revision() const { return 0; }
const char* QVTransformNode_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVTransformNode_Factory::getIconNameInternal() const { return "M_LayersList_ObjectIconColor-MissingObject"; }
KWString QVTransformNode_Factory::getIconNameBWInternal() const { return "M_LayersList_ObjectIconGrey-MissingObject"; }
std::uint32_t QVTransformNode_Factory::getIconIDInternal() const { return 18; }
KWString QVTransformNode_Factory::getLibraryIconNameInternal() const { return {}; }
