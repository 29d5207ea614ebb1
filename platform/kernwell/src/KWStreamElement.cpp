#include <kernwell/KWStreamElement.h>

#include <kernwell/KWString.h>

#include "KWValueText.h"

KWStreamElement::KWStreamElement() = default;
KWStreamElement::~KWStreamElement() = default;
KWStreamElement::KWStreamElement(const KWStreamElement&) = default;
KWStreamElement& KWStreamElement::operator=(const KWStreamElement&) = default;

const std::string* KWStreamElement::findAttribute(std::string_view name) const
{
    for (std::size_t i = 0; i < _attributeCount; ++i) {
        if (_attributes[i].first == name)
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
