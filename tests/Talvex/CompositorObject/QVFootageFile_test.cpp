// A footage item in the project file: where its media lies, and finding it
// again when the project is opened.

#include "../Document/ProjectFileFixture.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <footloom/FLClip.h>
#include <footloom/FLMediaManager.h>
#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWURL.h>
#include <paramlink/QVChannelAspectRatioFootage.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace qvfootagefile_test {

constexpr KWUUID kFootageClassID{0x0D38AC82u, 0xF69B11D6u, 0xB2920003u, 0x93670732u};

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

/// The text of every element with this name, in file order.
std::string elements(const std::string& xml, const std::string& name)
{
    const std::regex pattern("<" + name + ">[^<]*</" + name + ">");
    std::string out;
    for (std::sregex_iterator it(xml.begin(), xml.end(), pattern), end; it != end; ++it)
        out += it->str() + "\n";
    return out;
}

class FootageFileTest : public doctest::ProjectFileFixture {
protected:
    FootageFileTest() : ProjectFileFixture("plexa-footage-file") {}

    /// A 3 x 2 opaque red still at path (folders made).
    static void writeStill(const std::string& path)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        KWBitmap bitmap(3, 2, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
        for (int y = 0; y < 2; ++y) {
            unsigned char* row = bitmap.getRowAddress(y);
            for (int x = 0; x < 3; ++x) {
                const unsigned char red[4] = {255, 0, 0, 255};
                std::memcpy(row + 4 * x, red, 4);
            }
        }
        KWImageIO::writePNG(bitmap, KWURL(KWString(path)));
    }

    /// Saves a project at projectPath holding the still at mediaPath as a
    /// layer; answers the footage item's identifier.
    std::uint32_t saveProject(const std::string& projectPath, const std::string& mediaPath)
    {
        QVDocument document(false);
        QVScene* scene = document.getScene();
        EXPECT_NE(scene, nullptr);
        if (!scene)
            return 0;
        const KWURL url{KWString(mediaPath)};
        auto* footage = dynamic_cast<QVFootage*>(_app.createSceneNode(kFootageClassID, url.getFilename(), 0));
        EXPECT_NE(footage, nullptr);
        if (!footage)
            return 0;
        EXPECT_EQ(footage->openURL(url), 0);
        EXPECT_TRUE(scene->addFootageNode(footage, nullptr, KWVector2<float>(0.0f, 0.0f), true,
                                          QVScene::kFootageVisualAndAudio, kCMTimeZero, kCMTimeNegativeInfinity, 0,
                                          nullptr, false, nullptr));
        EXPECT_TRUE(document.save(KWURL(KWString(projectPath)), KWURL(KWString(projectPath))));
        return footage->getInstanceID();
    }

    /// Opens the project (kept by the fixture) and answers its footage item.
    QVFootage* open(const std::string& projectPath, std::uint32_t id)
    {
        _documents.push_back(std::make_unique<QVDocument>(false));
        QVDocument& document = *_documents.back();
        EXPECT_TRUE(document.open(KWURL(KWString(projectPath)))) << document.getReadError().toUTF8();
        QVScene* scene = document.getScene();
        return scene ? dynamic_cast<QVFootage*>(scene->getNode(id)) : nullptr;
    }

    bool resave(const std::string& projectPath)
    {
        return _documents.back()->save(KWURL(KWString(projectPath)), KWURL(KWString(projectPath)));
    }
};

TEST(QVFootageFile, RelativeLocationClimbsToTheSharedFolder)
{
    struct Case {
        const char* project;
        const char* media;
        const char* relative;
    };
    const Case cases[] = {
        {"/Users/me/Projects/p.plxn", "/Users/me/Media/clip.mov", "../Media/clip.mov"},
        {"/Users/me/Projects/p.plxn", "/Users/me/Projects/clip.mov", "clip.mov"},
        {"/Users/me/Projects/p.plxn", "/Users/me/Projects/media/a/clip.mov", "media/a/clip.mov"},
        {"/a/b/c/d/p.plxn", "/a/x.png", "../../../x.png"},
        // Only the root in common: no relative location.
        {"/Users/me/Projects/p.plxn", "/Volumes/X/clip.mov", ""},
        // Components compare exactly: a folder differing in case is another
        // folder, so the location climbs to what is really shared.
        {"/Users/Me/p.plxn", "/users/me/m/c.png", ""},
        {"/data/Proj/p.plxn", "/data/proj/m.mov", "../proj/m.mov"},
        {"/Users/me/Projects/p.plxn", "/Users/me/projects/m.mov", "../projects/m.mov"},
        // Nothing in common at all.
        {"p.plxn", "c.png", ""},
        {"/p.plxn", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QVFootage::relativeLocation(c.project, c.media).toUTF8(), c.relative)
            << c.project << " / " << c.media;
}

TEST_F(FootageFileTest, WritesBothLocationsAndReadsThemBackIdentically)
{
    const std::string project = _folder + "/work/p.plxn", media = _folder + "/work/media/red still.png";
    writeStill(media);
    const std::uint32_t id = saveProject(project, media);
    const std::string first = readText(project);
    EXPECT_NE(first.find("<pathURL>" + media + "</pathURL>"), std::string::npos) << first;
    EXPECT_NE(first.find("<relativeURL>media/red%20still.png</relativeURL>"), std::string::npos) << first;
    EXPECT_NE(first.find("<missingWidth>3</missingWidth>"), std::string::npos) << first;

    QVFootage* footage = open(project, id);
    ASSERT_NE(footage, nullptr);
    EXPECT_FALSE(footage->getIsFileMissing());
    EXPECT_EQ(footage->getFilename().toUTF8(), media);
    EXPECT_EQ(footage->getRelativeURL().toUTF8(), "media/red%20still.png");
    ASSERT_TRUE(resave(project));
    const std::string second = readText(project);
    for (const char* name : {"pathURL", "relativeURL", "missingWidth", "missingHeight", "missingDuration"})
        EXPECT_EQ(elements(second, name), elements(first, name)) << name;
    // What was read and written again reads and writes the same bytes.
    ASSERT_NE(open(project, id), nullptr);
    ASSERT_TRUE(resave(project));
    EXPECT_EQ(readText(project), second);
}

TEST_F(FootageFileTest, ThePixelAspectRatioIsSavedAndWinsOverTheMediaOnReading)
{
    const std::string project = _folder + "/p.plxn", media = _folder + "/still.png";
    writeStill(media);
    const std::uint32_t id = saveProject(project, media);
    const struct {
        double value;
        double reported;
    } cases[] = {{0.9, 0.9}, {0.0, 1.0}, {2.0, 2.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        QVFootage* footage = open(project, id);
        ASSERT_NE(footage, nullptr);
        footage->getPixelAspectRatioChannel().setValue(kCMTimeZero, c.value);
        ASSERT_TRUE(resave(project));
        const std::string text = readText(project);
        const std::regex channel("<parameter name=\"Pixel Aspect Ratio\" id=\"104\"[^>]*value=\"([^\"]*)\"");
        std::smatch found;
        ASSERT_TRUE(std::regex_search(text, found, channel)) << text;
        EXPECT_DOUBLE_EQ(std::stod(found[1].str()), c.value);
        QVFootage* again = open(project, id);
        ASSERT_NE(again, nullptr);
        EXPECT_FALSE(again->getIsFileMissing());
        // The still states 1 when bound; the saved value comes after it.
        EXPECT_DOUBLE_EQ(again->getPixelAspectRatioChannel().getValueAsDouble(kCMTimeZero), c.value);
        EXPECT_DOUBLE_EQ(again->getPixelAspectRatio(), c.reported);
        ASSERT_TRUE(resave(project));
        EXPECT_EQ(readText(project), text);
    }
}

TEST_F(FootageFileTest, AProjectMovedWithItsMediaFindsItThroughTheRelativeLocation)
{
    const std::string project = _folder + "/old/p.plxn", media = _folder + "/old/media/red.png";
    writeStill(media);
    const std::uint32_t id = saveProject(project, media);
    std::filesystem::rename(_folder + "/old", _folder + "/new");

    QVFootage* footage = open(_folder + "/new/p.plxn", id);
    ASSERT_NE(footage, nullptr);
    EXPECT_FALSE(footage->getIsFileMissing());
    EXPECT_EQ(footage->getFilename().toUTF8(), _folder + "/new/media/red.png");
    ASSERT_NE(footage->getClip(), nullptr);
    EXPECT_EQ(footage->getClip()->getWidth(), 3u);
}

TEST_F(FootageFileTest, MissingMediaIsFlaggedAndKeepsItsLocations)
{
    const std::string project = _folder + "/p/p.plxn", media = _folder + "/p/m/red.png";
    writeStill(media);
    const std::uint32_t id = saveProject(project, media);
    const std::string first = readText(project);
    std::filesystem::remove_all(_folder + "/p/m");

    QVFootage* footage = open(project, id);
    ASSERT_NE(footage, nullptr);
    EXPECT_TRUE(footage->getIsFileMissing());
    EXPECT_EQ(footage->getFilename().toUTF8(), media);
    EXPECT_EQ(footage->getMissingWidth(), 3);
    EXPECT_EQ(footage->getMissingHeight(), 2);
    ASSERT_TRUE(resave(project));
    const std::string second = readText(project);
    for (const char* name : {"pathURL", "relativeURL", "missingWidth", "missingHeight", "missingDuration"}) {
        EXPECT_FALSE(elements(first, name).empty()) << name;
        EXPECT_EQ(elements(second, name), elements(first, name)) << name;
    }
}

TEST_F(FootageFileTest, UnusableLocationsLeaveTheItemMissing)
{
    const std::string project = _folder + "/p/p.plxn", media = _folder + "/p/red.png";
    writeStill(media);
    const std::uint32_t id = saveProject(project, media);
    const std::string text = readText(project);
    const std::pair<const char*, const char*> bad[] = {
        {"", ""}, {"%", "%4"}, {"file://%zz%", "../../../../../../../../../../x"}, {"/no/such/file.png", "%00%ff"},
    };
    for (const auto& [path, relative] : bad) {
        std::string changed = std::regex_replace(text, std::regex("<pathURL>[^<]*</pathURL>"),
                                                 std::string("<pathURL>") + path + "</pathURL>");
        changed = std::regex_replace(changed, std::regex("<relativeURL>[^<]*</relativeURL>"),
                                     std::string("<relativeURL>") + relative + "</relativeURL>");
        const std::string file = _folder + "/p/bad.plxn";
        writeText(file, changed);
        QVFootage* footage = open(file, id);
        ASSERT_NE(footage, nullptr) << path;
        EXPECT_TRUE(footage->getIsFileMissing()) << path << " | " << relative;
    }
}

TEST_F(FootageFileTest, ALocationThatIsNotAbsoluteIsTakenBesideTheProject)
{
    // Hand-made projects name their media by file name alone; the working
    // folder of the reading process never takes part.
    const std::string project = _folder + "/p/p.plxn", media = _folder + "/p/red.png";
    writeStill(media);
    writeStill(_folder + "/cwd/elsewhere.png");
    const std::uint32_t id = saveProject(project, media);
    const std::string text = std::regex_replace(readText(project), std::regex("<relativeURL>[^<]*</relativeURL>"), "");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(_folder + "/cwd");
    const struct {
        const char* path;
        std::string found; // empty: missing
    } cases[] = {{"red.png", media},
                 {"m/../red.png", media},
                 {"elsewhere.png", ""},
                 {"../cwd/elsewhere.png", _folder + "/cwd/elsewhere.png"}};
    for (const auto& c : cases) {
        const std::string file = _folder + "/p/bare.plxn";
        writeText(file, std::regex_replace(text, std::regex("<pathURL>[^<]*</pathURL>"),
                                           std::string("<pathURL>") + c.path + "</pathURL>"));
        QVFootage* footage = open(file, id);
        ASSERT_NE(footage, nullptr) << c.path;
        EXPECT_EQ(footage->getIsFileMissing(), c.found.empty()) << c.path;
        if (!c.found.empty()) {
            EXPECT_EQ(footage->getFilename().toUTF8(), c.found) << c.path;
        }
    }
    // Read from text there is no project folder: the location is only kept.
    QVDocument& fromText = read(std::regex_replace(text, std::regex("<pathURL>[^<]*</pathURL>"),
                                                   "<pathURL>elsewhere.png</pathURL>"));
    auto* kept = dynamic_cast<QVFootage*>(fromText.getScene()->getNode(id));
    std::filesystem::current_path(before);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->getIsFileMissing());
    EXPECT_EQ(kept->getFilename().toUTF8(), "elsewhere.png");
}


TEST_F(FootageFileTest, RememberedSizesAndDurationFromTheFileAreHeldToWhatMediaMayBe)
{
    const std::string project = _folder + "/p/p.plxn", media = _folder + "/p/m/red.png";
    writeStill(media);
    const std::uint32_t id = saveProject(project, media);
    const std::string saved = readText(project);
    std::filesystem::remove_all(_folder + "/p/m");
    const struct {
        const char* width;
        const char* height;
        const char* duration;
        std::int32_t wantWidth, wantHeight;
        double wantDuration;
    } cases[] = {
        {"3", "2", "0.5", 3, 2, 0.5},
        {"0", "2", "1", 256, 2, 1.0},
        {"-7", "-1", "-3", 256, 256, 0.0},
        {"40000", "2", "nan", 256, 2, 0.0},
        {"30000", "30000", "inf", 256, 256, 0.0},
        {"2147483647", "5", "1e308", 256, 5, 1e308},
    };
    for (const auto& c : cases) {
        std::string text = std::regex_replace(saved, std::regex("<missingWidth>[^<]*</missingWidth>"),
            std::string("<missingWidth>") + c.width + "</missingWidth>");
        text = std::regex_replace(text, std::regex("<missingHeight>[^<]*</missingHeight>"),
            std::string("<missingHeight>") + c.height + "</missingHeight>");
        text = std::regex_replace(text, std::regex("<missingDuration>[^<]*</missingDuration>"),
            std::string("<missingDuration>") + c.duration + "</missingDuration>");
        writeText(project, text);
        QVFootage* footage = open(project, id);
        ASSERT_NE(footage, nullptr) << c.width;
        EXPECT_EQ(footage->getMissingWidth(), c.wantWidth) << c.width << " x " << c.height;
        EXPECT_EQ(footage->getMissingHeight(), c.wantHeight) << c.width << " x " << c.height;
        EXPECT_EQ(footage->getMissingDuration(), c.wantDuration) << c.duration;
    }
}


TEST_F(FootageFileTest, AlphaTypeAndColourSpaceOverrideKeepTheirOwnValuesThroughAFile)
{
    // Both are channel 101 of folder 100: the file holds the alpha type
    // first, and reading gives each element back to its own channel.
    const std::string project = _folder + "/alpha.plxn", media = _folder + "/still.png";
    writeStill(media);
    const std::uint32_t id = saveProject(project, media);
    const struct {
        double alphaType;
        double overrideTag;
    } cases[] = {{2.0, 3.0}, {1.0, 0.0}, {0.0, 5.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alphaType);
        QVFootage* footage = open(project, id);
        ASSERT_NE(footage, nullptr);
        footage->getAlphaTypeChannel().setValue(kCMTimeZero, c.alphaType);
        footage->getColorSpaceOverrideChannel().setValue(kCMTimeZero, c.overrideTag);
        ASSERT_TRUE(resave(project));
        const std::string text = readText(project);
        const std::size_t alpha = text.find("name=\"Alpha Type\" id=\"101\"");
        const std::size_t over = text.find("name=\"Override Color Space\" id=\"101\"");
        ASSERT_NE(alpha, std::string::npos) << text;
        ASSERT_NE(over, std::string::npos) << text;
        EXPECT_LT(alpha, over);
        QVFootage* again = open(project, id);
        ASSERT_NE(again, nullptr);
        EXPECT_DOUBLE_EQ(again->getAlphaTypeChannel().getValueAsDouble(kCMTimeZero), c.alphaType);
        EXPECT_DOUBLE_EQ(again->getColorSpaceOverrideChannel().getValueAsDouble(kCMTimeZero), c.overrideTag);
    }
}

} // namespace qvfootagefile_test
