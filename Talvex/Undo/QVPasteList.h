#pragma once

#include <Talvex/TalvexExport.h>

#include <cstddef>
#include <deque>
#include <memory>

class QVPasteEntry;
namespace rt {
class Pasteboard;
}

/// The copied objects of one copy: a main list and a secondary list of
/// entries (the secondary list holds objects copied along with the primary
/// ones), and whether the frame rate of the content is known.
class QV_EXPORT QVPasteList {
public:
    /// The pasteboard type of a copy of objects.
    static constexpr const char* kPasteboardType = "QVPasteListType";

    /// Keeps list as the copy on board, valid until the board changes again
    /// (its change count moves on); a null list forgets the board's copy.
    static void SetForPasteboard(rt::Pasteboard& board, std::shared_ptr<QVPasteList> list);
    /// The copy kept for board while the board still declares
    /// kPasteboardType and has not changed since; null otherwise. The store
    /// keeps the list (the caller does not own it).
    static QVPasteList* CreateFromPasteboard(rt::Pasteboard& board);
    /// Drops every kept copy (teardown).
    static void ClearPasteboardCopies();

    QVPasteList();
    ~QVPasteList();
    QVPasteList(const QVPasteList&) = delete;
    QVPasteList& operator=(const QVPasteList&) = delete;

    using Entries = std::deque<std::unique_ptr<QVPasteEntry>>;
    Entries& getMainList() { return _main; }
    Entries& getSecondaryList() { return _secondary; }
    const Entries& getMainList() const { return _main; }
    const Entries& getSecondaryList() const { return _secondary; }
    /// Appends an entry to the main list; the list takes it. Null is ignored.
    void append(QVPasteEntry* entry);
    std::size_t size() const { return _main.size(); }
    bool empty() const { return _main.empty(); }
    /// The main list's entry at `index`, or null past its end.
    QVPasteEntry* at(std::size_t index) const;

    bool isFrameRateKnown() const { return _frameRateKnown; }
    void setFrameRateKnown(bool known) { _frameRateKnown = known; }

private:
    Entries _main;
    Entries _secondary;
    bool _frameRateKnown = true;
};
