#pragma once

#include <kernwell/KWURL.h>
#include <kernwell/KernwellExport.h>

#include <cstddef>

/// A destination for bytes (a file, a buffer), carrying the URL that the
/// content is written for.
///
/// The URL is what writers ask for when they make paths relative to the
/// document; it can be replaced without changing where the bytes go.
class KW_EXPORT KWByteStream {
public:
    virtual ~KWByteStream();
    KWByteStream(const KWByteStream&) = delete;
    KWByteStream& operator=(const KWByteStream&) = delete;

    /// Appends size bytes.
    /// @throws KWIOException when the destination cannot take them.
    virtual void write(const void* data, std::size_t size) = 0;
    /// Finishes the output; the stream takes no more bytes afterwards.
    /// Closing a closed stream does nothing.
    /// @throws KWIOException when the output cannot be completed.
    virtual void close() = 0;

    const KWURL& getURL() const { return _url; }
    void setURL(const KWURL& url) { _url = url; }

protected:
    KWByteStream() = default;
    explicit KWByteStream(const KWURL& url) : _url(url) {}

private:
    KWURL _url;
};
