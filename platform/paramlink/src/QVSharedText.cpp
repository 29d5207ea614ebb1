#include <paramlink/QVSharedText.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <unordered_map>

namespace {

// Every text in use, once: the channels of one class repeat the same names
// (and item lists) in every object, so holding each text once keeps the
// many objects of a scene small, and the text a walk over them reads stays
// in the cache. Entries whose text is no longer held are swept out when the
// table has doubled since the last sweep.
class TextTable {
public:
    std::shared_ptr<const KWString> intern(const KWString& text)
    {
        std::lock_guard<std::mutex> guard(_lock);
        auto found = _texts.find(text.utf16());
        if (found != _texts.end()) {
            if (std::shared_ptr<const KWString> held = found->second.lock())
                return held;
            auto made = std::make_shared<const KWString>(text);
            found->second = made;
            return made;
        }
        auto made = std::make_shared<const KWString>(text);
        _texts.emplace(text.utf16(), made);
        if (_texts.size() >= _sweepAt)
            sweep();
        return made;
    }

private:
    void sweep()
    {
        for (auto it = _texts.begin(); it != _texts.end();)
            it = it->second.expired() ? _texts.erase(it) : std::next(it);
        _sweepAt = std::max<std::size_t>(kFirstSweep, _texts.size() * 2);
    }

    static constexpr std::size_t kFirstSweep = 4096;
    std::mutex _lock;
    // Keys are copies: a text may go while its entry waits for the sweep.
    std::unordered_map<std::u16string, std::weak_ptr<const KWString>> _texts;
    std::size_t _sweepAt = kFirstSweep;
};

TextTable& textTable()
{
    // Never destroyed: channels may outlive static destructors.
    static TextTable* const table = new TextTable();
    return *table;
}

} // namespace

void QVSharedText::assign(const KWString& text)
{
    if (text.empty())
        _text.reset();
    else if (!_text || !(*_text == text))
        _text = textTable().intern(text);
}

void QVSharedText::append(const KWString& suffix)
{
    if (!suffix.empty())
        assign(text() + suffix);
}

void QVSharedText::append(const char* suffix)
{
    append(KWString(suffix));
}

const KWString& QVSharedText::emptyText()
{
    // Never destroyed: channels may outlive static destructors.
    static const KWString* const none = new KWString();
    return *none;
}
