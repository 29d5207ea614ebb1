// The media list's rows: the scene's footage under the search text, their
// order under each column's sort, the header and sort menu, row heights
// and zoom, the selection both ways, the column switches, and the controls
// under the table (the search button and its bar, the zoom slider and its
// ends).

#include "QVMediaAudioTestDocument.h"

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/UI/QVFootageListModule.h>
#include <Talvex/UI/QVFootageNodeWrapper.h>
#include <Talvex/UI/state/QVProjectPanelState.h>

#include <footloom/FLTestClip.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>
#include <runtime/Pasteboard.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/DragSession.h>
#include <ui/Window.h>
#include <Talvex/UI/QVFootageListOutlineView.h>
#include <Talvex/UI/QVLayerListOutlineView.h>
#include <widgetry/WGTableColumn.h>

#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/View.h>
#include <widgetry/WGSearchField.h>
#include <widgetry/WGSegmentedControl.h>
#include <widgetry/WGSlider.h>

#include <widgetry/WGCommandsController.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/UI/QVTimecodeFormatterToo.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qvfootagelistmodule_test {

using qvmediaaudiotest::MediaAudioTestDocument;

// Each test starts with three footage items and the module installed in a plain view that belongs
// to no window. The items are the same for all the tests here, so rows can be named by position:
// sorted by name ascending, row 0 is dome.png, row 1 ground.mov and row 2 plate.mov.
class QVFootageListModuleTest : public MediaAudioTestDocument {
protected:
    // The footage must be in the scene before the document is handed to the list. Footage added
    // later stays out of the rows until notify(0x10), as the test on new footage shows.
    QVFootageListModuleTest()
    {
        // Object names and file names differ on purpose.
        sky = footage("Sky Plate", "plate.mov", 1920, 1080, 250);
        // One frame makes this the still among the two movies. It lasts 1/25 s, so it comes first
        // by duration, and it sorts with a frame rate of 0.
        dome = footage("sky dome", "dome.png", 720, 480, 1);
        ground = footage("Ground", "ground.mov", 1280, 720, 50);
        list->setNSDocument(document.get());
        // The default zoom and columns, whatever earlier tests left in the
        // preferences.
        QVProjectPanelState* state = doc->getProjectPanelState();
        // The panel state is written before installView, because its column switches take effect
        // when the view is installed. At a zoom of 1.8 a row is 20 × 1.8 = 36 points high.
        state->setMediaVerticalZoom(1.8);
        state->setMediaTypeColumn(true);
        state->setMediaDepthColumn(true);
        pane = std::make_shared<ui::View>(ui::Rect(0, 0, 400, 300));
        list->installView(*pane);
        loop.runUntilIdle();
        // Whatever building the scene and the list posted has been delivered by the loop above.
        // Clearing the bits here leaves a test with the notifications of its own actions only.
        recorder.words = 0;
    }
    // The body runs before any member is destroyed, so the view is taken down while the pane, the
    // list and the base class's document all still exist. Left to the members alone, pane would go
    // before list, since it is declared after it.
    ~QVFootageListModuleTest() override { list->removeView(); }

    // Makes a test clip at a path under /media and gives it to new footage in the scene. The
    // object name and the file name are separate arguments: the search looks at the first, while
    // the rows show the second.
    QVFootage* footage(const char* name, const char* file, std::uint32_t w, std::uint32_t h, std::uint64_t frames)
    {
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString((std::string("/media/") + file).c_str())));
        // Each frame lasts 1/25 s, so the frame count fixes the duration: 250 frames make 10 s, 50
        // make 2 s and a single one 0.04 s.
        clip->setVideo(w, h, frames, CMTimeMake(1, 25));
        QVFootage* f = addFootage(name);
        f->setClip(clip);
        return f;
    }
    // Reads the module's own rows from top to bottom, not the table's, so it gives the order after
    // filtering and sorting even where the table is not consulted. The names are file names, such
    // as dome.png for the object "sky dome".
    std::vector<std::string> shown()
    {
        std::vector<std::string> names;
        for (int i = 0; i < list->numberOfRows(); ++i)
            names.push_back(list->rowAtIndex(i)->nodeName());
        return names;
    }
    // Looks only at the three items made by the constructor; footage a test adds itself is not
    // reported. The result is a set, so the order in which items were selected does not matter.
    std::set<std::uint32_t> sceneSelection() const
    {
        std::set<std::uint32_t> ids;
        for (QVFootage* f : {sky, dome, ground})
            if (f->isSelected())
                ids.insert(f->getInstanceID());
        return ids;
    }

    QVFootage* sky = nullptr;
    QVFootage* dome = nullptr;
    QVFootage* ground = nullptr;
    // This initializer runs before the constructor's body, which can therefore use the list at
    // once.
    std::shared_ptr<QVFootageListModule> list = std::make_shared<QVFootageListModule>();
    std::shared_ptr<ui::View> pane;
};

// The durations follow the display preference: switching between timecode
// and frames redraws the list (a write that changes nothing does not), and
// the rows' shared formatter shows the new format.
TEST_F(QVFootageListModuleTest, ADisplayFormatChangeRedrawsTheDurations)
{
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    // The preference manager is shared by the whole process, so the setting found here is put back
    // at the end for the tests that follow.
    const bool before = preferences->getDisplayTimecode();
    QVFootageListOutlineView* table = list->outlineView();
    ASSERT_NE(table, nullptr);
    // The value to write, whether that write should redraw the table, and the format the shared
    // formatter should have afterwards. The second and fourth cases repeat the value before them,
    // which is what makes them writes without a change.
    struct Case {
        bool timecode;
        bool redrawn;
        int format;
    };
    // Starts from frames whatever the setting was, so that the first case, which switches to
    // timecode, is a real change and has to cause a redraw.
    preferences->setDisplayTimecode(false);
    loop.runUntilIdle();
    for (const Case& c : {Case{true, true, WGTimecodeFormatter::kTimecodeFormat},
                          Case{true, false, WGTimecodeFormatter::kTimecodeFormat},
                          Case{false, true, WGTimecodeFormatter::kFramesFormat},
                          Case{false, false, WGTimecodeFormatter::kFramesFormat}}) {
        SCOPED_TRACE(c.timecode);
        // Cleared before the write so that a mark left by the previous case cannot pass for a
        // redraw caused by this one.
        table->clearNeedsDisplay();
        preferences->setDisplayTimecode(c.timecode);
        // The preference store tells its observers from the main loop.
        loop.runUntilIdle();
        EXPECT_EQ(table->needsDisplay(), c.redrawn);
        EXPECT_EQ(list->formatter()->timecodeFormat(), c.format);
    }
    preferences->setDisplayTimecode(before);
    loop.runUntilIdle();
}

TEST_F(QVFootageListModuleTest, TheSearchMatchesTheObjectNameInAnyCase)
{
    // Sorted by name (the file names) ascending at first.
    EXPECT_EQ(shown(), (std::vector<std::string>{"dome.png", "ground.mov", "plate.mov"}));
    EXPECT_EQ(list->footageArray().size(), 3u);
    struct Case {
        const char* text;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"SKY", {"dome.png", "plate.mov"}},
        {"sKy pL", {"plate.mov"}},
        // The file name is not searched.
        {"plate.mov", {}},
        {"", {"dome.png", "ground.mov", "plate.mov"}},
    };
    for (const Case& c : cases) {
        list->setSearchString(c.text);
        // The rows are rebuilt from the search text here. The empty text of the last case lifts
        // the filter, so all three rows come back.
        list->search();
        EXPECT_EQ(shown(), c.rows) << c.text;
    }
}

TEST_F(QVFootageListModuleTest, ColumnsSortByTheirValuesAndFrameSizesSortAsText)
{
    // Frame size compares its text: "1920 x 1080" < "1280 x 720" < "720 x 480" is false for
    // numbers, true for text ("1280" < "1920" < "720").
    list->sortBy(5);
    EXPECT_EQ(list->sortColumn(), "FrameSize");
    EXPECT_FALSE(list->sortIsDescending());
    EXPECT_EQ(shown(), (std::vector<std::string>{"ground.mov", "plate.mov", "dome.png"}));
    // Duration compares seconds: the still's one frame, 50, then 250 frames.
    list->sortBy(4);
    EXPECT_EQ(list->sortColumn(), "Duration");
    // The durations compared are 0.04 s, 2 s and 10 s.
    EXPECT_EQ(shown(), (std::vector<std::string>{"dome.png", "ground.mov", "plate.mov"}));
    // Frame rate: the still sorts with rate 0; the two movies tie at 25 and
    // keep the order they had.
    list->sortBy(9);
    // The tie shows that the sort is stable: ground.mov was above plate.mov after the sort by
    // duration, and equal rates of 25 must not swap them.
    EXPECT_EQ(shown(), (std::vector<std::string>{"dome.png", "ground.mov", "plate.mov"}));
    // Tags 1, 8 and unknown tags sort by name.
    for (long tag : {1L, 8L, 99L}) {
        // Frame size order is ground, plate, dome. Going back to it before each tag means that the
        // sort by name has rows to move; otherwise a tag that did nothing would still leave the
        // expected order.
        list->sortBy(5);
        list->sortBy(tag);
        EXPECT_EQ(list->sortColumn(), "Name") << tag;
        EXPECT_EQ(shown(), (std::vector<std::string>{"dome.png", "ground.mov", "plate.mov"})) << tag;
    }
    // A descending descriptor from the table reverses the order.
    list->sortDescriptorsDidChange({{"Name", false, true}});
    // The second member of the descriptor is its ascending flag. With false, the name order dome,
    // ground, plate is turned round.
    EXPECT_EQ(shown(), (std::vector<std::string>{"plate.mov", "ground.mov", "dome.png"}));
}

// Two clicks on the column already sorted by bring it back where it began: Name goes from
// ascending to descending and then to ascending again.
TEST_F(QVFootageListModuleTest, HeaderClicksFlipTheCurrentColumnAndMoveToAnother)
{
    EXPECT_EQ(list->sortColumn(), "Name");
    list->didClickTableColumn("Name");
    EXPECT_TRUE(list->sortIsDescending());
    list->didClickTableColumn("Name");
    EXPECT_FALSE(list->sortIsDescending());
    // Another column takes the opposite of its descriptor's ascending flag
    // (none in the table: ascending).
    list->didClickTableColumn("Type");
    EXPECT_EQ(list->sortColumn(), "Type");
    EXPECT_FALSE(list->sortIsDescending());
    // This gives Depth a descriptor whose ascending flag is false. The click then sets descending
    // to the opposite of that flag, which is true, where Type without a descriptor came out
    // ascending.
    list->sortDescriptorsDidChange({{"Depth", false, true}});
    list->didClickTableColumn("Depth");
    EXPECT_EQ(list->sortColumn(), "Depth");
    EXPECT_TRUE(list->sortIsDescending());
}

// Tags outside the known range, here 16 and -1, fall back to Name instead of failing. Tags 1 and 8
// both mean Name as well, so the mapping from tag to key cannot be turned round.
TEST_F(QVFootageListModuleTest, ColumnTagsAndTheirComparisons)
{
    const std::pair<long, const char*> tags[] = {
        {0, "Preview"},     {1, "Name"},         {2, "Type"},        {3, "InUse"},      {4, "Duration"},
        {5, "FrameSize"},   {6, "Encodra"},      {7, "Depth"},       {8, "Name"},       {9, "FrameRate"},
        {10, "DataRate"},   {11, "AudioRate"},   {12, "AudioFormat"}, {13, "FileSize"}, {14, "FileCreated"},
        {15, "FileModified"}, {16, "Name"},      {-1, "Name"}};
    for (const auto& [tag, key] : tags)
        EXPECT_EQ(QVFootageListModule::columnKeyFromTag(tag), key) << tag;
    for (const char* key : {"Name", "Type", "Encodra", "Depth"})
        EXPECT_TRUE(QVFootageListModule::sortPrototype(key).caseInsensitive) << key;
    // Frame sizes are compared as text, yet they are not marked as ignoring case. Being text does
    // not by itself set the flag.
    for (const char* key : {"FrameSize", "AudioFormat", "Duration", "Preview"})
        EXPECT_FALSE(QVFootageListModule::sortPrototype(key).caseInsensitive) << key;
    // The proxies answer a column's sort value, the identifier for Preview,
    // and none for other keys.
    const QVFootageID id(list.get(), sky->getInstanceID());
    EXPECT_EQ(id.valueForKey("Preview").number, sky->getInstanceID());
    EXPECT_EQ(id.valueForKey("FrameSize").text, "1920 x 1080");
    // 250 frames at 25 per second: the sort value is in seconds, not in frames.
    EXPECT_DOUBLE_EQ(id.valueForKey("Duration").number, 10.0);
    EXPECT_EQ(id.valueForKey("Colour").kind, QVFootageSortValue::Kind::none);
    // None sorts before any value.
    const QVFootageSortDescriptor ascending{"FileCreated", true, false};
    EXPECT_LT(ascending.compare({}, QVFootageSortValue::ofNumber(-5)), 0);
    // Two missing values must compare as equal. If each came before the other, the comparison
    // would contradict itself and could not be used for sorting.
    EXPECT_EQ(ascending.compare({}, {}), 0);
}

// Height and zoom are two views of one number: the height is 20 × zoom rounded to a whole point,
// and a drag sets the zoom to height / 20. The limits of 20 and 60 points are thus the zooms 1 and
// 3.
TEST_F(QVFootageListModuleTest, RowHeightsFollowTheZoomAndDragsAreHeldBetween20And60)
{
    auto row = list->rowAtIndex(0);
    ASSERT_TRUE(row);
    // The preference keeps the zoom in single precision.
    EXPECT_NEAR(list->zoomFactor(), 1.8, 1e-6);
    EXPECT_EQ(list->heightForItem(row.get()), 36.0);
    EXPECT_TRUE(list->canChangeHeightOfItem(row.get()));
    const double zoomBefore = doc->getProjectPanelState()->getMediaVerticalZoom();
    // 100 is held at 60, which is a zoom of 60 / 20 = 3. The check is not a mere question: it
    // already applies the zoom that belongs to the height it returns.
    EXPECT_EQ(list->checkChangeToHeightOfItem(row.get(), 100), 60.0);
    EXPECT_DOUBLE_EQ(list->zoomFactor(), 3.0);
    EXPECT_EQ(list->checkChangeToHeightOfItem(row.get(), 10), 20.0);
    EXPECT_DOUBLE_EQ(list->zoomFactor(), 1.0);
    list->changedHeightOfItem(row.get(), 30);
    EXPECT_DOUBLE_EQ(list->zoomFactor(), 1.5);
    EXPECT_EQ(list->heightForItem(row.get()), 30.0);
    // Dragging does not touch the panel state; the slider does.
    EXPECT_EQ(doc->getProjectPanelState()->getMediaVerticalZoom(), zoomBefore);
    list->setZoom(2.26);
    // 20 × 2.26 = 45.2, which rounds to 45.
    EXPECT_EQ(list->heightForItem(row.get()), 45.0);
    // Compared with a tolerance because 2.26 has no exact value in single precision.
    EXPECT_NEAR(doc->getProjectPanelState()->getMediaVerticalZoom(), 2.26, 1e-6);
    list->setZoomMax();
    EXPECT_EQ(list->heightForItem(row.get()), 60.0);
    list->setZoomMin();
    EXPECT_EQ(list->heightForItem(row.get()), 20.0);
    // An item that is null is answered with a height and not treated as an error.
    EXPECT_EQ(list->heightForItem(nullptr), 20.0);
}

// The list and the scene each hold a selection and keep the other in step. Only the way from list
// to scene posts 0x20; if taking over the scene's selection posted it as well, the two could go on
// answering each other.
TEST_F(QVFootageListModuleTest, SelectionGoesBothWaysAndTheSceneToListWayPostsNothing)
{
    // List to scene: rows 0 and 2 (dome and plate), one notification.
    list->selectionDidChange({0, 2});
    loop.runUntilIdle();
    EXPECT_EQ(sceneSelection(), (std::set<std::uint32_t>{dome->getInstanceID(), sky->getInstanceID()}));
    EXPECT_NE(recorder.words & 0x20, 0u);
    // One row alone replaces the selection.
    list->selectionDidChange({1});
    // The scene's selection has already changed when selectionDidChange returns. Only the
    // notification waits for the loop, so this check needs no run of it.
    EXPECT_EQ(sceneSelection(), (std::set<std::uint32_t>{ground->getInstanceID()}));
    // Scene to list: the rows of the selected footage, with nothing posted.
    loop.runUntilIdle();
    // The bits are cleared only after the loop has delivered what the selection of row 1 posted.
    // In the other order that late 0x20 would be counted against the scene-to-list step.
    recorder.words = 0;
    scene->clearSelection();
    scene->selectObject(sky, false, false);
    list->notify(0x20);
    // The selected item is sky, whose file plate.mov is the last of the three by name, hence row
    // 2.
    EXPECT_EQ(list->selectedRows(), (std::vector<int>{2}));
    loop.runUntilIdle();
    EXPECT_EQ(recorder.words & 0x20, 0u);
}

// One toggle reaches three places: the list's own visibility, the document's panel state and the
// application's preferences. Because the preferences outlive the test, the column is toggled back
// on before it ends.
TEST_F(QVFootageListModuleTest, AColumnToggleHidesTheColumnAndWritesThePanelState)
{
    EXPECT_TRUE(list->isColumnVisible(QVFootageListModule::kType));
    list->toggleColumnVisibility(QVFootageListModule::kType);
    EXPECT_FALSE(list->isColumnVisible(QVFootageListModule::kType));
    EXPECT_FALSE(doc->getProjectPanelState()->getMediaTypeColumn());
    EXPECT_FALSE(QVPreferenceManager::Instance()->getMediaTypeColumn());
    list->toggleColumnVisibility(QVFootageListModule::kType);
    EXPECT_TRUE(list->isColumnVisible(QVFootageListModule::kType));
    EXPECT_TRUE(QVPreferenceManager::Instance()->getMediaTypeColumn());
    // The panel state's switches apply when the view is installed again.
    doc->getProjectPanelState()->setMediaDepthColumn(false);
    list->removeView();
    list->setNSDocument(document.get());
    list->installView(*pane);
    EXPECT_FALSE(list->isColumnVisible(QVFootageListModule::kDepth));
    // Depth is switched back on so that the hidden column does not carry over to later tests
    // through the preferences.
    doc->getProjectPanelState()->setMediaDepthColumn(true);
}

// Each column's own setter hides and shows that column only, and leaves
// the panel state alone (the switches write it).
TEST_F(QVFootageListModuleTest, EachColumnsSetterHidesOnlyItsColumn)
{
    using M = QVFootageListModule;
    // Pairs each setter, as a pointer to a member function, with the column it should affect. A
    // new optional column needs a row here to have its setter covered.
    const struct {
        void (M::*set)(bool);
        M::Column column;
    } cases[] = {
        {&M::setPreviewVisibility, M::kPreview},         {&M::setTypeVisibility, M::kType},
        {&M::setDurationVisibility, M::kDuration},       {&M::setInUseVisibility, M::kInUse},
        {&M::setFrameSizeVisibility, M::kFrameSize},     {&M::setEncodraVisibility, M::kEncodra},
        {&M::setDepthVisibility, M::kDepth},             {&M::setFrameRateVisibility, M::kFrameRate},
        {&M::setDataRateVisibility, M::kDataRate},       {&M::setAudioRateVisibility, M::kAudioRate},
        {&M::setAudioFormatVisibility, M::kAudioFormat}, {&M::setFileSizeVisibility, M::kFileSize},
        {&M::setFileCreatedVisibility, M::kFileCreated}, {&M::setFileModifiedVisibility, M::kFileModified},
    };
    // One column is hidden at a time and shown again before the next, so in every pass exactly one
    // of them should be hidden. Checking all the columns each time catches a setter wired to the
    // wrong one.
    for (const auto& c : cases) {
        (list.get()->*c.set)(false);
        for (int k = 0; k < M::kColumnCount; ++k) {
            const auto column = static_cast<M::Column>(k);
            EXPECT_EQ(list->isColumnVisible(column), column != c.column) << M::columnIdentifier(c.column);
            EXPECT_EQ(list->outlineView()->tableColumnWithIdentifier(M::columnIdentifier(column))->isHidden(),
                      column == c.column)
                << M::columnIdentifier(c.column);
        }
        (list.get()->*c.set)(true);
        EXPECT_TRUE(list->isColumnVisible(c.column));
    }
    EXPECT_TRUE(doc->getProjectPanelState()->getMediaFileModifiedColumn());
    // Each optional column is the table's column of its identifier; the
    // Name column is none of them, and no column past the last exists.
    for (int k = 0; k < M::kColumnCount; ++k) {
        const auto column = static_cast<M::Column>(k);
        EXPECT_EQ(list->tableColumn(column), list->outlineView()->tableColumnWithIdentifier(M::columnIdentifier(column)))
            << M::columnIdentifier(column);
        EXPECT_NE(list->tableColumn(column), nullptr);
    }
    // kColumnCount is one past the last column. It gets null here and false below, so a caller's
    // loop that runs one too far does not reach outside the columns.
    EXPECT_EQ(list->tableColumn(M::kColumnCount), nullptr);
    EXPECT_FALSE(list->isColumnVisible(M::kColumnCount));
}

TEST_F(QVFootageListModuleTest, TheTableAnswersTheColumnAndSortMenusWithCheckMarks)
{
    // Held as a plain responder because the menu commands arrive by name through validate and
    // perform, the way a menu sends them.
    ui::Responder& table = *list->outlineView();
    std::shared_ptr<ui::Menu> columns = list->columnMenu();
    ASSERT_EQ(columns->items().size(), 14u);
    ui::MenuItem* type = columns->itemWithCommand("toggleTypeVisibility:");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->tag(), 2);
    // Validating does more than answer yes: it also sets the item's check mark from the column's
    // visibility. The mark is not updated by perform, so the test validates again after each
    // switch whose mark it checks.
    EXPECT_TRUE(table.validate("toggleTypeVisibility:", type));
    EXPECT_EQ(type->state(), ui::ControlState::on);
    ASSERT_TRUE(table.perform("toggleTypeVisibility:", type));
    EXPECT_FALSE(list->isColumnVisible(QVFootageListModule::kType));
    EXPECT_TRUE(list->outlineView()->tableColumnWithIdentifier("Type")->isHidden());
    table.validate("toggleTypeVisibility:", type);
    EXPECT_EQ(type->state(), ui::ControlState::off);
    table.perform("toggleTypeVisibility:", type);
    EXPECT_FALSE(list->outlineView()->tableColumnWithIdentifier("Type")->isHidden());

    std::shared_ptr<ui::Menu> sorts = list->sortMenu();
    ui::MenuItem* frameSize = sorts->itemWithTag(5);
    ui::MenuItem* name = sorts->itemWithTag(1);
    ASSERT_NE(frameSize, nullptr);
    ASSERT_NE(name, nullptr);
    // The sort command is the same for every item; the column comes from the sender's tag, and 5
    // stands for FrameSize.
    ASSERT_TRUE(table.perform("sortBy:", frameSize));
    EXPECT_EQ(list->sortColumn(), "FrameSize");
    EXPECT_EQ(shown(), (std::vector<std::string>{"ground.mov", "plate.mov", "dome.png"}));
    table.validate("sortBy:", frameSize);
    table.validate("sortBy:", name);
    EXPECT_EQ(frameSize->state(), ui::ControlState::on);
    EXPECT_EQ(name->state(), ui::ControlState::off);
    // The table's rows follow the module's sorted rows.
    auto* first = dynamic_cast<QVFootageNodeWrapper*>(list->outlineView()->itemAtRow(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->nodeName(), "ground.mov");
}

// The rows are a kept list and not a live look at the scene. The fourth item is in the scene at
// once, but the count stays at 3 until 0x10 says that the structure has changed.
TEST_F(QVFootageListModuleTest, NewFootageShowsAfterTheStructureChanges)
{
    footage("Extra", "extra.png", 10, 10, 1);
    EXPECT_EQ(list->numberOfRows(), 3);
    list->notify(0x10);
    EXPECT_EQ(list->numberOfRows(), 4);
    // Without a document the list has no rows.
    QVFootageListModule lone;
    EXPECT_EQ(lone.numberOfRows(), 0);
    lone.updateFootageList();
    EXPECT_EQ(lone.numberOfRows(), 0);
    // The identifier belongs to real footage, but without a document there is no scene to look it
    // up in, so the result is null.
    EXPECT_EQ(lone.wrapObjectID(sky->getInstanceID()), nullptr);
}

// --- The controls under the table

namespace {

// Takes a point in the view's own coordinates and converts it to window coordinates, which is what
// event locations are given in. Without a type it makes a single left press.
ui::Event press(const ui::View& view, ui::Point p, ui::EventType type = ui::EventType::leftMouseDown)
{
    ui::Event e;
    e.type = type;
    e.clickCount = 1;
    e.locationInWindow = view.convertToWindow(p);
    return e;
}

// Sends only the press, 4 points in from the segment's left edge and at half its height. The
// control acts on the press, so no release follows.
void clickSegment(WGSegmentedControl& control, int segment)
{
    const ui::Rect r = control.rectForSegment(segment);
    control.mouseDown(press(control, ui::Point{r.minX() + 4, r.minY() + r.height() / 2}));
}

// Sends one key event for each byte of the text. That suits plain ASCII only, since a longer UTF-8
// character would be split over several events.
void type(WGSearchField& field, const std::string& text)
{
    for (char c : text) {
        ui::Event key;
        key.type = ui::EventType::keyDown;
        key.characters = std::string(1, c);
        key.charactersIgnoringModifiers = key.characters;
        field.keyDown(key);
    }
}

} // namespace

TEST_F(QVFootageListModuleTest, TheSearchButtonBringsTheSearchBarAndTypingInItSearches)
{
    // The controls are laid out in the view, so it needs its real size before they are clicked or
    // measured. The pane is 400 by 300 points.
    list->view()->setFrame(pane->bounds());
    WGSegmentedControl& contents = *list->contentsControl();
    EXPECT_FALSE(list->isSearchBarShown());
    EXPECT_TRUE(list->slideUpSearchView()->isHidden());
    clickSegment(contents, 0);
    EXPECT_TRUE(list->isSearchBarShown());
    EXPECT_FALSE(list->slideUpSearchView()->isHidden());
    EXPECT_TRUE(contents.isSelectedForSegment(0));
    // With a pane 300 points high the search bar ends at 300 - 28 = 272.
    EXPECT_EQ(list->slideUpSearchView()->frame().maxY(), pane->bounds().height() - 28) << "above the bar";

    type(*list->searchField(), "DOME");
    // Typing is enough to filter the rows; unlike a text set by code below, it needs no call to
    // search().
    EXPECT_EQ(list->searchString(), "DOME");
    EXPECT_EQ(shown(), (std::vector<std::string>{"dome.png"}));

    // Setting the search text shows in the field.
    list->setSearchString("sky");
    EXPECT_EQ(list->searchField()->stringValue(), "sky");
    list->search();
    EXPECT_EQ(shown(), (std::vector<std::string>{"dome.png", "plate.mov"}));

    // Only segment 0 works as a switch for the search bar. A click on segment 1 does not stay
    // selected and leaves the open search bar as it is.
    clickSegment(contents, 1);
    EXPECT_FALSE(contents.isSelectedForSegment(1));
    EXPECT_TRUE(list->isSearchBarShown());

    clickSegment(contents, 0);
    EXPECT_FALSE(list->isSearchBarShown());
    EXPECT_FALSE(contents.isSelectedForSegment(0));
    EXPECT_EQ(list->searchField()->stringValue(), "");
    // The table keeps its filter until it next rebuilds.
    EXPECT_EQ(shown(), (std::vector<std::string>{"dome.png", "plate.mov"}));
    list->search();
    EXPECT_EQ(shown(), (std::vector<std::string>{"dome.png", "ground.mov", "plate.mov"}));
}

// All the controls act on one zoom factor, so after each action the list, the slider, the panel
// state and the row height must agree: 2.5 goes with 50 points, 1 with 20 and 3 with 60.
TEST_F(QVFootageListModuleTest, TheZoomSliderAndItsEndControlsSetTheRowHeightAndThePanelState)
{
    list->view()->setFrame(pane->bounds());
    auto row = list->rowAtIndex(0);
    ASSERT_TRUE(row);
    WGSlider& slider = *list->zoomSlider();
    EXPECT_NEAR(slider.doubleValue(), 1.8, 1e-6);
    struct Case {
        const char* how;
        std::function<void()> act;
        double factor;
        double height;
    } cases[] = {
        {"slider at 2.5",
         [&] {
             // Asks the slider where the value 2.5 lies, so the click does not depend on the
             // slider's width.
             const ui::Point p{slider.xForValue(2.5), slider.bounds().height() / 2};
             slider.mouseDown(press(slider, p));
             slider.mouseUp(press(slider, p, ui::EventType::leftMouseUp));
         },
         2.5, 50},
        {"smallest rows", [&] { clickSegment(*list->zoomMinButton(), 0); }, 1, 20},
        {"largest rows", [&] { clickSegment(*list->zoomMaxButton(), 0); }, 3, 60},
        {"a pinch in", [&] { list->magnifyWithEvent(-0.5); }, 2.5, 50},
    };
    // The cases must run in this order, as each starts from the zoom the last one left. The pinch
    // adds -0.5 to the factor 3 set by the largest rows and so arrives at 2.5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        c.act();
        EXPECT_DOUBLE_EQ(list->zoomFactor(), c.factor);
        EXPECT_DOUBLE_EQ(slider.doubleValue(), c.factor);
        EXPECT_NEAR(doc->getProjectPanelState()->getMediaVerticalZoom(), c.factor, 1e-6);
        EXPECT_EQ(list->heightForItem(row.get()), c.height);
    }
    // A row-edge drag moves the slider, not the panel state.
    EXPECT_EQ(list->checkChangeToHeightOfItem(row.get(), 30), 30.0);
    // 30 / 20 = 1.5. The panel state still holds the 2.5 of the last case, so the two differ on
    // purpose after a drag.
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 1.5);
    EXPECT_NEAR(doc->getProjectPanelState()->getMediaVerticalZoom(), 2.5, 1e-6);
}

TEST_F(QVFootageListModuleTest, ARightClickOnTheHeaderOpensTheColumnMenuWhoseSwitchesShowAndHideColumns)
{
    auto* header = dynamic_cast<QVLayerListOutlineHeaderView*>(list->outlineView()->headerView().get());
    ASSERT_NE(header, nullptr);
    ASSERT_NE(list->headerColumnMenu(), nullptr);
    ASSERT_EQ(header->menu(), list->headerColumnMenu()) << "the header carries the column menu";
    ui::Menu& menu = *list->headerColumnMenu();
    // One item for each optional column, in the order of the column enumeration. The loop below
    // relies on this when it uses a single index for both.
    ASSERT_EQ(menu.items().size(), static_cast<std::size_t>(QVFootageListModule::kColumnCount));
    ui::Event e;
    e.type = ui::EventType::rightMouseDown;
    e.clickCount = 1;
    e.locationInWindow = header->convertToWindow({header->bounds().width() / 2, 4});
    QVProjectPanelState* state = doc->getProjectPanelState();
    for (int c = 0; c < QVFootageListModule::kColumnCount; ++c) {
        const auto column = static_cast<QVFootageListModule::Column>(c);
        SCOPED_TRACE(QVFootageListModule::columnIdentifier(column));
        ui::MenuItem* item = menu.items()[static_cast<std::size_t>(c)].get();
        ASSERT_EQ(item->command(), QVFootageListModule::toggleCommand(column));
        WGTableColumn* tableColumn =
            list->outlineView()->tableColumnWithIdentifier(QVFootageListModule::columnIdentifier(column));
        ASSERT_NE(tableColumn, nullptr);
        // The first round switches the column and the second switches it back, so each column ends
        // as it began and both directions are checked.
        for (int round = 0; round < 2; ++round) {
            const bool shown = list->isColumnVisible(column);
            EXPECT_EQ(tableColumn->isHidden(), !shown);
            // Opening the menu brings the check marks up to date, so the state read below belongs
            // to this round and not to the one before.
            header->rightMouseDown(e);
            ASSERT_TRUE(menu.isOpen());
            EXPECT_EQ(item->state(), shown ? ui::ControlState::on : ui::ControlState::off)
                << "checked while its column shows";
            // The menu is driven by hand: first the choice is reported, then the closing. Without
            // the second call the menu would not have been told that it is done when the next
            // round opens it.
            menu.chosen(item);
            menu.closed();
            EXPECT_EQ(list->isColumnVisible(column), !shown) << "the choice switches the column";
            EXPECT_EQ(tableColumn->isHidden(), shown);
            if (column == QVFootageListModule::kType) {
                EXPECT_EQ(state->getMediaTypeColumn(), !shown) << "the panel state keeps it";
            }
            if (column == QVFootageListModule::kDepth) {
                EXPECT_EQ(state->getMediaDepthColumn(), !shown);
            }
        }
    }
    // A sender without a menu opens nothing.
    QVLayerListOutlineHeaderView bare;
    EXPECT_FALSE(list->openColumnMenu(&bare));
    EXPECT_FALSE(list->openColumnMenu(nullptr));
}

TEST_F(QVFootageListModuleTest, TheModuleReportsItsTitleAndTheKeyOfItsItem)
{
    EXPECT_EQ(list->label(), "Media");
    EXPECT_EQ(list->keyEquivalentMenuItem().command(), "showMediaTab:");
    EXPECT_EQ(list->keyEquivalentMenuItem().title(), "Media");
    EXPECT_EQ(list->keyEquivalent(), list->keyEquivalentMenuItem().keyEquivalent());
    // The key goes with the Command modifier checked below, so the tab is reached with Command-5.
    EXPECT_EQ(list->keyEquivalent(), "5");
    EXPECT_EQ(list->keyEquivalentModifierMask(), static_cast<unsigned>(ui::kCommandKeyMask));
}


TEST_F(QVFootageListModuleTest, DraggingTheEdgeOfASelectedRowDragsItsHeightAndNotTheRow)
{
    QVFootageListOutlineView& table = *list->outlineView();
    ASSERT_GE(table.numberOfRows(), 2);
    // The row is selected first because a press on a selected row could also begin dragging the
    // row itself. Near the bottom edge, changing the height has to win.
    table.selectRowIndexes({0}, false);
    auto at = [&](ui::EventType type, double y) {
        ui::Event e;
        e.type = type;
        e.clickCount = 1;
        e.locationInWindow = table.convertToWindow(ui::Point{60, y});
        return e;
    };
    const double before = table.rectOfRow(0).height();
    const double edge = table.rectOfRow(0).maxY() - 1;
    table.mouseDown(at(ui::EventType::leftMouseDown, edge));
    ASSERT_TRUE(table.isDraggingRowHeight());
    // Ten points more keep the row well inside the limits of 20 and 60 points, so the drag is not
    // cut short.
    table.mouseDragged(at(ui::EventType::leftMouseDragged, edge + 10));
    EXPECT_EQ(table.dragSession(), nullptr) << "no drag of the rows";
    table.mouseUp(at(ui::EventType::leftMouseUp, edge + 10));
    EXPECT_EQ(table.rectOfRow(0).height(), before + 10 + table.intercellSpacing().height);
}

TEST_F(QVFootageListModuleTest, ADropGoesAfterTheRowItLandsOnOrUnderAndNothingLandsWhileASheetShows)
{
    // The pane of the other tests is in no window, and a sheet needs one to be shown on. This test
    // therefore builds its own application and window and installs a second list on the same
    // document.
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    ui::Window window(application, ui::Rect(0, 0, 400, 300));
    auto other = std::make_shared<QVFootageListModule>();
    other->setNSDocument(document.get());
    other->installView(*window.contentView());
    loop.runUntilIdle();
    QVFootageListOutlineView& table = *other->outlineView();
    ASSERT_EQ(table.numberOfRows(), 3);
    // The table's proposals: onto a row over its middle half, between rows
    // near its edges, after the last row below them.
    const ui::Rect r1 = table.rectOfRow(1);
    // An index of -1 marks a drop onto a row. Otherwise the index is the place between rows: just
    // inside the top of row 1 gives 1, just inside its bottom gives 2, and below the last of the
    // three rows gives 3 with no row.
    const struct {
        double y;
        long row, index;
        bool onto;
    } proposals[] = {
        {r1.minY() + r1.height() * 0.5, 1, -1, true},
        {r1.minY() + 1, 1, 1, false},
        {r1.maxY() - 1, 2, 2, false},
        {table.rectOfRow(2).maxY() + 20, -1, 3, false},
    };
    for (const auto& c : proposals) {
        SCOPED_TRACE(c.y);
        const QVFootageListOutlineView::ProposedDrop p = table.proposedDropAt({60, c.y});
        EXPECT_EQ(p.row, c.row);
        EXPECT_EQ(p.index, c.index);
        EXPECT_EQ(p.item != nullptr, c.onto);
    }
    // The drop record: after the row dropped on, or the row above a place
    // between rows; nothing above the first; source-list flags 1.
    auto rowNode = [&](long r) { return dynamic_cast<QVFootageNodeWrapper*>(table.itemAtRow(r))->sceneNode(); };
    QVDropTargetInfo onto;
    other->createDropInfo(onto, ui::kDragOperationCopy, rowNode(1));
    EXPECT_EQ(onto.scene, scene);
    EXPECT_EQ(onto.reference, rowNode(1));
    EXPECT_EQ(onto.parent, nullptr) << "footage is in no group";
    EXPECT_EQ(onto.targetKinds, 1u);

    // A footage item from elsewhere (in no scene) dropped onto the table is
    // offered, but not while the window shows a sheet.
    auto* loose = dynamic_cast<QVFootage*>(app.createSceneNode(qvChanRefClassID::kFootage, KWString("Loose"), 0));
    ASSERT_NE(loose, nullptr);
    rt::Pasteboard board("media-list-drop");
    {
        // Inside these braces the name means the paste list and hides the fixture's media list.
        // The paste list itself ends with the block, after its content has been written to the
        // board.
        QVPasteList list;
        QVPasteEntry* entry = loose->getPasteEntry(loose->getRootChannel());
        // Gives the loose item to the pasteboard, which is why clearing the board's list at the
        // end of the test also disposes of the item.
        entry->setOwnedByPasteboard(true);
        list.append(entry);
        ASSERT_TRUE(list.writeToPasteboard(board));
    }
    // No item and index 3 propose the place after the last of the three rows. The answer is kept
    // so that the same question can be compared with it once the sheet has gone.
    const ui::DragOperation offered = other->validateDrop(board, ui::kDragOperationCopy, nullptr, 3);
    EXPECT_NE(offered, ui::kDragOperationNone);
    ui::Window sheet(application, ui::Rect(0, 0, 120, 60));
    ASSERT_TRUE(window.beginSheet(sheet));
    EXPECT_EQ(other->validateDrop(board, ui::kDragOperationCopy, nullptr, 3), ui::kDragOperationNone);
    window.endSheet(sheet);
    EXPECT_EQ(other->validateDrop(board, ui::kDragOperationCopy, nullptr, 3), offered);
    // Validating started the conversion of the clipless footage on its
    // thread, which reads this board: it ends before the board goes.
    QVDragManager::dragManager().waitForConversionToComplete(board, false);
    // The board's copy (and the item it owns) goes with the test.
    QVPasteList::SetForPasteboard(board, nullptr);
    // The second list leaves the window while the window and its application still exist.
    other->removeView();
}

TEST_F(QVFootageListModuleTest, TheTablesMenusShowTheKeysOfTheCommandSet)
{
    WGCommandsController& commands = WGCommandsController::sharedController();
    const std::vector<WGCommand> saved = commands.commands();
    // The key has to be in the command set before installView, as the table's menus take their
    // keys when they are built.
    commands.addCommand({"i", ui::kShiftKeyMask | ui::kCommandKeyMask, "importFiles:", "", 0});
    auto other = std::make_shared<QVFootageListModule>();
    other->setNSDocument(document.get());
    auto otherPane = std::make_shared<ui::View>(ui::Rect(0, 0, 400, 300));
    other->installView(*otherPane);
    // The shared set is restored before the menus are looked at. They still show the key, so they
    // hold it themselves and do not ask the command set again.
    commands.removeAllCommands();
    for (const WGCommand& c : saved)
        commands.addCommand(c);
    QVFootageListOutlineView& table = *other->outlineView();
    for (const std::shared_ptr<ui::Menu>& menu : {table.objectMenu(), table.menu()}) {
        ASSERT_NE(menu, nullptr);
        ASSERT_FALSE(menu->items().empty());
        EXPECT_EQ(menu->items()[0]->command(), "importFiles:");
        EXPECT_EQ(menu->items()[0]->keyEquivalent(), "i");
        EXPECT_EQ(menu->items()[0]->keyEquivalentModifiers(),
                  static_cast<ui::ModifierFlags>(ui::kShiftKeyMask | ui::kCommandKeyMask));
    }
    other->removeView();
}

// A key goes to the command table only if the list passes it on and the table has it bound with
// the same modifiers. Of the four presses, one fails on each condition and two get through.
TEST_F(QVFootageListModuleTest, TheArrowAndPageKeysGoToTheCommandTableWithTheDeviceIndependentModifiers)
{
    struct Heard : ui::Responder {
        // Accepts any name that ends in a colon, so the command names alone decide what is
        // recorded. An empty name must not be passed, as back() needs at least one character.
        bool respondsToCommand(const std::string& name) const override { return name.back() == ':'; }
        bool validate(const std::string& name, ui::MenuItem*) override { return respondsToCommand(name); }
        bool perform(const std::string& name, void*) override
        {
            performed.push_back(name);
            return true;
        }
        std::vector<std::string> performed;
    } heard;
    // Replaces the search for a target with a fixed one, so the result does not depend on a
    // responder chain or on a main menu. The target is a plain pointer that it does not own.
    struct OneTarget : WGCommandsController {
        ui::Responder* targetForCommand(const WGCommand&) const override { return target; }
        ui::Responder* target = nullptr;
    } table;
    table.target = &heard;
    // Bound only in the table: there is no main menu.
    table.addCommand({"\xEF\x9C\x82", 0, "previousFrame:", "", 0});
    table.addCommand({"\xEF\x9C\xAD", ui::kShiftKeyMask, "pageDownSelected:", "", 0});
    // Bound on purpose: if the list offered the down arrow to the command table, this name would
    // turn up among the recorded ones.
    table.addCommand({"\xEF\x9C\x81", 0, "notTheLists:", "", 0});
    WGCommandsController::setSharedController(&table);
    QVFootageListOutlineView& view = *list->outlineView();
    auto key = [&](const char* characters, ui::ModifierFlags flags) {
        ui::Event e;
        e.type = ui::EventType::keyDown;
        e.characters = e.charactersIgnoringModifiers = characters;
        e.modifierFlags = flags;
        view.keyDown(e);
    };
    // The binding has no modifiers, while this event carries 0x102. It can match only if those
    // bits are masked off before the lookup.
    key("\xEF\x9C\x82", 0x102);               // left, with device-dependent bits
    key("\xEF\x9C\xAD", ui::kShiftKeyMask); // Shift page down
    key("\xEF\x9C\xAD", 0);                 // page down alone is not bound
    key("\xEF\x9C\x81", 0);                 // down moves the selection as usual
    EXPECT_EQ(heard.performed, (std::vector<std::string>{"previousFrame:", "pageDownSelected:"}));
    // The shared controller points at a local object, so it has to be reset before that object
    // goes out of scope.
    WGCommandsController::setSharedController(nullptr);
}

} // namespace qvfootagelistmodule_test
