// Importing media into a document: text and unknown files, image sequences,
// the import flags, layer picking; the 32-bit media alert and its
// suppression; the graphics-memory warning's period.

#include "ProjectFileFixture.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QV32BitQuickTimeAlertController.h>
#include <Talvex/Document/QVDocumentImportHooks.h>

#include <footloom/FLClip.h>
#include <footloom/FLLayerDescription.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLTestClip.h>
#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVChannelBase.h>
#include <reelbase/RBPMR.h>
#include <runtime/Log.h>
#include <runtime/UserDefaults.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace qvdocumentimport_test {

constexpr KWUUID kLayerClassID{0xEE6B4918u, 0x387A11D7u, 0xA0210003u, 0x9375D2BAu};

// Time in seconds given out by the now hook. It sits at namespace scope because the hook is a
// lambda without captures.
long gFakeNow = 0;
// File names the text hook was called with, in call order. Shared by all runs in the process, so a
// test clears it before use.
std::vector<std::string> gTextFilesRead;

// Gives each test a scratch folder, empty import hooks and helpers that make media there. Tests
// drive the document through importInto or importFiles, then read the outcome from the scene, the
// document's failure list and the alerts and choices recorded by _interaction.
class DocumentImportTest : public doctest::ProjectFileFixture {
protected:
    // The hooks are static to QVDocument, not held per document, so they are cleared on both sides
    // of a test; otherwise a hook set by one test would act in the next.
    DocumentImportTest() : ProjectFileFixture("plexa-doc-import") { QVDocument::setImportHooks({}); }
    ~DocumentImportTest() override
    {
        QVDocument::setImportHooks({});
        // Registered clips live in the shared media manager and would outlast the test, so each
        // path noted by registerClip is taken out again.
        for (const std::string& url : _registered)
            FLMediaManager::getInstance().unregisterClip(KWURL(KWString(url)));
    }

    /// A 3 x 2 opaque still at path.
    void writeStill(const std::string& path)
    {
        KWBitmap bitmap(3, 2, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
        for (int y = 0; y < 2; ++y) {
            // Rows are addressed one at a time, so padding between them does no harm; each gets 3
            // pixels x 4 bytes = 12 bytes.
            unsigned char* row = bitmap.getRowAddress(y);
            for (int x = 0; x < 3; ++x) {
                const unsigned char red[4] = {255, 0, 0, 255};
                std::memcpy(row + 4 * x, red, 4);
            }
        }
        KWImageIO::writePNG(bitmap, KWURL(KWString(path)));
    }
    void writeText(const std::string& path, const std::string& text)
    {
        // Binary mode keeps the bytes as given on every platform. The stream closes as the method
        // returns, so the file is complete before a test imports it.
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    /// Registers a test clip under a path of the scratch folder.
    std::string registerClip(const std::string& name, bool video, bool audio, std::size_t layers = 0)
    {
        const std::string path = _folder + "/" + name;
        // No file is written at this path: the import has to find the clip through the manager by
        // its URL. The extension in the name therefore says nothing about content; the arguments
        // decide that.
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString(path)));
        // An audio clip has its video taken off explicitly, since the visual-only import must
        // yield no footage for it.
        if (video)
            clip->setVideo(64, 32);
        else
            clip->removeVideo();
        if (layers > 0) {
            std::vector<FLLayerDescription> descriptions(layers);
            // Names count from 1, so two layers are called "layer 1" and "layer 2". With layers at
            // 0 the clip is left without any descriptions.
            for (std::size_t i = 0; i < layers; ++i) {
                descriptions[i].name = "layer " + std::to_string(i + 1);
                descriptions[i].width = 64;
                descriptions[i].height = 32;
            }
            clip->setLayers(descriptions);
        }
        if (audio) {
            FLTestClip::AudioTrack track;
            track.channels.push_back({"L", 0});
            track.sampleCount = 48000;
            clip->setAudioTracks({track});
        }
        FLMediaManager::getInstance().registerClip(KWURL(KWString(path)), clip);
        // Remembered for the destructor, which unregisters by the same path.
        _registered.push_back(path);
        return path;
    }
    static std::size_t footageCount(QVDocument& document)
    {
        std::size_t count = 0;
        QVScene* scene = document.getScene();
        for (auto it = scene->begin_t<QVFootage>(); it != scene->end_t<QVFootage>(); ++it)
            ++count;
        return count;
    }
    // Fixes every argument but the paths and flags, so that cases differ in those two alone.
    static void importInto(QVDocument& document, const std::vector<std::string>& paths, std::uint32_t flags)
    {
        document.import(paths, nullptr, KWVector2<float>(0.0f, 0.0f), true, flags, kCMTimeZero, nullptr);
    }
    // Keeps the order in which the document lists its failures, which the tests compare with the
    // order of the paths passed in.
    static std::vector<std::string> failedNames(const QVDocument& document)
    {
        std::vector<std::string> names;
        for (const QVDocument::ImportFailure& failure : document.getLastImportFailures())
            names.push_back(failure.fileName.toUTF8());
        return names;
    }

    std::vector<std::string> _registered;
};

// Imports the same three files twice, first without and then with a text hook, so that a
// difference in outcome comes from the hook. The mixed-case extensions TXT and Rtf check that case
// is ignored.
TEST_F(DocumentImportTest, TextFilesNeedTheTextFrameworkAndOtherFilesAReader)
{
    writeText(_folder + "/notes.TXT", "hello");
    writeText(_folder + "/letter.doc", "not media");
    writeText(_folder + "/story.Rtf", "{\\rtf1 hi}");
    const std::vector<std::string> paths = {_folder + "/notes.TXT", _folder + "/letter.doc", _folder + "/story.Rtf"};

    // Without the text framework every one fails, text files naming why.
    {
        QVDocument document(false);
        importInto(document, paths, QVDocument::kImportVisualAndAudio);
        EXPECT_EQ(failedNames(document), (std::vector<std::string>{"notes.TXT", "letter.doc", "story.Rtf"}));
        // The reason for a text file mentions "text", while the one for letter.doc must be present
        // but must not, so that the two kinds of failure stay distinguishable.
        EXPECT_NE(document.getLastImportFailures()[0].reason.toUTF8().find("text"), std::string::npos);
        EXPECT_FALSE(document.getLastImportFailures()[1].reason.empty());
        EXPECT_EQ(document.getLastImportFailures()[1].reason.toUTF8().find("text"), std::string::npos);
        // Three failures share a single alert instead of raising one each.
        ASSERT_EQ(_interaction.alerts().size(), 1u);
        EXPECT_NE(_interaction.alerts()[0].informativeText.find("letter.doc"), std::string::npos);
        EXPECT_EQ(footageCount(document), 0u);
    }

    // With it, text files whatever the case of their extension become text
    // layers; the Word file still has no reader.
    QVDocumentImportHooks hooks;
    // Stands in for the text framework: it notes the bare file name and returns a new node under a
    // fresh identifier. It needs theApp to be set while the import runs.
    hooks.createTextInputNode = [](const KWString& name, const std::string& path) -> QVSceneNode* {
        gTextFilesRead.push_back(std::filesystem::path(path).filename().string());
        return theApp->createSceneNode(kLayerClassID, name, QVChannelBase::nextID());
    };
    QVDocument::setImportHooks(hooks);
    gTextFilesRead.clear();
    QVDocument document(false);
    importInto(document, paths, QVDocument::kImportVisualAndAudio);
    EXPECT_EQ(gTextFilesRead, (std::vector<std::string>{"notes.TXT", "story.Rtf"}));
    EXPECT_EQ(failedNames(document), (std::vector<std::string>{"letter.doc"}));
    // The interaction keeps alerts for the whole test, so the first import's alert is still at
    // index 0 and this import's is at index 1.
    ASSERT_EQ(_interaction.alerts().size(), 2u);
    EXPECT_NE(_interaction.alerts()[1].informativeText.find("letter.doc"), std::string::npos);
    EXPECT_EQ(_interaction.alerts()[1].informativeText.find("notes.TXT"), std::string::npos);
}

// Runs the search first through whole imports, then directly through getAllSequences, which shows
// the expanded list of paths before any footage is made.
TEST_F(DocumentImportTest, AnImageSequenceBecomesOneFootageItemUnlessSearchIsOff)
{
    std::vector<std::string> frames;
    for (int i = 1; i <= 3; ++i) {
        // Gives shot001.png to shot003.png; the fixed "00" keeps the number three digits wide for
        // i below 10.
        frames.push_back(_folder + "/shot00" + std::to_string(i) + ".png");
        writeStill(frames.back());
    }
    // Past a gap in the numbering: a still of its own.
    const std::string apart = _folder + "/shot005.png";
    // Number 4 is absent, so 005 does not continue the run 001 to 003.
    writeStill(apart);
    writeStill(_folder + "/other.png");

    using Footage = std::vector<std::pair<std::string, std::uint64_t>>; // file or pattern, frames; by name
    // Footage lists pairs of name and frame count. A sequence is expected as one entry with a
    // bracketed range and the sum of its frames, a still as its own name with 1.
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        std::uint32_t flags;
        Footage footage;
    };
    const std::uint32_t search = QVDocument::kImportVisualAndAudio;
    const std::uint32_t noSearch = QVDocument::kImportVisualAndAudio | QVDocument::kImportNoSequenceSearch;
    // Each case gets a new document, so counts do not add up. A lone shot002.png stays a still
    // although its neighbours are on disk: import groups the files it was given, whereas
    // getAllSequences below also picks up neighbours from the folder.
    const Case cases[] = {
        {"three frames, search on", frames, search, {{"shot[001-003].png", 3}}},
        {"three frames, search off", frames, noSearch, {{"shot001.png", 1}, {"shot002.png", 1}, {"shot003.png", 1}}},
        {"a later frame first", {frames[2], frames[0], frames[1]}, search, {{"shot[001-003].png", 3}}},
        {"a frame past the gap stays apart", {frames[0], frames[1], frames[2], apart}, search,
         {{"shot005.png", 1}, {"shot[001-003].png", 3}}},
        {"one frame alone is a still", {frames[1]}, search, {{"shot002.png", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVDocument document(false);
        importInto(document, c.paths, c.flags);
        Footage made;
        QVScene* scene = document.getScene();
        for (auto it = scene->begin_t<QVFootage>(); it != scene->end_t<QVFootage>(); ++it) {
            // An item without a clip counts as 0 frames, which matches no expected entry and so
            // fails the comparison instead of crashing.
            made.emplace_back((*it)->getURL().getFilename().toUTF8(),
                              (*it)->getClip() ? (*it)->getClip()->getFrameCount() : 0);
            EXPECT_EQ((*it)->getName().toUTF8(), made.back().first);
        }
        // Sorting makes the result independent of scene order. In byte order '0' comes before '[',
        // which is why "shot005.png" is expected ahead of "shot[001-003].png".
        std::sort(made.begin(), made.end());
        EXPECT_EQ(made, c.footage);
        EXPECT_TRUE(document.getLastImportFailures().empty());
    }

    // A still beside the sequence stays on its own; a sequence named twice is
    // taken once; a frame past a gap in the numbering is not taken with it;
    // files without reader go.
    writeText(_folder + "/readme.doc", "x");
    const std::vector<std::string> expanded = QVDocument::getAllSequences(
        {frames[1], _folder + "/other.png", frames[0], _folder + "/readme.doc"});
    // The middle frame named first brings in all three frames, in number order and at its place in
    // the list; other.png follows, the repeated mention through frames[0] adds nothing, and
    // readme.doc is dropped.
    EXPECT_EQ(expanded, (std::vector<std::string>{frames[0], frames[1], frames[2], _folder + "/other.png"}));
    EXPECT_EQ(QVDocument::getAllSequences({apart}), (std::vector<std::string>{apart}));
}

// Pairs a video-only and an audio-only clip with each flag value. kImportVisual and kImportAudio
// let through just their own kind, the other two values both kinds.
TEST_F(DocumentImportTest, FlagsChooseWhichClipsAreImported)
{
    const std::string video = registerClip("video.mov", true, false);
    const std::string audio = registerClip("audio.wav", false, true);
    struct Case {
        std::uint32_t flags;
        // Points at one of the two local strings, which have to outlive the table.
        const std::string* path;
        std::size_t footage;
    };
    const Case cases[] = {
        {QVDocument::kImportVisual, &video, 1},         {QVDocument::kImportVisual, &audio, 0},
        {QVDocument::kImportAudio, &video, 0},          {QVDocument::kImportAudio, &audio, 1},
        {QVDocument::kImportAddItem, &video, 1},        {QVDocument::kImportAddItem, &audio, 1},
        {QVDocument::kImportVisualAndAudio, &video, 1}, {QVDocument::kImportVisualAndAudio, &audio, 1},
    };
    for (const Case& c : cases) {
        QVDocument document(false);
        importInto(document, {*c.path}, c.flags);
        EXPECT_EQ(footageCount(document), c.footage) << "flags " << c.flags << " " << *c.path;
        // A clip the flags leave out is skipped silently; it must not be reported as a failed
        // import.
        EXPECT_TRUE(document.getLastImportFailures().empty());
    }
}

// A file with layers makes the import ask which to take. With no choice queued the scripted
// interaction acts as a cancel: the question is recorded, no footage is made, and that does not
// count as a failure.
TEST_F(DocumentImportTest, ALayeredFileAsksForItsLayerAndCancellingDropsIt)
{
    const std::string layered = registerClip("layers.psd", true, false, 2);
    {
        QVDocument document(false);
        importInto(document, {layered}, QVDocument::kImportVisualAndAudio);
        ASSERT_EQ(_interaction.choicesShown().size(), 1u);
        EXPECT_EQ(_interaction.choicesShown()[0].items.size(), 4u); // merged, all, two layers
        EXPECT_EQ(footageCount(document), 0u);
        EXPECT_TRUE(document.getLastImportFailures().empty());
    }
    // Queued before the import, because the question is answered while the import runs.
    _interaction.queueChoice(1);
    QVDocument document(false);
    importInto(document, {layered}, QVDocument::kImportVisualAndAudio);
    EXPECT_EQ(footageCount(document), 1u);
    // Audio only: nobody is asked.
    importInto(document, {layered}, QVDocument::kImportAudio);
    // Two questions in all: one for the cancelled import and one for the answered one. The
    // audio-only import into the same document adds none.
    EXPECT_EQ(_interaction.choicesShown().size(), 2u);
}

// Covers the controller by itself, then the import and load paths with the alert suppressed, then
// both again with it allowed. Alert counts run on through the whole test.
TEST_F(DocumentImportTest, The32BitMediaAlertHonoursItsSuppression)
{
    QVDocumentImportHooks hooks;
    // Claims that any footage needs 32-bit media, so an ordinary PNG is enough to reach the alert.
    hooks.requires32BitMedia = [](const QVFootage&) { return true; };
    QVDocument::setImportHooks(hooks);
    writeStill(_folder + "/still.png");
    rt::UserDefaults& defaults = _preferences.store().userDefaults();

    // Learn more leaves the alert up; the box ticked suppresses it.
    _interaction.queueAnswer(rt::kAlertSecondButton);
    // Answers and box states are used up in step: the first showing gets the second button with
    // the box clear, the second gets the first button with the box ticked. Hence one Learn more
    // and two alerts from a single runModal.
    _interaction.queueAnswer(rt::kAlertFirstButton);
    _interaction.queueCheckBoxState(false);
    _interaction.queueCheckBoxState(true);
    QV32BitQuickTimeAlertController controller;
    controller.setFileNames({"a.mov", "b.mov"});
    controller.runModal();
    EXPECT_EQ(controller.learnMoreCount(), 1);
    ASSERT_EQ(_interaction.alerts().size(), 2u);
    EXPECT_EQ(_interaction.alerts()[0].buttons.size(), 2u);
    EXPECT_EQ(_interaction.alerts()[0].style, rt::Alert::Style::critical);
    // One row per file name given to the controller.
    EXPECT_EQ(controller.numberOfRows(), 2u);
    EXPECT_TRUE(defaults.boolForKey(QVDocument::k32BitMediaAlertSuppressionKey));

    // Suppressed: neither the import nor the load shows anything.
    QVDocument document(false);
    importInto(document, {_folder + "/still.png"}, QVDocument::kImportVisualAndAudio);
    EXPECT_EQ(footageCount(document), 1u);
    // Loading checks the footage already in the scene, so the import above has to come first for
    // there to be something to warn about.
    document.postLoad();
    EXPECT_TRUE(document.isReady());
    // Still the two alerts from the controller, so neither path added one.
    EXPECT_EQ(_interaction.alerts().size(), 2u);

    // Not suppressed: each path shows it once.
    defaults.setBool(QVDocument::k32BitMediaAlertSuppressionKey, false);
    QVDocument other(false);
    importInto(other, {_folder + "/still.png"}, QVDocument::kImportVisualAndAudio);
    EXPECT_EQ(_interaction.alerts().size(), 3u);
    other.postLoad();
    other.postLoad();
    // The import raised the count from 2 to 3 and the two postLoad calls together only to 4: a
    // second postLoad on the same document does not repeat the alert.
    EXPECT_EQ(_interaction.alerts().size(), 4u);
}

// Feeds checkForSupportedConfig a scripted clock and a configuration that falls short, and watches
// whether the alert count grows at each step.
TEST_F(DocumentImportTest, TheGraphicsMemoryWarningComesAtMostOnceAPeriod)
{
    QVDocumentImportHooks hooks;
    hooks.meetsRecommendedConfig = [](const QVDocument&) { return false; };
    hooks.now = [] { return gFakeNow; };
    QVDocument::setImportHooks(hooks);
    QVDocument document(false);
    struct Step {
        long now;
        bool shown;
    };
    const long start = 1'800'000'000;
    // A warning returns once more than 86400 seconds, one day, have passed since the last one
    // shown: 86400 is too early, 86401 is enough. The period runs from the last warning, not the
    // last check; otherwise the check at start + 1 would leave just 86400 at the fourth step and
    // hide it. A clock set back shows it again.
    const Step steps[] = {
        {start, true},
        {start + 1, false},
        {start + 86400, false},
        {start + 86401, true},
        {start + 86401 + 86400, false},
        {start + 2 * 86401, true},
        {start, true},  // the clock went back
    };
    std::size_t alerts = 0;
    for (const Step& step : steps) {
        gFakeNow = step.now;
        document.checkForSupportedConfig();
        // Compares with the total after the previous step, as alerts accumulate over the loop.
        const bool shown = _interaction.alerts().size() > alerts;
        alerts = _interaction.alerts().size();
        EXPECT_EQ(shown, step.shown) << "at " << step.now - start;
        if (shown) {
            EXPECT_EQ(_interaction.alerts().back().style, rt::Alert::Style::critical);
        }
    }
    // Enough graphics memory: never.
    hooks.meetsRecommendedConfig = [](const QVDocument&) { return true; };
    QVDocument::setImportHooks(hooks);
    // Far beyond the period counted from the last warning at start, so the silence can only come
    // from the sufficient configuration.
    gFakeNow = start + 10 * 86401;
    document.checkForSupportedConfig();
    EXPECT_EQ(_interaction.alerts().size(), alerts);
}

// The answer the panel hook hands back, set by the test before each importFiles. Global, like the
// list of panels, because the hook captures nothing.
QVImportOpenPanelResult gPanelResult;
std::vector<QVImportOpenPanel> gPanels;

// Follows two settings through three panels on one document: the folder the next panel opens in,
// and the NSNavLastRootDirectory default, which receives the folder the current panel was opened
// in.
TEST_F(DocumentImportTest, ImportFilesRemembersThePanelsFolderWhetherOrNotConfirmed)
{
    std::vector<std::string> frames;
    for (int i = 1; i <= 3; ++i) {
        frames.push_back(_folder + "/take" + std::to_string(i) + ".png");
        writeStill(frames.back());
    }
    QVDocumentImportHooks hooks;
    hooks.runOpenPanel = [](const QVImportOpenPanel& panel) {
        gPanels.push_back(panel);
        return gPanelResult;
    };
    QVDocument::setImportHooks(hooks);
    // Emptied first, since the test counts the panels and reads the first one.
    gPanels.clear();
    _preferences.store().setLastNavigatedImportDirectory(KWString("/nowhere/start"));

    // Confirmed with sequence search: one frame chosen, the whole sequence
    // imported as one item.
    gPanelResult = {};
    gPanelResult.ok = true;
    // Only the middle frame is chosen. The reset result leaves sequence search on, so take1 to
    // take3 are brought in as a single item.
    gPanelResult.paths = {frames[1]};
    gPanelResult.finalDirectory = _folder + "/";
    QVDocument document(false);
    document.importFiles(QVDocument::kImportVisualAndAudio);
    ASSERT_EQ(gPanels.size(), 1u);
    EXPECT_EQ(gPanels[0].directory, "/nowhere/start");
    EXPECT_TRUE(gPanels[0].allowsMultipleSelection);
    EXPECT_EQ(footageCount(document), 1u);
    // The panel reported the folder with a trailing slash; it is stored without one.
    EXPECT_EQ(_preferences.store().getLastNavigatedImportDirectory().toUTF8(), _folder);
    EXPECT_EQ(_preferences.store().userDefaults().stringForKey("NSNavLastRootDirectory").value_or(""), "/nowhere/start");

    // Search off: every chosen file is its own item.
    gPanelResult.paths = frames;
    gPanelResult.doSequenceSearch = false;
    document.importFiles(QVDocument::kImportVisualAndAudio);
    // The one sequence item from before plus three separate stills make 4.
    EXPECT_EQ(footageCount(document), 4u);

    // Cancelled: nothing imported, the folder still remembered.
    gPanelResult = {};
    // The reset leaves ok false and the path list empty, which is what a cancelled panel looks
    // like; only the final folder is filled in.
    gPanelResult.finalDirectory = "/elsewhere";
    document.importFiles(QVDocument::kImportVisualAndAudio);
    EXPECT_EQ(footageCount(document), 4u);
    EXPECT_EQ(_preferences.store().getLastNavigatedImportDirectory().toUTF8(), "/elsewhere");
    // The folder this panel opened in, remembered from the previous import, while the stored
    // import folder has already moved on to /elsewhere.
    EXPECT_EQ(_preferences.store().userDefaults().stringForKey("NSNavLastRootDirectory").value_or(""), _folder);
}

// Checks that postLoad logs one timing line when RBPMR is enabled and none when it is not, and
// that the document becomes ready either way.
TEST_F(DocumentImportTest, FinishingALoadedProjectIsTimed)
{
    // The switch is global, so its state is saved here and put back at the end for the tests that
    // follow.
    const bool wasEnabled = RBPMR::isEnabled();
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        RBPMR::setEnabled(enabled);
        // Starts capturing before postLoad runs and is made anew in each round, so lines of the
        // enabled round are not counted in the disabled one.
        rt::LogCapture log;
        QVDocument document(false);
        document.postLoad();
        std::size_t reports = 0;
        // A line counts when it begins with the fixed label and ends with " milliseconds", which
        // is 13 characters with its leading space. The time between them varies from run to run
        // and is not checked.
        for (const std::string& line : log.messages())
            if (line.rfind("PMR [Plexa Effect] QVApplication::postLoad: ", 0) == 0 &&
                line.size() > 13 && line.compare(line.size() - 13, 13, " milliseconds") == 0)
                ++reports;
        EXPECT_EQ(reports, enabled ? 1u : 0u);
        EXPECT_TRUE(document.isReady());
    }
    RBPMR::setEnabled(wasEnabled);
}

} // namespace qvdocumentimport_test
