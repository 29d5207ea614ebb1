/*
 * Runs the table of a project's footage: which rows it has, their order, cells, selection, columns
 * and zoom. updateFootageArray collects the identifiers of the scene's footage that passes the
 * search and sorts them; the table then asks for rows by index, and each index is turned into a
 * row object cached in _wrapperMap. Selection travels both ways between table and scene, with
 * _listenToNotification stopping one direction from answering the other. Column flags and the zoom
 * are kept here and mirrored in the project's panel state. Anything that changes the sorted array
 * has to reload the table afterwards.
 */
#include <Talvex/UI/QVFootageListModule.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVListNodeRenderer.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVInspectorCells.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVFootageListOutlineView.h>
#include <Talvex/UI/QVLayerListOutlineView.h>
#include <Talvex/UI/QVFootageNodeWrapper.h>
#include <Talvex/UI/QVListContentsViews.h>
#include <Talvex/UI/state/QVProjectPanelState.h>
#include <Talvex/UI/QVTimecodeFormatterToo.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <typeset/TSStringFold.h>
#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/Color.h>
#include <ui/Event.h>
#include <ui/Image.h>
#include <ui/Menu.h>
#include <ui/Painter.h>
#include <ui/View.h>
#include <ui/Window.h>
#include <widgetry/WGCell.h>
#include <widgetry/WGCommandsController.h>
#include <widgetry/WGControls.h>
#include <widgetry/WGScrollView.h>
#include <widgetry/WGSearchField.h>
#include <widgetry/WGSegmentedControl.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGTableColumn.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

namespace {

// Indexed by Column, so the order must match the widths, flags, outlets, commands and tags further
// down: index 3 is InUse here, 44 points wide and tag 3 there. The strings also serve as sort keys
// and as the ending of the localized title keys.
constexpr const char* kColumnIdentifiers[QVFootageListModule::kColumnCount] = {
    "Preview",  "Type",      "Duration",  "InUse",       "FrameSize", "Encodra",     "Depth",
    "FrameRate", "DataRate", "AudioRate", "AudioFormat", "FileSize",  "FileCreated", "FileModified"};

/// A resource image, or none when the bundle does not have it.
std::shared_ptr<const ui::Image> resourceImage(const char* name)
{
    ui::Image image = KWImageForResource(name);
    // A placeholder counts as no image, so callers need only test the pointer.
    if (image.isNull() || KWImageIsPlaceholder(image))
        return nullptr;
    return std::make_shared<const ui::Image>(std::move(image));
}

// Reads a column's stored visibility. Together with setPanelColumn it forms a pair: a column added
// to one switch but not the other would read as shown by default, or lose its changes without
// notice.
bool panelColumn(const QVProjectPanelState& s, QVFootageListModule::Column c)
{
    using M = QVFootageListModule;
    switch (c) {
    case M::kPreview: return s.getMediaPreviewColumn();
    case M::kType: return s.getMediaTypeColumn();
    case M::kDuration: return s.getMediaDurationColumn();
    case M::kInUse: return s.getMediaInUseColumn();
    case M::kFrameSize: return s.getMediaFrameSizeColumn();
    case M::kEncodra: return s.getMediaCompressorColumn();
    case M::kDepth: return s.getMediaDepthColumn();
    case M::kFrameRate: return s.getMediaFrameRateColumn();
    case M::kDataRate: return s.getMediaDataRateColumn();
    case M::kAudioRate: return s.getMediaAudioRateColumn();
    case M::kAudioFormat: return s.getMediaAudioFormatColumn();
    case M::kFileSize: return s.getMediaFileSizeColumn();
    case M::kFileCreated: return s.getMediaFileCreatedColumn();
    case M::kFileModified: return s.getMediaFileModifiedColumn();
    default: return true;
    }
}

void setPanelColumn(QVProjectPanelState& s, QVFootageListModule::Column c, bool v)
{
    using M = QVFootageListModule;
    switch (c) {
    case M::kPreview: s.setMediaPreviewColumn(v); break;
    case M::kType: s.setMediaTypeColumn(v); break;
    case M::kDuration: s.setMediaDurationColumn(v); break;
    case M::kInUse: s.setMediaInUseColumn(v); break;
    case M::kFrameSize: s.setMediaFrameSizeColumn(v); break;
    case M::kEncodra: s.setMediaCompressorColumn(v); break;
    case M::kDepth: s.setMediaDepthColumn(v); break;
    case M::kFrameRate: s.setMediaFrameRateColumn(v); break;
    case M::kDataRate: s.setMediaDataRateColumn(v); break;
    case M::kAudioRate: s.setMediaAudioRateColumn(v); break;
    case M::kAudioFormat: s.setMediaAudioFormatColumn(v); break;
    case M::kFileSize: s.setMediaFileSizeColumn(v); break;
    case M::kFileCreated: s.setMediaFileCreatedColumn(v); break;
    case M::kFileModified: s.setMediaFileModifiedColumn(v); break;
    default: break;
    }
}

} // namespace

// --- Columns -------------------------------------------------------------------------------

const char* QVFootageListModule::columnIdentifier(Column column)
{
    // Name has no Column value because it cannot be hidden, so any value outside the range answers
    // with it.
    return column >= 0 && column < kColumnCount ? kColumnIdentifiers[column] : "Name";
}

bool QVFootageListModule::isColumnIdentifier(const std::string& identifier)
{
    if (identifier == "Name")
        return true;
    return std::any_of(std::begin(kColumnIdentifiers), std::end(kColumnIdentifiers),
                       [&](const char* id) { return identifier == id; });
}

// The inverse of columnTag: kDuration has tag 4, and tag 4 gives "Duration" back. Tag 1, and any
// tag not listed, means Name.
std::string QVFootageListModule::columnKeyFromTag(long tag)
{
    switch (tag) {
    case 0: return "Preview";
    case 2: return "Type";
    case 3: return "InUse";
    case 4: return "Duration";
    case 5: return "FrameSize";
    case 6: return "Encodra";
    case 7: return "Depth";
    case 9: return "FrameRate";
    case 10: return "DataRate";
    case 11: return "AudioRate";
    case 12: return "AudioFormat";
    case 13: return "FileSize";
    case 14: return "FileCreated";
    case 15: return "FileModified";
    default: return "Name";
    }
}

// Decides the comparison for both sortPrototype and the descriptors that come from the table
// header, so a column sorts alike whichever way the sort was asked for.
bool QVFootageListModule::columnSortsCaseInsensitively(const std::string& identifier)
{
    return identifier == "Name" || identifier == "Type" || identifier == "Encodra" || identifier == "Depth";
}

QVFootageSortDescriptor QVFootageListModule::sortPrototype(const std::string& identifier)
{
    return {identifier, true, columnSortsCaseInsensitively(identifier)};
}

// --- Life ------------------------------------------------------------------------------------

QVFootageListModule::QVFootageListModule()
    : QVProViewModule("QVFootageList", QVLocalizedString("Media Title").toUTF8()),
      _formatter(std::make_unique<QVTimecodeFormatterToo>()),
      _keyEquivalentMenuItem(std::make_shared<ui::MenuItem>(QVLocalizedString("Media Title").toUTF8(),
                                                            "showMediaTab:", "5", ui::kCommandKeyMask))
{
    _formatter->setIsDuration(true);
    // Timecode or frames, and the first frame's number, show in every row's
    // duration: the list is drawn again when they change.
    _formatter->addFormatChangedListener([this](WGTimecodeFormatter&) {
        if (_outlineView)
            _outlineView->setNeedsDisplay();
    });
    // Must agree with the descriptor initOutlineView gives the table, or the header would show
    // another order than the rows have.
    _sortDescriptors = {sortPrototype("Name")};
    _speakerImage = resourceImage("M_Library_Audio_Icon");
}

QVFootageListModule::~QVFootageListModule() = default;

namespace {

/// The module's view: the table's scroll view (the column header along its
/// top), the search bar and the contents control below it.
class QVFootageListView : public ui::View {
public:
    explicit QVFootageListView(std::function<void()> layout) : _layout(std::move(layout)) {}
    // Each frame change lays out the children again through the callback, which leads to
    // layoutTable.
    void frameDidChange(const ui::Rect&) override { _layout(); }
    void draw(ui::Painter& painter, const ui::Rect&) override
    {
        painter.setFillColor(ui::SystemColor::windowBackgroundColor());
        painter.fillRect(bounds());
    }
    // True because draw fills the whole bounds; if draw left an area unpainted, this would have to
    // change.
    bool isOpaque() const override { return true; }

private:
    std::function<void()> _layout;
};

constexpr double kHeaderHeight = 18;

/// Column widths (points), in the order of the optional columns, after
/// Preview and Name.
constexpr double kNameWidth = 150;
constexpr double kColumnWidths[QVFootageListModule::kColumnCount] = {
    60, 90, 80, 44, 90, 90, 90, 70, 80, 80, 110, 80, 130, 130};

} // namespace

// Creates the scroll view, the table, its header menu and the search and zoom controls, and
// connects their callbacks to this module. Members such as _outlineView and _contents are null
// until this has run, hence the null tests in the other methods.
std::shared_ptr<ui::View> QVFootageListModule::makeView()
{
    auto view = std::make_shared<QVFootageListView>([this] { layoutTable(); });
    _scrollView = std::make_shared<WGScrollView>();
    _scrollView->setHasHorizontalScroller(true);
    _scrollView->setVerticalLineScroll(kQVListBlankRowHeight);
    _outlineView = std::make_shared<QVFootageListOutlineView>();
    _outlineView->setList(this);
    // The table is as wide as its shown columns: the scroll view scrolls
    // sideways to the last one.
    _outlineView->setWidthFollowsColumns(true);
    _scrollView->setDocumentView(_outlineView);
    view->addSubview(_scrollView);
    // Installs the header view and the columns, so it has to come before the header is sized and
    // given its menu below.
    initOutlineView();
    _outlineView->headerView()->setFrame(ui::Rect(0, 0, 0, kHeaderHeight));
    if (auto* header = dynamic_cast<QVLayerListOutlineHeaderView*>(_outlineView->headerView().get())) {
        _headerColumnMenu = columnMenu();
        _headerColumnMenu->setChooseHandler([this](ui::Menu&, ui::MenuItem* chosen) {
            // The chosen item is traced to its column by its command string, the same string
            // toggleCommand gave it in columnMenu. A null choice does nothing.
            for (int c = 0; chosen && c < kColumnCount; ++c)
                if (chosen->command() == toggleCommand(static_cast<Column>(c)))
                    toggleColumnVisibility(static_cast<Column>(c));
        });
        header->setMenu(_headerColumnMenu);
        // The menu is opened through openColumnMenu so that its check marks are brought up to date
        // first.
        header->setMenuRequested([this](QVLayerListOutlineHeaderView& sender) { openColumnMenu(&sender); });
    }
    _scrollView->setHeaderView(_outlineView->headerView());
    _contents = std::make_unique<QVListContentsViews>(*view, false);
    // Carries over a search text that was set before the field existed.
    _contents->searchField->setStringValue(_searchString);
    _contents->searchField->action = [this](WGSearchField&) { search(); };
    _contents->searchBarChanged = [this] { layoutTable(); };
    // The controls start from the current zoom factor, and their callbacks lead back to the
    // module's zoom setters.
    _contents->connectZoom(
        _zoomFactor, [this](double zoom) { setZoom(zoom); }, [this] { setZoomMin(); }, [this] { setZoomMax(); });
    return view;
}

const std::string& QVFootageListModule::searchString() const
{
    // Once the field exists its text is the one that counts, including what the user has typed;
    // _searchString only serves before that.
    return _contents ? _contents->searchField->stringValue() : _searchString;
}

// Stores the text and shows it in the field. It does not filter the rows itself; the text takes
// effect when updateFootageArray next runs.
void QVFootageListModule::setSearchString(const std::string& text)
{
    _searchString = text;
    if (_contents)
        _contents->searchField->setStringValue(text);
}

// This and the following accessors answer null, or false for the search bar, as long as makeView
// has not created the controls.
WGSearchField* QVFootageListModule::searchField() const { return _contents ? _contents->searchField.get() : nullptr; }
ui::View* QVFootageListModule::slideUpSearchView() const
{
    return _contents ? _contents->slideUpSearchView.get() : nullptr;
}
bool QVFootageListModule::isSearchBarShown() const { return _contents && _contents->isSearchBarShown(); }
WGSegmentedControl* QVFootageListModule::contentsControl() const
{
    return _contents ? _contents->contentsControl.get() : nullptr;
}
WGSlider* QVFootageListModule::zoomSlider() const { return _contents ? _contents->zoomSlider.get() : nullptr; }
WGSegmentedControl* QVFootageListModule::zoomMinButton() const
{
    return _contents ? _contents->zoomMinButton.get() : nullptr;
}
WGSegmentedControl* QVFootageListModule::zoomMaxButton() const
{
    return _contents ? _contents->zoomMaxButton.get() : nullptr;
}

void QVFootageListModule::contentsControlAction(int segment)
{
    // Called for its effect: asking for the view makes sure the controls behind _contents exist
    // before they are used.
    view();
    _contents->contentsControlAction(segment);
}

// Adds the gesture's amount to the slider and reads the slider back, so setZoom receives the value
// the slider accepted. With the slider at 1.5, a magnification of 0.25 asks for 1.75.
void QVFootageListModule::magnifyWithEvent(double magnification)
{
    view();
    WGSlider& slider = *_contents->zoomSlider;
    slider.setDoubleValue(slider.doubleValue() + magnification);
    setZoom(slider.doubleValue());
}

// The optional columns' flags and outlets, in the order of Column.
bool QVFootageListModule::* const QVFootageListModule::kColumnFlags[kColumnCount] = {
    &QVFootageListModule::_previewOn,
    &QVFootageListModule::_typeOn,
    &QVFootageListModule::_durationOn,
    &QVFootageListModule::_inUseOn,
    &QVFootageListModule::_frameSizeOn,
    &QVFootageListModule::_encodraOn,
    &QVFootageListModule::_depthOn,
    &QVFootageListModule::_frameRateOn,
    &QVFootageListModule::_dataRateOn,
    &QVFootageListModule::_audioRateOn,
    &QVFootageListModule::_audioFormatOn,
    &QVFootageListModule::_fileSizeOn,
    &QVFootageListModule::_fileCreatedOn,
    &QVFootageListModule::_fileModifiedOn,
};

// Plain pointers to the table's columns, in the order of Column. addColumn gives the shared
// pointer to the table, so an outlet is usable only while the table keeps that column, and is set
// by initOutlineView.
WGTableColumn* QVFootageListModule::* const QVFootageListModule::kColumnOutlets[kColumnCount] = {
    &QVFootageListModule::_previewColumn,
    &QVFootageListModule::_typeColumn,
    &QVFootageListModule::_durationColumn,
    &QVFootageListModule::_inUseColumn,
    &QVFootageListModule::_frameSizeColumn,
    &QVFootageListModule::_encodraColumn,
    &QVFootageListModule::_depthColumn,
    &QVFootageListModule::_frameRateColumn,
    &QVFootageListModule::_dataRateColumn,
    &QVFootageListModule::_audioRateColumn,
    &QVFootageListModule::_audioFormatColumn,
    &QVFootageListModule::_fileSizeColumn,
    &QVFootageListModule::_fileCreatedColumn,
    &QVFootageListModule::_fileModifiedColumn,
};

// Indexes the member table without a range check. Callers with a column from outside must test it
// first, as setColumnVisibility does; tableColumn makes the test itself.
bool& QVFootageListModule::columnOn(Column column) { return this->*kColumnFlags[column]; }

bool QVFootageListModule::columnOn(Column column) const { return this->*kColumnFlags[column]; }

WGTableColumn*& QVFootageListModule::columnOutlet(Column column) { return this->*kColumnOutlets[column]; }

WGTableColumn* QVFootageListModule::tableColumn(Column column) const
{
    return column >= 0 && column < kColumnCount ? this->*kColumnOutlets[column] : nullptr;
}

// Sets up the table once: header, cells, columns, sort order, menus and commands. The order in
// which columns are added is the order in which they first appear.
void QVFootageListModule::initOutlineView()
{
    QVFootageListOutlineView& table = *_outlineView;
    // The lists' header: it carries the column menu a right-click opens.
    auto header = std::make_shared<QVLayerListOutlineHeaderView>();
    header->setTableView(&table);
    table.setHeaderView(header);
    auto textCell = [](bool centred) {
        auto cell = std::make_shared<QVCenteredTextFieldCell>();
        cell->setTextColor(ui::SystemColor::controlTextColor());
        ui::Font font;
        font.size = 11;
        cell->setFont(font);
        cell->setLineBreakMode(ui::LineBreak::truncateTail);
        if (centred)
            cell->setAlignment(ui::TextAlignment::centre);
        return cell;
    };
    // Creates a column, adds it to the table and returns it so the caller can keep its pointer.
    // The title is looked up from the identifier, for instance "Media Column FileSize".
    auto addColumn = [&](const std::string& identifier, double width, std::shared_ptr<WGCell> cell) {
        auto column = std::make_shared<WGTableColumn>(identifier);
        column->setWidth(width);
        column->setHeaderTitle(QVLocalizedString(KWString(("Media Column " + identifier).c_str())).toUTF8());
        column->setDataCell(std::move(cell));
        // The table's descriptor holds only key and direction here; the case rule is added when
        // sortDescriptorsDidChange converts it.
        column->setSortDescriptorPrototype({identifier, true});
        table.addTableColumn(column);
        return column;
    };
    // The preview, the name (the outline column), then the others.
    // The preview: framed and filled with the preference's background
    // (colour or checkerboard) behind the thumbnail.
    auto preview = std::make_shared<QVFramedImageCell>(true);
    preview->setUpAsPreviewCell();
    preview->setEditable(false);
    _previewColumn = addColumn("Preview", kColumnWidths[kPreview], preview).get();
    // Reaches the cell through _previewColumn, so the outlet must have been assigned first.
    updatePreviewBackground();
    auto name = addColumn("Name", kNameWidth, textCell(false));
    // Starts at kType because Preview was added above, ahead of Name. The in-use column is the
    // only one with centred text.
    for (int c = kType; c < kColumnCount; ++c)
        columnOutlet(static_cast<Column>(c)) =
            addColumn(columnIdentifier(static_cast<Column>(c)), kColumnWidths[c], textCell(c == kInUse)).get();
    table.setOutlineTableColumn(name.get());
    // The list is flat, so the outline column needs no room for nesting.
    table.setIndentationPerLevel(0);
    table.setBackgroundColor(ui::SystemColor::windowBackgroundColor());
    table.setSortDescriptors({{"Name", true}});
    table.setDataSource(this);
    table.setDelegate(this);
    auto objectMenu = std::make_shared<ui::Menu>();
    objectMenu->addItem(QVLocalizedString("Media Menu Import").toUTF8(), "importFiles:");
    table.setObjectMenu(objectMenu);
    auto backgroundMenu = std::make_shared<ui::Menu>();
    backgroundMenu->addItem(QVLocalizedString("Media Menu Import").toUTF8(), "importFiles:");
    table.setMenu(backgroundMenu);
    // Both menus show the keys of the user's command set.
    for (ui::Menu* menu : {objectMenu.get(), backgroundMenu.get()})
        WGCommandsController::sharedController().setMenuDelegateForCommandEditor(menu);
    registerCommands(table);
    // Flags may have changed while there was no table; this brings the new columns in line with
    // them.
    applyColumnVisibility();
}

void QVFootageListModule::layoutTable()
{
    // The view's frame callback can arrive before the view is fully set up, when there is nothing
    // to lay out yet.
    if (!hasView() || !_outlineView)
        return;
    const ui::Rect b = view()->bounds();
    // The contents controls place themselves first and return the rectangle left for the scroll
    // view; without them it takes the full bounds.
    _scrollView->setFrame(_contents ? _contents->layout(b) : b);
    _outlineView->tile();
}

// Copies the flags to the table's columns and tiles it, since hiding a column changes the table's
// width. Columns that do not exist yet are passed over.
void QVFootageListModule::applyColumnVisibility()
{
    if (!_outlineView)
        return;
    for (int c = 0; c < kColumnCount; ++c)
        if (WGTableColumn* column = columnOutlet(static_cast<Column>(c)))
            column->setHidden(!columnOn(static_cast<Column>(c)));
    _outlineView->tile();
}

// --- The table ------------------------------------------------------------------------------

long QVFootageListModule::numberOfChildrenOfItem(WGOutlineView&, WGOutlineItem* item)
{
    // A null item stands for the root, which holds all rows; a row itself has no children.
    return item ? 0 : numberOfRows();
}

WGOutlineItem* QVFootageListModule::child(WGOutlineView&, long index, WGOutlineItem* item)
{
    if (item)
        return nullptr;
    // The table gets a plain pointer. The row lives on because _wrapperMap holds a reference,
    // until updateFootageList empties the map and reloads the table.
    return rowAtIndex(static_cast<int>(index)).get();
}

bool QVFootageListModule::isItemExpandable(WGOutlineView&, WGOutlineItem* item)
{
    auto* row = dynamic_cast<QVFootageNodeWrapper*>(item);
    return row && row->hasChildren();
}

WGObjectValue QVFootageListModule::objectValueForTableColumn(WGOutlineView&, WGTableColumn* column,
                                                              WGOutlineItem* item)
{
    auto* row = dynamic_cast<QVFootageNodeWrapper*>(item);
    if (!row || !column)
        return std::string();
    const std::string& id = column->identifier();
    // The preview has no value; its picture is put into the cell by willDisplayCell.
    if (id == "Preview")
        return WGObjectValue();
    if (id == "Name")
        return row->nodeName();
    if (id == "Type")
        return row->footageType();
    if (id == "InUse")
        return row->isInUse();
    if (id == "Duration")
        return row->duration();
    if (id == "FrameSize")
        return row->frameSize();
    if (id == "Encodra")
        return row->encodra();
    if (id == "Depth")
        return row->frameDepth();
    if (id == "FrameRate")
        return row->frameRate();
    if (id == "DataRate")
        return row->dataRate();
    if (id == "AudioRate")
        return row->audioRate();
    if (id == "AudioFormat")
        return row->audioFormat();
    if (id == "FileSize")
        return row->fileTotalSize();
    if (id == "FileCreated")
        return row->fileCreated();
    if (id == "FileModified")
        return row->fileModified();
    return std::string();
}

// Converts the table's current descriptors to the list's own and adds the case rule for each key:
// Type compares without regard to case, FileSize does not. The sorting itself is left to the
// overload below.
void QVFootageListModule::sortDescriptorsDidChange(WGOutlineView& outline, const std::vector<WGSortDescriptor>&)
{
    std::vector<QVFootageSortDescriptor> descriptors;
    for (const WGSortDescriptor& d : outline.sortDescriptors())
        descriptors.push_back({d.key, d.ascending, columnSortsCaseInsensitively(d.key)});
    sortDescriptorsDidChange(std::move(descriptors));
}

void QVFootageListModule::willDisplayCell(WGOutlineView&, WGCell& cell, WGTableColumn* column, WGOutlineItem* item)
{
    if (!column || column->identifier() != "Preview")
        return;
    auto* row = dynamic_cast<QVFootageNodeWrapper*>(item);
    std::shared_ptr<const ui::Image> image = row ? row->nodeImage() : nullptr;
    // One cell draws the whole column, so the image is set for each row, empty if need be.
    // Otherwise a row without a thumbnail would show the picture of the row drawn before it.
    cell.setImage(image ? *image : ui::Image());
}

void QVFootageListModule::outlineViewSelectionDidChange(WGOutlineView& outline)
{
    std::vector<int> rows;
    for (long r : outline.selectedRowIndexes())
        rows.push_back(static_cast<int>(r));
    selectionDidChange(rows);
}

void QVFootageListModule::didClickTableColumn(WGOutlineView&, WGTableColumn* column)
{
    if (column)
        didClickTableColumn(column->identifier());
}

double QVFootageListModule::heightForItem(VHOutlineView&, WGOutlineItem* item)
{
    return heightForItem(dynamic_cast<QVFootageNodeWrapper*>(item));
}

bool QVFootageListModule::canChangeHeightOfItem(VHOutlineView&, WGOutlineItem* item)
{
    return canChangeHeightOfItem(dynamic_cast<QVFootageNodeWrapper*>(item));
}

double QVFootageListModule::checkChangeToHeightOfItem(VHOutlineView&, WGOutlineItem* item, double proposed)
{
    return checkChangeToHeightOfItem(dynamic_cast<QVFootageNodeWrapper*>(item), proposed);
}

void QVFootageListModule::changedHeightOfItem(VHOutlineView&, WGOutlineItem* item, double height)
{
    changedHeightOfItem(dynamic_cast<QVFootageNodeWrapper*>(item), height);
}

std::shared_ptr<const ui::Image> QVFootageListModule::missingImage()
{
    if (!_missingImageLoaded) {
        // Set before the lookup and whatever its outcome, so an image the bundle lacks is searched
        // for just once.
        _missingImageLoaded = true;
        _missingImage = resourceImage("M_MediaList_MissingMedia");
    }
    return _missingImage;
}

QVProjectPanelState* QVFootageListModule::panelState() const
{
    // While the module is installed the state fetched at that time is used; otherwise the current
    // document is asked. The result may be null, and callers test it.
    if (_mediaState)
        return _mediaState;
    QVDocument* document = currentQVDocument();
    return document ? document->getProjectPanelState() : nullptr;
}

// --- Rows ----------------------------------------------------------------------------------------

std::shared_ptr<QVFootageNodeWrapper> QVFootageListModule::newNodeWrapper(QVFootage* footage)
{
    return QVFootageNodeWrapper::initWithObject(footage, this);
}

std::shared_ptr<QVFootageNodeWrapper> QVFootageListModule::wrapObject(QVFootage* footage)
{
    // Footage without a root channel gets no row, the same answer as for null.
    if (!footage || !footage->getRootChannel())
        return nullptr;
    // Rows are cached by instance ID, so asking again for the same footage returns the same object
    // until updateFootageList clears the map.
    const std::uint32_t id = footage->getInstanceID();
    auto found = _wrapperMap.find(id);
    if (found != _wrapperMap.end())
        return found->second;
    std::shared_ptr<QVFootageNodeWrapper> row = newNodeWrapper(footage);
    // A failed creation is not cached, so the next request tries again.
    if (row)
        _wrapperMap.emplace(id, row);
    return row;
}

std::shared_ptr<QVFootageNodeWrapper> QVFootageListModule::wrapObjectID(std::uint32_t nodeID)
{
    QVDocument* document = currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return nullptr;
    // An ID whose node is gone, or is no footage, becomes null in the cast, and wrapObject answers
    // null for it. The sorted array can therefore hold stale IDs without harm to this lookup.
    return wrapObject(dynamic_cast<QVFootage*>(scene->getNode(nodeID)));
}

bool QVFootageListModule::qvFootageNodeValidator(const QVFootage& footage, const std::string& searchText)
{
    // An empty search keeps all footage. Otherwise only the name is searched, not the texts of the
    // other columns.
    if (searchText.empty())
        return true;
    return TSStringFold::contains(footage.getName().toUTF8(), searchText, true, false);
}

// Rebuilds the list from the scene: cached rows are dropped, identifiers collected and sorted, the
// table reloaded and the scene's selection shown again.
void QVFootageListModule::updateFootageList()
{
    _wrapperMap.clear();
    // A reload may make the table report a selection change. Were it heard, selectionDidChange
    // would clear the scene's selection before updateSelection could copy it back.
    _listenToNotification = false;
    updateFootageArray();
    reloadTable();
    _listenToNotification = true;
    updateSelection();
}

// Fills both arrays: _footageArray in the order of the scene, _sortedFootageArray in the order of
// the table. Both are emptied first, so without a scene the list has no rows.
void QVFootageListModule::updateFootageArray()
{
    _footageArray.clear();
    _sortedFootageArray.clear();
    QVDocument* document = currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return;
    const std::string search = searchString();
    for (auto it = scene->begin_t<QVFootage>(); it != scene->end_t<QVFootage>(); ++it) {
        QVFootage* footage = *it;
        if (!qvFootageNodeValidator(*footage, search))
            continue;
        _footageArray.emplace_back(this, footage->getInstanceID());
    }
    _sortedFootageArray = _footageArray;
    QVFootageID::sort(_sortedFootageArray, _sortDescriptors);
}

int QVFootageListModule::numberOfRows() const
{
    // Without a document the count is 0 even if the array still holds identifiers, which also
    // makes rowAtIndex answer null for any index.
    return currentQVDocument() ? static_cast<int>(_sortedFootageArray.size()) : 0;
}

std::shared_ptr<QVFootageNodeWrapper> QVFootageListModule::rowAtIndex(int index)
{
    if (index < 0 || index >= numberOfRows())
        return nullptr;
    return wrapObjectID(_sortedFootageArray[static_cast<std::size_t>(index)].nodeID());
}

// Carries the selection from the scene to the table, the opposite direction to selectionDidChange.
// Notifications are ignored meanwhile, because selecting table rows would otherwise write the same
// selection back to the scene.
void QVFootageListModule::updateSelection()
{
    _listenToNotification = false;
    std::vector<int> rows;
    for (int i = 0; i < numberOfRows(); ++i) {
        std::shared_ptr<QVFootageNodeWrapper> row = rowAtIndex(i);
        // Footage filtered out by the search has no row here, so it can be selected in the scene
        // without showing in the table.
        if (row && row->isSelected())
            rows.push_back(i);
    }
    _selectedRows = rows;
    setTableSelection(rows);
    _listenToNotification = true;
}

// Carries the table's selection to the scene: the old selection is cleared, then the node of each
// selected row is added. Rows whose footage is gone are skipped.
void QVFootageListModule::selectionDidChange(const std::vector<int>& selectedRows)
{
    QVDocument* document = currentQVDocument();
    if (!document || !_listenToNotification)
        return;
    _selectedRows = selectedRows;
    QVScene* scene = document->getScene();
    if (!scene)
        return;
    scene->clearSelection();
    // The same value goes into every selectObject call: with three rows it is true for all three,
    // with a single row it is false.
    const bool several = selectedRows.size() > 1;
    for (int index : selectedRows) {
        std::shared_ptr<QVFootageNodeWrapper> row = rowAtIndex(index);
        if (QVSceneNode* node = row ? row->sceneNode() : nullptr)
            scene->selectObject(node, several, false);
    }
    // Sent once after the loop, when the selection is complete. 0x20 is also the bit on which
    // notify reads the selection again.
    document->postNotification(0x20);
}

// --- Sorting ---------------------------------------------------------------------------------

void QVFootageListModule::sortDescriptorsDidChange(std::vector<QVFootageSortDescriptor> descriptors)
{
    _sortDescriptors = std::move(descriptors);
    // Sorts the array as it stands, and the sort is stable: going from Name to Type leaves rows of
    // equal type in name order. After updateFootageArray the starting order is that of the scene
    // again.
    QVFootageID::sort(_sortedFootageArray, _sortDescriptors);
    reloadTable();
}

// Only records which column is marked as the sort column; the rows are neither sorted nor redrawn
// here.
void QVFootageListModule::setSortColumn(const std::string& column)
{
    if (column != _sortColumn)
        _sortColumn = column;
}

void QVFootageListModule::setSortIsDescending(bool descending)
{
    _sortIsDescending = descending;
    redisplayTable();
}

// Updates the sort column and direction kept for display, while the rows themselves are ordered
// through sortDescriptorsDidChange. A second click on the same column flips the direction.
void QVFootageListModule::didClickTableColumn(const std::string& identifier)
{
    if (identifier == _sortColumn) {
        _sortIsDescending = !_sortIsDescending;
    } else {
        _sortColumn = identifier;
        bool ascending = true;
        // A newly clicked column takes its direction from the descriptor with its key, or
        // ascending if there is none. With Name stored as descending, a click on Name after Type
        // sets _sortIsDescending to true.
        for (const QVFootageSortDescriptor& d : _sortDescriptors)
            if (d.key == identifier)
                ascending = d.ascending;
        _sortIsDescending = !ascending;
    }
    redisplayTable();
}

void QVFootageListModule::sortBy(long tag)
{
    const std::string key = columnKeyFromTag(tag);
    // Replaces all earlier descriptors with a single ascending one: tag 13 sorts by FileSize
    // alone. The display state set below has to say the same.
    _sortDescriptors = {sortPrototype(key)};
    QVFootageID::sort(_sortedFootageArray, _sortDescriptors);
    reloadTable();
    setSortColumn(key);
    _sortIsDescending = false;
    redisplayTable();
}

// --- Columns ---------------------------------------------------------------------------------

void QVFootageListModule::setColumnVisibility(Column column, bool visible)
{
    // The range test comes first because columnOn does not check. An unchanged value ends here
    // too, which spares the table a new layout.
    if (column < 0 || column >= kColumnCount || columnOn(column) == visible)
        return;
    columnOn(column) = visible;
    applyColumnVisibility();
    redisplayTable();
}

void QVFootageListModule::toggleColumnVisibility(Column column)
{
    // Tested here as well, since columnOn is read before setColumnVisibility can refuse the
    // column.
    if (column < 0 || column >= kColumnCount)
        return;
    setColumnVisibility(column, !columnOn(column));
    // Only a toggle is stored in the panel state. setColumnVisibility leaves the state alone, so
    // moduleViewWasInstalled can use it to apply stored values without writing them back.
    if (QVProjectPanelState* state = panelState())
        setPanelColumn(*state, column, columnOn(column));
}

// --- Menus and commands ---------------------------------------------------------------------

const char* QVFootageListModule::toggleCommand(Column column)
{
    // These strings link the parts together: the menus carry them, registerCommands binds them,
    // and the header's choose handler and the validator compare them. They stand in the order of
    // Column.
    static const char* const commands[kColumnCount] = {
        "toggleMediaPreviewVisibility:", "toggleTypeVisibility:",        "toggleDurationVisibility:",
        "toggleInUseVisibility:",        "toggleFrameSizeVisibility:",   "toggleEncodraVisibility:",
        "toggleDepthVisibility:",        "toggleFrameRateVisibility:",   "toggleDataRateVisibility:",
        "toggleAudioRateVisibility:",    "toggleAudioFormatVisibility:", "toggleFileSizeVisibility:",
        "toggleFileCreatedVisibility:",  "toggleFileModifiedVisibility:"};
    return column >= 0 && column < kColumnCount ? commands[column] : "";
}

long QVFootageListModule::columnTag(Column column)
{
    // In the order of Column, so Duration comes before InUse although their tags are 4 and 3. Tag
    // 1 is left for Name, the answer for a column out of range.
    static const long tags[kColumnCount] = {0, 2, 4, 3, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15};
    return column >= 0 && column < kColumnCount ? tags[column] : 1;
}

std::shared_ptr<ui::Menu> QVFootageListModule::columnMenu() const
{
    auto menu = std::make_shared<ui::Menu>();
    for (int c = 0; c < kColumnCount; ++c) {
        const Column column = static_cast<Column>(c);
        const std::string key = std::string("Media Column ") + columnIdentifier(column);
        std::string title = QVLocalizedString(KWString(key.c_str())).toUTF8();
        // A column with an empty title in the header would be a blank line in the menu, so it
        // takes the preview's menu title instead.
        if (title.empty())
            title = QVLocalizedString("Media Column Preview Menu").toUTF8();
        menu->addItem(title, toggleCommand(column)).setTag(columnTag(column));
    }
    return menu;
}

std::shared_ptr<ui::Menu> QVFootageListModule::sortMenu() const
{
    auto menu = std::make_shared<ui::Menu>();
    menu->addItem(QVLocalizedString("Media Column Name").toUTF8(), "sortBy:").setTag(1);
    // Preview is left out of the sort choices, and Name, which has no Column value, is added by
    // hand above with tag 1.
    for (int c = kType; c < kColumnCount; ++c) {
        const Column column = static_cast<Column>(c);
        const std::string key = std::string("Media Column ") + columnIdentifier(column);
        menu->addItem(QVLocalizedString(KWString(key.c_str())).toUTF8(), "sortBy:").setTag(columnTag(column));
    }
    return menu;
}

bool QVFootageListModule::openColumnMenu(QVLayerListOutlineHeaderView* sender)
{
    // Each item is validated as the menu opens, which sets its check mark from the current column
    // flags. A null sender answers false.
    return sender && sender->popUpColumnMenu(
                         [this](ui::MenuItem& item) { validateUserInterfaceItem(item.command(), &item); });
}

const std::string& QVFootageListModule::keyEquivalent() const { return _keyEquivalentMenuItem->keyEquivalent(); }

unsigned QVFootageListModule::keyEquivalentModifierMask() const
{
    return _keyEquivalentMenuItem->keyEquivalentModifiers();
}

// Sets check marks and nothing more: it returns true for every command, so none is ever disabled
// here. Without an item there is nothing to mark.
bool QVFootageListModule::validateUserInterfaceItem(const std::string& command, ui::MenuItem* item) const
{
    if (!item)
        return true;
    for (int c = 0; c < kColumnCount; ++c)
        if (command == toggleCommand(static_cast<Column>(c)))
            item->setState(columnOn(static_cast<Column>(c)) ? ui::ControlState::on : ui::ControlState::off);
    // The item's tag is turned into a column key and compared with the marked sort column, so tag
    // 1 is checked while _sortColumn is "Name".
    if (command == "sortBy:")
        item->setState(columnKeyFromTag(item->tag()) == _sortColumn ? ui::ControlState::on : ui::ControlState::off);
    return true;
}

void QVFootageListModule::registerCommands(ui::Responder& responder)
{
    auto validator = [this](const std::string& command) {
        // The command is captured by value, because the returned function outlives the parameter
        // of the outer one.
        return [this, command](ui::MenuItem* item) { return validateUserInterfaceItem(command, item); };
    };
    for (int c = 0; c < kColumnCount; ++c) {
        const Column column = static_cast<Column>(c);
        responder.addCommand(toggleCommand(column), [this, column](void*) { toggleColumnVisibility(column); },
                             validator(toggleCommand(column)));
    }
    responder.addCommand(
        "sortBy:",
        [this](void* sender) {
            // The sender arrives as an untyped pointer and the cast cannot check it, so whoever
            // issues "sortBy:" must pass a ui::MenuItem or null. Null is ignored.
            if (auto* item = static_cast<ui::MenuItem*>(sender))
                sortBy(item->tag());
        },
        validator("sortBy:"));
    responder.addCommand("search:", [this](void*) { search(); }, validator("search:"));
    responder.addCommand("setZoomMin:", [this](void*) { setZoomMin(); }, validator("setZoomMin:"));
    responder.addCommand("setZoomMax:", [this](void*) { setZoomMax(); }, validator("setZoomMax:"));
    responder.addCommand(
        "importFiles:",
        [this](void*) {
            if (QVDocument* document = currentQVDocument())
                document->importFiles(1);
        },
        validator("importFiles:"));
}

// --- Row heights -----------------------------------------------------------------------------

double QVFootageListModule::heightForItem(const QVFootageNodeWrapper* row) const
{
    // Only rows with an image grow with the zoom. The scaled height is rounded to whole points
    // with halves going up, and the tiny addend helps a half that falls just short: 30.5 gives 31,
    // 30.4 gives 30.
    if (row && row->hasImage())
        return std::floor(kQVListBlankRowHeight * _zoomFactor + 0.5 + 1e-7);
    return kQVListBlankRowHeight;
}

bool QVFootageListModule::canChangeHeightOfItem(const QVFootageNodeWrapper* row) const
{
    // Follows heightForItem: a row without an image keeps the blank height whatever the zoom, so
    // dragging its edge would have no effect.
    return row && row->hasImage();
}

// Limits a dragged height and turns it into the zoom factor for the whole list, so one row's edge
// resizes all rows with images. Twice the blank height, if within the maximum, gives a factor of
// 2, and the slider follows.
double QVFootageListModule::checkChangeToHeightOfItem(const QVFootageNodeWrapper*, double height)
{
    height = std::clamp(height, kQVListBlankRowHeight, kQVListMaximumRowHeight);
    _zoomFactor = height / kQVListBlankRowHeight;
    if (_contents)
        _contents->zoomSlider->setDoubleValue(_zoomFactor);
    return height;
}

void QVFootageListModule::changedHeightOfItem(const QVFootageNodeWrapper*, double height)
{
    _zoomFactor = height / kQVListBlankRowHeight;
}

// Sets the zoom for the list, the slider, the panel state and the table at once. The factor is
// held between 1 and 3, so 4.2 becomes 3.
void QVFootageListModule::setZoom(double factor)
{
    // NaN has to be caught here, since clamp would let it through and it would reach the stored
    // state and the row heights.
    if (!std::isfinite(factor))
        return;
    _zoomFactor = std::clamp(factor, 1.0, 3.0);
    if (_contents)
        _contents->zoomSlider->setDoubleValue(_zoomFactor);
    if (QVProjectPanelState* state = panelState())
        state->setMediaVerticalZoom(_zoomFactor);
    if (_outlineView) {
        // The number of rows has not changed, but their heights depend on _zoomFactor, so the
        // table is told to work out its rows again before it redraws.
        _outlineView->noteNumberOfRowsChanged();
        _outlineView->setNeedsDisplay();
    }
}

// --- Module ----------------------------------------------------------------------------------

void QVFootageListModule::moduleViewWasInstalled(WGViewModule& module)
{
    QVProViewModule::moduleViewWasInstalled(module);
    // The base class hears of any module passed in, but the stored state is restored only when
    // this module itself was installed.
    if (&module != this)
        return;
    QVDocument* document = currentQVDocument();
    _mediaState = document ? document->getProjectPanelState() : nullptr;
    if (_mediaState) {
        // The factor is assigned directly rather than through setZoom, which would write it back
        // to the state it was just read from.
        _zoomFactor = _mediaState->getMediaVerticalZoom();
        if (_contents)
            _contents->zoomSlider->setDoubleValue(_zoomFactor);
        for (int c = 0; c < kColumnCount; ++c)
            setColumnVisibility(static_cast<Column>(c), panelColumn(*_mediaState, static_cast<Column>(c)));
    }
    // Comes last so the rows are built with the restored zoom and columns.
    update();
}

void QVFootageListModule::moduleViewWillBeRemoved(WGViewModule& module)
{
    WGWindowController* controller = windowController();
    // The list also disappears when the module containing it or the window's root module is
    // removed, so those count as its own removal.
    if (&module == this || &module == supermodule() || (controller && &module == controller->rootModule())) {
        if (QVDocument* document = currentQVDocument())
            if (QVScene* scene = document->getScene())
                scene->abortRenders(true);
        // The pointer belongs to the document's state and is dropped with the view. From here on
        // panelState asks the current document instead.
        _mediaState = nullptr;
    }
    QVProViewModule::moduleViewWillBeRemoved(module);
}

// Refreshes everything, and also makes the table the window's first responder. A caller that only
// needs new rows should use updateFootageList, which leaves the keyboard focus where it is.
void QVFootageListModule::update()
{
    QVProViewModule::update();
    updatePreviewBackground();
    updateFootageList();
    if (_outlineView)
        if (ui::Window* w = _outlineView->window())
            w->makeFirstResponder(_outlineView.get());
}

// The bits are tested one by one, so a single call can do several things. With 0x18 the list is
// rebuilt first, and the previews are then marked on the new rows instead of the discarded ones.
void QVFootageListModule::notify(std::uint32_t flags)
{
    if (flags & 0x10)
        updateFootageList();
    if (flags & 0x8) {
        updatePreviews();
        redisplayTable();
    }
    if (flags & 0x20) {
        updatePreviewBackground();
        updateSelection();
        redisplayTable();
    }
}

// --- Thumbnails

double QVFootageListModule::imageSize() const
{
    // The thumbnail's longer side in the table's backing pixels.
    return 56 * WGViewConvertSizeToBacking(_outlineView.get(), ui::Size{1, 1}).height;
}

KWColorSpaceHandle QVFootageListModule::viewColorSpace() const { return KWColorSpaceCache::sRGB(); }

// Redraws one preview cell once its thumbnail is available, rather than the whole table.
void QVFootageListModule::imageReady(std::uint32_t nodeID)
{
    if (!_outlineView || !_previewColumn)
        return;
    const long column = _outlineView->indexOfColumn(_previewColumn);
    if (column < 0)
        return;
    // The row is searched for by node ID because sorting or filtering may have moved it in the
    // meantime. A footage that is no longer listed matches nothing, and nothing is redrawn.
    for (long row = 0; row < _outlineView->numberOfRows(); ++row)
        if (auto* w = dynamic_cast<QVFootageNodeWrapper*>(_outlineView->itemAtRow(row)); w && w->nodeID() == nodeID) {
            _outlineView->setNeedsDisplayInRect(_outlineView->frameOfCellAtColumn(column, row));
            return;
        }
}

void QVFootageListModule::updatePreviews()
{
    // Goes through the cached rows only. Rows not created yet have no thumbnail to renew, and
    // those without a renderer are skipped.
    for (auto& [id, row] : _wrapperMap)
        if (QVListNodeRenderer* renderer = row ? row->nodeRenderer() : nullptr)
            renderer->dirty();
}

QVFramedImageCell* QVFootageListModule::previewCell() const
{
    return _previewColumn ? dynamic_cast<QVFramedImageCell*>(_previewColumn->dataCell()) : nullptr;
}

void QVFootageListModule::updatePreviewBackground()
{
    // There is no cell before the table is built; update and notify may call this earlier, and it
    // then does nothing.
    if (QVFramedImageCell* cell = previewCell())
        cell->takePreviewBackgroundPreferences();
}

void QVFootageListModule::reloadTable()
{
    if (_outlineView) {
        // The data comes first, because tiling depends on the number of rows.
        _outlineView->reloadData();
        _outlineView->tile();
    }
}

void QVFootageListModule::redisplayTable()
{
    if (_outlineView)
        _outlineView->setNeedsDisplay();
    if (_outlineView && _outlineView->headerView())
        _outlineView->headerView()->setNeedsDisplay();
}

void QVFootageListModule::setTableSelection(const std::vector<int>& rows)
{
    if (!_outlineView)
        return;
    std::set<long> indexes(rows.begin(), rows.end());
    // The selection is set only when it differs, which avoids a needless change in the table. The
    // set makes the comparison independent of the order of the indexes given and of repeats.
    if (indexes != _outlineView->selectedRowIndexes())
        _outlineView->selectRowIndexes(indexes, false);
    redisplayTable();
}
