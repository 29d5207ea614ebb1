/*
 * Lets a painting function be installed at run time and draws into images through it, reporting
 * false without one.
 */
#include <ui/ImagePainting.h>

#include <atomic>

namespace ui {

namespace {
std::atomic<ImagePaintingHook> gHook{nullptr};
} // namespace

void setImagePaintingHook(ImagePaintingHook hook) { gHook.store(hook); }

bool canPaintIntoImage() { return gHook.load() != nullptr; }

bool paintIntoImage(Image& image, const std::function<void(Painter&)>& draw)
{
    // Loaded once, so the hook tested is the hook called.
    ImagePaintingHook hook = gHook.load();
    if (!hook || image.isNull() || !draw)
        return false;
    return hook(image, draw);
}

} // namespace ui
