#include <Talvex/Undo/QVPasteList.h>

#include <Talvex/Undo/QVPasteEntry.h>

QVPasteList::QVPasteList() = default;
QVPasteList::~QVPasteList() = default;

void QVPasteList::append(QVPasteEntry* entry)
{
    if (entry != nullptr)
        _main.emplace_back(entry);
}

QVPasteEntry* QVPasteList::at(std::size_t index) const
{
    return index < _main.size() ? _main[index].get() : nullptr;
}
