#pragma once

#include <Talvex/TalvexExport.h>

#include <cstddef>
#include <memory>
#include <vector>

class QVPasteEntry;

/// The objects of one copy or drag, in order: one paste entry each. The list
/// owns its entries (and, through those that own theirs, the objects).
class QV_EXPORT QVPasteList {
public:
    QVPasteList();
    ~QVPasteList();
    QVPasteList(const QVPasteList&) = delete;
    QVPasteList& operator=(const QVPasteList&) = delete;

    /// Appends an entry; the list takes it. Null is ignored.
    void append(QVPasteEntry* entry);
    std::size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }
    QVPasteEntry* at(std::size_t index) const;

private:
    std::vector<std::unique_ptr<QVPasteEntry>> _entries;
};
