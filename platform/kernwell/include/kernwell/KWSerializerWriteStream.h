#pragma once

#include <kernwell/KernwellExport.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class KWHashWriteStream;
class KWString;
class KWUUID;
struct KWScope;
struct CMTime;

/// The writing side of the serialiser: a stream of nested elements, each
/// with attributes and an optional value, named by tag numbers.
///
/// Writers push the scope table of the object they write (`pushScope`) and
/// then speak in tags: an element by its tag, an attribute by its code. Text
/// streams turn them into names through the pushed scopes, innermost first;
/// an attribute code is looked up first in the table that named the open
/// element, then in the other pushed scopes under the open element's tag.
/// Hash streams use the numbers themselves.
///
/// Values and attributes are typed. The defaults here write the text forms
/// of the project file (decimal integers, "1"/"0" for booleans, the shortest
/// text that reads back to the same bits for doubles and floats, "value
/// timescale flags epoch" for times, the KWUUID text for identifiers) through
/// writeValueText / writeAttributeText; streams that need the values
/// themselves override the typed operations.
///
/// Failures throw: KWIllegalArgumentException for a tag or attribute code no
/// pushed scope names (the message names the tag) or a call that breaks the
/// element structure, KWIOException for the destination.
class KW_EXPORT KWSerializerWriteStream {
public:
    virtual ~KWSerializerWriteStream();
    KWSerializerWriteStream(const KWSerializerWriteStream&) = delete;
    KWSerializerWriteStream& operator=(const KWSerializerWriteStream&) = delete;

    /// Opens a child of the current element.
    virtual void startElement(std::uint32_t tag) = 0;
    /// Closes the element opened last.
    virtual void endElement() = 0;

    /// Writes the value of the element opened last.
    virtual void writeValue(std::int32_t value);
    virtual void writeValue(std::uint32_t value);
    virtual void writeValue(std::uint64_t value);
    virtual void writeValue(bool value);
    virtual void writeValue(double value);
    virtual void writeValue(float value);
    virtual void writeValue(const CMTime& value);
    virtual void writeValue(const KWString& value);
    /// UTF-8 text; here so that a string literal is not taken for a bool.
    virtual void writeValue(const char* utf8);

    /// Adds an attribute to the element opened last, before its children.
    virtual void writeAttribute(std::uint32_t code, const KWString& value);
    virtual void writeAttribute(std::uint32_t code, const char* utf8);
    virtual void writeAttribute(std::uint32_t code, std::uint32_t value);
    virtual void writeAttribute(std::uint32_t code, std::int32_t value);
    /// A 64-bit word (flag words).
    virtual void writeAttribute(std::uint32_t code, std::uint64_t value);
    virtual void writeAttribute(std::uint32_t code, bool value);
    virtual void writeAttribute(std::uint32_t code, double value);
    virtual void writeAttribute(std::uint32_t code, float value);
    virtual void writeAttribute(std::uint32_t code, const CMTime& value);
    virtual void writeAttribute(std::uint32_t code, const KWUUID& value);

    /// Leaves an empty line in the output, where the format has them.
    virtual void writeBlankLine() = 0;
    /// Ends the output: closes the open elements and the destination.
    virtual void close() = 0;
    /// Starts the stream over, for streams that can be reused. Does nothing
    /// unless a stream says otherwise.
    virtual void reset();
    /// True only for streams that compute a hash of what is written instead
    /// of storing it; writers leave out what must not change an object's
    /// hash when this answers true.
    virtual bool isHashStream() const;
    /// This stream when it is a KWHashWriteStream, else null: hashing code
    /// writes through it without virtual calls (a cheap test, no cast).
    KWHashWriteStream* asHashWriteStream() { return _hashStream; }

    void pushScope(const KWScope* scope);
    /// @throws KWAssertionException when no scope is pushed.
    void popScope();
    /// The scope pushed last, or null.
    const KWScope* getCurrentScope() const;
    std::size_t getScopeDepth() const { return _scopes.size(); }

    /// The element entry naming tag in the pushed scopes, innermost first,
    /// and the table it was found in; null when none names it.
    const KWScope* findElementEntry(std::uint32_t tag, const KWScope** table = nullptr) const;
    /// The entry naming attribute code of the element with this tag: first
    /// in elementTable (the table that named the element, may be null), then
    /// in the pushed scopes, innermost first. Null when none names it.
    const KWScope* findAttributeEntry(const KWScope* elementTable, std::uint32_t tag, std::uint32_t code) const;

protected:
    KWSerializerWriteStream();
    /// For KWHashWriteStream, which hands itself in.
    explicit KWSerializerWriteStream(KWHashWriteStream* hashStream);

    /// The text form of a value of the element opened last (UTF-8).
    virtual void writeValueText(std::string_view utf8) = 0;
    /// The text form of an attribute of the element opened last (UTF-8).
    virtual void writeAttributeText(std::uint32_t code, std::string_view utf8) = 0;

private:
    std::vector<const KWScope*> _scopes;
    KWHashWriteStream* const _hashStream = nullptr;
};
