/*
 * Draws each font family's name in its own face as a small white image and keeps the finished set
 * in memory and in an archive file. rebuildImageCache tries three sources in turn: the set in
 * memory, the archive, then a fresh drawing. _buildLock serialises that work, while _cacheLock
 * guards just the pointer to the current set, so readers are not held up by a build. A set becomes
 * visible through publish, as a pointer to const. archive and unarchive are mirror images and must
 * agree on field order.
 */
#include <Talvex/Fonts/QVFontMenuImageCacheBuilder.h>
#include <Talvex/Fonts/QVArchiveBytes.h>

#include <Talvex/Fonts/QVCoreTextTypeface.h>
#include <Talvex/Fonts/QVFontCollection.h>
#include <Talvex/Fonts/QVFontFamily.h>
#include <Talvex/Fonts/QVFontManager.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <runtime/Bundle.h>
#include <runtime/FileSystem.h>
#include <runtime/Locations.h>
#include <runtime/Log.h>
#include <typeset/TSFont.h>
#include <typeset/TSFontData.h>
#include <typeset/TSGlyphRaster.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

namespace {

// The ink of every name starts this many points below the image's top.
constexpr int kInkTop = 7;

// The archive: magic, format number, then the fields in order, integers
// little-endian.
constexpr char kMagic[8] = {'P', 'L', 'X', 'F', 'M', 'I', 'C', '\n'};
constexpr std::uint32_t kFormat = 1;
// No menu name is drawn larger than this, at any scale factor.
constexpr int kMaxImageWidth = 8192;
// Both limits apply twice: drawText refuses to draw beyond them, and unarchive refuses an image
// whose PNG header exceeds them.
constexpr int kMaxImageHeight = 1024;
constexpr std::size_t kMaxArchiveBytes = std::size_t(256) << 20;

using qvarchive::putBytes;
using qvarchive::putF64;
using qvarchive::putU32;
using qvarchive::Reader;


// The text drawn white at the bottom of a transparent bitmap of the size
// given, baseline the face's descent above the bottom edge.
std::shared_ptr<KWBitmap> drawText(const TSFontData& face, const KWString& text, double pointSize, double width,
                                   double height, double scaleFactor)
{
    // The 1e-9 absorbs floating-point noise in the product: 34.0000000001 gives 34 pixels, not 35,
    // while 33.6 still rounds up to 34.
    const int pixelWidth = static_cast<int>(std::ceil(width * scaleFactor - 1e-9));
    const int pixelHeight = static_cast<int>(std::ceil(height * scaleFactor - 1e-9));
    if (pixelWidth <= 0 || pixelHeight <= 0 || pixelWidth > kMaxImageWidth || pixelHeight > kMaxImageHeight)
        return nullptr;
    auto bitmap = std::make_shared<KWBitmap>(pixelWidth, pixelHeight, KWPixelFormat::kRGBA8,
                                             KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB));
    const TSFontMetrics metrics = face.metrics();
    // Metrics count in thousandths of the em: a descent of 250 at 14 points is 3.5 points, so at
    // scale factor 2 the baseline sits 7 pixels above the bottom edge.
    const double descent = metrics.descent * pointSize / 1000.0;
    double pen = 0;
    for (char32_t c : QVFontTextCodePoints(text)) {
        const std::uint16_t glyph = face.glyphForCharacter(c);
        TSRasterRequest request;
        request.emSize = pointSize;
        request.matrix[0][0] = scaleFactor;
        request.matrix[1][1] = scaleFactor;
        request.tx = pen * scaleFactor;
        request.ty = descent * scaleFactor;
        const TSGlyphImage image = face.rasterize(glyph, request);
        pen += face.advance(glyph, pointSize);
        if (image.empty())
            continue;
        for (int row = 0; row < image.height; ++row) {
            // Glyph rows count upwards from the bottom edge, bitmap rows downwards from the top:
            // in a bitmap of 34 rows, glyph row 5 lands in bitmap row 28. Ink outside the bitmap
            // is clipped here and in the column test below.
            const int y = pixelHeight - 1 - (image.y + row);
            if (y < 0 || y >= pixelHeight)
                continue;
            unsigned char* out = bitmap->getRowAddress(y);
            for (int column = 0; column < image.width; ++column) {
                const int x = image.x + column;
                if (x < 0 || x >= pixelWidth)
                    continue;
                const std::size_t at = (static_cast<std::size_t>(row) * image.width + column) * image.bytesPerPixel();
                // A colour glyph gives just its alpha byte, so it too appears as a white
                // silhouette.
                const unsigned char coverage = image.color ? image.pixels[at + 3] : image.pixels[at];
                unsigned char* pixel = out + 4 * x;
                // White over what is there, premultiplied.
                const unsigned alpha = coverage + pixel[3] * (255u - coverage) / 255u;
                // White premultiplied by alpha equals alpha in every channel, hence one value for
                // all four. Where glyphs overlap, coverage 128 over an alpha of 128 gives 128 + 63
                // = 191.
                pixel[0] = pixel[1] = pixel[2] = pixel[3] = static_cast<unsigned char>(std::min(255u, alpha));
            }
        }
    }
    return bitmap;
}

// Returns a reference to the static pointer so that instance() can assign it. As a plain pointer,
// it leaves the builder undeleted when statics are destroyed at exit.
QVFontMenuImageCacheBuilder*& coreInstance()
{
    static QVFontMenuImageCacheBuilder* builder = nullptr;
    return builder;
}

} // namespace

QVFontMenuImageCacheBuilder* QVFontMenuImageCacheBuilder::instance()
{
    static std::once_flag once;
    std::call_once(once, [] { coreInstance() = new QVFontMenuImageCacheBuilder(); });
    return coreInstance();
}

// _catalogue stays null here, so the process's font manager is looked up at each use and need not
// exist yet at construction.
QVFontMenuImageCacheBuilder::QVFontMenuImageCacheBuilder() : _archivePath(defaultArchivePath()) {}

// The catalogue is not owned and must outlive the builder; null selects the process's font
// manager, as in the default constructor.
QVFontMenuImageCacheBuilder::QVFontMenuImageCacheBuilder(QVFontManagerBase* catalogue, std::string archivePath)
    : _catalogue(catalogue), _archivePath(std::move(archivePath))
{
}

QVFontMenuImageCacheBuilder::~QVFontMenuImageCacheBuilder() = default;

QVFontCollection* QVFontMenuImageCacheBuilder::getSystemFonts()
{
    QVFontManagerBase* catalogue = _catalogue ? _catalogue : QVFontManager::getInstance();
    return catalogue ? catalogue->getSystemFonts() : nullptr;
}

std::shared_ptr<const QVFontMenuImageCache> QVFontMenuImageCacheBuilder::cache() const
{
    // The lock covers just the copying of the pointer. The caller's copy keeps its set alive even
    // if publish replaces it a moment later.
    std::lock_guard lock(_cacheLock);
    return _cache;
}

std::optional<QVFontMenuImage> QVFontMenuImageCacheBuilder::imageForFont(const KWString& postScriptName) const
{
    // One snapshot serves the whole lookup, so find and end refer to the same map even during a
    // publish. The image handed back shares its bitmap with the cache, so its pixels must not be
    // changed.
    const std::shared_ptr<const QVFontMenuImageCache> current = cache();
    if (!current)
        return std::nullopt;
    const auto found = current->images.find(postScriptName);
    if (found == current->images.end())
        return std::nullopt;
    return found->second;
}

// Called with _buildLock held. The pointer is stored before the flags, so whoever sees
// imageCacheReady true gets a non-null cache(). The building flag falls last: a reader that sees
// this store also sees the other two flags set.
void QVFontMenuImageCacheBuilder::publish(std::shared_ptr<const QVFontMenuImageCache> cache)
{
    {
        std::lock_guard lock(_cacheLock);
        _cache = std::move(cache);
    }
    _imageCacheReady.store(true, std::memory_order_release);
    _imageCacheBuildFinished.store(true, std::memory_order_release);
    _imageCacheIsBuilding.store(false, std::memory_order_release);
}

void QVFontMenuImageCacheBuilder::rebuildImageCache(double scaleFactor)
{
    std::lock_guard building(_buildLock);
    // A caller that waited for another build usually ends here. With a set drawn for 2.0 in
    // memory, a request for 1.0 or 2.0 keeps it, while 3.0 goes on to the archive.
    if (const std::shared_ptr<const QVFontMenuImageCache> current = cache();
        current && current->scaleFactor >= scaleFactor) {
        _imageCacheBuildFinished.store(true, std::memory_order_release);
        return;
    }
    const std::filesystem::path path(_archivePath);
    if (path.has_parent_path())
        rt::FileSystem::createDirectories(path.parent_path().string(), 0700);
    std::error_code error;
    // The error_code form makes a failed check count as "no file" instead of throwing, and the
    // names are then drawn.
    if (std::filesystem::exists(path, error)) {
        std::string bytes;
        std::optional<QVFontMenuImageCache> loaded;
        // A file that cannot be read, or is over the size limit, leaves loaded empty and is
        // reported just like one that does not parse.
        if (rt::FileSystem::readFile(_archivePath, bytes, kMaxArchiveBytes))
            loaded = unarchive(bytes);
        if (!loaded) {
            rt::Log::error("Cache file is corrupt: " + _archivePath);
        } else if (loaded->scaleFactor >= scaleFactor && isCurrentVersion(loaded->version)) {
            publish(std::make_shared<const QVFontMenuImageCache>(std::move(*loaded)));
            return;
        }
    }
    // Raised only for real drawing; a set taken from memory or from the archive never shows as
    // building.
    _imageCacheIsBuilding.store(true, std::memory_order_release);
    std::shared_ptr<QVFontMenuImageCache> built = build(scaleFactor);
    // Must come before the move into publish, which empties built. A failed write is only logged:
    // the set still serves this run, and a later run draws again.
    const rt::FileSystem::Result written = rt::FileSystem::writeFileAtomically(_archivePath, archive(*built), 0600);
    if (!written)
        rt::Log::debug("the font menu's image cache was not written: " + written.reason);
    publish(std::move(built));
}

// Never returns null, which rebuildImageCache relies on when it dereferences the result. Families
// that cannot be drawn are left out, so imageForFont finds nothing for them.
std::shared_ptr<QVFontMenuImageCache> QVFontMenuImageCacheBuilder::build(double scaleFactor)
{
    auto built = std::make_shared<QVFontMenuImageCache>();
    built->scaleFactor = static_cast<float>(scaleFactor);
    built->version = kCacheVersion;
    // The catalogue is asked directly, not through the virtual getSystemFonts, so an override of
    // that method does not change what is drawn.
    QVFontManagerBase* catalogue = _catalogue ? _catalogue : QVFontManager::getInstance();
    QVFontCollection* fonts = catalogue ? catalogue->getSystemFonts() : nullptr;
    if (!fonts)
        return built;
    // The core catalogue does not change once built: its families are walked
    // without its lock.
    for (const auto& [name, family] : fonts->getFamilies()) {
        if (!family || family->getTypefaces().empty())
            continue;
        const auto* typeface = dynamic_cast<const QVCoreTextTypeface*>(family->getTypefaces().front().get());
        if (!typeface)
            continue;
        const KWString postScriptName = typeface->getSaveName();
        const TSFontFace* face = TSFontCatalog::shared().findPostScriptName(postScriptName);
        // A face found in the shared catalogue is used as an exact PostScript match; only without
        // one does the lookup by name run.
        const std::shared_ptr<TSFont> font =
            face ? std::make_shared<TSFont>(TSFontLookup{TSFontMatch::kPostScriptName, *face}, kPointSize)
                 : TSFont::fontWithName(postScriptName, kPointSize);
        const std::shared_ptr<TSFontData> data = font ? font->data() : nullptr;
        if (!data || !data->isAvailable())
            continue;
        const auto [width, height] = drawnSize(*data, family->getDisplayName(), kPointSize);
        // Written as negated comparisons so that NaN is rejected along with zero and negative
        // sizes.
        if (!(width > 0) || !(height > 0))
            continue;
        if (std::optional<QVFontMenuImage> image =
                newImageForFontMenuItem(*data, family->getDisplayName(), width, height, scaleFactor))
            built->images[postScriptName] = std::move(*image);
    }
    return built;
}

// Uses the same glyphs and advances as drawText, so the pen ends at this width. Ascent 750,
// descent 250 and leading 200 at 14 points give a height of 1200 * 14 / 1000 = 16.8.
std::pair<double, double> QVFontMenuImageCacheBuilder::drawnSize(const TSFontData& face, const KWString& text,
                                                                 double pointSize)
{
    double width = 0;
    for (char32_t c : QVFontTextCodePoints(text))
        width += face.advance(face.glyphForCharacter(c), pointSize);
    const TSFontMetrics metrics = face.metrics();
    const double height = (metrics.ascent + metrics.descent + metrics.leading) * pointSize / 1000.0;
    return {width, height};
}

int QVFontMenuImageCacheBuilder::inkTop(const KWBitmap& bitmap, double height)
{
    const int rows = bitmap.getHeight();
    if (rows <= 0)
        return 0;
    // Starting at rows means "no ink": a blank bitmap then yields the full height.
    int first = rows;
    for (int y = 0; y < rows && first == rows; ++y) {
        const unsigned char* row = bitmap.getRowAddress(y);
        for (int x = 0; x < bitmap.getWidth(); ++x)
            if (row[4 * x + 3] != 0) {
                first = y + 1;
                break;
            }
    }
    if (bitmap.getWidth() <= 0)
        first = rows;
    // rows / height is pixels per point, and the result is cut to whole points. With 34 rows for
    // 17 points, a first of 14 or 15 gives 7, so half a point of difference causes no second
    // drawing.
    return static_cast<int>(first / (rows / height));
}

std::optional<QVFontMenuImage> QVFontMenuImageCacheBuilder::newImageForFontMenuItem(const TSFontData& face,
                                                                                   const KWString& text,
                                                                                   double width, double height,
                                                                                   double scaleFactor)
{
    std::shared_ptr<KWBitmap> bitmap = drawText(face, text, kPointSize, width, height, scaleFactor);
    if (!bitmap)
        return std::nullopt;
    const int top = inkTop(*bitmap, height);
    if (top == kInkTop)
        return QVFontMenuImage{width, height, std::move(bitmap)};
    // Text hangs on the bottom edge, so changing the height moves only the top. Ink at 4 in a
    // 17-point image gives 17 + 3 = 20 points, and ink at 9 gives 15. As top does not exceed
    // height, the result stays at 7 or more.
    const double adjusted = height + (kInkTop - top);
    std::shared_ptr<KWBitmap> moved = drawText(face, text, kPointSize, width, adjusted, scaleFactor);
    if (!moved)
        return std::nullopt;
    return QVFontMenuImage{width, adjusted, std::move(moved)};
}

bool QVFontMenuImageCacheBuilder::isCurrentVersion(const std::string& version)
{
    static constexpr long kCurrent[3] = {5, 0, 8};
    std::vector<long> components;
    std::istringstream in(version);
    std::string part;
    while (std::getline(in, part, '.')) {
        char* end = nullptr;
        const long value = std::strtol(part.c_str(), &end, 10);
        // Text that is no number counts as 0, and trailing letters are dropped: "8b" reads as 8.
        components.push_back(end == part.c_str() ? 0 : value);
    }
    if (components.size() < 3)
        return false;
    // The first differing component decides: "5.1.0" is current, "4.9.9" is not. Comparing
    // integers makes "5.0.10" newer than "5.0.8", which a string comparison would not; a fourth
    // component is ignored.
    for (int i = 0; i < 2; ++i)
        if (components[i] != kCurrent[i])
            return components[i] > kCurrent[i];
    return components[2] >= kCurrent[2];
}

// unarchive reads these fields back in exactly this order, so a change of layout has to be made in
// both and needs a new kFormat, by which files of the former layout are refused.
std::string QVFontMenuImageCacheBuilder::archive(const QVFontMenuImageCache& cache)
{
    std::string out(kMagic, sizeof kMagic);
    putU32(out, kFormat);
    putF64(out, cache.scaleFactor);
    putBytes(out, cache.version);
    putU32(out, static_cast<std::uint32_t>(cache.images.size()));
    for (const auto& [name, image] : cache.images) {
        putBytes(out, name.toUTF8());
        putF64(out, image.width);
        putF64(out, image.height);
        std::vector<unsigned char> png;
        if (image.bitmap) {
            try {
                png = KWImageIO::encodePNG(*image.bitmap);
            } catch (const std::exception&) {
                png.clear();
            }
        }
        putBytes(out, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    }
    return out;
}

std::optional<QVFontMenuImageCache> QVFontMenuImageCacheBuilder::unarchive(const std::string& bytes)
{
    Reader in(bytes);
    std::string_view magic;
    std::uint32_t format = 0, count = 0;
    double scale = 0;
    std::string_view version;
    // Each value is tested only after its read succeeded, so the order of the conditions matters.
    // The finite test is needed because NaN would pass both range comparisons.
    if (!in.raw(sizeof kMagic, magic) || magic != std::string_view(kMagic, sizeof kMagic) || !in.u32(format) ||
        format != kFormat || !in.f64(scale) || !std::isfinite(scale) || scale <= 0 || scale > 64 ||
        !in.bytes(version, 64) || !in.u32(count))
        return std::nullopt;
    // Each entry takes at least its three lengths and two sizes.
    if (count > in.remaining() / 28)
        return std::nullopt;
    QVFontMenuImageCache cache;
    cache.scaleFactor = static_cast<float>(scale);
    // A scale too small for the cache's own precision is none.
    if (!(cache.scaleFactor > 0))
        return std::nullopt;
    cache.version = std::string(version);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string_view name, png;
        QVFontMenuImage image;
        if (!in.bytes(name, 1024) || name.empty() || !in.f64(image.width) || !in.f64(image.height) ||
            !in.bytes(png, in.remaining()))
            return std::nullopt;
        if (!std::isfinite(image.width) || !std::isfinite(image.height) || image.width <= 0 || image.height <= 0)
            return std::nullopt;
        try {
            // The header is checked before decoding, so a small file that declares huge dimensions
            // is turned away before its pixels are unpacked.
            const KWImageIO::PNGHeader header = KWImageIO::probePNG(png.data(), png.size());
            if (header.width == 0 || header.height == 0 || header.width > std::uint32_t(kMaxImageWidth) ||
                header.height > std::uint32_t(kMaxImageHeight))
                return std::nullopt;
            image.bitmap = KWImageIO::decodePNG(png.data(), png.size());
        } catch (const std::exception&) {
            return std::nullopt;
        }
        if (!image.bitmap || image.bitmap->getChannelOrder() != KWPixelFormat::kRGBA8)
            return std::nullopt;
        // PNG keeps straight alpha; the images are drawn premultiplied.
        image.bitmap->premultiply();
        // If a name occurs twice, the later image replaces the earlier one.
        cache.images[KWString(std::string(name))] = std::move(image);
    }
    // Bytes left after the last entry make the whole archive invalid.
    if (!in.atEnd())
        return std::nullopt;
    return cache;
}

std::string QVFontMenuImageCacheBuilder::defaultArchivePath()
{
    // The fixed folder name serves programs with no main bundle, or one whose identifier is empty.
    std::string folder = rt::Locations::kApplicationFolder;
    if (const std::shared_ptr<rt::Bundle> main = rt::Bundle::mainBundle(); main && !main->identifier().empty())
        folder = main->identifier();
    return (std::filesystem::path(rt::Locations::cacheHome()) / folder / kFileName).string();
}

std::u32string QVFontTextCodePoints(const KWString& text)
{
    const std::u16string& units = text.utf16();
    std::u32string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        // A high surrogate is joined only with a low one right behind it, and ++i then skips that
        // unit. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        out.push_back(c);
    }
    return out;
}
