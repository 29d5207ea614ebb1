#pragma once

#include <kernwell/KernwellExport.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class KWScopeIndex;
class KWString;
struct KWScope;
struct CMTime;

/// One element of a file being read, as the read stream hands it to an
/// object (see KWSerializer::parseElement): its tag, name, value text,
/// attributes and the line of its start tag.
///
/// An element is handed on as soon as the reader knows whether it has
/// children: at its first child, or at its end when it has none. The value
/// of an element without children is its whole text; an element with
/// children has only the text before its first child. Text is UTF-8, with
/// the file's character references already decoded.
///
/// The typed getters parse the value strictly (white space around it is
/// allowed, nothing else) and answer whether it parsed; out is left as it
/// was when not. Attributes are read through the read stream, which knows
/// the scopes that turn attribute codes into names.
class KW_EXPORT KWStreamElement {
public:
    /// The tag of an element that no pushed scope names.
    static constexpr std::uint32_t kUnknownTag = 0xFFFFFFFFu;

    KWStreamElement();
    virtual ~KWStreamElement();
    KWStreamElement(const KWStreamElement&);
    KWStreamElement& operator=(const KWStreamElement&);

    std::uint32_t getTag() const { return _tag; }
    /// The element's name as written in the file.
    const std::string& getName() const { return _name; }
    /// The value text (UTF-8).
    const std::string& getText() const { return _text; }
    /// The line of the element's start tag, counted from 1.
    std::uint64_t getLineNumber() const { return _line; }
    /// The scope table that named the element; null for an unknown element.
    const KWScope* getScopeTable() const { return _table; }

    std::size_t getAttributeCount() const { return _attributeCount; }
    /// The attribute's name and text without a copy: views into storage the
    /// element owns, valid until the element is assigned to or destroyed (an
    /// element the read stream hands on is refilled once it has ended).
    std::string_view getAttributeNameView(std::size_t index) const
    {
        const Attribute& a = _attributes[index];
        return {_attributeBytes.data() + a.name, a.nameLength};
    }
    std::string_view getAttributeTextView(std::size_t index) const
    {
        const Attribute& a = _attributes[index];
        return {_attributeBytes.data() + a.text, a.textLength};
    }
    /// The text of the attribute with this name as a view (see
    /// getAttributeTextView); false, with text untouched, when there is none.
    bool findAttributeText(std::string_view name, std::string_view& text) const;

    /// As the views above, as strings. They are made on the first call for
    /// each content of the element (so an element is best read by one thread
    /// at a time) and stay valid as long as the views do.
    const std::string& getAttributeName(std::size_t index) const { return attributeStrings()[index].first; }
    const std::string& getAttributeText(std::size_t index) const { return attributeStrings()[index].second; }
    /// The text of the attribute with this name, or null.
    const std::string* findAttribute(std::string_view name) const;

    bool getAsString(KWString& out) const;
    bool getAsInt32(std::int32_t& out) const;
    bool getAsUInt32(std::uint32_t& out) const;
    bool getAsUInt64(std::uint64_t& out) const;
    bool getAsBool(bool& out) const;
    bool getAsFloat(float& out) const;
    bool getAsDouble(double& out) const;
    bool getAsCMTime(CMTime& out) const;

private:
    friend class KWSerializerReadStream;

    std::uint32_t _tag = kUnknownTag;
    std::string _name;
    std::string _text;
    std::uint64_t _line = 0;
    const KWScope* _table = nullptr;
    // The reading's index of _table (owned by the read stream).
    const KWScopeIndex* _index = nullptr;
    // Where an attribute's name and text are in _attributeBytes (each is
    // followed by a NUL there).
    struct Attribute {
        std::size_t name;
        std::size_t nameLength;
        std::size_t text;
        std::size_t textLength;
    };

    // The index of the attribute with this name, or _attributeCount. Length
    // and first character settle most mismatches without a call.
    std::size_t indexOfAttribute(const char* name, std::size_t length) const
    {
        const char* const bytes = _attributeBytes.data();
        for (std::size_t i = 0; i < _attributeCount; ++i) {
            const Attribute& candidate = _attributes[i];
            if (candidate.nameLength == length &&
                (length == 0 || (bytes[candidate.name] == name[0] &&
                                 std::char_traits<char>::compare(bytes + candidate.name, name, length) == 0)))
                return i;
        }
        return _attributeCount;
    }
    const std::vector<std::pair<std::string, std::string>>& attributeStrings() const;

    // One buffer for all the attributes' names and texts, of which the first
    // _attributeBytesUsed bytes are the element's. Both it and the table are
    // kept between elements so that reading reuses their storage; only the
    // first _attributeCount entries of the table are the element's.
    std::string _attributeBytes;
    std::size_t _attributeBytesUsed = 0;
    std::vector<Attribute> _attributes;
    std::size_t _attributeCount = 0;
    // The attributes as strings, for the accessors that answer strings; made
    // when first asked for (_stringsReady).
    mutable std::vector<std::pair<std::string, std::string>> _attributeStrings;
    mutable bool _stringsReady = false;
};
