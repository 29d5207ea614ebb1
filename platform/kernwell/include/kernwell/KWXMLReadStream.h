#pragma once

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWURL.h>
#include <kernwell/KernwellExport.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

/// Reads an XML document (a project file, or XML copied to the pasteboard)
/// through the handler stack of KWSerializerReadStream.
///
/// The input is untrusted: document type declarations are refused (so no
/// entity can be declared, and none external is ever loaded), parameter
/// entities are off, the parser's amplification limits are on, and the
/// stream's limits bound depth, element count and value length. A malformed
/// document fails with a message naming the line; it never crashes the
/// reader.
///
/// A stream reads once: push the handler of the document, then `parse`.
class KW_EXPORT KWXMLReadStream : public KWSerializerReadStream {
public:
    /// Reads the file at url.
    explicit KWXMLReadStream(const KWURL& url);
    /// Reads a copy of size bytes of XML at data (data may be null only
    /// when size is 0).
    KWXMLReadStream(const void* data, std::size_t size);
    ~KWXMLReadStream() override;

    /// Reads the document, handing its elements to the pushed handlers.
    /// True when it was read to the end or a reader stopped it; false when
    /// the file cannot be read, the XML is malformed or refused, a limit is
    /// exceeded, or a reader abandoned it (see errorMessage). An exception
    /// thrown by a reader ends the reading and leaves parse unchanged.
    bool parse();

    /// Where the count of `countElements` went past its bound.
    struct ElementCount {
        /// The elements counted, at most `most` + 1.
        std::uint64_t count = 0;
        /// The line of the element past `most` (0 while within it).
        std::uint64_t lineBeyond = 0;
    };
    /// Counts the document's elements named one of `names` in a pass of the
    /// parser alone (no handler sees them), stopping at the first one past
    /// `most`; a bound that a document can then be refused on before any of
    /// it is read. Input that cannot be read or is malformed ends the count
    /// where it is: `parse` says what is wrong with it. A document of fewer
    /// than `minimumBytes` bytes an element cannot hold more than `most`
    /// and is not read at all for the count.
    ElementCount countElements(std::initializer_list<std::string_view> names, std::uint64_t most,
                               std::size_t minimumBytes);

    /// The file read; empty when reading from memory.
    const KWURL& getURL() const { return _url; }

    /// The load callback of the host that hosts the engine, handed to the
    /// reading of a project: an opaque pointer that the reading's object
    /// readers may consult (null when the host gave none). The stream only
    /// carries it.
    void setLoadCallback(void* callback) { _loadCallback = callback; }
    void* getLoadCallback() const { return _loadCallback; }

private:
    struct Parser;

    bool feedFile(Parser& parser);
    bool feedMemory(Parser& parser);

    KWURL _url;
    std::string _data;
    bool _fromMemory = false;
    void* _loadCallback = nullptr;
};
