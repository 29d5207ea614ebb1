#pragma once

#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWURL.h>
#include <kernwell/KernwellExport.h>

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

/// Writes the serialiser's elements as an XML document (UTF-8) whose root is
/// "qvml" with the attribute "version" = "major.minor".
///
/// Layout, which other code relies on because it scans files line by line:
/// one element per line, indented by one tab per level; an element with a
/// text value has it on the same line (`<width>1920</width>`), an element
/// with neither value nor children is written `<name .../>`, an element with
/// children has its start and end tags on lines of their own. Text and
/// attribute values are escaped (& < > always, quotes in attributes, line
/// breaks as character references so that a value stays on its line);
/// characters XML cannot carry become U+FFFD.
///
/// The declaration and the root's start tag are written at construction;
/// `close` writes the end tags of every open element and of the root.
/// Destroying the stream without `close` writes nothing further: the file
/// stays incomplete.
class KW_EXPORT KWXMLWriteStream : public KWSerializerWriteStream {
public:
    /// Writes to out, which must outlive the stream.
    /// @throws KWIOException when out cannot be written.
    KWXMLWriteStream(std::ostream& out, int major, int minor);
    /// Creates (or replaces) the file at url and writes to it.
    /// @throws KWIOException when the file cannot be created or written.
    KWXMLWriteStream(const KWURL& url, int major, int minor);
    ~KWXMLWriteStream() override;

    void startElement(const KWString& name) override;
    void endElement() override;
    void writeAttribute(const KWString& name, const KWString& value) override;
    void writeValue(const KWString& value) override;
    void writeBlankLine() override;
    void close() override;

    /// The destination file; empty when writing to a stream.
    const KWURL& getURL() const { return _url; }
    bool isClosed() const { return _closed; }

    /// Text escaped for XML content, or for an attribute value in quotes.
    static std::string escape(const KWString& text, bool attribute);

private:
    void writeRoot(int major, int minor);
    void checkWritable() const;
    void flushPendingStart();
    void writeLine(const std::string& line);
    std::string indent(std::size_t depth) const;

    std::unique_ptr<std::ofstream> _file;
    std::ostream* _out = nullptr;
    bool _closed = false;

    // The element opened last, while its start tag is not written yet: it
    // may still get attributes and a value.
    bool _pending = false;
    bool _pendingHasValue = false;
    std::string _pendingAttributes;
    std::vector<std::string> _pendingAttributeNames;
    std::string _pendingValue;

    // Destroyed before the URL is (members go in reverse order): the URL,
    // then the open elements, then the base stream's scopes.
    std::vector<std::string> _openElements;
    KWURL _url;
};
