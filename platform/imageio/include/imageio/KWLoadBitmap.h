#pragma once

#include <imageio/ImageIOExport.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>

#include <memory>

/// The bitmap of the image file at the URL's path, as its decoder gives it
/// (straight alpha, the file's channel order and colour space). PNG files
/// are read; other formats are refused.
/// @throws KWIOException when the file cannot be read or is not an image
///         file this reader knows (the message says why), and as the decoder.
IO_EXPORT std::shared_ptr<KWBitmap> KWLoadBitmap(const KWURL& url);
