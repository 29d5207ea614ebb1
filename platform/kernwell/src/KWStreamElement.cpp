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
      _attributeBytes(other._attributeBytes, 0, other._attributeBytesUsed),
      _attributeBytesUsed(other._attributeBytesUsed),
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
        _attributeBytes.assign(other._attributeBytes, 0, other._attributeBytesUsed);
        _attributeBytesUsed = other._attributeBytesUsed;
        _attributes.assign(other._attributes.begin(), other._attributes.begin() + std::ptrdiff_t(other._attributeCount));
        _attributeCount = other._attributeCount;
        _stringsReady = false;
    }
    return *this;
}

bool KWStreamElement::findAttributeText(std::string_view name, std::string_view& text) const
{
    const std::size_t i = indexOfAttribute(name.data(), name.size());
    if (i == _attributeCount)
        return false;
    text = getAttributeTextView(i);
    return true;
}

const std::string* KWStreamElement::findAttribute(std::string_view name) const
{
    const std::size_t i = indexOfAttribute(name.data(), name.size());
    return i == _attributeCount ? nullptr : &attributeStrings()[i].second;
}

const std::vector<std::pair<std::string, std::string>>& KWStreamElement::attributeStrings() const
{
    if (!_stringsReady) {
        _attributeStrings.resize(_attributeCount);
        for (std::size_t i = 0; i < _attributeCount; ++i) {
            _attributeStrings[i].first.assign(getAttributeNameView(i));
            _attributeStrings[i].second.assign(getAttributeTextView(i));
        }
        _stringsReady = true;
    }
    return _attributeStrings;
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
