#pragma once

#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWURL.h>
#include <kernwell/KernwellExport.h>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class KWByteStream;

/// Writes the serialiser's elements as an XML document (UTF-8) whose root is
/// "qvml" with the attribute "version" = "major.minor".
///
/// Layout, which other code relies on because it scans files line by line:
/// one element per line, indented by one tab per level; an element with a
/// value has it on the same line (`<width>1920</width>`), an element with
/// neither value nor children is written `<name .../>`, an element with
/// children has its start and end tags on lines of their own; blank lines
/// where writers ask for them. Text and attribute values are escaped (& < >
/// always, quotes in attributes, line breaks as character references so that
/// a value stays on its line); characters XML cannot carry become U+FFFD.
///
/// Elements and attributes are named through the pushed scopes (see
/// KWSerializerWriteStream); startElement and writeAttribute also take a
/// name directly, for content that has no scope table.
///
/// The declaration and the root's start tag are written at construction;
/// `close` writes the end tags of every open element and of the root, then
/// closes the byte stream. Destroying the stream without `close` writes
/// nothing further and does not close the byte stream.
class KW_EXPORT KWXMLWriteStream : public KWSerializerWriteStream {
public:
    /// Writes to byteStream, which must outlive this stream; `close` closes
    /// it.
    /// @throws KWIOException when the byte stream cannot be written.
    KWXMLWriteStream(KWByteStream& byteStream, int major, int minor);
    /// Writes to out, which must outlive the stream.
    /// @throws KWIOException when out cannot be written.
    KWXMLWriteStream(std::ostream& out, int major, int minor);
    /// Writes the file at url through a KWFileWriteStream: an existing file
    /// is replaced only when `close` succeeds.
    /// @throws KWIOException when the file cannot be created or written.
    KWXMLWriteStream(const KWURL& url, int major, int minor);
    ~KWXMLWriteStream() override;

    using KWSerializerWriteStream::startElement;
    using KWSerializerWriteStream::writeAttribute;

    /// @throws KWIllegalArgumentException when no pushed scope names tag.
    void startElement(std::uint32_t tag) override;
    /// Opens an element by name, outside the scopes.
    void startElement(const KWString& name);
    void endElement() override;
    /// Adds an attribute by name, outside the scopes.
    void writeAttribute(const KWString& name, const KWString& value);
    void writeBlankLine() override;
    void close() override;

    /// The byte stream's URL (replaceable there); empty when writing to a
    /// standard stream.
    const KWURL& getURL() const;
    bool isClosed() const { return _closed; }

    /// Text escaped for XML content, or for an attribute value in quotes.
    static std::string escape(const KWString& text, bool attribute);

protected:
    void writeValueText(std::string_view utf8) override;
    void writeAttributeText(std::uint32_t code, std::string_view utf8) override;

private:
    struct OpenElement {
        std::string name;
        std::uint32_t tag = 0;
        bool hasTag = false;
        // The table that named the element, where its attributes are
        // looked up first.
        const KWScope* table = nullptr;
    };

    void writeRoot(int major, int minor);
    void checkWritable() const;
    void openElement(std::string_view name, std::uint32_t tag, bool hasTag, const KWScope* table);
    void addAttribute(std::string_view name, std::string_view utf8);
    void flushPendingStart();
    void beginLine(std::size_t depth);
    void emitLine();

    KWByteStream* _out = nullptr;
    bool _hasURL = true;
    bool _closed = false;
    std::string _line;

    // The element opened last, while its start tag is not written yet: it
    // may still get attributes and a value.
    bool _pending = false;
    bool _pendingHasValue = false;
    std::string _pendingAttributes;
    std::vector<std::string> _pendingAttributeNames;
    std::string _pendingValue;

    // Members go in reverse order: the destination (and its URL) first,
    // then the open elements, then the base stream's scopes.
    std::vector<OpenElement> _openElements;
    std::size_t _depth = 0;
    std::unique_ptr<KWByteStream> _ownedStream;
};
