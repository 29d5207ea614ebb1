#include <Talvex/Application/Factories/QVImageElement_Factory.h>

#include <Talvex/Application/Factories/detail/QVSceneNodePrototype.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVImageElement.h>

namespace {

constexpr const char* kDescriptionKey = "Image Element Short Desc";

} // namespace

QVImageElement_Factory* QVImageElement_Factory::_instance = nullptr;

QVImageElement_Factory::QVImageElement_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVImageElement_Factory::~QVImageElement_Factory() = default;

QVFactoryBase* QVImageElement_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVImageElement_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVImageElement>(source, copyFlags, true);
}

QVSceneNode* QVImageElement_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVImageElement_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVImageElement>(source, copyFlags, false);
}

QVSceneNode* QVImageElement_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }

KWString QVImageElement_Factory::description() const { return QVLocalizedString(kDescriptionKey); }
KWString QVImageElement_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVImageElement_Factory::manufacturer() const { return "Orvane"; }
int QVImageElement_Factory::version() const { return 1; }
int QVImageElement_Factory::revision() const { return 0; }
const char* QVImageElement_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVImageElement_Factory::getIconNameInternal() const { return "M_LayersList_ObjectIconColor-Movie"; }
KWString QVImageElement_Factory::getIconNameBWInternal() const { return "M_LayersList_ObjectIconGrey-Movie"; }
std::uint32_t QVImageElement_Factory::getIconIDInternal() const { return 4; }
KWString QVImageElement_Factory::getLibraryIconNameInternal() const { return {}; }
