#pragma once

// Small helpers of the interface states' element writers and readers: one
// child element holding one value. Internal to the framework.

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWString.h>

#include <cstdint>

namespace QVStateIO {

template <class T>
inline void writeElement(KWSerializerWriteStream& stream, std::uint32_t tag, const T& value)
{
    stream.startElement(tag);
    stream.writeValue(value);
    stream.endElement();
}

/// Booleans as the integers 0 and 1.
inline void writeFlag(KWSerializerWriteStream& stream, std::uint32_t tag, bool value)
{
    writeElement(stream, tag, std::int32_t(value ? 1 : 0));
}

inline void read(KWSerializerReadStream& stream, const KWStreamElement& element, bool& out)
{
    stream.getAsBool(element, out);
}
inline void read(KWSerializerReadStream& stream, const KWStreamElement& element, std::uint32_t& out)
{
    stream.getAsUInt32(element, out);
}
inline void read(KWSerializerReadStream& stream, const KWStreamElement& element, std::int32_t& out)
{
    stream.getAsInt32(element, out);
}
inline void read(KWSerializerReadStream& stream, const KWStreamElement& element, double& out)
{
    stream.getAsDouble(element, out);
}
inline void read(KWSerializerReadStream& stream, const KWStreamElement& element, KWString& out)
{
    stream.getAsString(element, out);
}

} // namespace QVStateIO
