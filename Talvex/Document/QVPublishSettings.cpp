/*
 * Keeps the list of channels a scene publishes and presents them as a folder of proxy channels. An
 * entry in _entries names its target by object ID and channel reference; a proxy in
 * _publishedFolder holds the index of its entry as its value, so proxies can be reordered or moved
 * into folders without touching the entries. Adding and removing must change both sides together,
 * and a removal renumbers the proxies behind the gap. Targets are looked up through the document's
 * scene hooks whenever they are needed. parseElement fills both sides from the file; the
 * didFinishLoading methods resolve entries and so need the scene's objects in place.
 */
#include <Talvex/Document/QVPublishSettings.h>

#include <Talvex/Document/QVDocumentSceneHooks.h>
#include <Talvex/Document/QVDocument.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVChannelVaryingFolder.h>
#include <paramlink/QVCurve.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChanFootageRefWithPicker.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/UI/state/QVTimeMarker.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>

#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryIDs.h>
#include <reelbase/RBMediaRefChannel.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/Undo/QVPublishSettingsUndo.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>

#include <algorithm>
#include <limits>
#include <string>

namespace {

// Does not collide with the IDs of the proxies: getHighestChanID looks below the folder and not at
// the folder itself, so the first proxy also gets ID 1.
constexpr std::uint32_t kPSPublishedFolderID = 1;
// The kind of the rig widgets (the rig widget factory's class identifier).
constexpr KWUUID kPSRigWidgetClassID{0xE35C74F0u, 0x1D5042F6u, 0xB468EB53u, 0x0169BFB7u};
constexpr std::uint64_t kPSNotSavedFlag = 0x8;

std::unique_ptr<QVChannelFolder> makePSPublishedFolder()
{
    return std::make_unique<QVChannelVaryingFolder>(QVChannelFolder_Factory::getInstance(),
                                                    KWString("Published Folder"), nullptr, kPSPublishedFolderID,
                                                    kPSNotSavedFlag);
}

} // namespace

// scene may be null. No entry then resolves to a channel, no undo is recorded, and
// cleanUpMissingChannels would drop every entry.
QVPublishSettings::QVPublishSettings(QVScene* scene) : _publishedFolder(makePSPublishedFolder()), _scene(scene) {}

QVPublishSettings::QVPublishSettings(const QVPublishSettings& other) : QVPublishSettings(other, other._scene) {}

// The copy owns a folder and proxies of its own but belongs to the given scene, so the copied
// object IDs are looked up in that scene from then on.
QVPublishSettings::QVPublishSettings(const QVPublishSettings& other, QVScene* scene)
    : KWSerializer(other), _publishedFolder(makePSPublishedFolder()), _scene(scene)
{
    copyFrom(other);
}

QVPublishSettings& QVPublishSettings::operator=(const QVPublishSettings& other)
{
    // copyFrom clears this object's entries before it reads the other's, so a self-assignment
    // would empty the list.
    if (this != &other)
        copyFrom(other);
    return *this;
}

QVPublishSettings::~QVPublishSettings() = default;

// Replaces entries and proxies together and keeps the order of the entries, because the cloned
// proxies refer to them by position. _scene is left as it is, also on assignment.
void QVPublishSettings::copyFrom(const QVPublishSettings& other)
{
    _entries.clear();
    // The folder object stays: the project node lists it in its channel tree.
    _publishedFolder->deleteAllDescendants();
    for (const QVChannelBase* child : other._publishedFolder->getChildren())
        _publishedFolder->push_back(child->clone());
    _publishedFolder->setFlags(other._publishedFolder->getFlags());
    _publishedFolder->setFoldFlags(other._publishedFolder->getFoldFlags());
    // Travels with the entries: makeReelbaseMediaRefs may already have rewritten their channel
    // references, and the copy must not run it a second time.
    _mediaRefsMade = other._mediaRefsMade;
    for (const auto& entry : other._entries)
        _entries.push_back(std::make_unique<Entry>(*entry));
}

namespace {

// A folder with this fold flag is published as one entry instead of child by child.
// isChannelPublished also passes over such a folder when it is an ancestor, so a published folder
// of this kind does not make its children count as published.
constexpr std::uint32_t kPSUnitFoldFlag = 0x20000;

// Numbers local to QVPublishSettingsScope. They must agree with that table, which turns them into
// the names in the file.
enum PSTag : std::uint32_t { kPSPublishSettings = 34, kPSVersion = 1, kPSTarget = 2 };
// Attributes of a target element. They are numbered apart from the elements, so 1 is the version
// as an element and the channel as an attribute.
enum PSAttribute : std::uint32_t { kPSChannel = 1, kPSObject = 2, kPSName = 3 };

bool psIsObjectRoot(const QVChannelBase* channel)
{
    return (channel->getFlags() & kQVChannelFlagObjectRoot) ||
           dynamic_cast<const QVChannelObjectRootBase*>(channel) != nullptr;
}

// The test for targets: a plain folder gets no entry of its own, and adding or removing it goes on
// to its children. psWalkableFolder is the looser test for the proxy tree, where only compound
// folders are closed.
bool psIsPlainFolder(const QVChannelBase* channel)
{
    return channel && channel->isFolder() && !QVPublishSettings::TreatTargetFolderAsUnit(channel);
}

// A folder the walks over proxies go into: any folder but a compound one.
const QVChannelFolder* psWalkableFolder(const QVChannelBase* channel)
{
    if (!channel || !channel->isFolder() || channel->isCompoundChannel())
        return nullptr;
    return static_cast<const QVChannelFolder*>(channel);
}

// A proxy is recognised by its type alone, so any QVChannelUint32 placed in the published folder
// is read as an index into _entries.
const QVChannelUint32* psAsProxy(const QVChannelBase* channel)
{
    return dynamic_cast<const QVChannelUint32*>(channel);
}

// makeProxy sets the index as a constant, so time zero stands for the whole channel.
std::uint32_t psProxyIndex(const QVChannelUint32* proxy)
{
    return proxy->getValueAsUint(kCMTimeZero);
}

// Appends the proxies below folder depth first, in folder order.
void psCollectProxies(const QVChannelFolder* folder, std::vector<QVChannelUint32*>& proxies)
{
    for (QVChannelBase* child : folder->getChildren()) {
        if (const QVChannelFolder* sub = psWalkableFolder(child))
            psCollectProxies(sub, proxies);
        else if (auto* proxy = dynamic_cast<QVChannelUint32*>(child))
            proxies.push_back(proxy);
    }
}

/// The channel before proxy in its folder, or null when it comes first.
QVChannelBase* psProxyBefore(QVChannelBase* proxy)
{
    QVChannelFolder* parent = proxy->getParent();
    if (!parent)
        return nullptr;
    const std::vector<QVChannelBase*>& siblings = parent->getChildren();
    const auto at = std::find(siblings.begin(), siblings.end(), proxy);
    return at == siblings.end() || at == siblings.begin() ? nullptr : *(at - 1);
}

} // namespace

QVChannelBase* QVPublishSettings::addChannel(QVChannelBase* channel)
{
    // Anchoring at the last direct child puts the new proxy at the end; with an empty folder the
    // null anchor puts it at the front, which is the same place.
    const auto& children = _publishedFolder->getChildren();
    return addChannel(channel, true, children.empty() ? nullptr : children.back());
}

// Returns the new proxy, or the last one made when a plain folder is published. The result is null
// when channel is null, is already published on its own or through a folder above it, has no
// object root, or is a folder with nothing left to publish.
QVChannelBase* QVPublishSettings::addChannel(QVChannelBase* channel, bool withUndo, QVChannelBase* anchor)
{
    if (!channel || isChannelPublished(channel))
        return nullptr;
    if (withUndo)
        recordUndo("Undo Publish Channel");
    return addChannelRec(channel, anchor);
}

void QVPublishSettings::removeChannel(QVChannelBase* channel)
{
    removeChannel(channel, true);
}

void QVPublishSettings::removeChannel(QVChannelBase* channel, bool withUndo)
{
    if (!channel)
        return;
    // Recorded before the change, while the object handed to the undo step still holds the old
    // entries and proxies.
    if (withUndo)
        recordUndo("Undo Publish Channel");
    removeChannelRec(channel);
}

// Does nothing without a scene, a document hook or a document, so callers need not check for them.
void QVPublishSettings::recordUndo(const char* key)
{
    const QVDocumentSceneHooks& hooks = QVDocument::getSceneHooks();
    QVDocument* document = _scene && hooks.document ? hooks.document(_scene) : nullptr;
    if (document)
        document->addToUndo(new QVPublishSettingsUndo(*this), QVLocalizedString(key));
}

// Returns the position in _entries, or -1. Object ID and channel reference must both match, since
// a reference is relative to its object root and two objects can have equal ones. A channel
// without a root cannot have an entry.
long QVPublishSettings::findEntry(const QVChannelBase* channel) const
{
    const QVChannelObjectRootBase* root = channel ? channel->getChannelRoot() : nullptr;
    if (!root)
        return -1;
    const QVChannelRef ref(channel, root);
    for (std::size_t i = 0; i < _entries.size(); ++i)
        if (_entries[i]->objectID == root->getID() && _entries[i]->channelRef == ref)
            return long(i);
    return -1;
}

// Walks from the channel up to its object root and reports whether the channel or a folder around
// it has an entry. For example, the X part of a published compound counts as published although
// findEntry gives -1 for X itself, provided the compound lacks the unit fold flag.
bool QVPublishSettings::isChannelPublished(const QVChannelBase* channel) const
{
    const QVChannelObjectRootBase* root = channel ? channel->getChannelRoot() : nullptr;
    if (!root)
        return false;
    for (const QVChannelBase* c = channel; c && c != root->getParent(); c = c->getParent()) {
        // The channel itself is looked up whatever its kind; the conditions on folders apply to
        // its ancestors alone.
        const bool tested = c == channel || (c->isFolder() && !(static_cast<const QVChannelFolder*>(c)->getFoldFlags() &
                                                                  kPSUnitFoldFlag) &&
                                             !psIsObjectRoot(c));
        if (tested && findEntry(c) >= 0)
            return true;
        if (c == root)
            break;
    }
    return false;
}

// True for what takes a single entry as a whole: a compound channel, an object root, or a folder
// with the unit fold flag. For other folders, publishing goes down to the children.
bool QVPublishSettings::TreatTargetFolderAsUnit(const QVChannelBase* folder)
{
    if (!folder)
        return false;
    if (folder->isCompoundChannel() || psIsObjectRoot(folder))
        return true;
    return folder->isFolder() && (static_cast<const QVChannelFolder*>(folder)->getFoldFlags() & kPSUnitFoldFlag);
}

// Makes the proxy for the entry at index, which callers add to _entries just before or just after.
// With append it goes to the end of the published folder, otherwise behind anchor, and to the
// front when anchor is null.
QVChannelBase* QVPublishSettings::makeProxy(const KWString& name, std::uint32_t index, QVChannelBase* anchor,
                                            bool append)
{
    auto* proxy = new QVChannelUint32(index, name, nullptr, getNextAvailableChanID(), 0);
    if (append)
        _publishedFolder->push_back(proxy);
    else if (anchor)
        insertAfter(proxy, anchor);
    else
        _publishedFolder->push_front(proxy);
    proxy->setIsSpline(false);
    // The index becomes the default as well as the current value, so resetting a proxy cannot make
    // it point to another entry.
    proxy->setDefaultValue(double(index));
    proxy->resetToDefault();
    return proxy;
}

// The anchor may sit in a folder inside the published folder, and the new channel then joins it
// there. An anchor outside the published tree is not used, and the channel goes to the front.
void QVPublishSettings::insertAfter(QVChannelBase* channel, QVChannelBase* anchor)
{
    QVChannelFolder* parent = anchor->getParent();
    if (parent && (parent == _publishedFolder.get() || parent->isDescendantOf(_publishedFolder.get())))
        parent->insertDescendantAfter(channel, anchor);
    else
        _publishedFolder->push_front(channel);
}

// Does the adding for addChannel, which has already turned away null and published channels.
// Children of a plain folder come back through here one by one, with hidden and already published
// ones left out.
QVChannelBase* QVPublishSettings::addChannelRec(QVChannelBase* channel, QVChannelBase* anchor)
{
    if (psIsPlainFolder(channel)) {
        QVChannelBase* last = nullptr;
        const std::vector<QVChannelBase*> children = static_cast<QVChannelFolder*>(channel)->getChildren();
        for (QVChannelBase* child : children) {
            if ((child->getFlags() & kQVChannelFlagHidden) || isChannelPublished(child))
                continue;
            // Each new proxy becomes the anchor of the next, which keeps the folder's order:
            // children A, B, C behind anchor P give P, A, B, C.
            if (QVChannelBase* proxy = addChannelRec(child, last ? last : anchor))
                last = proxy;
        }
        return last;
    }
    // One entry for a compound stands for all its parts, so parts published on their own are
    // withdrawn first. Otherwise a part would appear twice.
    if (channel->isCompoundChannel()) {
        const std::vector<QVChannelBase*> children = static_cast<QVChannelFolder*>(channel)->getChildren();
        for (QVChannelBase* child : children) {
            if (findEntry(child) < 0)
                continue;
            // The part's proxy goes: a compound placed after it takes its place.
            if (anchor && anchor == getProxyChannelForTarget(child))
                anchor = psProxyBefore(anchor);
            removeChannel(child, true);
        }
    }
    QVChannelObjectRootBase* root = channel->getChannelRoot();
    if (!root)
        return nullptr;
    auto entry = std::make_unique<Entry>();
    entry->objectID = root->getID();
    entry->channelRef = QVChannelRef(channel, root);
    // Taken after the parts are gone, because their removal shortens _entries. With three entries
    // of which two were parts, the compound gets index 1.
    const std::uint32_t index = std::uint32_t(_entries.size());
    _entries.push_back(std::move(entry));
    KWString name;
    publishedNameForChannel(channel, name);
    return makeProxy(name, index, anchor, false);
}

// Unpublishes a channel, or the children of a plain folder. If the channel has no entry but is
// part of a published compound, the compound is split: its other visible parts get entries of
// their own and the compound's entry goes. A channel that is not published at all is left alone.
void QVPublishSettings::removeChannelRec(QVChannelBase* channel)
{
    if (psIsPlainFolder(channel)) {
        const std::vector<QVChannelBase*> children = static_cast<QVChannelFolder*>(channel)->getChildren();
        for (QVChannelBase* child : children)
            removeChannelRec(child);
        return;
    }
    const long index = findEntry(channel);
    if (index >= 0) {
        // Entry and proxy have to go in one step. With entries A, B, C, removing B leaves A, C;
        // the proxy with value 1 is deleted and the one with value 2 becomes 1, so it still means
        // C.
        _entries.erase(_entries.begin() + index);
        removeProxyChannelWithValue(_publishedFolder.get(), std::uint32_t(index));
        return;
    }
    QVChannelFolder* parent = channel->getParent();
    if (!parent || !parent->isCompoundChannel())
        return;
    QVChannelBase* compoundProxy = getProxyChannelForTarget(parent);
    if (!compoundProxy)
        return;
    const std::vector<QVChannelBase*> siblings = parent->getChildren();
    // Backwards, because each proxy is inserted directly behind the compound's. Removing Y from X,
    // Y, Z inserts Z and then X, which leaves compound, X, Z.
    for (auto it = siblings.rbegin(); it != siblings.rend(); ++it) {
        if (*it == channel || ((*it)->getFlags() & kQVChannelFlagHidden))
            continue;
        // Straight to the entry: the compound itself is still published.
        QVChannelObjectRootBase* root = (*it)->getChannelRoot();
        auto entry = std::make_unique<Entry>();
        entry->objectID = root->getID();
        entry->channelRef = QVChannelRef(*it, root);
        const std::uint32_t newIndex = std::uint32_t(_entries.size());
        _entries.push_back(std::move(entry));
        KWString name;
        publishedNameForChannel(*it, name);
        makeProxy(name, newIndex, compoundProxy, false);
    }
    // The compound goes last, since its proxy is the anchor for the parts. Its removal also lowers
    // the indexes of the entries just added: with the compound at 0, Z at 1 and X at 2 become 0
    // and 1.
    removeChannelRec(parent);
}

// Deletes the proxy whose value is index and lowers greater values by one, in subfolders too. The
// whole tree has to be visited even after the proxy is found, since any later proxy may need the
// new number. The matching entry must be erased by the caller.
void QVPublishSettings::removeProxyChannelWithValue(QVChannelFolder* folder, std::uint32_t index)
{
    QVChannelBase* found = nullptr;
    const std::vector<QVChannelBase*> children = folder->getChildren();
    for (QVChannelBase* child : children) {
        if (child->isFolder() && !child->isCompoundChannel()) {
            removeProxyChannelWithValue(static_cast<QVChannelFolder*>(child), index);
            continue;
        }
        auto* proxy = dynamic_cast<QVChannelUint32*>(child);
        if (!proxy)
            continue;
        const std::uint32_t value = psProxyIndex(proxy);
        if (value == index && !found) {
            found = proxy;
        } else if (value > index) {
            // Default and current value move together, as makeProxy set them.
            proxy->setDefaultValue(double(value - 1));
            proxy->resetToDefault();
        }
    }
    if (found)
        folder->deleteDescendant(found);
}

bool QVPublishSettings::isObjectPublished(std::uint32_t objectID) const
{
    for (const auto& entry : _entries)
        if (entry->objectID == objectID)
            return true;
    return false;
}

QVChannelBase* QVPublishSettings::getProxyChannelForTarget(QVChannelBase* target) const
{
    if (!target)
        return nullptr;
    // A folder made inside the published folder has no entry and stands for itself.
    if ((target->getFlags() & kQVChannelFlagFolder) && target->isDescendantOf(_publishedFolder.get()))
        return target;
    const long index = findEntry(target);
    return index < 0 ? nullptr : findChannelWithValue(_publishedFolder.get(), std::uint32_t(index));
}

// Anything that is not a proxy in the published folder comes back unchanged, so callers can pass
// either side. A proxy whose entry no longer resolves gives null.
QVChannelBase* QVPublishSettings::getTargetChannelForProxy(QVChannelBase* channel) const
{
    if (!channel || !channel->isDescendantOf(_publishedFolder.get()) || !psAsProxy(channel))
        return channel;
    return resolveEntry(psProxyIndex(psAsProxy(channel)));
}

// Searches the direct children of the published folder and not its subfolders. If several proxies
// share the name, the first one decides, even when its target cannot be resolved.
QVChannelBase* QVPublishSettings::getTargetChannel(const KWString& name) const
{
    for (QVChannelBase* child : _publishedFolder->getChildren())
        if (const QVChannelUint32* proxy = psAsProxy(child); proxy && proxy->getName() == name)
            return resolveEntry(psProxyIndex(proxy));
    return nullptr;
}

QVChannelBase* QVPublishSettings::getChannelAtIndex(std::uint32_t index) const
{
    return resolveEntry(index);
}

// Depth-first search for the proxy that holds index. Null means that the entry has no proxy, which
// can happen when a target element was read without a name.
QVChannelBase* QVPublishSettings::findChannelWithValue(const QVChannelFolder* folder, std::uint32_t index)
{
    if (!folder)
        return nullptr;
    for (QVChannelBase* child : folder->getChildren()) {
        if (const QVChannelFolder* sub = psWalkableFolder(child)) {
            if (QVChannelBase* found = findChannelWithValue(sub, index))
                return found;
        } else if (const QVChannelUint32* proxy = psAsProxy(child); proxy && psProxyIndex(proxy) == index) {
            return child;
        }
    }
    return nullptr;
}

// Folders count with their own IDs too, since proxies and folders in the published tree share one
// range of numbers.
std::uint32_t QVPublishSettings::getHighestChanID(const QVChannelFolder* folder)
{
    std::uint32_t highest = 0;
    if (!folder)
        return 0;
    for (QVChannelBase* child : folder->getChildren()) {
        highest = std::max(highest, child->getID());
        if (const QVChannelFolder* sub = psWalkableFolder(child))
            highest = std::max(highest, getHighestChanID(sub));
    }
    return highest;
}

// One above the highest ID in use: IDs 1, 2 and 5 give 6, and an empty folder gives 1. Must be
// asked before the new channel is inserted, and again for each further channel.
std::uint32_t QVPublishSettings::getNextAvailableChanID() const
{
    return getHighestChanID(_publishedFolder.get()) + 1;
}

// A part of a compound is named with its parent, since its own name says little outside it: part X
// of Scale becomes "X", the localized separator, then "Scale". The drop zone rule comes last and
// replaces whatever was built before.
void QVPublishSettings::publishedNameForChannel(const QVChannelBase* channel, KWString& name)
{
    if (!channel) {
        name = KWString();
        return;
    }
    name = channel->getName();
    if (const QVChannelFolder* parent = channel->getParent(); parent && parent->isCompoundChannel())
        name = name + QVLocalizedString("Publish Channel Separator") + parent->getName();
    // A drop zone's media is published under the element's name.
    if (dynamic_cast<const QVChanFootageRefWithPicker*>(channel))
        if (const auto* element = dynamic_cast<const QVImageElement*>(channel->getObjectManipulator());
            element && element->isDropZone())
            name = element->getName();
}

// The way from an index to a live channel. Null when the index is out of range, when the scene has
// no object with that ID, or when the reference finds nothing below the object root. Nothing is
// cached, so a result should not be kept while objects may be deleted.
QVChannelBase* QVPublishSettings::resolveEntry(std::size_t index) const
{
    if (index >= _entries.size())
        return nullptr;
    const Entry& entry = *_entries[index];
    QVChannelObjectRootBase* root = objectRoot(entry.objectID);
    return root ? entry.channelRef.getChannel(root) : nullptr;
}

// The caller owns the returned vector and has to delete it. It is never null, but it can hold null
// elements, because entries that do not resolve are added as well.
std::vector<QVChannelBase*>* QVPublishSettings::getTargetChannelsForObjectRoot(const QVChannelObjectRootBase* root) const
{
    auto* targets = new std::vector<QVChannelBase*>();
    if (!root)
        return targets;
    for (std::size_t i = 0; i < _entries.size(); ++i)
        if (_entries[i]->objectID == root->getID())
            targets->push_back(resolveEntry(i));
    return targets;
}

bool QVPublishSettings::hasAnimatedValues() const
{
    // One keyframe still means a constant value, so at least two are needed. Entries whose target
    // is missing or not a value channel are passed over.
    for (std::size_t i = 0; i < _entries.size(); ++i)
        if (const auto* channel = dynamic_cast<const QVChannel*>(resolveEntry(i)))
            if (channel->getCurve() && channel->getCurve()->getNumberOfKeyframes() > 1)
                return true;
    return false;
}

void QVPublishSettings::resetPublishedChannels()
{
    for (std::size_t i = 0; i < _entries.size(); ++i)
        if (QVChannelBase* target = resolveEntry(i))
            target->reset();
}

// Carries names given to the proxies over to the real channels. Entries without a target or
// without a proxy keep what they have.
void QVPublishSettings::copyParameterNamesFromProxyToTarget()
{
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        QVChannelBase* target = resolveEntry(i);
        QVChannelBase* proxy = findChannelWithValue(_publishedFolder.get(), std::uint32_t(i));
        if (target && proxy)
            target->setName(proxy->getName(), false);
    }
}

// Publishes the channels below folder that carry the publish-request flag. A flagged folder that
// counts as a unit gets one entry; any other folder is searched, flagged or not. The request flag
// stays set, but a second pass adds nothing twice because addChannel turns published channels
// away.
bool QVPublishSettings::publishFlaggedChansRec(QVChannelFolder* folder)
{
    bool published = false;
    if (!folder)
        return false;
    for (std::size_t i = 0; i < folder->getNumberOfChildren(); ++i) {
        QVChannelBase* child = folder->getChild(i);
        if (!child)
            break;
        const bool requested = (child->getFlags() & kQVChannelFlagPublishRequest) != 0;
        // Looked up anew for every child, since the previous addition may have changed the last
        // proxy. This keeps the proxies in the order the channels are met.
        const auto& direct = _publishedFolder->getChildren();
        QVChannelBase* anchor = direct.empty() ? nullptr : direct.back();
        if (child->isFolder()) {
            if (requested && TreatTargetFolderAsUnit(child))
                addChannel(child, true, anchor);
            else
                published |= publishFlaggedChansRec(static_cast<QVChannelFolder*>(child));
        } else if (requested) {
            addChannel(child, true, anchor);
            published = true;
        }
    }
    return published;
}

// Drops entries whose target cannot be found. The index stays put after an erase because the next
// entry moves into its place: with B missing from A, B, C, the erase at 1 brings C to 1, and C is
// tested next.
void QVPublishSettings::cleanUpMissingChannels()
{
    for (std::size_t i = 0; i < _entries.size();) {
        if (resolveEntry(i)) {
            ++i;
            continue;
        }
        _entries.erase(_entries.begin() + long(i));
        removeProxyChannelWithValue(_publishedFolder.get(), std::uint32_t(i));
    }
}

// Must run after the scene's objects have been loaded. Earlier, entries would not resolve yet and
// the clean-up would delete them.
void QVPublishSettings::didFinishLoadingIntoScene()
{
    _publishedFolder->setFlags(_publishedFolder->getFlags() | kQVChannelFlagNotSaved);
    cleanUpMissingChannels();
}

void QVPublishSettings::clearAll()
{
    _entries.clear();
    _publishedFolder->deleteAllDescendants();
}

// Leaves the element open: writeBody fills it, and closing it is up to the caller.
void QVPublishSettings::writeHeader(KWSerializerWriteStream& stream, bool)
{
    stream.pushScope(QVPublishSettingsScope);
    stream.startElement(kPSPublishSettings);
    stream.popScope();
}

// Targets are written in the order of the proxies, not of _entries, so reading numbers them
// afresh. With A at 0, B at 1 and B shown first, the file lists B, A, and after reading B is 0 and
// A is 1. No folders are written here, so the proxies come back as direct children of the
// published folder.
void QVPublishSettings::writeBody(KWSerializerWriteStream& stream, bool, bool, bool)
{
    stream.pushScope(QVPublishSettingsScope);
    stream.startElement(kPSVersion);
    stream.writeValue(std::int32_t(2));
    stream.endElement();
    std::vector<bool> resolved(_entries.size());
    // Settled once before writing, so that targets missing from the scene are left out of the
    // file.
    for (std::size_t i = 0; i < _entries.size(); ++i)
        resolved[i] = resolveEntry(i) != nullptr;
    // Every proxy of the folder tree, depth first: proxies moved into folders
    // made in the published folder stay published across a save.
    std::vector<QVChannelUint32*> proxies;
    psCollectProxies(_publishedFolder.get(), proxies);
    for (const QVChannelUint32* proxy : proxies) {
        if (proxy->getFlags() & kQVChannelFlagNotSaved)
            continue;
        const std::uint32_t index = psProxyIndex(proxy);
        // The range test has to come first: it guards both the lookup in resolved and the entry
        // accesses below.
        if (index >= _entries.size() || !resolved[index])
            continue;
        stream.startElement(kPSTarget);
        stream.writeAttribute(kPSObject, _entries[index]->objectID);
        stream.writeAttribute(kPSChannel, _entries[index]->channelRef.getRef());
        stream.writeAttribute(kPSName, proxy->getName());
        stream.endElement();
    }
    stream.popScope();
}

void QVPublishSettings::markFactoriesForSerialization(KWSerializerWriteStream&, bool) {}

// Clearing first makes a load replace the old list, and lets parseElement count its indexes from
// 0.
bool QVPublishSettings::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(QVPublishSettingsScope);
    clearAll();
    return true;
}

bool QVPublishSettings::parseEnd(KWSerializerReadStream&)
{
    return true;
}

// Turns a target element into an entry and its proxy. Other elements, the version among them, are
// accepted and ignored.
bool QVPublishSettings::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    if (element.getTag() != kPSTarget)
        return true;
    std::uint32_t objectID = 0;
    KWString channel, name;
    stream.getAttributeAsUInt32(element, kPSObject, objectID);
    stream.getAttributeAsString(element, kPSChannel, channel);
    // The proxy is made before its entry is pushed, so the present size is the index the entry is
    // about to get. Without a name there is no proxy, but the entry is still added and takes up an
    // index.
    if (stream.getAttributeAsString(element, kPSName, name))
        makeProxy(name, std::uint32_t(_entries.size()), nullptr, true);
    auto entry = std::make_unique<Entry>();
    entry->objectID = objectID;
    entry->channelRef = QVChannelRef(channel);
    _entries.push_back(std::move(entry));
    return true;
}

// Goes through the hook so that this class does not search the scene itself. Null without a scene
// or a hook, or if the hook finds no such object.
QVChannelObjectRootBase* QVPublishSettings::objectRoot(std::uint32_t objectID) const
{
    const QVDocumentSceneHooks& hooks = QVDocument::getSceneHooks();
    return hooks.objectRoot && _scene ? hooks.objectRoot(_scene, objectID) : nullptr;
}

// The cast holds because findChannelWithValue returns nothing but channels it has recognised as
// QVChannelUint32.
QVChannelUint32* QVPublishSettings::proxyOfIndex(std::uint32_t index) const
{
    return static_cast<QVChannelUint32*>(findChannelWithValue(_publishedFolder.get(), index));
}

// --- Build options --------------------------------------------------------------------------

void QVPublishSettings::publishBuildOptionsIfNeeded()
{
    if (!_scene)
        return;
    // The markers decide: each of the two build switches is published while at least one optional
    // marker of its kind exists, and withdrawn otherwise. Running this again without a change to
    // the markers alters nothing. No undo step is asked for.
    bool optionalIn = false;
    bool optionalOut = false;
    if (const QVTimeMarkerSet* markers = _scene->getRootChannel()->getTimeMarkers())
        for (const QVTimeMarker& marker : *markers) {
            optionalIn |= marker.type == kQVMarkerBuildInOptional;
            optionalOut |= marker.type == kQVMarkerBuildOutOptional;
        }
    QVProjectNode* project = nullptr;
    for (QVSceneNode* node : _scene->getRootNodes())
        if ((project = dynamic_cast<QVProjectNode*>(node)))
            break;
    if (!project)
        return;
    QVChannelBase* buildIn = &project->getBuildInEnable();
    QVChannelBase* buildOut = &project->getBuildOutEnable();
    const bool inPublished = isChannelPublished(buildIn);
    // The null anchor puts the build-in switch at the head of the list.
    if (optionalIn && !inPublished)
        addChannel(buildIn, false, nullptr);
    else if (!optionalIn && inPublished)
        removeChannel(buildIn, false);
    // The build-out switch follows the proxy of the build-in switch. If that one is not published,
    // the anchor is null and build-out goes to the front itself.
    const bool outPublished = isChannelPublished(buildOut);
    if (optionalOut && !outPublished)
        addChannel(buildOut, false, getProxyChannelForTarget(buildIn));
    else if (!optionalOut && outPublished)
        removeChannel(buildOut, false);
}

// Returns the target of the first direct proxy that is a floating-point channel with a bounded
// slider and belongs to a rig widget. Proxies inside subfolders are not considered, so moving one
// into a folder can change the answer.
QVChannelBase* QVPublishSettings::primaryAnimationChannel() const
{
    constexpr double kFloatMax = double(std::numeric_limits<float>::max());
    for (QVChannelBase* child : _publishedFolder->getChildren()) {
        const QVChannelUint32* proxy = psAsProxy(child);
        auto* target = proxy ? dynamic_cast<QVChannel*>(resolveEntry(psProxyIndex(proxy))) : nullptr;
        if (!target)
            continue;
        const QVFactory* factory = target->getFactory();
        if (!factory || !factory->isKindOfClass(QVFactoryIDs::kChannelDouble))
            continue;
        // Both ends must lie strictly inside the float range; a limit of plus or minus the largest
        // float means no limit. Written as a negation, the test also rejects NaN.
        if (!(target->getSliderMin() > -kFloatMax && target->getSliderMax() < kFloatMax))
            continue;
        // A rig widget by its kind in the factory registry, so that widgets
        // of plug-in kinds count too.
        const QVObjectManipulator* owner = target->getObjectManipulator();
        const QVFactory* ownerFactory = owner ? owner->getFactory() : nullptr;
        if (ownerFactory && ownerFactory->isKindOfClass(kPSRigWidgetClassID))
            return target;
    }
    return nullptr;
}

// --- Folders made in the published folder -------------------------------------------------------

QVChannelBase* QVPublishSettings::findOnlySelectedChannel(const QVChannelFolder* folder, bool& multiple)
{
    QVChannelBase* found = nullptr;
    if (!folder)
        return nullptr;
    for (QVChannelBase* child : folder->getChildren()) {
        if (child->getFlags() & kQVChannelFlagSelected) {
            if (found) {
                multiple = true;
                return nullptr;
            }
            found = child;
        }
        if (const QVChannelFolder* sub = psWalkableFolder(child)) {
            bool subMultiple = false;
            QVChannelBase* inside = findOnlySelectedChannel(sub, subMultiple);
            // A selected folder with a selected channel inside it already counts as two.
            if (subMultiple || (inside && found)) {
                multiple = true;
                return nullptr;
            }
            if (inside)
                found = inside;
        }
    }
    return found;
}

// With exactly one channel selected that is not a folder, the new folder goes right behind it, on
// the same level. With none, several or a folder selected, it goes to the front of the published
// folder.
QVChannelFolder* QVPublishSettings::createFolder()
{
    bool multiple = false;
    QVChannelBase* selected = findOnlySelectedChannel(_publishedFolder.get(), multiple);
    QVChannelFolder* parent = _publishedFolder.get();
    QVChannelBase* anchor = nullptr;
    if (selected && !multiple && !psWalkableFolder(selected) && selected->getParent()) {
        parent = selected->getParent();
        anchor = selected;
    }
    // Comes before the insertion, so that undoing takes the new folder away again.
    recordUndo("Undo Publish Create Folder");
    auto* folder = new QVChannelVaryingFolder(QVChannelFolder_Factory::getInstance(), KWString("Group"), nullptr,
                                              getNextAvailableChanID(), 0);
    if (anchor)
        parent->insertDescendantAfter(folder, anchor);
    else
        parent->push_front(folder);
    const QVDocumentSceneHooks& hooks = QVDocument::getSceneHooks();
    if (QVDocument* document = _scene && hooks.document ? hooks.document(_scene) : nullptr)
        document->postNotification(0x80000);
    return folder;
}

// --- Hosted templates ----------------------------------------------------------------------------

namespace {

// Makes the current value of a value channel (of every value channel below
// a folder) its default.
void psDefaultToCurrent(QVChannelBase* channel)
{
    if (auto* value = dynamic_cast<QVChannel*>(channel)) {
        value->setDefaultToCurrentValue();
    } else if (channel->isFolder()) {
        for (QVChannelBase* child : static_cast<QVChannelFolder*>(channel)->getChildren())
            psDefaultToCurrent(child);
    }
}

} // namespace

// Prepares the published channels for use in a hosted template, so that a reset brings back the
// template's values. The scene root and some targets keep a pointer to this object for their reset
// callbacks, so it has to outlive their use.
void QVPublishSettings::didFinishLoadingIntoPlexaEffect()
{
    // First, because it can point entries at other channels, and the loop below must work on the
    // final targets.
    makeReelbaseMediaRefs();
    if (_scene)
        _scene->getRootChannel()->setResetCallback(&PublishingSceneRootResetCB, this);
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        QVChannelBase* target = resolveEntry(i);
        if (!target)
            continue;
        // For these targets the template's current value simply becomes the default, so an
        // ordinary reset finds it. Value channels with the force-rasterize flag keep their own
        // default and take the detour over _resetValues.
        if (target->isFolder() || !(target->getFlags() & kQVChannelFlagForceRasterize)) {
            psDefaultToCurrent(target);
        } else if (auto* value = dynamic_cast<QVChannel*>(target)) {
            if (QVChannelUint32* proxy = proxyOfIndex(std::uint32_t(i))) {
                // Stored under the proxy's ID and not under the index, since indexes shift when an
                // entry is removed, as the build options below may do.
                _resetValues[proxy->getID()] = value->getValueAsDouble(kCMTimeZero);
                target->setResetCallback(&PublishingResetCB, this);
            }
        }
        if (target->getFlags() & kQVChannelFlagSelected)
            target->resetFlag(kQVChannelFlagSelected);
    }
    // Comes last because it can add and remove entries, which would shift indexes during the loop.
    publishBuildOptionsIfNeeded();
}

// Works through the published drop zones once. Those with media get staggered offsets and the
// short names "1", "2" and so on, in the order of the proxies; those without have their entry
// redirected to the reference's own channel.
void QVPublishSettings::makeReelbaseMediaRefs()
{
    if (_mediaRefsMade)
        return;
    std::vector<QVChannelUint32*> proxies;
    psCollectProxies(_publishedFolder.get(), proxies);
    std::vector<RBMediaRefChannel*> listed;
    for (const QVChannelUint32* proxy : proxies) {
        const std::uint32_t index = psProxyIndex(proxy);
        if (index >= _entries.size())
            continue;
        QVChannelObjectRootBase* root = objectRoot(_entries[index]->objectID);
        auto* element = root ? dynamic_cast<QVImageElement*>(root->getObjectManipulator()) : nullptr;
        if (!element || !element->isDropZone() ||
            !dynamic_cast<QVChanFootageRefWithPicker*>(resolveEntry(index)))
            continue;
        RBMediaRefChannel* reference = element->getMediaRefChannel();
        if (!reference)
            continue;
        reference->resetFlag(2);
        if (element->getDropZoneMediaType() != 0) {
            // Only collected here, because the first offset depends on how many there are in the
            // end.
            listed.push_back(reference);
        } else if (QVChannelBase* channel = reference->qvChannel(); channel && channel->isDescendantOf(root)) {
            // The entry keeps its object ID, so the new channel has to lie below the same root for
            // the reference to resolve.
            _entries[index]->channelRef = QVChannelRef(channel, root);
        }
    }
    // Spread the media of the listed references around the template's start:
    // -50000 × ⌊N/2⌋ upwards in steps of 50000, skipping from -50000 to 74000.
    const std::int64_t half = std::int64_t(listed.size() / 2);
    // In units of 1/24000 second. One reference gets 74000; two get -50000 and 74000; four get
    // -100000, -50000, 74000 and 124000. The jump from -50000 to 74000 keeps the stretch around
    // zero free.
    std::int64_t offset = half != 0 ? -50000 * half : 74000;
    for (std::size_t n = 0; n < listed.size(); ++n) {
        const CMTime time = CMTimeMake(offset, 24000);
        listed[n]->setMediaOffset(time);
        listed[n]->setDefaultMediaOffset(time);
        listed[n]->setShortName(std::to_string(n + 1));
        offset = offset == -50000 ? 74000 : offset + 50000;
    }
    _mediaRefsMade = true;
}

// Resets a force-rasterize channel to the template's value remembered by
// didFinishLoadingIntoPlexaEffect. Without a proxy or a stored value nothing happens.
void QVPublishSettings::resetForceRasterizeChannel(QVChannelBase* channel)
{
    auto* value = dynamic_cast<QVChannel*>(channel);
    QVChannelBase* proxy = value ? getProxyChannelForTarget(value) : nullptr;
    if (!proxy)
        return;
    const auto stored = _resetValues.find(proxy->getID());
    if (stored == _resetValues.end())
        return;
    const double remembered = value->getDefaultValue();
    // The default is lent for the reset and then put back. With default 0 and stored value 5, the
    // channel ends at 5 and its default is 0 again.
    value->setDefaultValue(stored->second);
    value->reset();
    value->setDefaultValue(remembered);
}

// A reset of the scene's root channel is passed on to all published targets. settings is the
// pointer registered with the callback.
void QVPublishSettings::PublishingSceneRootResetCB(QVChannelBase*, void* settings)
{
    if (settings)
        static_cast<QVPublishSettings*>(settings)->resetPublishedChannels();
}

void QVPublishSettings::PublishingResetCB(QVChannelBase* channel, void* settings)
{
    if (settings)
        static_cast<QVPublishSettings*>(settings)->resetForceRasterizeChannel(channel);
}
