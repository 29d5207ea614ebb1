#include <Talvex/Application/Factories/QVPolyhedron_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVPolyhedron.h>

namespace {

// The description is shown as it is, in every language.
const QVCoreFactoryTexts kPolyhedronTexts{
    .descriptionKey = "Polyhedron Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-Generator",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Generator",
    .iconID = 17,
    .libraryIconName = "M_Library_Generator_Icon",
    .localizedDescription = false,
};

} // namespace

QVPolyhedron_Factory* QVPolyhedron_Factory::_instance = nullptr;

QVPolyhedron_Factory::QVPolyhedron_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVSceneNodeFactory>(kPolyhedronTexts, classID, parentID, flags)
{
}

QVPolyhedron_Factory::~QVPolyhedron_Factory() = default;

QVFactoryBase* QVPolyhedron_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVPolyhedron_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVPolyhedron>(source, copyFlags, true);
}

QVFactoryBase* QVPolyhedron_Factory::createInstance(QVFactoryBase*) { return nullptr; }

QVSceneNode* QVPolyhedron_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVPolyhedron_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVPolyhedron>(source, copyFlags, false);
}

QVSceneNode* QVPolyhedron_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }
