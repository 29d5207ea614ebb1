#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelRef.h>

#include <kernwell/KWString.h>

#include <cstdint>

class KWSerializer;
class QVFactoryBase;

/// Flags of a paste entry.
enum : std::uint32_t {
    kQVPasteEntryOwnsObject = 0x1, ///< the entry deletes its object
    /// Both bits mark an entry that stands for a partner of a linked node,
    /// brought along with it; the entry keeps that node's ID
    /// (getLinkOwnerID).
    kQVPasteEntryLinkedPartner = 0x2 | 0x4,
};

/// One copied object in a paste list: the object (by its factory base and
/// serializer part), a reference to the channel it stands for (may be
/// invalid), two names the paste list interprets, and flag bits. With
/// kQVPasteEntryOwnsObject the entry owns the object and deletes it.
class QV_EXPORT QVPasteEntry {
public:
    QVPasteEntry(QVFactoryBase* object, KWSerializer* serializer, const QVChannelRef* channel,
                 const KWString& name1, const KWString& name2, std::uint32_t flags);
    virtual ~QVPasteEntry();
    QVPasteEntry(const QVPasteEntry&) = delete;
    QVPasteEntry& operator=(const QVPasteEntry&) = delete;

    QVFactoryBase* getObject() const { return _object; }
    QVFactoryBase* getInstance() const { return _object; }
    KWSerializer* getSerializer() const { return _serializer; }
    const QVChannelRef& getChannelRef() const { return _channel; }
    const KWString& getName1() const { return _name1; }
    const KWString& getName2() const { return _name2; }
    std::uint32_t getFlags() const { return _flags; }
    void setFlags(std::uint32_t flags) { _flags = flags; }
    bool isOwnedByPasteboard() const { return _ownedByPasteboard; }
    /// Marks the entry as held by the pasteboard: its object belongs to no
    /// document, so the entry owns it (kQVPasteEntryOwnsObject follows).
    void setOwnedByPasteboard(bool owned);
    /// The object ID of the node whose linked partner the entry stands for
    /// (0: none).
    std::uint32_t getLinkOwnerID() const { return _linkOwnerID; }
    void setLinkOwnerID(std::uint32_t id) { _linkOwnerID = id; }
    /// Gives the object up: the entry no longer deletes it.
    QVFactoryBase* releaseObject();

private:
    QVFactoryBase* _object;
    KWSerializer* _serializer;
    QVChannelRef _channel;
    KWString _name1;
    KWString _name2;
    std::uint32_t _flags;
    bool _ownedByPasteboard = false;
    std::uint32_t _linkOwnerID = 0;
};
