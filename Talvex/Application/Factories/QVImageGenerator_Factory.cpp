#include <Talvex/Application/Factories/QVImageGenerator_Factory.h>

#include <Talvex/Application/Factories/detail/QVSceneNodePrototype.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>

namespace {

constexpr const char* kDescriptionKey = "Generator Short Desc";

} // namespace

QVImageGenerator_Factory* QVImageGenerator_Factory::_instance = nullptr;

QVImageGenerator_Factory::QVImageGenerator_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVImageGenerator_Factory::~QVImageGenerator_Factory() = default;

QVFactoryBase* QVImageGenerator_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVImageGenerator_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVImageGenerator>(source, copyFlags, true);
}

QVFactoryBase* QVImageGenerator_Factory::createInstance(QVFactoryBase*) { return nullptr; }

QVSceneNode* QVImageGenerator_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVImageGenerator_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVImageGenerator>(source, copyFlags, false);
}

QVSceneNode* QVImageGenerator_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }

KWString QVImageGenerator_Factory::description() const { return QVLocalizedString(kDescriptionKey); }
KWString QVImageGenerator_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVImageGenerator_Factory::manufacturer() const { return "Orvane"; }
int QVImageGenerator_Factory::version() const { return 1; }
int QVImageGenerator_Factory::revision() const { return 0; }
const char* QVImageGenerator_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVImageGenerator_Factory::getIconNameInternal() const { return "M_LayersList_ObjectIconColor-Generator"; }
KWString QVImageGenerator_Factory::getIconNameBWInternal() const { return "M_LayersList_ObjectIconGrey-Generator"; }
std::uint32_t QVImageGenerator_Factory::getIconIDInternal() const { return 17; }
KWString QVImageGenerator_Factory::getLibraryIconNameInternal() const { return "M_Library_Generator_Icon"; }
