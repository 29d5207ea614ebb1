/*
 * Holds one copied object either through a shared owner or through a plain pointer, with optional
 * channel and paths kept as separate allocations. The owns-object flag decides at construction
 * which pointer is filled, and setOwnedByPasteboard can later move the object from the plain
 * pointer to the shared one.
 */
#include <Talvex/Undo/QVPasteEntry.h>

#include <Talvex/Application/QVObjectManipulator.h>

#include <paramlink/QVFactoryBase.h>

namespace {

const KWString& pasteNoPath()
{
    // Static, so the reference handed out stays valid after the call.
    static const KWString empty;
    return empty;
}

std::unique_ptr<KWString> pasteCopyPath(const KWString* path)
{
    return path ? std::make_unique<KWString>(*path) : nullptr;
}

} // namespace

QVPasteEntry::QVPasteEntry(QVFactoryBase* object, KWSerializer* serializer, const QVChannelRef* channel,
                           const KWString& xmlPath, const KWString& libraryPath, std::uint32_t flags)
    : _serializer(serializer), _flags(flags)
{
    if (flags & kQVPasteEntryOwnsObject)
        _sharedInstance.reset(object);
    else
        _instance = object;
    if (channel)
        _channelRef = std::make_unique<QVChannelRef>(*channel);
    // An empty path is not stored, so getXMLPath returns null for it.
    if (!xmlPath.empty())
        _xmlPath = std::make_unique<KWString>(xmlPath);
    if (!libraryPath.empty())
        _libraryPath = std::make_unique<KWString>(libraryPath);
}

// Entries share the object through the shared pointer, while the channel reference and paths are
// duplicated, so changing a path in one copy leaves the other as it was.
QVPasteEntry::QVPasteEntry(const QVPasteEntry& other)
    : _sharedInstance(other._sharedInstance), _instance(other._instance),
      _channelRef(other._channelRef ? std::make_unique<QVChannelRef>(*other._channelRef) : nullptr),
      _serializer(other._serializer), _xmlPath(pasteCopyPath(other._xmlPath.get())),
      _libraryPath(pasteCopyPath(other._libraryPath.get())), _flags(other._flags), _linkedToID(other._linkedToID)
{
}

QVPasteEntry::~QVPasteEntry()
{
    _channelRef.reset();
    _xmlPath.reset();
    _libraryPath.reset();
    // The object is let go last, and is deleted only if no other entry still shares it.
    _sharedInstance.reset();
}

const QVChannelRef& QVPasteEntry::getChannelRef() const
{
    static const QVChannelRef none;
    return _channelRef ? *_channelRef : none;
}

void QVPasteEntry::setXMLPath(const KWString& path) { _xmlPath = std::make_unique<KWString>(path); }

void QVPasteEntry::setLibraryPath(const KWString& path) { _libraryPath = std::make_unique<KWString>(path); }

const KWString& QVPasteEntry::getName1() const { return _xmlPath ? *_xmlPath : pasteNoPath(); }

const KWString& QVPasteEntry::getName2() const { return _libraryPath ? *_libraryPath : pasteNoPath(); }

QVPasteEntry* QVPasteEntry::ownedEntryOfCopy(QVObjectManipulator* copy)
{
    QVPasteEntry* entry = copy ? copy->getPasteEntry(copy->getRootChannel()) : nullptr;
    if (!entry) {
        // The caller gets null and no pointer to the copy, so it is deleted here; a null copy
        // makes this a no-op.
        delete copy;
        return nullptr;
    }
    entry->setOwnedByPasteboard(true);
    return entry;
}

void QVPasteEntry::setOwnedByPasteboard(bool owned)
{
    if (!owned) {
        // Giving ownership up is never asked for: an object in the shared
        // owner stays there, so that no entry sharing it loses it.
        if (!_sharedInstance)
            _flags &= ~std::uint32_t(kQVPasteEntryOwnsObject);
        return;
    }
    // A second call with true finds _instance null and skips this, so the object is never put
    // under a second shared owner.
    if (_instance) {
        _sharedInstance.reset(_instance);
        _instance = nullptr;
    }
    _flags |= kQVPasteEntryOwnsObject;
}
