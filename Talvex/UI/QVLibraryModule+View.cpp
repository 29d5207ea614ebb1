// The library module's view: the category browser, the icon and list views,
// the tool controls and applying entries from them.
#include <Talvex/UI/QVLibraryModule.h>

#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Talvex/Library/QVLibraryPresetsMap.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVLibraryBrowser.h>
#include <Talvex/UI/QVLibraryOutlineView.h>
#include <Talvex/UI/QVLibraryThumbnailMatrix.h>
#include <Talvex/UI/QVLibraryThumbnailScrollView.h>
#include <widgetry/WGScroller.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>
#include <Talvex/UI/QVLibraryTopPaneController.h>
#include <Talvex/UI/QVListContentsViews.h>

#include <runtime/Interaction.h>
#include <runtime/Pasteboard.h>
#include <runtime/PropertyList.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVXMLHelpers.h>
#include <Talvex/Document/XMLtoPasteBoard.h>
#include <Talvex/Library/QVFileSystemLibEntry.h>
#include <kernwell/KWException.h>
#include <kernwell/KWXMLReadStream.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVFactory.h>
#include <ui/Application.h>
#include <ui/NibRegistry.h>
#include <runtime/Log.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ui/DragSession.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <ui/Color.h>
#include <ui/Menu.h>
#include <ui/Painter.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGScrollView.h>
#include <widgetry/WGSearchField.h>
#include <widgetry/WGSegmentedControl.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGSplitView.h>
#include <widgetry/WGTableColumn.h>

namespace {

// The tool controls are inset by 2 above and below, so they come out 22 tall.
constexpr double kLibraryToolRowHeight = 26;
constexpr double kLibraryPreviewHeight = 108;
constexpr double kLibraryListHeaderHeight = 18;

/// The module's own view: the window background, laid out again when resized.
class QVLibraryModuleView : public ui::View {
public:
    explicit QVLibraryModuleView(std::function<void()> layout) : _layout(std::move(layout)) {}
    // Runs for every change of frame, whatever the old one was, and so drives the whole layout of
    // the module.
    void frameDidChange(const ui::Rect&) override { _layout(); }
    void draw(ui::Painter& painter, const ui::Rect&) override
    {
        // The whole bounds are filled, not just the part to redraw, which is what lets isOpaque
        // answer true.
        painter.setFillColor(ui::SystemColor::windowBackgroundColor());
        painter.fillRect(bounds());
    }
    bool isOpaque() const override { return true; }

private:
    std::function<void()> _layout;
};

/// The pane under the browser that holds the shown entry view's scroll view.
class QVLibraryEntryPane : public ui::View {
public:
    // Keeps the scroll view as large as the pane when the divider moves, with no call to
    // layoutLibraryView.
    void frameDidChange(const ui::Rect&) override
    {
        for (const auto& v : subviews())
            v->setFrame(bounds());
    }
};

// The identifier does double duty as the column's sort key, so it must stay fixed even if the
// title changes.
struct QVLibraryListColumn {
    const char* identifier;
    const char* title;
    double width;
    double minWidth;
};
// The order here is the order of the columns in the list. Their widths add up to 170 + 120 + 60 +
// 70 = 420.
constexpr QVLibraryListColumn kLibraryListColumns[] = {
    {"Name", "Name", 170, 70},
    {"Date", "Date Modified", 120, 60},
    {"Size", "Size", 60, 50},
    {"Duration", "Duration", 70, 65},
};

} // namespace

// Registers a builder under the nib's name; loading that nib with a module as owner then runs
// buildModuleViews on it. The early return lets makeView call this for every module.
void QVLibraryModule::registerModuleNib()
{
    if (ui::NibRegistry::contains(kLibraryModuleNib))
        return;
    ui::NibRegistry::registerBuilder<QVLibraryModule>(kLibraryModuleNib, [](QVLibraryModule& owner) {
        owner.buildModuleViews();
    });
}

// Creates and nests the views, but connects no actions: makeView does that once the load has
// succeeded.
void QVLibraryModule::buildModuleViews()
{
    // layoutLibraryView uses the tool controls, the preview and the split view without null
    // checks, so this view must not change its frame before the rest of this method has made them.
    _libraryView = std::make_shared<QVLibraryModuleView>([this] { layoutLibraryView(); });
    _browserView = std::make_shared<QVLibraryBrowser>(topPane());
    _entryPane = std::make_shared<QVLibraryEntryPane>();
    _splitView = std::make_shared<WGSplitView>(ui::Rect(), false);
    _splitView->addSubview(_browserView);
    _splitView->addSubview(_entryPane);
    _libraryView->addSubview(_splitView);

    // The icon view.
    _thumbnailView = std::make_shared<QVLibraryThumbnailMatrix>(this);
    // A selected cell wears one of these, by whether the grid has the keys.
    _thumbnailView->setSelectionBadgeNormal(KWImageForResource("M_Library_IconView-Selection_Normal"));
    _thumbnailView->setSelectionBadgeInactive(KWImageForResource("M_Library_IconView-Selection_Inactive"));
    _thumbnailScrollView = std::make_shared<QVLibraryThumbnailScrollView>(this);
    _thumbnailScrollView->setHasVerticalScroller(true);
    _thumbnailScrollView->setupWithOverlayScrollers();
    _thumbnailScrollView->setDocumentView(_thumbnailView);

    // The list view.
    _outlineView = std::make_shared<QVLibraryOutlineView>(this);
    for (const QVLibraryListColumn& c : kLibraryListColumns) {
        auto column = std::make_shared<WGTableColumn>(c.identifier);
        column->setHeaderTitle(c.title);
        column->setWidth(c.width);
        column->setMinWidth(c.minWidth);
        column->setSortDescriptorPrototype(WGSortDescriptor{c.identifier, true});
        const std::string id(c.identifier);
        // The name column needs a cell that can draw an image beside the text, and dates have a
        // cell of their own; the size and duration use the plain text cell.
        std::shared_ptr<WGTextFieldCell> cell;
        if (id == "Date")
            cell = std::make_shared<QVNavOutlineDateCell>();
        else if (id == "Name")
            cell = std::make_shared<WGImageAndTextCell>();
        else
            cell = std::make_shared<WGTextFieldCell>();
        column->setDataCell(cell);
        _outlineView->addTableColumn(column);
        if (id == "Duration")
            _durationColumn = column;
        else if (id == "Size")
            _sizeColumn = column;
    }
    // The music columns, kept while the list does not show them.
    auto musicColumn = [](const char* identifier) {
        // The identifier serves as title and sort key too. The column is made but not added to the
        // list here.
        auto column = std::make_shared<WGTableColumn>(identifier);
        column->setHeaderTitle(identifier);
        column->setWidth(110);
        column->setMinWidth(50);
        column->setSortDescriptorPrototype(WGSortDescriptor{identifier, true});
        column->setDataCell(std::make_shared<WGTextFieldCell>());
        return column;
    };
    _artistColumn = musicColumn("Artist");
    _albumColumn = musicColumn("Album");
    auto header = std::make_shared<QVLibraryListOutlineHeaderView>(ui::Rect(0, 0, 0, kLibraryListHeaderHeight));
    _outlineView->setHeaderView(header);
    _outlineScrollView = std::make_shared<WGScrollView>();
    _outlineScrollView->setHasVerticalScroller(true);
    _outlineScrollView->setDocumentView(_outlineView);
    // The header has to be set on the outline view before this line, which asks for it back and
    // hands it to the scroll view.
    _outlineScrollView->setHeaderView(_outlineView->headerView());

    // The preview pane.
    _libraryView->addSubview(makePreviewPane());

    // Back and forward, the view mode, the theme pop-up and Apply.
    // Both borderless, their segments showing images without labels.
    auto toolControl = [](int trackingMode, const char* first, const char* second) {
        // Two segments of 26 make 52, which fits the 56 that layoutLibraryView gives the control.
        auto control = std::make_shared<WGSegmentedControl>(2);
        control->setBordered(false);
        control->setTrackingMode(trackingMode);
        const char* images[2] = {first, second};
        for (int i = 0; i < 2; ++i) {
            WGSegmentedControl::Segment& segment = control->segment(i);
            segment.width = 26;
            segment.label.clear();
            segment.imageName = images[i];
            segment.image = KWImageForResource(images[i]);
        }
        return control;
    };
    // Select-any suits back and forward, which act as push buttons and are deselected after a
    // click; the view mode uses select-one, because one of its two segments stays lit.
    _backForwardSegmentedControl =
        toolControl(WGSegmentedControl::kSelectAny, "M_General_Back", "M_General_Forward");
    _libraryView->addSubview(_backForwardSegmentedControl);
    _viewModeSegmentedControl =
        toolControl(WGSegmentedControl::kSelectOne, "M_General_IconView", "M_General_ListView");
    _libraryView->addSubview(_viewModeSegmentedControl);
    _applyButton = std::make_shared<WGButton>();
    _applyButton->setTitle("Apply");
    _libraryView->addSubview(_applyButton);
    _themePopup = std::make_shared<WGPopUpButton>();
    _libraryView->addSubview(_themePopup);

    // New folder, search and the icon size.
    _contents = std::make_unique<QVListContentsViews>(*_libraryView, false, true);

    // The path pop-up, borderless, at the left of the footer: the folder
    // shown and the folders above it.
    auto path = std::make_shared<WGPopUpButton>();
    path->cell().setBordered(false);
    // The pop-up lives in the bar of _contents, so _contents has to exist first. Its frame is set
    // in layoutLibraryView.
    _contents->bar->addSubview(path);
    setPathPopup(std::move(path));
}

// Loads the nib, then connects commands, actions and settings to the views it made. If the load
// fails, the base class's view is returned and none of that is done.
std::shared_ptr<ui::View> QVLibraryModule::makeView()
{
    // Has to come before the load, which finds the builder by its registered name.
    registerModuleNib();
    if (!ui::NibRegistry::load(defaultModuleNibName(), *this) || !_libraryView) {
        rt::Log::error("Unable to load nib " + defaultModuleNibName());
        return QVLibraryModuleBase::makeView();
    }
    // The themes are read once, with the view.
    loadThemes();
    refreshThemePopup();
    // The context menu's and the buttons' commands, each validated by the
    // module's menu validation.
    auto addCommand = [this](const std::string& name, ui::Responder::CommandHandler handler) {
        // The validator captures its own copy of the name, since one function,
        // validateUserInterfaceItem, answers for all the commands and tells them apart by it.
        _libraryView->addCommand(name, std::move(handler),
                                 [this, name](ui::MenuItem* item) { return validateUserInterfaceItem(name, item); });
    };
    for (const char* command :
         {"showInViewer:", "openInQuickTime:", "openInPreview:", "showInFinder:", "editDescription:", "renameEntry:",
          "moveToTrash:", "modifyTheme:", "createFolder:", "duplicate:", "apply:", "copy:", "cut:", "paste:", "delete:",
          "libraryDelete:", "selectAll:", "selectNone:"}) {
        const std::string name = command;
        addCommand(name, [this, name](void* sender) {
            performLibraryCommand(name, static_cast<const ui::MenuItem*>(sender));
        });
    }
    addCommand("performFavoriteMenuItem:", [this](void* sender) {
        if (sender)
            performFavoriteMenuItem(*static_cast<const ui::MenuItem*>(sender));
    });
    addCommand("searchAll:", [this](void*) { searchAll(); });
    addCommand("searchSelected:", [this](void*) { searchSelected(); });
    // Without a sender there is no tag to read, and setTheme applies the current theme again.
    addCommand("setTheme:", [this](void* sender) {
        const auto* item = static_cast<const ui::MenuItem*>(sender);
        setTheme(item ? std::optional<long>(item->tag()) : std::nullopt);
    });
    addCommand("createNewTheme:", [this](void*) { createNewTheme(); });
    addCommand("removeTheme:", [this](void*) { removeTheme(); });
    // A plain pointer to the view that now holds the commands; contentsControlNewFolder falls back
    // on it when the responder chain offers no target.
    _commandTarget = _libraryView.get();
    // Loaded before the zoom slider is connected and the entry view installed, because those steps
    // read the slider value and the view mode.
    loadSettings();

    _splitView->setDelegate(this);
    // The segment is deselected at once so that it behaves like a button. Both segments are
    // enabled anew after the move, since a step back can open the way forward and use up the way
    // back.
    _backForwardSegmentedControl->setAction([this](WGSegmentedControl& control) {
        const int segment = control.clickedSegment();
        control.setSelected(false, segment);
        segment == 0 ? goBack() : goForward();
        control.setEnabled(canGoBack(), 0);
        control.setEnabled(canGoForward(), 1);
    });
    _viewModeSegmentedControl->setAction(
        [this](WGSegmentedControl& control) { changeViewMode(control.selectedSegment()); });
    _applyButton->setAction([this](WGButton&) { apply(); });
    // The theme pop-up: the theme menu under "Theme: TITLE".
    _themePopup->setAction([this](WGPopUpButton& popup) {
        chooseThemeItem(popup.itemAtIndex(popup.indexOfSelectedItem()));
    });
    updateThemePopupLabel();
    _contents->searchField->action = [this](WGSearchField& field) { doSearch(field.stringValue()); };
    // Showing or hiding the search bar changes the room left for the rest, so the layout is run
    // again.
    _contents->searchBarChanged = [this] {
        setSearchBarHidden(!_contents->isSearchBarShown());
        layoutLibraryView();
    };
    _contents->newFolderAction = [this] { contentsControlNewFolder(); };
    // The library's slider runs from the smallest icons (0) to the largest (1).
    _contents->zoomSlider->setRange(0, 1);
    _contents->connectZoom(
        thumbnailSliderValue(), [this](double value) { setZoom(value); }, [this] { setZoomMin(); },
        [this] { setZoomMax(); });

    // Needs _contents and the view mode control in place: it selects the segment for the current
    // mode and turns the zoom on or off.
    installEntryView();
    _backForwardSegmentedControl->setEnabled(false, 0);
    _backForwardSegmentedControl->setEnabled(false, 1);
    showEntryPreview(getPreviewedEntry(), false);
    // The tree is read when the library is first shown (a window opens with
    // the inspector in front).
    return _libraryView;
}

// Fills the browser and the list the first time the library is needed. Later calls return at once,
// so show, layoutLibraryView and showCategory can all call it freely.
void QVLibraryModule::loadLibraryContents()
{
    if (_contentsLoaded || !_browserView)
        return;
    // Set before the work and not after it, so that a layout or another call arriving while the
    // tree is being read does not start the reading over.
    _contentsLoaded = true;
    if (!hasTree())
        buildTree();
    // The pane's entries are refreshed before the browser loads its columns from them, and the
    // list is sorted before it is refreshed.
    topPane().refreshDescendants();
    updateSortSelector();
    sortList();
    _browserView->loadColumns();
    refreshList();
    updatePathPopup();
    // Steps recorded while the first rows were being loaded are not the user's, so the history
    // starts empty and both arrows start disabled.
    _backList.clear();
    _forwardList.clear();
    _backForwardSegmentedControl->setEnabled(false, 0);
    _backForwardSegmentedControl->setEnabled(false, 1);
}

void QVLibraryModule::show(WGViewModule* sender)
{
    QVLibraryModuleBase::show(sender);
    // The base class may have made the view during its show, so the test comes after that call.
    // Without a view the tree stays unread.
    if (hasView())
        loadLibraryContents();
}

// Gives out the height from the top down: the tool row, then the preview, and the split view gets
// what is left. With 400 of height above the footer the tool row starts at 374, the preview at
// 266, and the split view is 266 tall.
void QVLibraryModule::layoutLibraryView()
{
    if (!_libraryView)
        return;
    // Shown without being asked to show (a layout that keeps the library in
    // front): the tree is read now.
    if (isVisible() && !_contentsLoaded && _libraryView->window() && _libraryView->bounds().width() > 0)
        loadLibraryContents();
    const ui::Rect bounds = _libraryView->bounds();
    const ui::Rect above = _contents ? _contents->layout(bounds) : bounds;
    if (WGPopUpButton* path = pathPopup(); path && _contents) {
        // Left of the footer's controls, as tall as they are.
        const ui::Rect controls = _contents->contentsControl->frame();
        // The pop-up runs from 4 to 8 short of the controls: with the controls at 200 it is 188
        // wide and ends at 192. In a narrow window the width stops at 0.
        path->setFrame(ui::Rect(4, controls.minY(), std::max(0.0, controls.minX() - 12), controls.height()));
    }
    // y grows upwards here, so the row at the top is measured down from maxY.
    const double toolY = above.maxY() - kLibraryToolRowHeight;
    _backForwardSegmentedControl->setFrame(ui::Rect(above.minX() + 6, toolY + 2, 56, kLibraryToolRowHeight - 4));
    _viewModeSegmentedControl->setFrame(ui::Rect(above.minX() + 68, toolY + 2, 56, kLibraryToolRowHeight - 4));
    _applyButton->setFrame(ui::Rect(above.maxX() - 76, toolY + 2, 70, kLibraryToolRowHeight - 4));
    const double themeX = above.minX() + 170;
    // The pop-up may grow to 150 and must end 82 short of the right edge, 6 clear of Apply. From a
    // left edge of 0, a width of 420 leaves 168 and is cut to 150, 300 leaves 48, and 240 would
    // leave -12 and becomes 0.
    _themePopup->setFrame(
        ui::Rect(themeX, toolY + 2, std::clamp(above.maxX() - 82 - themeX, 0.0, 150.0), kLibraryToolRowHeight - 4));
    // In a low window the preview shrinks before anything goes negative: with a height of 100 the
    // tool row starts at 74, the preview takes all 74 below it and the split view gets 0.
    const double previewY = std::max(above.minY(), toolY - kLibraryPreviewHeight);
    _previewView->setFrame(ui::Rect(above.minX(), previewY, above.width(), toolY - previewY));
    _splitView->setFrame(ui::Rect(above.minX(), above.minY(), above.width(), std::max(0.0, previewY - above.minY())));
    if (ui::View* shown = _entryPane->subviews().empty() ? nullptr : _entryPane->subviews().front().get())
        shown->setFrame(_entryPane->bounds());
    // Done after the split view has its frame, because the icon grid is arranged by the width of
    // its scroll view.
    if (_viewMode == 1 && _thumbnailView)
        _thumbnailView->configureThumbnailView(_thumbnailScrollView->bounds().width());
}

// Puts the scroll view of the current mode into the pane: mode 1 is icons, anything else the list.
// The view taken out survives, as the module holds a shared pointer to both. The segments and the
// zoom slider are brought into line as well.
void QVLibraryModule::installEntryView()
{
    if (!_entryPane)
        return;
    // Takes the front view until none is left, since a loop over subviews() would be iterating a
    // list that shrinks under it.
    while (!_entryPane->subviews().empty())
        _entryPane->subviews().front()->removeFromSuperview();
    const bool icons = _viewMode == 1;
    std::shared_ptr<WGScrollView> shown = icons ? _thumbnailScrollView : _outlineScrollView;
    _entryPane->addSubview(shown);
    // The pane resizes its views when its own frame changes, which adding a view does not cause,
    // so the first frame is set by hand.
    shown->setFrame(_entryPane->bounds());
    _viewModeSegmentedControl->setSelected(icons, 0);
    _viewModeSegmentedControl->setSelected(!icons, 1);
    if (_contents)
        _contents->setZoomEnabled(icons);
}

// Segment 0 means mode 1, icons, and any other segment mode 2, the list. Choosing the mode already
// shown does nothing. The new view is installed before sorting and refreshing, and the icon grid
// is filled last, from the refreshed list.
void QVLibraryModule::changeViewMode(int segment)
{
    const int mode = segment == 0 ? 1 : 2;
    if (mode != _viewMode) {
        setViewMode(mode);
        installEntryView();
        sortList();
        refreshList();
        if (mode == 1 && _thumbnailView)
            _thumbnailView->populateThumbnailView();
    }
}

// Swaps the view as changeViewMode does, but without sorting or refreshing the list.
void QVLibraryModule::viewModeDidChange() { installEntryView(); }

// Sets every segment, so the old one is switched off as the new one goes on. A number that matches
// no segment, such as -1, switches all of them off.
void QVLibraryModule::selectViewModeSegment(int segment)
{
    if (!_viewModeSegmentedControl)
        return;
    for (int i = 0; i < _viewModeSegmentedControl->segmentCount(); ++i)
        _viewModeSegmentedControl->setSelected(i == segment, i);
}

// Sends the same command as the menu item, so both take one route. The responder chain is asked
// first; the module's own view is used if the chain has no target and the view knows the command.
// With neither, nothing happens.
void QVLibraryModule::contentsControlNewFolder()
{
    static const std::string command = "createFolder:";
    ui::Application* app = ui::Application::shared();
    ui::Responder* target = app ? app->targetForAction(command) : nullptr;
    if (!target && _commandTarget && _commandTarget->respondsToCommand(command))
        target = _commandTarget;
    if (!target)
        return;
    void* sender = _contents ? _contents->contentsControl.get() : nullptr;
    if (app)
        app->sendAction(command, target, sender);
    else
        target->perform(command, sender);
}

// Moves the slider to match a zoom set elsewhere; the value is on the slider's own scale from 0 to
// 1. Before the view is built there is nothing to move.
void QVLibraryModule::showZoomSliderValue(double sliderValue)
{
    if (_contents && _contents->zoomSlider)
        _contents->zoomSlider->setDoubleValue(sliderValue);
}

// Ends a rename in the icon grid and one in the category pane through their own end-of-editing
// methods, and touches neither when it has no entry being edited.
void QVLibraryModule::endEditing()
{
    if (_thumbnailView && _thumbnailView->getEditingEntry())
        _thumbnailView->textDidEndEditing();
    if (_topPaneCtrl && _topPaneCtrl->editingEntry())
        _topPaneCtrl->textDidEndEditing();
}

// The base class acts first, so the grid and the arrows are updated from the new list and history.
// The null checks allow a list change before the views exist.
void QVLibraryModule::listDidChange()
{
    QVLibraryModuleBase::listDidChange();
    if (_viewMode == 1 && _thumbnailView && _thumbnailScrollView)
        _thumbnailView->configureThumbnailView(_thumbnailScrollView->bounds().width());
    if (_backForwardSegmentedControl) {
        _backForwardSegmentedControl->setEnabled(canGoBack(), 0);
        _backForwardSegmentedControl->setEnabled(canGoForward(), 1);
    }
}

void QVLibraryModule::updateTopPaneSelection() {}

// Accepts the displayed name or the plain one, and takes the first category that matches. The
// contents are loaded first, so that a caller can use this before the library has been shown.
bool QVLibraryModule::showCategory(const std::string& name)
{
    loadLibraryContents();
    QVLibraryTopPaneController& pane = topPane();
    for (std::size_t i = 0; i < pane.numberOfCategories(); ++i) {
        QVLibraryTopPaneEntry* category = pane.getCategory(i);
        if (category && (category->getDisplayName() == name || category->getName() == name)) {
            // A category's index is also its row in column 0. Going through the browser selects
            // the row as a click would; without a browser the pane is told directly.
            if (_browserView)
                _browserView->selectRowInColumn(static_cast<long>(i), 0);
            else
                pane.categoryClicked(*category);
            return true;
        }
    }
    return false;
}

const char* const QVLibraryModule::kLibFolderPboardType = "QVLibFolderPboardType";

// The entries are rebuilt before the columns are loaded, because the columns show those entries.
void QVLibraryModule::refreshTopPane()
{
    topPane().refreshDescendants();
    if (_browserView)
        _browserView->loadColumns();
}

void QVLibraryModule::addTopPaneEntry(const std::string& absolutePath)
{
    topPane().addTopPaneEntry(absolutePath);
    refreshTopPane();
}

// Writes one of two forms. If all entries are folders, their paths go out as an XML list;
// otherwise the objects of the leaf entries are combined and folders are passed over. A folder
// dragged with two files therefore puts just the files' objects on the board.
bool QVLibraryModule::writeEntriesToPasteboard(const std::vector<QVLibraryEntry*>& entries, rt::Pasteboard& board)
{
    // Folders alone travel as their paths.
    if (!entries.empty() &&
        std::all_of(entries.begin(), entries.end(), [](QVLibraryEntry* e) { return e && !e->isLeaf(); })) {
        rt::PropertyList::Array paths;
        for (QVLibraryEntry* entry : entries)
            if (const std::optional<std::string> path = entry->getAbsolutePath(false))
                paths.emplace_back(*path);
        std::string xml;
        if (!rt::PropertyList::writeXML(rt::PropertyList(paths), xml))
            return false;
        board.declareTypes({kLibFolderPboardType});
        return board.setString(xml, kLibFolderPboardType);
    }
    QVPasteList combined;
    for (QVLibraryEntry* entry : entries) {
        if (!entry || !entry->isLeaf())
            continue;
        // The preset map hands back the entry's objects as a new list, or null when it has none to
        // give, in which case the entry is skipped and the others still go out.
        QVLibraryPresetsMapDatum datum(entry);
        std::unique_ptr<QVPasteList> list = getObjectForPreset(&datum);
        if (!list)
            continue;
        // A file's objects carry the file and its place in the library, so
        // that a drop back into the library moves or copies the file.
        const std::optional<std::string> file = entry->isFileSystemEntry() ? entry->getAbsolutePath(false) : std::nullopt;
        // The library place is asked for only when there is a file path. Entries that are no files
        // keep whatever paths their objects already have.
        const std::optional<std::string> place = file ? entry->getAbsolutePath(false, 0) : std::nullopt;
        for (auto& e : list->getEntries()) {
            if (e && file) {
                e->setXMLPath(KWString(*file));
                e->setLibraryPath(KWString(place.value_or("")));
            }
            // The objects are moved, not copied, so the combined list owns them when the entry's
            // list is destroyed at the end of this pass.
            combined.getEntries().push_back(std::move(e));
        }
        for (auto& e : list->linkedEntries())
            combined.linkedEntries().push_back(std::move(e));
    }
    // With nothing collected the board is not touched and the answer is false.
    return !combined.empty() && combined.writeToPasteboard(board);
}

// --- Drops onto the category pane --------------------------------------------------------------

QVLibraryEntry* QVLibraryModule::retargetDrop(rt::Pasteboard& board, bool switchToBestLocation)
{
    // A drop is retargeted only while both columns of the browser are there.
    QVLibraryBrowserMatrix* m0 = _browserView ? _browserView->matrixInColumn(0) : nullptr;
    QVLibraryBrowserMatrix* m1 = _browserView ? _browserView->matrixInColumn(1) : nullptr;
    if (!m0 || !m1)
        return nullptr;
    // Onto a category: into its folder.
    if (m0->targetRow() >= 0) {
        // A category switches the view only when the caller asks for the best location. Otherwise
        // null is returned, which leaves the drop parent as it was.
        QVLibraryTopPaneEntry* row = m0->representedObject(m0->targetRow());
        if (!switchToBestLocation || !row)
            return nullptr;
        return topPane().switchToCategory(*row, _browserView.get());
    }
    // Onto a folder of the category: the drop parent stands.
    if (m1->targetRow() >= 0)
        return nullptr;
    // A category that takes one kind sends objects where they belong.
    QVLibraryTopPaneEntry* category = m0->representedObject(m0->selectedRow());
    if (!category)
        return nullptr;
    // A category counts as picky if it names a type to include or a type to exclude. One with
    // neither takes anything, so the drop stays in it.
    const bool picky = !category->getIncludeType1().isNull() ||
                       (category->getIncludeType1().isNull() && !category->getExcludeType().isNull());
    if (switchToBestLocation && picky)
        if (QVLibraryTopPaneEntry* best = topPane().findBestCategory(board)) {
            // If the best category has no folder to offer, the checks below still get their turn.
            if (QVLibraryEntry* folder = topPane().switchToCategory(*best, _browserView.get()))
                return folder;
        }
    // The all-items view holds no folder of its own.
    QVLibraryTopPaneEntry* row1 = m1->representedObject(m1->selectedRow());
    // Applies when the drop is aimed at the view as a whole and not at a folder within it. The
    // flattened view is then replaced by the category's real folder, looked up from the root.
    if (_dropParent == _topEntry && row1 && row1->getIsAllItem())
        return category->getLibraryEntryFromRoot(getRootEntry());
    return nullptr;
}

std::uint32_t QVLibraryModule::validateDrag(const ui::DraggingInfo& info)
{
    // Both columns are needed to judge the rows; without them the base class decides alone. A
    // result of 0 refuses the drop.
    QVLibraryBrowserMatrix* m0 = _browserView ? _browserView->matrixInColumn(0) : nullptr;
    QVLibraryBrowserMatrix* m1 = _browserView ? _browserView->matrixInColumn(1) : nullptr;
    if (!m0 || !m1)
        return QVLibraryModuleBase::validateDrag(info);
    QVLibraryTopPaneEntry* selected1 = m1->representedObject(m1->selectedRow());
    const bool allItemsShown = selected1 && selected1->getIsAllItem();
    // Nothing drops onto the all-items view it is already showing.
    if (m1->targetRow() >= 0 && m1->targetRow() == m1->selectedRow() && allItemsShown)
        return 0;
    // A drop onto a category or one of its folders is judged as any other.
    if (m0->targetRow() >= 0 || m1->targetRow() >= 0)
        return QVLibraryModuleBase::validateDrag(info);
    // Entries are not moved within the flattened all-items view.
    if (isOwnView(info.source) && info.sourceOperationMask != ui::kDragOperationCopy && allItemsShown)
        return 0;
    // Reached by drags from outside, by drags over an ordinary folder view, and by the library's
    // own drags out of the all-items view when they offer copying and nothing else.
    return QVLibraryModuleBase::validateDrag(info);
}

// --- Menu validation and new folders ----------------------------------------------------------

bool QVLibraryModule::validateUserInterfaceItem(const std::string& action, ui::MenuItem* item) const
{
    // Sets the tick and reports the command as enabled. A caller may pass no item, and then the
    // answer alone counts.
    auto check = [item](bool on) {
        if (item)
            item->setState(on ? ui::ControlState::on : ui::ControlState::off);
        return true;
    };
    if (action == "searchAll:")
        return check(_searchAll);
    // The exact opposite of searchAll:, so one of the two search items is ticked at any time.
    if (action == "searchSelected:")
        return check(!_searchAll);
    if (action == "setTheme:")
        return check(item && item->tag() == _selectedThemeTag);
    if (action == "performFavoriteMenuItem:")
        return theApp && theApp->getCurrentDoc();
    // The all-items view is no folder: a new folder goes into the category's.
    if (action == "createFolder:" && _allDirectory) {
        // Finds the folder the same way createFolder does, so the item is enabled for the place
        // the new folder would go, and not when that folder is read-only.
        QVLibraryTopPaneEntry* category = _topPaneCtrl ? _topPaneCtrl->selectedCategory() : nullptr;
        QVLibraryEntry* folder = category ? category->getLibraryEntryFromRoot(_rootEntry.get()) : nullptr;
        return folder && !folder->isReadOnly();
    }
    return QVLibraryModuleBase::validateUserInterfaceItem(action, item);
}

// In the all-items view the category's real folder stands in as _topEntry while the base class
// creates the folder, and the old entry is then put back. Without a category or its folder nothing
// is made and the answer is false.
bool QVLibraryModule::createFolder()
{
    if (!_allDirectory)
        return QVLibraryModuleBase::createFolder();
    QVLibraryTopPaneEntry* category = _topPaneCtrl ? _topPaneCtrl->selectedCategory() : nullptr;
    QVLibraryEntry* folder = category ? category->getLibraryEntryFromRoot(_rootEntry.get()) : nullptr;
    if (!folder)
        return false;
    QVLibraryEntry* const top = _topEntry;
    _topEntry = folder;
    const bool made = QVLibraryModuleBase::createFolder();
    folder->dirty();
    // Restored before the refresh, so that the list shows the all-items view again and not the
    // folder that stood in for it.
    _topEntry = top;
    didModifyEntries();
    refreshList();
    return made;
}

// --- The favourites menu ---------------------------------------------------------------------

void QVLibraryModule::buildFavoritesMenu(ui::Menu* mainMenu)
{
    if (!mainMenu)
        if (ui::Application* app = ui::Application::shared())
            mainMenu = app->mainMenu();
    ui::MenuItem* holder = mainMenu ? mainMenu->itemWithTag(kFavoritesMenuTag) : nullptr;
    ui::Menu* submenu = holder ? holder->submenu().get() : nullptr;
    if (!submenu)
        return;
    // Item 0 is the menu's own and stays. Everything after it comes from an earlier build and is
    // removed, or a second call would list the favourites twice.
    while (submenu->items().size() > 1)
        submenu->removeItemAt(1);
    // Cleared only after the old items are gone from the menu, since they point at these strings.
    _favoritePaths.clear();
    // Without this folder the menu keeps its first item alone.
    QVLibraryEntry* folder =
        _rootEntry ? getEntryForPath(std::string("Favorites Menu.localized"), _rootEntry.get(), false) : nullptr;
    if (!folder)
        return;
    buildFavoritesMenuForEntry(*folder, *submenu);
    // Goes in at 1, between the fixed item and the first favourite, and is left out when no
    // favourite was added.
    if (submenu->items().size() > 1)
        submenu->insertItem(ui::MenuItem::separator(), 1);
}

// Adds an item for each usable child and calls itself for folders, each with a submenu. A folder
// holding file A and folder B with file C inside gives A, and B opening to C.
void QVLibraryModule::buildFavoritesMenuForEntry(QVLibraryEntry& folder, ui::Menu& menu)
{
    if (!dynamic_cast<QVFileSystemLibEntry*>(&folder))
        return;
    // The contents are read now, because the loop below can list only the descendants already
    // loaded.
    folder.forceReadOfContents();
    for (const auto& child : folder.getDescendants()) {
        if (!child || !(child->hasDescendantArray() || child->isLeaf()))
            continue;
        // No target: the key window's responder chain takes the item to its
        // own library, whichever window built the menu.
        auto item = std::make_shared<ui::MenuItem>(child->getDisplayName(), "performFavoriteMenuItem:");
        if (!child->isLeaf()) {
            auto sub = std::make_shared<ui::Menu>(child->getDisplayName());
            buildFavoritesMenuForEntry(*child, *sub);
            item->setSubmenu(sub);
        } else if (std::optional<std::string> path = child->getAbsolutePath(true)) {
            // The item keeps a bare pointer to the stored string. This relies on _favoritePaths
            // leaving its elements in place as it grows, and on the list outliving the items.
            _favoritePaths.push_back(*path);
            item->setRepresentedObject(&_favoritePaths.back());
        }
        menu.addItem(item);
    }
}

// Parses the file as project XML, falls back to importing it as media, and passes the result
// through the drag pasteboard to the drag manager. False means nothing was pasted; true means the
// paste was handed on.
bool QVLibraryModule::performFavoriteMenuItem(const ui::MenuItem& item)
{
    // The represented object must be the std::string stored by buildFavoritesMenuForEntry. A leaf
    // without a path got none and ends at the check below.
    const auto* path = static_cast<const std::string*>(item.representedObject());
    QVDocument* document = theApp ? theApp->getCurrentDoc() : nullptr;
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!path || !scene)
        return false;
    // A favourite whose file is gone (or is no plain file: a pipe would
    // block the read) pastes nothing: said with a beep, not taken as done.
    std::error_code error;
    // The overload with an error code does not throw; a path that cannot be examined counts as no
    // regular file.
    if (!std::filesystem::is_regular_file(*path, error)) {
        rt::Interaction::current().beep();
        return false;
    }
    // A project file's objects, 2. else the file as media.
    auto list = std::make_unique<QVPasteList>();
    bool parsed = false;
    if (std::ifstream in{*path, std::ios::binary}) {
        const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        try {
            // The stream is given a pointer into xml, so that string has to live until the parse
            // is over.
            KWXMLReadStream stream(xml.data(), xml.size());
            XMLtoPasteBoard reader(list.get(), KWString(*path), KWString());
            stream.pushHandler(&reader);
            parsed = stream.parse();
        } catch (const KWException&) {
            parsed = false;
        }
    }
    // A file that parses but holds no objects is treated as media too. The list is made afresh
    // because a failed parse may have left some entries in it.
    if (!parsed || list->empty()) {
        list = std::make_unique<QVPasteList>();
        const QVFactory* footage = QVXMLHelpers::builtInFactory("QVFootage_Factory");
        QVSceneNode* media =
            footage ? theApp->createSceneNode(footage->getClassID(), KWString(*path), QVChannelBase::nextID()) : nullptr;
        // No footage factory, or a node that could not be made, ends the attempt before the
        // pasteboard is touched.
        if (!media)
            return false;
        list->append(new QVPasteEntry(media, media->getSerializer(), nullptr, KWString(*path), KWString(), 1));
    }
    // Pasted as a drop onto the scene, no drop point.
    rt::Pasteboard& board = rt::Pasteboard::drag();
    if (!list->writeToPasteboard(board))
        return false;
    QVDropTargetInfo info;
    info.scene = scene;
    info.setNoDropPoint();
    info.placeAtViewCenter = false;
    info.dragOperation = 1;
    QVDragManager::dragManager().paste(&info, &board);
    return true;
}

// Null until the view has been built, and also if the scroll view is of some other class.
QVLibraryThumbnailScrollView* QVLibraryModule::thumbnailScrollView() const
{
    return dynamic_cast<QVLibraryThumbnailScrollView*>(_thumbnailScrollView.get());
}

// Works from the measures alone, without touching a view. Icons with height 500, cell 100,
// category cell 20 and thickness 8 give a least position of 108, a most of 390 and a catch at 190,
// so a proposed 180 snaps to 190 and 450 is held at 390.
double QVLibraryModule::constrainDividerPosition(double proposed, const DividerMeasures& m)
{
    const double least = 5 * m.categoryCellHeight + m.thickness;
    double most = 0;
    std::optional<double> catchAt;
    if (m.listView) {
        // Leaves room below the divider for the header, three rows and the scroller. With height
        // 500, thickness 8, header 18, rows of 18 and no scroller the limit is 500 - 82 = 418.
        most = m.height - (m.listHeaderHeight + m.thickness + 3 * m.listRowHeight + m.listScrollerHeight + 2);
    } else {
        most = m.height - m.iconCellHeight - m.thickness - 2;
        // The catch leaves room for three rows of icons, where the limit above leaves room for
        // one.
        catchAt = m.height - 3 * m.iconCellHeight - m.thickness - 2;
    }
    double p = proposed;
    // Both ends are excluded: with a catch at 190 a position of 176 snaps, while 175 stays where
    // it is.
    if (catchAt && *catchAt - 15 < p && p < *catchAt + 15)
        p = *catchAt;
    // The upper limit is applied last and wins when the two cross. At a height of 200 with the
    // icon sizes above, least is 108 and most is 90, and the result is 90.
    p = std::max(least, p);
    p = std::min(most, p);
    // Rounds to a whole number with halves going up, 100.5 to 101. The tiny extra lifts a half
    // that floating point has left just short, such as 100.49999995.
    return std::floor(p + 0.5 + 0.0000001);
}

// Collects the sizes from the views as they are now, so it is called afresh for every question
// from the split view. A view that is missing leaves its measures at the structure's defaults.
QVLibraryModule::DividerMeasures QVLibraryModule::dividerMeasures() const
{
    DividerMeasures m;
    if (_splitView) {
        m.height = _splitView->bounds().height();
        m.thickness = _splitView->dividerThickness();
    }
    if (_browserView)
        if (QVLibraryBrowserMatrix* categories = _browserView->matrixInColumn(0))
            m.categoryCellHeight = categories->cellFrameAtRow(0).height();
    m.listView = _viewMode == 2;
    if (QVLibraryOutlineView* list = outlineView()) {
        if (list->headerView())
            m.listHeaderHeight = list->headerView()->frame().height();
        // The spacing is part of a row's real height, and three of these are kept visible in the
        // list.
        m.listRowHeight = list->rowHeight() + list->intercellSpacing().height;
    }
    // The scroller object may exist while it is switched off, so its height counts only when the
    // scroll view also says it has one.
    if (_outlineScrollView && _outlineScrollView->horizontalScroller() && _outlineScrollView->hasHorizontalScroller())
        m.listScrollerHeight = _outlineScrollView->horizontalScroller()->frame().height();
    if (QVLibraryThumbnailMatrix* icons = thumbnailView())
        m.iconCellHeight = icons->cellSize().height;
    return m;
}

// Uses the same lower limit as constrainDividerPosition, five category cells and the divider, and
// can raise the proposed value but not lower it.
double QVLibraryModule::splitViewConstrainMinCoordinate(WGSplitView&, double proposed, int)
{
    const DividerMeasures m = dividerMeasures();
    return std::max(proposed, 5 * m.categoryCellHeight + m.thickness);
}

double QVLibraryModule::splitViewConstrainMaxCoordinate(WGSplitView&, double proposed, int)
{
    // A position far beyond any window passes over the catch and is cut down to the upper limit,
    // so the answer is that limit, rounded. In the list example above this gives 418.
    const DividerMeasures m = dividerMeasures();
    // The largest position the rule allows.
    return std::min(proposed, constrainDividerPosition(1.0e9, m));
}
