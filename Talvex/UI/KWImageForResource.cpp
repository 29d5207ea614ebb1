/*
 * Loads named PNG resources and turns them into interface images. A lookup by name tries the given
 * bundle first, then the core framework's, and ends in a drawn placeholder, so it returns a
 * picture even when the file is missing or unreadable; the path and bitmap loaders return a null
 * image instead. These routes meet in one pixel conversion that accepts 8-bit RGBA and yields
 * straight alpha. The state kept between calls is the mutex-guarded set of names already logged.
 */
#include <Talvex/UI/KWImageForResource.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/detail/QVTalvexBundle.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>
#include <runtime/Bundle.h>
#include <runtime/Log.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

namespace {

constexpr int kPlaceholderSize = 16;

ui::Image placeholder()
{
    ui::Image image(kPlaceholderSize, kPlaceholderSize);
    for (int y = 0; y < kPlaceholderSize; ++y)
        for (int x = 0; x < kPlaceholderSize; ++x) {
            const bool frame = x == 0 || y == 0 || x == kPlaceholderSize - 1 || y == kPlaceholderSize - 1;
            if (frame)
                image.setPixel(x, y, 128, 128, 128, 255);
            else
                image.setPixel(x, y, 255, 0, 255, 255);
        }
    return image;
}

// The set is keyed by name alone, so a second failure of the same name for another reason stays
// unlogged. The lock also covers the logging call.
void logMissingOnce(const std::string& name, const std::string& why)
{
    static std::mutex mutex;
    static std::set<std::string> told;
    std::lock_guard<std::mutex> guard(mutex);
    if (told.insert(name).second)
        rt::Log::warning("interface image \"" + name + "\" is missing (" + why + "); a placeholder stands in");
}

/// 8-bit RGBA with straight alpha from a decoded PNG.
bool convert(const KWBitmap& bitmap, ui::Image& image)
{
    if (bitmap.getPixelFormat().getChannelOrder() != KWPixelFormat::kRGBA8)
        return false;
    const int width = bitmap.getWidth(), height = bitmap.getHeight();
    image = ui::Image(width, height);
    const bool premultiplied = bitmap.isPremultiplied();
    // Only the pixels' own bytes are copied, so any padding at the end of a bitmap row is left
    // behind.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        const unsigned char* from = bitmap.getRowAddress(y);
        std::uint8_t* to = image.row(y);
        // Both hold RGBA bytes: straight alpha is copied as it is.
        std::memcpy(to, from, rowBytes);
        if (!premultiplied)
            continue;
        // Undoes premultiplication with rounding: colour 64 at alpha 128 gives (64 * 255 + 64) /
        // 128 = 128. Alpha 0 is skipped because it would divide by zero, 255 because nothing would
        // change, and the cap keeps a colour larger than its alpha from wrapping round in the
        // byte.
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = to + 4 * x;
            const unsigned a = p[3];
            if (a > 0 && a < 255)
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<std::uint8_t>(std::min(255u, (p[c] * 255u + a / 2) / a));
        }
    }
    return true;
}

} // namespace

ui::Image KWImageFromBitmap(const KWBitmap& bitmap)
{
    ui::Image image;
    return convert(bitmap, image) ? image : ui::Image();
}

ui::Image KWImageForResource(const std::string& name)
{
    std::shared_ptr<rt::Bundle> bundle = QVTalvexBundle();
    // Names are single resource names: never a path.
    const bool plain = !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
    const std::string path = bundle && plain ? bundle->pathForResource(name, "png") : std::string();
    if (path.empty()) {
        logMissingOnce(name, bundle ? "no such resource" : "no bundle");
        return placeholder();
    }
    try {
        std::shared_ptr<KWBitmap> bitmap = KWImageIO::readPNG(KWURL(KWString(path)));
        ui::Image image;
        if (bitmap && convert(*bitmap, image))
            return image;
        logMissingOnce(name, "not an RGBA image");
    } catch (const std::exception& e) {
        logMissingOnce(name, e.what());
    }
    return placeholder();
}

ui::Image KWImageForResource(const std::string& name, const std::string& bundleIdentifier)
{
    const bool plain = !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
    // The core bundle's own identifier is skipped here, since the fallback below searches that
    // bundle anyway.
    if (plain && !bundleIdentifier.empty() && bundleIdentifier != QVTalvexBundleID())
        if (std::shared_ptr<rt::Bundle> bundle = rt::Bundle::bundleWithIdentifier(bundleIdentifier)) {
            const std::string path = bundle->pathForResource(name, "png");
            if (!path.empty())
                if (ui::Image image = KWImageFromFile(path); !image.isNull())
                    return image;
        }
    return KWImageForResource(name);
}

ui::Image KWImageFromFile(const std::string& path)
{
    try {
        std::shared_ptr<KWBitmap> bitmap = KWImageIO::readPNG(KWURL(KWString(path)));
        ui::Image image;
        if (bitmap && convert(*bitmap, image))
            return image;
    } catch (const std::exception&) {
    }
    return ui::Image();
}

// Compares with a freshly drawn placeholder, so placeholder() must draw the same pixels at each
// call.
bool KWImageIsPlaceholder(const ui::Image& image) { return image == placeholder(); }
