/*
 * Passes bytes to a std::ostream and turns its failure state into KWIOException.
 */
#include "KWOStreamByteStream.h"

#include <kernwell/KWException.h>

#include <ostream>

void KWOStreamByteStream::write(const void* data, std::size_t size)
{
    if (_closed)
        KW_THROW(KWIOException, "cannot write the output stream (the stream is closed)");
    _out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!_out)
        KW_THROW(KWIOException, "cannot write the output stream");
}

void KWOStreamByteStream::close()
{
    if (_closed)
        return;
    // Set before the flush, so after a failed flush throws, a second close() returns silently.
    _closed = true;
    _out.flush();
    if (!_out)
        KW_THROW(KWIOException, "cannot write the output stream");
}
