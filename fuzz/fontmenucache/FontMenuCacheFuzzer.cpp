// Reads any bytes as the font menu's image archive (a file in the user's
// cache folder that anything may have written). What reads must write, and
// read back with the same scale, version, names and image sizes.

#include <Talvex/Fonts/QVFontMenuImageCacheBuilder.h>

#include <kernwell/KWBitmap.h>

#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<QVFontMenuImageCache> cache = QVFontMenuImageCacheBuilder::unarchive(bytes);
    if (!cache)
        return 0;
    const std::optional<QVFontMenuImageCache> reread =
        QVFontMenuImageCacheBuilder::unarchive(QVFontMenuImageCacheBuilder::archive(*cache));
    plexafuzz::check(reread.has_value(), "a cache that was read writes and reads back");
    plexafuzz::check(reread->scaleFactor == cache->scaleFactor && reread->version == cache->version,
                     "the scale and version come back");
    plexafuzz::check(reread->images.size() == cache->images.size(), "every image comes back");
    for (const auto& [name, image] : cache->images) {
        const auto found = reread->images.find(name);
        plexafuzz::check(found != reread->images.end(), "under its name");
        plexafuzz::check(found->second.width == image.width && found->second.height == image.height &&
                             found->second.bitmap->getWidth() == image.bitmap->getWidth() &&
                             found->second.bitmap->getHeight() == image.bitmap->getHeight(),
                         "with its sizes");
    }
    return 0;
}
