#include <kernwell/KWStreamElement.h>

#include <kernwell/KWString.h>

#include "KWValueText.h"

#include <cstring>

KWStreamElement::KWStreamElement() = default;
KWStreamElement::~KWStreamElement() = default;
// A copy is not an element of a reading: it keeps no index of the reading's
// tables (which go with the read stream), and its attributes are looked up
// through the tables themselves.
KWStreamElement::KWStreamElement(const KWStreamElement& other)
    : _tag(other._tag),
      _name(other._name),
      _text(other._text),
      _line(other._line),
      _table(other._table),
      _attributes(other._attributes.begin(), other._attributes.begin() + std::ptrdiff_t(other._attributeCount)),
      _attributeCount(other._attributeCount)
{
}

KWStreamElement& KWStreamElement::operator=(const KWStreamElement& other)
{
    if (this != &other) {
        _tag = other._tag;
        _name = other._name;
        _text = other._text;
        _line = other._line;
        _table = other._table;
        _index = nullptr;
        _attributes.assign(other._attributes.begin(), other._attributes.begin() + std::ptrdiff_t(other._attributeCount));
        _attributeCount = other._attributeCount;
    }
    return *this;
}

const std::string* KWStreamElement::findAttribute(std::string_view name) const
{
    // Length and first character settle most mismatches without a call.
    const std::size_t length = name.size();
    for (std::size_t i = 0; i < _attributeCount; ++i) {
        const std::string& candidate = _attributes[i].first;
        if (candidate.size() == length &&
            (length == 0 || (candidate[0] == name[0] && std::memcmp(candidate.data(), name.data(), length) == 0)))
            return &_attributes[i].second;
    }
    return nullptr;
}

bool KWStreamElement::getAsString(KWString& out) const
{
    out = KWString(_text);
    return true;
}

bool KWStreamElement::getAsInt32(std::int32_t& out) const { return KWValueText::parse(_text, out); }
bool KWStreamElement::getAsUInt32(std::uint32_t& out) const { return KWValueText::parse(_text, out); }
bool KWStreamElement::getAsUInt64(std::uint64_t& out) const { return KWValueText::parse(_text, out); }
bool KWStreamElement::getAsBool(bool& out) const { return KWValueText::parse(_text, out); }
bool KWStreamElement::getAsFloat(float& out) const { return KWValueText::parse(_text, out); }
bool KWStreamElement::getAsDouble(double& out) const { return KWValueText::parse(_text, out); }
bool KWStreamElement::getAsCMTime(CMTime& out) const { return KWValueText::parse(_text, out); }
