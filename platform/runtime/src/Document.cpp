#include <runtime/Document.h>

#include <runtime/UndoManager.h>

namespace rt {

Document::Document() : _undoManager(std::make_unique<UndoManager>()) {}

Document::~Document() = default;

void Document::updateChangeCount(Change change)
{
    switch (change) {
    case Change::done:
    case Change::redone: ++_changeCount; break;
    case Change::undone: --_changeCount; break;
    case Change::cleared: _changeCount = 0; break;
    }
}

} // namespace rt
