#include <Talvex/Application/Factories/QVFootage_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVFootage.h>

namespace {

// No icon by number: iconID keeps its default, kNoIconID.
const QVCoreFactoryTexts kFootageTexts{
    .descriptionKey = "Footage Short Desc",
};

} // namespace

QVFootage_Factory* QVFootage_Factory::_instance = nullptr;

QVFootage_Factory::QVFootage_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVSceneNodeFactory>(kFootageTexts, classID, parentID, flags)
{
}

QVFootage_Factory::~QVFootage_Factory() = default;

QVFactoryBase* QVFootage_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* QVFootage_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVFootage>(source, copyFlags, true);
}

QVSceneNode* QVFootage_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* QVFootage_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<QVFootage>(source, copyFlags, false);
}

QVSceneNode* QVFootage_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }
