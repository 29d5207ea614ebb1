#include <Talvex/CompositorObject/QVMaterialBase.h>

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVStyle.h>
#include <Talvex/Document/QVProjectFileScopes.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <Talvex/Application/QVLocalizedString.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelUint16.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVFactory.h>

const char* const QVMaterialAddRemoveNotification = "QVMaterialAddRemoveNotification";

namespace {

constexpr std::uint32_t kQvMaterialElement = 81;
constexpr std::uint32_t kQvMaterialFactoryID = 113;
constexpr std::uint32_t kQvMaterialName = 110;
constexpr std::uint32_t kQvMaterialID = 111;

template <class T, class Make>
T* qvMaterialAdopt(QVChannelFolder& folder, std::uint32_t id, Make make)
{
    if (auto* existing = dynamic_cast<T*>(folder.getChildWithID(id)))
        return existing;
    return make();
}

} // namespace

QVMaterialBase::QVMaterialBase(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVObjectManipulator(factory), _rootChannel(name, nullptr, takeObjectID(objectID), 0)
{
    _rootChannel.setManipulator(this);
    bindChannels();
    _facetAssignment->setKeyframable(false);
    _facetAssignment->saveStateAsDefault();
    _sequenceID->setKeyframable(false);
    _sequenceID->setFlag(kQVChannelFlagAlwaysSave);
}

QVMaterialBase::QVMaterialBase(const QVMaterialBase& source, std::uint32_t copyFlags)
    : QVObjectManipulator(source), _rootChannel(source._rootChannel, nullptr)
{
    _rootChannel.setManipulator(this);
    bindChannels();
    _owner = source._owner;
    _userNamed = source._userNamed;
    if (copyFlags & kQVCopyNewID)
        _rootChannel.setID(QVChannelBase::nextID());
}

QVMaterialBase::~QVMaterialBase() = default;

void QVMaterialBase::bindChannels()
{
    QVChannelFolder& root = _rootChannel;
    _preset = qvMaterialAdopt<QVChannelDouble>(root, kPresetID, [&] {
        return new QVChannelDouble(0, KWString("Material"), &root, kPresetID, kQVChannelFlagHidden | kQVChannelFlagNotSaved);
    });
    _facetAssignment = qvMaterialAdopt<QVChannelUint16>(root, kFacetAssignmentID, [&] {
        return new QVChannelUint16(31, QVLocalizedString("Material Facet Assignment"), &root, kFacetAssignmentID,
                                   kQVChannelFlagHidden);
    });
    _sequenceID = qvMaterialAdopt<QVChannelUint32>(root, kSequenceID, [&] {
        return new QVChannelUint32(0, KWString("Sequence ID"), &root, kSequenceID,
                                   kQVChannelFlagHidden | kQVChannelFlagNotHashed);
    });
    _wrapAround = qvMaterialAdopt<QVChannelEnum>(root, kWrapAroundID, [&] {
        return new QVChannelEnum(0, QVLocalizedString("Material Wrap Around Enum"),
                                 QVLocalizedString("Material Wrap Around"), &root, kWrapAroundID,
                                 kQVChannelFlagHidden);
    });
    _isEdited = qvMaterialAdopt<QVChannelBool>(root, kIsEditedID, [&] {
        return new QVChannelBool(false, KWString("Is Edited"), &root, kIsEditedID,
                                 kQVChannelFlagHidden | kQVChannelFlagNotHashed);
    });
}

void QVMaterialBase::finishInitializing() {}

QVChannelObjectRoot* QVMaterialBase::getRootChannel() const { return const_cast<QVChannelObjectRoot*>(&_rootChannel); }

QVSceneNode* QVMaterialBase::getOwnerSceneNode() const
{
    if (auto* node = dynamic_cast<QVSceneNode*>(_owner))
        return node;
    if (auto* style = dynamic_cast<QVStyle*>(_owner))
        return style->getSceneNode();
    return nullptr;
}

void QVMaterialBase::removeThisFromBehaviors()
{
    QVSceneNode* node = getOwnerSceneNode();
    if (!node)
        return;
    // A behaviour told may change the list; the ones there now are told.
    const std::vector<QVBehavior*> behaviors(node->getBehaviors().begin(), node->getBehaviors().end());
    for (QVBehavior* behavior : behaviors)
        if (behavior)
            behavior->willDeleteObject(this);
}

bool QVMaterialBase::isSimilarToMaterial(const QVMaterialBase& other) const
{
    if (getFactory() != other.getFactory())
        return false;
    const auto& mine = _rootChannel.getChildren();
    const auto& theirs = other._rootChannel.getChildren();
    if (mine.size() != theirs.size())
        return false;
    for (std::size_t i = 0; i < mine.size(); ++i)
        if (mine[i]->getID() != theirs[i]->getID() || !mine[i]->compare(theirs[i]))
            return false;
    return true;
}

void QVMaterialBase::copyMaterial(const QVMaterialBase& other)
{
    if (&other == this)
        return;
    for (QVChannelBase* child : _rootChannel.getChildren())
        if (QVChannelBase* source = other._rootChannel.getChildWithID(child->getID()))
            child->assign(source);
}

void QVMaterialBase::writeHeader(KWSerializerWriteStream& stream, bool)
{
    stream.pushScope(QVMaterialBaseScope);
    stream.startElement(kQvMaterialElement);
    stream.writeAttribute(kQvMaterialName, _rootChannel.getName());
    stream.writeAttribute(kQvMaterialID, _rootChannel.getID());
    if (!stream.isHashStream())
        if (QVFactory* factory = getFactory())
            stream.writeAttribute(kQvMaterialFactoryID, factory->fileRefID());
    stream.popScope();
}

void QVMaterialBase::writeBody(KWSerializerWriteStream& stream, bool, bool, bool c)
{
    stream.pushScope(QVMaterialBaseScope);
    _rootChannel.writeBody(stream, false, true, c);
    stream.popScope();
}

void QVMaterialBase::markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag)
{
    QVObjectManipulator::markFactoriesForSerialization(stream, flag);
    _rootChannel.markChannelFactoriesForSerialization(stream);
}

bool QVMaterialBase::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(QVMaterialBaseScope);
    return _rootChannel.parseBegin(stream);
}

bool QVMaterialBase::parseEnd(KWSerializerReadStream& stream) { return _rootChannel.parseEnd(stream); }

bool QVMaterialBase::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    return _rootChannel.parseElement(stream, element);
}
