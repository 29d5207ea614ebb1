#include <Talvex/Application/Factories/QVRotoshape_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVRotoshape.h>

namespace {

const QVCoreFactoryTexts kRotoshapeTexts{
    .descriptionKey = "Rotoshape Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-SplineShape",
    .iconNameBW = "M_LayersList_ObjectIconGrey-SplineShape",
    .iconID = 14,
    .libraryIconName = "M_Library_Shape_Icon",
};

} // namespace

QVRotoshape_Factory* QVRotoshape_Factory::_instance = nullptr;

QVRotoshape_Factory::QVRotoshape_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVSceneNodeFactory>(kRotoshapeTexts, classID, parentID, flags)
{
}

QVRotoshape_Factory::~QVRotoshape_Factory() = default;

QVFactoryBase* QVRotoshape_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVRotoshape_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVRotoshape>(source, copyFlags, true);
}

QVSceneNode* QVRotoshape_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVRotoshape_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVRotoshape>(source, copyFlags, false);
}

QVSceneNode* QVRotoshape_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }
