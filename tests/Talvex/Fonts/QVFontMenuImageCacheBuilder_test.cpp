// The font menu's image cache: the version and scale rules, the archive
// read back or refused, and the rule that puts every name's ink 7 points
// below the image's top.

#include <Talvex/Fonts/QVFontCollection.h>
#include <Talvex/Fonts/QVFontFamily.h>
#include <Talvex/Fonts/QVFontManager.h>
#include <Talvex/Fonts/QVFontMenuImageCacheBuilder.h>

#include <kernwell/KWBitmap.h>
#include <runtime/Log.h>
#include <typeset/TSFontCatalog.h>
#include <typeset/TSFontData.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fontmenucachetest {

// The installed DejaVu Sans faces (fonts-dejavu-core) in a catalogue of
// their own: two families' worth of names to draw.
std::vector<TSFontFace> dejaVuFaces()
{
    std::vector<TSFontFace> faces;
    // A name the shared catalogue lacks is skipped, so the result can be shorter than three faces.
    // SetUp checks the count before a test body runs.
    for (const char* name : {"DejaVuSans", "DejaVuSans-Bold", "DejaVuSerif"})
        if (const TSFontFace* face = TSFontCatalog::shared().findPostScriptName(name))
            faces.push_back(*face);
    return faces;
}

// Holds two managers for the same archive path. "catalogue" has faces to draw and "empty" has
// none, so images that come out of a builder over "empty" can only have been read from the file.
class FontMenuCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process ID and the test's name make the folder distinct, so test processes running
        // side by side don't read or delete each other's archive. What an earlier process with the
        // same ID left behind is removed below.
        folder = std::filesystem::temp_directory_path() /
                 ("plexa-font-menu-cache-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        path = (folder / QVFontMenuImageCacheBuilder::kFileName).string();
        ASSERT_EQ(faces.size(), 3u) << "fonts-dejavu-core must be installed";
        catalogue.initFonts();
        empty.initFonts();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string fileBytes() const
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void writeBytes(const std::string& bytes) const
    {
        // SetUp removes the folder without making it again, so it is created here. The temporary
        // stream closes at the end of its statement, so the bytes are in the file before a builder
        // opens it.
        std::filesystem::create_directories(folder);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    // The order of these members matters: they are initialised from top to bottom, the catalogue
    // from the faces and the manager from the catalogue. Destruction runs the other way, so each
    // manager goes before the catalogue it was built on.
    std::vector<TSFontFace> faces = dejaVuFaces();
    TSFontCatalog fontCatalog{faces};
    QVFontManager catalogue{fontCatalog};
    TSFontCatalog noFonts{std::vector<TSFontFace>{}};
    QVFontManager empty{noFonts};
    std::filesystem::path folder;
    std::string path;
};

TEST(QVFontMenuImageCacheBuilderVersion, OlderVersionsAreRebuilt)
{
    struct Case {
        const char* version;
        bool current;
    };
    // Parts compare as numbers: "5.0.10" is current although as text it sorts before "5.0.8". All
    // three parts are needed, so "6" is refused while "6.0.0" passes.
    for (const Case& c : {Case{"5.0.8", true}, {"5.1.0", true}, {"6.0.0", true}, {"5.0.10", true}, {"5.0.7", false},
                          {"4.9.9", false}, {"5.0", false}, {"", false}, {"6", false}})
        EXPECT_EQ(QVFontMenuImageCacheBuilder::isCurrentVersion(c.version), c.current) << c.version;
}

TEST_F(FontMenuCache, BuildsOnceWritesTheFileAndLaterRunsReadIt)
{
    QVFontMenuImageCacheBuilder builder(&catalogue, path);
    EXPECT_FALSE(builder.imageCacheReady());
    EXPECT_FALSE(builder.cache());
    // The build is complete when the call returns, so the flags and the cache can be checked
    // without waiting.
    builder.rebuildImageCache(1);
    EXPECT_TRUE(builder.imageCacheReady());
    EXPECT_TRUE(builder.imageCacheBuildFinished());
    EXPECT_FALSE(builder.imageCacheIsBuilding());
    const auto first = builder.cache();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->version, "5.0.8");
    EXPECT_EQ(first->scaleFactor, 1.0f);
    // One image per family, under its first typeface's PostScript name.
    ASSERT_EQ(first->images.size(), 2u);
    for (const auto& [name, image] : first->images) {
        EXPECT_TRUE(name == KWString("DejaVuSans") || name == KWString("DejaVuSerif")) << name.toUTF8();
        ASSERT_TRUE(image.bitmap);
        // At scale 1 a pixel is a point, and a part of a point takes a whole pixel. The 1e-9
        // absorbs rounding error: a width of 42.0000000001 gives 42 pixels, not 43.
        EXPECT_EQ(image.bitmap->getWidth(), int(std::ceil(image.width - 1e-9)));
        EXPECT_EQ(QVFontMenuImageCacheBuilder::inkTop(*image.bitmap, image.height), 7) << name.toUTF8();
    }
    ASSERT_TRUE(std::filesystem::exists(path));

    // Asking again for no larger a factor keeps the cache.
    builder.rebuildImageCache(1);
    // This compares the shared pointers, so an equal but newly drawn cache would fail.
    EXPECT_EQ(builder.cache(), first);

    // Another run reads the file: with no fonts to draw, the images still
    // come back, pixel for pixel.
    QVFontMenuImageCacheBuilder later(&empty, path);
    later.rebuildImageCache(1);
    ASSERT_TRUE(later.imageCacheReady());
    ASSERT_EQ(later.cache()->images.size(), 2u);
    const QVFontMenuImage& drawn = first->images.at(KWString("DejaVuSans"));
    const QVFontMenuImage& read = later.cache()->images.at(KWString("DejaVuSans"));
    EXPECT_EQ(read.width, drawn.width);
    EXPECT_EQ(read.height, drawn.height);
    // A fatal check, because the memcmp below reads the drawn image's size from both buffers and
    // would run past a smaller one.
    ASSERT_EQ(read.bitmap->getSize(), drawn.bitmap->getSize());
    EXPECT_EQ(0, std::memcmp(read.bitmap->getData(), drawn.bitmap->getData(), drawn.bitmap->getSize()));
}

TEST_F(FontMenuCache, AStoredScaleServesSmallerFactorsAndOlderFilesAreRedrawn)
{
    struct Case {
        float stored;
        const char* version;
        double asked;
        bool kept; // whether the stored images (of fonts that no longer draw) come back
    };
    // Images are kept only if the version is current and the stored scale is at least the one
    // asked for. Stored 1 against asked 2 fails on scale alone; 5.0.7 with stored 2 against asked
    // 1 fails on version alone.
    const Case cases[] = {
        {2, "5.0.8", 1, true}, {1, "5.0.8", 2, false}, {2, "5.1.0", 2, true},
        {2, "5.0.7", 1, false}, {2, "4.9.9", 1, false}, {2, "6.0.0", 1, true},
    };
    // The source builder writes beside the tested path, so its own archive is never the file that
    // the builders below find.
    QVFontMenuImageCacheBuilder source(&catalogue, path + ".source");
    source.rebuildImageCache(1);
    for (const Case& c : cases) {
        // Only the labels of this copy change; the images stay as drawn at scale 1. That is
        // enough, since the decision to keep them rests on the stored scale and version.
        QVFontMenuImageCache stored = *source.cache();
        stored.scaleFactor = c.stored;
        stored.version = c.version;
        writeBytes(QVFontMenuImageCacheBuilder::archive(stored));
        QVFontMenuImageCacheBuilder builder(&empty, path);
        builder.rebuildImageCache(c.asked);
        ASSERT_TRUE(builder.imageCacheReady());
        EXPECT_EQ(builder.cache()->images.size(), c.kept ? 2u : 0u) << c.stored << " " << c.version;
        // A kept cache retains the version it was stored with, such as "6.0.0"; only a redrawn one
        // is stamped "5.0.8".
        EXPECT_EQ(builder.cache()->version, c.kept ? c.version : "5.0.8");
        if (!c.kept) {
            EXPECT_EQ(builder.cache()->scaleFactor, float(c.asked));
            EXPECT_EQ(QVFontMenuImageCacheBuilder::unarchive(fileBytes())->version, "5.0.8") << "written anew";
        }
    }
    std::filesystem::remove(path + ".source");
}

TEST_F(FontMenuCache, ACorruptOrCraftedFileIsRedrawnNeverTrusted)
{
    QVFontMenuImageCacheBuilder source(&catalogue, path + ".source");
    source.rebuildImageCache(1);
    const std::string good = QVFontMenuImageCacheBuilder::archive(*source.cache());
    ASSERT_TRUE(QVFontMenuImageCacheBuilder::unarchive(good));
    // Every truncation fails to read.
    for (std::size_t length = 0; length < good.size(); length += 1 + length / 50)
        EXPECT_FALSE(QVFontMenuImageCacheBuilder::unarchive(good.substr(0, length))) << length;
    EXPECT_FALSE(QVFontMenuImageCacheBuilder::unarchive(good + "x")) << "trailing bytes";

    // Overwrites as many bytes as it is given, so the archive keeps its length and a refusal comes
    // from the changed field, not from missing or trailing bytes.
    auto patched = [&good](std::size_t at, std::string bytes) {
        std::string copy = good;
        copy.replace(at, bytes.size(), bytes);
        return copy;
    };
    // The image count follows the version text: 20 for the length field, 4 for its size and 5 for
    // the characters of "5.0.8" make 29. A version of another length moves the count. The byte
    // strings below carry explicit sizes because they may contain zeros.
    const std::size_t format = 8, scale = 12, versionLength = 20, count = versionLength + 4 + 5;
    const std::vector<std::pair<const char*, std::string>> crafted = {
        {"another format", patched(format, std::string("\x02\0\0\0", 4))},
        {"a scale of NaN", patched(scale, std::string("\0\0\0\0\0\0\xF8\x7F", 8))},
        {"a version longer than the file", patched(versionLength, std::string("\xFF\xFF\xFF\x7F", 4))},
        {"four billion images", patched(count, std::string("\xFF\xFF\xFF\xFF", 4))},
        {"an image that is no PNG", [&good] {
             std::string copy = good;
             const std::size_t png = copy.find("\x89PNG");
             copy[png + 1] = 'X';
             return copy;
         }()},
    };
    std::vector<std::string> logged;
    // The sink refers to the local "logged", so the previous sink has to be put back before this
    // test returns.
    const rt::Log::Sink previous = rt::Log::setSink([&logged](rt::LogLevel, const std::string& message) {
        logged.push_back(message);
    });
    for (const auto& [what, bytes] : crafted) {
        EXPECT_FALSE(QVFontMenuImageCacheBuilder::unarchive(bytes)) << what;
        writeBytes(bytes);
        // Built over the manager that has fonts, so a refused file leads to two drawn images
        // instead of an empty cache.
        QVFontMenuImageCacheBuilder builder(&catalogue, path);
        builder.rebuildImageCache(1);
        ASSERT_TRUE(builder.imageCacheReady()) << what;
        EXPECT_EQ(builder.cache()->images.size(), 2u) << "drawn again: " << what;
        EXPECT_TRUE(QVFontMenuImageCacheBuilder::unarchive(fileBytes())) << "replaced: " << what;
    }
    rt::Log::setSink(previous);
    std::size_t corrupt = 0;
    for (const std::string& line : logged)
        corrupt += line.find("Cache file is corrupt: " + path) != std::string::npos;
    // One message for each of the five crafted files. The direct unarchive calls above are given
    // no path and so add nothing to this count.
    EXPECT_EQ(corrupt, crafted.size());
    std::filesystem::remove(path + ".source");
}

TEST_F(FontMenuCache, InkStartsSevenPointsBelowTheTop)
{
    const std::shared_ptr<TSFontData> face = TSFontData::forFace(faces.front());
    ASSERT_TRUE(face && face->isAvailable());
    const auto [width, natural] = QVFontMenuImageCacheBuilder::drawnSize(*face, "H", 14);
    ASSERT_GT(width, 0);
    // The ink of an image of a whole number of points, drawn at its bottom.
    const double height = std::round(natural);
    const auto plain = QVFontMenuImageCacheBuilder::newImageForFontMenuItem(*face, "H", width, height, 1);
    ASSERT_TRUE(plain);
    // The builder changes the height by 7 minus the row where the ink starts, so that row can be
    // worked back. If the image came out 2 points taller than asked, its ink started at 5.
    const int topAtHeight = 7 - int(std::lround(plain->height - height));
    struct Case {
        int inkTop;      // where the ink starts in the image asked for
        double expected; // the height that comes out, relative to the one asked
    };
    for (const Case& c : {Case{3, 4}, Case{10, -3}, Case{7, 0}}) {
        // Ink is drawn from the bottom, so a point more of height moves it down by one. With ink
        // at 5 for the plain height, a start at 3 needs 2 points less; the result is then 4 points
        // taller than asked, which puts the ink at 7.
        const double asked = height + (c.inkTop - topAtHeight);
        const auto image = QVFontMenuImageCacheBuilder::newImageForFontMenuItem(*face, "H", width, asked, 1);
        ASSERT_TRUE(image) << c.inkTop;
        EXPECT_DOUBLE_EQ(image->height, asked + c.expected) << c.inkTop;
        EXPECT_EQ(QVFontMenuImageCacheBuilder::inkTop(*image->bitmap, image->height), 7) << c.inkTop;
        EXPECT_EQ(image->bitmap->getHeight(), int(std::ceil(image->height - 1e-9)));
    }
}

TEST(QVFontMenuImageCacheBuilderPath, TheFileLivesInTheUsersCacheFolder)
{
    const std::string path = QVFontMenuImageCacheBuilder::defaultArchivePath();
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    // The variable counts only when it holds an absolute path; unset, empty or relative values
    // leave the folder unchecked here. The rfind from position 0 tests for a prefix.
    if (cacheHome && *cacheHome == '/') {
        EXPECT_EQ(path.rfind(cacheHome, 0), 0u) << path;
    }
    EXPECT_EQ(std::filesystem::path(path).filename(), "FontMenuPreviewCache.archive");
    EXPECT_NE(QVFontMenuImageCacheBuilder::instance(), nullptr);
    EXPECT_EQ(QVFontMenuImageCacheBuilder::instance(), QVFontMenuImageCacheBuilder::instance());
}

} // namespace fontmenucachetest
