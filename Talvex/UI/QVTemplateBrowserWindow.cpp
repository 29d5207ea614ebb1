// The template browser's window: its layout, showing and closing, the
// model's notifications, the settings and facts panes, the collection and
// theme editing, Open Other and Import as Project, and the function bar's
// buttons.

#include <Talvex/UI/QVMovieViewToo.h>
#include <Talvex/UI/QVTemplateBrowserController.h>

#include <Talvex/Document/QVDocumentController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/Document/QVNewDocumentSettings.h>
#include <Talvex/Library/TMCollection.h>
#include <Talvex/Library/TMCollectionHeader.h>
#include <Talvex/Library/TMDocument.h>
#include <Talvex/Library/TMManager.h>
#include <Talvex/Library/TMTheme.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/FunctionBar/QVKBSIdentifier.h>
#include <Talvex/UI/QVNewCollectionController.h>
#include <Talvex/UI/QVTimecodeFormatter.h>
#include <Talvex/UI/TMCell.h>
#include <Talvex/UI/TMHeaderCell.h>
#include <Talvex/UI/TMScrollView.h>
#include <Talvex/UI/state/QVPixelAspectRatios.h>
#include <Talvex/UI/state/QVProjectPreset.h>
#include <Talvex/UI/state/QVProjectPresetManager.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>
#include <widgetry/WGScrollView.h>
#include <widgetry/WGSearchField.h>
#include <widgetry/WGSegmentedControl.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGTableColumn.h>

#include <ui/Application.h>
#include <ui/Menu.h>
#include <ui/NibRegistry.h>
#include <ui/Painter.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <runtime/Interaction.h>
#include <runtime/Log.h>
#include <runtime/MainLoop.h>
#include <runtime/NotificationCenter.h>
#include <runtime/UserDefaults.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The window's fixed layout. kTBWSideX counts from the window's left edge, but the side column's
// views live in the right pane, which starts at 221, so tbwBuild takes that off: 790 - 220 - 1 =
// 569.
constexpr double kTBWWidth = 1100;
constexpr double kTBWHeight = 700;
constexpr double kTBWOutlineWidth = 220;
constexpr double kTBWBottomBar = 44;
constexpr double kTBWSideX = 790;
constexpr double kTBWSideWidth = 300;
constexpr double kTBWPaneTop = 306;
// The longest duration the field takes, in frames. It is both the formatter's maximum and the
// upper limit for the default duration read from the preferences, so the two stay in step.
constexpr int kTBWMaxDuration = 432000;
// Holds an array of five integers in fixed order: width, height, field order index, aspect ratio
// index, projection index. windowWillClose writes it and showWindow reads it back by position, so
// a change of order or count must be made in both.
const char* const kTBWCustomOptionsKey = "TemplateBrowserCustomOptions";

std::string tbwText(const char* key) { return QVLocalizedString(KWString(key)).toUTF8(); }

// Puts value in place of the first %@ of the localized text. A text without the mark comes back
// unchanged, so the value is then not shown, and a second mark would stay as it is. "Delete %@?"
// with "Blue" gives "Delete Blue?".
std::string tbwFormat(const char* key, const std::string& value)
{
    std::string text = tbwText(key);
    if (const std::size_t at = text.find("%@"); at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

/// One outline row: the collection (or header) it shows.
struct TBWOutlineRow : WGOutlineItem {
    explicit TBWOutlineRow(TMCollection* c) : collection(c) {}
    // Not owned. reloadOutline makes new rows from the controller's list, so neither a row nor
    // this pointer should be kept across a reload.
    TMCollection* collection;
};

/// A pane that draws itself and everything in it at its opacity (the
/// settings and facts panes cross-fade through it).
class TBWFadeView : public ui::View {
public:
    explicit TBWFadeView(const ui::Rect& frame) : ui::View(frame) {}
    // From 0 (invisible) to 1. Assigning it marks nothing for redrawing, so a change on screen
    // needs setNeedsDisplay as well, as in stepPaneExchange.
    double opacity = 1;
    void draw(ui::Painter& painter, const ui::Rect&) override { painter.setAlpha(opacity); }
};

/// The preview player's place: a dark frame until the player is given one.
/// The add/remove control: each segment drawn with its image of the state.
class TBWCollectionControl : public WGSegmentedControl {
public:
    // Two segments: 0 adds a collection and 1 removes the selected one, the same numbering that
    // collectionSegmentedControlAction switches on.
    explicit TBWCollectionControl(const ui::Rect& frame) : WGSegmentedControl(2, frame) {}
    void draw(ui::Painter& painter, const ui::Rect& dirty) override
    {
        // Both segments are repainted whatever the dirty rectangle is. A temporary cell is made
        // for each one from its command name, and the enabled and selected states are copied from
        // the control before it draws, since the cell knows nothing of them.
        for (int i = 0; i < segmentCount(); ++i) {
            QVTBSegmentedCell cell(i == 0 ? "createNewCollection:" : "removeSelectedOutlineItem:");
            cell.setEnabled(isEnabledForSegment(i));
            cell.setHighlighted(isSelectedForSegment(i));
            cell.drawWithFrame(painter, rectForSegment(i));
        }
        (void)dirty;
    }
};

// The enabled state is set on the pop-up's cell, so the redraw is asked for here; callers can
// switch a pop-up with one call and see it at once.
void tbwEnable(WGPopUpButton& popUp, bool enabled)
{
    popUp.cell().setEnabled(enabled);
    popUp.setNeedsDisplay();
}

// A label is a text field that can't be edited. The parent keeps it alive, so captions may drop
// the returned pointer; the facts pane keeps its pointers because refreshTemplatePreview fills
// those labels later.
std::shared_ptr<WGTextField> tbwLabel(ui::View& parent, const std::string& text, const ui::Rect& frame)
{
    auto field = std::make_shared<WGTextField>(frame);
    field->setStringValue(text);
    field->setEditable(false);
    parent.addSubview(field);
    return field;
}

// Without items the pop-up starts empty. That is how the preset, theme, aspect ratio and duration
// type pop-ups are made, whose contents are put in while the window loads or shows.
std::shared_ptr<WGPopUpButton> tbwPopUp(ui::View& parent, const ui::Rect& frame,
                                        const std::vector<std::string>& items = {})
{
    auto popUp = std::make_shared<WGPopUpButton>(frame);
    for (const std::string& item : items)
        popUp->addItemWithTitle(item);
    parent.addSubview(popUp);
    return popUp;
}

std::shared_ptr<WGButton> tbwButton(ui::View& parent, const std::string& title, const ui::Rect& frame)
{
    auto button = std::make_shared<WGButton>(frame);
    button->setTitle(title);
    parent.addSubview(button);
    return button;
}

// The window's contents (what the interface file holds).
void tbwBuild(QVTemplateBrowserController& owner)
{
    // Builds the view tree and hands the views to owner's members. It sets no actions or
    // delegates: windowDidLoad does that afterwards and relies on these members being filled. The
    // y axis runs downwards, so the bottom bar has the largest y values.
    auto content = std::make_shared<ui::View>(ui::Rect(0, 0, kTBWWidth, kTBWHeight));
    const double paneHeight = kTBWHeight - kTBWBottomBar;

    // Left: the collections outline in its scroll view; right: the grid with
    // its search, theme and icon-size controls, the preview, the settings.
    owner.splitView = std::make_shared<WGSplitView>(ui::Rect(0, 0, kTBWWidth, paneHeight), true);
    owner.categoryScrollView = std::make_shared<WGScrollView>(ui::Rect(0, 0, kTBWOutlineWidth, paneHeight));
    owner.collectionTableView = std::make_shared<TBOutlineView>(ui::Rect(0, 0, kTBWOutlineWidth, paneHeight));
    owner.categoryScrollView->setDocumentView(owner.collectionTableView);
    owner.splitView->addSubview(owner.categoryScrollView);
    auto right = std::make_shared<ui::View>(ui::Rect(kTBWOutlineWidth + 1, 0, kTBWWidth - kTBWOutlineWidth - 1,
                                                     paneHeight));
    owner.splitView->addSubview(right);
    content->addSubview(owner.splitView);

    const double gridX = 10;
    // With the present sizes this is 790 - 220 - 1 - 20 = 549: the space between the outline and
    // the side column, less a margin of gridX on both sides.
    const double gridWidth = kTBWSideX - kTBWOutlineWidth - 1 - 2 * gridX;
    owner.searchField = std::make_shared<WGSearchField>(ui::Rect(gridX, 8, 220, 24));
    owner.searchField->setPlaceholder(tbwText("Project Browser Search Placeholder"));
    right->addSubview(owner.searchField);
    owner._themePopUpButton = tbwPopUp(*right, ui::Rect(gridX + 230, 8, 170, 24));
    // The format filter: nothing in the grid is filtered by it but the
    // titles' extensions, so it stays out of sight.
    owner.formatPopUp = tbwPopUp(*right, ui::Rect(gridX + 410, 8, 0, 24),
                                 {tbwText("Project Browser Header All"), tbwText("NTSC"), tbwText("PAL"),
                                  tbwText("HD"), tbwText("Other")});
    owner.formatPopUp->setHidden(true);
    owner.templateIconSlider = std::make_shared<WGSlider>(ui::Rect(gridX + gridWidth - 140, 10, 140, 20));
    owner.templateIconSlider->setRange(96, 256);
    // 150 and the upper limit 256 are repeated as the fallbacks in iconSliderValue and
    // maxIconSliderValue, which answer before the slider exists. Change them together.
    owner.templateIconSlider->setDoubleValue(150);
    right->addSubview(owner.templateIconSlider);
    owner.templateScrollView = std::make_shared<TMScrollView>(ui::Rect(gridX, 40, gridWidth, paneHeight - 48));
    right->addSubview(owner.templateScrollView);

    // The side column (in the right pane's space).
    const double side = kTBWSideX - kTBWOutlineWidth - 1;
    // side is 569 in the right pane's coordinates. The column is 300 wide and so ends at 869 of
    // the pane's 879, which leaves a margin of 10.
    owner.movieView = std::make_shared<QVMovieViewToo>(ui::Rect(side, 40, kTBWSideWidth, 169));
    right->addSubview(owner.movieView);
    auto settingLabel = [&](const char* key, double y) {
        tbwLabel(*right, tbwText(key), ui::Rect(side, y + 2, 110, 20));
    };
    settingLabel("Project Browser Preset Label", 216);
    owner._presetPopUp = tbwPopUp(*right, ui::Rect(side + 110, 216, kTBWSideWidth - 110, 24));
    settingLabel("Project Browser Frame Rate Label", 244);
    std::vector<std::string> rates;
    // The menu is made from frameRateForIndex itself, so a menu index can be passed straight back
    // to that method, as the rest of the controller does. The %g format drops needless zeros: 25
    // shows as "25 fps" and 29.97 as "29.97 fps".
    for (int i = 0; i < 13; ++i) {
        double rate = 0;
        bool ntsc = false;
        QVTemplateBrowserController::frameRateForIndex(i, rate, ntsc);
        char text[32];
        std::snprintf(text, sizeof text, "%g fps", rate);
        rates.emplace_back(text);
    }
    owner._frameRatePopUp = tbwPopUp(*right, ui::Rect(side + 110, 244, kTBWSideWidth - 110, 24), rates);
    settingLabel("Project Browser Duration Label", 272);
    owner.templateDurationTextField = std::make_shared<WGTextField>(ui::Rect(side + 110, 272, 96, 24));
    right->addSubview(owner.templateDurationTextField);
    owner._durationTypePopUp = tbwPopUp(*right, ui::Rect(side + 212, 272, kTBWSideWidth - 212, 24));

    // The two panes that take turns below: the custom settings, the facts.
    auto custom = std::make_shared<TBWFadeView>(ui::Rect(side, kTBWPaneTop, kTBWSideWidth, paneHeight - kTBWPaneTop));
    auto facts = std::make_shared<TBWFadeView>(ui::Rect(side, kTBWPaneTop, kTBWSideWidth, paneHeight - kTBWPaneTop));
    // Both panes occupy the same rectangle and must be TBWFadeView objects: startPaneExchange and
    // stepPaneExchange cast these two members to that class without a check.
    owner.documentCustomOptionsStackView = custom;
    owner.documentAttributesStackView = facts;
    right->addSubview(facts);
    right->addSubview(custom);
    auto row = [&](ui::View& pane, const char* key, double y) {
        tbwLabel(pane, tbwText(key), ui::Rect(0, y + 2, 110, 20));
    };
    row(*custom, "Project Browser Width Label", 0);
    owner.templateWidthTextField = std::make_shared<WGTextField>(ui::Rect(110, 0, 96, 24));
    // Starting size for a Custom preset when no stored options replace it. Selecting a preset or
    // showing a template file overwrites both fields.
    owner.templateWidthTextField->setStringValue("1920");
    custom->addSubview(owner.templateWidthTextField);
    row(*custom, "Project Browser Height Label", 28);
    owner.templateHeightTextField = std::make_shared<WGTextField>(ui::Rect(110, 28, 96, 24));
    owner.templateHeightTextField->setStringValue("1080");
    custom->addSubview(owner.templateHeightTextField);
    row(*custom, "Project Browser Field Order Label", 56);
    // The item order is a contract: 0 is none, 1 upper, 2 lower. selectPreset uses a preset's
    // field rendering mode as the index, and the facts pane turns the same numbers back into these
    // texts.
    owner._fieldOrderPopUp = tbwPopUp(*custom, ui::Rect(110, 56, kTBWSideWidth - 110, 24),
                                      {tbwText("Field Order None"), tbwText("Field Order Upper"),
                                       tbwText("Field Order Lower")});
    row(*custom, "Project Browser Aspect Ratio Label", 84);
    owner._aspectRatioPopUp = tbwPopUp(*custom, ui::Rect(110, 84, kTBWSideWidth - 110, 24));
    row(*custom, "Project Browser Projection Label", 112);
    std::vector<std::string> projections;
    {
        // The projection names come as one localized string parted by bars, and their order gives
        // the projection index. For "A|B" the loop takes "A" at 0, then "B" at 2, then stops at 4,
        // past the size of 3. An empty string gives one empty name.
        const std::string modes = tbwText("Project Settings Projection Modes");
        std::size_t from = 0;
        while (from <= modes.size()) {
            // find gives npos when no bar is left; min turns that into the end of the string, so
            // the last name is taken whole and the next start lies past the end.
            const std::size_t bar = std::min(modes.find('|', from), modes.size());
            projections.push_back(modes.substr(from, bar - from));
            from = bar + 1;
        }
    }
    owner._360ProjectModePopUpButton =
        tbwPopUp(*custom, ui::Rect(110, 112, kTBWSideWidth - 110, 24), projections);

    row(*facts, "Project Browser Project Type Label", 0);
    owner.templateProjectTypeTextField = tbwLabel(*facts, "", ui::Rect(110, 2, kTBWSideWidth - 110, 20));
    row(*facts, "Project Browser Resolution Label", 24);
    owner.templateResolutionTextField = tbwLabel(*facts, "", ui::Rect(110, 26, kTBWSideWidth - 110, 20));
    row(*facts, "Project Browser Field Order Label", 48);
    owner.templateFieldOrderTextField = tbwLabel(*facts, "", ui::Rect(110, 50, kTBWSideWidth - 110, 20));
    row(*facts, "Project Browser Aspect Ratio Label", 72);
    owner.templatePARTextField = tbwLabel(*facts, "", ui::Rect(110, 74, kTBWSideWidth - 110, 20));
    row(*facts, "Project Browser Projection Label", 96);
    owner.template360ProjectModeTextField = tbwLabel(*facts, "", ui::Rect(110, 98, kTBWSideWidth - 110, 20));
    owner.templateDescriptionTextField = tbwLabel(*facts, "", ui::Rect(0, 128, kTBWSideWidth, 60));

    // The bottom bar.
    const double barY = kTBWHeight - kTBWBottomBar + 10;
    owner.collectionSegmentedControl = std::make_shared<TBWCollectionControl>(ui::Rect(10, barY, 48, 24));
    owner.collectionSegmentedControl->segment(0).width = 24;
    owner.collectionSegmentedControl->segment(1).width = 24;
    content->addSubview(owner.collectionSegmentedControl);
    owner.chooseOtherTemplateButton =
        tbwButton(*content, tbwText("Project Browser Open Other Button"), ui::Rect(kTBWOutlineWidth + 11, barY, 120, 24));
    owner.createFromFileButton = tbwButton(*content, tbwText("Project Browser Import As Project Button"),
                                           ui::Rect(kTBWOutlineWidth + 141, barY, 150, 24));
    owner.cancelButton = tbwButton(*content, tbwText("Project Browser Cancel Button"),
                                   ui::Rect(kTBWWidth - 212, barY, 96, 24));
    owner.openTemplateButton =
        tbwButton(*content, tbwText("Project Browser Open Button"), ui::Rect(kTBWWidth - 108, barY, 96, 24));
    // window() takes an unset _content after loading as a failed load, so a builder for this
    // window has to set it.
    owner._content = content;
}

} // namespace

// --- Small classes -----------------------------------------------------------------------------

QVTBTextFieldDelegate::~QVTBTextFieldDelegate() = default;

// Called through the search field's action. Without a controller the change is ignored.
void QVTBSearchFieldDelegate::controlTextDidChange()
{
    if (_controller != nullptr)
        _controller->updateSearchResults();
}

// Lets a label act like a link. The action runs when the field is enabled, not editable, and has
// both a target and an action; an editable field keeps its normal click. The target is just tested
// here, as the action gets the field itself.
void TBTextField::mouseDown(const ui::Event& e)
{
    if (isEnabled() && !isEditable() && _clickTarget != nullptr && _clickAction)
        _clickAction(*this);
    WGTextField::mouseDown(e);
}

// --- The shared browser --------------------------------------------------------------------------

namespace {
// The one shared browser, made on the first call of sharedController and not deleted here. Code
// that must not create it tests this pointer directly.
QVTemplateBrowserController* gTBWShared = nullptr;
}

// Makes the shared browser on first use, with the shared manager and the standard defaults. The
// provider of recent documents is installed before the controller is constructed, so it is in
// place whenever the controller first asks for its lists.
QVTemplateBrowserController& QVTemplateBrowserController::sharedController()
{
    if (gTBWShared == nullptr) {
        // The application's browser lists the recent projects of its document controller.
        TMManager::sharedManager().setRecentDocumentURLsProvider(&QVDocumentController::recentDocumentURLs);
        gTBWShared = new QVTemplateBrowserController(TMManager::sharedManager(), rt::UserDefaults::standard());
    }
    return *gTBWShared;
}

// Tells whether the shared browser exists without creating it, which a call of sharedController
// would do.
bool QVTemplateBrowserController::isInitialized() { return gTBWShared != nullptr; }

// Looks at the pointer rather than calling sharedController, so asking to close a browser that was
// never opened doesn't build one. Concerns the shared browser alone; another instance has to be
// closed directly.
void QVTemplateBrowserController::closeBrowserIfOpen()
{
    if (gTBWShared != nullptr && gTBWShared->_window && gTBWShared->_window->isVisible())
        gTBWShared->close();
}

// Hands the field's text to the controller's search and then redraws the facts, because a new
// search may change which template is selected. Before the window is loaded there is no field and
// the search text is empty.
void QVTemplateBrowserController::updateSearchResults()
{
    setSearchText(searchField ? searchField->stringValue() : std::string());
    refreshTemplatePreview();
}

// --- Loading ----------------------------------------------------------------------------------------

ui::Window* QVTemplateBrowserController::window()
{
    // The window is made on the first request and kept until discardWindow. Null comes back when
    // there is no application object or the load fails; showWindow gives up quietly in that case.
    if (_window)
        return _window.get();
    ui::Application* app = ui::Application::shared();
    if (app == nullptr)
        return nullptr;
    // The builder is registered once under the nib's name. The test leaves a builder alone that
    // has already been registered under it, and a second load after discardWindow finds this one
    // still there.
    if (!ui::NibRegistry::contains(kNibName))
        ui::NibRegistry::registerBuilder<QVTemplateBrowserController>(kNibName, tbwBuild);
    if (!ui::NibRegistry::load(kNibName, *this) || !_content) {
        rt::Log::error(std::string("Unable to load nib ") + kNibName);
        return nullptr;
    }
    _window = std::make_unique<ui::Window>(*app, ui::Rect(80, 60, kTBWWidth, kTBWHeight),
                                           ui::kTitledWindowMask | ui::kClosableWindowMask);
    _window->setTitle(tbwText("Project Browser Window Title"));
    _window->setContentView(_content);
    QVTemplateBrowserController* self = this;
    // The window calls back through a bare pointer to the controller. discardWindow clears the
    // callback before it drops the window, so a window taken down that way doesn't run the closing
    // work.
    _window->willClose = [self] { self->windowWillClose(); };
    // Has to come after _window and its content view are set, since it uses both the window and
    // the views in it.
    windowDidLoad();
    return _window.get();
}

// Takes the window down without the saving that windowWillClose does: no selection, custom options
// or preferences are stored. Afterwards window() builds a new one on demand. Without a window it
// does nothing.
void QVTemplateBrowserController::discardWindow()
{
    if (!_window)
        return;
    // The observers and the fade timer hold a bare pointer to this controller and touch its views,
    // so they are stopped before the views are released.
    unregisterObservers();
    if (_fadeTimer) {
        _fadeTimer->invalidate();
        _fadeTimer.reset();
    }
    _window->willClose = nullptr;
    _window->orderOut();
    // The outline asks this controller for rows and reports selections to it. Both links are cut
    // before the rows are cleared and the view is let go.
    if (collectionTableView) {
        collectionTableView->setDataSource(nullptr);
        collectionTableView->setDelegate(nullptr);
    }
    // The grid is kept in _matrix, which is not reset here, so it is taken out of the scroll view
    // before that view is released.
    if (templateScrollView)
        templateScrollView->setDocumentView(nullptr);
    _outlineItems.clear();
    _window.reset();
    _content.reset();
    collectionTableView.reset();
    categoryScrollView.reset();
    templateScrollView.reset();
    splitView.reset();
    movieView.reset();
    documentCustomOptionsStackView.reset();
    documentAttributesStackView.reset();
}

// Wires up a freshly loaded window. The order matters in places: the frame rate is selected before
// the formatter reads it, the grid is set up before the split view can report a resize, and the
// lists are filled before the selection is restored.
void QVTemplateBrowserController::windowDidLoad()
{
    QVTemplateBrowserController* self = this;
    // The background.
    _window->setBackgroundColor(ContextSpecificAdditions::qvTemplateBrowserBackgroundColor());
    // Duration display, frame rate and the duration formatter.
    _durationTypePopUp->removeAllItems();
    // These positions are read as numbers elsewhere: 0 frames, 1 timecode, 2 seconds.
    // toggleDurationDisplay maps them to display modes 1, 2 and 3, and didChangeFrameRate takes
    // index 0 to mean that frames are shown.
    for (const char* key : {"Frames", "Timecode", "Seconds"})
        _durationTypePopUp->addItemWithTitle(tbwText(key));
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    _frameRatePopUp->selectItemAtIndex(preferences ? preferences->getDefaultProjectFrameRateIndex() : 5);
    // The formatter outlives discardWindow, so this set-up is skipped when a second window is
    // loaded with the same controller.
    if (!_durationFormatter) {
        const unsigned mode = preferences ? preferences->getTimeDisplayMode() : 1;
        _durationTypePopUp->selectItemAtIndex(mode == 3 ? 2 : mode == 1 ? 0 : 1);
        _durationFormatter = std::make_shared<QVTimecodeFormatter>();
        _durationFormatter->setOverrideMode(mode == 0 ? 1 : mode);
        _durationFormatter->setUseSceneTimes(false);
        _durationFormatter->setUseSceneStartTimecode(false);
        _durationFormatter->setCanDoMath(false);
        _durationFormatter->setIsDuration(true);
        // The formatter's range is 1 to kTBWMaxDuration in frames, whichever way the duration is
        // displayed.
        _durationFormatter->setMinimum(1.0);
        _durationFormatter->setMaximum(double(kTBWMaxDuration));
        double rate = 29.97;
        bool ntsc = true;
        frameRateForIndex(_frameRatePopUp->indexOfSelectedItem(), rate, ntsc);
        // The first load passes the rate unrounded.
        _durationFormatter->setFrameRate(rate, ntsc);
        // The preference is asked for its duration at the selected rate, because a length in
        // seconds gives a different frame count at each rate. Without preferences the start is 300
        // frames. The result is held between 0 and the maximum before it becomes an integer.
        const double frames = preferences ? preferences->getDefaultProjectDurInFrames(rate) : 300;
        setDurationFieldFrames(std::int64_t(std::clamp(frames, 0.0, double(kTBWMaxDuration))));
    }
    // The outline: one column of header cells.
    auto column = std::make_shared<WGTableColumn>("Collection");
    // The identifier "Collection" given above is how categoryViewFrameChange finds this column
    // again to set its width. Rename it in both places.
    column->setEditable(false);
    // One cell serves the whole column; willDisplayCell gives it the row's collection each time
    // before it is drawn.
    column->setDataCell(std::make_shared<TMHeaderCell>());
    collectionTableView->addTableColumn(column);
    collectionTableView->setHeaderView(nullptr);
    collectionTableView->setBackgroundColor(ContextSpecificAdditions::qvTemplateBrowserBackgroundColor());
    collectionTableView->setDataSource(this);
    collectionTableView->setDelegate(this);
    collectionTableView->setIndentationPerLevel(0);
    // The grid in its scroll view.
    TMMatrix& grid = templateMatrix();
    grid.setPrototype(std::make_shared<TMCell>());
    resizeTemplateIcons();
    grid.setIntercellSpacing(ui::Size{20, 20});
    grid.setAction([self](TMMatrix&) { self->openTemplateAction(); });
    templateScrollView->setManager(&_manager);
    templateScrollView->setDocumentView(_matrix);
    templateScrollView->setHasVerticalScroller(true);
    // The split, with the custom pane hidden.
    splitView->setDelegate(this);
    documentCustomOptionsStackView->setHidden(true);
    // Presets, text fields and delegates.
    buildPresetsMenu();
    _aspectRatioPopUp->removeAllItems();
    const QVPixelAspectRatios& ratios = QVPixelAspectRatios::sharedInstance();
    // Ratios are added in index order, with none left out, so the menu index is also the index
    // getPARFromPopup passes to ratioForIndex.
    for (int i = 0; i < ratios.numRatios(); ++i)
        _aspectRatioPopUp->addItemWithTitle(ratios.nameForIndex(i).toUTF8());
    _tfDelegate.setTBController(this);
    _sfDelegate.setTBController(this);
    searchField->action = [self](WGSearchField&) { self->_sfDelegate.controlTextDidChange(); };
    // The actions.
    openTemplateButton->setAction([self](WGButton&) { self->openTemplateAction(); });
    cancelButton->setAction([self](WGButton&) { self->close(); });
    chooseOtherTemplateButton->setAction([self](WGButton&) { self->chooseOtherTemplate(); });
    createFromFileButton->setAction([self](WGButton&) { self->createFromFile(); });
    templateIconSlider->setAction([self](WGSlider&) { self->resizeTemplateIcons(); });
    _presetPopUp->setAction([self](WGPopUpButton&) { self->selectPreset(); });
    _frameRatePopUp->setAction([self](WGPopUpButton&) { self->selectFrameRate(); });
    _durationTypePopUp->setAction([self](WGPopUpButton&) { self->toggleDurationDisplay(); });
    _360ProjectModePopUpButton->setAction([self](WGPopUpButton&) { self->select360ProjectMode(); });
    _themePopUpButton->setAction(
        [self](WGPopUpButton& popUp) { self->selectThemeItem(popUp.indexOfSelectedItem()); });
    // The format choice is not stored in the controller. showAll and selectedFormat read it from
    // the pop-up, so reloading the grid is enough to apply it.
    formatPopUp->setAction([self](WGPopUpButton&) { self->templateMatrix().reloadData(); });
    collectionSegmentedControl->setAction(
        [self](WGSegmentedControl& control) { self->collectionSegmentedControlAction(control.clickedSegment()); });
    // The application commands that stay off while the browser is key, and
    // the browser's own.
    for (const char* command : {"importFiles:", "importAsDocument:", "openTemplateBrowser:", "newDocument:",
                                "openDocumentWithClips:"})
        _window->addCommand(command, [](void*) {}, [](ui::MenuItem*) { return false; });
    // One handler serves the four commands: the name is captured in it and goes to
    // performBrowserCommand, which the function bar uses as well, so a menu command and a bar
    // button do the same thing.
    for (const char* command : {"openTemplate:", "close:", "chooseOtherTemplate:", "createFromFile:"}) {
        const std::string name = command;
        _window->addCommand(name, [self, name](void*) { self->performBrowserCommand(name); });
    }
    // The selection.
    refreshCollectionList();
    refreshTemplateList(false);
    reloadOutline();
    // restoreSelection works on the controller's lists, which are filled by now. The outline is
    // reloaded once more after it, because reloadOutline is what carries _selectedRow into the
    // view.
    restoreSelection();
    reloadOutline();
    // The collection list takes the width of its pane.
    categoryViewFrameChange();
}

// --- Showing and closing ------------------------------------------------------------------------------

void QVTemplateBrowserController::showWindow()
{
    // Holds back the unforced calls of updateUIAndAnimate that the steps below make, such as those
    // from selectOutlineRow and selectPreset. The pane is then set once, by the forced call near
    // the end. Each way out of this method must clear the flag.
    _suppressUIUpdates = true;
    if (window() == nullptr) {
        _suppressUIUpdates = false;
        return;
    }
    // The lists and menus are rebuilt on each showing, since the browser stops observing the model
    // when it closes and may have missed changes.
    updateThemeMenu();
    refreshCollectionList();
    refreshTemplateList(true);
    reloadOutline();
    buildPresetsMenu();
    // showWindow can run again while the window is already open. A second registration would make
    // each notification be handled twice.
    if (!_observersRegistered)
        registerObservers();
    // A one-time request, cleared once served. The wanted row is 0 in a sheet and 1 otherwise, and
    // the first template is selected if the grid has any.
    if (_shouldSelectBlankCollection) {
        selectOutlineRow(_isSheet ? 0 : 1);
        if (_matrix->numberOfRows() > 0)
            _matrix->selectIndex(0);
        _shouldSelectBlankCollection = false;
    }
    // The settings pane: frame rate, duration, then the preset.
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    _frameRatePopUp->selectItemAtIndex(preferences ? preferences->getDefaultProjectFrameRateIndex() : 5);
    didChangeFrameRate();
    const unsigned mode = preferences ? preferences->getTimeDisplayMode() : 1;
    _durationTypePopUp->selectItemAtIndex(mode == 3 ? 2 : mode == 1 ? 0 : 1);
    _durationFormatter->setOverrideMode(mode == 0 ? 1 : mode);
    _durationFormatter->setUseStrictInterpretation(true);
    std::vector<std::string> visibleTags;
    std::string regional;
    QVProjectPresetManager& presets = QVProjectPresetManager::sharedInstance();
    // Collects the tags of the presets that exist, for choosePreset to choose among. If several
    // are marked as regional default, the first one counts.
    for (unsigned i = 0; i < presets.numPresets(); ++i)
        if (const auto preset = presets.projectPresetAtIndex(int(i))) {
            visibleTags.push_back(preset->tag());
            if (regional.empty() && preset->isRegionalDefault())
                regional = preset->tag();
        }
    const auto defaultPreset = presets.defaultProjectPreset();
    // choosePreset decides from the default preset's tag, the stored defaults, the existing tags
    // and the regional default. It answers either with the Custom entry or with a tag to look up
    // in the menu.
    const PresetChoice choice =
        choosePreset(defaultPreset ? defaultPreset->tag() : std::string(), _defaults, visibleTags, regional);
    if (choice.custom) {
        _customOptionsAreVisible = true;
        _presetPopUp->selectItemAtIndex(_presetPopUp->numberOfItems() - 1);
        // Stored options are taken only as a full set of five; otherwise the fields keep what they
        // hold. The positions match the array that windowWillClose writes.
        if (const auto stored = _defaults.arrayForKey(kTBWCustomOptionsKey); stored && stored->size() == 5) {
            templateWidthTextField->setStringValue(std::to_string(unsigned((*stored)[0].integerValue())));
            templateHeightTextField->setStringValue(std::to_string(unsigned((*stored)[1].integerValue())));
            _fieldOrderPopUp->selectItemAtIndex(int((*stored)[2].integerValue()));
            _aspectRatioPopUp->selectItemAtIndex(int((*stored)[3].integerValue()));
            _360ProjectModePopUpButton->selectItemAtIndex(int((*stored)[4].integerValue()));
        }
    } else {
        _customOptionsAreVisible = false;
        // _menuPresets runs parallel to the menu, so i is the menu index too. Its null entries
        // stand for separators and Custom and are passed over.
        for (std::size_t i = 0; i < _menuPresets.size(); ++i)
            if (_menuPresets[i] && _menuPresets[i]->tag() == choice.tag)
                _presetPopUp->selectItemAtIndex(int(i));
    }
    // Selecting an item in code is not relied on to run the pop-up's action, so the preset's size,
    // field order, projection and frame rate are put into the controls here. With Custom the
    // restored fields stay as they are.
    selectPreset();
    enableDisableTemplateButton();
    _window->makeFirstResponder(templateScrollView.get());
    refreshTemplatePreview();
    // A non-zero force gets past the suppression and sets the pane even if its state hasn't
    // changed: 2 for the custom pane, 1 for the facts. The window of a first showing is not
    // visible yet, so the panes switch without a fade.
    updateUIAndAnimate(false, _customOptionsAreVisible ? 2 : 1);
    updateKBSProjectBrowserButtons();
    _window->makeKeyAndOrderFront();
    _suppressUIUpdates = false;
}

// Switches to sheet use: the lists are rebuilt under the new _isSheet, and the controls for
// editing collections, importing and opening other files are hidden. It may be called before the
// window exists; then just the flag and the lists change.
void QVTemplateBrowserController::willStartSheet()
{
    _isSheet = true;
    refreshCollectionList();
    refreshTemplateList(true);
    if (_window) {
        reloadOutline();
        enableDisableTemplateButton();
        refreshTemplatePreview();
        collectionSegmentedControl->setHidden(true);
        createFromFileButton->setHidden(true);
        chooseOtherTemplateButton->setHidden(true);
    }
}

// Undoes willStartSheet: the flag is cleared before the list is rebuilt, so that the list is made
// for normal use, and the three hidden controls return.
void QVTemplateBrowserController::willEndSheet()
{
    _isSheet = false;
    refreshCollectionList();
    if (_window) {
        reloadOutline();
        collectionSegmentedControl->setHidden(false);
        createFromFileButton->setHidden(false);
        chooseOtherTemplateButton->setHidden(false);
    }
}

// Closing by Cancel or by command. A sheet's owner is told 0, the answer for cancelled, and the
// window is then closed if that callback hasn't already done so.
void QVTemplateBrowserController::close()
{
    if (_isSheet && _sheetEnd)
        _sheetEnd(0);
    if (_window && _window->isVisible())
        _window->close();
}

// Runs from the window's willClose, however the closing was started, and saves the choices for the
// next showing. The selection is stored first because it needs no window; the rest is read from
// the controls.
void QVTemplateBrowserController::windowWillClose()
{
    // The selection.
    storeSelection();
    if (!_window)
        return;
    // The custom settings.
    if (isCustomPresetSelected()) {
        rt::PropertyList::Array options;
        // The order of these five values is the stored format that showWindow reads. atoll turns
        // text that is no number into 0, so an empty field is stored as 0.
        options.emplace_back(std::int64_t(std::atoll(templateWidthTextField->stringValue().c_str())));
        options.emplace_back(std::int64_t(std::atoll(templateHeightTextField->stringValue().c_str())));
        options.emplace_back(std::int64_t(_fieldOrderPopUp->indexOfSelectedItem()));
        options.emplace_back(std::int64_t(_aspectRatioPopUp->indexOfSelectedItem()));
        options.emplace_back(std::int64_t(_360ProjectModePopUpButton->indexOfSelectedItem()));
        _defaults.setObject(kTBWCustomOptionsKey, rt::PropertyList(std::move(options)));
    }
    // Frame rate and duration.
    if (QVPreferenceManager* preferences = QVPreferenceManager::Instance()) {
        preferences->setDefaultProjectFrameRateIndex(_frameRatePopUp->indexOfSelectedItem());
        _defaults.synchronize();
        // The duration is stored as a number of frames, and the next call marks it as such. Both
        // are needed for getDefaultProjectDurInFrames to read the number as it was meant.
        preferences->setDefaultProjectDuration(double(durationFieldFrames()));
        preferences->setIsDefaultProjectDurInFrames(true);
    }
    // The browser stops listening, and its preview movie and pane fade stop.
    unregisterObservers();
    // Passes true because the window may still count as visible while it is closing, which would
    // otherwise hold back the finished callback.
    finishIfIdle(true);
    // An empty path takes the clip out of the player, so no movie goes on playing behind a closed
    // window.
    setPreviewMovieForPath(std::string());
    if (_fadeTimer) {
        _fadeTimer->invalidate();
        _fadeTimer.reset();
    }
}

// Subscribes to the model's changes and keeps the tokens for unregisterObservers. showWindow calls
// it and closing undoes it, so a hidden browser does no work when the model changes.
void QVTemplateBrowserController::registerObservers()
{
    rt::NotificationCenter& centre = rt::NotificationCenter::defaultCenter();
    QVTemplateBrowserController* self = this;
    // The item is noted before the list changes, while the selected row still points to it.
    // Afterwards the same row number may stand for another collection.
    auto remember = [self](const rt::Notification&) { self->_lastSelectedItem = self->selectedItem(); };
    auto relist = [self](const rt::Notification&) {
        self->refreshCollectionList();
        self->reloadOutline();
    };
    _observerTokens.push_back(centre.addObserver(TMManagerCollectionListWillChangeNotification, nullptr, remember));
    _observerTokens.push_back(centre.addObserver(TMManagerCollectionWillChangeNotification, nullptr, remember));
    _observerTokens.push_back(centre.addObserver(TMManagerCollectionListDidChangeNotification, nullptr, relist));
    _observerTokens.push_back(centre.addObserver(TMManagerCollectionDidChangeNotification, nullptr, relist));
    _observerTokens.push_back(
        centre.addObserver(TMManagerTemplateListDidChangeNotification, nullptr, [self](const rt::Notification& n) {
            // A changed template list matters just when it belongs to the selected collection. The
            // null test comes first because with nothing selected two null pointers would
            // otherwise count as a match.
            if (n.object != nullptr && n.object == static_cast<const void*>(self->selectedItem())) {
                self->refreshTemplateList(true);
                self->reloadOutline();
                self->refreshTemplatePreview();
            }
        }));
    _observerTokens.push_back(
        centre.addObserver(TMManagerTemplateDidChangeNotification, nullptr, [self](const rt::Notification& n) {
            const auto* document = static_cast<const TMDocument*>(n.object);
            // A template's change is followed when its collection is the selected one. The
            // collection is cast to the outline item type first, so that the two pointers compared
            // are of the same base.
            if (document != nullptr && self->selectedItem() != nullptr &&
                static_cast<const TMBrowserOutlineItem*>(document->collection()) == self->selectedItem()) {
                self->refreshTemplateList(true);
                self->refreshTemplatePreview();
            }
        }));
    _observerTokens.push_back(centre.addObserver(kDocumentWillOpenNotification, nullptr,
                                                 [self](const rt::Notification&) {
                                                     // The preview pauses while a document opens.
                                                     if (auto* player = dynamic_cast<QVMovieViewToo*>(
                                                             self->movieView.get()))
                                                         player->pause();
                                                 }));
    _observersRegistered = true;
}

// Can be called more than once: windowWillClose and discardWindow both use it, and with no tokens
// left it changes nothing.
void QVTemplateBrowserController::unregisterObservers()
{
    for (const std::uint64_t token : _observerTokens)
        rt::NotificationCenter::defaultCenter().removeObserver(token);
    _observerTokens.clear();
    _observersRegistered = false;
}

// --- The outline ----------------------------------------------------------------------------------------

void QVTemplateBrowserController::reloadOutline()
{
    if (!collectionTableView)
        return;
    // Selecting a row below makes the outline report a selection change. While this flag is set,
    // outlineViewSelectionDidChange ignores it, so a reload is not taken for a click by the user.
    _reloadingOutline = true;
    // The rows are owned here and the outline holds bare pointers to them from child(). That is
    // why reloadData follows as soon as the new rows are made.
    _outlineItems.clear();
    for (long row = 0; row < numberOfRows(); ++row)
        _outlineItems.push_back(std::make_unique<TBWOutlineRow>(itemAtRow(row)));
    collectionTableView->reloadData();
    // The controller's _selectedRow is the true selection and the view is made to follow it. A
    // negative row means that nothing is selected.
    if (_selectedRow >= 0)
        collectionTableView->selectRowIndexes({_selectedRow}, false);
    else
        collectionTableView->deselectAll();
    _reloadingOutline = false;
}

// Selects a row from code. The reload keeps the outline's own report quiet, so the facts and the
// controls are updated here, just as the delegate method does after a click.
void QVTemplateBrowserController::selectOutlineRow(long row)
{
    selectRow(row);
    reloadOutline();
    refreshTemplatePreview();
    updateUIAndAnimate(true);
}

// The outline is a flat list: a null item stands for the root, which has all the rows, and a row
// has no children.
long QVTemplateBrowserController::numberOfChildrenOfItem(WGOutlineView&, WGOutlineItem* item)
{
    return item == nullptr ? long(_outlineItems.size()) : 0;
}

// Gives out a pointer that stays valid until the next reloadOutline. A request below a row, or for
// an index outside the list, gets null.
WGOutlineItem* QVTemplateBrowserController::child(WGOutlineView&, long index, WGOutlineItem* item)
{
    if (item != nullptr || index < 0 || std::size_t(index) >= _outlineItems.size())
        return nullptr;
    return _outlineItems[std::size_t(index)].get();
}

bool QVTemplateBrowserController::isItemExpandable(WGOutlineView&, WGOutlineItem*) { return false; }

void QVTemplateBrowserController::willDisplayCell(WGOutlineView&, WGCell& cell, WGTableColumn*, WGOutlineItem* item)
{
    // The static cast holds because child() hands out nothing but TBWOutlineRow objects. The
    // shared cell is given null when there is no item, so it doesn't show the collection of the
    // row drawn before.
    if (auto* header = dynamic_cast<TMHeaderCell*>(&cell))
        header->setItem(item != nullptr ? static_cast<TBWOutlineRow*>(item)->collection : nullptr);
}

// Handles a selection made by the user. Reports during a reload are dropped, and so is one for the
// row already selected, which would only reload the same templates and restart the preview.
void QVTemplateBrowserController::outlineViewSelectionDidChange(WGOutlineView& outline)
{
    if (_reloadingOutline)
        return;
    const long row = outline.selectedRow();
    if (row == _selectedRow)
        return;
    selectRow(row);
    refreshTemplatePreview();
    updateUIAndAnimate(true);
}

// The deletion that asks first; the remove segment of the bottom control comes here too. A
// collection that can't be removed is passed over without a beep.
void QVTemplateBrowserController::outlineViewDeleteWithWarning(TBOutlineView&)
{
    if (const TMCollection* collection = selectedCollection(); collection != nullptr && collection->canRemoveItem())
        removeSelectedItemWithWarning(false);
}

// Deletes without asking, under the same condition as the method above.
void QVTemplateBrowserController::outlineViewDelete(TBOutlineView&)
{
    if (const TMCollection* collection = selectedCollection(); collection != nullptr && collection->canRemoveItem())
        removeSelectedItem(false);
}

WGDragOperation QVTemplateBrowserController::outlineViewValidateDrop(TBOutlineView&, const rt::Pasteboard& pasteboard,
                                                                     long row)
{
    return validateDrop(pasteboard, row);
}

// The views are refreshed whether or not the drop succeeded, because a failed one may have changed
// part of the model. An error sheet appears just when there is a message; a plain refusal stays
// silent.
bool QVTemplateBrowserController::outlineViewAcceptDrop(TBOutlineView&, const rt::Pasteboard& pasteboard, long row)
{
    std::string error;
    const bool done = acceptDrop(pasteboard, row, &error);
    reloadOutline();
    refreshTemplatePreview();
    updateUIAndAnimate(true);
    if (!done && !error.empty()) {
        rt::Alert failed;
        failed.message = error;
        rt::Interaction::current().beginSheet(failed, _window.get(), nullptr);
    }
    return done;
}

// The grid's counterpart to a click in the outline: the template list stays, while the facts, the
// preview and the controls follow the new template.
void QVTemplateBrowserController::matrixSelectionDidChange(const rt::Notification&)
{
    refreshTemplatePreview();
    updateUIAndAnimate(true);
}

// The grid has two ways to delete, as the outline has; canDeleteSelectedDocument guards both. The
// argument true tells the shared removal code that the template is meant and not the collection.
void QVTemplateBrowserController::deleteWithWarning(TMMatrix&)
{
    if (canDeleteSelectedDocument())
        removeSelectedItemWithWarning(true);
}

void QVTemplateBrowserController::deleteAtOnce(TMMatrix&)
{
    if (canDeleteSelectedDocument())
        removeSelectedItem(true);
}

// --- Geometry ---------------------------------------------------------------------------------------------

void QVTemplateBrowserController::categoryViewFrameChange()
{
    // Fits the outline to its scroll view. Its height is left alone and the column is 10 narrower
    // than the pane: a pane 220 wide gives a column of 210.
    if (!categoryScrollView || !collectionTableView)
        return;
    const double width = categoryScrollView->frame().width();
    ui::Rect frame = collectionTableView->frame();
    frame.size.width = width;
    collectionTableView->setFrame(frame);
    if (WGTableColumn* column = collectionTableView->tableColumnWithIdentifier("Collection"))
        column->setWidth(width - 10);
}

ui::Rect QVTemplateBrowserController::additionalEffectiveRectOfDivider() const
{
    if (!splitView || splitView->subviews().empty())
        return ui::Rect();
    // A second grip for the divider: a 24 by 24 square in the lower right corner of the first
    // pane. With the starting sizes, 220 wide and 656 high, it lies at 196, 632. Without a split
    // view or panes the rectangle is empty.
    const double first = splitView->subviews().front()->frame().width();
    return ui::Rect(first - 24, splitView->frame().height() - 24, 24, 24);
}

void QVTemplateBrowserController::splitViewDidResizeSubviews(WGSplitView&)
{
    categoryViewFrameChange();
    // _matrix exists here, since windowDidLoad sets up the grid before it makes this controller
    // the split view's delegate. The grid has to lay out its cells again because the pane beside
    // the outline has changed its width.
    _matrix->resize();
}

float QVTemplateBrowserController::iconSliderValue() const
{
    return templateIconSlider ? float(templateIconSlider->doubleValue()) : 150.0f;
}

float QVTemplateBrowserController::maxIconSliderValue() const
{
    return templateIconSlider ? float(templateIconSlider->maxValue()) : 256.0f;
}

// Makes the cells square, with the slider's value as both sides. It also runs once while the
// window loads, so the grid starts at the slider's position.
void QVTemplateBrowserController::resizeTemplateIcons()
{
    const double size = iconSliderValue();
    _matrix->setDefaultCellSize(ui::Size{size, size});
}

// --- Opening ------------------------------------------------------------------------------------------------

bool QVTemplateBrowserController::openTemplateAction()
{
    // The controls are read into _choices before anything is closed, so what follows works on the
    // settings as they were when Open was pressed.
    readChoicesFromControls();
    const std::shared_ptr<TMDocument> document = selectedDocument();
    // A template that can't give its attributes is treated like no selection: a beep, and the
    // browser stays open for another choice.
    if (!document || !document->attributes()) {
        rt::Interaction::current().beep();
        return false;
    }
    // In a sheet the document is opened first, and the owner is then told 1 for accepted. The
    // window is closed directly and not through close(), which would also send the owner 0 for
    // cancelled.
    if (_isSheet) {
        const bool ok = openTemplate();
        if (_sheetEnd)
            _sheetEnd(1);
        if (_window && _window->isVisible())
            _window->close();
        return ok;
    }
    // The browser closes first; then the file or the untitled document opens.
    if (_window && _window->isVisible())
        _window->close();
    // The document is kept by the shared pointer taken above, whatever closing does to the
    // selection. As the browser is gone by now, a failure is reported with a beep.
    const bool ok = openTemplate();
    if (!ok)
        rt::Interaction::current().beep();
    return ok;
}

void QVTemplateBrowserController::chooseOtherTemplate()
{
    rt::OpenPanel panel;
    panel.title = tbwText("Project Browser Open Other Button");
    panel.canChooseFiles = true;
    panel.canChooseDirectories = false;
    panel.allowsMultipleSelection = true;
    panel.allowedFileTypes = {"plxn", "plxe", "plxt", "plxi"};
    // The browser closes before the panel shows (the run goes on).
    _openPanelRunning = true;
    // _openPanelRunning must be set before this. Closing runs windowWillClose, which calls
    // finishIfIdle, and the flag keeps that from reporting the end while the user is still
    // choosing files.
    closeBrowserIfOpen();
    // closeBrowserIfOpen acts on the shared browser; a separate instance closes itself here.
    if (this != gTBWShared && _window && _window->isVisible())
        close();
    const rt::OpenPanelResult result = rt::Interaction::current().runOpenPanel(panel);
    _openPanelRunning = false;
    // With nothing chosen the browser's work is over, and since the closing didn't report it, that
    // is done now.
    if (!result.ok || result.paths.empty()) {
        finishIfIdle(false);
        return;
    }
    if (_window && _window->isVisible())
        close();
    std::vector<std::string> paths = result.paths;
    // The delayed opening keeps a bare pointer to this controller, so the controller must live at
    // least until it has run. The paths are captured by copy.
    QVTemplateBrowserController* self = this;
    // Marks the time between the panel and the delayed opening, so that finishIfIdle doesn't
    // report the end before the files have been opened.
    _openOtherPending = true;
    auto open = [self, paths] {
        self->_openOtherPending = false;
        // _openOther, when set, gets the whole list at once. Otherwise the files go to the opener
        // one by one, in the order chosen.
        if (self->_openOther)
            self->_openOther(paths);
        else
            for (const std::string& path : paths)
                if (self->_opener.openFile)
                    self->_opener.openFile(path);
        self->finishIfIdle(false);
    };
    // The opening waits kOpenOtherDelay on the main loop. Without a loop nothing would ever run
    // it, so the files are opened at once.
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->performAfter(kOpenOtherDelay, open);
    else
        open();
}

void QVTemplateBrowserController::finishIfIdle(bool closing)
{
    // The end is reported when no panel is running, no opening is pending and the window is off
    // screen. closing skips the window test, for the call made while the window is on its way out.
    if (_openPanelRunning || _openOtherPending || (!closing && _window && _window->isVisible()))
        return;
    if (_finished)
        _finished();
}

void QVTemplateBrowserController::createFromFile()
{
    // A callback, if set, takes over the import. Otherwise the request goes to the application as
    // a command, with this controller as sender.
    if (_importAsDocument)
        _importAsDocument();
    else if (ui::Application* app = ui::Application::shared())
        app->sendAction("importAsDocument:", app, this);
}

// Returns false for a command the browser doesn't know, which lets callSelectorWithShortIdentifier
// pass it on to the application. True means that the command was recognized, not that it
// succeeded.
bool QVTemplateBrowserController::performBrowserCommand(const std::string& command)
{
    if (command == "openTemplate:")
        openTemplateAction();
    else if (command == "close:")
        close();
    else if (command == "chooseOtherTemplate:")
        chooseOtherTemplate();
    else if (command == "createFromFile:")
        createFromFile();
    else
        return false;
    return true;
}

// --- The settings pane ----------------------------------------------------------------------------------------

std::vector<std::shared_ptr<QVProjectPreset>> QVTemplateBrowserController::presetsInMenuOrder() const
{
    // Sorts the presets into those without a projection and those with one, keeping the manager's
    // order within both groups. A null marks the separator between them, so each entry stands for
    // one menu item.
    QVProjectPresetManager& manager = QVProjectPresetManager::sharedInstance();
    std::vector<std::shared_ptr<QVProjectPreset>> flat, projected;
    for (unsigned i = 0; i < manager.numPresets(); ++i)
        if (const auto preset = manager.projectPresetAtIndex(int(i)))
            (preset->get360ProjectMode() == 0 ? flat : projected).push_back(preset);
    std::vector<std::shared_ptr<QVProjectPreset>> items = flat;
    if (!projected.empty()) {
        items.push_back(nullptr); // a separator
        items.insert(items.end(), projected.begin(), projected.end());
    }
    return items;
}

void QVTemplateBrowserController::buildPresetsMenu()
{
    if (!_presetPopUp)
        return;
    // The selected preset is remembered by its tag and read before _menuPresets is replaced, since
    // the menu index is meaningless in the new list. An index of -1 becomes a huge number in the
    // cast and fails the size test.
    const std::string selectedTag =
        !_menuPresets.empty() && !isCustomPresetSelected() &&
                std::size_t(_presetPopUp->indexOfSelectedItem()) < _menuPresets.size() &&
                _menuPresets[std::size_t(_presetPopUp->indexOfSelectedItem())]
            ? _menuPresets[std::size_t(_presetPopUp->indexOfSelectedItem())]->tag()
            : std::string();
    // On the first build the pop-up has no items, and an index of -1 would then pass for Custom,
    // as -1 + 1 equals the count of 0. The test for an empty list prevents that.
    const bool wasCustom = !_menuPresets.empty() && isCustomPresetSelected();
    _menuPresets = presetsInMenuOrder();
    auto menu = std::make_shared<ui::Menu>();
    for (const auto& preset : _menuPresets) {
        if (!preset) {
            menu->addItem(ui::MenuItem::separator());
            continue;
        }
        auto item = std::make_shared<ui::MenuItem>(preset->name(), "");
        // The menu item gets a bare pointer. _menuPresets holds the shared pointers that keep the
        // presets alive while the menu refers to them.
        item->setRepresentedObject(preset.get());
        menu->addItem(item);
    }
    // Two more nulls, for the separator and for Custom, keep the list as long as the menu. With
    // three flat presets and two projected ones, 0 to 2 are flat, 3 is a separator, 4 and 5 are
    // projected, 6 is a separator and 7 is Custom.
    _menuPresets.push_back(nullptr);
    menu->addItem(ui::MenuItem::separator());
    _menuPresets.push_back(nullptr);
    menu->addItem(std::make_shared<ui::MenuItem>(tbwText("New Doc Settings Custom Preset"), ""));
    _presetPopUp->setMenu(menu);
    // Custom stays selected if it was, and a preset is found again by its tag. When that preset is
    // gone, or at the first build, the first item is selected.
    int select = wasCustom ? _presetPopUp->numberOfItems() - 1 : 0;
    for (std::size_t i = 0; i < _menuPresets.size(); ++i)
        if (_menuPresets[i] && !selectedTag.empty() && _menuPresets[i]->tag() == selectedTag)
            select = int(i);
    _presetPopUp->selectItemAtIndex(select);
}

// Custom is known by its place as the last item and not by its title, so nothing may be added
// after it in buildPresetsMenu.
bool QVTemplateBrowserController::isCustomPresetSelected() const
{
    return _presetPopUp && _presetPopUp->indexOfSelectedItem() + 1 == _presetPopUp->numberOfItems();
}

// Copies the selected preset into the controls and stores its tag for the next showing. It runs
// from the pop-up's action, and from showWindow after that has chosen an item.
void QVTemplateBrowserController::selectPreset()
{
    if (!_presetPopUp)
        return;
    // This tag is stored unless a real preset is found below, so Custom, which leaves the fields
    // as they are, is remembered too.
    std::string tag = kNewDocumentCustomPresetIdentifier;
    const int index = _presetPopUp->indexOfSelectedItem();
    if (!isCustomPresetSelected() && index >= 0 && std::size_t(index) < _menuPresets.size() &&
        _menuPresets[std::size_t(index)]) {
        const QVProjectPreset& preset = *_menuPresets[std::size_t(index)];
        templateWidthTextField->setStringValue(std::to_string(unsigned(preset.width())));
        templateHeightTextField->setStringValue(std::to_string(unsigned(preset.height())));
        if (preset.get360ProjectMode() >= 0 && preset.get360ProjectMode() < _360ProjectModePopUpButton->numberOfItems())
            _360ProjectModePopUpButton->selectItemAtIndex(preset.get360ProjectMode());
        // The clamp keeps a field rendering mode outside 0 to 2 from selecting an item that
        // doesn't exist; 5 would select the last, lower field first.
        _fieldOrderPopUp->selectItemAtIndex(std::clamp(preset.fieldRenderingMode(), 0, 2));
        _frameRatePopUp->selectItemAtIndex(frameRatePopUpIndexForFrameRate(preset.frameRate()));
        // The new rate has to reach the formatter and the duration as well; setting the pop-up
        // alone changes neither.
        didChangeFrameRate();
        tag = preset.tag();
    }
    refreshTemplatePreview();
    updateUIAndAnimate(true);
    _defaults.setString(kSelectedPresetTagKey, tag);
}

void QVTemplateBrowserController::selectFrameRate() { didChangeFrameRate(); }

// Gives the duration in frames, whatever form the field shows. Comparing with the text last
// written avoids a round trip through it: a duration shown in seconds may not convert back to
// exactly the same frame count.
std::int64_t QVTemplateBrowserController::durationFieldFrames() const
{
    if (!templateDurationTextField || !_durationFormatter)
        return _choices.durationInFrames;
    // The text as last shown stands for the frames it was made from; a typed
    // one is read (nothing readable: no duration).
    const std::string& text = templateDurationTextField->stringValue();
    if (text == _durationFieldText)
        return _choices.durationInFrames;
    std::optional<double> value;
    if (!_durationFormatter->getObjectValue(value, text, nullptr) || !value || !std::isfinite(*value))
        return 0;
    // Rounds to the nearest frame, halves upwards: a value of 99.5 gives 100 and 99.4 gives 99.
    return std::int64_t(std::floor(*value + 0.5));
}

// The one place that writes the duration field. It updates the frame count, the remembered text
// and the field together; writing the field elsewhere would make durationFieldFrames parse the
// text as if the user had typed it.
void QVTemplateBrowserController::setDurationFieldFrames(std::int64_t frames)
{
    _choices.durationInFrames = frames;
    if (!templateDurationTextField || !_durationFormatter)
        return;
    _durationFieldText = _durationFormatter->stringForObjectValue(double(frames)).value_or(std::string());
    templateDurationTextField->setStringValue(_durationFieldText);
}

void QVTemplateBrowserController::didChangeFrameRate()
{
    if (!_frameRatePopUp || !_durationFormatter)
        return;
    // The frames and the old rate are read before the formatter changes, because typed text has to
    // be understood at the rate under which it was entered.
    const std::int64_t frames = durationFieldFrames();
    const double oldRate = _durationFormatter->getFrameRate();
    double rate = 29.97;
    bool ntsc = false;
    frameRateForIndex(_frameRatePopUp->indexOfSelectedItem(), rate, ntsc);
    // The formatter counts in whole rates. 29.97 - 0.01 rounds up to 30 and 23.976 - 0.01 to 24,
    // while 25 stays 25. Taking off 0.01 first keeps a rate a hair above a whole number from going
    // one too high.
    const double rounded = std::ceil(rate - 0.01);
    const bool framesShown = _durationTypePopUp && _durationTypePopUp->indexOfSelectedItem() == 0;
    _durationFormatter->setFrameRate(rounded, ntsc);
    // durationAfterRateChange works out the new frame count from both rates and from whether
    // frames are on display. Its result is written after the formatter has the new rate, so the
    // text is made with that rate.
    setDurationFieldFrames(durationAfterRateChange(frames, oldRate, rounded, framesShown));
    toggleDurationDisplay();
}

// Shows the same duration in another form. The order is fixed: frames are read under the old mode,
// the mode is changed, then the frames are written, so typed text isn't misread in the new form.
void QVTemplateBrowserController::toggleDurationDisplay()
{
    if (!_durationTypePopUp || !_durationFormatter)
        return;
    const std::int64_t frames = durationFieldFrames();
    const int index = _durationTypePopUp->indexOfSelectedItem();
    const unsigned mode = index == 1 ? 2u : index == 2 ? 3u : 1u;
    _durationFormatter->setOverrideMode(mode);
    setDurationFieldFrames(frames);
    enableDisableTemplateButton();
    // The form of display is a preference and is stored at once, not at closing. As
    // didChangeFrameRate ends with this method, a change of rate stores it as well.
    if (QVPreferenceManager* preferences = QVPreferenceManager::Instance())
        preferences->setTimeDisplayMode(mode);
}

void QVTemplateBrowserController::select360ProjectMode()
{
    // A projection other than the first is used with no fields and the first aspect ratio, so both
    // are reset; update360ProjectModeRelatedUI then locks them.
    if (_360ProjectModePopUpButton->indexOfSelectedItem() != 0) {
        _fieldOrderPopUp->selectItemAtIndex(0);
        _aspectRatioPopUp->selectItemAtIndex(0);
    }
    update360ProjectModeRelatedUI();
}

void QVTemplateBrowserController::update360ProjectModeRelatedUI()
{
    if (!_360ProjectModePopUpButton)
        return;
    // Index 0 means no projection. Field order and aspect ratio can be edited just for such a
    // project and for a blank document; with a file on disk they stay locked.
    const bool flat = _360ProjectModePopUpButton->indexOfSelectedItem() == 0;
    const bool blank = selectedDocument() && !selectedDocument()->isDocumentOnDisk();
    tbwEnable(*_fieldOrderPopUp, flat && blank);
    tbwEnable(*_aspectRatioPopUp, flat && blank);
}

double QVTemplateBrowserController::getPARFromPopup() const
{
    const int index = _aspectRatioPopUp ? _aspectRatioPopUp->indexOfSelectedItem() : 0;
    const double ratio = QVPixelAspectRatios::sharedInstance().ratioForIndex(index);
    // A ratio of zero or less can't describe a pixel, so square pixels are used in its place.
    return ratio > 0 ? ratio : 1.0;
}

// Takes a snapshot of the settings controls into _choices for opening a document. Before the
// window is loaded it returns at once and the earlier choices stay in force.
void QVTemplateBrowserController::readChoicesFromControls()
{
    if (!_presetPopUp)
        return;
    NewDocumentChoices& c = _choices;
    const int index = _presetPopUp->indexOfSelectedItem();
    c.preset = !isCustomPresetSelected() && index >= 0 && std::size_t(index) < _menuPresets.size()
                   ? _menuPresets[std::size_t(index)]
                   : nullptr;
    c.width = std::atoll(templateWidthTextField->stringValue().c_str());
    c.height = std::atoll(templateHeightTextField->stringValue().c_str());
    c.fieldOrder = _fieldOrderPopUp->indexOfSelectedItem();
    // selectPreset does not set the aspect ratio pop-up, so with a preset the ratio must come from
    // the preset itself; the pop-up counts for Custom.
    c.pixelAspectRatio = c.preset ? c.preset->pixelAspectRatio() : getPARFromPopup();
    // Takes the exact rate, such as 29.97, and not the rounded one the duration formatter works
    // with.
    frameRateForIndex(_frameRatePopUp->indexOfSelectedItem(), c.frameRate, c.ntsc);
    c.durationInFrames = durationFieldFrames();
    c.projection = _360ProjectModePopUpButton->indexOfSelectedItem();
}

void QVTemplateBrowserController::enableDisableTemplateButton()
{
    if (!openTemplateButton)
        return;
    const bool custom = isCustomPresetSelected();
    // The duration as it now stands in the field is checked, together with the size fields and
    // whether Custom is selected. Text without a number counts as 0.
    const bool valid = areDurationAndResolutionValid(
        durationFieldFrames(), custom, std::atoll(templateWidthTextField->stringValue().c_str()),
        std::atoll(templateHeightTextField->stringValue().c_str()));
    openTemplateButton->setEnabled(selectedDocument() != nullptr && valid);
    // The function bar's Open button copies its state from this button, so it is updated right
    // after it.
    updateKBSProjectBrowserButtons();
}

void QVTemplateBrowserController::updateUIAndAnimate(bool, int force)
{
    // force is 0 for ordinary updates, which wait while showWindow is at work. Other values pass,
    // and they also decide the pane in customPaneVisibleAfterUpdate.
    if (force == 0 && _suppressUIUpdates)
        return;
    if (!openTemplateButton)
        return;
    // The Open button's title.
    openTemplateButton->setTitle(openButtonTitle());
    updateKBSProjectBrowserButtons();
    // The settings follow a blank document.
    const std::shared_ptr<TMDocument> document = selectedDocument();
    // Blank means a template with no file behind it, whose settings the user may choose. One on
    // disk brings its own settings, so the controls are locked, and with no selection they are
    // locked too.
    const bool blank = document && !document->isDocumentOnDisk();
    tbwEnable(*_presetPopUp, blank);
    templateWidthTextField->setEnabled(blank);
    templateHeightTextField->setEnabled(blank);
    tbwEnable(*_fieldOrderPopUp, blank);
    tbwEnable(*_aspectRatioPopUp, blank);
    tbwEnable(*_frameRatePopUp, blank);
    tbwEnable(*_360ProjectModePopUpButton, blank);
    templateDurationTextField->setEnabled(blank);
    tbwEnable(*_durationTypePopUp, blank);
    // The custom pane.
    const bool before = _customOptionsAreVisible;
    const bool after = customPaneVisibleAfterUpdate(force, isCustomPresetSelected(), blank,
                                                    document && document->isDocumentOnDisk(), before);
    // The panes are exchanged when the visible one changes. A forced call does it regardless,
    // which brings both panes into a known state when the window is shown.
    if (after != before || force != 0) {
        _customOptionsAreVisible = after;
        if (after)
            _durationTypePopUp->setHidden(false);
        startPaneExchange();
    }
    // The collection control.
    const TMCollection* item = selectedCollection();
    // Segment 0 follows whether the selected item can take a new collection, and segment 1 whether
    // it can be removed. With nothing selected both are off.
    collectionSegmentedControl->setEnabled(item != nullptr && item->canAddToItem(), 0);
    collectionSegmentedControl->setEnabled(item != nullptr && item->canRemoveItem(), 1);
    collectionSegmentedControl->setNeedsDisplay();
    // The 360° project mode and the open button follow the selection too.
    update360ProjectModeRelatedUI();
    // Belongs at the end, after the enabling above: the preceding call has narrowed the field
    // order and aspect ratio pop-ups by the projection, and this one checks the values as they
    // finally stand.
    enableDisableTemplateButton();
}

void QVTemplateBrowserController::startPaneExchange()
{
    // _customOptionsAreVisible has already been changed by the caller, so it names the pane that
    // comes in; the other one goes out.
    auto* shown = static_cast<TBWFadeView*>(
        (_customOptionsAreVisible ? documentCustomOptionsStackView : documentAttributesStackView).get());
    auto* hidden = static_cast<TBWFadeView*>(
        (_customOptionsAreVisible ? documentAttributesStackView : documentCustomOptionsStackView).get());
    shown->setHidden(false);
    rt::MainLoop* loop = rt::MainLoop::main();
    // An exchange still running is stopped first. Otherwise two timers would step the same panes.
    if (_fadeTimer) {
        _fadeTimer->invalidate();
        _fadeTimer.reset();
    }
    if (loop == nullptr || !_window || !_window->isVisible()) {
        // Nothing on screen to animate: the panes change at once.
        shown->opacity = 1;
        hidden->opacity = 0;
        hidden->setHidden(true);
        return;
    }
    _fadeProgress = 0;
    // Progress is measured from this moment by the clock and not by counting ticks, so a busy loop
    // makes the fade coarser but not longer. Halfway through kPaneExchangeSeconds both panes stand
    // at 0.5.
    const double start = loop->now();
    QVTemplateBrowserController* self = this;
    _fadeTimer = rt::RunLoopTimer::create(1.0 / 30.0, true, [self, start](rt::RunLoopTimer&) {
        rt::MainLoop* main = rt::MainLoop::main();
        self->_fadeProgress = main ? std::clamp((main->now() - start) / kPaneExchangeSeconds, 0.0, 1.0) : 1.0;
        self->stepPaneExchange();
    });
    // The incoming pane is visible already but starts fully transparent, so it doesn't flash
    // before the first tick. The outgoing one stays unhidden until the end.
    shown->opacity = 0;
    loop->addTimer(_fadeTimer, rt::kCommonModes);
}

// Sets both panes from _fadeProgress, so that their opacities add up to 1, and ends the exchange
// when the progress reaches 1.
void QVTemplateBrowserController::stepPaneExchange()
{
    auto* shown = static_cast<TBWFadeView*>(
        (_customOptionsAreVisible ? documentCustomOptionsStackView : documentAttributesStackView).get());
    auto* hidden = static_cast<TBWFadeView*>(
        (_customOptionsAreVisible ? documentAttributesStackView : documentCustomOptionsStackView).get());
    shown->opacity = _fadeProgress;
    hidden->opacity = 1 - _fadeProgress;
    shown->setNeedsDisplay();
    hidden->setNeedsDisplay();
    if (_fadeProgress >= 1) {
        // The end: the hidden pane leaves the window's drawing.
        hidden->setHidden(true);
        // Once hidden, the pane gets its full opacity back, so it isn't left transparent if it is
        // later unhidden without a fade.
        hidden->opacity = 1;
        if (_fadeTimer) {
            _fadeTimer->invalidate();
            _fadeTimer.reset();
        }
    }
}

// --- The facts pane ---------------------------------------------------------------------------------------------

void QVTemplateBrowserController::refreshTemplatePreview()
{
    // Fills the facts pane and starts the preview for the current selection. There are three
    // cases: no template, a template file with its own attributes, and a blank template described
    // by the chosen preset. Before the window is loaded it does nothing.
    if (!templateDescriptionTextField)
        return;
    const std::string notApplicable = tbwText("Project Browser Not Applicable Text");
    const std::shared_ptr<TMDocument> document = selectedDocument();
    if (!document) {
        templateDescriptionTextField->setStringValue("");
        for (auto* field : {templateProjectTypeTextField.get(), templateFieldOrderTextField.get(),
                            templateResolutionTextField.get(), templatePARTextField.get(),
                            template360ProjectModeTextField.get()})
            field->setStringValue(notApplicable);
        // With no template selected, the collection's own movie is previewed, if there is a
        // collection.
        TMCollection* collection = selectedCollection();
        setPreviewMovieForPath(collection != nullptr ? collection->previewPath() : std::string());
        openTemplateButton->setEnabled(false);
        updateKBSProjectBrowserButtons();
        return;
    }
    const std::vector<std::string> projections = [] {
        std::vector<std::string> names;
        const std::string modes = tbwText("Project Settings Projection Modes");
        std::size_t from = 0;
        while (from <= modes.size()) {
            const std::size_t bar = std::min(modes.find('|', from), modes.size());
            names.push_back(modes.substr(from, bar - from));
            from = bar + 1;
        }
        return names;
    }();
    // Uses the numbering of the field order menu. A mode outside 0 to 2 leaves the label as it
    // was.
    auto fieldOrderText = [&](std::int64_t mode) {
        if (mode == 2)
            templateFieldOrderTextField->setStringValue(tbwText("Field Order Lower"));
        else if (mode == 1)
            templateFieldOrderTextField->setStringValue(tbwText("Field Order Upper"));
        else if (mode == 0)
            templateFieldOrderTextField->setStringValue(tbwText("Field Order None"));
    };
    // The index is checked against the names found, so a projection the localized list doesn't
    // know leaves the label unchanged.
    auto projectionText = [&](std::int64_t mode) {
        if (mode >= 0 && std::size_t(mode) < projections.size())
            template360ProjectModeTextField->setStringValue(projections[std::size_t(mode)]);
    };
    const std::optional<TMDocument::Attributes> attributes = document->attributes();
    // Gives an empty string both when the document has no attributes and when the key is missing,
    // so the lines below needn't tell these cases apart.
    auto text = [&](const char* key) {
        if (!attributes)
            return std::string();
        const auto it = attributes->find(key);
        return it != attributes->end() ? it->second : std::string();
    };
    // A missing value reads as 0.
    auto number = [&](const char* key) { return std::atof(text(key).c_str()); };
    const bool hasFile = document->isDocumentOnDisk();
    templateDescriptionTextField->setStringValue(hasFile ? text("description") : document->description());
    if (hasFile) {
        // The attributes are text. They are read as floating-point numbers and cut to integers, so
        // "1920.0" gives 1920.
        const auto width = std::int64_t(number("width"));
        const auto height = std::int64_t(number("height"));
        templateWidthTextField->setStringValue(std::to_string(width));
        templateHeightTextField->setStringValue(std::to_string(height));
        templateResolutionTextField->setStringValue(std::to_string(width) + " x " + std::to_string(height));
        projectionText(std::int64_t(number("projectionMode")));
        const double rate = number("frameRate");
        // The formatter needs the file's own frame rate before the duration is written, because
        // the text in the field is made from the frames at that rate.
        _durationFormatter->setFrameRate(rate, number("NTSC") != 0);
        setDurationFieldFrames(std::int64_t(number("duration")));
        fieldOrderText(std::int64_t(number("fieldRenderingMode")));
        char aspect[32];
        std::snprintf(aspect, sizeof aspect, "%.2f", number("pixelAspectRatio"));
        templatePARTextField->setStringValue(aspect);
    } else {
        // A blank template has no size or rate of its own, so the facts come from the selected
        // preset. With Custom selected these labels are not touched.
        const int index = _presetPopUp->indexOfSelectedItem();
        if (!isCustomPresetSelected() && index >= 0 && std::size_t(index) < _menuPresets.size() &&
            _menuPresets[std::size_t(index)]) {
            const QVProjectPreset& preset = *_menuPresets[std::size_t(index)];
            char resolution[64];
            std::snprintf(resolution, sizeof resolution, "%i x %i", preset.width(), preset.height());
            templateResolutionTextField->setStringValue(resolution);
            fieldOrderText(preset.fieldRenderingMode());
            char aspect[32];
            std::snprintf(aspect, sizeof aspect, "%.2f", preset.pixelAspectRatio());
            templatePARTextField->setStringValue(aspect);
            projectionText(preset.get360ProjectMode());
        }
    }
    static const char* const kTypeNames[] = {"Project Type Composition", "Project Type Effect",
                                             "Project Type Generator", "Project Type Transition",
                                             "Project Type Title"};
    // The type serves as an index into the names above, so their order must match the type
    // numbers. A type outside 0 to 4 is shown as not applicable.
    const std::int32_t type = document->type();
    templateProjectTypeTextField->setStringValue(type >= 0 && type < 5 ? tbwText(kTypeNames[type]) : notApplicable);
    // Comes after the fields are filled, since it checks the duration and size they hold now.
    enableDisableTemplateButton();
    setPreviewMovieForPath(document->previewPath());
}

void QVTemplateBrowserController::setPreviewMovieForPath(const std::string& path)
{
    // The path is recorded even if there is no player to show it.
    _previewMoviePath = path;
    auto* player = dynamic_cast<QVMovieViewToo*>(movieView.get());
    if (!player)
        return;
    // A movie that opens loops and plays; one that does not (or no path)
    // leaves the view empty, without a word.
    if (!path.empty() && player->setURL(KWURL(KWString(path)))) {
        player->setLoops(true);
        player->play();
    } else {
        player->setClip(nullptr);
    }
    player->setNeedsDisplay();
}

// --- Collections and themes ------------------------------------------------------------------------------------------

void QVTemplateBrowserController::collectionSegmentedControlAction(int segment)
{
    // Segment 1 goes through the outline's delete method, so the button and the outline share the
    // same check and warning. Other numbers do nothing.
    if (segment == 0)
        createNewCollection();
    else if (segment == 1)
        outlineViewDeleteWithWarning(*collectionTableView);
}

void QVTemplateBrowserController::createNewCollection()
{
    // New collections are made under a header. With an ordinary collection selected the cast gives
    // null and nothing happens, and the same goes for a header that can't be added to.
    auto* header = dynamic_cast<TMCollectionHeader*>(selectedCollection());
    if (header == nullptr || !header->canAddToItem())
        return;
    QVNewCollectionController panel(_manager, header);
    // 1 is the answer for a confirmed panel; the new collection is tested as well before it is
    // shown.
    if (panel.openModalSheetForWindow(_window.get()) == 1 && panel.newCollection())
        didAddCollection(panel.newCollection());
}

// Brings a new collection into the list and selects it, then updates the templates, outline, facts
// and controls for it.
void QVTemplateBrowserController::didAddCollection(const std::shared_ptr<TMCollection>& collection)
{
    if (!collection)
        return;
    // The path is copied because it has to identify the collection after the list is rebuilt, when
    // row numbers and items may be different ones.
    const std::string path = collection->path();
    refreshCollectionList();
    refreshTemplateList(true);
    // Headers are skipped, so a header with the same path can't be chosen. If the path isn't
    // found, the selection stays where it was.
    for (long row = 0; row < numberOfRows(); ++row)
        if (!itemAtRow(row)->isHeader() && itemAtRow(row)->path() == path)
            _selectedRow = row;
    refreshTemplateList(false);
    reloadOutline();
    refreshTemplatePreview();
    updateUIAndAnimate(true);
}

// Asks before removing the selected template (fromGrid) or collection. The removal happens later,
// in the sheet's answer, so this method returns before anything is deleted.
void QVTemplateBrowserController::removeSelectedItemWithWarning(bool fromGrid)
{
    // An empty warning text means that there is nothing to delete, which is answered with a beep.
    const std::string warning = deleteWarningText(fromGrid);
    if (warning.empty()) {
        rt::Interaction::current().beep();
        return;
    }
    rt::Alert alert;
    alert.style = rt::Alert::Style::warning;
    alert.message = warning;
    alert.informativeText = tbwText("Project Browser Delete Informative Text");
    alert.buttons = {tbwText("Project Browser Delete Button"), tbwText("Project Browser Cancel Button")};
    QVTemplateBrowserController* self = this;
    rt::Interaction::current().beginSheet(alert, _window.get(), [self, fromGrid](int answer) {
        if (answer != rt::kAlertFirstButton)
            return;
        std::string message;
        // Works on what is selected when the answer arrives. After a success the views are
        // refreshed; a failure is explained in a second sheet if there is a message for it.
        if (self->removeSelectedItem(fromGrid, &message)) {
            self->reloadOutline();
            self->refreshTemplatePreview();
            self->updateUIAndAnimate(true);
            return;
        }
        if (message.empty())
            return;
        rt::Alert failed;
        failed.message = message;
        rt::Interaction::current().beginSheet(failed, self->_window.get(), nullptr);
    });
}

// Rebuilds the theme menu and the parallel list _themeMenuThemes, then sets the selected theme
// from it. Besides refreshing the names, this moves the pop-up off a command such as New Theme and
// back to the current theme.
void QVTemplateBrowserController::updateThemeMenu()
{
    if (!_themePopUpButton)
        return;
    int selected = 0;
    const std::vector<std::string> items = themeMenuItems(_selectedThemeName, selected);
    auto menu = std::make_shared<ui::Menu>();
    _themeMenuThemes.clear();
    const std::string any = tbwText("Project Browser Any Theme Menu Item");
    const std::string newTheme = tbwText("New Theme Menu Item");
    const std::string deleteTheme = tbwText("Delete Theme Menu Item");
    // System themes come before user themes. themeMenuItems has to list them in the same order,
    // because the loop below matches names against this list one after the other.
    std::vector<std::shared_ptr<TMTheme>> themes = _manager.systemThemes();
    themes.insert(themes.end(), _manager.userThemes().begin(), _manager.userThemes().end());
    std::size_t nextTheme = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Each branch adds one menu item and one list entry, which keeps the indexes equal. For
        // the items Any, empty, A, B, empty, New, Delete with themes A and B, the list becomes
        // null, null, A, B, null, null, null.
        if (items[i].empty()) {
            menu->addItem(ui::MenuItem::separator());
            _themeMenuThemes.push_back(nullptr);
        } else if (i == 0) {
            menu->addItem(std::make_shared<ui::MenuItem>(any, "selectTheme:"));
            // Null here means no theme filter, so choosing the first item gives setSelectedTheme a
            // null theme.
            _themeMenuThemes.push_back(nullptr);
        } else if (nextTheme < themes.size() && items[i] == themes[nextTheme]->name() && i >= 2) {
            auto item = std::make_shared<ui::MenuItem>(items[i], "selectTheme:");
            item->setRepresentedObject(themes[nextTheme].get());
            menu->addItem(item);
            // The position moves on just when a theme has been matched. Themes are tested before
            // the New Theme text, so a theme that happens to bear that name is still listed as a
            // theme.
            _themeMenuThemes.push_back(themes[nextTheme++]);
        } else if (items[i] == newTheme) {
            menu->addItem(std::make_shared<ui::MenuItem>(newTheme, "createNewTheme:"));
            _themeMenuThemes.push_back(nullptr);
        } else {
            menu->addItem(std::make_shared<ui::MenuItem>(deleteTheme, "removeTheme:"));
            _themeMenuThemes.push_back(nullptr);
        }
    }
    _themePopUpButton->setMenu(menu);
    _themePopUpButton->selectItemAtIndex(selected);
    auto checkThemeItems = [this](ui::Menu& opened) {
        for (const auto& item : opened.items())
            if (!item->isSeparator())
                validateMenuItem(*item);
    };
    // The check marks depend on the pop-up's selected item, so this runs after the menu is
    // installed and the selection made. The handler repeats it each time the menu opens.
    checkThemeItems(*menu);
    menu->setOpenHandler(checkThemeItems);
    setSelectedTheme(std::size_t(selected) < _themeMenuThemes.size() ? _themeMenuThemes[std::size_t(selected)]
                                                                     : nullptr);
    updateThemeLabel();
}

void QVTemplateBrowserController::updateThemeLabel()
{
    if (!_themePopUpButton)
        return;
    WGPopUpButtonCell& cell = _themePopUpButton->cell();
    // The button shows a title of its own and not the selected item's. Choosing New Theme or
    // Delete Theme therefore doesn't leave the command's name on the button.
    cell.setUsesItemFromMenu(false);
    cell.setTitleItem(_selectedThemeName.empty() ? tbwText("Project Browser Any Theme Menu Item")
                                                 : _selectedThemeName);
    _themePopUpButton->setNeedsDisplay();
}

// No pop-up, no selection (-1) and the first item all mean that the grid is not filtered by
// format.
bool QVTemplateBrowserController::showAll() const { return !formatPopUp || formatPopUp->indexOfSelectedItem() <= 0; }

// Indexes 1 to 3 have names of their own and the rest gives Other, index 0 included. Ask showAll
// first, since this method can't express that no format is chosen.
std::string QVTemplateBrowserController::selectedFormat() const
{
    switch (formatPopUp ? formatPopUp->indexOfSelectedItem() : 0) {
    case 1:
        return tbwText("NTSC");
    case 2:
        return tbwText("PAL");
    case 3:
        return tbwText("HD");
    default:
        return tbwText("Other");
    }
}

// Sets the filter back to its first item and reloads the grid, which reads the choice from the
// pop-up again.
void QVTemplateBrowserController::setShowAll()
{
    if (formatPopUp)
        formatPopUp->selectItemAtIndex(0);
    templateMatrix().reloadData();
}

// Accepts the three theme commands and puts the check mark on the pop-up's selected item. Items
// are compared by address, so two entries with the same title aren't both marked. False means that
// the item isn't one of these commands.
bool QVTemplateBrowserController::validateMenuItem(ui::MenuItem& item) const
{
    const std::string& command = item.command();
    if (command != "selectTheme:" && command != "createNewTheme:" && command != "removeTheme:")
        return false;
    const ui::MenuItem* selected =
        _themePopUpButton ? _themePopUpButton->itemAtIndex(_themePopUpButton->indexOfSelectedItem()) : nullptr;
    item.setState(&item == selected ? ui::ControlState::on : ui::ControlState::off);
    return true;
}

// Handles a pick from the theme pop-up. The two commands are recognized by name and not by
// position, because their index shifts with the number of themes.
void QVTemplateBrowserController::selectThemeItem(int index)
{
    ui::MenuItem* item = _themePopUpButton ? _themePopUpButton->itemAtIndex(index) : nullptr;
    const std::string command = item ? item->command() : std::string();
    if (command == "createNewTheme:") {
        createNewTheme();
        return;
    }
    if (command == "removeTheme:") {
        removeTheme();
        return;
    }
    // Index 0 clears the filter; otherwise the item's title is the theme's name. The name is set
    // first because updateThemeMenu selects the item and the theme from it.
    _selectedThemeName = index > 0 && item ? item->title() : std::string();
    updateThemeMenu();
    refreshTemplateList(false);
    refreshTemplatePreview();
}

void QVTemplateBrowserController::createNewTheme()
{
    // Picking the command has moved the pop-up onto it. Rebuilding first puts the selection back
    // on the current theme, where it stays if the panel is cancelled.
    updateThemeMenu();
    QVNewThemeController panel(_manager);
    if (panel.openModalSheetForWindow(_window.get()) == 1 && panel.newTheme())
        didAddTheme(panel.newTheme());
}

// Adds the theme to the manager before the menu is rebuilt, so that the menu lists it. The
// selected theme doesn't change. A null theme just causes the refresh.
void QVTemplateBrowserController::didAddTheme(const std::shared_ptr<TMTheme>& theme)
{
    if (theme)
        _manager.addTheme(theme);
    updateThemeMenu();
    reloadOutline();
}

void QVTemplateBrowserController::removeTheme()
{
    // The delete command can be picked with no theme selected. It is logged, and the menu is
    // rebuilt so the pop-up doesn't stay on the command.
    if (_selectedThemeName.empty()) {
        rt::Log::error("QVTemplateBrowserController removeTheme: could not get theme to delete");
        updateThemeMenu();
        return;
    }
    rt::Alert alert;
    alert.message = tbwFormat("Project Browser Delete Theme Warning", _selectedThemeName);
    alert.informativeText = tbwText("Project Browser Delete Informative Text");
    alert.buttons = {tbwText("Project Browser Delete Button"), tbwText("Project Browser Cancel Button")};
    if (rt::Interaction::current().runAlert(alert) == rt::kAlertFirstButton) {
        _manager.removeThemeNamed(_selectedThemeName);
        // The name is cleared before the rebuild, so the menu falls back to the entry for any
        // theme and the template list is no longer filtered by a theme that is gone.
        _selectedThemeName.clear();
    }
    updateThemeMenu();
    refreshTemplateList(false);
}

// --- The function bar ------------------------------------------------------------------------------------------------

const std::vector<QVTemplateBrowserController::FunctionBarButton>& QVTemplateBrowserController::functionBarButtons()
{
    // The buttons are made on the first request and kept. Their order matters, because
    // updateKBSProjectBrowserButtons takes the first one to be Open.
    if (_kbsButtons.empty()) {
        _kbsButtons = {
            {"KBS - (Project Browser) Open", "projectbrowser.Open", true, "\r", true},
            {"KBS - (Project Browser) Cancel", "projectbrowser.Cancel", true, "", true},
            {"KBS - (Project Browser) Open Other...", "projectbrowser.OpenOther", false, "", true},
            {"KBS - (Project Browser) Import as Project...", "projectbrowser.ImportAsProject", false, "", true},
        };
        // Earlier updates returned at once because the list was empty, so the Open button's state
        // is fetched now.
        updateKBSProjectBrowserButtons();
    }
    return _kbsButtons;
}

void QVTemplateBrowserController::updateKBSProjectBrowserButtons()
{
    if (_kbsButtons.empty())
        return;
    // Follows the window's Open button, which also takes the duration and size into account.
    // Before the window is loaded, a selected template is enough.
    _kbsButtons[0].enabled = openTemplateButton ? openTemplateButton->isEnabled() : selectedDocument() != nullptr;
}

// Turns a function bar identifier into its action name. The browser's own commands are run here
// and others are sent to the application; an unknown identifier or one without an action is
// ignored.
void QVTemplateBrowserController::callSelectorWithShortIdentifier(const std::string& shortIdentifier)
{
    const class QVKBSIdentifier* model = QVKBSIdentifier::modelForShortIdentifier(shortIdentifier);
    if (model == nullptr || model->actionName.empty())
        return;
    if (performBrowserCommand(model->actionName))
        return;
    if (ui::Application* app = ui::Application::shared())
        app->sendAction(model->actionName, nullptr, this);
}
