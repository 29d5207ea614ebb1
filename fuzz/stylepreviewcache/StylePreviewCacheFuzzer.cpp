// Reads any bytes as the text style presets' preview archive (a file in the
// user's cache folder that anything may have written). What reads must
// write, and read back with the same version, names and image sizes.

#include <Letterloom/UI/TXLibraryPresetsCell.h>

#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<TXStylePreviewCache> cache = TXLibraryPresetsCell::unarchive(bytes);
    if (!cache)
        return 0;
    const std::optional<TXStylePreviewCache> reread =
        TXLibraryPresetsCell::unarchive(TXLibraryPresetsCell::archive(*cache));
    plexafuzz::check(reread.has_value(), "a cache that was read writes and reads back");
    plexafuzz::check(reread->version == cache->version, "the version comes back");
    plexafuzz::check(reread->images.size() == cache->images.size(), "every image comes back");
    for (const auto& [name, entry] : cache->images) {
        const auto found = reread->images.find(name);
        plexafuzz::check(found != reread->images.end(), "under its name");
        plexafuzz::check(found->second.width == entry.width && found->second.height == entry.height &&
                             found->second.image.pixelWidth() == entry.image.pixelWidth() &&
                             found->second.image.pixelHeight() == entry.image.pixelHeight(),
                         "with its sizes");
    }
    return 0;
}
