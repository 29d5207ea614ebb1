#pragma once

#include <kernwell/KernwellExport.h>

/// The reading side of the serialiser: hands a file's elements to the
/// objects that read them (see KWSerializer::parseElement).
///
/// Only the interface's root is declared so far; the readers derive from it.
class KW_EXPORT KWSerializerReadStream {
public:
    virtual ~KWSerializerReadStream() = 0;

protected:
    KWSerializerReadStream() = default;
    KWSerializerReadStream(const KWSerializerReadStream&) = default;
    KWSerializerReadStream& operator=(const KWSerializerReadStream&) = default;
};
