/*
 * Holds typed items whose contents are either stored or still promised by an owner, and keeps a
 * change count. A mutex guards the items, the owner and the count, and is released before an owner
 * or a bridge is called, because both may use the board again. Writers call the bridge after their
 * change; most readers call it before they look. Reading a promised type asks the owner to fill it
 * in and then looks the item up afresh. Two thread-local marks stop these callbacks from
 * recursing.
 */
#include <runtime/Pasteboard.h>

#include <algorithm>

namespace rt {

namespace {

/// Set while this thread is inside a bridge call: the board's operations
/// the bridge makes then do not call it again.
thread_local bool tInBridge = false;

struct InBridge {
    InBridge() { tInBridge = true; }
    // Plain false is enough: changed and willRead return early when the mark is set, so guards do
    // not nest. The mark belongs to the thread and not to one board, so a bridge call for one
    // board also silences calls for another.
    ~InBridge() { tInBridge = false; }
};

} // namespace

PasteboardBridge::~PasteboardBridge() = default;

PasteboardOwner::~PasteboardOwner() = default;

void PasteboardOwner::pasteboardChangedOwner(Pasteboard&) {}

namespace {

/// Set while this thread is inside an owner's provision: reads it makes of
/// the same board do not ask again.
thread_local const Pasteboard* tProviding = nullptr;

} // namespace

void Pasteboard::replaceOwner(std::shared_ptr<PasteboardOwner> owner)
{
    std::shared_ptr<PasteboardOwner> old;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // The new owner is in place before the old one is told. The old one is called without the
        // mutex, which is not recursive, and the local pointer keeps it alive for the call.
        old = std::exchange(_owner, std::move(owner));
    }
    if (old)
        old->pasteboardChangedOwner(*this);
}

void Pasteboard::changed()
{
    // Must be called without _mutex held, since the bridge gets the board and may call its locking
    // methods.
    PasteboardBridge* b = _bridge.load();
    if (!b || tInBridge)
        return;
    InBridge guard;
    b->boardChanged(*this);
}

void Pasteboard::willRead() const
{
    PasteboardBridge* b = _bridge.load();
    if (!b || tInBridge)
        return;
    InBridge guard;
    b->boardWillBeRead(const_cast<Pasteboard&>(*this));
}

std::vector<std::pair<std::string, std::optional<std::string>>> Pasteboard::contents() const
{
    // Neither the bridge nor the owner is asked here: a type still promised comes out as nullopt,
    // which differs from a stored empty string.
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<std::pair<std::string, std::optional<std::string>>> out;
    out.reserve(_items.size());
    for (const Item& item : _items)
        out.emplace_back(item.type, item.contents);
    return out;
}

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
    // Before the lock, so that a change the bridge makes now is already in the count returned.
    willRead();
    std::lock_guard<std::mutex> lock(_mutex);
    return _changeCount;
}

// The caller must hold _mutex, and may use the pointer only while _items stays unchanged, as
// growing or clearing the vector invalidates it.
const Pasteboard::Item* Pasteboard::find(const std::string& type) const
{
    auto it = std::find_if(_items.begin(), _items.end(), [&](const Item& item) { return item.type == type; });
    return it == _items.end() ? nullptr : &*it;
}

std::int64_t Pasteboard::declareTypes(const std::vector<std::string>& types)
{
    return declareTypes(types, nullptr);
}

std::int64_t Pasteboard::declareTypes(const std::vector<std::string>& types, std::shared_ptr<PasteboardOwner> owner)
{
    if (_refusesDeclarations.load())
        return 0;
    // Runs before the items are cleared, so the old owner still finds the previous types and
    // contents during its callback. Passing the same owner again notifies it too.
    replaceOwner(std::move(owner));
    std::int64_t count = 0;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _items.clear();
        // Repeated names collapse: declaring a, b, a leaves two items, both without contents until
        // setString or the owner supplies them.
        for (const std::string& type : types)
            if (!find(type))
                _items.push_back({type, std::nullopt});
        count = ++_changeCount;
    }
    changed();
    return count;
}

std::int64_t Pasteboard::addTypes(const std::vector<std::string>& types)
{
    std::int64_t count = 0;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (const std::string& type : types)
            if (!find(type))
                _items.push_back({type, std::nullopt});
        // Adding types keeps the owner, the existing contents and the count; with a count of 5,
        // declareTypes would give 6 but this returns 5.
        count = _changeCount;
    }
    changed();
    return count;
}

std::int64_t Pasteboard::clearContents()
{
    replaceOwner(nullptr);
    std::int64_t count = 0;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _items.clear();
        count = ++_changeCount;
    }
    changed();
    return count;
}

bool Pasteboard::setString(const std::string& utf8, const std::string& type)
{
    // A type must have been declared first; otherwise nothing is stored, the bridge is not called
    // and the result is false. The change count stays the same either way.
    bool set = false;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (Item& item : _items)
            if (item.type == type) {
                item.contents = utf8;
                set = true;
                break;
            }
    }
    if (set)
        changed();
    return set;
}

bool Pasteboard::setData(const std::string& bytes, const std::string& type) { return setString(bytes, type); }

std::optional<std::string> Pasteboard::stringForType(const std::string& type) const
{
    willRead();
    std::shared_ptr<PasteboardOwner> owner;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const Item* item = find(type);
        if (!item)
            return std::nullopt;
        // When this thread is already inside the owner's provision for this board, a nested read
        // returns what is there, possibly nullopt, instead of asking again without end.
        if (item->contents || !_owner || tProviding == this)
            return item->contents;
        owner = _owner;
    }
    // The owner sets the contents from inside the call, without the lock.
    struct Providing {
        const Pasteboard* outer;
        explicit Providing(const Pasteboard* board) : outer(std::exchange(tProviding, board)) {}
        // Restores the outer board instead of null, so an owner of one board may read another
        // board while providing.
        ~Providing() { tProviding = outer; }
    } providing(this);
    owner->provideDataForType(const_cast<Pasteboard&>(*this), type);
    std::lock_guard<std::mutex> lock(_mutex);
    // The earlier item pointer cannot be reused: the owner may have redeclared the types while the
    // lock was released, and the type may be gone.
    const Item* item = find(type);
    return item ? item->contents : std::nullopt;
}

bool Pasteboard::isProvidedLazily(const std::string& type) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    const Item* item = find(type);
    return item && !item->contents && _owner;
}

std::vector<std::string> Pasteboard::types() const
{
    willRead();
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<std::string> out;
    out.reserve(_items.size());
    for (const Item& item : _items)
        out.push_back(item.type);
    return out;
}

bool Pasteboard::hasType(const std::string& type) const
{
    willRead();
    std::lock_guard<std::mutex> lock(_mutex);
    return find(type) != nullptr;
}

std::string Pasteboard::availableTypeFromArray(const std::vector<std::string>& wanted) const
{
    willRead();
    std::lock_guard<std::mutex> lock(_mutex);
    // The caller's order decides, not the board's: with a and b on the board, asking for b, a
    // returns b. No match gives an empty string.
    for (const std::string& type : wanted)
        if (find(type))
            return type;
    return {};
}

} // namespace rt
