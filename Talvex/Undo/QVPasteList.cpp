#include <Talvex/Undo/QVPasteList.h>

#include <Talvex/Undo/QVPasteEntry.h>

QVPasteList::QVPasteList() = default;
QVPasteList::~QVPasteList() = default;
