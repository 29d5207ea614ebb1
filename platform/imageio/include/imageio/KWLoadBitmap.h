#pragma once

#include <imageio/ImageIOExport.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>

#include <memory>

/// The bitmap of the image file at the URL's path, as KWImageReader decodes
/// it (PNG, JPEG, TIFF, OpenEXR; a PSD file's merged picture), within the
/// default KWImageLimits.
/// @throws KWIOException when the file cannot be read or is damaged,
///         KWUnsupportedOperationException when it is not an image file this
///         reader knows, KWOutOfMemoryException beyond the limits.
IO_EXPORT std::shared_ptr<KWBitmap> KWLoadBitmap(const KWURL& url);
