#pragma once

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWURL.h>
#include <kernwell/KernwellExport.h>

#include <cstddef>
#include <string>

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

    /// The file read; empty when reading from memory.
    const KWURL& getURL() const { return _url; }

private:
    struct Parser;

    bool feedFile(Parser& parser);
    bool feedMemory(Parser& parser);

    KWURL _url;
    std::string _data;
    bool _fromMemory = false;
};
