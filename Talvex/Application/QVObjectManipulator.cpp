/*
 * Supplies the default behaviour of scene objects, with name, lock, selection and ID kept on the
 * object's root channel, which a subclass provides through getRootChannel. An accepted drop
 * records undo, changes the target channel and then calls dirty(). That empties the stored static
 * hash of this object and, through the scene, of its dependants; getStaticHash fills it again on
 * demand, and getHashForState builds the time-dependent hash on top of it, using the scene's cache
 * when there is one. Naming after a copy works on two text formats shared by all objects: one adds
 * a word, the other the next number.
 */
#include <Talvex/Application/QVObjectManipulator.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationFlags.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/detail/QVStateHashTerms.h>
#include <Talvex/Undo/QVPasteEntry.h>

#include <cmtime/CMTimeHelpers.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelRef.h>
#include <paramlink/QVFactory.h>

#include <algorithm>
#include <cwctype>
#include <optional>
#include <string>
#include <typeinfo>

namespace {

/// The footage factory's class; footage keeps its name when copied.
constexpr KWUUID kFootageClassID{0x0D38AC82u, 0xF69B11D6u, 0xB2920003u, 0x93670732u};

using Text = std::u16string;

// Only the first occurrence of each placeholder in a format is looked for or filled in.
const Text kNamePlaceholder = u"%@";
const Text kIndexPlaceholder = u"%d";

// Folds one code unit to one code unit, so a folded text keeps its length and a position found
// while comparing is also valid in the unfolded text.
char16_t foldCase(char16_t c)
{
    return static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
}

bool isSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

/// Case-insensitive search for `needle` in `hay` from `from`.
std::size_t findFolded(const Text& hay, const Text& needle, std::size_t from)
{
    // An empty needle is found at `from` itself, as long as `from` is not past the end of `hay`.
    if (needle.empty())
        return from <= hay.size() ? from : Text::npos;
    // The bound is written as a sum because the sizes are unsigned: hay.size() - needle.size()
    // would wrap to a huge number for a needle longer than the text.
    for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && foldCase(hay[i + k]) == foldCase(needle[k]))
            ++k;
        if (k == needle.size())
            return i;
    }
    return Text::npos;
}

bool startsWithFolded(const Text& text, const Text& prefix, std::size_t at = 0)
{
    // The text is cut right after the place where the prefix would end, so the search can succeed
    // at `at` or not at all and does not run through the rest of a long name.
    return findFolded(text.substr(0, std::min(text.size(), at + prefix.size())), prefix, at) == at;
}

/// What remains from `pos` is blank.
bool atEnd(const Text& text, std::size_t pos)
{
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
    return pos >= text.size();
}

/// Reads an integer as a string scanner does: blanks skipped, optional sign,
/// at least one digit. Advances pos past it.
std::optional<long long> scanInteger(const Text& text, std::size_t& pos)
{
    // Works on a copy of the position: when no number is found, `pos` is left where it was and the
    // caller can still use it.
    std::size_t p = pos;
    while (p < text.size() && isSpace(text[p]))
        ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == u'-' || text[p] == u'+')) {
        negative = text[p] == u'-';
        ++p;
    }
    if (p >= text.size() || !isDigit(text[p]))
        return std::nullopt;
    long long value = 0;
    while (p < text.size() && isDigit(text[p])) {
        // Digits stop being added once the value has reached 100000000000, but they are still
        // skipped. A run of 15 nines therefore yields 999999999999, its first twelve digits, with
        // `pos` after all fifteen; the value cannot overflow, nor can the increment made later
        // when a name is numbered.
        if (value < 100000000000LL)
            value = value * 10 + (text[p] - u'0');
        ++p;
    }
    pos = p;
    return negative ? -value : value;
}

// Empty until setNameFormats is called; while one is empty, the localized text stands in for it at
// each use.
KWString gCopyFormat;
KWString gNumberFormat;

Text copyFormat()
{
    return (gCopyFormat.empty() ? QVLocalizedString("Object Name Copy") : gCopyFormat).utf16();
}

Text numberFormat()
{
    return (gNumberFormat.empty() ? QVLocalizedString("Object Name Number") : gNumberFormat).utf16();
}

/// The format with its first name placeholder removed: the word a copy adds.
Text copyWordOf(const Text& copyFormat)
{
    // With the format "%@ copy" the word is " copy", its leading blank included. A format without
    // the name placeholder yields an empty word, which callers take to mean that no copy word
    // exists.
    std::size_t at = copyFormat.find(kNamePlaceholder);
    if (at == Text::npos)
        return Text();
    Text word = copyFormat;
    word.erase(at, kNamePlaceholder.size());
    return word;
}

Text replaceFirst(Text text, const Text& placeholder, const Text& value)
{
    std::size_t at = text.find(placeholder);
    if (at != Text::npos)
        text.replace(at, placeholder.size(), value);
    return text;
}

/// Whether `candidate` is `base` with a running index, and which.
bool sameBaseName(const Text& base, const Text& candidate, bool indexFirst, long long& index)
{
    // `index` is written only when the answer is true. With base "Box" and the number last, "box"
    // gives 0, "Box 12" and "Box12" give 12, while "Box top" and "Box -1" are refused. An empty
    // base is refused because it would match every name.
    if (base.empty() || candidate.empty())
        return false;
    if (!indexFirst) {
        if (!startsWithFolded(candidate, base))
            return false;
        std::size_t pos = base.size();
        if (atEnd(candidate, pos)) {
            index = 0;
            return true;
        }
        std::optional<long long> number = scanInteger(candidate, pos);
        if (!number || *number < 0)
            return false;
        index = *number;
        return true;
    }
    // The bare name is tested before a number is read, since a base may itself begin with a digit:
    // for base "3D" the candidate "3D" is index 0, whereas scanning first would consume its 3 and
    // then miss the base.
    if (startsWithFolded(candidate, base)) {
        if (!atEnd(candidate, base.size()))
            return false;
        index = 0;
        return true;
    }
    std::size_t pos = 0;
    std::optional<long long> number = scanInteger(candidate, pos);
    if (!number || *number < 0)
        return false;
    // The search starts behind the number, and only blanks may follow the base: for base "Box", "3
    // Box" gives 3 and "3 Box top" is refused.
    std::size_t at = findFolded(candidate, base, pos);
    if (at == Text::npos || !atEnd(candidate, at + base.size()))
        return false;
    index = *number;
    return true;
}

/// Takes the object off the end of a visit list when a computation leaves.
class VisitScope {
public:
    VisitScope(QVObjectList& list, const QVObjectManipulator* object) : _list(list), _object(object)
    {
        _list.push_back(object);
    }
    ~VisitScope()
    {
        // Searched from the back so that, when an object is on the list twice through a nested
        // computation, the inner scope removes its own later entry and the outer one stays.
        // next(it).base() is the forward iterator to the very element `it` refers to, which erase
        // needs.
        auto it = std::find(_list.rbegin(), _list.rend(), _object);
        if (it != _list.rend())
            _list.erase(std::next(it).base());
    }
    VisitScope(const VisitScope&) = delete;
    VisitScope& operator=(const VisitScope&) = delete;

private:
    QVObjectList& _list;
    const QVObjectManipulator* _object;
};

void writeHash(KWSerializerWriteStream& stream, const KWHash128& hash)
{
    // The first word is widened before the shift, so it lands in the upper half: words 1 and 2 are
    // written as 0x0000000100000002. The order of the words is part of every hash made from them
    // and must stay fixed.
    stream.writeValue(std::uint64_t(hash.w0) << 32 | hash.w1);
    stream.writeValue(std::uint64_t(hash.w2) << 32 | hash.w3);
}

} // namespace

// --- Drag operations ------------------------------------------------------------

std::uint32_t QVDragOpToNSDragOpQV(std::uint32_t qvOps)
{
    std::uint32_t ns = 0;
    if (qvOps & kQVDragOpCopy)
        ns |= kNSDragOpCopy;
    if (qvOps & kQVDragOpMove)
        ns |= kNSDragOpMove;
    if (qvOps & kQVDragOpDelete)
        ns |= kNSDragOpDelete;
    // Both link kinds become the one system link operation, so converting back gives kQVDragOpLink
    // alone and the distinction is lost.
    if (qvOps & (kQVDragOpLink | kQVDragOpLinkOther))
        ns |= kNSDragOpLink;
    return ns;
}

std::uint32_t NSDragOpToQVDragOpQV(std::uint32_t nsOps)
{
    // Tested for equality, not as a bit: generic on its own opens copy and move as well, but when
    // it comes together with other operations it is ignored and only those others are translated.
    if (nsOps == kNSDragOpGeneric)
        return kQVDragOpCopy | kQVDragOpMove | kQVDragOpGeneric;
    std::uint32_t qv = 0;
    if (nsOps & kNSDragOpCopy)
        qv |= kQVDragOpCopy;
    if (nsOps & kNSDragOpMove)
        qv |= kQVDragOpMove;
    if (nsOps & kNSDragOpDelete)
        qv |= kQVDragOpDelete;
    if (nsOps & kNSDragOpLink)
        qv |= kQVDragOpLink;
    return qv;
}

QVStateHashCache::~QVStateHashCache() = default;
QVManipulatorScene::~QVManipulatorScene() = default;

// --- Construction -------------------------------------------------------------------

QVObjectManipulator::QVObjectManipulator(QVFactory* factory) : QVFactoryBase(factory) {}

// The serializer and KWSafe bases start fresh, and the source's stored static hash is not taken
// over; the copy has to compute its own.
QVObjectManipulator::QVObjectManipulator(const QVObjectManipulator& source)
    : QVFactoryBase(source), KWSerializer(), KWSafe()
{
}

std::uint32_t QVObjectManipulator::takeObjectID(std::uint32_t objectID)
{
    // Zero stands for "no ID given" and draws a new one from the channel library; any other value
    // is kept as it is, without a check that it is unused.
    return objectID != 0 ? objectID : QVChannelBase::nextID();
}

QVObjectManipulator::~QVObjectManipulator() = default;

// --- State kept on the root channel -------------------------------------------------

bool QVObjectManipulator::isEnabled(bool checkAncestors, bool checkSolo) const
{
    // The state calls from here to setNewName use the root without testing it, so a class must
    // answer a root from getRootChannel before they are called; the default answers null.
    return getRootChannel()->isEnabled(checkAncestors, checkSolo);
}

void QVObjectManipulator::enable(bool announce) { getRootChannel()->enable(true, announce); }

void QVObjectManipulator::disable(bool announce) { getRootChannel()->enable(false, announce); }

bool QVObjectManipulator::isHidden() const { return getRootChannel()->testFlag(kQVChannelFlagHidden); }

bool QVObjectManipulator::isLocked(bool checkAncestors) const { return getRootChannel()->isLocked(checkAncestors); }

bool QVObjectManipulator::isAnyAncestorLocked() const { return getRootChannel()->isAnyAncestorLocked(); }

void QVObjectManipulator::lock() { getRootChannel()->lock(true, true); }

void QVObjectManipulator::unlock() { getRootChannel()->lock(false, true); }

// A lock on any ancestor protects the object from deletion as much as its own lock does.
bool QVObjectManipulator::canDelete() const { return !isLocked(true); }

bool QVObjectManipulator::canCopy() const { return true; }

bool QVObjectManipulator::isActiveAtTime(const CMTime& t, bool checkAncestors, bool checkSolo,
                                         bool checkEnabled) const
{
    // checkAncestors and checkSolo matter only together with checkEnabled; without it a disabled
    // object can still be active, because only its time extent is examined.
    QVChannelObjectRootBase* root = getRootChannel();
    if (checkEnabled && !root->isEnabled(checkAncestors, checkSolo))
        return false;
    QVManipulatorScene* scene = getScene();
    // Without a scene there is no frame duration to round to, so the time is not tested and the
    // object counts as active.
    if (!scene)
        return true;
    const CMTime frame = scene->getFrameDuration();
    const CMTime rounded = KW_CMTimeFloorToSampleDuration(t, frame);
    const KWTimeRange extent = root->getTimeExtent();
    if (CMTimeCompare(extent.start, rounded) > 0)
        return false;
    // The extent's last frame begins one frame before its end, and that frame still counts. For an
    // extent starting at frame 0 and 10 frames long, `last` is frame 9: a time of 9.5 frames is
    // floored to 9 and is active, frame 10 is not. A zero duration puts `last` before the start,
    // so such an object is active at no time.
    const CMTime last = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(extent.start, extent.duration), frame);
    return CMTimeCompare(rounded, last) <= 0;
}

void QVObjectManipulator::setName(const KWString& name, bool withUndo)
{
    QVChannelObjectRootBase* root = getRootChannel();
    // Recorded before the name changes, because the undo record has to capture the old one.
    if (withUndo)
        root->addToUndo(root, QVLocalizedString("Undo Name Change"));
    root->setName(name, false);
}

void QVObjectManipulator::setNewName(const KWString& name, bool withUndo) { setName(name, withUndo); }

// --- Copy, paste, drag and drop -----------------------------------------------------------

std::uint32_t QVObjectManipulator::getSourceOperationMask(QVChannelBase* channel, bool allowLink)
{
    if (!channel)
        return 0;
    return kQVDragOpCopy | (allowLink ? std::uint32_t(kQVDragOpLink) : 0u);
}

QVPasteEntry* QVObjectManipulator::getPasteEntry(QVChannelBase* channel)
{
    // The object read through its own serializer, the channel named from the
    // object's root; no file or library item, no flags.
    QVFactoryBase* object = getFactoryBase();
    const QVChannelRef ref(channel, getRootChannel());
    return new QVPasteEntry(object, object ? object->getSerializer() : nullptr, channel ? &ref : nullptr, KWString(),
                            KWString(), 0);
}

QVPasteEntry* QVObjectManipulator::newOwnChannelPasteEntry(QVChannelBase* channel)
{
    // Unlike getPasteEntry, which turns a null channel into an entry without a channel reference,
    // this one makes no entry at all. The caller receives a newly allocated entry.
    if (!channel)
        return nullptr;
    QVChannelObjectRootBase* root = getRootChannel();
    const QVChannelRef ref(channel, root);
    // The root is written through the object's own serializer, so the entry covers the whole
    // object; any other channel is written through its own serializer and stands for itself.
    KWSerializer* serializer = channel == root ? getSerializer() : channel->getSerializer();
    return new QVPasteEntry(getFactoryBase(), serializer, &ref, KWString(), KWString(), 0);
}

bool QVObjectManipulator::allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t,
                                    std::uint32_t* operation, std::uint32_t* position, std::uint32_t)
{
    // Cleared first, so that every refusal leaves 0 behind. The return value is read from
    // *operation as well, which means a caller passing no operation pointer is answered false
    // whatever the target allows.
    if (operation)
        *operation = 0;
    // A channel dropped onto one of ours gives it its value.
    auto* channel = dynamic_cast<QVChannelBase*>(source);
    if (channel && target && position && (*position & kQVDropOn) && target->allowsAssignment(channel) &&
        target->allowsDrag(channel)) {
        // On acceptance the position is narrowed to kQVDropOn, even if the caller offered other
        // places beside it; on refusal it stays untouched.
        if (operation)
            *operation = 1;
        *position = kQVDropOn;
    }
    return operation && *operation != 0;
}

bool QVObjectManipulator::prepareForDragOperation(QVPasteList*, QVChannelBase*, std::uint32_t, std::uint32_t)
{
    return true;
}

namespace {

/// Copies the keys of `source` into `target` starting at the target's local
/// time `start`; folders of one kind pair their children in order.
void copyKeyframes(QVChannelBase* target, const QVChannelBase* source, const CMTime& start)
{
    if (auto* value = dynamic_cast<QVChannel*>(target)) {
        value->copyKeyframesFromChannel(start, dynamic_cast<const QVChannel*>(source));
        return;
    }
    auto* targetFolder = dynamic_cast<QVChannelFolder*>(target);
    auto* sourceFolder = dynamic_cast<const QVChannelFolder*>(source);
    if (!targetFolder || !sourceFolder)
        return;
    // Children are paired by index up to the shorter folder: with 3 children in the target and 5
    // in the source, the last two of the source are ignored.
    const std::size_t n = std::min(targetFolder->getNumberOfChildren(), sourceFolder->getNumberOfChildren());
    for (std::size_t i = 0; i < n; ++i) {
        QVChannelBase* to = targetFolder->getChild(i);
        const QVChannelBase* from = sourceFolder->getChild(i);
        // Exact classes are compared, so a pair of different kinds is skipped without disturbing
        // the pairing of later children. The same start time is handed down to every level
        // unchanged.
        if (to && from && typeid(*to) == typeid(*from))
            copyKeyframes(to, from, start);
    }
}

} // namespace

bool QVObjectManipulator::performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t,
                                               std::uint32_t, std::uint32_t, std::uint32_t flags, const CMTime& t)
{
    auto* channel = dynamic_cast<QVChannelBase*>(source);
    // All refusals come before the undo record, so a drop that is turned down leaves neither a
    // change nor an empty undo step.
    if (!channel || !target || !target->allowsAssignment(channel) || !target->allowsDrag(channel))
        return false;
    // The undo record must be taken while the target still holds its old keys or value. A target
    // without a root is changed without one.
    if (QVChannelObjectRootBase* root = target->getChannelRoot())
        root->addToUndo(target, KWString());
    QVManipulatorScene* scene = getScene();
    if (flags & kQVDropKeyframes) {
        // The scene's current time is global; the keys land in the target's
        // own time.
        const CMTime now = scene ? scene->getCurrentTime() : t;
        copyKeyframes(target, channel, target->globalToLocalTime(now));
    } else {
        // The modification is announced while the old value is still in place, then the value is
        // replaced.
        target->willBeModified(1);
        target->assign(channel);
    }
    // Comes after the edit, so that hashes computed from now on see the new content. The
    // notification goes out only when there is a scene to carry it.
    dirty();
    if (scene)
        scene->postNotification(kQVNotifyChangeDone);
    return true;
}

void QVObjectManipulator::addToUndo(const KWString& name, int)
{
    QVSceneNode* node = getSceneNode();
    QVObjectManipulator* nodeObject = node;
    // Hands the request to the scene node this object belongs to. The comparison with `this` keeps
    // an object that is its own scene node from calling itself without end; such an object, like
    // one without a node, does nothing here.
    if (nodeObject && nodeObject != this)
        nodeObject->addToUndo(name, 0);
}

bool QVObjectManipulator::deleteThis(QVChannelBase*) { return false; }
bool QVObjectManipulator::copy(QVChannelBase*) { return false; }
bool QVObjectManipulator::paste(QVChannelBase*) { return false; }
bool QVObjectManipulator::rename(QVChannelBase*, KWString*) { return false; }

// --- Structure ---------------------------------------------------------------------------

QVChannelObjectRootBase* QVObjectManipulator::getRootChannel() const { return nullptr; }

// The version is not consulted: the reference is resolved against the root as it is now, and a
// missing reference or root gives null.
QVChannelBase* QVObjectManipulator::getChannelFromRefAndVersion(QVChannelRef* ref, double)
{
    QVChannelObjectRootBase* root = getRootChannel();
    if (!ref || !root)
        return nullptr;
    return ref->getChannel(root);
}

QVSceneNode* QVObjectManipulator::getSceneNode() { return nullptr; }
QVImageNode* QVObjectManipulator::getImageNode() { return nullptr; }
void QVObjectManipulator::setImageNode(QVImageNode*) {}
QVFactoryBase* QVObjectManipulator::getFactoryBase() { return this; }
// An object without a scene is a supported case in this class: dirty() then stops at the object
// itself, isActiveAtTime skips the time test and getHashForState computes without a cache.
QVManipulatorScene* QVObjectManipulator::getScene() const { return nullptr; }
QVSceneNode* QVObjectManipulator::getPreviewSceneNode() { return nullptr; }
CMTime QVObjectManipulator::getNaturalDuration() { return kCMTimeZero; }
std::uint32_t QVObjectManipulator::getNaturalDurationFlags() { return 6; }

// --- Selection and interface ------------------------------------------------------------------

bool QVObjectManipulator::isSelected() const
{
    // Selection tolerates a missing root: such an object is never selected, and select and
    // deselect do nothing.
    const QVChannelObjectRootBase* root = getRootChannel();
    return root && root->testFlag(kQVChannelFlagSelected);
}

void QVObjectManipulator::select()
{
    if (QVChannelObjectRootBase* root = getRootChannel())
        root->setFlag(kQVChannelFlagSelected);
}

void QVObjectManipulator::deselect()
{
    if (QVChannelObjectRootBase* root = getRootChannel())
        root->resetFlag(kQVChannelFlagSelected);
}
bool QVObjectManipulator::isAnyParentSelected() const { return false; }
bool QVObjectManipulator::onScreenControlsActive() { return false; }
void QVObjectManipulator::setOnScreenControlsActive(bool) {}

// --- Identifiers after paste ---------------------------------------------------------------------

void QVObjectManipulator::renumberIDs(std::map<std::uint32_t, std::uint32_t>&, bool) {}

bool QVObjectManipulator::shouldRenumberChannel(QVChannelBase* channel)
{
    // The boundary is exclusive: ID 9999 is kept, 10000 is renumbered. A null channel is never
    // renumbered.
    return channel && channel->getID() > 9999;
}

void QVObjectManipulator::updateReferenceIDs(const std::map<std::uint32_t, std::uint32_t>&) {}
void QVObjectManipulator::didFinishLoadingIntoScene() {}
void QVObjectManipulator::sceneDidChange() {}
void QVObjectManipulator::didFinishLoadingIntoPlexaEffect() {}
void QVObjectManipulator::didChangeChannelState(QVChannelBase*) {}
void QVObjectManipulator::undoWillReplaceChannel(QVChannelBase&) {}
void QVObjectManipulator::undoDidReplaceChannel(QVChannelBase&) {}
bool QVObjectManipulator::wantsHUDDisplayed() const { return true; }
bool QVObjectManipulator::canChanRefBeSetTo(const QVChanObjectManipRef*, const QVObjectManipulator*) const
{
    return true;
}
bool QVObjectManipulator::canRigChannel(const QVChannelBase*) const { return true; }

// --- Hashes ------------------------------------------------------------------------------------------

void QVObjectManipulator::dirty()
{
    // The object's own hash must be emptied before the dependants are visited, because the walk
    // skips objects whose hash is already empty. That is what ends a cycle: if A and B depend on
    // each other, A.dirty() empties A, then B; B finds A empty and goes no further.
    invalidateStaticHash();
    QVManipulatorScene* scene = getScene();
    if (!scene)
        return;
    std::vector<QVObjectManipulator*> dependants;
    scene->getDependants(getInstanceID(), dependants);
    for (QVObjectManipulator* dependant : dependants) {
        if (dependant && !dependant->areStaticHashesInvalid())
            dependant->dirty();
    }
}

void QVObjectManipulator::invalidateStaticHash()
{
    _staticHashGeneration.fetch_add(1);
    {
        std::lock_guard<KWSpinLock> guard(_staticHashGuard);
        // An all-zero hash means that none is stored; areStaticHashesInvalid and getStaticHash
        // both test for it.
        _staticHash = KWHash128();
    }
    // Called after the guard is released, so the scene's code never runs while this object's spin
    // lock is held and may ask for the hash again without deadlock.
    if (QVManipulatorScene* scene = getScene())
        scene->invalidateStaticHash();
}

void QVObjectManipulator::calcStaticHash(KWSerializerWriteStream& stream, QVObjectList&)
{
    // The class ID goes in ahead of the channels, so two objects of different classes with
    // identical channels still get different hashes.
    if (QVFactory* factory = getFactory()) {
        const KWUUID& id = factory->getClassID();
        writeHash(stream, KWHash128(id.w0, id.w1, id.w2, id.w3));
    }
    writeHash(stream, getRootChannel()->getHash());
}

void QVObjectManipulator::calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams&, QVObjectList&)
{
    // Uses the hash in the store and does not compute one, so getStaticHash has to run first, as
    // getHashForState sees to. The parameters are ignored: by this default an object has the same
    // state at every time, and a class that varies with time must override it.
    writeHash(stream, storedStaticHash());
}

bool QVObjectManipulator::areStaticHashesInvalid() { return storedStaticHash().isZero(); }

KWHash128 QVObjectManipulator::storedStaticHash() const
{
    // The four words are copied under the guard, since another thread could otherwise be replacing
    // them halfway through the read.
    std::lock_guard<KWSpinLock> guard(_staticHashGuard);
    return _staticHash;
}

KWHash128 QVObjectManipulator::getStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited)
{
    // The stream must be a KWHashWriteStream; with any other kind this reference cast throws
    // std::bad_cast.
    auto& hashStream = dynamic_cast<KWHashWriteStream&>(stream);
    // While the computation runs the object stands on the visit list, so overrides of
    // calcStaticHash that follow references can use isInObjectList to notice that they have come
    // back to it.
    VisitScope scope(visited, this);
    // The count is read before the hash: a change while it is computed
    // leaves a count that no longer matches.
    QVChannelObjectRootBase* root = getRootChannel();
    // If the count is 7 here and the tree moves to 8 during the computation, the result is stored
    // with 7; the next call reads 8, finds the mismatch and computes again. Without a root both
    // counts stay 0, and only an explicit invalidation empties the store.
    const std::uint64_t count = root ? root->getChangeCount() : 0;
    {
        KWHash128 stored;
        std::uint64_t storedCount = 0;
        {
            // Hash and count are taken under one lock so that they belong together; the comparison
            // then needs no lock.
            std::lock_guard<KWSpinLock> guard(_staticHashGuard);
            stored = _staticHash;
            storedCount = _staticHashChangeCount;
        }
        if (!stored.isZero()) {
            // The stream ends holding the hash whether it was stored or
            // made, as after the state hash: callers that go on to add the
            // stream's hash get the same sum either way.
            if (storedCount == count) {
                hashStream.setHash(stored);
                return stored;
            }
            // The tree changed without passing through dirty() (a flag set
            // without an announcement, a font's name): the hash, and the
            // scene's sum of it, are made again.
            invalidateStaticHash();
        }
    }
    // An invalidation while the hash is computed (by the computation itself,
    // or by another thread) makes the result stale: answer it, but leave the
    // cache empty so that the next call computes again. An invalidation
    // advances the generation before it clears the store under the guard,
    // so a generation still current under the guard cannot be overtaken.
    const std::uint64_t generation = _staticHashGeneration.load();
    // Anything the caller had already written is discarded: the stored hash may depend on this
    // object only, not on who asked for it.
    hashStream.reset();
    calcStaticHash(hashStream, visited);
    const KWHash128 computed = hashStream.getHash();
    {
        std::lock_guard<KWSpinLock> guard(_staticHashGuard);
        // Suppose generation 4 was read above and an invalidation made it 5 in the meantime: the
        // result is still returned, but the store is left empty. Testing and storing happen under
        // the same guard, so no clearing can slip in between.
        if (_staticHashGeneration.load() == generation) {
            _staticHash = computed;
            _staticHashChangeCount = count;
        }
    }
    return computed;
}

std::uint64_t QVObjectManipulator::getStaticHashGeneration() const { return _staticHashGeneration.load(); }

namespace {

/// The channels' state hashes hold their values, which a folder switched off
/// by its box keeps while it draws nothing: those folders join the state.
void manipulatorAddSwitchedOffFolders(QVObjectManipulator& object, KWHashWriteStream& stream)
{
    // The sum is added only when some folder is switched off; otherwise the stream's hash stays as
    // calcHashForState left it.
    if (QVChannelObjectRootBase* root = object.getRootChannel())
        if (const KWHash128 off = sceneNodeHash::switchedOffFoldersOf(*root); !off.isZero())
            stream.setHash(stream.getHash() + off);
}

} // namespace

KWHash128 QVObjectManipulator::getHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                               QVObjectList& visited)
{
    auto& hashStream = dynamic_cast<KWHashWriteStream&>(stream);
    VisitScope scope(visited, this);
    hashStream.reset();
    // The static hash gets a visit list of its own. The caller's list already holds this object
    // and those that led here, and a result that is stored for everybody must not vary with the
    // path by which it was reached.
    QVObjectList ownVisit;
    const KWHash128 staticHash = getStaticHash(hashStream, ownVisit);
    QVManipulatorScene* scene = getScene();
    QVStateHashCache* cache = scene ? scene->getStateHashCache() : nullptr;
    if (!cache) {
        // The stream still holds the static hash from the call above and has to be emptied before
        // the state is written.
        hashStream.reset();
        calcHashForState(hashStream, params, visited);
        manipulatorAddSwitchedOffFolders(*this, hashStream);
        return hashStream.getHash();
    }
    // The time belongs in the key: an animated object has another state at
    // every time.
    KWHash128 key = cache->getParamsHashWithTime(params) + staticHash;
    // A node's static hash does not see its members' order, which its state
    // holds (the order they are drawn in).
    if (auto* node = dynamic_cast<QVSceneNode*>(this))
        key += sceneNodeHash::drawingOrderOf(node->begin_descendants(), node->end_descendants());
    KWHash128 found;
    // A hit is put into the stream too, because callers may read the hash from there instead of
    // using the return value.
    if (cache->findHash(key, found)) {
        hashStream.setHash(found);
    } else {
        // The same steps as without a cache, so both ways lead to the same hash. The entry is
        // stored after the switched-off folders have joined; stored earlier, a later hit would
        // lack them.
        hashStream.reset();
        calcHashForState(hashStream, params, visited);
        manipulatorAddSwitchedOffFolders(*this, hashStream);
        cache->storeHash(key, hashStream.getHash(), 1);
    }
    return hashStream.getHash();
}

bool QVObjectManipulator::isInObjectList(const QVObjectList& visited) const
{
    return std::find(visited.begin(), visited.end(), this) != visited.end();
}

bool QVObjectManipulator::isCached(QVRenderParams& params)
{
    QVManipulatorScene* scene = getScene();
    QVStateHashCache* cache = scene ? scene->getStateHashCache() : nullptr;
    if (!cache)
        return false;
    KWHashWriteStream stream;
    QVObjectList visited;
    const KWHash128 state = getHashForState(stream, params, visited);
    // Time is left out of the image key because the state hash already carries whatever time
    // changes. An object that looks the same at 1 s and 2 s has one state hash for both and finds
    // the same image.
    return cache->hasImage(state + cache->getParamsHashWithoutTime(params));
}

// --- Evaluation and materials ----------------------------------------------------------------------

void QVObjectManipulator::beginEval(QVChannelBase*) {}
void QVObjectManipulator::endEval(QVChannelBase*) {}
bool QVObjectManipulator::doEval(QVChannelBase*, const CMTime&) { return false; }

void QVObjectManipulator::setNameOfMaterial(const KWString& name, QVMaterialBase* material, bool, bool)
{
    // Sets the name without an undo record; both flags are ignored by this default, and a null
    // material is passed over.
    if (material)
        static_cast<QVObjectManipulator*>(material)->setName(name, false);
}

void QVObjectManipulator::willResetMaterial(std::uint32_t) {}
void QVObjectManipulator::doResetMaterial(std::uint32_t) {}
void QVObjectManipulator::didResetMaterial(std::uint32_t) {}
std::uint32_t QVObjectManipulator::getIndexOfMaterial(QVMaterialBase*) { return 0xffffffffu; }
void QVObjectManipulator::selectMaterial(QVMaterialBase*) {}
void QVObjectManipulator::selectMaterialAtIndex(std::uint32_t) {}
void QVObjectManipulator::deselectMaterialAtIndex(std::uint32_t) {}
void QVObjectManipulator::materialChannelValueWillBeSet(QVChannel*, const CMTime&, bool) {}
bool QVObjectManipulator::hasCustomGradientChannels() { return false; }
void QVObjectManipulator::getCustomGradientChannels(std::vector<QVChannelRef>&) {}
bool QVObjectManipulator::shouldDrawGradientOSC() { return false; }

void QVObjectManipulator::finishInitializing()
{
    if (QVChannelObjectRootBase* root = getRootChannel())
        root->finishInitializing();
}

// --- Identity and naming ------------------------------------------------------------------------------

std::uint32_t QVObjectManipulator::getObjectID() const
{
    // The object has no ID apart from its root's; 0 is the answer without a root, the same value
    // takeObjectID reads as "none given".
    const QVChannelObjectRootBase* root = getRootChannel();
    return root ? root->getID() : 0;
}

void QVObjectManipulator::setObjectID(std::uint32_t id) { getRootChannel()->setID(id); }

const KWString& QVObjectManipulator::getName() const
{
    // Static, because a reference is returned: it has to outlive the call when there is no root to
    // supply a name.
    static const KWString kNoName;
    const QVChannelObjectRootBase* root = getRootChannel();
    return root ? root->getName() : kNoName;
}

const KWString& QVObjectManipulator::getInternalName() const { return getRootChannel()->getInternalName(); }

bool QVObjectManipulator::isFootage() const
{
    QVFactory* factory = getFactory();
    return factory && factory->isKindOfClass(kFootageClassID);
}

void QVObjectManipulator::setNameFormats(const KWString& copyFormat, const KWString& numberFormat)
{
    // Applies to all objects at once. Passing an empty text brings the localized format back into
    // use.
    gCopyFormat = copyFormat;
    gNumberFormat = numberFormat;
}

void QVObjectManipulator::appendCopyToName()
{
    if (isFootage())
        return;
    const Text format = copyFormat();
    const Text word = copyWordOf(format);
    if (word.empty())
        return;
    const Text name = getName().utf16();
    // A name that contains the word anywhere is left alone, so copies do not pile up words. With
    // "%@ copy", "Box" becomes "Box copy", while "Box copy 2" stays as it is.
    if (name.find(word) != Text::npos)
        return;
    setName(KWString(replaceFirst(format, kNamePlaceholder, name)), false);
}

void QVObjectManipulator::appendIndexToName()
{
    QVManipulatorScene* scene = getScene();
    if (!scene || isFootage())
        return;
    const Text format = numberFormat();
    const std::size_t namePos = format.find(kNamePlaceholder);
    const std::size_t indexPos = format.find(kIndexPlaceholder);
    // Both placeholders are needed, since their order decides on which side of the name the number
    // is looked for and written.
    if (namePos == Text::npos || indexPos == Text::npos)
        return;
    const bool indexFirst = indexPos < namePos;
    const Text word = copyWordOf(copyFormat());

    const Text name = getName().utf16();
    Text base = name;
    long long highest = -1;
    // A number is split off only from names that carry the copy word. With "%@ copy" and "%@ %d",
    // "Box copy 3" gives base "Box copy" and 3, but in "Box 3" the number belongs to the base, and
    // its first numbered duplicate is "Box 3 1".
    if (!word.empty() && name.find(word) != Text::npos) {
        if (indexFirst) {
            std::size_t end = 0;
            std::optional<long long> number = scanInteger(name, end);
            if (number && *number >= 0) {
                // One character after the number goes with it as the separator: "3 Box copy"
                // leaves "Box copy". The minimum covers a name that ends with its number.
                base.erase(0, std::min(name.size(), end + 1));
                highest = *number;
            }
        } else {
            // Finds the last run of digits by walking back from the end. In "Box copy 12" `end` is
            // 11 and `start` is 9; `from` then becomes 8, which takes the blank before the number
            // along and leaves "Box copy".
            std::size_t end = name.size();
            while (end > 0 && !isDigit(name[end - 1]))
                --end;
            std::size_t start = end;
            while (start > 0 && isDigit(name[start - 1]))
                --start;
            if (start < end) {
                std::size_t pos = start;
                std::optional<long long> number = scanInteger(name, pos);
                if (number && *number >= 0) {
                    const std::size_t from = start > 0 ? start - 1 : 0;
                    base.erase(from, end - from);
                    // The object's own number counts towards the highest, so "Box copy 3" becomes
                    // "Box copy 4" even when no other object shares its base.
                    highest = *number;
                }
            }
        }
    }

    std::vector<QVObjectManipulator*> candidates;
    scene->getNamingCandidates(*this, candidates);
    const std::uint32_t ownID = getRootChannel()->getID();
    for (QVObjectManipulator* candidate : candidates) {
        // The object itself is left out, also when it is reached through another pointer with the
        // same ID; its own bare name would otherwise count as a match and force a number on it.
        // Every candidate other than this object must have a root.
        if (!candidate || candidate == this || candidate->getRootChannel()->getID() == ownID)
            continue;
        long long index = 0;
        if (sameBaseName(base, candidate->getName().utf16(), indexFirst, index))
            highest = std::max(highest, index);
    }
    // Still -1 means that nobody else uses the base and the name had no number of its own, so it
    // can stay. A single match on the bare name gives 0, and the new number is 1.
    if (highest < 0)
        return;

    const Text number = KWString(std::to_string(highest + 1)).utf16();
    // A control character holds the name's place until the number is in. If the base were inserted
    // first, a "%d" inside it could be taken for the format's index placeholder and be replaced by
    // the number.
    Text named = replaceFirst(format, kNamePlaceholder, u"\x1F");
    named = replaceFirst(named, kIndexPlaceholder, number);
    named = replaceFirst(named, u"\x1F", base);
    setName(KWString(named), false);
}

// --- Serializer part ----------------------------------------------------------------------------------

std::uint32_t QVObjectManipulator::getInstanceID() const { return getObjectID(); }

KWSerializer* QVObjectManipulator::getSerializer() { return this; }

// By default nothing is written, and the parse methods below accept everything without keeping it.
// A class with data of its own has to override the writing and the reading side together.
void QVObjectManipulator::writeHeader(KWSerializerWriteStream&, bool) {}
void QVObjectManipulator::writeBody(KWSerializerWriteStream&, bool, bool, bool) {}
void QVObjectManipulator::markFactoriesForSerialization(KWSerializerWriteStream&, bool)
{
    // Marks the object's factory as one that has to be saved; an object without a factory marks
    // nothing.
    if (QVFactory* factory = getFactory())
        factory->setNeedsSaving(true);
}
bool QVObjectManipulator::parseBegin(KWSerializerReadStream&) { return true; }
bool QVObjectManipulator::parseEnd(KWSerializerReadStream&) { return true; }
bool QVObjectManipulator::parseElement(KWSerializerReadStream&, KWStreamElement&) { return true; }
