#include <runtime/Pasteboard.h>

#include <algorithm>

namespace rt {

Pasteboard& Pasteboard::general()
{
    static Pasteboard board("general");
    return board;
}

Pasteboard& Pasteboard::drag()
{
    static Pasteboard board("drag");
    return board;
}

Pasteboard::Pasteboard(std::string name) : _name(std::move(name)) {}

std::int64_t Pasteboard::changeCount() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _changeCount;
}

const Pasteboard::Item* Pasteboard::find(const std::string& type) const
{
    auto it = std::find_if(_items.begin(), _items.end(), [&](const Item& item) { return item.type == type; });
    return it == _items.end() ? nullptr : &*it;
}

std::int64_t Pasteboard::declareTypes(const std::vector<std::string>& types)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _items.clear();
    for (const std::string& type : types)
        if (!find(type))
            _items.push_back({type, std::nullopt});
    return ++_changeCount;
}

std::int64_t Pasteboard::addTypes(const std::vector<std::string>& types)
{
    std::lock_guard<std::mutex> lock(_mutex);
    for (const std::string& type : types)
        if (!find(type))
            _items.push_back({type, std::nullopt});
    return _changeCount;
}

std::int64_t Pasteboard::clearContents()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _items.clear();
    return ++_changeCount;
}

bool Pasteboard::setString(const std::string& utf8, const std::string& type)
{
    std::lock_guard<std::mutex> lock(_mutex);
    for (Item& item : _items)
        if (item.type == type) {
            item.contents = utf8;
            return true;
        }
    return false;
}

bool Pasteboard::setData(const std::string& bytes, const std::string& type) { return setString(bytes, type); }

std::optional<std::string> Pasteboard::stringForType(const std::string& type) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    const Item* item = find(type);
    return item ? item->contents : std::nullopt;
}

std::vector<std::string> Pasteboard::types() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<std::string> out;
    out.reserve(_items.size());
    for (const Item& item : _items)
        out.push_back(item.type);
    return out;
}

bool Pasteboard::hasType(const std::string& type) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return find(type) != nullptr;
}

std::string Pasteboard::availableTypeFromArray(const std::vector<std::string>& wanted) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    for (const std::string& type : wanted)
        if (find(type))
            return type;
    return {};
}

} // namespace rt
