#include <kernwell/KWSerializerReadStream.h>

KWSerializerReadStream::~KWSerializerReadStream() = default;
