// The save-as-template sheet: the collection and theme menus, the template
// folders (user collection, system mirror, theme), refused names, Replace
// (and a failing save that puts the old files back), the poster sizes and
// the time they show, undo registration, and the batch mode's version-control
// argument lists.

#include "LayerDocumentFixture.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Document/QVSaveManager.h>
#include <Talvex/Library/TMCollection.h>
#include <Talvex/Library/TMManager.h>
#include <Talvex/Library/TMTheme.h>
#include <Talvex/UI/QVSaveAsTemplateController.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGTextField.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWURL.h>
#include <ui/Menu.h>

#include <runtime/Interaction.h>
#include <runtime/Locations.h>
#include <runtime/VolumeSpace.h>
#include <runtime/UndoManager.h>

#include <cmtime/CMTime.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

/// A document whose writes fail, as on a full or read-only disk.
class FailingWriteDocument : public QVObjCDocument {
public:
    // Fails without touching the target path, so whatever the test later finds on disk was left or
    // put back by the controller, not by a half-finished write.
    bool writeSafelyToURL(const std::string&, const std::string&, rt::SaveOperation, std::string* error) override
    {
        if (error)
            *error = "the disk refuses";
        return false;
    }
};

class SaveAsTemplateTest : public layerdoc::LayerDocumentFixture {
protected:
    // The base fixture goes first because it supplies the document and scene used below. The
    // folders exist before the manager is built on them, and the manager, answers and document are
    // then registered globally as raw pointers, which TearDown has to clear again.
    void SetUp() override
    {
        LayerDocumentFixture::SetUp();
        // The process ID keeps test processes running side by side out of each other's folders;
        // the removal that follows clears what an earlier process with the same ID may have left.
        root = fs::temp_directory_path() / ("plexa-save-template-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "system/Compositions.localized/Basics.localized");
        fs::create_directories(root / "user/Compositions.localized/Mine");
        fs::create_directories(root / "user/Titles.localized/Lowers");
        manager = std::make_unique<TMManager>(
            TMManager::Roots{(root / "system").string(), "", (root / "user").string() + "/"});
        manager->addTheme(std::make_shared<TMTheme>("Sport", false));
        QVSaveAsTemplateController::setTemplateManager(manager.get());
        rt::Interaction::install(&answers);
        QVSaveManager::sharedInstance().setDoc(objc.get());
        provideFrames(*objc);
        // 300 frames at 30 per second make a 10-second scene starting at zero.
        scene().setTimeRange(KWTimeRange{kCMTimeZero, CMTimeMake(300, 30)});
    }
    // The global pointers are cleared before the objects behind them go away. The version-control
    // launcher is cleared here too, because a test's launcher refers to a local variable of that
    // test.
    void TearDown() override
    {
        rt::Interaction::install(nullptr);
        QVSaveAsTemplateController::setTemplateManager(nullptr);
        QVSaveAsTemplateController::setVersionControlLauncher(nullptr);
        QVSaveManager::sharedInstance().setDoc(nullptr);
        manager.reset();
        fs::remove_all(root);
        LayerDocumentFixture::TearDown();
    }
    /// Frames of width × height; each render records the scene's time.
    void provideFrames(QVObjCDocument& doc)
    {
        // The frame size and aspect are read from the fixture at each render, so a test can change
        // them after SetUp and the next poster uses the new values. A provider belongs to one
        // document: a test that replaces the document must call this again.
        doc.renderedImageProvider = [this](QVObjCDocument& d, double* aspect) -> std::shared_ptr<KWBitmap> {
            // Recorded before the empty-picture check, so a render that yields no bitmap is
            // counted as well.
            renderedAt.push_back(CMTimeGetSeconds(d.getDocument()->getScene()->getCurrentTime()));
            if (aspect)
                *aspect = frameAspect;
            if (frameWidth == 0)
                return nullptr;
            return std::make_shared<KWBitmap>(frameWidth, frameHeight, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
        };
    }
    // Acts like a user's choice: selecting an item alone would not tell the controller, so the
    // action is sent too. Titles are compared exactly and the first match wins; −1 means that
    // there is no such item and nothing was sent.
    static int selectByTitle(WGPopUpButton& popUp, const std::string& title)
    {
        for (int i = 0; i < popUp.numberOfItems(); ++i)
            if (popUp.itemAtIndex(i)->title() == title) {
                popUp.selectItemAtIndex(i);
                popUp.sendAction();
                return i;
            }
        return -1;
    }
    static std::vector<std::string> titles(const WGPopUpButton& popUp)
    {
        std::vector<std::string> out;
        for (int i = 0; i < popUp.numberOfItems(); ++i)
            out.push_back(popUp.itemAtIndex(i)->isSeparator() ? "-" : popUp.itemAtIndex(i)->title());
        return out;
    }
    // A missing file and an unreadable one both give {0, 0}, so a test can compare sizes without
    // checking for the file first.
    static std::pair<int, int> pngSize(const fs::path& file)
    {
        if (!fs::exists(file))
            return {0, 0};
        const std::shared_ptr<KWBitmap> picture = KWImageIO::readPNG(KWURL(KWString(file.string())));
        return picture ? std::pair<int, int>{picture->getWidth(), picture->getHeight()} : std::pair<int, int>{0, 0};
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the caller goes on.
    static void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }
    // A missing file reads as an empty string, so comparing with the old text checks that the file
    // exists as well as what it holds.
    static std::string read(const fs::path& file)
    {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path root;
    std::unique_ptr<TMManager> manager;
    rt::ScriptedInteraction answers;
    // The default frame has the same 16:9 shape as both poster boxes: the small poster is exactly
    // half of it, 192 × 108, and the large box is bigger than the frame.
    int frameWidth = 384, frameHeight = 216;
    double frameAspect = 1;
    std::vector<double> renderedAt;
};

} // namespace

TEST_F(SaveAsTemplateTest, TheSheetListsTheKindsCollectionsAndThemes)
{
    QVSaveAsTemplateController sheet(objc.get());
    ASSERT_NE(sheet.contentView(), nullptr);
    EXPECT_EQ(sheet._categoryType, QVSaveAsTemplateController::kCategoryComposition);
    EXPECT_FALSE(sheet._publishRLTGeneratorButton->isHidden());
    EXPECT_EQ(sheet._nameTextField->stringValue(), "New Template");
    const std::vector<std::string> categories = titles(*sheet._categoryPopUp);
    // Two collections, one from the system folder and one from the user folder, then the separator
    // and the item that makes a new one.
    ASSERT_EQ(categories.size(), 4u);
    EXPECT_EQ(categories[2], "-");
    EXPECT_EQ(categories[3], "New Category…");
    ASSERT_NE(sheet._category, nullptr);
    EXPECT_EQ(sheet._category->title(), categories[0]);
    EXPECT_TRUE(sheet._saveButton->isEnabled());
    EXPECT_EQ(sheet._saveKeyEquivalent, "\r");
    // The last title ends in three full stops, whereas the category menu uses the single ellipsis
    // character; lookups by title need the exact form.
    EXPECT_EQ(titles(*sheet._themePopUp), (std::vector<std::string>{"No Theme", "-", "Sport", "-", "New Theme..."}));
    EXPECT_EQ(sheet._informativeText->stringValue(),
              "The composition is saved into the chosen category of the template browser.");

    // A generator lists the generators' collections: none here, so nothing
    // can be saved until one is made.
    sheet._publishRLTGeneratorButton->setState(WGButton::kOnState);
    // The handler is called by hand in place of a click, so the button's state has to be set
    // before it: the handler switches the sheet according to that state.
    sheet.didSelectPublishAsRLTGenButton();
    EXPECT_EQ(sheet._categoryType, QVSaveAsTemplateController::kCategoryGenerator);
    EXPECT_EQ(sheet._category, nullptr);
    EXPECT_FALSE(sheet._saveButton->isEnabled());
    EXPECT_EQ(sheet._saveKeyEquivalent, "");
    // Stands in for the panel that asks for a name. It gets the sheet's category type and creates
    // the collection under that type's header, so the new entry belongs to the generators' list.
    QVSaveAsTemplateController::setNewCollectionPanel([this](std::int32_t type) {
        return manager->newCollectionWithName("Gens", manager->collectionHeaderOfType(type));
    });
    selectByTitle(*sheet._categoryPopUp, "New Category…");
    // The panel hook is static and refers to this fixture, so it is removed as soon as it has been
    // used.
    QVSaveAsTemplateController::setNewCollectionPanel(nullptr);
    ASSERT_NE(sheet._category, nullptr);
    EXPECT_EQ(sheet._category->title(), "Gens");
    EXPECT_TRUE(sheet._saveButton->isEnabled());

    // A title's sheet: the titles' collection, no generator switch.
    objc->getDocument()->setDocumentType(kQVDocumentTypeTitle);
    // The document type is set before this sheet is built, since the sheet chooses its category
    // and hides the generator switch while it is being constructed.
    QVSaveAsTemplateController title(objc.get());
    EXPECT_EQ(title._categoryType, QVSaveAsTemplateController::kCategoryTitle);
    EXPECT_TRUE(title._publishRLTGeneratorButton->isHidden());
    EXPECT_EQ(titles(*title._categoryPopUp)[0], "Lowers");
}

TEST_F(SaveAsTemplateTest, SavesIntoTheTemplateFolderOrRefusesTheName)
{
    // One save attempt: what is picked in the two menus, the typed name, and either the folder
    // that must appear or a refusal.
    struct Row {
        const char* collection;
        const char* theme; // "" none
        const char* name;
        bool saved;
        const char* folder; // below the root
    };
    const Row rows[] = {
        {"Mine", "", "Intro", true, "user/Compositions.localized/Mine/Intro"},
        {"Mine", "Sport", "Lower Third", true, "user/Compositions.localized/Mine/Sport/Lower Third"},
        // A system collection is saved into the user folder that mirrors it.
        {"Basics", "", "Opener", true, "user/Compositions.localized/Basics.localized/Opener"},
        // The name names a folder: ".." and "a/b" would leave the collection.
        {"Mine", "", "..", false, ""},
        {"Mine", "", "a/b", false, ""},
        {"Mine", "", "", false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a new sheet but shares the document. A row without a theme that follows
        // the Sport row therefore also checks that the document's theme is emptied again.
        QVSaveAsTemplateController sheet(objc.get());
        ASSERT_GE(selectByTitle(*sheet._categoryPopUp, row.collection), 0);
        ASSERT_GE(selectByTitle(*sheet._themePopUp, *row.theme ? row.theme : "No Theme"), 0);
        sheet._nameTextField->setStringValue(row.name);
        // Alerts pile up over the rows, so a refusal is recognised by exactly one more alert than
        // before.
        const std::size_t alertsBefore = answers.alerts().size();
        // 1 is the sheet's Save result; 0, used at the end of this test, is Cancel.
        EXPECT_EQ(sheet.didEndSheet(1), row.saved);
        if (!row.saved) {
            ASSERT_EQ(answers.alerts().size(), alertsBefore + 1);
            EXPECT_EQ(answers.alerts().back().style, rt::Alert::Style::critical);
            // These are places where a name taken literally would land: \"..\" below Mine resolves
            // to the Compositions folder, so its small.png would appear there, and \"a/b\" would
            // create a folder named a inside Mine.
            EXPECT_FALSE(fs::exists(root / "user/Compositions.localized/plxn"));
            EXPECT_FALSE(fs::exists(root / "user/Compositions.localized/Mine/a"));
            EXPECT_FALSE(fs::exists(root / "user/Compositions.localized/small.png"));
            continue;
        }
        const fs::path folder = root / row.folder;
        EXPECT_TRUE(fs::is_regular_file(folder / (std::string(row.name) + ".plxn")));
        // The media folder is part of a saved template even when the project has no media to copy.
        EXPECT_TRUE(fs::is_directory(folder / "Media"));
        EXPECT_EQ(pngSize(folder / "small.png"), (std::pair<int, int>{192, 108}));
        // 384 × 216 already fits 640 × 360: kept.
        EXPECT_EQ(pngSize(folder / "large.png"), (std::pair<int, int>{384, 216}));
        EXPECT_EQ(objc->getDocument()->getTheme().toUTF8(), row.theme);
        EXPECT_TRUE(objc->saveTemplateRan());
    }
    // The user collection lists its new templates.
    const std::shared_ptr<TMCollection> mine = manager->collections(3, false, true).front();
    // The templates were written straight to disk, so the collection has to scan its folder before
    // it can count them. It finds two: Intro, and Lower Third one level deeper in the theme's
    // folder. Opener went to the mirror of Basics and is not counted here.
    mine->scan();
    EXPECT_EQ(mine->numDocuments(), 2u);
    // Cancel does nothing.
    QVSaveAsTemplateController cancelled(objc.get());
    // The name is a valid one, so the Cancel result is the sole reason that nothing is saved.
    cancelled._nameTextField->setStringValue("Never");
    EXPECT_FALSE(cancelled.didEndSheet(0));
    EXPECT_FALSE(fs::exists(root / "user/Compositions.localized/Mine/Never"));
}

TEST_F(SaveAsTemplateTest, ReplaceAsksAndAFailedSavePutsTheOldTemplateBack)
{
    const fs::path folder = root / "user/Compositions.localized/Mine/Intro";
    // The old template is given all four kinds of file that a save may replace, each with its own
    // text, so that a file restored under the wrong name would show.
    fs::create_directories(folder);
    write(folder / "Intro.plxn", "old project");
    write(folder / "small.png", "old small");
    write(folder / "large.png", "old large");
    write(folder / "Intro.mov", "old movie");

    // Cancel in the replace alert: nothing changes.
    {
        QVSaveAsTemplateController sheet(objc.get());
        selectByTitle(*sheet._categoryPopUp, "Mine");
        sheet._nameTextField->setStringValue("Intro");
        // The alert is answered from a queue while the sheet is ending, so the answer has to be
        // queued before didEndSheet is called. The second button is Cancel, the first is Replace.
        answers.queueAnswer(rt::kAlertSecondButton);
        EXPECT_FALSE(sheet.didEndSheet(1));
        ASSERT_FALSE(answers.alerts().empty());
        EXPECT_EQ(answers.alerts().back().message, "The file “Intro.plxn” already exists. Do you want to replace it?");
        EXPECT_EQ(answers.alerts().back().buttons, (std::vector<std::string>{"Replace", "Cancel"}));
        EXPECT_EQ(read(folder / "Intro.plxn"), "old project");
    }
    // Replace with a save that fails: the old files are back, the project
    // type is what it was.
    {
        // This replaces the fixture's document, so the save manager must be pointed at the new one
        // and the frame provider installed again before a sheet is built on it.
        objc = std::make_unique<FailingWriteDocument>();
        QVSaveManager::sharedInstance().setDoc(objc.get());
        provideFrames(*objc);
        QVSaveAsTemplateController sheet(objc.get());
        selectByTitle(*sheet._categoryPopUp, "Mine");
        sheet._nameTextField->setStringValue("Intro");
        // The switch stays on while the category is set back to compositions by hand. The save is
        // thus asked to publish a generator into Mine, which gives the failed save a document type
        // to restore.
        sheet._publishRLTGeneratorButton->setState(WGButton::kOnState);
        // (the generator switch moves the sheet to the generators; back to Mine)
        sheet._categoryType = QVSaveAsTemplateController::kCategoryComposition;
        // Setting the category type does not rebuild the menu; without the reload, Mine could not
        // be picked from it.
        sheet.reloadCollectionPopUp();
        selectByTitle(*sheet._categoryPopUp, "Mine");
        answers.queueAnswer(rt::kAlertFirstButton);
        EXPECT_FALSE(sheet.didEndSheet(1));
        EXPECT_EQ(objc->getDocument()->getDocumentType(), kQVDocumentTypeComposition);
        EXPECT_EQ(read(folder / "Intro.plxn"), "old project");
        EXPECT_EQ(read(folder / "small.png"), "old small");
        EXPECT_EQ(read(folder / "large.png"), "old large");
        EXPECT_EQ(read(folder / "Intro.mov"), "old movie");
        // Counting the entries catches files left over from the save under any name, such as old
        // files set aside and not moved back.
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
            ++entries;
        EXPECT_EQ(entries, 5u); // the four files and the media folder
    }
    // Replace that succeeds: new files, nothing left aside.
    {
        // An ordinary document, whose writes succeed, saves over the same old files that the
        // failed attempt restored.
        objc = std::make_unique<QVObjCDocument>();
        QVSaveManager::sharedInstance().setDoc(objc.get());
        provideFrames(*objc);
        QVSaveAsTemplateController sheet(objc.get());
        selectByTitle(*sheet._categoryPopUp, "Mine");
        sheet._nameTextField->setStringValue("Intro");
        answers.queueAnswer(rt::kAlertFirstButton);
        EXPECT_TRUE(sheet.didEndSheet(1));
        // The project text must have changed, and the small poster must now be a real picture
        // instead of the placeholder text.
        EXPECT_NE(read(folder / "Intro.plxn"), "old project");
        EXPECT_EQ(pngSize(folder / "small.png"), (std::pair<int, int>{192, 108}));
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_EQ(entry.path().string().find(".replaced-by-save"), std::string::npos) << entry.path();
    }
}

// The room is measured on the volume of the template's folder; when that
// cannot be measured, on the volume of the user's movies folder. It is
// enough only when the media are strictly smaller than the free room;
// otherwise a beep and a critical alert answer no.
TEST_F(SaveAsTemplateTest, TheRoomIsMeasuredWhereTheTemplateGoesOrElseInTheMoviesFolder)
{
    // The provider below tells the two places apart by comparing whole path strings, so both are
    // kept exactly as the controller is expected to ask for them.
    const std::string folder = (root / "user/Titles.localized/Lowers").string();
    const std::string movies = rt::Locations::videosFolder();
    // An empty optional means that the volume can't be measured, which differs from a measured
    // zero. The asked list holds the expected queries in order, so it also shows when the second
    // place must not be consulted.
    struct Case {
        const char* what;
        std::optional<std::uint64_t> atFolder, atMovies;
        std::uint64_t needed;
        bool enough;
        std::vector<std::string> asked;
    };
    // The unused figures are chosen to expose a wrong fallback. In the first case the movies
    // folder has just 5 bytes, so using it would give no; in the second it has 5000, so using it
    // would give yes. With nothing measurable the answer is no even for 0 bytes.
    const std::vector<Case> cases = {
        {"room at the folder", 1000, 5, 999, true, {folder}},
        {"exactly the room at the folder", 1000, 5000, 1000, false, {folder}},
        {"unmeasurable folder, room in the movies folder", std::nullopt, 1000, 999, true, {folder, movies}},
        {"unmeasurable folder, too little in the movies folder", std::nullopt, 1000, 1000, false, {folder, movies}},
        {"nothing can be measured", std::nullopt, std::nullopt, 0, false, {folder, movies}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> asked;
        // The provider refers to locals of this loop pass, so it is reset below before they go out
        // of scope.
        rt::VolumeSpace::setProvider([&](const std::string& path) -> std::optional<std::uint64_t> {
            asked.push_back(path);
            return path == folder ? c.atFolder : path == movies ? c.atMovies : std::nullopt;
        });
        // A separate recorder for each case starts its beeps and alerts at zero. The fixture's own
        // recorder is installed again before this one is destroyed.
        rt::ScriptedInteraction seen;
        rt::Interaction::install(&seen);
        // The check works from the path and the byte count alone, so the controller needs no
        // document.
        QVSaveAsTemplateController checker;
        EXPECT_EQ(checker.isEnoughDiskSpaceAtPath(folder, c.needed), c.enough);
        rt::Interaction::install(&answers);
        rt::VolumeSpace::setProvider({});
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(seen.beepCount(), c.enough ? 0 : 1);
        ASSERT_EQ(seen.alerts().size(), c.enough ? 0u : 1u);
        if (!c.enough) {
            EXPECT_EQ(seen.alerts()[0].style, rt::Alert::Style::critical);
            // Expected texts go through the same lookup as the controller's, so the test does not
            // depend on the language in use.
            EXPECT_EQ(seen.alerts()[0].message, QVLocalizedUTF8("Template Not enough space title"));
            EXPECT_EQ(seen.alerts()[0].informativeText, QVLocalizedUTF8("Template Not enough space info"));
        }
    }
}

TEST_F(SaveAsTemplateTest, PosterSizesFitTheBoxesWithAtLeastOnePixel)
{
    struct Row {
        double w, h, W, H;
        double outW, outH;
    };
    const Row rows[] = {
        {1920, 1080, 192, 108, 192, 108}, {1920, 1080, 640, 360, 640, 360}, // same aspect: the box
        {100, 50, 192, 108, 100, 50},                                      // smaller: kept
        {2000, 500, 192, 108, 192, 48},                                    // wider: W, W / a
        {500, 1000, 192, 108, 54, 108},                                    // taller: a × H, H
        {10000, 10, 192, 108, 192, 0.192},                                 // a side under a pixel
        {720 * 0.9, 480, 640, 360, 486, 360},                              // non-square pixels
    };
    // scaleSize keeps fractions and the aspect ratio. For 2000 × 500 the ratio is 4, so the width
    // fills 192 and the height is 192 / 4 = 48. For 648 × 480 the ratio is 1.35, so the height
    // fills 360 and the width is 1.35 × 360 = 486. The one-pixel minimum is not applied here but
    // when a poster is written.
    for (const Row& r : rows) {
        double w = 0, h = 0;
        QVSaveAsTemplateController::scaleSize(r.w, r.h, r.W, r.H, w, h);
        EXPECT_NEAR(w, r.outW, 1e-4) << r.w << " x " << r.h;
        EXPECT_NEAR(h, r.outH, 1e-4) << r.w << " x " << r.h;
    }
    // Written posters keep at least one pixel on each side; an empty picture
    // makes none.
    QVSaveAsTemplateController remake;
    // 10000 × 10 scales to 192 × 0.192 and is written as 192 × 1; 10 × 10000 likewise becomes 1 ×
    // 108. For 0 × 0 the provider returns no bitmap, no file is written, and pngSize reports {0,
    // 0}.
    const struct {
        int w, h;
        std::pair<int, int> poster;
    } files[] = {{10000, 10, {192, 1}}, {10, 10000, {1, 108}}, {1920, 1080, {192, 108}}, {0, 0, {0, 0}}};
    for (const auto& f : files) {
        frameWidth = f.w;
        frameHeight = f.h;
        const fs::path poster = root / "poster.png";
        // The poster of the previous pass is removed first; otherwise the empty picture, which
        // writes nothing, would be judged by the old file.
        fs::remove(poster);
        remake.generatePosterFrameForDocument(objc.get(), poster.string(), 192, 108);
        EXPECT_EQ(pngSize(poster), f.poster) << f.w << " x " << f.h;
    }
    // Pixels 2:1 wide double the width before fitting.
    frameWidth = 100;
    // The picture counts as 200 × 100, a ratio of 2, so the width fills 192 and the height is 192
    // / 2 = 96.
    frameHeight = 100;
    frameAspect = 2;
    remake.generatePosterFrameForDocument(objc.get(), (root / "wide.png").string(), 192, 108);
    EXPECT_EQ(pngSize(root / "wide.png"), (std::pair<int, int>{192, 96}));
}

TEST_F(SaveAsTemplateTest, PostersShowThePosterTimeAndPutTheDocumentBack)
{
    QVScene& s = scene();
    QVSaveAsTemplateController remake;
    // The base is a folder plus a file stem without extension; the posters go into that folder, so
    // it is created before the first run.
    const std::string base = (root / "user/Compositions.localized/Mine/T/T").string();
    fs::create_directories(root / "user/Compositions.localized/Mine/T");
    struct Row {
        const char* what;
        double start, duration; // the scene's range
        std::vector<std::pair<double, int>> markers; // time, kind
        double expected;
    };
    // With start 2 and duration 10 the poster time is 5, not 2 + 5 = 7. In the second row the
    // standard marker at 1 is passed over and the poster marker at 3 wins over the one at 4. The
    // third row keeps the current time, 1.5.
    const Row rows[] = {
        {"half the duration, the start not added", 2, 10, {}, 5},
        {"the first poster-frame marker", 0, 10, {{1, kQVMarkerStandard}, {3, kQVMarkerPosterFrame}, {4, kQVMarkerPosterFrame}}, 3},
        {"no duration: the time stays", 0, 0, {}, 1.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Times are turned into whole frames at 30 per second by truncation, so the table holds
        // values that fall on a frame.
        s.setTimeRange(KWTimeRange{CMTimeMake(static_cast<long long>(row.start * 30), 30),
                                   CMTimeMake(static_cast<long long>(row.duration * 30), 30)});
        // Every row installs a set of its own, even an empty one, so that the markers of the row
        // before can't decide the poster time. The set is handed to the root channel and not
        // deleted here.
        auto* markers = new QVTimeMarkerSet();
        for (const auto& [time, kind] : row.markers) {
            QVTimeMarker marker(CMTimeMake(static_cast<long long>(time * 30), 30));
            marker.type = kind;
            markers->insert(marker);
        }
        s.getRootChannel()->setTimeMarkers(markers);
        // Set after the range: 45 / 30 = 1.5 seconds. In the first row this lies before the
        // scene's start at 2, and it must still come back unchanged.
        s.setCurrentTime(CMTimeMake(45, 30));
        renderedAt.clear();
        remake.generatePosterFramesAndQTPreviewForDocument(objc.get(), base, false);
        // Two renders, one for each poster, both at the same time.
        EXPECT_EQ(renderedAt, (std::vector<double>{row.expected, row.expected}));
        EXPECT_DOUBLE_EQ(CMTimeGetSeconds(s.getCurrentTime()), 1.5);
    }
    // Undo registration is switched off for the run and put back as it was.
    rt::UndoManager& undo = *objc->undoManager();
    ASSERT_TRUE(undo.isUndoRegistrationEnabled());
    remake.generatePosterFramesAndQTPreviewForDocument(objc.get(), base, false);
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
    // The second run starts with registration already off. A run that simply switched it on at the
    // end would pass the check above but fail the next one; the final enable balances this call.
    undo.disableUndoRegistration();
    remake.generatePosterFramesAndQTPreviewForDocument(objc.get(), base, false);
    EXPECT_FALSE(undo.isUndoRegistrationEnabled());
    undo.enableUndoRegistration();
}

TEST_F(SaveAsTemplateTest, BatchModeTellsTheVersionControlProgram)
{
    std::vector<std::vector<std::string>> launches;
    // The launcher records the arguments and runs nothing, so files on disk change through the
    // controller alone.
    QVSaveAsTemplateController::setVersionControlLauncher(
        [&launches](const std::vector<std::string>& arguments) { launches.push_back(arguments); });
    const fs::path folder = root / "user/Compositions.localized/Mine/Lower.Third";
    fs::create_directories(folder);
    const std::string d = folder.string();
    // The preview movie is asked for, yet in batch mode the list below has just a remove for it
    // and no add.
    scene().getSettings().savePreviewMovie = true;
    QVSaveAsTemplateController remake;
    // A composition: both posters added; the movie only removed. A name with
    // a dot keeps it: only template extensions are stripped.
    remake.generatePosterFramesAndQTPreviewForDocument(objc.get(), d + "/Lower.Third.plxn", true);
    // The whole list is compared, so the order of the calls counts as well as their arguments. The
    // paths show that .plxn was stripped from the base while .Third was kept.
    EXPECT_EQ(launches, (std::vector<std::vector<std::string>>{{"remove", d + "/Lower.Third.png"},
                                                               {"add", d + "/small.png"},
                                                               {"add", d + "/large.png"},
                                                               {"remove", d + "/Lower.Third.mov"}}));
    EXPECT_TRUE(fs::exists(folder / "large.png"));
    // An effect gets no new large poster, and the program removes it.
    launches.clear();
    // The first run left a large poster behind. It is deleted by hand so that the check at the end
    // proves that the effect's run made no new one.
    fs::remove(folder / "large.png");
    objc->getDocument()->setDocumentType(kQVDocumentTypeEffect);
    // This time the base comes without the project extension and must lead to the same file names.
    remake.generatePosterFramesAndQTPreviewForDocument(objc.get(), d + "/Lower.Third", true);
    EXPECT_EQ(launches, (std::vector<std::vector<std::string>>{{"remove", d + "/Lower.Third.png"},
                                                               {"add", d + "/small.png"},
                                                               {"remove", d + "/large.png"},
                                                               {"remove", d + "/Lower.Third.mov"}}));
    EXPECT_FALSE(fs::exists(folder / "large.png"));
    EXPECT_EQ(QVSaveAsTemplateController::baseWithoutTemplateExtension("/a/Lower.Third"), "/a/Lower.Third");
    EXPECT_EQ(QVSaveAsTemplateController::baseWithoutTemplateExtension("/a/X.plxt"), "/a/X");
}

TEST_F(SaveAsTemplateTest, DropZonesShowTheirPreviewForThePostersAndAreLockedAgain)
{
    auto* zone = dynamic_cast<QVImageElement*>(layer("Zone"));
    ASSERT_NE(zone, nullptr);
    zone->setIsDropZone(1);
    zone->setDropZoneType(0);
    zone->lock();
    // A second zone that starts unlocked shows that the run restores each zone's own state instead
    // of locking them all.
    auto* open = dynamic_cast<QVImageElement*>(layer("Open"));
    ASSERT_NE(open, nullptr);
    open->setIsDropZone(1);
    open->setDropZoneType(0);
    // IDs are noted instead of relying on pointers, because the run adds and deletes footage and
    // could take a zone with it. 0 stands for a zone without footage.
    const std::uint32_t zoneID = zone->getObjectID();
    const QVFootage* before = zone->getFootage();
    const std::uint32_t beforeID = before ? before->getInstanceID() : 0;
    // Both values start as the opposite of what is expected, so the test fails if the provider is
    // not called at all.
    bool zoneLockedWhileRendering = true;
    std::uint32_t shownWhileRendering = beforeID;
    // Replaces the fixture's provider in order to look at the zone at the moment a poster is
    // rendered, the one time when the temporary state can be seen from outside.
    objc->renderedImageProvider = [&](QVObjCDocument&, double*) -> std::shared_ptr<KWBitmap> {
        zoneLockedWhileRendering = zone->isLocked();
        shownWhileRendering = zone->getFootage() ? zone->getFootage()->getInstanceID() : 0;
        return std::make_shared<KWBitmap>(64, 36, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
    };
    QVSaveAsTemplateController remake;
    fs::create_directories(root / "T");
    remake.generatePosterFramesAndQTPreviewForDocument(objc.get(), (root / "T/T").string(), false);
    // Unlocked and showing the preview picture while the posters render…
    EXPECT_FALSE(zoneLockedWhileRendering);
    EXPECT_NE(shownWhileRendering, beforeID);
    // …then locked again (the open one stays open) with its footage back, the
    // preview's footage item gone.
    // (A zone that showed nothing is detached from the preview first, so that
    // deleting the preview's footage neither asks nor deletes the zone.)
    EXPECT_TRUE(answers.alerts().empty());
    // The zone is looked up by its ID and the test stops if it is gone, before the old pointer is
    // used again.
    ASSERT_EQ(scene().getNode(zoneID), zone);
    EXPECT_TRUE(zone->isLocked());
    EXPECT_FALSE(open->isLocked());
    const QVFootage* after = zone->getFootage();
    EXPECT_EQ(after ? after->getInstanceID() : 0, beforeID);
    // One footage ID is noted for each drop zone, the locked and the open one alike.
    EXPECT_EQ(remake._dropZonesFootageIDs.size(), 2u);
}
