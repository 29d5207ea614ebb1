#pragma once

#include <kernwell/KWByteStream.h>

#include <iosfwd>

/// A byte stream over a standard output stream that the caller owns (a
/// string stream in tests, a pipe). Bytes are handed on at once, so what was
/// written is visible in the output stream even if the writer never closes.
class KWOStreamByteStream : public KWByteStream {
public:
    explicit KWOStreamByteStream(std::ostream& out) : _out(out) {}

    void write(const void* data, std::size_t size) override;
    /// Flushes the output stream.
    void close() override;

private:
    std::ostream& _out;
    bool _closed = false;
};
