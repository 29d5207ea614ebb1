#pragma once

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWPixelFormat.h>

namespace Rasterine {
class Context;
}

/// The kinds of image: pixels in memory or a GL texture.
enum KWImageType : int {
    kImageTypeBitmap = 1,
    kImageTypeTexture = 2,
};

/// The description of an image: what a bitmap or texture is, or what one
/// should be made as.
struct KWImageAttributes {
    using ImageType = KWImageType;
    static constexpr KWImageType kImageTypeBitmap = ::kImageTypeBitmap;
    static constexpr KWImageType kImageTypeTexture = ::kImageTypeTexture;

    int imageType = kImageTypeBitmap;
    int width = 0;
    int height = 0;
    int bitsPerChannel = 8;
    int channels = 4;
    KWPixelFormat::ChannelOrder channelOrder = KWPixelFormat::kRGBA8;
    bool premultiplied = true;
    KWColorSpaceHandle colorSpace;
    /// The GL texture target of a texture image (0x84F5 for rectangle
    /// textures); 0 for bitmaps.
    unsigned textureTarget = 0;
    /// How a texture image's storage is to be kept (a hint; 0 none).
    int storageHint = 0;
    /// Set while an image is requested on behalf of a render of a node:
    /// footage copies it into its media frame requests.
    bool imageRequest = false;
    /// The graphics context the image is made in; null means the calling
    /// thread's own context.
    Rasterine::Context* imageContext = nullptr;
};
