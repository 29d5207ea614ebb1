// Generators in project files: a number generator keeps its channels and
// its region but not its generated string; a text-from-file generator finds
// its file again through the path relative to the project when both are
// moved together; a project of file version 4 keeps the older speed curves;
// and plexa info shows each generator's string at the time asked.

#include "TextLayerFixture.h"

#include <Letterloom/TXLocaleUndo.h>
#include <Letterloom/TXNumberGenerator.h>
#include <Letterloom/TXTextFromFileGenerator.h>
#include <Letterloom/TXTimeDateGenerator.h>
#include <Letterloom/TXTimecodeGenerator.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <typeset/TSLocale.h>

#include <cmtime/KWTimeRange.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelUint32.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace txgeneratorfiles_test {

namespace fs = std::filesystem;

// Bytes are read as they are, with no line-end conversion. A file that can't be opened gives an
// empty string, which then fails the searches made in it.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The usual path of a test is addGenerator(), then a save, then reading the result as a second
// document, where find() picks the generator up again to be compared with the first.
class TXGeneratorFilesTest : public txtest::TextLayerFixture {
protected:
    template <class Generator>
    Generator* addGenerator(QVDocument& document, const char* name)
    {
        QVSceneNode* node = theApp->createSceneNode(Generator::kFactoryID, KWString(name), 0);
        auto* generator = dynamic_cast<Generator*>(node);
        EXPECT_NE(generator, nullptr);
        // A node of the wrong type is deleted here because no scene has been given it yet; the
        // caller gets null and is expected to assert on it.
        if (!generator) {
            delete node;
            return nullptr;
        }
        // A new document's scene lasts as its settings say once read: here
        // it is given its 150 frames directly.
        QVScene* scene = document.getScene();
        // Only an empty range is replaced, so adding a second or third generator to the same
        // document leaves its length alone.
        if (scene->getTimeRange().isEmpty())
            scene->setTimeRange(KWTimeRange(kCMTimeZero, CMTimeMultiply(scene->getFrameDuration(), 150)));
        scene->addRootNode(generator);
        return generator;
    }
    // Gives the first generator of that type in the scene's order, or null when there is none. The
    // tests that use it put in one of the type.
    template <class Generator>
    static Generator* find(QVDocument& document)
    {
        QVScene* scene = document.getScene();
        for (auto it = scene->begin_t<Generator>(); it != scene->end_t<Generator>(); ++it)
            return *it;
        return nullptr;
    }
    // Generates the string for a chosen time into a string of its own, with no render needed. At a
    // timescale of 600, 2.0 seconds becomes 1200/600.
    static std::u16string at(TXTextGenerator& generator, double seconds)
    {
        KWString out;
        QVRenderParams params;
        params.setTime(CMTimeMakeWithSeconds(seconds, 600));
        generator.generateString(out, params);
        return out.utf16();
    }
    // Opens a project from its real place on disk, which the relative path to a text file is
    // resolved against. _opened owns the documents through pointers, so returned references stay
    // good when the vector grows.
    QVDocument& open(const std::string& path)
    {
        _opened.push_back(std::make_unique<QVDocument>(false));
        EXPECT_TRUE(_opened.back()->open(KWURL(KWString(path)))) << path;
        return *_opened.back();
    }
    std::vector<std::unique_ptr<QVDocument>> _opened;
};

TEST_F(TXGeneratorFilesTest, ANumberGeneratorKeepsItsChannelsAndRegionButNotItsString)
{
    QVDocument& document = currentDocument();
    auto* generator = addGenerator<TXNumberGenerator>(document, "Count");
    ASSERT_NE(generator, nullptr);
    generator->getAnimateChannel()->setValue(kCMTimeZero, 0.0);
    generator->getValueChannel()->setValue(kCMTimeZero, 1234.5);
    generator->getPrecisionChannel()->setValue(kCMTimeZero, 1.0);
    generator->setLocale(TSLocale::make("de_DE"));
    // This step fills in the generator's string. The check after it makes sure the text exists
    // before the save, otherwise its absence from the file would prove nothing.
    generator->prepareForRender(QVRenderState(kCMTimeZero));
    // In the German region the full stop groups thousands and the comma marks decimals, so 1234.5
    // with a precision of 1 reads "1.234,5".
    ASSERT_EQ(generator->getString().utf16(), u"1.234,5");

    const std::string xml = save(document);
    EXPECT_NE(xml.find("<region value=\"de_DE\""), std::string::npos) << xml;
    EXPECT_EQ(xml.find("1.234,5"), std::string::npos) << "the generated string is not saved";

    QVDocument& reread = read(xml);
    auto* back = find<TXNumberGenerator>(reread);
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->getLocale());
    EXPECT_EQ(back->getLocale()->identifier(), "de_DE");
    EXPECT_EQ(back->getValueChannel()->getValueAsDouble(kCMTimeZero), 1234.5);
    // The text is made anew from the value, the precision and the region that were read back, so
    // it matches although it was not in the file.
    EXPECT_EQ(at(*back, 0.0), u"1.234,5");
}

// A new text generator dropped into a group at a time is logged as the text
// generator feature, under its name; moved from the scene it is not.
TEST_F(TXGeneratorFilesTest, ATextGeneratorDroppedIntoAGroupAtATimeIsLoggedAsOne)
{
    // The two rounds differ in one thing: whether the node is already in the scene when it is
    // dropped.
    for (const bool fromScene : {false, true}) {
        SCOPED_TRACE(fromScene ? "moved from the scene" : "new");
        QVDocument& document = currentDocument();
        QVScene& scene = *document.getScene();
        auto* group = dynamic_cast<QVGroup*>(theApp->createSceneNode(KWUUID(), KWString("Into"), 0));
        if (!group)
            group = new QVGroup(nullptr, KWString("Into"), 0);
        scene.addRootNodeBefore(group, nullptr);
        QVSceneNode* node = theApp->createSceneNode(TXNumberGenerator::kFactoryID, KWString("Count"), 0);
        ASSERT_NE(dynamic_cast<TXNumberGenerator*>(node), nullptr);
        node->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(2, 1)));
        if (fromScene)
            scene.addRootNode(node);
        std::vector<std::string> features;
        // Messages of other domains are skipped. The two signature fields are joined by a space,
        // so a generator named "Count" gives "Text Generator Count". The observer is set after the
        // node is made, so only what follows is gathered.
        QVMsgTracerSetMessageObserver([&features](const QVMsgTracerMessage& m) {
            if (m.value("domain") == std::string("org.plexa.Plexa.feature_usage"))
                features.push_back(m.value("signature").value_or("") + " " + m.value("signature2").value_or(""));
        });
        // This object has to live across the drop below, which is the call whose log message is
        // wanted.
        QVMsgTracerEnableSentry logging(true);
        EXPECT_TRUE(group->performDragOperation(node, group->getRootChannel(), 0, 2, 0, 0x1, CMTimeMake(4, 1)));
        // The observer refers to the local list, so it is taken away before the list goes out of
        // scope at the end of the round.
        QVMsgTracerSetMessageObserver({});
        EXPECT_EQ(node->getParent(), group);
        EXPECT_EQ(features, fromScene ? std::vector<std::string>{} : std::vector<std::string>{"Text Generator Count"});
    }
}

TEST_F(TXGeneratorFilesTest, AProjectMovedWithItsTextFileFindsItThroughTheRelativePath)
{
    // Project and text lie in sibling folders, so the relative path has to climb one level. The
    // space in the folder's name shows that the path is escaped, as %20.
    const fs::path home = fs::path(_folder) / "home";
    fs::create_directories(home / "Projects");
    fs::create_directories(home / "My Texts");
    {
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before the generator reads it.
        std::ofstream(home / "My Texts" / "list.txt") << "alpha\nbeta";
    }
    QVDocument& document = currentDocument();
    auto* generator = addGenerator<TXTextFromFileGenerator>(document, "Lines");
    ASSERT_NE(generator, nullptr);
    ASSERT_TRUE(generator->setURL(KWURL(KWString((home / "My Texts" / "list.txt").string()))));
    const std::string project = (home / "Projects" / "p.plxn").string();
    document.save(KWURL(KWString(project)), KWURL(KWString(project)));
    const std::string xml = readAll(project);
    EXPECT_NE(xml.find("<relativeURL>../My%20Texts/list.txt</relativeURL>"), std::string::npos) << xml;

    // The whole folder elsewhere: the copy's file is found, not the original.
    const fs::path moved = fs::path(_folder) / "elsewhere";
    // The original stays where it was, so its absolute path still works. With different text in
    // the copy, "gamma" can come only through the relative path.
    fs::copy(home, moved, fs::copy_options::recursive);
    {
        std::ofstream(moved / "My Texts" / "list.txt") << "gamma\ndelta";
    }
    QVDocument& reread = open((moved / "Projects" / "p.plxn").string());
    auto* back = find<TXTextFromFileGenerator>(reread);
    ASSERT_NE(back, nullptr);
    // The comparison uses a path with its "." and ".." parts resolved, so the generator must hold
    // it in that form too.
    EXPECT_EQ(back->getURL().getPath().toUTF8(), (moved / "My Texts" / "list.txt").lexically_normal().string());
    ASSERT_EQ(back->getLines().size(), 2u);
    EXPECT_EQ(back->getLines()[0].utf16(), u"gamma");
}

TEST_F(TXGeneratorFilesTest, AFileBesideTheProjectIsSavedByItsNameAndOneSharingOnlyTheRootByItsURL)
{
    const std::string text = writeFile("root.txt", "only");
    QVDocument& document = currentDocument();
    auto* generator = addGenerator<TXTextFromFileGenerator>(document, "Lines");
    ASSERT_NE(generator, nullptr);
    ASSERT_TRUE(generator->setURL(KWURL(KWString(text))));
    const std::string xml = save(document);
    // Beside the project: a path relative to its folder.
    EXPECT_NE(xml.find("<relativeURL>root.txt</relativeURL>"), std::string::npos) << xml;

    // A file that shares only the root with the project (and is not there):
    // its absolute URL, kept when read back so the next save writes it.
    const std::string away = "/plexa-no-such-folder/lines of text.txt";
    // setURL() accepts a file that isn't there and returns true; whether the text was read is told
    // by isLoaded().
    ASSERT_TRUE(generator->setURL(KWURL(KWString(away))));
    EXPECT_FALSE(generator->isLoaded());
    const std::string absolute = save(document);
    EXPECT_NE(absolute.find("<pathURL>file:///plexa-no-such-folder/lines%20of%20text.txt</pathURL>"),
              std::string::npos)
        << absolute;
    QVDocument& reread = read(absolute);
    auto* back = find<TXTextFromFileGenerator>(reread);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getURL().getPath().toUTF8(), away);
    EXPECT_FALSE(back->isLoaded());
}

TEST_F(TXGeneratorFilesTest, AProjectOfVersionFourKeepsTheOlderSpeedCurves)
{
    QVDocument& document = currentDocument();
    auto* generator = addGenerator<TXTextFromFileGenerator>(document, "Lines");
    ASSERT_NE(generator, nullptr);
    // The default of a new generator is checked first. Without it, the zero expected at the end
    // could not be told from an ordinary default.
    EXPECT_NE(generator->getEasedCurvesChannel()->getValueAsDouble(kCMTimeZero), 0.0) << "on for new generators";
    std::string xml = save(document);
    QVDocument& current = read(xml);
    auto* same = find<TXTextFromFileGenerator>(current);
    ASSERT_NE(same, nullptr);
    EXPECT_NE(same->getEasedCurvesChannel()->getValueAsDouble(kCMTimeZero), 0.0);

    // The same file as version 4 writes it: no eased-curves switch.
    const std::string header = "<qvml version=\"5.10\">";
    ASSERT_NE(xml.find(header), std::string::npos);
    std::string old = xml;
    old.replace(old.find(header), header.size(), "<qvml version=\"4.0\">");
    // Removes the whole line of parameter 505, with its line break and indent. [^>]* keeps the
    // match inside one element, so neighbouring parameters stay.
    old = std::regex_replace(old, std::regex("\n[\t ]*<parameter[^>]*id=\"505\"[^>]*/>"), "");
    // If the switch were still in the file, its saved value would be read and the version's own
    // default would go untested.
    ASSERT_EQ(old.find("id=\"505\""), std::string::npos);
    QVDocument& older = read(old);
    ASSERT_EQ(older.getMajorVersion(), 4u);
    auto* back = find<TXTextFromFileGenerator>(older);
    ASSERT_NE(back, nullptr);
    // With the switch absent, version 4 decides the value: 0, where the same generator read from
    // the current version had it on.
    EXPECT_EQ(back->getEasedCurvesChannel()->getValueAsDouble(kCMTimeZero), 0.0);
}

TEST_F(TXGeneratorFilesTest, PlexaInfoShowsEachGeneratorsStringAtTheTimeAsked)
{
    QVDocument& document = currentDocument();
    auto* generator = addGenerator<TXNumberGenerator>(document, "Count");
    ASSERT_NE(generator, nullptr);
    generator->setLocale(TSLocale::make("en_US"));
    // The number runs from 0 towards 1000 over the scene, so the two times asked for below give
    // different strings.
    generator->getStartChannel()->setValue(kCMTimeZero, 0.0);
    generator->getEndChannel()->setValue(kCMTimeZero, 1000.0);
    const std::string project = _folder + "/count.plxn";
    document.save(KWURL(KWString(project)), KWURL(KWString(project)));
    for (double seconds : {0.0, 2.0}) {
        const std::u16string wide = at(*generator, seconds);
        // Narrowing each unit to a char is lossless as long as the text is ASCII, which holds for
        // US digits and separators.
        const std::string expected(wide.begin(), wide.end());
        ASSERT_FALSE(expected.empty());
        // The single quotes keep paths with spaces in one piece. Error output is dropped so that
        // the buffer holds just what is printed to standard output; 2.0 is passed as "2.000000".
        const std::string command = std::string("'") + PLEXA_PROGRAM + "' info --json --layout --glyphs --time " +
                                    std::to_string(seconds) + " '" + project + "' 2>/dev/null";
        std::string output;
        // If the program can't be started the output stays empty, and the searches below report
        // it.
        if (FILE* pipe = popen(command.c_str(), "r")) {
            std::array<char, 4096> buffer{};
            std::size_t count = 0;
            // The pipe is read to its end before it is closed, so the program can finish writing
            // and its exit status is its own.
            while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
                output.append(buffer.data(), count);
            EXPECT_EQ(pclose(pipe), 0) << output;
        }
        EXPECT_NE(output.find("\"generator\": true, \"string\": \"" + expected + "\""), std::string::npos)
            << seconds << " s: " << expected << "\n" << output;
        EXPECT_NE(output.find("\"sequence\": {\"position\": [0, 0, 0]"), std::string::npos) << output;
    }
    // Shows that the loop tested something: were both strings equal, a program that ignored --time
    // would pass too.
    EXPECT_NE(at(*generator, 0.0), at(*generator, 2.0));
}

} // namespace txgeneratorfiles_test

namespace txgeneratorfiles_test {

TEST_F(TXGeneratorFilesTest, UndoingARegionChangeRestoresThePreviousLocale)
{
    QVDocument& document = currentDocument();
    auto* generator = addGenerator<TXNumberGenerator>(document, "Count");
    ASSERT_NE(generator, nullptr);
    generator->setLocale(TSLocale::make("de_DE"));
    // The scene's renders, as the viewer installs them: each abort notes
    // whether running renders were included and the region then in force.
    struct Renders : QVRenderManager {
        using QVRenderManager::QVRenderManager;
        // Only records the call and does not pass it on. An empty region means that no generator
        // is being watched or that it has no region set.
        void abort(bool includeRunning) override
        {
            aborts.emplace_back(includeRunning, seen && seen->getLocale() ? seen->getLocale()->identifier() : std::string());
        }
        TXNumberGenerator* seen = nullptr;
        std::vector<std::pair<bool, std::string>> aborts;
    };
    auto* renders = new Renders(document.getScene());
    renders->seen = generator;
    document.getScene()->setRenderManager(renders);
    // The record holds the region to put in place, not the one now in force. Swap() exchanges the
    // two, so one record serves for both undo and redo.
    TXLocaleUndo undo(document.getScene(), generator->getInstanceID(), "fr_FR");
    // The flag is down outside a swap, so an ordinary change of region is not taken for an undo.
    EXPECT_FALSE(TXLocaleUndo::isSwapping());
    undo.Swap();
    ASSERT_TRUE(generator->getLocale());
    EXPECT_EQ(generator->getLocale()->identifier(), "fr_FR");
    EXPECT_EQ(undo.getLocaleIdentifier(), "de_DE") << "kept for the redo";
    using Abort = std::pair<bool, std::string>;
    // Abort was called once, with false for the running renders, and at that moment the generator
    // already had "fr_FR". Swapping the region after the abort would show "de_DE" here.
    EXPECT_EQ(renders->aborts, (std::vector<Abort>{{false, "fr_FR"}}))
        << "queued renders stopped once the new region stands, the running one left";
    // The second swap is the redo: "de_DE" goes back in, and a second abort joins the first in the
    // list.
    undo.Swap();
    EXPECT_EQ(generator->getLocale()->identifier(), "de_DE");
    EXPECT_EQ(renders->aborts, (std::vector<Abort>{{false, "fr_FR"}, {false, "de_DE"}}));
    // A record naming an object the scene no longer has changes nothing.
    TXLocaleUndo orphan(document.getScene(), 0xFFFFFFF0u, "ja_JP");
    orphan.Swap();
    EXPECT_EQ(generator->getLocale()->identifier(), "de_DE");
    // Nor does one naming a text layer that generates nothing.
    TXTextInput* plain = TXTextInput::create(KWString("Plain"), 0);
    ASSERT_NE(plain, nullptr);
    document.getScene()->addRootNode(plain);
    TXLocaleUndo onText(document.getScene(), plain->getInstanceID(), "ja_JP");
    onText.Swap();
    // An exchange would have left another region in the record. Finding "ja_JP" still there shows
    // that the swap stopped before touching the layer.
    EXPECT_EQ(onText.getLocaleIdentifier(), "ja_JP") << "nothing taken in exchange";
    EXPECT_EQ(generator->getLocale()->identifier(), "de_DE");
    EXPECT_EQ(renders->aborts.size(), 2u) << "no render stopped for a record that changes nothing";
    // The render manager stays with the scene after this test body, so the pointer is cleared lest
    // a later abort look at a generator that is gone.
    renders->seen = nullptr;
}

} // namespace txgeneratorfiles_test

namespace txgeneratorfiles_test {

// The number and date generators take the region back; queued renders stop
// before the document hears of it. A timecode generator has no region, so a
// record naming it neither stops renders nor tells the document.
TEST_F(TXGeneratorFilesTest, UndoingARegionChangeStopsQueuedRendersBeforeTellingTheDocument)
{
    // The test needs a document with a notification manager, so it makes its own and sets it as
    // the current one. _owned keeps it alive, as _current is a plain pointer.
    _owned.push_back(std::make_unique<QVDocument>(true));
    _current = _owned.back().get();
    _app.setCurrentDoc(_current);
    QVDocument& document = *_current;
    QVNotificationManager* manager = document.getNotificationManager();
    ASSERT_NE(manager, nullptr);
    struct Renders : QVRenderManager {
        using QVRenderManager::QVRenderManager;
        // The mask 12 keeps two flags, 4 and 8. Noting them at the moment of the abort shows the
        // order: 0 means that the document had not been told yet.
        void abort(bool includeRunning) override { aborts.emplace_back(includeRunning, manager->getPendingFlags() & 12u); }
        QVNotificationManager* manager = nullptr;
        std::vector<std::pair<bool, std::uint32_t>> aborts; // (running included, document word pending)
    };
    auto* renders = new Renders(document.getScene());
    // The pointer must be set before the scene gets the render manager, since abort() uses it
    // without a check and adding generators may already call it.
    renders->manager = manager;
    document.getScene()->setRenderManager(renders);

    auto* number = addGenerator<TXNumberGenerator>(document, "Count");
    auto* date = addGenerator<TXTimeDateGenerator>(document, "Date");
    auto* timecode = addGenerator<TXTimecodeGenerator>(document, "Timecode");
    ASSERT_TRUE(number && date && timecode);
    number->setLocale(TSLocale::make("de_DE"));
    date->setLocale(TSLocale::make("de_DE"));
    struct Case {
        const char* what;
        TXTextGenerator* generator;
        bool takesRegion;
    };
    // The timecode row is the counter-example: it is given no region above and must come through
    // the swap with nothing changed.
    const Case cases[] = {{"number", number, true}, {"date", date, true}, {"timecode", timecode, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Pending flags from adding the generators or from the row before are delivered first. The
        // list of aborts is emptied after that, so calls made during delivery are not counted
        // either.
        manager->processNotifications();
        renders->aborts.clear();
        TXLocaleUndo undo(document.getScene(), c.generator->getInstanceID(), "fr_FR");
        undo.Swap();
        if (c.takesRegion) {
            ASSERT_TRUE(c.generator->getLocale());
            EXPECT_EQ(c.generator->getLocale()->identifier(), "fr_FR");
            EXPECT_EQ(undo.getLocaleIdentifier(), "de_DE");
            using Abort = std::pair<bool, std::uint32_t>;
            EXPECT_EQ(renders->aborts, (std::vector<Abort>{{false, 0u}})) << "stopped before the document is told";
            // After the swap both flags are pending. Together with the 0 noted by abort(), this
            // places the notice after the stop.
            EXPECT_EQ(manager->getPendingFlags() & 12u, 12u);
        } else {
            // A real exchange would have changed the record's region, so "fr_FR" still in it means
            // the swap was refused as a whole.
            EXPECT_EQ(undo.getLocaleIdentifier(), "fr_FR") << "nothing taken in exchange";
            EXPECT_TRUE(renders->aborts.empty());
            EXPECT_EQ(manager->getPendingFlags() & 12u, 0u);
        }
    }
    // The last notices are delivered while the document and its generators still exist.
    manager->processNotifications();
}

} // namespace txgeneratorfiles_test
