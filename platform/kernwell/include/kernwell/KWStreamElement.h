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
    const std::string& getAttributeName(std::size_t index) const { return _attributes[index].first; }
    const std::string& getAttributeText(std::size_t index) const { return _attributes[index].second; }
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
    // Kept between elements so that reading reuses the strings' storage;
    // only the first _attributeCount entries are the element's.
    std::vector<std::pair<std::string, std::string>> _attributes;
    std::size_t _attributeCount = 0;
};
