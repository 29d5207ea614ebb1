#include <Talvex/Undo/QVPasteList.h>

#include <Talvex/Undo/QVPasteEntry.h>

#include <runtime/Pasteboard.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace {

struct KeptCopy {
    std::int64_t changeCount = 0;
    std::shared_ptr<QVPasteList> list;
};

std::mutex& storeMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, KeptCopy>& store()
{
    static std::map<std::string, KeptCopy> copies;
    return copies;
}

} // namespace

void QVPasteList::SetForPasteboard(rt::Pasteboard& board, std::shared_ptr<QVPasteList> list)
{
    std::lock_guard<std::mutex> lock(storeMutex());
    if (!list)
        store().erase(board.name());
    else
        store()[board.name()] = {board.changeCount(), std::move(list)};
}

QVPasteList* QVPasteList::CreateFromPasteboard(rt::Pasteboard& board)
{
    std::lock_guard<std::mutex> lock(storeMutex());
    auto it = store().find(board.name());
    if (it == store().end())
        return nullptr;
    if (it->second.changeCount != board.changeCount() || !board.hasType(kPasteboardType))
        return nullptr;
    return it->second.list.get();
}

void QVPasteList::ClearPasteboardCopies()
{
    std::lock_guard<std::mutex> lock(storeMutex());
    store().clear();
}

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
