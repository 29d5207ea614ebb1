#pragma once

// Drawing into a bitmap with the back-end's painter (text labels that GL
// overlays upload as textures, say).

#include <ui/Image.h>
#include <ui/Painter.h>
#include <ui/UiExport.h>

#include <functional>

namespace ui {

/// Draws into image with a painter in image points (pixels ÷ the image's
/// scale, origin at the top left); answers whether it could.
using ImagePaintingHook = bool (*)(Image& image, const std::function<void(Painter&)>& draw);

/// Installed by a back-end that can paint into images.
UI_EXPORT void setImagePaintingHook(ImagePaintingHook hook);
UI_EXPORT bool canPaintIntoImage();
/// Draws over the image's pixels; false (image unchanged) when no back-end
/// paints into images. Main thread only.
UI_EXPORT bool paintIntoImage(Image& image, const std::function<void(Painter&)>& draw);

} // namespace ui
