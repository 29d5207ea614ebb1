#pragma once

#include <Talvex/RenderEngine/QVListController.h>
#include <Talvex/UI/QVFootageID.h>
#include <Talvex/UI/QVProViewModule.h>
#include <Talvex/UI/VHOutlineView.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QVDropTargetInfo;
class QVFootage;
class QVFootageListOutlineView;
class QVLayerListOutlineHeaderView;
class QVFootageNodeWrapper;
class QVFramedImageCell;
class QVListContentsViews;
class QVProjectPanelState;
class QVScene;
class QVSceneNode;
class QVTimecodeFormatterToo;
class WGScrollView;
class WGSearchField;
class WGSegmentedControl;
class WGSlider;
class WGTableColumn;

namespace rt {
class Pasteboard;
}
namespace ui {
using DragOperation = unsigned;
class Image;
class Menu;
class MenuItem;
class Responder;
}

/// The media tab of the project panel: every footage item of the current
/// document in a sortable, searchable table, one row object
/// (QVFootageNodeWrapper) per item, a thumbnail column and fourteen columns
/// the user can show or hide. The list follows the scene's selection and
/// writes the user's selection back; its column set and row height live in
/// the document's project-panel state and the preferences.
///
/// The rows are kept twice, as QVFootageID proxies: in walk order and in
/// display order (sorted by the table's sort descriptors).
class QV_EXPORT QVFootageListModule : public QVProViewModule,
                                      public WGOutlineViewDataSource,
                                      public WGOutlineViewDelegate,
                                      public QVOutlineVarRowHeightDelegate,
                                      public QVListController {
public:
    /// The optional columns in the order of their switches.
    enum Column : int {
        kPreview,
        kType,
        kDuration,
        kInUse,
        kFrameSize,
        kEncodra,
        kDepth,
        kFrameRate,
        kDataRate,
        kAudioRate,
        kAudioFormat,
        kFileSize,
        kFileCreated,
        kFileModified,
        kColumnCount
    };
    /// The identifier of each optional column ("Preview" … "FileModified").
    static const char* columnIdentifier(Column column);
    /// Whether the identifier is "Name" or one of the optional columns'.
    static bool isColumnIdentifier(const std::string& identifier);
    /// The column identifier of a menu tag; tags 1, 8 and unknown tags give
    /// "Name".
    static std::string columnKeyFromTag(long tag);
    /// Whether the column compares its texts ignoring case.
    static bool columnSortsCaseInsensitively(const std::string& identifier);

    /// Shared list geometry (points).
    static constexpr double kQVListBlankRowHeight = 20.0;
    static constexpr double kQVListImageRowHeight = 25.0;
    static constexpr double kQVListMaximumRowHeight = 60.0;
    static constexpr double kQVListMaximumRowWidth = 60.0;
    static constexpr double kQVListImageRowMargin = 2.0;

    QVFootageListModule();
    ~QVFootageListModule() override;
    const char* moduleClassName() const override { return "QVFootageListModule"; }

    QVDocument* currentQVDocument() const { return qv_currentQVDocument(); }
    /// The duration formatter all rows share (duration mode).
    QVTimecodeFormatterToo* formatter() const { return _formatter.get(); }
    /// The row images of sound-only and of missing media (none when the
    /// resource is missing).
    std::shared_ptr<const ui::Image> speakerImage() const { return _speakerImage; }
    std::shared_ptr<const ui::Image> missingImage();

    // --- Rows -------------------------------------------------------------------------

    /// A new row object for the footage.
    std::shared_ptr<QVFootageNodeWrapper> newNodeWrapper(QVFootage* footage);
    /// The cached row object of the footage (made on a miss); null for null.
    std::shared_ptr<QVFootageNodeWrapper> wrapObject(QVFootage* footage);
    /// The same by identifier; null when the identifier is not footage of
    /// the current scene.
    std::shared_ptr<QVFootageNodeWrapper> wrapObjectID(std::uint32_t nodeID);

    /// Drops every row object and walks the scene again, then reloads the
    /// table and selects the scene's selected rows.
    void updateFootageList();
    /// The rows of the scene's footage accepted by the search, in walk order
    /// and sorted.
    void updateFootageArray();
    /// The table's selection becomes the rows whose footage is selected
    /// (without writing back to the scene).
    void updateSelection();

    const std::vector<QVFootageID>& footageArray() const { return _footageArray; }
    const std::vector<QVFootageID>& sortedFootageArray() const { return _sortedFootageArray; }
    /// The row object of the sorted row at index; null outside.
    std::shared_ptr<QVFootageNodeWrapper> rowAtIndex(int index);
    int numberOfRows() const;

    // --- Search -----------------------------------------------------------------------

    /// The search field's text (the text last set before the view exists).
    const std::string& searchString() const;
    /// The search field's text; the rows follow at the next rebuild (search:
    /// rebuilds at once).
    void setSearchString(const std::string& text);
    void search() { updateFootageList(); }
    /// The search bar's field (typing into it searches).
    WGSearchField* searchField() const;
    ui::View* slideUpSearchView() const;
    bool isSearchBarShown() const;
    /// Segment 0 the search button, segment 1 hosts the zoom slider.
    WGSegmentedControl* contentsControl() const;
    /// A click on the contents control: segment 0 shows or hides the
    /// search bar, segment 1 (the slider's) is only deselected.
    void contentsControlAction(int segment);
    /// The validator's test: footage whose object name contains the search
    /// text, ignoring case (an empty text accepts every footage item).
    static bool qvFootageNodeValidator(const QVFootage& footage, const std::string& searchText);

    // --- Sorting ----------------------------------------------------------------------

    const std::vector<QVFootageSortDescriptor>& sortDescriptors() const { return _sortDescriptors; }
    /// The table's sort descriptors changed: sort the shown rows again.
    void sortDescriptorsDidChange(std::vector<QVFootageSortDescriptor> descriptors);
    /// A column's prototype: ascending, keyed by the identifier.
    static QVFootageSortDescriptor sortPrototype(const std::string& identifier);
    const std::string& sortColumn() const { return _sortColumn; }
    void setSortColumn(const std::string& column);
    bool sortIsDescending() const { return _sortIsDescending; }
    void setSortIsDescending(bool descending);
    /// A click on a column's header: the current sort column flips its
    /// direction; another becomes the sort column with the direction its
    /// descriptor has.
    void didClickTableColumn(const std::string& identifier);
    /// The sort menu: sorts by the tag's column alone, ascending.
    void sortBy(long tag);

    // --- Columns ----------------------------------------------------------------------

    bool isColumnVisible(Column column) const { return column >= 0 && column < kColumnCount && columnOn(column); }
    /// The table's column of an optional column (null before the view is made).
    WGTableColumn* tableColumn(Column column) const;
    /// Shows or hides the column when the value differs.
    void setColumnVisibility(Column column, bool visible);
    /// The menu's toggle: the opposite value, stored in the panel state
    /// (which writes the preference).
    void toggleColumnVisibility(Column column);
    /// Each column's own setter (the switch of the same stem calls it).
    void setPreviewVisibility(bool visible) { setColumnVisibility(kPreview, visible); }
    void setTypeVisibility(bool visible) { setColumnVisibility(kType, visible); }
    void setDurationVisibility(bool visible) { setColumnVisibility(kDuration, visible); }
    void setInUseVisibility(bool visible) { setColumnVisibility(kInUse, visible); }
    void setFrameSizeVisibility(bool visible) { setColumnVisibility(kFrameSize, visible); }
    void setEncodraVisibility(bool visible) { setColumnVisibility(kEncodra, visible); }
    void setDepthVisibility(bool visible) { setColumnVisibility(kDepth, visible); }
    void setFrameRateVisibility(bool visible) { setColumnVisibility(kFrameRate, visible); }
    void setDataRateVisibility(bool visible) { setColumnVisibility(kDataRate, visible); }
    void setAudioRateVisibility(bool visible) { setColumnVisibility(kAudioRate, visible); }
    void setAudioFormatVisibility(bool visible) { setColumnVisibility(kAudioFormat, visible); }
    void setFileSizeVisibility(bool visible) { setColumnVisibility(kFileSize, visible); }
    void setFileCreatedVisibility(bool visible) { setColumnVisibility(kFileCreated, visible); }
    void setFileModifiedVisibility(bool visible) { setColumnVisibility(kFileModified, visible); }

    /// The command of the column's switch ("toggleMediaPreviewVisibility:",
    /// "toggleTypeVisibility:" … "toggleFileModifiedVisibility:").
    static const char* toggleCommand(Column column);
    /// The menu tag of an optional column (the sort menu's tag of it).
    static long columnTag(Column column);
    /// The column menu: one switch per optional column.
    std::shared_ptr<ui::Menu> columnMenu() const;
    /// The sort menu: Name and every optional column, by tag ("sortBy:").
    std::shared_ptr<ui::Menu> sortMenu() const;
    /// The column menu the table's header carries (made with the view; a
    /// choice switches its column); null before the view exists.
    const std::shared_ptr<ui::Menu>& headerColumnMenu() const { return _headerColumnMenu; }
    /// "openColumnMenu:": when the sender carries a menu, its switches are
    /// checked as their columns show and it pops up at the sender's origin
    /// as a context menu; false when there is none.
    bool openColumnMenu(QVLayerListOutlineHeaderView* sender);
    /// The item that carries the module's key equivalent (the command that
    /// shows the media tab), and that key and its modifiers.
    const ui::MenuItem& keyEquivalentMenuItem() const { return *_keyEquivalentMenuItem; }
    const std::string& keyEquivalent() const;
    unsigned keyEquivalentModifierMask() const;
    /// Menu validation: every item is enabled; a column switch shows a check
    /// mark while its column shows, a sort item while its column sorts.
    bool validateUserInterfaceItem(const std::string& command, ui::MenuItem* item) const;
    /// The list's commands answered by the table: the switches, "sortBy:"
    /// (the sender is the menu item with the tag), "search:", "importFiles:",
    /// "setZoomMin:" and "setZoomMax:".
    void registerCommands(ui::Responder& responder);

    // --- Row heights ------------------------------------------------------------------

    double zoomFactor() const { return _zoomFactor; }
    /// ⌊20 × zoom + 0.5 + 1e-7⌋ for rows with a picture (all rows), 20 else.
    double heightForItem(const QVFootageNodeWrapper* row) const;
    bool canChangeHeightOfItem(const QVFootageNodeWrapper* row) const;
    /// Held to 20 … 60; the zoom follows (the panel state does not).
    double checkChangeToHeightOfItem(const QVFootageNodeWrapper* row, double height);
    void changedHeightOfItem(const QVFootageNodeWrapper* row, double height);
    /// The slider's value: stored in the panel state, the rows take the new
    /// height.
    void setZoom(double factor);
    void setZoomMin() { setZoom(1); }
    void setZoomMax() { setZoom(3); }
    /// A pinch: the slider's value plus the magnification, then setZoom.
    void magnifyWithEvent(double magnification);
    WGSlider* zoomSlider() const;
    WGSegmentedControl* zoomMinButton() const;
    WGSegmentedControl* zoomMaxButton() const;

    // --- Module -----------------------------------------------------------------------

    void moduleViewWasInstalled(WGViewModule& module) override;
    void moduleViewWillBeRemoved(WGViewModule& module) override;
    void update() override;
    /// 0x10 rebuilds the rows; 0x8 marks the thumbnails dirty and redraws;
    /// 0x20 re-reads the preview background, takes the scene's selection and
    /// redraws.
    void notify(std::uint32_t flags) override;

    // --- Thumbnails -------------------------------------------------------------------

    /// 56 points in the table's backing pixels.
    double imageSize() const override;
    /// The rect a thumbnail is framed in: 56 × 56 at the origin.
    ui::Rect imageRect() const { return ui::Rect(0, 0, 56, 56); }
    /// The interface draws in sRGB.
    KWColorSpaceHandle viewColorSpace() const override;
    /// Redraws the Preview cell of the first row showing that footage.
    void imageReady(std::uint32_t nodeID) override;
    /// Every row's thumbnail is to be rendered again.
    void updatePreviews();
    /// Reads the preview background preferences into the Preview column's
    /// cell: its colour, and the checkerboard while the mode is the default.
    void updatePreviewBackground();
    /// The Preview column's cell (null before the table is built).
    QVFramedImageCell* previewCell() const;

    /// Writes the table's selection (sorted-row indexes) into the scene:
    /// the scene's selection is cleared, each row's footage selected (added
    /// when several), and 0x20 posted. Nothing without a document or while
    /// the module itself sets the table.
    void selectionDidChange(const std::vector<int>& selectedRows);
    /// The table's selection as the module last set or heard it.
    const std::vector<int>& selectedRows() const { return _selectedRows; }

    // --- Drags out of the table and drops onto it ---------------------------------------

    /// Writes the rows' footage to board as a paste list (the paste entry
    /// of each row's scene node for its root channel); false without rows.
    bool writeItems(const std::vector<WGOutlineItem*>& items, rt::Pasteboard& board);
    /// Fills a drop record for a drop after `afterNode` (none: no place):
    /// the scene, the group it goes into (the node when it is a group, else
    /// its parent when that is one), the node as the place, source-list
    /// flags 1 and the drag operation.
    void createDropInfo(QVDropTargetInfo& info, std::uint32_t dragOperation, QVSceneNode* afterNode);
    /// The operation a drop of board at the table's proposal (item, child
    /// index −1 for onto it) would perform; none while the window shows a
    /// sheet. A drop onto a row that is no group, or between rows, goes
    /// after that row (the one above, between rows).
    ui::DragOperation validateDrop(rt::Pasteboard& board, ui::DragOperation dragOperation, WGOutlineItem* item,
                                   long index);
    bool acceptDrop(rt::Pasteboard& board, ui::DragOperation dragOperation, WGOutlineItem* item, long index);

    // --- The table (data source, delegate and row heights) ------------------------------

    /// The table, made with the module's view.
    QVFootageListOutlineView* outlineView() const { return _outlineView.get(); }
    /// The scroll view around the table (its column header above, scrollers
    /// along the right and the bottom), made with the module's view.
    WGScrollView* scrollView() const { return _scrollView.get(); }
    long numberOfChildrenOfItem(WGOutlineView& outline, WGOutlineItem* item) override;
    WGOutlineItem* child(WGOutlineView& outline, long index, WGOutlineItem* item) override;
    bool isItemExpandable(WGOutlineView& outline, WGOutlineItem* item) override;
    /// The row's text for each column (Name and Type truncated at the tail by
    /// their cells); "" for other columns.
    WGObjectValue objectValueForTableColumn(WGOutlineView& outline, WGTableColumn* column,
                                            WGOutlineItem* item) override;
    void sortDescriptorsDidChange(WGOutlineView& outline, const std::vector<WGSortDescriptor>& old) override;
    /// The Preview cell takes the row's picture.
    void willDisplayCell(WGOutlineView& outline, WGCell& cell, WGTableColumn* column, WGOutlineItem* item) override;
    void outlineViewSelectionDidChange(WGOutlineView& outline) override;
    void didClickTableColumn(WGOutlineView& outline, WGTableColumn* column) override;
    double heightForItem(VHOutlineView& outline, WGOutlineItem* item) override;
    bool canChangeHeightOfItem(VHOutlineView& outline, WGOutlineItem* item) override;
    double checkChangeToHeightOfItem(VHOutlineView& outline, WGOutlineItem* item, double proposed) override;
    void changingHeightOfItem(VHOutlineView&, WGOutlineItem*, double) override {}
    void changedHeightOfItem(VHOutlineView& outline, WGOutlineItem* item, double height) override;

protected:
    std::shared_ptr<ui::View> makeView() override;
    /// Hooks for the table: reload, redisplay, set the selection.
    virtual void reloadTable();
    virtual void redisplayTable();
    virtual void setTableSelection(const std::vector<int>& rows);

    QVProjectPanelState* panelState() const;

private:
    void initOutlineView();
    void layoutTable();
    void applyColumnVisibility();

    std::shared_ptr<QVFootageListOutlineView> _outlineView;
    std::shared_ptr<WGScrollView> _scrollView;
    std::unique_ptr<QVListContentsViews> _contents;
    std::unique_ptr<QVTimecodeFormatterToo> _formatter;
    QVProjectPanelState* _mediaState = nullptr;
    std::map<std::uint32_t, std::shared_ptr<QVFootageNodeWrapper>> _wrapperMap;
    std::vector<QVFootageID> _footageArray;
    std::vector<QVFootageID> _sortedFootageArray;
    std::vector<QVFootageSortDescriptor> _sortDescriptors;
    std::string _sortColumn = "Name";
    bool _sortIsDescending = false;
    double _zoomFactor = 1.8;
    bool _listenToNotification = true;
    /// Whether each optional column shows.
    bool _previewOn = true;
    bool _typeOn = true;
    bool _durationOn = true;
    bool _inUseOn = true;
    bool _frameSizeOn = true;
    bool _encodraOn = true;
    bool _depthOn = true;
    bool _frameRateOn = true;
    bool _dataRateOn = true;
    bool _audioRateOn = true;
    bool _audioFormatOn = true;
    bool _fileSizeOn = true;
    bool _fileCreatedOn = true;
    bool _fileModifiedOn = true;
    /// The optional columns of the table (owned by it), made with it.
    WGTableColumn* _previewColumn = nullptr;
    WGTableColumn* _typeColumn = nullptr;
    WGTableColumn* _durationColumn = nullptr;
    WGTableColumn* _inUseColumn = nullptr;
    WGTableColumn* _frameSizeColumn = nullptr;
    WGTableColumn* _encodraColumn = nullptr;
    WGTableColumn* _depthColumn = nullptr;
    WGTableColumn* _frameRateColumn = nullptr;
    WGTableColumn* _dataRateColumn = nullptr;
    WGTableColumn* _audioRateColumn = nullptr;
    WGTableColumn* _audioFormatColumn = nullptr;
    WGTableColumn* _fileSizeColumn = nullptr;
    WGTableColumn* _fileCreatedColumn = nullptr;
    WGTableColumn* _fileModifiedColumn = nullptr;
    /// The flag and the column slot of an optional column.
    static bool QVFootageListModule::* const kColumnFlags[kColumnCount];
    static WGTableColumn* QVFootageListModule::* const kColumnOutlets[kColumnCount];
    bool& columnOn(Column column);
    bool columnOn(Column column) const;
    WGTableColumn*& columnOutlet(Column column);
    std::shared_ptr<const ui::Image> _speakerImage;
    std::shared_ptr<const ui::Image> _missingImage;
    bool _missingImageLoaded = false;
    std::string _searchString;
    std::vector<int> _selectedRows;
    std::shared_ptr<ui::Menu> _headerColumnMenu;
    std::shared_ptr<ui::MenuItem> _keyEquivalentMenuItem;
};
