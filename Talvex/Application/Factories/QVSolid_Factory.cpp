#include <Talvex/Application/Factories/QVSolid_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVSolid.h>

namespace {

// The description is shown as it is, in every language.
const QVCoreFactoryTexts kSolidTexts{
    .descriptionKey = "Solid Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-Generator",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Generator",
    .iconID = 17,
    .libraryIconName = "M_Library_Generator_Icon",
    .localizedDescription = false,
};

} // namespace

QVSolid_Factory* QVSolid_Factory::_instance = nullptr;

QVSolid_Factory::QVSolid_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVSceneNodeFactory>(kSolidTexts, classID, parentID, flags)
{
}

QVSolid_Factory::~QVSolid_Factory() = default;

QVFactoryBase* QVSolid_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVSolid_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVSolid>(source, copyFlags, true);
}

QVFactoryBase* QVSolid_Factory::createInstance(QVFactoryBase*) { return nullptr; }

QVSceneNode* QVSolid_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVSolid_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVSolid>(source, copyFlags, false);
}

QVSceneNode* QVSolid_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }
