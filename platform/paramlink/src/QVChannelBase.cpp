#include <paramlink/QVChannelBase.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelPrefetch.h>
#include <paramlink/QVChannelRef.h>
#include <paramlink/QVChannelScope.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVIDGenerator.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <typeinfo>

namespace {

// The element handed to parse(), waiting for the channel's parseBegin. The
// read stream calls parseBegin from inside pushHandler, on the reading thread.
struct PendingElement {
    const QVChannelBase* channel = nullptr;
    const KWStreamElement* element = nullptr;
};
thread_local PendingElement tPending;

// Whether the UTF-8 text is the name, without converting it (ASCII, which
// channel names nearly always are); other text is compared converted.
bool isSameName(const KWString& name, std::string_view utf8)
{
    const std::u16string& utf16 = name.utf16();
    if (utf16.size() == utf8.size()) {
        std::size_t i = 0;
        while (i < utf8.size() && static_cast<unsigned char>(utf8[i]) < 0x80 && utf16[i] == char16_t(utf8[i]))
            ++i;
        if (i == utf8.size())
            return true;
        if (static_cast<unsigned char>(utf8[i]) < 0x80)
            return false;
    } else if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return false;
    }
    return KWString(utf8) == name;
}

// Pushes the channel scope on a write stream for the duration of a write.
class WriteScope {
public:
    explicit WriteScope(KWSerializerWriteStream& stream) : _stream(stream) { _stream.pushScope(kQVChannelScope); }
    ~WriteScope() { _stream.popScope(); }
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;

private:
    KWSerializerWriteStream& _stream;
};

} // namespace

// ---- Construction -------------------------------------------------------------

QVChannelBase::QVChannelBase(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                             std::uint64_t flags)
    : QVFactoryBase(factory),
      _id(id),
      _name(name),
      _flags(flags | kQVChannelFlagInHUD),
      _savedFlags(flags | kQVChannelFlagInHUD)
{
    if (parent != nullptr)
        parent->push_back(this);
}

QVChannelBase::QVChannelBase(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelBase(factory, name, nullptr, id, 0)
{
}

QVChannelBase::QVChannelBase(const QVChannelBase& other, QVChannelFolder* parent)
    : QVFactoryBase(other),
      KWSerializer(other),
      _id(other._id),
      _name(other._name),
      _flags(other.getFlags()),
      _savedFlags(other.getSavedFlags())
{
    if (parent != nullptr)
        parent->push_back(this);
}

QVChannelBase::~QVChannelBase()
{
    // A channel destroyed on its own (a member sub-channel, or one deleted by
    // its user) must not stay in its folder's list.
    if (QVChannelFolder* parent = getParent())
        parent->removeDescendant(this);
}

QVChannelBase& QVChannelBase::operator=(const QVChannelBase& other)
{
    if (this != &other)
        assign(&other);
    return *this;
}

// ---- Identity -------------------------------------------------------------------

std::uint32_t QVChannelBase::getInstanceID() const { return _id; }

KWSerializer* QVChannelBase::getSerializer() { return this; }

void QVChannelBase::setName(const KWString& name, bool announce)
{
    if (announce)
        willBeModified(0);
    else if (!(_name.text() == name))
        noteTreeChanged();
    _name = name;
    setFlag(kQVChannelFlagNameUnset, false);
}

void QVChannelBase::setNameUnset(bool unset) { setFlag(kQVChannelFlagNameUnset, unset); }

bool QVChannelBase::isNameUnset() const { return testFlag(kQVChannelFlagNameUnset); }

bool QVChannelBase::isDescendantOf(const QVChannelBase* ancestor) const
{
    if (ancestor == nullptr)
        return false;
    for (const QVChannelBase* c = getParent(); c != nullptr; c = c->getParent())
        if (c == ancestor)
            return true;
    return false;
}

QVChannelObjectRootBase* QVChannelBase::getChannelRoot() const
{
    for (const QVChannelBase* c = this; c != nullptr; c = c->getParent())
        if (c->_objectRoot)
            return const_cast<QVChannelObjectRootBase*>(static_cast<const QVChannelObjectRootBase*>(c));
    return nullptr;
}

KWString QVChannelBase::getFullDisplayName() const
{
    std::string full = getName().toUTF8();
    if (_objectRoot)
        return KWString(full);
    for (const QVChannelBase* c = getParent(); c != nullptr; c = c->getParent()) {
        if (c->_objectRoot)
            break;
        full = c->getName().toUTF8() + ": " + full;
    }
    return KWString(full);
}

QVObjectManipulator* QVChannelBase::getObjectManipulator() const
{
    QVChannelObjectRootBase* root = getChannelRoot();
    return root ? root->getManipulator() : nullptr;
}

bool QVChannelBase::assign(const QVChannelBase* other)
{
    if (other == nullptr)
        return false;
    if (other != this) {
        setFlags(other->getFlags());
        // The value and animation the subclasses take next.
        noteTreeChanged();
    }
    return true;
}

bool QVChannelBase::copy(const QVChannelBase* other, bool copyID)
{
    if (!assign(other))
        return false;
    if (other != this) {
        if (!(_name.text() == other->_name.text()))
            noteTreeChanged();
        _name = other->_name;
        _savedFlags.store(other->getSavedFlags(), std::memory_order_relaxed);
        if (copyID)
            _id = other->_id;
    }
    return true;
}

bool QVChannelBase::compare(const QVChannelBase* other) const
{
    if (other == nullptr)
        return false;
    if (other == this)
        return true;
    return typeid(*this) == typeid(*other) && _id == other->_id && _name == other->_name &&
           getFlags() == other->getFlags();
}

bool QVChannelBase::isObjectRef() const { return false; }
bool QVChannelBase::isCompoundChannel() const { return false; }
bool QVChannelBase::allowsAssignment(const QVChannelBase* other) const
{
    return other && other != this && other->getFactory() == getFactory() && typeid(*other) == typeid(*this);
}

bool QVChannelBase::allowsDrag(const QVChannelBase* other) const { return other != this && !isLocked(true); }

bool QVChannelBase::isFolder() const { return false; }
const char* QVChannelBase::getObjCWrapperName() const { return "CHChannelBase"; }

QVChannelRef QVChannelBase::getRef(bool fromTop) const
{
    return QVChannelRef(this, fromTop ? nullptr : getChannelRoot());
}

// ---- Flags and state -------------------------------------------------------------

void QVChannelBase::setFlags(std::uint64_t flags)
{
    if (_flags.exchange(flags, std::memory_order_relaxed) != flags)
        noteTreeChanged();
}

std::uint64_t QVChannelBase::getWrittenFlags(bool hashing) const
{
    // Every channel is made offered in the HUD and its class takes the offer
    // back where a HUD has no use for the channel; files written before
    // channels carried the bit hold it nowhere, so it is left out of files
    // and hashes alike, and reading keeps the channel's own (readAttributes).
    // Every writing names the channel and reading a name clears the
    // name-unset mark, so files leave the mark out too: the file holds what
    // reading it gives.
    const std::uint64_t unwritten = kQVChannelFlagInHUD | (hashing ? 0 : kQVChannelFlagNameUnset);
    std::uint64_t word = getFlags() & ~unwritten;
    // Object roots carried the never-dragged mark 0x20 from their creation
    // once; files, freeze keys and cache names hold it on every root. It is
    // written the same on every root so that those stay valid, and reading
    // leaves it to the root's class (readAttributes).
    if (_objectRoot)
        word |= kQVChannelFlagObjectRootMarker;
    return word;
}

void QVChannelBase::setFlag(std::uint64_t mask, bool on)
{
    const std::uint64_t before =
        on ? _flags.fetch_or(mask, std::memory_order_relaxed) : _flags.fetch_and(~mask, std::memory_order_relaxed);
    if ((before & mask) != (on ? mask : 0))
        noteTreeChanged();
}

void QVChannelBase::resetFlag(std::uint64_t mask, bool announce)
{
    // Clearing flags that are clear changes nothing: no modification is
    // announced (pages that rebuild when a folder is modified, and clear
    // flags while they build, would otherwise rebuild at every pass).
    if (announce && (getFlags() & mask) != 0)
        willBeModified(0);
    if ((_flags.fetch_and(~mask, std::memory_order_relaxed) & mask) != 0)
        noteTreeChanged();
}

bool QVChannelBase::testFlag(std::uint64_t mask, bool orAncestor) const
{
    if ((getFlags() & mask) != 0)
        return true;
    if (orAncestor)
        for (const QVChannelBase* c = getParent(); c != nullptr; c = c->getParent())
            if ((c->getFlags() & mask) != 0)
                return true;
    return false;
}

void QVChannelBase::saveStateAsDefault() { _savedFlags.store(getFlags(), std::memory_order_relaxed); }

bool QVChannelBase::isStateModified() const
{
    // The mask applies to both words. The saved word is a copy of the flag
    // word and keeps its masked bits (selection, the sub-channel mark
    // 0x10000, the object-root mark 0x20, ...); masking only the current word
    // and comparing it with the whole saved word would report every channel
    // that carried such a bit when it was saved as modified for ever, even
    // right after saveStateAsDefault. Only the bits outside the mask count,
    // on either side.
    return ((getFlags() ^ getSavedFlags()) & ~kQVChannelStateModifiedMask) != 0;
}

bool QVChannelBase::alwaysSave() const { return testFlag(kQVChannelFlagAlwaysSave); }

bool QVChannelBase::isModified(bool includeState) const { return includeState && isStateModified(); }

void QVChannelBase::enable(bool on, bool announce)
{
    if (announce)
        willBeModified(0);
    setFlag(kQVChannelFlagDisabled, !on);
}

bool QVChannelBase::isEnabled(bool checkAncestors, bool checkSolo) const
{
    if (testFlag(kQVChannelFlagDisabled))
        return false;
    if (checkAncestors && isAnyAncestorDisabled())
        return false;
    if (checkSolo) {
        // Another channel of the same parent is soloed (the parent lies on
        // the way to it) and this one neither is soloed, lies on the way to a
        // soloed channel, nor sits below one.
        const QVChannelFolder* parent = getParent();
        if (parent != nullptr && parent->testFlag(kQVChannelFlagChildSolo) &&
            !testFlag(kQVChannelFlagSolo | kQVChannelFlagChildSolo) && !isAnyAncestorSolo())
            return false;
    }
    return true;
}

bool QVChannelBase::isAnyAncestorDisabled() const
{
    for (const QVChannelBase* c = getParent(); c != nullptr; c = c->getParent())
        if (c->testFlag(kQVChannelFlagDisabled))
            return true;
    return false;
}

void QVChannelBase::lock(bool on, bool /*recursive*/) { setFlag(kQVChannelFlagLocked, on); }

bool QVChannelBase::isLocked(bool checkAncestors) const { return testFlag(kQVChannelFlagLocked, checkAncestors); }

bool QVChannelBase::isAnyAncestorLocked() const
{
    const QVChannelBase* parent = getParent();
    return parent != nullptr && parent->testFlag(kQVChannelFlagLocked, true);
}

void QVChannelBase::solo(bool on) { setFlag(kQVChannelFlagSolo, on); }

bool QVChannelBase::isSolo() const { return testFlag(kQVChannelFlagSolo); }

void QVChannelBase::setChildSolo(bool on)
{
    for (QVChannelBase* c = getParent(); c != nullptr; c = c->getParent())
        c->setFlag(kQVChannelFlagChildSolo, on);
}

bool QVChannelBase::isAnyAncestorSolo() const
{
    const QVChannelBase* parent = getParent();
    return parent != nullptr && parent->testFlag(kQVChannelFlagSolo, true);
}

void QVChannelBase::noteTreeChanged() const
{
    std::uint64_t count = 0;
    for (const QVChannelBase* c = this; c != nullptr; c = c->getParent()) {
        if (!c->testFlag(kQVChannelFlagObjectRoot))
            continue;
        if (c->_objectRoot) {
            const auto* root = static_cast<const QVChannelObjectRootBase*>(c);
            if (count == 0)
                count = QVChannelObjectRootBase::nextChangeCount();
            root->_changeCount.store(count, std::memory_order_release);
        }
    }
}

void QVChannelBase::willBeModified(std::uint32_t kind)
{
    noteTreeChanged();
    if (QVChannelObjectRootBase* root = getChannelRoot())
        root->willModifyChannel(this, kind);
}

void QVChannelBase::reset()
{
    runResetCallback();
}

struct QVChannelBase::Extras {
    ResetCallback callback = nullptr;
    void* context = nullptr;
    bool running = false;
    const char* parameterCtlrClassName = "";
    const char* labelCtlrClassName = "";
};

QVChannelBase::Extras& QVChannelBase::extras()
{
    if (!_extras)
        _extras = std::make_unique<Extras>();
    return *_extras;
}

void QVChannelBase::setParameterCtlrClassName(const char* name)
{
    if (name && *name)
        extras().parameterCtlrClassName = name;
    else if (_extras)
        _extras->parameterCtlrClassName = "";
}

std::string_view QVChannelBase::getParameterCtlrClassName() const
{
    return _extras ? _extras->parameterCtlrClassName : "";
}

void QVChannelBase::setLabelCtlrClassName(const char* name)
{
    if (name && *name)
        extras().labelCtlrClassName = name;
    else if (_extras)
        _extras->labelCtlrClassName = "";
}

std::string_view QVChannelBase::getLabelCtlrClassName() const
{
    return _extras ? _extras->labelCtlrClassName : "";
}

void QVChannelBase::setResetCallback(ResetCallback callback, void* context)
{
    if (!callback) {
        if (_extras) {
            _extras->callback = nullptr;
            _extras->context = nullptr;
        }
        return;
    }
    Extras& record = extras();
    record.callback = callback;
    record.context = context;
}

QVChannelBase::ResetCallback QVChannelBase::getResetCallback() const
{
    return _extras ? _extras->callback : nullptr;
}

void* QVChannelBase::getResetCallbackContext() const
{
    return _extras ? _extras->context : nullptr;
}

bool QVChannelBase::runResetCallback()
{
    if (!_extras || !_extras->callback || _extras->running)
        return false;
    // The callback may remove itself while it runs.
    ResetCallback callback = _extras->callback;
    void* context = _extras->context;
    _extras->running = true;
    struct Done {
        QVChannelBase* channel;
        ~Done()
        {
            if (channel->_extras)
                channel->_extras->running = false;
        }
    } done{this};
    callback(this, context);
    return true;
}

void QVChannelBase::resetToDefault()
{
    reset();
    setFlags(getSavedFlags());
}

void QVChannelBase::setRangeName(const KWString& /*name*/) {}
void QVChannelBase::undoWillReplace() {}
void QVChannelBase::undoDidReplace() {}
bool QVChannelBase::hasOnlyOneKeypointAt(const CMTime& /*t*/) const { return true; }
bool QVChannelBase::shouldIgnoreDynamicIDs() const { return false; }

// ---- Time ----------------------------------------------------------------------------

CMTime QVChannelBase::getTimeOffset() const
{
    const QVChannelObjectRootBase* root = getChannelRoot();
    return root ? root->getTimeOffset() : kCMTimeZero;
}

CMTime QVChannelBase::globalToLocalTime(const CMTime& t) const
{
    const QVChannelObjectRootBase* root = getChannelRoot();
    return root ? root->globalToLocalTime(t) : t;
}

CMTime QVChannelBase::localToGlobalTime(const CMTime& t) const
{
    const QVChannelObjectRootBase* root = getChannelRoot();
    return root ? root->localToGlobalTime(t) : t;
}

void QVChannelBase::bake(const KWTimeRange& /*range*/, const CMTime& /*frameDuration*/) {}
void QVChannelBase::didBake() {}

// ---- Identifier counter -------------------------------------------------------------------

std::uint32_t QVChannelBase::nextID() { return QVNextObjectID(); }

void QVChannelBase::updateIDGenerator(std::uint32_t id) { QVUpdateIDGenerator(id); }

void QVChannelBase::updateIDGenerator(const QVChannelBase* channel)
{
    if (channel == nullptr)
        return;
    QVUpdateIDGenerator(channel->getID());
    if (const auto* folder = dynamic_cast<const QVChannelFolder*>(channel))
        for (const QVChannelBase* c : folder->getAllDescendantsFlattened())
            QVUpdateIDGenerator(c->getID());
}

// ---- Hashing and serialisation ----------------------------------------------------------

void QVChannelBase::calcHashForState(KWSerializerWriteStream& /*stream*/, const CMTime& /*t*/) {}

KWHash128 QVChannelBase::getHash()
{
    KWHashWriteStream stream;
    writeHeader(stream, false);
    writeBody(stream, false, true, true);
    stream.endElement();
    return stream.getHash();
}

void QVChannelBase::writeHeader(KWSerializerWriteStream& stream, bool /*flag*/)
{
    if (KWHashWriteStream* hash = stream.asHashWriteStream()) {
        // Hash streams take tags as numbers (no scope) and leave out what
        // the branch below leaves out when hashing.
        hash->startElement(kQVChannelScopeParameter);
        hash->writeAttribute(kQVParameterName, _name);
        hash->writeAttribute(kQVParameterFlags, getWrittenFlags(true));
        writeAttributes(stream);
        return;
    }
    WriteScope scope(stream);
    const bool hashing = stream.isHashStream();
    stream.startElement(kQVChannelScopeParameter);
    stream.writeAttribute(kQVParameterName, _name);
    // IDs and per-file factory numbers differ between copies of the same
    // state, so hashes leave them out.
    if (!hashing)
        stream.writeAttribute(kQVParameterID, _id);
    stream.writeAttribute(kQVParameterFlags, getWrittenFlags(hashing));
    if (!hashing) {
        QVFactory* factory = getFactoryForSerialization(stream, false);
        if (factory != nullptr && factory->fileRefID() != 0)
            stream.writeAttribute(kQVParameterFactoryID, factory->fileRefID());
    }
    writeAttributes(stream);
}

void QVChannelBase::writeAttributes(KWSerializerWriteStream& /*stream*/) {}

void QVChannelBase::prefetchLinks(QVChannelPrefetch& /*prefetch*/) const
{
    // Nothing: names are shared between the objects of a class (see
    // QVSharedText), so the walk finds them in the cache.
}

void QVChannelBase::writeBody(KWSerializerWriteStream& /*stream*/, bool, bool, bool) {}

void QVChannelBase::markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag)
{
    if (QVFactory* factory = getFactoryForSerialization(stream, flag))
        factory->setNeedsSaving(true);
}

void QVChannelBase::parse(KWSerializerReadStream& stream, const KWStreamElement& element)
{
    const PendingElement saved = tPending;
    tPending = {this, &element};
    stream.pushHandler(this);
    tPending = saved;
}

bool QVChannelBase::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(kQVChannelScope);
    if (tPending.channel == this) {
        const KWStreamElement* element = tPending.element;
        tPending = {};
        readAttributes(stream, *element);
    }
    return true;
}

void QVChannelBase::readAttributes(KWSerializerReadStream& stream, const KWStreamElement& element)
{
    std::uint32_t id = 0;
    if (stream.getAttributeAsUInt32(element, kQVParameterID, id))
        _id = id;
    std::uint64_t flags = 0;
    if (stream.getAttributeAsUInt64(element, kQVParameterFlags, flags)) {
        // Whether a channel is a folder is its class's answer, and whether it
        // is saved its owner's: a file decides neither. A flag word claiming
        // a folder would otherwise send a leaf down the folders' paths, and a
        // not-saved mark would drop a value read from the file at the next
        // writing.
        // Whether it is offered in the HUD is its class's too (the bit is not
        // written: see getWrittenFlags), and so is an object root's
        // never-dragged mark (every root writes it: see getWrittenFlags).
        constexpr std::uint64_t kOwnBits = kQVChannelFlagFolder | kQVChannelFlagNotSaved | kQVChannelFlagInHUD;
        const bool root = _objectRoot;
        const std::uint64_t own = kOwnBits | (root ? kQVChannelFlagObjectRootMarker : 0);
        setFlags((flags & ~own) | (getFlags() & own));
    }
    std::string_view name;
    if (stream.findAttributeText(element, kQVParameterName, name)) {
        // Files mostly name a channel as its class does: that name stays.
        if (!isSameName(_name, name))
            _name = KWString(name);
        setFlag(kQVChannelFlagNameUnset, false);
    }
}

bool QVChannelBase::parseEnd(KWSerializerReadStream& /*stream*/) { return true; }

bool QVChannelBase::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    // Unknown elements and channel elements this class has no use for are
    // skipped whole. Elements named by another scope are left alone: they
    // belong to a subclass, which reads them after this returns (skipping
    // them here would hide their content from the reader it pushes).
    if (element.getTag() == KWStreamElement::kUnknownTag || element.getScopeTable() == kQVChannelScope)
        stream.skip();
    return true;
}
