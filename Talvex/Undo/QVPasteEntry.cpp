#include <Talvex/Undo/QVPasteEntry.h>

#include <paramlink/QVFactoryBase.h>

QVPasteEntry::QVPasteEntry(QVFactoryBase* object, KWSerializer* serializer, const QVChannelRef* channel,
                           const KWString& name1, const KWString& name2, std::uint32_t flags)
    : _object(object), _serializer(serializer), _channel(channel ? *channel : QVChannelRef()), _name1(name1),
      _name2(name2), _flags(flags)
{
}

QVPasteEntry::~QVPasteEntry()
{
    if (_flags & kQVPasteEntryOwnsObject)
        delete _object;
}

QVFactoryBase* QVPasteEntry::releaseObject()
{
    QVFactoryBase* object = _object;
    _flags &= ~std::uint32_t(kQVPasteEntryOwnsObject);
    return object;
}

void QVPasteEntry::setOwnedByPasteboard(bool owned)
{
    _ownedByPasteboard = owned;
    if (owned)
        _flags |= kQVPasteEntryOwnsObject;
    else
        _flags &= ~std::uint32_t(kQVPasteEntryOwnsObject);
}
