#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWString.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class KWBitmap;
class QVFontCollection;
class QVFontManagerBase;
class TSFontData;

/// The code points of a text, surrogate pairs joined (a lone surrogate stands
/// for itself): what the typeset layer draws glyph by glyph.
QV_EXPORT std::u32string QVFontTextCodePoints(const KWString& text);

/// One family name drawn in its own face for the family pop-up menus: white
/// on transparent, `width` × `height` points, drawn at the cache's scale
/// factor (the bitmap's pixels).
struct QV_EXPORT QVFontMenuImage {
    double width = 0;
    double height = 0;
    std::shared_ptr<KWBitmap> bitmap;
};

/// A complete set of menu images: the scale factor they were drawn for, the
/// cache format's version and one image per family, filed under the
/// PostScript name of the family's first typeface.
struct QV_EXPORT QVFontMenuImageCache {
    float scaleFactor = 0;
    std::string version;
    std::map<KWString, QVFontMenuImage> images;
};

/// Draws every family name of the core font catalogue once, in the family's
/// own face at 14 points, keeps the images and stores them in
/// "FontMenuPreviewCache.archive" in the user's cache folder (under the main
/// bundle's identifier), so that later runs read one file instead of opening
/// every font.
///
/// The archive is a format of this program: a header with its own format
/// number, then the scale factor, the cache version and the images as PNG
/// files, every length checked against the file. Whatever does not read as
/// a complete cache (a truncated, corrupt or crafted file, an image that does
/// not decode or is larger than any menu item) is logged as corrupt and the
/// cache is drawn again; a cache of an older version ("5.0.8" is current) or
/// of a smaller scale factor is drawn again silently. Written atomically.
///
/// Threads: instance() from any thread. A build runs on one thread at a
/// time (later callers wait for it); readers may ask from any thread and
/// see imageCacheReady only after the cache it guards is complete (the
/// flags are published with release and read with acquire; cache() hands
/// out a complete set that no build changes later).
class QV_EXPORT QVFontMenuImageCacheBuilder {
public:
    /// The version every cache is written with now.
    static constexpr const char* kCacheVersion = "5.0.8";
    /// The name of the archive file.
    static constexpr const char* kFileName = "FontMenuPreviewCache.archive";
    /// The point size the names are drawn at.
    static constexpr double kPointSize = 14.0;

    /// The core builder (made once, on first use).
    static QVFontMenuImageCacheBuilder* instance();
    /// A builder over a catalogue and an archive file of its own (tests).
    QVFontMenuImageCacheBuilder(QVFontManagerBase* catalogue, std::string archivePath);
    virtual ~QVFontMenuImageCacheBuilder();
    QVFontMenuImageCacheBuilder(const QVFontMenuImageCacheBuilder&) = delete;
    QVFontMenuImageCacheBuilder& operator=(const QVFontMenuImageCacheBuilder&) = delete;

    /// Makes the cache valid for the scale factor: keeps the one in memory
    /// when it was drawn for at least that factor, else reads the archive,
    /// else draws every family name and writes the archive.
    void rebuildImageCache(double scaleFactor);

    /// The all-fonts collection of the builder's catalogue (the core one
    /// here; the text builder answers the text catalogue's).
    virtual QVFontCollection* getSystemFonts();

    bool imageCacheIsBuilding() const { return _imageCacheIsBuilding.load(std::memory_order_acquire); }
    bool imageCacheBuildFinished() const { return _imageCacheBuildFinished.load(std::memory_order_acquire); }
    bool imageCacheReady() const { return _imageCacheReady.load(std::memory_order_acquire); }
    /// The cache; null before the first load or build.
    std::shared_ptr<const QVFontMenuImageCache> cache() const;
    /// The image filed under a PostScript name, when the cache has one.
    std::optional<QVFontMenuImage> imageForFont(const KWString& postScriptName) const;
    const std::string& archivePath() const { return _archivePath; }

    /// The text drawn in the face, white, into an image of `width` ×
    /// `height` points at `scaleFactor` pixels a point; then, unless the top
    /// of its ink lies 7 points below the image's top, drawn again at the
    /// bottom of an image as much taller or shorter as it takes. Null for a
    /// face that cannot be read or a size of no pixels.
    static std::optional<QVFontMenuImage> newImageForFontMenuItem(const TSFontData& face, const KWString& text,
                                                                  double width, double height, double scaleFactor);
    /// The text's drawn size in the face at `pointSize`: the sum of its
    /// advances by the face's line height.
    static std::pair<double, double> drawnSize(const TSFontData& face, const KWString& text, double pointSize);
    /// The distance in points from the top of an image of `height` points to
    /// its first row with ink (the image's height when it has none).
    static int inkTop(const KWBitmap& bitmap, double height);

    /// Whether a cache version is not older than "5.0.8": components read as
    /// integers and compared in turn; fewer than three components is older.
    static bool isCurrentVersion(const std::string& version);
    /// The archive's bytes for a cache, and a cache read back from them
    /// (none for anything that is not a complete, sound archive).
    static std::string archive(const QVFontMenuImageCache& cache);
    static std::optional<QVFontMenuImageCache> unarchive(const std::string& bytes);
    /// "<cache home>/<main bundle identifier>/FontMenuPreviewCache.archive".
    static std::string defaultArchivePath();

protected:
    /// The builder of a subclass: the process's catalogue, the default file.
    QVFontMenuImageCacheBuilder();

private:
    // Draws every family name of the catalogue for the scale factor.
    std::shared_ptr<QVFontMenuImageCache> build(double scaleFactor);
    void publish(std::shared_ptr<const QVFontMenuImageCache> cache);

    QVFontManagerBase* _catalogue = nullptr;
    std::string _archivePath;
    std::atomic<bool> _imageCacheIsBuilding{false};
    std::atomic<bool> _imageCacheBuildFinished{false};
    std::atomic<bool> _imageCacheReady{false};
    mutable std::mutex _cacheLock;
    std::shared_ptr<const QVFontMenuImageCache> _cache;
    std::mutex _buildLock;
};
