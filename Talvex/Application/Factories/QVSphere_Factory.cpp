#include <Talvex/Application/Factories/QVSphere_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVSphere.h>

namespace {

// The description is shown as it is, in every language.
const QVCoreFactoryTexts kSphereTexts{
    .descriptionKey = "Sphere Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-Generator",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Generator",
    .iconID = 17,
    .libraryIconName = "M_Library_Generator_Icon",
    .localizedDescription = false,
};

} // namespace

QVSphere_Factory* QVSphere_Factory::_instance = nullptr;

QVSphere_Factory::QVSphere_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVSceneNodeFactory>(kSphereTexts, classID, parentID, flags)
{
}

QVSphere_Factory::~QVSphere_Factory() = default;

QVFactoryBase* QVSphere_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVSphere_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVSphere>(source, copyFlags, true);
}

QVFactoryBase* QVSphere_Factory::createInstance(QVFactoryBase*) { return nullptr; }

QVSceneNode* QVSphere_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVSphere_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVSphere>(source, copyFlags, false);
}

QVSceneNode* QVSphere_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }
