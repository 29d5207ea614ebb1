#pragma once

#include <kernwell/KernwellExport.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

/// One pass over an XML document for readers that want a few of its
/// elements, or where they lie (a template's header values, the byte range
/// of an element to rewrite in place), without the handler stack of
/// KWXMLReadStream.
///
/// The input is untrusted and is refused as KWXMLReadStream refuses it: a
/// document type declaration ends the scan, parameter entities are off and
/// the parser's amplification limits are on.
class KW_EXPORT KWXMLScanner {
public:
    /// What the scan tells as it reads. An event answering false ends the
    /// scan there.
    class Events {
    public:
        virtual ~Events() = default;
        /// An element opened; `attributes` holds name, value, name, value,
        /// ... and ends with a null.
        virtual bool elementStarted(KWXMLScanner& scanner, const char* name, const char* const* attributes) = 0;
        virtual bool elementEnded(KWXMLScanner& scanner, const char* name) = 0;
        /// Character data inside the element open now (indentation included),
        /// possibly in several pieces.
        virtual bool textRead(KWXMLScanner& /*scanner*/, std::string_view /*text*/) { return true; }
    };

    /// `encoding` names the document's encoding where it declares none (null:
    /// what the document declares, else UTF-8).
    explicit KWXMLScanner(Events& events, const char* encoding = nullptr);
    ~KWXMLScanner();
    KWXMLScanner(const KWXMLScanner&) = delete;
    KWXMLScanner& operator=(const KWXMLScanner&) = delete;

    /// Hands the next piece of the document to the scan; `last` for the final
    /// piece. False once the scan has ended early (malformed XML, a document
    /// type, an event that answered false, no parser); later pieces are then
    /// ignored.
    bool feed(const char* bytes, std::size_t size, bool last);

    /// Why the scan ended early, if it did.
    bool refusedDocumentType() const;
    bool stoppedByEvent() const;

    /// Inside an event: where its markup starts in the document, in bytes,
    /// and how many bytes it spans (0 for the end of an empty element
    /// "<x/>", which has no markup of its own); and the line it stands on.
    std::uint64_t eventOffset() const;
    std::size_t eventLength() const;
    std::uint64_t line() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};
