#pragma once

#include <imageio/KWImageHeader.h>

#include <kernwell/KWBitmap.h>

#include <cstddef>
#include <memory>

// The decoders behind KWImageReader. Each probe reads the header only; each
// decode assumes the caller held the probe's answer to the limits.
namespace kwcodec {

KWImageHeader probeJPEG(const unsigned char* data, std::size_t size);
std::shared_ptr<KWBitmap> decodeJPEG(const unsigned char* data, std::size_t size);

KWImageHeader probeTIFF(const unsigned char* data, std::size_t size);
std::shared_ptr<KWBitmap> decodeTIFF(const unsigned char* data, std::size_t size);

KWImageHeader probeEXR(const unsigned char* data, std::size_t size);
std::shared_ptr<KWBitmap> decodeEXR(const unsigned char* data, std::size_t size);

} // namespace kwcodec
