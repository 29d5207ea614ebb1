#include <kernwell/KWSerializerWriteStream.h>

#include <kernwell/KWException.h>
#include <kernwell/KWScope.h>
#include <kernwell/KWString.h>
#include <kernwell/KWUUID.h>

#include "KWValueText.h"

#include <string>

namespace {

template <class T>
std::string textOf(const T& value)
{
    std::string text;
    KWValueText::append(text, value);
    return text;
}

} // namespace

KWSerializerWriteStream::KWSerializerWriteStream() = default;
KWSerializerWriteStream::KWSerializerWriteStream(KWHashWriteStream* hashStream) : _hashStream(hashStream) {}
KWSerializerWriteStream::~KWSerializerWriteStream() = default;

void KWSerializerWriteStream::reset() {}

bool KWSerializerWriteStream::isHashStream() const
{
    return false;
}

void KWSerializerWriteStream::writeValue(std::int32_t value) { writeValueText(textOf(value)); }
void KWSerializerWriteStream::writeValue(std::uint32_t value) { writeValueText(textOf(value)); }
void KWSerializerWriteStream::writeValue(std::uint64_t value) { writeValueText(textOf(value)); }
void KWSerializerWriteStream::writeValue(bool value) { writeValueText(textOf(value)); }
void KWSerializerWriteStream::writeValue(double value) { writeValueText(textOf(value)); }
void KWSerializerWriteStream::writeValue(float value) { writeValueText(textOf(value)); }
void KWSerializerWriteStream::writeValue(const CMTime& value) { writeValueText(textOf(value)); }
void KWSerializerWriteStream::writeValue(const KWString& value) { writeValueText(value.toUTF8()); }

void KWSerializerWriteStream::writeValue(const char* utf8)
{
    // Through KWString, so that invalid UTF-8 is repaired before it reaches
    // a file.
    writeValue(KWString(utf8));
}

void KWSerializerWriteStream::writeAttribute(std::uint32_t code, const KWString& value)
{
    writeAttributeText(code, value.toUTF8());
}

void KWSerializerWriteStream::writeAttribute(std::uint32_t code, const char* utf8)
{
    writeAttribute(code, KWString(utf8));
}

void KWSerializerWriteStream::writeAttribute(std::uint32_t code, std::uint32_t value)
{
    writeAttributeText(code, textOf(value));
}

void KWSerializerWriteStream::writeAttribute(std::uint32_t code, std::int32_t value)
{
    writeAttributeText(code, textOf(value));
}

void KWSerializerWriteStream::writeAttribute(std::uint32_t code, std::uint64_t value)
{
    writeAttributeText(code, textOf(value));
}

void KWSerializerWriteStream::writeAttribute(std::uint32_t code, bool value)
{
    writeAttributeText(code, textOf(value));
}

void KWSerializerWriteStream::writeAttribute(std::uint32_t code, double value)
{
    writeAttributeText(code, textOf(value));
}

void KWSerializerWriteStream::writeAttribute(std::uint32_t code, float value)
{
    writeAttributeText(code, textOf(value));
}

void KWSerializerWriteStream::writeAttribute(std::uint32_t code, const CMTime& value)
{
    writeAttributeText(code, textOf(value));
}

void KWSerializerWriteStream::writeAttribute(std::uint32_t code, const KWUUID& value)
{
    writeAttributeText(code, value.getUTF8String());
}

void KWSerializerWriteStream::pushScope(const KWScope* scope)
{
    _scopes.push_back(scope);
}

void KWSerializerWriteStream::popScope()
{
    KW_ASSERT(!_scopes.empty(), "popScope without a pushed scope");
    _scopes.pop_back();
}

const KWScope* KWSerializerWriteStream::getCurrentScope() const
{
    return _scopes.empty() ? nullptr : _scopes.back();
}

const KWScope* KWSerializerWriteStream::findElementEntry(std::uint32_t tag, const KWScope** table) const
{
    for (auto scope = _scopes.rbegin(); scope != _scopes.rend(); ++scope) {
        if (const KWScope* entry = KWScope::findElement(*scope, tag)) {
            if (table)
                *table = *scope;
            return entry;
        }
    }
    return nullptr;
}

const KWScope* KWSerializerWriteStream::findAttributeEntry(
    const KWScope* elementTable, std::uint32_t tag, std::uint32_t code) const
{
    if (const KWScope* entry = KWScope::findAttribute(elementTable, tag, code))
        return entry;
    for (auto scope = _scopes.rbegin(); scope != _scopes.rend(); ++scope) {
        if (const KWScope* entry = KWScope::findAttribute(*scope, tag, code))
            return entry;
    }
    return nullptr;
}
