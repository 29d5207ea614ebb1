#pragma once

#include <paramlink/ParamlinkExport.h>

#include <kernwell/KWString.h>

#include <cstddef>
#include <memory>
#include <string>

/// An immutable text that copies share: copying one is a reference-count
/// step, never a copy of the characters. Assigning a new text makes new
/// storage (unless the text is the same), so a copy never sees another's
/// change. Used for what every copy of a channel repeats: its name, an item
/// list. Equal texts given separately share storage too: a new text is
/// looked up in a process-wide table of the texts in use (under a lock), so
/// that the channels of one class, which carry the same names in every
/// object, hold one copy between them.
///
/// Threads: one object is used by one thread at a time (as a KWString
/// would be); objects sharing storage may live on different threads.
class PL_EXPORT QVSharedText {
public:
    QVSharedText() = default;
    explicit QVSharedText(const KWString& text) { assign(text); }

    QVSharedText& operator=(const KWString& text)
    {
        assign(text);
        return *this;
    }

    /// The text (an empty one when none was given).
    const KWString& text() const { return _text ? *_text : emptyText(); }
    operator const KWString&() const { return text(); }  // NOLINT: stands in for a KWString

    bool empty() const { return !_text || _text->empty(); }
    // The text's own readers, so that code written for a KWString member
    // reads this one unchanged.
    std::size_t size() const { return text().size(); }
    const std::u16string& utf16() const { return text().utf16(); }
    std::string toUTF8() const { return text().toUTF8(); }
    int compare(const KWString& other) const { return text().compare(other); }
    /// The text with `suffix` appended, as new storage.
    void append(const KWString& suffix);
    void append(const char* suffix);

    friend bool operator==(const QVSharedText& a, const QVSharedText& b)
    {
        return a._text == b._text || a.text() == b.text();
    }
    friend bool operator!=(const QVSharedText& a, const QVSharedText& b) { return !(a == b); }
    friend bool operator==(const QVSharedText& a, const KWString& b) { return a.text() == b; }
    friend bool operator!=(const QVSharedText& a, const KWString& b) { return !(a.text() == b); }

private:
    void assign(const KWString& text);
    static const KWString& emptyText();

    // Null for the empty text.
    std::shared_ptr<const KWString> _text;
};
