#pragma once

// Text in GL overlays: a string drawn with the interface's painter into a
// bitmap and uploaded as a texture.

#include <handlewick/HandlewickExport.h>

#include <rasterine/RSDrawableTexture.h>

#include <ui/TextStyle.h>

#include <memory>
#include <string>

/// A texture holding text drawn with attrs at scale pixels per point (the
/// backing scale), sized to the text (at least 1 × 1 pixel, the texture
/// itself 512 × 256 or larger when the text needs it). Without a back-end
/// that paints into images the texture is empty (used size 0).
HK_EXPORT std::unique_ptr<RSDrawableTexture> HKMakeTextureFromString(const std::string& text,
                                                                    const ui::TextAttributes& attrs,
                                                                    double scale = 1.0);

/// Redraws text into an existing texture (growing it when needed).
HK_EXPORT void HKDrawStringIntoTexture(RSDrawableTexture& texture, const std::string& text,
                                       const ui::TextAttributes& attrs, double scale = 1.0);
