#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>

#include <cstddef>
#include <deque>
#include <memory>

class KWMutex;
class QVPasteEntry;
namespace rt {
class Pasteboard;
}

/// The copied objects of one copy, cut or drag: the primary entries in the
/// order they were added and the linked entries (objects linked to or
/// referenced by primary ones, brought along), and whether the frame rate
/// of the content is known.
///
/// A paste list is a plain value: a copy copies its entries, while the
/// objects of owned entries are shared (the last copy to go frees them).
///
/// On a pasteboard a list never goes through bytes inside the process: the
/// writer keeps a copy in a process-wide store, one per pasteboard (the
/// general one, the drag one and one other by name), with the board's
/// change count; readers get a copy while the board has not changed since.
/// Other programs get the list as project XML, made only when asked for
/// (QVPasteboardOwner).
class QV_EXPORT QVPasteList {
public:
    /// The pasteboard type of a paste list; its data is only kPlaceholder.
    static constexpr const char* kPasteboardType = "QVPasteListType";
    static constexpr const char* kPlaceholder = "Talvex pastelist";

    /// The lock of the three stores.
    static KWMutex& getPasteBoardLock();
    /// Stores a copy of this list for board and declares the paste-list
    /// type and the plain-string type (provided lazily as XML); false when
    /// the declaration or the placeholder failed (nothing is stored then).
    bool writeToPasteboard(rt::Pasteboard& board) const;
    /// Stores a copy of this list for a board whose types the caller
    /// declares itself; always true.
    bool associateWithPasteboard(rt::Pasteboard& board) const;
    /// A new copy of the list stored for board while the board has not
    /// changed since and the list has entries; null otherwise.
    static std::unique_ptr<QVPasteList> CreateFromPasteboard(rt::Pasteboard& board);
    /// The same test without the copy.
    static bool pasteBoardHasQVPasteEntries(rt::Pasteboard& board);
    /// Empties the three stores, freeing the objects they own (the
    /// application's teardown). The change counts and the name stay.
    static void freePasteBoard();

    /// Keeps a copy of list for board (associateWithPasteboard); a null list
    /// empties the board's store.
    static void SetForPasteboard(rt::Pasteboard& board, std::shared_ptr<QVPasteList> list);
    /// freePasteBoard.
    static void ClearPasteboardCopies() { freePasteBoard(); }

    QVPasteList();
    ~QVPasteList();
    /// Copies the entries of both lists (objects shared) and the flag.
    QVPasteList(const QVPasteList& other);
    QVPasteList& operator=(const QVPasteList& other);

    using Entries = std::deque<std::unique_ptr<QVPasteEntry>>;
    Entries& getEntries() { return _entries; }
    const Entries& getEntries() const { return _entries; }
    Entries& linkedEntries() { return _linkedEntries; }
    const Entries& linkedEntries() const { return _linkedEntries; }
    Entries& getMainList() { return _entries; }
    Entries& getSecondaryList() { return _linkedEntries; }
    const Entries& getMainList() const { return _entries; }
    const Entries& getSecondaryList() const { return _linkedEntries; }
    /// Appends an entry to the primary list; the list takes it. Null is ignored.
    void append(QVPasteEntry* entry);
    /// Appends an entry to the linked list; the list takes it. Null is ignored.
    void appendLinked(QVPasteEntry* entry);
    std::size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }
    /// The primary list's entry at `index`, or null past its end.
    QVPasteEntry* at(std::size_t index) const;

    bool isFrameRateKnown() const { return _frameRateKnown; }
    void setFrameRateKnown(bool known) { _frameRateKnown = known; }
    /// True when there are primary entries and every one has an XML path.
    bool allHaveXMLFiles() const;
    /// For a list read without a frame rate: tells each primary object's
    /// root channel the frame duration of the place it is pasted into.
    void adjustForUnknownFrameRate(const CMTime& frameDuration);

private:
    Entries _entries;
    Entries _linkedEntries;
    bool _frameRateKnown = true;
};
