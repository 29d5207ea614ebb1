#include <Talvex/Application/Factories/QVSceneNode_Factory.h>

#include <Talvex/Application/QVLocalizedString.h>

QVSceneNode_Factory* QVSceneNode_Factory::_instance = nullptr;

QVSceneNode_Factory::QVSceneNode_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVSceneNode_Factory::~QVSceneNode_Factory() = default;

KWString QVSceneNode_Factory::description() const { return {}; }
KWString QVSceneNode_Factory::unlocalizedDescription() const { return description(); }
KWString QVSceneNode_Factory::manufacturer() const { return "Orvane"; }
int QVSceneNode_Factory::version() const { return 1; }
int QVSceneNode_Factory::revision() const { return 0; }
const char* QVSceneNode_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVSceneNode_Factory::getIconNameInternal() const { return "M_LayersList_ObjectIconColor-MissingObject"; }
KWString QVSceneNode_Factory::getIconNameBWInternal() const { return "M_LayersList_ObjectIconGrey-MissingObject"; }
std::uint32_t QVSceneNode_Factory::getIconIDInternal() const { return 18; }
KWString QVSceneNode_Factory::getLibraryIconNameInternal() const { return {}; }
