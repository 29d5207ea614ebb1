#pragma once

// Bytes as printable text and back: two hexadecimal digits a byte, the high
// digit first (upper case written, either case read).

#include <kernwell/KWString.h>
#include <kernwell/KernwellExport.h>

#include <cstddef>
#include <vector>

class KW_EXPORT KWAsciiStream {
public:
    /// An empty stream to write to.
    KWAsciiStream() = default;
    /// A stream that reads back the text another stream wrote.
    explicit KWAsciiStream(const KWString& text);

    /// Appends the bytes' text.
    void write(const void* bytes, std::size_t count);
    /// What was written (or the text read from).
    const KWString& getString() const { return _text; }
    /// The bytes of the text; false (and nothing) when the text is not one a
    /// stream writes: an odd number of digits or another character.
    bool read(std::vector<unsigned char>& bytes) const;

private:
    KWString _text;
};
