#include <Talvex/Undo/QVPasteList.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteboardOwner.h>

#include <paramlink/QVChannelObjectRootBase.h>

#include <kernwell/KWMutex.h>

#include <runtime/Pasteboard.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace {

/// The list kept for one pasteboard and the board's change count right
/// after it was kept.
struct PasteStore {
    std::optional<QVPasteList> list;
    std::int32_t changeCount = 0;
};

PasteStore gGeneralStore;
PasteStore gDragStore;
PasteStore gUniqueStore;
std::optional<std::string> gUniquePBName;

QVPasteList& pasteStoreList(PasteStore& store)
{
    if (!store.list)
        store.list.emplace();
    return *store.list;
}

/// The store of board when storing: another name replaces the named one.
PasteStore& pasteStoreForWriting(const rt::Pasteboard& board)
{
    if (board.name() == rt::Pasteboard::general().name())
        return gGeneralStore;
    if (board.name() == rt::Pasteboard::drag().name())
        return gDragStore;
    gUniquePBName = board.name();
    return gUniqueStore;
}

/// The store of board when reading, or null for a name not remembered.
PasteStore* pasteStoreForReading(const rt::Pasteboard& board)
{
    if (board.name() == rt::Pasteboard::general().name())
        return &gGeneralStore;
    if (board.name() == rt::Pasteboard::drag().name())
        return &gDragStore;
    if (gUniquePBName && *gUniquePBName == board.name())
        return &gUniqueStore;
    return nullptr;
}

/// The stored list of board while it is still valid, or null. Under the lock.
const QVPasteList* pasteValidStoredList(rt::Pasteboard& board)
{
    PasteStore* store = pasteStoreForReading(board);
    if (!store || !store->list)
        return nullptr;
    if (board.changeCount() != std::int64_t(store->changeCount) || store->list->getEntries().empty())
        return nullptr;
    return &*store->list;
}

void pasteCopyEntries(const QVPasteList::Entries& from, QVPasteList::Entries& to)
{
    for (const auto& entry : from)
        if (entry)
            to.push_back(std::make_unique<QVPasteEntry>(*entry));
}

} // namespace

KWMutex& QVPasteList::getPasteBoardLock()
{
    // Recursive: a pasteboard bridge may read the board (and so the store)
    // from inside a write on the same thread.
    static KWMutex lock(true);
    return lock;
}

bool QVPasteList::writeToPasteboard(rt::Pasteboard& board) const
{
    std::lock_guard<KWMutex> lock(getPasteBoardLock());
    const std::int64_t declared = board.declareTypes({kPasteboardType, rt::Pasteboard::kTypeString},
                                                     std::make_shared<QVPasteboardOwner>());
    bool written = false;
    if (declared != 0)
        written = board.setString(kPlaceholder, kPasteboardType);
    // A failed declaration leaves the store as it was: a write reported as
    // failed is never read back by the next paste.
    if (!written)
        return false;
    PasteStore& store = pasteStoreForWriting(board);
    pasteStoreList(store) = *this;
    store.changeCount = static_cast<std::int32_t>(board.changeCount());
    return true;
}

bool QVPasteList::associateWithPasteboard(rt::Pasteboard& board) const
{
    std::lock_guard<KWMutex> lock(getPasteBoardLock());
    PasteStore& store = pasteStoreForWriting(board);
    pasteStoreList(store) = *this;
    store.changeCount = static_cast<std::int32_t>(board.changeCount());
    return true;
}

std::unique_ptr<QVPasteList> QVPasteList::CreateFromPasteboard(rt::Pasteboard& board)
{
    std::lock_guard<KWMutex> lock(getPasteBoardLock());
    const QVPasteList* stored = pasteValidStoredList(board);
    return stored ? std::make_unique<QVPasteList>(*stored) : nullptr;
}

bool QVPasteList::pasteBoardHasQVPasteEntries(rt::Pasteboard& board)
{
    std::lock_guard<KWMutex> lock(getPasteBoardLock());
    return pasteValidStoredList(board) != nullptr;
}

void QVPasteList::freePasteBoard()
{
    std::lock_guard<KWMutex> lock(getPasteBoardLock());
    for (PasteStore* store : {&gGeneralStore, &gDragStore, &gUniqueStore})
        pasteStoreList(*store) = QVPasteList();
}

void QVPasteList::SetForPasteboard(rt::Pasteboard& board, std::shared_ptr<QVPasteList> list)
{
    if (list) {
        list->associateWithPasteboard(board);
        return;
    }
    std::lock_guard<KWMutex> lock(getPasteBoardLock());
    if (PasteStore* store = pasteStoreForReading(board))
        pasteStoreList(*store) = QVPasteList();
}

QVPasteList::QVPasteList() = default;
QVPasteList::~QVPasteList() = default;

QVPasteList::QVPasteList(const QVPasteList& other) : _frameRateKnown(other._frameRateKnown)
{
    pasteCopyEntries(other._entries, _entries);
    pasteCopyEntries(other._linkedEntries, _linkedEntries);
}

QVPasteList& QVPasteList::operator=(const QVPasteList& other)
{
    if (this == &other)
        return *this;
    // Copy first: other may hold the last share of objects this list's
    // entries also hold.
    Entries entries, linked;
    pasteCopyEntries(other._entries, entries);
    pasteCopyEntries(other._linkedEntries, linked);
    _entries = std::move(entries);
    _linkedEntries = std::move(linked);
    _frameRateKnown = other._frameRateKnown;
    return *this;
}

void QVPasteList::append(QVPasteEntry* entry)
{
    if (entry != nullptr)
        _entries.emplace_back(entry);
}

void QVPasteList::appendLinked(QVPasteEntry* entry)
{
    if (entry != nullptr)
        _linkedEntries.emplace_back(entry);
}

QVPasteEntry* QVPasteList::at(std::size_t index) const
{
    return index < _entries.size() ? _entries[index].get() : nullptr;
}

bool QVPasteList::allHaveXMLFiles() const
{
    if (_entries.empty())
        return false;
    for (const auto& entry : _entries)
        if (!entry || !entry->getXMLPath())
            return false;
    return true;
}

void QVPasteList::adjustForUnknownFrameRate(const CMTime& frameDuration)
{
    if (_frameRateKnown)
        return;
    for (const auto& entry : _entries)
        if (auto* object = entry ? dynamic_cast<QVObjectManipulator*>(entry->getInstance()) : nullptr)
            if (QVChannelObjectRootBase* root = object->getRootChannel())
                root->adjustToFrameDuration(frameDuration);
}
