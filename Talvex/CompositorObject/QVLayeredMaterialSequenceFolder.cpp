/*
 * Builds, copies, writes and empties the folder. The constructors that take a name all end in the
 * one that fixes the default state, while clone() goes through the copy constructor. On writing,
 * writeHeader() puts out the folder's own element and shouldWriteChild() decides whether a child
 * follows it. deleteLayerSequenceFolders() looks up the owning node with qvSequenceOwnerNode() and
 * tells its behaviours before it destroys anything.
 */
#include <Talvex/CompositorObject/QVLayeredMaterialSequenceFolder.h>

#include <Talvex/Application/Factories/QVLayeredMaterialSequenceFolder_Factory.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <Talvex/Document/QVProjectFileScopes.h>

#include <kernwell/KWSerializerWriteStream.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelScope.h>
#include <paramlink/QVFactory.h>

#include <vector>

namespace {

constexpr std::uint64_t kQvLayeredSequenceNewFolderClear = 0x10000;

/// The scene node whose behaviours may refer to the folder's channels: the
/// object that owns the folder, or a behaviour's owner.
QVSceneNode* qvSequenceOwnerNode(const QVChannelBase& folder)
{
    // The manipulator may be null or of neither kind; a dynamic_cast of null gives null, so both
    // cases fall through to the null return.
    QVObjectManipulator* object = folder.getObjectManipulator();
    if (auto* node = dynamic_cast<QVSceneNode*>(object))
        return node;
    if (auto* behavior = dynamic_cast<QVBehavior*>(object))
        return behavior->getOwner();
    return nullptr;
}

} // namespace

QVLayeredMaterialSequenceFolder::QVLayeredMaterialSequenceFolder(QVFactory* factory, const KWString& name,
                                                                 QVChannelFolder* parent, std::uint32_t id,
                                                                 std::uint64_t flags)
    : QVChannelFolder(factory, name, parent, id, flags)
{
    // The flag is cleared before the state is saved, so the saved default has it off even when
    // `flags` passed it in.
    setFlag(kQvLayeredSequenceNewFolderClear, false);
    saveStateAsDefault();
}

QVLayeredMaterialSequenceFolder::QVLayeredMaterialSequenceFolder(QVFactory* factory, const KWString& name,
                                                                 std::uint32_t id)
    : QVLayeredMaterialSequenceFolder(factory, name, nullptr, id, 0)
{
}

QVLayeredMaterialSequenceFolder::QVLayeredMaterialSequenceFolder(const KWString& name, QVChannelFolder* parent,
                                                                 std::uint32_t id, std::uint64_t flags)
    : QVLayeredMaterialSequenceFolder(QVLayeredMaterialSequenceFolder_Factory::getInstance(), name, parent, id, flags)
{
}

// The base copies the folder and its children. The write switch is carried over by value, since a
// std::atomic cannot itself be copied.
QVLayeredMaterialSequenceFolder::QVLayeredMaterialSequenceFolder(const QVLayeredMaterialSequenceFolder& other,
                                                                 QVChannelFolder* parent)
    : QVChannelFolder(other, parent), _writesLayerFolders(other.writesLayerFolders())
{
}

bool QVLayeredMaterialSequenceFolder::shouldWriteChild(const QVChannelBase* child) const
{
    // With the switch off no child is written; with it on the base class still has its say and can
    // refuse a child.
    return writesLayerFolders() && QVChannelFolder::shouldWriteChild(child);
}

QVLayeredMaterialSequenceFolder::~QVLayeredMaterialSequenceFolder() = default;

QVChannelBase* QVLayeredMaterialSequenceFolder::clone() const
{
    return new QVLayeredMaterialSequenceFolder(*this, nullptr);
}

void QVLayeredMaterialSequenceFolder::writeHeader(KWSerializerWriteStream& stream, bool /*flag*/)
{
    // A stream that offers a hash write stream gets the plain base header and none of the scoped
    // element below.
    if (stream.asHashWriteStream() != nullptr) {
        QVChannelFolder::writeHeader(stream, false);
        return;
    }
    const bool hashing = stream.isHashStream();
    stream.pushScope(QVLayeredMaterialSequenceScope);
    stream.startElement(kQVChannelScopeParameter);
    stream.writeAttribute(kQVParameterName, getName());
    // When hashing, the ID and the factory ID are left out, so folders that differ only in these
    // give the same attributes here.
    if (!hashing)
        stream.writeAttribute(kQVParameterID, getID());
    stream.writeAttribute(kQVParameterFlags, getWrittenFlags(hashing));
    if (!hashing) {
        QVFactory* factory = getFactoryForSerialization(stream, false);
        if (factory != nullptr && factory->fileRefID() != 0)
            stream.writeAttribute(kQVParameterFactoryID, factory->fileRefID());
    }
    stream.popScope();
    writeAttributes(stream);
}

void QVLayeredMaterialSequenceFolder::deleteLayerSequenceFolders()
{
    if (getNumberOfChildren() == 0)
        return;
    // A copy of the list, because removeDescendant() below changes the folder's own list during
    // the loop.
    const std::vector<QVChannelBase*> children(getChildren().begin(), getChildren().end());
    if (QVSceneNode* node = qvSequenceOwnerNode(*this)) {
        const std::vector<QVBehavior*> behaviors(node->getBehaviors().begin(), node->getBehaviors().end());
        for (QVChannelBase* child : children) {
            // A child folder takes its whole subtree with it, so the behaviours must hear of the
            // child and of each channel below it, while those objects still exist.
            std::vector<QVChannelBase*> going{child};
            if (auto* folder = dynamic_cast<QVChannelFolder*>(child)) {
                const std::vector<QVChannelBase*> below = folder->getAllDescendantsFlattened();
                going.insert(going.end(), below.begin(), below.end());
            }
            for (QVBehavior* behavior : behaviors)
                if (behavior)
                    for (QVChannelBase* channel : going)
                        behavior->willDeleteChannel(channel);
        }
    }
    // Runs even without an owner node; then there is just nobody to tell.
    for (QVChannelBase* child : children) {
        removeDescendant(child);
        delete child;
    }
}
