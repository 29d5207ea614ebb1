#include <Talvex/Application/Factories/QVImageMask_Factory.h>

#include <Talvex/Application/Factories/detail/QVSceneNodePrototype.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVImageMask.h>

namespace {

constexpr const char* kDescriptionKey = "Image Mask Short Desc";

} // namespace

QVImageMask_Factory* QVImageMask_Factory::_instance = nullptr;

QVImageMask_Factory::QVImageMask_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactory(classID, parentID, flags), KWSingleton(0)
{
}

QVImageMask_Factory::~QVImageMask_Factory() = default;

QVFactoryBase* QVImageMask_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVImageMask_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVImageMask>(source, copyFlags, true);
}

QVSceneNode* QVImageMask_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVImageMask_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVImageMask>(source, copyFlags, false);
}

QVSceneNode* QVImageMask_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }

KWString QVImageMask_Factory::description() const { return QVLocalizedString(kDescriptionKey); }
KWString QVImageMask_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVImageMask_Factory::manufacturer() const { return "Orvane"; }
int QVImageMask_Factory::version() const { return 1; }
int QVImageMask_Factory::revision() const { return 0; }
const char* QVImageMask_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVImageMask_Factory::getIconNameInternal() const { return "M_LayersList_ObjectIconColor-ImageMask"; }
KWString QVImageMask_Factory::getIconNameBWInternal() const { return "M_LayersList_ObjectIconGrey-ImageMask"; }
std::uint32_t QVImageMask_Factory::getIconIDInternal() const { return 16; }
KWString QVImageMask_Factory::getLibraryIconNameInternal() const { return {}; }
