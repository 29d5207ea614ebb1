/*
 * Hands out text layers by copying: new ones come from a prototype the factory keeps, duplicates
 * from the object passed in. The node variants differ in the pointer type they return and, for
 * copies, in the last argument given to the copy helper.
 */
#include <Letterloom/TXTextLayout_Factory.h>

#include <Letterloom/TXTextLayout.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>

namespace {

const QVCoreFactoryTexts kTXTextLayoutTexts{
    .descriptionKey = "Text Layout Short Desc",
};

} // namespace

TXTextLayout_Factory* TXTextLayout_Factory::_instance = nullptr;

TXTextLayout_Factory::TXTextLayout_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVSceneNodeFactory>(kTXTextLayoutTexts, classID, parentID, flags)
{
}

// Defaulted here, where TXTextLayout is complete; the header only forward-declares it, and the
// unique_ptr needs the full type to delete the prototype.
TXTextLayout_Factory::~TXTextLayout_Factory() = default;

QVFactoryBase* TXTextLayout_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* TXTextLayout_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<TXTextLayout>(source, copyFlags, true);
}

QVSceneNode* TXTextLayout_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    // The cast yields null if create returns null or an object that is no QVSceneNode.
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* TXTextLayout_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<TXTextLayout>(source, copyFlags, false);
}

QVSceneNode* TXTextLayout_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }
