/*
 * Keeps an ordered list of child channels and carries out whole-tree work by calling the same
 * operation on the children, which recurses where a child is itself a folder. The folder owns its
 * children, and _children and the children's parent links must agree, so adding goes through
 * insertAt and removing through removeDescendant, which change both and then call noteTreeChanged.
 * Siblings may share an ID, so assigning and reading pair children by ID and occurrence, and
 * neither adds children to this folder. When reading, parseBegin has to run before parseElement
 * because it clears the counts used for that pairing.
 */
#include <paramlink/QVChannelFolder.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelPrefetch.h>
#include <paramlink/QVChannelScope.h>

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWScope.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>

#include <runtime/Log.h>

#include <algorithm>

// The folder flag is added whatever flags the caller passes, so a folder cannot be made without
// it.
QVChannelFolder::QVChannelFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                 std::uint64_t flags)
    : QVChannelBase(factory, name, parent, id, flags | kQVChannelFlagFolder)
{
}

QVChannelFolder::QVChannelFolder(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelFolder(factory, name, nullptr, id, 0)
{
}

QVChannelFolder::QVChannelFolder(const QVChannelFolder& other, QVChannelFolder* parent)
    : QVChannelFolder(other, parent, true)
{
}

// With copyChildren false the new folder starts empty, for a derived class that makes its own
// children. With true each child is cloned through its virtual clone, so it keeps its class, and
// the clones are added in the same order.
QVChannelFolder::QVChannelFolder(const QVChannelFolder& other, QVChannelFolder* parent, bool copyChildren)
    : QVChannelBase(other, parent), _foldFlags(other.getFoldFlags())
{
    // A class that copies its own children appends as many.
    _children.reserve(other._children.size());
    if (copyChildren)
        for (const QVChannelBase* child : other._children)
            push_back(child->clone());
}

QVChannelFolder::~QVChannelFolder()
{
    // Going with the folder: nothing above hears of it (its removal from
    // its own folder, in the channel's destructor, counts as the change).
    std::vector<QVChannelBase*> children;
    // The list is emptied and every parent link cleared before the first delete, so a child's
    // destructor finds no link back to this half-destroyed folder.
    children.swap(_children);
    for (QVChannelBase* child : children)
        child->setParentLink(nullptr);
    for (QVChannelBase* child : children)
        delete child;
}

// The copy has no parent, so the caller owns it until it is added to a folder.
QVChannelBase* QVChannelFolder::clone() const { return new QVChannelFolder(*this, nullptr); }

bool QVChannelFolder::isFolder() const { return true; }

// ---- Children -------------------------------------------------------------------

QVChannelBase* QVChannelFolder::getChild(std::size_t index) const
{
    return index < _children.size() ? _children[index] : nullptr;
}

// Takes the child out of the folder it is in, if any, so that it is never in two lists. When the
// old folder is this one, the later siblings move down by one, so callers work out the insertion
// index only after this call.
void QVChannelFolder::take(QVChannelBase* child)
{
    if (QVChannelFolder* old = child->getParent())
        old->removeDescendant(child);
}

// The child must be non-null and already out of its old folder; callers make sure of both with
// their null test and take. An index past the end is cut to the end: 9 in a list of 3 appends at
// 3.
void QVChannelFolder::insertAt(std::size_t index, QVChannelBase* child)
{
    _children.insert(_children.begin() + static_cast<std::ptrdiff_t>(std::min(index, _children.size())), child);
    child->setParentLink(this);
    noteTreeChanged();
}

// Finds the child that has this ID and exactly occurrence earlier siblings with the same ID. The
// count drops only on a matching ID: with IDs 7, 3, 7 and occurrence 1, the first 7 lowers it to
// 0, the 3 leaves it alone and the second 7 is returned.
QVChannelBase* QVChannelFolder::getChildWithID(std::uint32_t id, std::uint32_t occurrence) const
{
    for (QVChannelBase* child : _children)
        if (child->getID() == id && occurrence-- == 0)
            return child;
    return nullptr;
}

// The reverse of getChildWithID with an occurrence: counts the earlier siblings that share the
// child's ID. With IDs 7, 3, 7 the last child gives 1. A channel that is not in this folder gives
// 0, the same answer as a first occurrence.
std::uint32_t QVChannelFolder::getOccurrenceOfChild(const QVChannelBase& child) const
{
    std::uint32_t before = 0;
    for (const QVChannelBase* c : _children) {
        if (c == &child)
            return before;
        if (c->getID() == child.getID())
            ++before;
    }
    return 0;
}

namespace {

// A folder must never hold itself or one of its ancestors: the tree would
// become a cycle that every walk (and the destructor) follows forever.
bool wouldMakeCycle(const QVChannelFolder* folder, const QVChannelBase* child)
{
    // isDescendantOf looks up from this folder, so adding a grandparent is refused as well as
    // adding the direct parent.
    if (child == folder || folder->isDescendantOf(child)) {
        rt::Log::error("QVChannelFolder: refused to add a channel to itself or to one of its descendants");
        return true;
    }
    return false;
}

} // namespace

// The cycle test comes before take, so a refused child stays where it was. A child already in this
// folder is moved to the end.
void QVChannelFolder::push_back(QVChannelBase* child)
{
    if (child == nullptr || wouldMakeCycle(this, child))
        return;
    take(child);
    insertAt(_children.size(), child);
}

void QVChannelFolder::push_front(QVChannelBase* child)
{
    if (child == nullptr || wouldMakeCycle(this, child))
        return;
    take(child);
    insertAt(0, child);
}

// A child already in this folder is moved. An anchor that is not in this folder, null included,
// puts the child at the front.
void QVChannelFolder::insertDescendantBefore(QVChannelBase* child, QVChannelBase* anchor)
{
    if (child == nullptr || wouldMakeCycle(this, child))
        return;
    take(child);
    // Looked up after take: in A, B, C, moving A before C first leaves B, C, so the index is 1 and
    // the result is B, A, C.
    auto it = std::find(_children.begin(), _children.end(), anchor);
    insertAt(it == _children.end() ? 0 : static_cast<std::size_t>(it - _children.begin()), child);
}

// The counterpart of insertDescendantBefore, except that an anchor not found here puts the child
// at the end.
void QVChannelFolder::insertDescendantAfter(QVChannelBase* child, QVChannelBase* anchor)
{
    if (child == nullptr || wouldMakeCycle(this, child))
        return;
    take(child);
    auto it = std::find(_children.begin(), _children.end(), anchor);
    insertAt(it == _children.end() ? _children.size() : static_cast<std::size_t>(it - _children.begin()) + 1,
             child);
}

// Looks only at direct children, despite the name. The child is unlinked but not deleted, so
// ownership passes to the caller. False means it was null or not in this folder, and nothing has
// changed.
bool QVChannelFolder::removeDescendant(QVChannelBase* child)
{
    auto it = std::find(_children.begin(), _children.end(), child);
    if (child == nullptr || it == _children.end())
        return false;
    _children.erase(it);
    child->setParentLink(nullptr);
    noteTreeChanged();
    return true;
}

// Deletes only what removeDescendant accepted, so a channel that belongs to another folder is left
// alone. After true the pointer is no longer valid.
bool QVChannelFolder::deleteDescendant(QVChannelBase* child)
{
    if (!removeDescendant(child))
        return false;
    delete child;
    return true;
}

void QVChannelFolder::deleteAllDescendants()
{
    // Detach first so that each child's destructor does not look for itself
    // in a list that is being emptied.
    std::vector<QVChannelBase*> children;
    children.swap(_children);
    for (QVChannelBase* child : children)
        child->setParentLink(nullptr);
    // Told once for the whole list and not once per child, at a point where the folder is already
    // empty but the children still exist. An empty folder reports no change.
    if (!children.empty())
        noteTreeChanged();
    for (QVChannelBase* child : children)
        delete child;
}

// Searches depth first: a child is tested before its own descendants, and those before the next
// sibling. If an ID occurs more than once, the first in that order is returned. This folder itself
// is not tested.
QVChannelBase* QVChannelFolder::getDescendant(std::uint32_t id) const
{
    for (QVChannelBase* child : _children) {
        if (child->getID() == id)
            return child;
        if (const auto* folder = dynamic_cast<const QVChannelFolder*>(child))
            if (QVChannelBase* found = folder->getDescendant(id))
                return found;
    }
    return nullptr;
}

// Unlike getDescendant, this does not enter subfolders; among siblings with the same ID the first
// wins.
QVChannelBase* QVChannelFolder::getChildWithID(std::uint32_t id) const
{
    for (QVChannelBase* child : _children)
        if (child->getID() == id)
            return child;
    return nullptr;
}

namespace {

// Lists a folder before its contents: for A holding B and C, followed by D, the order is A, B, C,
// D.
void flatten(const QVChannelFolder& folder, std::vector<QVChannelBase*>& out)
{
    for (QVChannelBase* child : folder.getChildren()) {
        out.push_back(child);
        if (const auto* sub = dynamic_cast<const QVChannelFolder*>(child))
            flatten(*sub, out);
    }
}

} // namespace

// The pointers still belong to their folders, and the vector is a snapshot that does not follow
// later changes to the tree.
std::vector<QVChannelBase*> QVChannelFolder::getAllDescendantsFlattened() const
{
    std::vector<QVChannelBase*> out;
    flatten(*this, out);
    return out;
}

// Collects the IDs of the object roots at any depth, in the order of the flattened list.
std::vector<std::uint32_t> QVChannelFolder::getDescendantObjects() const
{
    std::vector<std::uint32_t> ids;
    for (QVChannelBase* channel : getAllDescendantsFlattened())
        if (dynamic_cast<const QVChannelObjectRootBase*>(channel) != nullptr)
            ids.push_back(channel->getID());
    return ids;
}

// Walks in the same order as getDescendant and stops at the first channel that match accepts, so
// match sees a folder before its contents.
QVChannelBase* QVChannelFolder::findMatchingDescendant(const std::function<bool(const QVChannelBase*)>& match) const
{
    for (QVChannelBase* child : _children) {
        if (match(child))
            return child;
        if (const auto* folder = dynamic_cast<const QVChannelFolder*>(child))
            if (QVChannelBase* found = folder->findMatchingDescendant(match))
                return found;
    }
    return nullptr;
}

// ---- Fold flags ---------------------------------------------------------------------

void QVChannelFolder::setFoldFlag(std::uint32_t mask, bool on)
{
    // The atomic operation returns the flags as they were before it, which lets the change test
    // below use exactly the state this call replaced.
    const std::uint32_t before = on ? _foldFlags.fetch_or(mask, std::memory_order_relaxed)
                                    : _foldFlags.fetch_and(~mask, std::memory_order_relaxed);
    // Only a real change in the masked bits is announced. Setting mask 3 when the flags are 1
    // compares 1 with 3 and announces; clearing mask 3 when they are 4 compares 0 with 0 and stays
    // silent.
    if ((before & mask) != (on ? mask : 0))
        noteTreeChanged();
}

void QVChannelFolder::resetFoldFlag(std::uint32_t mask) { setFoldFlag(mask, false); }

// True if at least one bit of the mask is set, not only when all are.
bool QVChannelFolder::testFoldFlag(std::uint32_t mask) const { return (getFoldFlags() & mask) != 0; }

// ---- Whole-tree operations ---------------------------------------------------------------

void QVChannelFolder::finishInitializing()
{
    // isFolder answers as a cast to a folder would, more cheaply.
    for (QVChannelBase* child : _children)
        if (child && child->isFolder())
            static_cast<QVChannelFolder*>(child)->finishInitializing();
}

void QVChannelFolder::resetTimeIndependentFlagIfNeeded(bool /*descend*/, bool /*ascend*/) {}

void QVChannelFolder::bake(const KWTimeRange& range, const CMTime& frameDuration)
{
    for (QVChannelBase* child : _children)
        child->bake(range, frameDuration);
}

// Subfolders pass the setting on to their own children. A child that is neither a QVChannel nor a
// folder is left as it is.
void QVChannelFolder::setKeyframable(bool keyframable, bool announce)
{
    for (QVChannelBase* child : _children) {
        if (auto* channel = dynamic_cast<QVChannel*>(child))
            channel->setKeyframable(keyframable, announce);
        else if (auto* folder = dynamic_cast<QVChannelFolder*>(child))
            folder->setKeyframable(keyframable, announce);
    }
}

void QVChannelFolder::lock(bool on, bool recursive)
{
    QVChannelBase::lock(on, recursive);
    if (recursive)
        for (QVChannelBase* child : _children)
            child->lock(on, true);
}

void QVChannelFolder::reset()
{
    // A reset callback that reports true replaces the default work, so the children are not reset
    // here.
    if (runResetCallback())
        return;
    for (QVChannelBase* child : _children)
        child->reset();
}

// Unlike reset, this does not ask the reset callback first.
void QVChannelFolder::resetToDefault()
{
    for (QVChannelBase* child : _children)
        child->resetToDefault();
    setFlags(getSavedFlags());
}

void QVChannelFolder::saveStateAsDefault()
{
    QVChannelBase::saveStateAsDefault();
    for (QVChannelBase* child : _children)
        child->saveStateAsDefault();
}

// The folder's own state is tested first, and the search ends at the first modified child.
bool QVChannelFolder::isModified(bool includeState) const
{
    if (QVChannelBase::isModified(includeState))
        return true;
    return std::any_of(_children.begin(), _children.end(),
                       [includeState](const QVChannelBase* c) { return c->isModified(includeState); });
}

// Copies values into the children this folder already has; a child with no counterpart in the
// other folder keeps its values. Returns false only when other is null or not a folder.
bool QVChannelFolder::assign(const QVChannelBase* other)
{
    const auto* folder = dynamic_cast<const QVChannelFolder*>(other);
    if (folder == nullptr)
        return false;
    if (folder == this)
        return true;
    QVChannelBase::assign(other);
    setFoldFlags(folder->getFoldFlags());
    // Pairs of an ID and how many children with it have been met. For two children with ID 5, the
    // first stores (5, 1) and uses occurrence 0, and the second uses occurrence 1 and raises the
    // count to 2, so each gets its own source.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
    for (QVChannelBase* child : _children) {
        std::uint32_t occurrence = 0;
        auto at = std::find_if(seen.begin(), seen.end(), [&](const auto& e) { return e.first == child->getID(); });
        if (at == seen.end())
            seen.emplace_back(child->getID(), 1);
        else
            occurrence = at->second++;
        if (const QVChannelBase* source = folder->getChildWithID(child->getID(), occurrence))
            child->assign(source);
    }
    return true;
}

// Children are compared by position, so the same children in another order count as different. The
// base comparison must come first, because the static_cast after it relies on the types being
// equal.
bool QVChannelFolder::compare(const QVChannelBase* other) const
{
    if (!QVChannelBase::compare(other))
        return false;
    const auto* folder = static_cast<const QVChannelFolder*>(other); // same dynamic type
    if (folder == this)
        return true;
    if (getFoldFlags() != folder->getFoldFlags() || _children.size() != folder->_children.size())
        return false;
    for (std::size_t i = 0; i < _children.size(); ++i)
        if (!_children[i]->compare(folder->_children[i]))
            return false;
    return true;
}

// ---- Hashing and serialisation ------------------------------------------------------------

void QVChannelFolder::calcHashForState(KWSerializerWriteStream& stream, const CMTime& t)
{
    // A flagged folder leaves its whole branch out of the hash.
    if (testFlag(kQVChannelFlagNotHashed))
        return;
    for (QVChannelBase* child : _children)
        if (!child->testFlag(kQVChannelFlagNotHashed))
            child->calcHashForState(stream, t);
}

namespace {

// The folder's own attribute of the "parameter" element. Saved in project
// files: name and number are frozen. The number is far from the channel
// scope's own attribute codes so that the two tables never name one code.
constexpr std::uint32_t kFoldFlagsAttribute = 130;

// Links the attribute's name in the file to its number; the null row ends the table.
const KWScope kFolderAttributeScope[] = {
    {"foldFlags", kQVChannelScopeParameter, kFoldFlagsAttribute},
    {nullptr, 0, 0},
};

} // namespace

void QVChannelFolder::writeAttributes(KWSerializerWriteStream& stream)
{
    QVChannelBase::writeAttributes(stream);
    // Written even when zero: a folder class may start with other fold flags,
    // and a missing attribute keeps what the folder has.
    if (KWHashWriteStream* hash = stream.asHashWriteStream()) {
        // A hash stream takes the number alone, so no scope is pushed for it.
        hash->writeAttribute(kFoldFlagsAttribute, getFoldFlags());
        return;
    }
    // The scope is on the stream just for this one attribute and is popped at once, so push and
    // pop must stay paired.
    stream.pushScope(kFolderAttributeScope);
    stream.writeAttribute(kFoldFlagsAttribute, getFoldFlags());
    stream.popScope();
}

void QVChannelFolder::readAttributes(KWSerializerReadStream& stream, const KWStreamElement& element)
{
    QVChannelBase::readAttributes(stream, element);
    // Pushed for the rest of this folder's element (the stream drops it with
    // the folder's handler).
    stream.pushScope(kFolderAttributeScope);
    std::uint32_t foldFlags = 0;
    if (stream.getAttributeAsUInt32(element, kFoldFlagsAttribute, foldFlags))
        setFoldFlags(foldFlags);
}

// Asked by both writeBody and markFactoriesForSerialization, so that factories are marked for the
// same children that get written. An override therefore affects both.
bool QVChannelFolder::shouldWriteChild(const QVChannelBase* child) const
{
    return !child->testFlag(kQVChannelFlagNotSaved);
}

void QVChannelFolder::writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3)
{
    QVChannelBase::writeBody(stream, flag1, flag2, flag3);
    KWHashWriteStream* hash = stream.asHashWriteStream();
    // A hash walk over many trees asks for the next trees' memory as it goes.
    QVChannelPrefetch* ahead = hash != nullptr ? QVChannelPrefetch::current() : nullptr;
    for (QVChannelBase* child : _children) {
        // Ticks for skipped children too, since it stands before the shouldWriteChild test.
        if (ahead != nullptr)
            ahead->tick();
        if (!shouldWriteChild(child))
            continue;
        // Header, body and endElement belong together for each child; without the last, the next
        // sibling would end up inside this one.
        child->writeHeader(stream, flag1);
        child->writeBody(stream, flag1, flag2, flag3);
        if (hash != nullptr)
            hash->endElement();
        else
            stream.endElement();
    }
}

void QVChannelFolder::prefetchLinks(QVChannelPrefetch& prefetch) const
{
    // The name needs nothing (see QVChannelBase).
    prefetch.addChildren(this);
}

void QVChannelFolder::markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag)
{
    QVChannelBase::markFactoriesForSerialization(stream, flag);
    for (QVChannelBase* child : _children)
        if (shouldWriteChild(child))
            child->markFactoriesForSerialization(stream, flag);
}

// The counts belong to one parse. Left over from an earlier one, they would make the first element
// of an ID look like a second occurrence.
bool QVChannelFolder::parseBegin(KWSerializerReadStream& stream)
{
    _parsedIDCounts.clear();
    _parsedIDCounts.reserve(_children.size());
    return QVChannelBase::parseBegin(stream);
}

bool QVChannelFolder::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    // Only a parameter element of the channel scope can be a child; the base class handles the
    // rest.
    if (element.getScopeTable() != kQVChannelScope || element.getTag() != kQVChannelScopeParameter)
        return QVChannelBase::parseElement(stream, element);

    std::uint32_t id = 0;
    QVChannelBase* child = nullptr;
    if (stream.getAttributeAsUInt32(element, kQVParameterID, id)) {
        // The nth element with an ID goes to the nth child with that ID. If two children have ID
        // 4, the elements get occurrences 0 and 1; a third gets 2, finds no child and is skipped
        // below.
        std::uint32_t occurrence = 0;
        auto at = std::find_if(_parsedIDCounts.begin(), _parsedIDCounts.end(),
                               [id](const auto& e) { return e.first == id; });
        if (at == _parsedIDCounts.end())
            _parsedIDCounts.emplace_back(id, 1);
        else
            occurrence = at->second++;
        child = getChildWithID(id, occurrence);
    }
    if (child != nullptr) {
        child->parse(stream, element);
        return true;
    }
    // Channels are made by their folder's class; a child the class does not
    // make (a newer file, or a damaged one) is left out rather than guessed.
    const std::string* idText = stream.findAttribute(element, kQVParameterID);
    // Logs the attribute's text and not the parsed number, so an ID that could not be read as a
    // number still shows up as it was written.
    rt::Log::writef(rt::LogLevel::Debug, "QVChannelFolder: skipped unknown child channel %s of channel %u (line %llu)",
                    idText ? idText->c_str() : "(no id)", getID(),
                    static_cast<unsigned long long>(element.getLineNumber()));
    stream.skip();
    return true;
}
