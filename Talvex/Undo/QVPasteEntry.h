#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelRef.h>

#include <kernwell/KWString.h>

#include <cstdint>
#include <memory>

class KWSerializer;
class QVFactoryBase;
class QVObjectManipulator;

/// Flags of a paste entry.
enum : std::uint32_t {
    kQVPasteEntryOwnsObject = 0x1, ///< the entry (with its copies) owns the object
    /// Both bits mark an entry that stands for an object linked to, or
    /// referenced by, a primary object, brought along with it; the entry
    /// keeps that object's ID (getLinkedToID).
    kQVPasteEntryLinkedPartner = 0x2 | 0x4,
};

/// One copied object in a paste list: the object (by its factory base and
/// serializer part), the channel it stands for (may be absent), the XML file
/// and library item it came from (may be absent), and flag bits.
///
/// With kQVPasteEntryOwnsObject the object lives in a shared owner: copies of
/// the entry share it and the last one to go deletes it. Without the bit the
/// object belongs to someone else (normally its scene) and must outlive the
/// entry.
class QV_EXPORT QVPasteEntry {
public:
    /// An empty path means "none".
    QVPasteEntry(QVFactoryBase* object, KWSerializer* serializer, const QVChannelRef* channel,
                 const KWString& xmlPath, const KWString& libraryPath, std::uint32_t flags);
    /// Shares the object when owned, copies the channel and the paths.
    QVPasteEntry(const QVPasteEntry& other);
    QVPasteEntry& operator=(const QVPasteEntry&) = delete;
    virtual ~QVPasteEntry();

    QVFactoryBase* getInstance() const { return _sharedInstance ? _sharedInstance.get() : _instance; }
    QVFactoryBase* getObject() const { return getInstance(); }
    KWSerializer* getSerializer() const { return _serializer; }
    /// The channel the entry stands for; an invalid reference when none.
    const QVChannelRef& getChannelRef() const;
    bool hasChannelRef() const { return _channelRef != nullptr; }

    /// The XML file that holds the object (library items, pasted XML), or null.
    const KWString* getXMLPath() const { return _xmlPath.get(); }
    void setXMLPath(const KWString& path);
    /// The library item the object came from, or null.
    const KWString* getLibraryPath() const { return _libraryPath.get(); }
    void setLibraryPath(const KWString& path);
    /// The two paths as strings ("" when absent).
    const KWString& getName1() const;
    const KWString& getName2() const;

    std::uint32_t getFlags() const { return _flags; }
    void setFlags(std::uint32_t flags) { _flags = flags; }
    bool isOwnedByPasteboard() const { return (_flags & kQVPasteEntryOwnsObject) != 0; }
    /// With true the entry takes the object into its shared owner (the
    /// object belongs to no document any more). False leaves an owned
    /// object owned.
    void setOwnedByPasteboard(bool owned);
    /// The entry of a fresh copy's root channel, owning the copy for the
    /// pasteboard; null, with the copy deleted, when the copy gives none.
    static QVPasteEntry* ownedEntryOfCopy(QVObjectManipulator* copy);

    /// The ID of the object a linked-object entry is linked to (0: none).
    std::uint32_t getLinkedToID() const { return _linkedToID; }
    void setLinkedToID(std::uint32_t id) { _linkedToID = id; }
    std::uint32_t getLinkOwnerID() const { return _linkedToID; }
    void setLinkOwnerID(std::uint32_t id) { _linkedToID = id; }

private:
    std::shared_ptr<QVFactoryBase> _sharedInstance;
    QVFactoryBase* _instance = nullptr;
    std::unique_ptr<QVChannelRef> _channelRef;
    KWSerializer* _serializer = nullptr;
    std::unique_ptr<KWString> _xmlPath;
    std::unique_ptr<KWString> _libraryPath;
    std::uint32_t _flags = 0;
    std::uint32_t _linkedToID = 0;
};
