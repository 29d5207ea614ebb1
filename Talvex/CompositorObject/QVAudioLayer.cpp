/*
 * Holds an ordered list of member nodes and passes nearly all work on it to the qvMemberList
 * helpers, while the scene node base handles everything that is not about members. Opening media
 * and renumbering linked IDs walk `_descendants` directly. Bit 0x1 of the copy flags leaves the
 * members out of the copy constructor and of both linked-copy calls, so one copy should pass the
 * same bit to all three. On writing, the members go out ahead of the base's body; on reading, each
 * element is offered to the base first and then to the member reader.
 */
#include <Talvex/CompositorObject/QVAudioLayer.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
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

constexpr std::uint32_t kAudioLayerMemberElement = 65;
constexpr KWUUID kAudioLayerMemberClassID{0x13E8C166u, 0x21AA11D7u, 0x979E0003u, 0x9375D2BAu};

} // namespace

QVAudioLayer::QVAudioLayer(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSceneNode(factory, name, objectID),
      _membersFolder(nullptr, QVLocalizedString("Channel Audio Layer Members"), &getObjectFolder(), kMembersFolderID, 0)
{
    // The constructors make this folder afresh, so it stays out of files; the members themselves
    // are written by writeBody().
    _membersFolder.setFlag(kQVChannelFlagNotSaved);
}

QVAudioLayer::QVAudioLayer(const QVAudioLayer& source, std::uint32_t copyFlags)
    : QVSceneNode(source, copyFlags),
      _membersFolder(nullptr, QVLocalizedString("Channel Audio Layer Members"), nullptr, kMembersFolderID, 0)
{
    _membersFolder.setFlag(kQVChannelFlagNotSaved);
    // The folder was built with no parent here, unlike in the other constructor, so this call is
    // what ties it to the copied object folder. It runs before any member is copied.
    qvMemberList::replaceCopiedFolder(getObjectFolder(), _membersFolder);
    if (!(copyFlags & 0x1))
        qvMemberList::copyMembers(*this, source, copyFlags);
}

// Done in the destructor's body, so the members go while the layer, its folder and its base are
// still whole.
QVAudioLayer::~QVAudioLayer() { qvMemberList::deleteMembers(*this); }

QVSceneNode& QVAudioLayer::operator=(const QVSceneNode& other)
{
    // The cast comes before any assignment, so a node of another class throws while this layer is
    // still unchanged.
    const auto& source = dynamic_cast<const QVAudioLayer&>(other);
    QVSceneNode::operator=(other);
    _membersFolder.assign(&source._membersFolder);
    return *this;
}

bool QVAudioLayer::canHaveDescendants() const { return true; }
bool QVAudioLayer::hasDescendants() const { return !_descendants.empty(); }
std::uint32_t QVAudioLayer::numberOfDescendants() const { return static_cast<std::uint32_t>(_descendants.size()); }

QVObjectManipulator* QVAudioLayer::getDescendantAtIndex(std::uint32_t index)
{
    return qvMemberList::atIndexCounting<QVAudioTrack>(_descendants, index);
}

void QVAudioLayer::addDescendantAfter(QVSceneNode* node, QVSceneNode* sibling)
{
    qvMemberList::addAfter(*this, node, sibling);
}

void QVAudioLayer::addDescendantBefore(QVSceneNode* node, QVSceneNode* sibling)
{
    qvMemberList::addBefore(*this, node, sibling);
}

void QVAudioLayer::removeDescendant(QVSceneNode* node) { qvMemberList::remove(*this, node); }

CMTime QVAudioLayer::getNaturalDuration() { return getTimeExtent().duration; }

std::int64_t QVAudioLayer::openMedia()
{
    std::int64_t answer = 0;
    // Each track is opened whatever the one before it answered, and members that are not tracks
    // leave the answer as it was.
    for (QVSceneNode* member : _descendants)
        if (auto* track = dynamic_cast<QVAudioTrack*>(member))
            answer = track->openMedia();
    return answer;
}

// --- Linked objects ---------------------------------------------------------------------------------

void QVAudioLayer::updateLinkedIDs(const std::map<std::uint32_t, std::uint32_t>& oldToNew)
{
    QVSceneNode::updateLinkedIDs(oldToNew);
    for (QVSceneNode* member : _descendants)
        if (member)
            member->updateLinkedIDs(oldToNew);
}

void QVAudioLayer::copyLinkedIDs(const QVSceneNode& other, std::uint32_t copyFlags)
{
    QVSceneNode::copyLinkedIDs(other, copyFlags);
    // With this bit set the copy constructor made no members, so there is nothing to pair with the
    // source's.
    if (!(copyFlags & 0x1))
        copyMembersLinkedIDs(other, copyFlags);
}

void QVAudioLayer::copyLinkedObjects(QVSceneNode* source, QVPasteList* list, bool makeCopies, std::uint32_t copyFlags)
{
    QVSceneNode::copyLinkedObjects(source, list, copyFlags != 0, 0);
    if (!(copyFlags & 0x1))
        copyMembersLinkedObjects(source, list, makeCopies, copyFlags);
}

bool QVAudioLayer::allowDrag(QVFactoryBase* source, QVChannelBase*, std::uint32_t allowed, std::uint32_t* operation,
                             std::uint32_t*, std::uint32_t)
{
    std::uint32_t result = 0;
    // The wanted operation is masked by what the drag allows, with no fallback to the other one. A
    // track in a scene wants 2: allowed 3 gives 2, but allowed 1 gives 0 and the drag is refused.
    if (auto* track = dynamic_cast<QVAudioTrack*>(source))
        result = allowed & (track->getScene() ? 2u : 1u);
    if (operation)
        *operation = result;
    return result != 0;
}

void QVAudioLayer::writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c)
{
    // Only the members depend on `b`; the base's body is written either way, after them.
    if (b)
        qvMemberList::writeMembers(*this, stream, QVAudioLayerScope, c, qvMemberList::NotSavedMember::Leave);
    QVSceneNode::writeBody(stream, a, b, c);
}

bool QVAudioLayer::parseBegin(KWSerializerReadStream& stream)
{
    const bool begun = QVSceneNode::parseBegin(stream);
    stream.pushScope(QVAudioLayerScope);
    return begun;
}

bool QVAudioLayer::parseEnd(KWSerializerReadStream& stream) { return QVSceneNode::parseEnd(stream); }

bool QVAudioLayer::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    // The returned result is the base's alone; how the member reader fared does not show in it.
    const bool read = QVSceneNode::parseElement(stream, element);
    qvMemberList::readMember(*this, stream, element, QVAudioLayerScope, kAudioLayerMemberElement, kAudioLayerMemberClassID);
    return read;
}
