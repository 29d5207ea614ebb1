// A footage item in the project file: where its media lies, finding it
// again when the project is opened, noticing it go and come back, and what
// happens to the elements that show it when its media is replaced.

#include "../Document/ProjectFileFixture.h"
#include "Talvex/CompositorObject/QVSceneCommandTestKit.h"
#include "Talvex/CompositorObject/QVSceneNodeTestKit.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/RenderEngine/QVOpticalFlow.h>
#include <Talvex/Retiming/QVRetimingUtil.h>

#include <footloom/FLClip.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLTestClip.h>
#include <cmtime/CMTimeHelpers.h>
#include <cmtime/KWTimeRange.h>
#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWURL.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelAspectRatioFootage.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelGammaFootage.h>
#include <Talvex/Channels/QVChanFootageRefWithPicker.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <paramlink/QVCurve.h>
#include <reelbase/HostBridgeFake.h>
#include <cmtime/CMTime.h>

#include <Talvex/OpticalFlow/QVOpticalFlowAnalyzerImpl.h>
#include <Talvex/OpticalFlow/QVOpticalFlowCacheFile.h>

#include <gtest/gtest.h>

#include <cctype>

#include <cstring>
#include <functional>
#include <limits>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace qvfootagefile_test {

// Passed to createSceneNode wherever these tests need a footage item. The callers cast the result
// to QVFootage and check for null, which catches an identifier that names another class.
constexpr KWUUID kFootageClassID{0x0D38AC82u, 0xF69B11D6u, 0xB2920003u, 0x93670732u};

// Binary mode keeps the bytes as they are in the file, which the tests that compare two saves byte
// for byte depend on. A file that cannot be opened gives an empty string, not an error.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the whole content of an existing file. The stream is closed when the function returns,
// so a project opened right after it is read complete. The folder must exist already, as an output
// stream creates none.
void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

/// The text of every element with this name, in file order.
std::string elements(const std::string& xml, const std::string& name)
{
    // Matches an element without attributes that holds plain text or nothing. A tag with
    // attributes or a nested element is passed over. The name goes into the pattern unescaped, so
    // it must hold no regular expression characters.
    const std::regex pattern("<" + name + ">[^<]*</" + name + ">");
    std::string out;
    for (std::sregex_iterator it(xml.begin(), xml.end(), pattern), end; it != end; ++it)
        out += it->str() + "\n";
    // Each match ends in a newline, which is why expected strings elsewhere end in "\n". No match
    // gives an empty string, and the tests use that to show an element was not written.
    return out;
}

// The usual path is writeStill for the media, saveProject for a project made by a short-lived
// document, then open, which reads it into a new document, and resave, which writes that document
// back. What passes from the saving side to the reading side is the file and the item's
// identifier.
class FootageFileTest : public doctest::ProjectFileFixture {
protected:
    FootageFileTest() : ProjectFileFixture("plexa-footage-file") {}

    /// A 3 x 2 opaque red still at path (folders made).
    static void writeStill(const std::string& path)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // Width and height differ, so tests that look for 3 and 2 would notice the two being
        // swapped.
        KWBitmap bitmap(3, 2, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
        for (int y = 0; y < 2; ++y) {
            unsigned char* row = bitmap.getRowAddress(y);
            for (int x = 0; x < 3; ++x) {
                // One pixel is four bytes, so pixel x starts at byte 4 * x of its row: x = 2 fills
                // bytes 8 to 11.
                const unsigned char red[4] = {255, 0, 0, 255};
                std::memcpy(row + 4 * x, red, 4);
            }
        }
        KWImageIO::writePNG(bitmap, KWURL(KWString(path)));
    }

    /// Saves a project at projectPath holding the still at mediaPath as a
    /// layer (`prepare` sees the document and item before the save);
    /// answers the footage item's identifier.
    std::uint32_t saveProject(const std::string& projectPath, const std::string& mediaPath,
                              QVDocumentType type = kQVDocumentTypeComposition,
                              const std::function<void(QVDocument&, QVFootage&)>& prepare = {})
    {
        QVDocument document(false);
        // Set before the save, because the kind of document decides which media locations are
        // written.
        document.setDocumentType(type);
        QVScene* scene = document.getScene();
        EXPECT_NE(scene, nullptr);
        if (!scene)
            return 0;
        // The braces matter: with round brackets this line would declare a function taking a
        // KWString instead of a variable.
        const KWURL url{KWString(mediaPath)};
        auto* footage = dynamic_cast<QVFootage*>(_app.createSceneNode(kFootageClassID, url.getFilename(), 0));
        EXPECT_NE(footage, nullptr);
        if (!footage)
            return 0;
        // Zero is the success value of openURL.
        EXPECT_EQ(footage->openURL(url), 0);
        EXPECT_TRUE(scene->addFootageNode(footage, nullptr, KWVector2<float>(0.0f, 0.0f), true,
                                          QVScene::kFootageVisualAndAudio, kCMTimeZero, kCMTimeNegativeInfinity, 0,
                                          nullptr, false, nullptr));
        // The default argument is an empty std::function, which tests as false here. Calling it
        // would throw std::bad_function_call.
        if (prepare)
            prepare(document, *footage);
        EXPECT_TRUE(document.save(KWURL(KWString(projectPath)), KWURL(KWString(projectPath))));
        // Closes an export that `prepare` may have begun. It has to follow the save, because the
        // save must still see the document as being exported.
        document.modalExportEnd();
        // The document is a local and ends with this function, so the caller gets a number and no
        // pointer into it. The early returns above answer 0.
        return footage->getInstanceID();
    }

    /// Opens the project (kept by the fixture) and answers its footage item.
    QVFootage* open(const std::string& projectPath, std::uint32_t id)
    {
        // Documents are added and earlier ones kept, so a footage pointer from a previous call
        // stays usable after the same project is opened again. The answer is null when the
        // identifier names no node or a node of another class.
        _documents.push_back(std::make_unique<QVDocument>(false));
        QVDocument& document = *_documents.back();
        EXPECT_TRUE(document.open(KWURL(KWString(projectPath)))) << document.getReadError().toUTF8();
        QVScene* scene = document.getScene();
        return scene ? dynamic_cast<QVFootage*>(scene->getNode(id)) : nullptr;
    }

    // Writes the document opened last, so a test that opens several projects must save one before
    // opening the next. At least one must have been opened, since back() on an empty vector is
    // undefined.
    bool resave(const std::string& projectPath)
    {
        return _documents.back()->save(KWURL(KWString(projectPath)), KWURL(KWString(projectPath)));
    }
};

// Leading components that both paths share drop out, and each folder left on the project's side
// becomes one "..". For /a/b/c/d/p.plxn and /a/x.png the shared part is /a, the folders b, c and d
// remain, and the result is ../../../x.png.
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

TEST(QVFootageFile, BookmarksHoldTheirLocationAndResolveAgainstTheirFolder)
{
    // A bookmark made in a folder resolves against the folder it is read
    // with (the project moved with its media); one made without resolves to
    // its location wherever it is read.
    struct Case {
        const char* url;
        const char* folder;
        const char* relativeTo;
        const char* resolved;
    };
    // The fourth row reads the bookmark in another folder, given with a trailing slash that must
    // not be doubled in the result. The fifth gives no folder at all, so a bookmark made relative
    // to one has nothing to resolve against and comes back empty.
    const Case cases[] = {
        {"/Users/me/Media/clip.mov", "", "", "/Users/me/Media/clip.mov"},
        {"/Users/me/Media/clip.mov", "", "/elsewhere", "/Users/me/Media/clip.mov"},
        {"media/clip.mov", "/Users/me/Projects", "/Users/me/Projects", "/Users/me/Projects/media/clip.mov"},
        {"media/clip.mov", "/Users/me/Projects", "/Volumes/X/Moved/", "/Volumes/X/Moved/media/clip.mov"},
        {"media/clip.mov", "/Users/me/Projects", "", ""},
        {"", "/Users/me/Projects", "/Users/me/Projects", ""},
    };
    for (const Case& c : cases) {
        const KWString bookmark = QVFootage::getBookmarkForURL(c.url, c.folder);
        // An empty location has an empty bookmark, and a location that is not empty never has one
        // in these rows.
        EXPECT_EQ(bookmark.empty(), std::string(c.url).empty()) << c.url;
        // Hexadecimal digits can stand inside an XML element without escaping. The cast is needed
        // because std::isxdigit is undefined for negative char values.
        for (char ch : bookmark.toUTF8())
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(ch))) << "printable text: " << c.url;
        EXPECT_EQ(QVFootage::resolveBookmark(bookmark, c.relativeTo).getPath().toUTF8(), c.resolved)
            << c.url << " in " << c.folder << " read in " << c.relativeTo;
    }
    // Refused text gives an empty URL: nothing at all, an odd number of digits, characters that
    // are no digits, and an even run of valid digits that is still no bookmark.
    for (const char* notOne : {"", "4", "zz61", "7A2F61"})
        EXPECT_TRUE(QVFootage::resolveBookmark(notOne, "/a").isEmpty()) << notOne;
}

TEST_F(FootageFileTest, WritesBothLocationsAndReadsThemBackIdentically)
{
    // The space in the file name tells the two locations apart. It stays a space in pathURL and
    // becomes %20 in relativeURL.
    const std::string project = _folder + "/work/p.plxn", media = _folder + "/work/media/red still.png";
    writeStill(media);
    const std::uint32_t id = saveProject(project, media);
    const std::string first = readText(project);
    EXPECT_NE(first.find("<pathURL>" + media + "</pathURL>"), std::string::npos) << first;
    EXPECT_NE(first.find("<relativeURL>media/red%20still.png</relativeURL>"), std::string::npos) << first;
    // The size is written while the media is still there, so that it is known later if the media
    // goes missing.
    EXPECT_NE(first.find("<missingWidth>3</missingWidth>"), std::string::npos) << first;

    QVFootage* footage = open(project, id);
    ASSERT_NE(footage, nullptr);
    EXPECT_FALSE(footage->getIsFileMissing());
    EXPECT_EQ(footage->getFilename().toUTF8(), media);
    EXPECT_EQ(footage->getRelativeURL().toUTF8(), "media/red%20still.png");
    ASSERT_TRUE(resave(project));
    const std::string second = readText(project);
    // Between the first save and the second just these five elements are compared. Equality of the
    // whole file is asked from the second save on.
    for (const char* name : {"pathURL", "relativeURL", "missingWidth", "missingHeight", "missingDuration"})
        EXPECT_EQ(elements(second, name), elements(first, name)) << name;
    // What was read and written again reads and writes the same bytes.
    ASSERT_NE(open(project, id), nullptr);
    ASSERT_TRUE(resave(project));
    EXPECT_EQ(readText(project), second);
}

TEST_F(FootageFileTest, AnImageElementSavesWhetherItsTracksStillFitItsTiming)
{
    const std::string media = _folder + "/work/media/still.png";
    writeStill(media);
    struct Row {
        const char* what;
        bool retimedAfterTracks;
        const char* written;
    };
    const Row rows[] = {
        {"retimed after the tracks were taken", true, "<validTracks>0</validTracks>"},
        {"tracks taken with the timing it has", false, "<validTracks>1</validTracks>"},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string project = _folder + "/work/tracks" + std::to_string(n++) + ".plxn";
        // Filled in by the callback below, which captures it by reference, and used again after
        // the project has been read back.
        std::uint32_t elementID = 0;
        saveProject(project, media, kQVDocumentTypeComposition, [&](QVDocument& document, QVFootage& footage) {
            const std::set<std::uint32_t>* users = document.getScene()->getDependantNodes(footage.getInstanceID());
            // A failed ASSERT in the callback leaves the callback alone, and saveProject goes on
            // to save. The null check after reopening is then what ends the test.
            ASSERT_TRUE(users && !users->empty());
            // The element was made by addFootageNode inside saveProject, so it is found through
            // the nodes that depend on the footage item.
            for (std::uint32_t id : *users)
                if (dynamic_cast<QVImageElement*>(document.getScene()->getNode(id)))
                    elementID = id;
            auto* element = dynamic_cast<QVImageElement*>(document.getScene()->getNode(elementID));
            ASSERT_NE(element, nullptr);
            auto* scale = dynamic_cast<QVChannel*>(
                element->getPropertiesFolder().getChildWithID(QVImageElement::kTimeScaleID));
            ASSERT_NE(scale, nullptr);
            // Both rows end with a time scale of 2.0. What differs is whether it is set before or
            // after the hash is taken: before, the hash covers it and the tracks are valid; after,
            // the timing no longer matches the hash.
            if (!row.retimedAfterTracks)
                scale->setValue(kCMTimeZero, 2.0);
            element->resetRetimingHashToCurrent();
            if (row.retimedAfterTracks)
                scale->setValue(kCMTimeZero, 2.0);
            EXPECT_EQ(element->hasBeenRetimedFromLastHash(), row.retimedAfterTracks);
        });
        EXPECT_NE(readText(project).find(row.written), std::string::npos);
        // The returned item is not needed. The call is made to put the document into the fixture,
        // and the element is then looked up by its own identifier.
        open(project, 0);
        auto* element = dynamic_cast<QVImageElement*>(_documents.back()->getScene()->getNode(elementID));
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->getValidTracks(), !row.retimedAfterTracks);
        // The mismatch must survive the file: an element saved with tracks that did not fit still
        // counts as retimed after reading.
        EXPECT_EQ(element->hasBeenRetimedFromLastHash(), row.retimedAfterTracks);
    }
}

TEST_F(FootageFileTest, AnImageElementOfTheOlderLayoutReadsItsFootageIntoTheFootageFolder)
{
    const std::string project = _folder + "/work/older.plxn", media = _folder + "/work/media/still.png";
    writeStill(media);
    const std::uint32_t footageID = saveProject(project, media);
    // The older layout: the footage reference straight in the element's
    // Properties folder, no footage folder.
    const std::string written = readText(project);
    // Matches parameter 324 when its one child is the self-closed parameter 300, and captures that
    // child. Replacing the match with $1 drops the folder and leaves the reference one level
    // higher, in the Properties folder.
    const std::regex folder("<parameter name=\"[^\"]*\" id=\"324\"[^>]*>\\s*(<parameter [^>]*id=\"300\"[^>]*/>)\\s*</parameter>");
    const std::string older = std::regex_replace(written, folder, "$1");
    // regex_replace returns the text unchanged when nothing matches. Without this check the test
    // could pass while reading the current layout.
    ASSERT_NE(older, written) << "the footage folder was in the file";
    ASSERT_EQ(older.find("id=\"324\""), std::string::npos);
    writeText(project, older);

    QVFootage* footage = open(project, footageID);
    ASSERT_NE(footage, nullptr);
    QVScene* scene = _documents.back()->getScene();
    const std::set<std::uint32_t>* users = scene->getDependantNodes(footageID);
    QVImageElement* element = nullptr;
    if (users)
        for (std::uint32_t id : *users)
            if (auto* found = dynamic_cast<QVImageElement*>(scene->getNode(id)))
                element = found;
    ASSERT_NE(element, nullptr) << "the element still shows the footage";
    EXPECT_EQ(element->getFootage(), footage);
    // The channel of the older layout still exists after reading, but must be empty, hidden and
    // excluded from saving. The reference has moved to the channel in the footage folder, which is
    // the one shown and written.
    auto* legacy =
        dynamic_cast<QVChanFootageRefWithPicker*>(element->getPropertiesFolder().getChildWithID(QVImageElement::kFootageID));
    ASSERT_NE(legacy, nullptr);
    EXPECT_EQ(legacy->getObjectID(), 0u) << "the older reference ends empty";
    EXPECT_TRUE(legacy->testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(legacy->testFlag(kQVChannelFlagNotSaved));
    EXPECT_FALSE(element->getFootageChannel().testFlag(kQVChannelFlagHidden));
    EXPECT_FALSE(element->getFootageChannel().testFlag(kQVChannelFlagNotSaved));
    // Saved again, the file has the footage folder back.
    ASSERT_TRUE(resave(project));
    EXPECT_NE(readText(project).find("id=\"324\""), std::string::npos);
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
        // Each pass starts from the file the pass before it left, so 0.9 is replaced by 0.0 and
        // that by 2.0.
        QVFootage* footage = open(project, id);
        ASSERT_NE(footage, nullptr);
        footage->getPixelAspectRatioChannel().setValue(kCMTimeZero, c.value);
        ASSERT_TRUE(resave(project));
        const std::string text = readText(project);
        // [^>]* cannot run past the end of a tag, so the captured value belongs to this parameter
        // and not to a later one.
        const std::regex channel("<parameter name=\"Pixel Aspect Ratio\" id=\"104\"[^>]*value=\"([^\"]*)\"");
        std::smatch found;
        ASSERT_TRUE(std::regex_search(text, found, channel)) << text;
        EXPECT_DOUBLE_EQ(std::stod(found[1].str()), c.value);
        QVFootage* again = open(project, id);
        ASSERT_NE(again, nullptr);
        EXPECT_FALSE(again->getIsFileMissing());
        // Bound, the still states no ratio and would take its project's;
        // the saved value comes after it.
        EXPECT_DOUBLE_EQ(again->getPixelAspectRatioChannel().getValueAsDouble(kCMTimeZero), c.value);
        EXPECT_DOUBLE_EQ(again->getPixelAspectRatio(), c.reported);
        // Saving straight after reading must change nothing, so the saved ratio is neither rounded
        // nor replaced on the way.
        ASSERT_TRUE(resave(project));
        EXPECT_EQ(readText(project), text);
    }
}

TEST_F(FootageFileTest, AProjectMovedWithItsMediaFindsItThroughTheRelativeLocation)
{
    const std::string project = _folder + "/old/p.plxn", media = _folder + "/old/media/red.png";
    writeStill(media);
    const std::uint32_t id = saveProject(project, media);
    // Moving the whole folder after the save makes the absolute path in the file point nowhere,
    // while media/red.png still holds from the project's new place.
    std::filesystem::rename(_folder + "/old", _folder + "/new");

    QVFootage* footage = open(_folder + "/new/p.plxn", id);
    ASSERT_NE(footage, nullptr);
    EXPECT_FALSE(footage->getIsFileMissing());
    EXPECT_EQ(footage->getFilename().toUTF8(), _folder + "/new/media/red.png");
    // A width read from the clip shows that the media was opened, not just located.
    ASSERT_NE(footage->getClip(), nullptr);
    EXPECT_EQ(footage->getClip()->getWidth(), 3u);
}

TEST_F(FootageFileTest, ReadInsideAHostEditingApplicationTheMediaWaitsForTheHost)
{
    // Inside the host editing application an item's media is left for the
    // host to open (its first frame would open it): reading binds no clip.
    // Elsewhere reading opens it.
    const std::string project = _folder + "/host/p.plxn", media = _folder + "/host/red.png";
    writeStill(media);
    const std::uint32_t id = saveProject(project, media);
    for (const bool hosted : {true, false}) {
        SCOPED_TRACE(hosted ? "in the host" : "on its own");
        auto host = std::make_shared<HostBridgeFake>();
        host->setEditingApp(hosted);
        // The scope is a named local, so it lasts until the end of the pass and covers the open
        // below. An unnamed temporary would end on this line.
        HostBridge::Scope scope(host);
        QVFootage* footage = open(project, id);
        ASSERT_NE(footage, nullptr);
        EXPECT_EQ(footage->getIsDropZoneMedia(), hosted);
        // Hosted, the item has no clip but keeps its path. On its own, the same file gives it a
        // clip.
        EXPECT_EQ(footage->getClip() != nullptr, !hosted);
        EXPECT_EQ(footage->getFilename().toUTF8(), media) << "the location read is kept";
    }
}

TEST_F(FootageFileTest, ReadForTheEncodingApplicationTheMediaWaitsForTheRender)
{
    // A document read while it is exported for the encoding application
    // leaves its items' media closed (the render opens it); the same file
    // read by a document that is not exported opens it.
    const std::string project = _folder + "/encoding/p.plxn", media = _folder + "/encoding/red.png";
    writeStill(media);
    const std::uint32_t id = saveProject(project, media);
    for (const bool exported : {true, false}) {
        SCOPED_TRACE(exported ? "exported" : "not exported");
        // The fixture's open() is not used here because the export has to begin between making the
        // document and reading the file.
        QVDocument document(false);
        if (exported)
            document.modalExportBegin();
        EXPECT_EQ(document.isEncodraDoc(), exported);
        ASSERT_TRUE(document.open(KWURL(KWString(project)))) << document.getReadError().toUTF8();
        QVScene* scene = document.getScene();
        ASSERT_NE(scene, nullptr);
        auto* footage = dynamic_cast<QVFootage*>(scene->getNode(id));
        ASSERT_NE(footage, nullptr);
        EXPECT_FALSE(footage->getIsDropZoneMedia());
        EXPECT_EQ(footage->getClip() != nullptr, !exported);
        EXPECT_EQ(footage->getFilename().toUTF8(), media) << "the location read is kept";
        if (exported)
            document.modalExportEnd();
    }
}

TEST_F(FootageFileTest, MissingMediaIsFlaggedAndKeepsItsLocations)
{
    const std::string project = _folder + "/p/p.plxn", media = _folder + "/p/m/red.png";
    writeStill(media);
    const std::uint32_t id = saveProject(project, media);
    const std::string first = readText(project);
    // Removes the media's folder after the save, so neither the absolute nor the relative location
    // leads to a file.
    std::filesystem::remove_all(_folder + "/p/m");

    QVFootage* footage = open(project, id);
    ASSERT_NE(footage, nullptr);
    EXPECT_TRUE(footage->getIsFileMissing());
    EXPECT_EQ(footage->getFilename().toUTF8(), media);
    // There is no media to measure, so 3 and 2 can come from nowhere but the file.
    EXPECT_EQ(footage->getMissingWidth(), 3);
    EXPECT_EQ(footage->getMissingHeight(), 2);
    ASSERT_TRUE(resave(project));
    const std::string second = readText(project);
    for (const char* name : {"pathURL", "relativeURL", "missingWidth", "missingHeight", "missingDuration"}) {
        // Two missing elements would compare equal as empty strings, so the first save is checked
        // for having each of them.
        EXPECT_FALSE(elements(first, name).empty()) << name;
        EXPECT_EQ(elements(second, name), elements(first, name)) << name;
    }
}

TEST_F(FootageFileTest, UnusableLocationsLeaveTheItemMissing)
{
    // The still lies beside the project under its own name and stays there. An item that ends up
    // missing therefore also shows that a bad location is not replaced by a guess at a
    // neighbouring file.
    const std::string project = _folder + "/p/p.plxn", media = _folder + "/p/red.png";
    writeStill(media);
    const std::uint32_t id = saveProject(project, media);
    const std::string text = readText(project);
    // The pairs are no location at all, cut-off percent escapes, a malformed file URL with a path
    // climbing far above the folder, and a path to nothing with escapes for bytes that are no
    // usable text. In each case the project must still open, with the item in it.
    const std::pair<const char*, const char*> bad[] = {
        {"", ""}, {"%", "%4"}, {"file://%zz%", "../../../../../../../../../../x"}, {"/no/such/file.png", "%00%ff"},
    };
    for (const auto& [path, relative] : bad) {
        std::string changed = std::regex_replace(text, std::regex("<pathURL>[^<]*</pathURL>"),
                                                 std::string("<pathURL>") + path + "</pathURL>");
        changed = std::regex_replace(changed, std::regex("<relativeURL>[^<]*</relativeURL>"),
                                     std::string("<relativeURL>") + relative + "</relativeURL>");
        // The changed text goes to a second file beside the project, and each pair is applied to
        // the same unchanged original text.
        const std::string file = _folder + "/p/bad.plxn";
        writeText(file, changed);
        QVFootage* footage = open(file, id);
        ASSERT_NE(footage, nullptr) << path;
        EXPECT_TRUE(footage->getIsFileMissing()) << path << " | " << relative;
    }
}

TEST_F(FootageFileTest, BookmarksInAFileAreNotReadOutsideASandbox)
{
    // A process that is never sandboxed finds its media by its paths: a
    // file whose locations are bookmarks only (of the media that is there)
    // leaves the item missing, and a bookmark of another file beside a
    // path does not move the item away from the path.
    const std::string project = _folder + "/b/p.plxn", media = _folder + "/b/red.png";
    const std::string other = _folder + "/b/other.png";
    writeStill(media);
    writeStill(other);
    const std::uint32_t id = saveProject(project, media);
    const std::string text = readText(project);
    const std::string absolute = QVFootage::getBookmarkForURL(KWString(media), KWString()).toUTF8();
    const std::string relative = QVFootage::getBookmarkForURL(KWString("red.png"), KWString(_folder + "/b")).toUTF8();
    const std::string elsewhere = QVFootage::getBookmarkForURL(KWString(other), KWString()).toUTF8();
    ASSERT_FALSE(absolute.empty() || relative.empty() || elsewhere.empty());
    // Shows that the bookmark itself resolves to the media. If the item is missing below, that is
    // because reading did not use the bookmark, not because it was a bad one.
    ASSERT_EQ(QVFootage::resolveBookmark(KWString(relative), KWString(_folder + "/b")).getPath().toUTF8(), media);
    const struct {
        const char* what;
        std::string path, relativePath; // replacements of the two path elements
        bool missing;
    } cases[] = {
        {"bookmarks only", "<bookmark>" + absolute + "</bookmark>",
         "<relativeBookmark>" + relative + "</relativeBookmark>", true},
        {"a bookmark of another file after the path",
         "<pathURL>" + media + "</pathURL><bookmark>" + elsewhere + "</bookmark>",
         "<relativeBookmark>" + elsewhere + "</relativeBookmark>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The replacements hold hexadecimal digits and paths: no "$".
        std::string changed = std::regex_replace(text, std::regex("<pathURL>[^<]*</pathURL>"), c.path);
        changed = std::regex_replace(changed, std::regex("<relativeURL>[^<]*</relativeURL>"), c.relativePath);
        // Leaving out the first letter matches both the "bookmark>" and the "relativeBookmark>"
        // tags. Finding it shows that a replacement took place.
        ASSERT_NE(changed.find("ookmark>"), std::string::npos);
        const std::string file = _folder + "/b/bookmarks.plxn";
        writeText(file, changed);
        QVFootage* footage = open(file, id);
        ASSERT_NE(footage, nullptr);
        EXPECT_EQ(footage->getIsFileMissing(), c.missing);
        if (!c.missing) {
            EXPECT_EQ(footage->getFilename().toUTF8(), media);
        }
    }
}

TEST_F(FootageFileTest, ALocationThatIsNotAbsoluteIsTakenBesideTheProject)
{
    // Hand-made projects name their media by file name alone; the working
    // folder of the reading process never takes part.
    const std::string project = _folder + "/p/p.plxn", media = _folder + "/p/red.png";
    // A still with another name goes into the folder that becomes the working folder, so a bare
    // "elsewhere.png" would be found if that folder were searched.
    writeStill(media);
    writeStill(_folder + "/cwd/elsewhere.png");
    const std::uint32_t id = saveProject(project, media);
    // Without its relative location the item has nothing but pathURL to go by.
    const std::string text = std::regex_replace(readText(project), std::regex("<relativeURL>[^<]*</relativeURL>"), "");
    // The working folder belongs to the whole process, so the old one is kept to be put back
    // further down.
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
    // With the media gone, the item has to answer with the numbers in the file.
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
        // Within the pixel bound, but a placeholder of a gigabyte.
        {"16384", "16384", "1", 256, 256, 1.0},
        {"16384", "8192", "1", 16384, 8192, 1.0},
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
    // The two values differ in each row, so a file that gave them back to the wrong channels would
    // fail the checks at the end.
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
        // The positions are offsets into the text, so the smaller one is the element written
        // first. Since both carry id 101, the name is needed to tell them apart here.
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

TEST_F(FootageFileTest, WhichLocationsAreWrittenFollowsTheKindOfDocument)
{
    // Projects always name their media; templates travel with their folder
    // and name media by its absolute location only when it lies outside.
    const struct {
        QVDocumentType type;
        const char* media; // under the scratch folder; the project is t/p.plxn
        bool absolute;
        const char* relative; // empty: none
    } cases[] = {
        {kQVDocumentTypeComposition, "t/m/a.png", true, "m/a.png"},
        {kQVDocumentTypeComposition, "elsewhere/a.png", true, "../elsewhere/a.png"},
        {kQVDocumentTypeGenerator, "t/m/a.png", false, "m/a.png"},
        {kQVDocumentTypeTitle, "t/a.png", false, "a.png"},
        {kQVDocumentTypeGenerator, "elsewhere/a.png", true, "../elsewhere/a.png"},
        // A folder that differs only in case is another folder.
        {kQVDocumentTypeEffect, "T/a.png", true, "../T/a.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.media) + " type " + std::to_string(c.type));
        const std::string project = _folder + "/t/p.plxn", media = _folder + "/" + c.media;
        writeStill(media);
        saveProject(project, media, c.type);
        const std::string text = readText(project);
        // The empty string stands for a file with no pathURL element at all, not for one with
        // empty text.
        EXPECT_EQ(elements(text, "pathURL"), c.absolute ? "<pathURL>" + media + "</pathURL>\n" : "") << text;
        EXPECT_EQ(elements(text, "relativeURL"), std::string("<relativeURL>") + c.relative + "</relativeURL>\n");
    }
}

TEST_F(FootageFileTest, EncodingDocumentsAndDropZonePlaceholdersWriteTheirOwnLocations)
{
    // A document rendered for the encoding application names its media
    // absolutely even as a template whose media lies inside its folder.
    {
        const std::string project = _folder + "/t/p.plxn", media = _folder + "/t/m/a.png";
        writeStill(media);
        saveProject(project, media, kQVDocumentTypeGenerator, [](QVDocument& document, QVFootage&) {
            // Begun here and left open, so that the save in saveProject runs during the export.
            // saveProject ends it afterwards.
            document.modalExportBegin();
            ASSERT_TRUE(document.isEncodraDoc());
        });
        const std::string text = readText(project);
        // The same kind of document with media in the same place writes no pathURL when it is not
        // being exported.
        EXPECT_EQ(elements(text, "pathURL"), "<pathURL>" + media + "</pathURL>\n") << text;
        EXPECT_EQ(elements(text, "relativeURL"), "<relativeURL>m/a.png</relativeURL>\n");
    }
    // An item only an unreplaced drop zone shows writes the placeholder's
    // name alone, in a project as in a template, and no relative location.
    for (const QVDocumentType type : {kQVDocumentTypeComposition, kQVDocumentTypeGenerator}) {
        SCOPED_TRACE(type);
        // The file name is part of the case: an item counts as showing the placeholder by the name
        // of its media as well as by the elements being drop zones.
        const std::string project = _folder + "/t/p.plxn", media = _folder + "/dz/Drop Zone.png";
        writeStill(media);
        saveProject(project, media, type, [](QVDocument& document, QVFootage& footage) {
            QVScene* scene = document.getScene();
            // Marks each image element in the scene. One ordinary element showing the item would
            // be enough to make it count as used.
            for (auto it = scene->begin_t<QVImageElement>(); it != scene->end_t<QVImageElement>(); ++it)
                (*it)->setIsDropZone(1);
            // States the precondition before the save, so that a failure here is not mistaken for
            // a wrong location in the file.
            ASSERT_TRUE(footage.isInUseByUnreplacedDropZonesOnly());
        });
        const std::string text = readText(project);
        EXPECT_EQ(elements(text, "pathURL"), "<pathURL>Drop Zone.png</pathURL>\n") << text;
        EXPECT_EQ(elements(text, "relativeURL"), "");
    }
}

TEST_F(FootageFileTest, AfterOpeningTheDocumentFindsMovedMediaTwoFolderLevelsDown)
{
    const std::string project = _folder + "/p.plxn";
    std::uint32_t ids[3] = {};
    const char* names[3] = {"a.png", "b.png", "c.png"};
    {
        // The inner block ends the saving document before any file is moved. Three items are
        // needed in one project, so saveProject, which adds one, is not used.
        QVDocument document(false);
        QVScene* scene = document.getScene();
        ASSERT_NE(scene, nullptr);
        for (int i = 0; i < 3; ++i) {
            const std::string media = _folder + "/m/" + names[i];
            writeStill(media);
            auto* footage = dynamic_cast<QVFootage*>(
                _app.createSceneNode(kFootageClassID, KWString(names[i]), 0));
            ASSERT_NE(footage, nullptr);
            ASSERT_EQ(footage->openURL(KWURL(KWString(media))), 0);
            ASSERT_TRUE(scene->addFootageNode(footage, nullptr, KWVector2<float>(0.0f, 0.0f), true,
                                              QVScene::kFootageVisualAndAudio, kCMTimeZero,
                                              kCMTimeNegativeInfinity, 0, nullptr, false, nullptr));
            ids[i] = footage->getInstanceID();
        }
        ASSERT_TRUE(document.save(KWURL(KWString(project)), KWURL(KWString(project))));
    }
    // a.png two levels below the project's folder, b.png three, c.png gone.
    std::filesystem::create_directories(_folder + "/x/y/z");
    // The folders x, y and z do not appear in the saved file, so a.png can be found by searching
    // and not by its stored locations.
    std::filesystem::rename(_folder + "/m/a.png", _folder + "/x/y/a.png");
    std::filesystem::rename(_folder + "/m/b.png", _folder + "/x/y/z/b.png");
    std::filesystem::remove_all(_folder + "/m");

    // A document rendered for the encoding application is never searched.
    {
        // Uses a document of its own, so that its finished postLoad does not count for the
        // document tested below.
        QVFootage* away = open(project, ids[0]);
        ASSERT_NE(away, nullptr);
        QVDocument& encoding = *_documents.back();
        // The export begins after the file has been read and before postLoad, so it can affect the
        // search and not the reading.
        encoding.modalExportBegin();
        encoding.setMediaSearchBase(KWString(project));
        encoding.postLoad();
        EXPECT_TRUE(away->getIsFileMissing());
        encoding.modalExportEnd();
    }

    QVFootage* a = open(project, ids[0]);
    QVDocument& document = *_documents.back();
    QVScene* scene = document.getScene();
    ASSERT_NE(a, nullptr);
    QVFootage* b = dynamic_cast<QVFootage*>(scene->getNode(ids[1]));
    QVFootage* c = dynamic_cast<QVFootage*>(scene->getNode(ids[2]));
    ASSERT_TRUE(b && c);
    // Opening alone leaves them missing; the document's finishing searches.
    EXPECT_TRUE(a->getIsFileMissing() && b->getIsFileMissing() && c->getIsFileMissing());
    // The search starts from this project's folder, and the base is set before postLoad, which
    // does the searching.
    document.setMediaSearchBase(KWString(project));
    document.postLoad();
    EXPECT_TRUE(document.isReady());
    EXPECT_FALSE(a->getIsFileMissing());
    // The item now names the place where the file was found: x is one level down and x/y two. The
    // file b.png in x/y/z is a level too deep and stays missing.
    EXPECT_EQ(a->getURL().getPath().toUTF8(), _folder + "/x/y/a.png");
    EXPECT_TRUE(b->getIsFileMissing());
    EXPECT_TRUE(c->getIsFileMissing());
    // No sheet can be shown here: nothing was asked.
    EXPECT_TRUE(_interaction.alerts().empty());
    // The check runs once.
    std::filesystem::rename(_folder + "/x/y/z/b.png", _folder + "/x/b.png");
    document.postLoad();
    EXPECT_TRUE(b->getIsFileMissing());
}

TEST_F(FootageFileTest, TheCreationDurationSurvivesAFileAndAStoredMediaIdentifierIsRead)
{
    const std::string project = _folder + "/p.plxn", media = _folder + "/still.png";
    writeStill(media);
    const std::uint32_t id = saveProject(project, media);
    const std::string text = readText(project);
    const std::regex creation("<creationDuration>([0-9]+)</creationDuration>");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(text, found, creation)) << text;
    EXPECT_EQ(text.find("<mediaID>"), std::string::npos);
    // Fixes the order of the two elements in the file. The search above has already shown that
    // creationDuration is there.
    EXPECT_LT(text.find("</missingDuration>"), text.find("<creationDuration>"));
    QVFootage* footage = open(project, id);
    ASSERT_NE(footage, nullptr);
    const CMTime frame = footage->getScene()->getFrameDuration();
    // The file holds a count of frames and the item holds a time, so the time is turned back into
    // frames before the two are compared.
    EXPECT_EQ(QVFootage::creationDurationInFrames(footage->getCreationDuration(), frame),
              std::stoull(found[1].str()));
    // Nothing in this file states an identifier, so the item takes the one of its clip.
    EXPECT_EQ(footage->getMediaID().toUTF8(), footage->getClip()->getMediaID());
    // A stored identifier is read; the media found replaces it.
    writeText(project, std::regex_replace(text, std::regex("</creationDuration>"),
                                          "</creationDuration><mediaID>stored</mediaID>"));
    QVFootage* stored = open(project, id);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->getMediaID().toUTF8(), stored->getClip()->getMediaID());
    // With the media removed no clip can supply an identifier, and the one read from the file
    // remains.
    std::filesystem::remove(media);
    QVFootage* missing = open(project, id);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->getMediaID().toUTF8(), "stored");
}

TEST(QVFootageFile, CreationDurationsInFramesSaturate)
{
    const CMTime frame = CMTimeMake(1, 30);
    const struct {
        std::int64_t frames;
        CMTime frameDuration;
        CMTime want;
    } cases[] = {
        {0, frame, CMTimeMake(0, 30)},
        {90, frame, CMTimeMake(90, 30)},
        {90, CMTimeMake(1001, 30000), CMTimeMake(90090, 30000)},
        // A count no time can hold is the longest time, not a negative one.
        {std::numeric_limits<std::int64_t>::max() / 1001 + 1, CMTimeMake(1001, 30000), kCMTimePositiveInfinity},
        {std::numeric_limits<std::int64_t>::max(), frame, CMTimeMake(std::numeric_limits<std::int64_t>::max(), 30)},
        {5, CMTimeMake(0, 30), kCMTimeInvalid},
        {-1, frame, kCMTimeInvalid},
    };
    for (const auto& c : cases) {
        const CMTime got = QVFootage::creationDurationAtFrameDuration(c.frames, c.frameDuration);
        // Infinite and invalid times are told apart by their flags. The values are compared just
        // for numeric times.
        EXPECT_EQ(got.flags, c.want.flags) << c.frames;
        if (CMTIME_IS_NUMERIC(c.want)) {
            EXPECT_EQ(CMTimeCompare(got, c.want), 0) << c.frames;
        }
    }
    EXPECT_EQ(QVFootage::creationDurationInFrames(CMTimeMake(90, 30), frame), 90u);
    EXPECT_EQ(QVFootage::creationDurationInFrames(CMTimeMake(7, 1), frame), 7u);
    // The result is an unsigned count, so a negative time must give 0 and not wrap round to a huge
    // number.
    EXPECT_EQ(QVFootage::creationDurationInFrames(CMTimeMake(-7, 1), frame), 0u);
}

TEST_F(FootageFileTest, ReadingRepairsGammaOfOlderFiles)
{
    const std::string project = _folder + "/p.plxn", media = _folder + "/still.png";
    writeStill(media);
    const std::uint32_t id = saveProject(project, media);
    {
        QVFootage* footage = open(project, id);
        ASSERT_NE(footage, nullptr);
        // A value that is neither the 1.8 of the oldest files nor removed by itself, so a row that
        // reads 2.2 has taken it from the file.
        footage->getGammaChannel().setValue(kCMTimeZero, 2.2);
        ASSERT_TRUE(resave(project));
    }
    const std::string saved = readText(project);
    const std::regex gamma("<parameter name=\"Gamma\" id=\"124\"[^>]*/>");
    // If the pattern did not match, the rows without gamma would silently keep it.
    ASSERT_TRUE(std::regex_search(saved, gamma)) << saved;
    const struct {
        const char* version;
        bool keepGamma;
        double want;
    } cases[] = {
        {"5.10", true, 2.2},
        {"5.10", false, QVFootage::kWorkingGamma}, // a default of the working gamma
        {"4.0", true, 2.2},
        // Version 4 without a gamma: the still's own states none, so the
        // working gamma.
        {"4.0", false, QVFootage::kWorkingGamma},
        // Before version 3 every file was made at 1.8.
        {"2.0", true, 1.8},
        {"2.0", false, 1.8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + (c.keepGamma ? " with gamma" : " without"));
        std::string text = std::regex_replace(saved, std::regex("<qvml version=\"[0-9.]+\">"),
                                              std::string("<qvml version=\"") + c.version + "\">");
        if (!c.keepGamma)
            text = std::regex_replace(text, gamma, "");
        // Written beside the project, so the media is found from there as well and the item is
        // bound as usual.
        writeText(_folder + "/old.plxn", text);
        QVFootage* footage = open(_folder + "/old.plxn", id);
        ASSERT_NE(footage, nullptr);
        EXPECT_DOUBLE_EQ(footage->getGammaChannel().getValueAsDouble(kCMTimeZero), c.want);
    }
}

TEST_F(FootageFileTest, ReadingRemovesOpenEXRKeyframesAndGuessesAlphaTypeFour)
{
    const std::string project = _folder + "/p.plxn", media = _folder + "/still.png";
    writeStill(media);
    const std::uint32_t id = saveProject(project, media);
    {
        QVFootage* footage = open(project, id);
        ASSERT_NE(footage, nullptr);
        for (std::uint32_t channelID : {QVFootage::kEXRExposureID, QVFootage::kEXRKneeHighID}) {
            auto* channel = dynamic_cast<QVChannel*>(footage->getRootChannel()->getDescendant(channelID));
            ASSERT_NE(channel, nullptr) << channelID;
            // The channels are made keyframable first, then given keys at -1, 0 and 2 seconds with
            // the values 0.5, 1.5 and 3.0.
            channel->setKeyframable(true);
            channel->getCurve()->setKeyframe(CMTimeMake(-1, 1), 0.5);
            channel->getCurve()->setKeyframe(kCMTimeZero, 1.5);
            channel->getCurve()->setKeyframe(CMTimeMake(2, 1), 3.0);
            // With three keys confirmed before the save, finding none after reading means they
            // were removed on the way.
            ASSERT_EQ(channel->getNumberOfKeyframes(), 3u);
        }
        // Files of older versions stored the adjustments: this one does too.
        for (std::uint32_t channelID : {QVFootage::kOpenEXRFolderID, QVFootage::kEXRExposureID,
                                        QVFootage::kEXRKneeHighID})
            footage->getRootChannel()->getDescendant(channelID)->setFlag(0x8, false);
        // The 4 does not survive reading. It is replaced by a guess from the media, which for this
        // opaque still is 0.
        footage->getAlphaTypeChannel().setValue(kCMTimeZero, 4.0);
        ASSERT_TRUE(resave(project));
    }
    QVFootage* footage = open(project, id);
    ASSERT_NE(footage, nullptr);
    for (std::uint32_t channelID : {QVFootage::kEXRExposureID, QVFootage::kEXRKneeHighID}) {
        auto* channel = dynamic_cast<QVChannel*>(footage->getRootChannel()->getDescendant(channelID));
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(channel->getNumberOfKeyframes(), 0u) << channelID;
        EXPECT_FALSE(channel->isKeyframable());
        // The value kept is the one at time zero, not that of the first or the last key, and it
        // holds at five seconds too because the channel no longer has keys.
        EXPECT_DOUBLE_EQ(channel->getValueAsDouble(CMTimeMake(5, 1)), 1.5) << channelID;
    }
    // An opaque still is guessed as having no alpha.
    EXPECT_EQ(footage->getAlphaType(), 0);
    // A PNG is no OpenEXR clip: the stored tone map is 0.
    ASSERT_TRUE(resave(project));
    EXPECT_TRUE(std::regex_search(readText(project),
                                  std::regex("<parameter name=\"Tone Map\" id=\"125\"[^>]*value=\"0\"")))
        << readText(project);
}

TEST_F(FootageFileTest, ARememberedDurationOfZeroIsRepairedByTheKindOfMedia)
{
    const std::string project = _folder + "/p/p.plxn", media = _folder + "/p/m/red.png";
    writeStill(media);
    const std::uint32_t id = saveProject(project, media);
    std::string saved = readText(project);
    std::filesystem::remove_all(_folder + "/p/m");
    saved = std::regex_replace(saved, std::regex("<missingDuration>[^<]*</missingDuration>"),
                               "<missingDuration>0</missingDuration>");
    // With the relative location gone, the path in each row is all that says what kind of media it
    // was.
    saved = std::regex_replace(saved, std::regex("<relativeURL>[^<]*</relativeURL>"), "");
    const struct {
        const char* path;
        bool still;
        double seconds;
    } cases[] = {
        {"/gone/red.png", true, 1.0 / 30.0},
        {"/gone/clip.mov", false, 100.0 / 30.0},
        {"/gone/shot[001-010].png", true, 10.0 / 30.0},
        // A range whose end is below its start is no sequence.
        {"/gone/shot[010-001].png", true, 1.0 / 30.0},
        {"/gone/shot[010-001].png", false, 100.0 / 30.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string text = std::regex_replace(saved, std::regex("<pathURL>[^<]*</pathURL>"),
                                              std::string("<pathURL>") + c.path + "</pathURL>");
        // The group keeps everything up to the equals sign, and the replacement adds a new quoted
        // value. The quote directly after $1 also keeps the digit from being read as part of the
        // group number.
        text = std::regex_replace(text, std::regex("(name=\"Missing Is Still\" id=\"128\"[^>]*value=)\"[^\"]*\""),
                                  std::string("$1\"") + (c.still ? "1" : "0") + "\"");
        writeText(project, text);
        QVFootage* footage = open(project, id);
        ASSERT_NE(footage, nullptr);
        ASSERT_TRUE(footage->getIsFileMissing());
        // Thirtieths of a second have no exact binary value, so a small tolerance is allowed.
        EXPECT_NEAR(footage->getMissingDuration(), c.seconds, 1e-12);
    }
}

TEST_F(FootageFileTest, AFileRemovedAndRestoredIsNoticed)
{
    const std::string project = _folder + "/p.plxn", media = _folder + "/m/red.png";
    writeStill(media);
    const std::uint32_t id = saveProject(project, media);
    QVFootage* footage = open(project, id);
    ASSERT_NE(footage, nullptr);
    ASSERT_FALSE(footage->getIsFileMissing());
    // The answer is whether the file is missing now, not whether something changed: it is false
    // while the file is there and true on both calls while it is away.
    EXPECT_FALSE(footage->updateMissingFile());
    // The folder is renamed and not deleted, so the very same file can come back under its old
    // path.
    std::filesystem::rename(_folder + "/m", _folder + "/away");
    EXPECT_TRUE(footage->updateMissingFile());
    EXPECT_TRUE(footage->getIsFileMissing());
    EXPECT_EQ(footage->getMissingFileURL().toUTF8(), media);
    // Still missing: found missing before, not "just" now.
    EXPECT_TRUE(footage->updateMissingFile());
    std::filesystem::rename(_folder + "/away", _folder + "/m");
    // The item recovers by this call alone, without the project being opened again.
    EXPECT_FALSE(footage->updateMissingFile());
    EXPECT_FALSE(footage->getIsFileMissing());
    // An item without a clip is never checked.
    QVFootage* bare = dynamic_cast<QVFootage*>(_app.createSceneNode(kFootageClassID, KWString("x"), 0));
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(bare->updateMissingFile());
    // This item never joined a scene, so the test deletes it itself.
    delete bare;
}

} // namespace qvfootagefile_test

// --- Replacing the media: the item's users ---------------------------------------------------

namespace qvfootagereplacetest {

using qvnodetest::NodeTestScene;

/// Footage whose media has no pictures.
class NoLayersFootage : public QVFootage {
public:
    using QVFootage::QVFootage;
    /// Set once an element shows the item: the replacement has no pictures.
    bool replaced = false;
    // Until `replaced` is set the count is that of the real clip, so an element can be attached to
    // the item as to ordinary media. From then on the item has no layers.
    std::int32_t getLayers() const override { return replaced ? 0 : QVFootage::getLayers(); }
};

/// A 30 fps scene with one element showing a 100-frame movie.
struct Shot {
    NodeTestScene scene{nullptr, CMTimeMake(1, 30)};
    QVFootage* footage = nullptr;
    QVImageElement* element = nullptr;

    // The shorter constructors all end in the three-argument one, so each shot is built in the
    // same order.
    explicit Shot(QVFootage* item) : Shot(item, "/media/new.mov", 100) {}
    Shot() : Shot(new QVFootage(nullptr, "movie", 8001)) {}
    // The item gets its clip before an element is attached to it, and both nodes are in the scene
    // before the dependencies are added. The fixed identifiers 8001 and 8002 let a test ask the
    // scene whether a node still exists.
    Shot(QVFootage* item, const char* media, std::uint64_t frames)
    {
        footage = item;
        scene.addRootNodeBefore(footage, nullptr);
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString(media)));
        clip->setVideo(64, 48, frames, CMTimeMake(1, 30));
        footage->setClip(clip);
        element = new QVImageElement(nullptr, "old.mov", 8002);
        scene.addRootNodeBefore(element, nullptr);
        element->setFootage(footage, false, 0);
        scene.addAllDependencies(element);
    }
    QVChannelObjectRoot* root() const { return dynamic_cast<QVChannelObjectRoot*>(element->getRootChannel()); }
    static CMTime frames(std::int64_t n) { return CMTimeMake(n, 30); }
    // All three arguments are frames at 30 a second. The extent is a start and a duration, not a
    // start and an end.
    void place(std::int64_t offset, std::int64_t start, std::int64_t duration)
    {
        root()->setTimeOffset(frames(offset), true);
        root()->setTimeExtent(KWTimeRange(frames(start), frames(duration)), true);
    }
    // The reverse of frames(). It cuts off toward zero, so a time just short of frame 60 reads as
    // 59.
    std::int64_t inFrames(const CMTime& t) const { return KW_CMTimeDivideTruncating(t, frames(1)); }
};

TEST(QVFootageReplace, ElementsAreRefittedToWhatTheNewMediaCovers)
{
    const struct {
        const char* name;
        std::int64_t natural; // frames of the new media
        std::int64_t offset, start, duration;
        int endCondition; // 0 none; else with a loop of `loop` frames
        std::int64_t loop;
        std::int64_t wantOffset, wantStart, wantDuration, wantLoop;
    } rows[] = {
        // The element fits the new length: nothing changes.
        {"fits", 60, 0, 0, 50, 0, 0, 0, 0, 50, 0},
        // Overlapping: the extent becomes what both ranges cover.
        {"overlapping", 60, 0, 0, 100, 0, 0, 0, 0, 60, 0},
        {"overlapping, trimmed head", 60, 0, 20, 80, 0, 0, 20, 20, 40, 0},
        // Disjoint: the media ends before the element starts; the element
        // keeps its start and shows the media from there, as long as the
        // media allows.
        {"disjoint", 60, -200, 0, 100, 0, 0, 0, 0, 60, 0},
        // With an end condition the first pass (the extent less the loop)
        // is held to the new media's length; the extent stays and the loop
        // takes the rest.
        {"first pass beyond the media", 60, 0, 0, 100, 1, 30, 0, 0, 100, 40},
        {"first pass as long as the media", 60, 0, 0, 100, 1, 40, 0, 0, 100, 40},
        {"first pass within the media", 60, 0, 0, 100, 1, 90, 0, 0, 100, 90},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Shot shot;
        shot.place(r.offset, r.start, r.duration);
        // The end condition is set before the loop's length, and rows without one leave both
        // channels alone.
        if (r.endCondition != 0) {
            ASSERT_NE(QVRetimingUtil::GetEndConditionChannel(shot.root()), nullptr);
            QVRetimingUtil::GetEndConditionChannel(shot.root())->setValue(kCMTimeZero, r.endCondition);
            QVRetimingUtil::GetLoopDurationChannel(shot.root())->setValue(kCMTimeZero, static_cast<double>(r.loop));
        }
        // The clip still has its 100 frames. The new length reaches the refit through the creation
        // duration, which is why the expected numbers come from 60.
        shot.footage->setCreationDuration(Shot::frames(r.natural));
        // No old name is given; renaming has its own test below.
        shot.footage->adjustDependentsForReplacement(nullptr);
        EXPECT_EQ(shot.inFrames(shot.root()->getTimeOffset()), r.wantOffset);
        const KWTimeRange extent = shot.element->getTimeExtent();
        EXPECT_EQ(shot.inFrames(extent.start), r.wantStart);
        EXPECT_EQ(shot.inFrames(extent.duration), r.wantDuration);
        if (r.endCondition != 0) {
            EXPECT_EQ(shot.inFrames(QVRetimingUtil::GetLoopDuration(shot.root())), r.wantLoop);
            // The loop starts where the first pass ends, so its offset and its length together
            // make up the duration: 60 + 40 = 100.
            EXPECT_EQ(shot.inFrames(QVRetimingUtil::GetLoopOffset(shot.root())), r.wantDuration - r.wantLoop);
        }
        // Posted exactly once for each row, including the one where nothing had to change.
        EXPECT_EQ(shot.scene.countPosted(0x1808), 1);
    }
}

TEST(QVFootageReplace, AUserNamedAfterTheOldMediaTakesTheNewName)
{
    for (const bool named : {true, false}) {
        Shot shot;
        shot.place(0, 0, 50);
        // The shot names its element "old.mov", the old media's name. Another name marks an
        // element the user has named, and that name must stay.
        if (!named)
            shot.element->setName(KWString("my shot"), false);
        const KWString oldName("old.mov");
        shot.footage->adjustDependentsForReplacement(&oldName);
        // The new name is the last component of the clip's path, /media/new.mov.
        EXPECT_EQ(shot.element->getName().toUTF8(), named ? "new.mov" : "my shot");
        // Posted once in both passes, also when the name is left as it was.
        EXPECT_EQ(shot.scene.countPosted(0x1818), 1);
    }
}

TEST(QVFootageReplace, ElementsOfMediaWithoutPicturesAreDeleted)
{
    auto* sound = new NoLayersFootage(nullptr, "sound", 8001);
    Shot shot(sound);
    shot.place(0, 0, 50);
    ASSERT_NE(shot.scene.getObject(8002), nullptr);
    // Switched after the shot is complete, since the element had to be attached while the item
    // still had pictures.
    sound->replaced = true;
    shot.footage->adjustDependentsForReplacement(nullptr);
    // The scene is asked by identifier because shot.element may point to a deleted object by now.
    // The footage item itself must stay.
    EXPECT_EQ(shot.scene.getObject(8002), nullptr);
    EXPECT_NE(shot.scene.getObject(8001), nullptr);
}

TEST(QVFootageReplace, ElementsRetimedByOpticalFlowAreAnalysedAgain)
{
    for (const bool flow : {true, false}) {
        SCOPED_TRACE(flow ? "optical flow" : "frame blending");
        Shot shot;
        shot.scene.setTimeRange(KWTimeRange(kCMTimeZero, Shot::frames(300)));
        shot.place(0, 0, 50);
        QVRetimingUtil::SetDefaultRetimingState(shot.root());
        // The two passes differ in this value alone, so it decides whether the replacement starts
        // an analysis.
        shot.element->setRetimeSamplingValue(flow ? 3 : 1);
        auto& analyzer = QVOpticalFlow::Private::AnalyzerImpl::instance();
        {
            // Held, the analysis cannot finish the job before it is looked at.
            std::lock_guard<std::recursive_mutex> lock(analyzer.getJobLock());
            shot.footage->adjustDependentsForReplacement(nullptr);
            // An identifier that reads as zero means that no job holds this element.
            EXPECT_EQ(analyzer.findJobContainingImageElement(shot.element).toInt() != 0, flow);
        }
        // Shut down at the end of each pass, so a job from the optical flow pass is not left over
        // for the next one.
        QVOpticalFlow::Analyzer::shutDownAnalyzer();
    }
}

TEST(QVFootageReplace, TheMotionVectorsOfTheOldMediaAreLetGo)
{
    Shot shot;
    shot.place(0, 0, 50);
    // This is the value of the frame blending pass above, for which no new analysis is started.
    // The cache must go even then.
    shot.element->setRetimeSamplingValue(1);
    shot.element->setOpticalFlowCacheFile(std::make_shared<QVOpticalFlow::CacheFile>());
    // Without a cache file in place beforehand, finding none afterwards would prove nothing.
    ASSERT_NE(shot.element->getOpticalFlowCacheFile(), nullptr);
    shot.footage->adjustDependentsForReplacement(nullptr);
    EXPECT_EQ(shot.element->getOpticalFlowCacheFile(), nullptr);
    EXPECT_FALSE(shot.element->hasTriedOpticalFlowCacheFile()) << "the render side may try the new vectors";
}

class FootageReplaceUndoTest : public qvcmdtest::SceneCommandTest {};

TEST_F(FootageReplaceUndoTest, DeletingTheUsersOfAReplacementIsOneUndoStep)
{
    auto* sound = new NoLayersFootage(nullptr, "sound", 0);
    scene->addRootNodeBefore(sound, nullptr);
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/new.wav")));
    // The clip is given pictures in spite of its name, so that elements can be attached before
    // `replaced` takes them away.
    clip->setVideo(64, 48, 100, CMTimeMake(1, 30));
    sound->setClip(clip);
    QVGroup* layer = rootGroup("layer");
    std::vector<std::uint32_t> ids;
    for (const char* name : {"one", "two"}) {
        auto* element = make<QVImageElement>(qvcmdtest::kCmdImageElementClass, name);
        ASSERT_NE(element, nullptr);
        layer->addDescendantBefore(element, nullptr);
        element->setFootage(sound, false, 0);
        scene->addAllDependencies(element);
        ids.push_back(element->getInstanceID());
    }
    // The result is dropped. The call separates the steps made while building the scene from the
    // one counted at the end.
    undoSteps();
    sound->replaced = true;
    sound->adjustDependentsForReplacement(nullptr);
    for (const std::uint32_t id : ids)
        EXPECT_EQ(scene->getObject(id), nullptr);
    EXPECT_NE(scene->getObject(sound->getInstanceID()), nullptr);
    // Two elements are deleted, but undo must see a single step with this name.
    EXPECT_EQ(undoSteps(), std::make_pair(std::size_t(1), text("Undo Footage Replace")));
}

TEST(QVFootageReplace, OnlyDropZonesShowingTheirPlaceholderLeaveAnItemUnused)
{
    const struct {
        const char* media;
        bool dropZone;
        bool want;
    } rows[] = {
        {"/resources/Drop Zone.tiff", true, true},
        {"/resources/Drop Zone Transition A.tiff", true, true},
        // A drop zone the user filled, or an ordinary element.
        {"/media/My Drop Zone.tiff", true, false},
        {"/resources/Drop Zone.tiff", false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.media) + (r.dropZone ? " in a drop zone" : ""));
        Shot shot(new QVFootage(nullptr, "media", 8001), r.media, 1);
        shot.element->setIsDropZone(r.dropZone ? 1 : 0);
        EXPECT_EQ(shot.footage->isInUseByUnreplacedDropZonesOnly(), r.want);
    }
    // An item nothing uses.
    NodeTestScene scene(nullptr, CMTimeMake(1, 30));
    auto* alone = new QVFootage(nullptr, "alone", 8101);
    scene.addRootNodeBefore(alone, nullptr);
    // Having no users at all does not count as being used by drop zones alone.
    EXPECT_FALSE(alone->isInUseByUnreplacedDropZonesOnly());
}

} // namespace qvfootagereplacetest
