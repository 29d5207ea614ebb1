#include <Talvex/Undo/QVPasteList.h>

#include <Talvex/Undo/QVPasteEntry.h>

QVPasteList::QVPasteList() = default;
QVPasteList::~QVPasteList() = default;

void QVPasteList::append(QVPasteEntry* entry)
{
    if (entry)
        _entries.emplace_back(entry);
}

QVPasteEntry* QVPasteList::at(std::size_t index) const
{
    return index < _entries.size() ? _entries[index].get() : nullptr;
}
