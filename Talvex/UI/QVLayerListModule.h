#pragma once

#include <Talvex/RenderEngine/QVListController.h>
#include <Talvex/UI/QVLayerListOutlineView.h>
#include <Talvex/UI/QVProViewModule.h>

#include <kernwell/KWString.h>
#include <ui/Image.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QVCanvasModule;
class QVDropTargetInfo;
class QVScene;
class QVSceneNode;
class QVChannelObjectRootBase;
class QVLayerFramedImageCell;
class QVLayerNameStatusCell;
class QVLayerNodeWrapper;
class QVObjectManipulator;
class QVListContentsViews;
class QVProjectPanelState;
class WGSearchField;
class WGImageView;
class WGSegmentedControl;
class WGSlider;
namespace rt {
class Pasteboard;
}
namespace ui {
class MenuItem;
}

/// The layers list of the project panel: the scene as a tree of rows (its
/// objects with their masks, effects, behaviours and child layers), kept in
/// step with the document's notifications, with the list's selection and
/// the scene's selection equal both ways. Rows are reused across rebuilds by
/// object identifier.
class QV_EXPORT QVLayerListModule : public QVProViewModule,
                                    public WGOutlineViewDataSource,
                                    public WGOutlineViewDelegate,
                                    public QVOutlineVarRowHeightDelegate,
                                    public QVLayerListOutlineDataSource,
                                    public QVListController {
public:
    QVLayerListModule();
    ~QVLayerListModule() override;
    const char* moduleClassName() const override { return "QVLayerListModule"; }

    // --- Life cycle
    void moduleViewWasInstalled(WGViewModule& module) override;
    void moduleViewWillBeRemoved(WGViewModule& module) override;
    void hide(WGViewModule* sender) override;
    void show(WGViewModule* sender) override;
    void unhide(WGViewModule* sender) override;
    void moduleDidHide();
    void moduleDidUnhide();
    void update() override;

    // --- Accessors
    QVLayerListOutlineView* outlineView() const { return _outlineView.get(); }
    WGSearchField* searchField() const;
    WGSlider* zoomSlider() const;
    WGSegmentedControl* zoomMinButton() const;
    WGSegmentedControl* zoomMaxButton() const;
    /// The icons under the two controls.
    WGImageView* smallZoomImage() const;
    WGImageView* largeZoomImage() const;
    /// Segments 0 masks, 1 behaviours, 2 filters.
    WGSegmentedControl* filterSegmentedControl() const;
    /// Segment 0 the search button, segment 1 hosts the zoom slider.
    WGSegmentedControl* contentsControl() const;
    ui::View* slideUpSearchView() const;
    bool isSearchBarShown() const;
    bool showMasks() const { return _showMasks; }
    bool showBehaviors() const { return _showBehaviors; }
    bool showEffects() const { return _showEffects; }
    void setShowMasks(bool show);
    void setShowBehaviors(bool show);
    void setShowEffects(bool show);
    void setPreviewVisibility(bool on);
    void setOpacityVisibility(bool on);
    void setBlendVisibility(bool on);
    /// The column switches "toggleLayerPreviewVisibility:",
    /// "toggleOpacityVisibility:" and "toggleBlendVisibility:": the column
    /// shows or hides, and the panel state keeps the choice.
    void toggleColumnVisibility(const std::string& command);
    /// Enabled for the three switches, checked while their column shows,
    /// and for the show column's switch ("toggleShowVisibility:"), which
    /// is checked and does nothing else.
    bool validateUserInterfaceItem(const std::string& command, ui::MenuItem* item) const;
    /// The column menu the header carries: the preview, opacity and blend
    /// switches (the View menu's commands), checked as their columns show
    /// when it opens; a choice switches its column.
    const std::shared_ptr<ui::Menu>& columnMenu() const { return _columnMenu; }
    /// "openColumnMenu:": when the sender carries a menu, it pops up at the
    /// sender's origin as a context menu; false when there is none.
    bool openColumnMenu(QVLayerListOutlineHeaderView* sender);
    /// The item that carries the module's key equivalent (the command that
    /// shows the layers tab), and that key and its modifiers.
    const ui::MenuItem& keyEquivalentMenuItem() const { return *_keyEquivalentMenuItem; }
    const std::string& keyEquivalent() const;
    unsigned keyEquivalentModifierMask() const;
    KWString searchString() const;
    /// The search bar's text (the same as typing it into the field).
    void setSearchString(const std::string& text);
    QVDocument* currentQVDocument() override { return qv_currentQVDocument(); }
    QVCanvasModule* canvasModule() const;
    double zoomFactor() const { return _zoomFactor; }
    /// The slider's value (1 … 3).
    double zoomSliderValue() const;
    /// The slider's action: the factor is stored in the panel state and the
    /// rows take their new heights.
    void setZoom(double factor);
    /// The same with the smallest (1) and largest (3) factor; the slider
    /// moves there.
    void setZoomMin() { setZoom(1); }
    void setZoomMax() { setZoom(3); }
    /// A pinch: the slider's value plus the magnification, then setZoom.
    void magnifyWithEvent(double magnification);
    /// A click on a show filter's segment (0 masks, 1 behaviours, 2
    /// filters): the panel state keeps whether the segment is now selected
    /// and the list shows or hides those rows.
    void toggleFilters(int segment);
    /// A click on the contents control: segment 0 shows or hides the
    /// search bar, segment 1 (the slider's) is only deselected.
    void contentsControlAction(int segment);
    /// Counts the rebuilds: the rows' children are walked once per rebuild.
    std::uint64_t rebuildGeneration() const { return _generation; }

    // --- Rows
    /// The row item of an object, reused while the object exists.
    QVLayerNodeWrapper* wrapObject(QVObjectManipulator* object);
    virtual std::unique_ptr<QVLayerNodeWrapper> newNodeWrapper(QVChannelObjectRootBase* root);
    /// What the Preview cell of a row shows: the row's rendered thumbnail
    /// (null until it has arrived), or null while the list is out of the
    /// window or the preferred render settings turn previews off, when no
    /// thumbnail is asked for.
    std::shared_ptr<const ui::Image> thumbnailFor(const QVLayerNodeWrapper& row) const;
    virtual long rowToSelectForNodeWrapper(QVLayerNodeWrapper* item, const std::vector<QVLayerNodeWrapper*>& parents);
    virtual void updateLayerList();
    void updateExpandedRows();
    virtual void updateSelection();
    void updatePreviews();
    /// Reads the preview background preferences into the Preview column's
    /// cell: its colour, and the checkerboard while the mode is 0.
    void updatePreviewBackground();
    /// Fills the menu with the blend modes of the item's kind (a
    /// separator for "-", tags as the items' tags; a group that must be
    /// precomposed has its pass-through item, tag 34, disabled); false, with
    /// the menu emptied, for kinds without a blend mode.
    bool buildBlendmodeMenu(ui::Menu& menu, QVLayerNodeWrapper* item) { return buildBlendmodeMenuFor(menu, item); }
    static bool buildBlendmodeMenuFor(ui::Menu& menu, QVLayerNodeWrapper* item);
    /// An Option-click on a "Show" check box: the row's solo flips (the
    /// other rows keep theirs); with Shift every solo is cleared. One undo
    /// step; posts 0xC.
    void enableAction(QVLayerNodeWrapper* item, unsigned modifierFlags);
    /// "inspectMask:", "inspectBehavior:", "inspectEffect:" from an item of a
    /// row's menus: the window's inspector shows the item's object (found
    /// by the identifier in its tag); false when it is gone or of another
    /// kind, or the window has no inspector.
    bool inspectItemObject(const std::string& command, const ui::MenuItem& item);
    /// The same on a scene: one undo step; false without an object.
    static bool toggleSolo(QVScene& scene, QVLayerNodeWrapper& item, unsigned modifierFlags);
    /// The row's object made the only solo one (or no longer solo, when it
    /// was; with Shift every solo cleared): one undo step; false without an
    /// object. The command line's solo edit.
    static bool soloAlone(QVScene& scene, QVLayerNodeWrapper& item, unsigned modifierFlags);
    /// The lock cell's button a report without an event stands for (the
    /// command line and tests; −1: none).
    // --- Dragging rows out and dropping onto the list
    /// Writes the rows' objects to board as a paste list: copies (with the
    /// copy suffix, unlocked, fresh identifiers) when the Option key is in
    /// modifierFlags, else the objects themselves (not those under a locked
    /// parent, nor the project node); with what they link to and the rig
    /// behaviours that affect them, and the nodes they reference. The
    /// selection is left alone: the drop selects what it places. False when
    /// nothing was written.
    bool writeItems(const std::vector<WGOutlineItem*>& items, rt::Pasteboard& board, unsigned modifierFlags) override;
    static bool writeObjects(QVScene& scene, const std::vector<QVObjectManipulator*>& objects, rt::Pasteboard& board,
                             bool clone);
    /// Where a drop at the outline's proposed item and child index (−1:
    /// onto the item) lands: kind 1 onto, 3 between rows after afterNode, 0
    /// nowhere; not allowed while validating onto the project row or above
    /// the first root row.
    struct DropPosition {
        bool allowed = true;
        QVSceneNode* afterNode = nullptr;
        std::uint32_t kind = 0;
    };
    static DropPosition dropPosition(QVScene* scene, QVObjectManipulator* item, long index, bool validating);
    /// Fills a drop record for the list (dragOperation in the interface's
    /// operation bits).
    static void fillDropInfo(QVDropTargetInfo& info, QVScene* scene, QVObjectManipulator* target,
                             QVSceneNode* afterNode, std::uint32_t kind, const std::string& columnID,
                             std::uint32_t dragOperation, bool clone, bool replace);
    virtual void createDropInfo(QVDropTargetInfo& info, std::uint32_t dragOperation, QVObjectManipulator* target,
                                QVSceneNode* afterNode, std::uint32_t kind, WGTableColumn* column);
    /// The operation a drop there would perform (0: refused).
    ui::DragOperation validateDrop(rt::Pasteboard& board, ui::DragOperation dragOperation, WGOutlineItem* item,
                                   long index, WGTableColumn* column) override;
    /// Performs the drop; false when refused.
    bool acceptDrop(rt::Pasteboard& board, ui::DragOperation dragOperation, WGOutlineItem* item, long index,
                    WGTableColumn* column) override;
    /// A drag of rows that ended on the trash deletes its objects.
    void dragEnded(rt::Pasteboard& board, ui::DragOperation operation) override;
    /// The row's blend modes (buildBlendmodeMenu) with its own checked.
    std::shared_ptr<ui::Menu> blendMenuForItem(WGOutlineItem* item) override;
    std::string nameForEditing(WGOutlineItem* item) override;
    /// Renames the row's object (one undo step); an empty name is refused.
    bool setNameValue(WGOutlineItem* item, const std::string& name) override;
    bool dropClone() const { return _dropClone; }
    bool dropReplace() const { return _dropReplace; }

    int lockButtonOverride() const { return _lockButtonOverride; }
    void setLockButtonOverride(int button) { _lockButtonOverride = button; }
    /// Whether the module is in a rebuild (the previous rows are held for reuse).
    bool isRebuilding() const { return _temporaryWrapperMap != nullptr; }

    // --- Outline data source
    long numberOfChildrenOfItem(WGOutlineView& outline, WGOutlineItem* item) override;
    WGOutlineItem* child(WGOutlineView& outline, long index, WGOutlineItem* item) override;
    bool isItemExpandable(WGOutlineView& outline, WGOutlineItem* item) override;
    WGObjectValue objectValueForTableColumn(WGOutlineView& outline, WGTableColumn* column, WGOutlineItem* item) override;
    void setObjectValue(WGOutlineView& outline, const WGObjectValue& value, WGTableColumn* column,
                        WGOutlineItem* item) override;

    // --- Outline delegate
    void willDisplayCell(WGOutlineView& outline, WGCell& cell, WGTableColumn* column, WGOutlineItem* item) override;
    void outlineViewSelectionDidChange(WGOutlineView& outline) override;
    void outlineViewItemDidExpand(WGOutlineView& outline, WGOutlineItem* item) override;
    void outlineViewItemDidCollapse(WGOutlineView& outline, WGOutlineItem* item) override;

    // --- Row heights
    double heightForItem(VHOutlineView& outline, WGOutlineItem* item) override;
    bool canChangeHeightOfItem(VHOutlineView& outline, WGOutlineItem* item) override;
    double checkChangeToHeightOfItem(VHOutlineView& outline, WGOutlineItem* item, double proposed) override;
    void changingHeightOfItem(VHOutlineView& outline, WGOutlineItem* item, double height) override;
    void changedHeightOfItem(VHOutlineView& outline, WGOutlineItem* item, double height) override;

    // --- The layers list's own questions
    int backgroundColorForRow(QVLayerListOutlineView& outline, long row) override;
    bool shouldIgnoreSelectionButKeepTrackingInColumn(QVLayerListOutlineView& outline, WGTableColumn* column) override;
    std::shared_ptr<ui::Menu> contextMenuForItem(QVLayerListOutlineView& outline, WGOutlineItem* item,
                                                 int button) override;
    void showItemInViewer(WGOutlineItem* item) override;

    // --- Thumbnails
    double imageSize() const override;
    KWColorSpaceHandle viewColorSpace() const override;
    void imageReady(std::uint32_t objectID) override;

    // --- Notifications
    void notify(std::uint32_t flags) override;
    /// How many times the list was rebuilt (for tests of the queueing).
    int rebuildCount() const { return _rebuildCount; }

    /// The button cell of the "Name" column (tests read its geometry).
    QVLayerNameStatusCell* nameCell() const { return _nameCell.get(); }
    /// The Preview column's cell (null before the outline is built).
    QVLayerFramedImageCell* previewCell() const;

    /// The outline view's own menu (below the rows), its rows' object menu
    /// and the blend submenu rebuilt before each of them opens.
    void setContextMenu(std::shared_ptr<ui::Menu> menu, std::shared_ptr<ui::Menu> objectMenu,
                        std::shared_ptr<ui::Menu> objectBlendMenu);

protected:
    std::shared_ptr<ui::View> makeView() override;

private:
    void initOutlineView();
    void layoutViews();
    void updateSelectionInNodeWrapper(QVLayerNodeWrapper* item, std::vector<QVLayerNodeWrapper*>& parents);
    /// Scrolls the list just enough to show the row.
    void scrollRowToVisible(long row);
    void walkTopLevel();
    void redrawAll();

protected:
    /// The item at a row of the outline, or null.
    QVLayerNodeWrapper* wrapperAt(long row) const;

    // Lists derived from this one build their own views over these.
    std::shared_ptr<ui::View> _container;
    std::shared_ptr<ui::View> _clipView;
    std::shared_ptr<QVLayerListOutlineView> _outlineView;
    std::unique_ptr<QVListContentsViews> _contents;
    std::shared_ptr<QVLayerNameStatusCell> _nameCell;
    WGTableColumn* _showColumn = nullptr;
    WGTableColumn* _previewColumn = nullptr;
    WGTableColumn* _opacityColumn = nullptr;
    WGTableColumn* _blendColumn = nullptr;
    QVProjectPanelState* _layersState = nullptr;
    std::map<std::uint32_t, std::unique_ptr<QVLayerNodeWrapper>> _wrapperMap;
    std::unique_ptr<std::map<std::uint32_t, std::unique_ptr<QVLayerNodeWrapper>>> _temporaryWrapperMap;
    std::vector<std::uint32_t> _topLevel;
    std::uint64_t _topLevelGeneration = 0;
    std::uint64_t _generation = 1;
    double _zoomFactor = 1.8;
    bool _listenToNotification = true;
    bool _disablePreviewRendering = true;
    bool _showMasks = true;
    bool _showBehaviors = true;
    bool _showEffects = true;
    bool _showOn = true;
    bool _previewOn = true;
    bool _opacityOn = true;
    bool _blendOn = true;
    int _rebuildCount = 0;
    int _lockButtonOverride = -1;
    bool _dropClone = false;
    bool _dropReplace = false;
    std::shared_ptr<ui::Menu> _columnMenu;
    std::shared_ptr<ui::MenuItem> _keyEquivalentMenuItem;
};
