/*
 * Creates and copies the editable text layer for the application's factory system, under the
 * description and icons set in kTXTextInputTexts. New layers come from a stored prototype and
 * copies from the source node; the node variants do the same with scene node types.
 */
#include <Letterloom/TXTextInput_Factory.h>

#include <Letterloom/TXTextInput.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>

namespace {

const QVCoreFactoryTexts kTXTextInputTexts{
    .descriptionKey = "Text Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-Text",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Text",
    .iconID = 2,
    .libraryIconName = "",
};

} // namespace

TXTextInput_Factory* TXTextInput_Factory::_instance = nullptr;

TXTextInput_Factory::TXTextInput_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVSceneNodeFactory>(kTXTextInputTexts, classID, parentID, flags)
{
}

TXTextInput_Factory::~TXTextInput_Factory() = default;

QVFactoryBase* TXTextInput_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVCreateFromPrototype(*this, _prototype, name, objectID);
}

QVFactoryBase* TXTextInput_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<TXTextInput>(source, copyFlags, true);
}

QVSceneNode* TXTextInput_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    // Null when what create() made is not a scene node.
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

QVSceneNode* TXTextInput_Factory::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    // Differs from createCopy in the last argument, which is false here.
    return QVCopySceneNode<TXTextInput>(source, copyFlags, false);
}

// Instances are not offered; callers have to expect null.
QVSceneNode* TXTextInput_Factory::createNodeInstance(QVSceneNode*) { return nullptr; }
