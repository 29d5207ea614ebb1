/*
 * Holds a list of scene nodes as descendants and leaves nearly all list work to the qvMemberList
 * helpers, which receive the layer itself. Adding, removing, copying, deleting, writing and
 * reading members all go that way, while QVSceneNode handles the node's own state. Saving and
 * loading meet in QVFootageLayerScope: writeBody writes members under it, parseBegin pushes it,
 * and parseElement matches elements against it.
 */
#include <Talvex/CompositorObject/QVFootageLayer.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/detail/QVMemberList.h>
#include <Talvex/Document/QVProjectFileScopes.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactory.h>

namespace {

constexpr std::uint32_t kMemberElement = 67;
constexpr KWUUID kMemberClassID{0x0D38AC82u, 0xF69B11D6u, 0xB2920003u, 0x93670732u};

} // namespace

QVFootageLayer::QVFootageLayer(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSceneNode(factory, name, objectID),
      _membersFolder(nullptr, QVLocalizedString("Channel Footage Members"), &getObjectFolder(), kMembersFolderID, 0)
{
    _membersFolder.setFlag(kQVChannelFlagNotSaved);
}

QVFootageLayer::QVFootageLayer(const QVFootageLayer& source, std::uint32_t copyFlags)
    : QVSceneNode(source, copyFlags),
      _membersFolder(nullptr, QVLocalizedString("Channel Footage Members"), nullptr, kMembersFolderID, 0)
{
    _membersFolder.setFlag(kQVChannelFlagNotSaved);
    // The folder was built without a parent, unlike in the other constructor; this call joins it
    // to the copied object folder before any member is copied.
    qvMemberList::replaceCopiedFolder(getObjectFolder(), _membersFolder);
    // Only the lowest bit counts: copyFlags 0x2 copies the members, 0x3 leaves them out.
    if (!(copyFlags & 0x1))
        qvMemberList::copyMembers(*this, source, copyFlags);
}

// Runs in the destructor body, while the members folder and the scene node base still exist.
QVFootageLayer::~QVFootageLayer() { qvMemberList::deleteMembers(*this); }

QVSceneNode& QVFootageLayer::operator=(const QVSceneNode& other)
{
    // The reference cast throws before anything is assigned, so a wrong type leaves this layer
    // unchanged.
    const auto& source = dynamic_cast<const QVFootageLayer&>(other);
    QVSceneNode::operator=(other);
    _membersFolder.assign(&source._membersFolder);
    return *this;
}

bool QVFootageLayer::canHaveDescendants() const { return true; }
bool QVFootageLayer::hasDescendants() const { return !_descendants.empty(); }
std::uint32_t QVFootageLayer::numberOfDescendants() const { return static_cast<std::uint32_t>(_descendants.size()); }

QVObjectManipulator* QVFootageLayer::getDescendantAtIndex(std::uint32_t index)
{
    // The index counts footage items, whereas numberOfDescendants counts every entry, so the two
    // differ once other nodes are in the list.
    return qvMemberList::atIndexCounting<QVFootage>(_descendants, index);
}

void QVFootageLayer::addDescendantAfter(QVSceneNode* node, QVSceneNode* sibling)
{
    qvMemberList::addAfter(*this, node, sibling);
}

void QVFootageLayer::addDescendantBefore(QVSceneNode* node, QVSceneNode* sibling)
{
    qvMemberList::addBefore(*this, node, sibling);
}

void QVFootageLayer::removeDescendant(QVSceneNode* node) { qvMemberList::remove(*this, node); }

CMTime QVFootageLayer::getNaturalDuration() { return getTimeExtent().duration; }

void QVFootageLayer::writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c)
{
    // Without b the members are skipped, but the scene node's body is still written.
    if (b)
        qvMemberList::writeMembers(*this, stream, QVFootageLayerScope, c, qvMemberList::NotSavedMember::ReportAndWrite);
    QVSceneNode::writeBody(stream, a, b, c);
}

bool QVFootageLayer::parseBegin(KWSerializerReadStream& stream)
{
    const bool begun = QVSceneNode::parseBegin(stream);
    // Pushed after the base has begun, and even when the base returns false.
    stream.pushScope(QVFootageLayerScope);
    return begun;
}

bool QVFootageLayer::parseEnd(KWSerializerReadStream& stream) { return QVSceneNode::parseEnd(stream); }

bool QVFootageLayer::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    const bool read = QVSceneNode::parseElement(stream, element);
    // The member reader sees every element, whatever the base returned, and its outcome does not
    // change the result.
    qvMemberList::readMember(*this, stream, element, QVFootageLayerScope, kMemberElement, kMemberClassID);
    return read;
}
