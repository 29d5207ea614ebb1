#pragma once

#include <nimbrel/core/NBOptions.h>
#include <nimbrel/core/NBObject.h>
#include <nimbrel/region/NBRect.h>

/// A GL texture as the graph library hands it around: plain numbers, so no
/// GL header is needed to hold one. `rect` is the pixel rectangle the texture
/// covers; (offsetX, offsetY) is added to a pixel position to reach texel
/// coordinates.
struct NBGLTexture : NBObject {
    unsigned name = 0;
    unsigned target = 0;        ///< GL enum (0x0DE1 2-D, 0x84F5 rectangle)
    unsigned internalFormat = 0;
    NBFormat format = kNBFormatNone;
    NBRect rect;
    int offsetX = 0;
    int offsetY = 0;
    void* context = nullptr;    ///< the GL context (rasterine) it was made in
    bool owned = true;          ///< the renderer deletes it when released
};
