#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/VHOutlineView.h>

#include <ui/Color.h>
#include <ui/DragSession.h>
#include <widgetry/WGCell.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rt {
class Pasteboard;
}

class QVDocument;
class QVLayerListOutlineView;
struct WGCommand;
class QVLayerNodeWrapper;

/// What the layers list's outline view asks of its data source and
/// delegate beyond an outline's (the layers-list module answers both).
class QV_EXPORT QVLayerListOutlineDataSource {
public:
    virtual ~QVLayerListOutlineDataSource();
    /// The background kind of a row: 1 layer row (the view's own
    /// background), 2 behaviour or effect, 3 related, others the plain row.
    virtual int backgroundColorForRow(QVLayerListOutlineView& outline, long row);
    /// Whether a click in the column tracks the cell without changing the
    /// selection (no by default).
    virtual bool shouldIgnoreSelectionButKeepTrackingInColumn(QVLayerListOutlineView& outline, WGTableColumn* column);
    /// The menu of a name cell's button (0 masks, 1 behaviours, 2 filters, 3
    /// elsewhere) for the item; null for none.
    virtual std::shared_ptr<ui::Menu> contextMenuForItem(QVLayerListOutlineView& outline, WGOutlineItem* item,
                                                         int button);
    /// The core document of the list, or null.
    virtual QVDocument* currentQVDocument() = 0;
    /// Isolates the item's object in the active viewer.
    virtual void showItemInViewer(WGOutlineItem* item) = 0;

    // --- Name editing and drags (nothing by default)
    /// The name an edit of the item's name starts from.
    virtual std::string nameForEditing(WGOutlineItem* item);
    /// An edited name is committed; false when it was refused (the old name
    /// stays).
    virtual bool setNameValue(WGOutlineItem* item, const std::string& name);
    /// Writes the rows to the drag pasteboard as a drag from the list
    /// begins; false: nothing to drag.
    virtual bool writeItems(const std::vector<WGOutlineItem*>& items, rt::Pasteboard& board, unsigned modifierFlags);
    /// The operation a drop at the proposed item and child index (−1: onto
    /// it) in the column would perform, and performing it.
    virtual ui::DragOperation validateDrop(rt::Pasteboard& board, ui::DragOperation mask, WGOutlineItem* item,
                                           long index, WGTableColumn* column);
    virtual bool acceptDrop(rt::Pasteboard& board, ui::DragOperation mask, WGOutlineItem* item, long index,
                            WGTableColumn* column);
    /// A drag from the list ended with the operation (delete: dropped on
    /// the trash).
    virtual void dragEnded(rt::Pasteboard& board, ui::DragOperation operation);
    /// The blend modes the item's blend cell offers, its own mode checked;
    /// null when the cell has none (nothing by default).
    virtual std::shared_ptr<ui::Menu> blendMenuForItem(WGOutlineItem* item);
};

/// The outline view of the layers list: clicks on a row's buttons that
/// leave the selection alone, navigation keys and the Space bar for the
/// application's commands, row tints, a right-click that first selects the
/// object in the scene, and a double-click on a preview that isolates the
/// object in the viewer.
class QV_EXPORT QVLayerListOutlineView : public VHOutlineView, public ui::DragDestination {
public:
    explicit QVLayerListOutlineView(const ui::Rect& frame = ui::Rect());
    ~QVLayerListOutlineView() override;

    void setDataSource(WGOutlineViewDataSource* source) override;
    /// The data source as the layers list's, or null.
    QVLayerListOutlineDataSource* layerSource() const { return _layerSource; }

    void setObjectMenu(std::shared_ptr<ui::Menu> menu) { _objectMenu = std::move(menu); }
    void setObjectBlendMenu(std::shared_ptr<ui::Menu> menu) { _objectBlendMenu = std::move(menu); }
    const std::shared_ptr<ui::Menu>& getObjectMenu() const { return _objectMenu; }
    const std::shared_ptr<ui::Menu>& getObjectBlendMenu() const { return _objectBlendMenu; }

    bool acceptsFirstMouse(const ui::Event&) const override { return true; }
    WGDragOperation draggingSourceOperationMaskForLocal(bool local) const override;

    // --- Edit state
    bool isEditingName() const { return _isEditingName; }
    void setEditingName(bool editing);
    bool isEditingParameter() const { return _isEditingParameter; }
    void setEditingParameter(bool editing);
    long editingColumn() const { return _isEditingName || _isEditingParameter ? _theEditingColumn : -1; }
    long editingRow() const { return _isEditingName || _isEditingParameter ? _theEditingRow : -1; }
    void setEditingColumn(long column) { _theEditingColumn = column; }
    void setEditingRow(long row) { _theEditingRow = row; }

    // --- Editing a name in place: a double-click on a row's name or Return
    // with one row selected begins (not on a locked row); the name cell
    // readies the view's field editor and says where it goes; typed keys
    // change the editor's text; Return commits (an empty name is refused
    // and the old one kept); Escape, a click elsewhere or a reload cancel.
    bool beginEditingName(long row);
    /// Starts editing the cell of the column at the row: refused for a
    /// row whose object is locked; otherwise the column and row are kept
    /// and the cell (the name cell) starts editing in the field editor.
    /// With `select` the whole text is selected (the first key replaces it).
    bool editColumn(long column, long row, const ui::Event* event, bool select);
    /// The text being edited (the field editor's).
    std::string editedName() const { return _fieldEditor.stringValue(); }
    /// The field editor of a name being edited and where it is drawn.
    WGTextFieldCell& fieldEditor() { return _fieldEditor; }
    const ui::Rect& editFrame() const { return _editFrame; }
    /// Commits the edit; false when the name or value was refused or none
    /// was edited.
    bool commitEditing();
    void abortEditing();

    // The field editor's delegate: an edit may not begin on a locked row;
    // a typed value keeps only what can begin a number; a value ends only
    // as a number (else a beep); the end commits the name (unless empty)
    // or the value, reloads and posts a change.
    bool textShouldBeginEditing();
    void textDidChange();
    bool textShouldEndEditing();
    void textDidEndEditing();
    /// A resize ends the editing of a name first.
    void frameDidChange(const ui::Rect& old) override;

    // --- Typing a value into a row's opacity cell: a double-click on the
    // cell begins (not on a locked row or one without opacity); typed keys
    // keep only what can begin a number; Return commits the number as one
    // edit of the column (a text that is no finite number beeps and the
    // edit stays open); Escape cancels.
    bool beginEditingValue(long row);
    const std::string& editedValue() const { return _editedValue; }
    /// Whether text is a number being typed (digits, one point, a leading
    /// sign, an exponent).
    static bool isValidPartialNumber(const std::string& text);
    /// The finite number the whole text is; false for anything else.
    static bool parseNumber(const std::string& text, double& value);

    // --- The blend cell: a click on it (not on a locked row) pops up the
    // row's blend modes; the one chosen is the column's new value (the
    // position in the menu), one edit of the row.
    bool popUpBlendMenu(long row);
    /// The blend menu up now, or null.
    ui::Menu* blendCellMenu() const { return _blendCellMenu.get(); }

    // --- Drags
    /// The drag types the list takes: file names and paste lists.
    std::vector<std::string> registeredDraggedTypes() const override;
    ui::DragOperation draggingEntered(const ui::DraggingInfo& info) override;
    ui::DragOperation draggingUpdated(const ui::DraggingInfo& info) override;
    void draggingExited(const ui::DraggingInfo& info) override;
    /// A drag resting on a closed group's row (a drop onto it) opens the
    /// group after half as long again as the kit's delay.
    double autoExpandDelay() const override { return 1.5 * kAutoExpandDelay; }
    bool performDragOperation(const ui::DraggingInfo& info) override;
    /// Where a drop at p (view coordinates) goes: the proposed item (null
    /// for the top level) and child index (−1 onto the item). Over a row's
    /// upper quarter before it, lower quarter after it, between onto a
    /// group or the nearer edge; below the rows at the end of the top level.
    struct ProposedDrop {
        WGOutlineItem* item = nullptr;
        long index = -1;
        long row = -1;
        bool onto = false;
    };
    ProposedDrop proposedDropAt(ui::Point p) const;
    /// The drop highlight shown now (row −1: none).
    const ProposedDrop& dropHighlight() const { return _dropHighlight; }
    /// A drag of rows from the list ended (where, and with what operation:
    /// delete when they were dropped on the trash).
    void draggedImageEndedAt(ui::Point point, ui::DragOperation operation);

    // --- Drawing
    static ui::Color getRowColor(int kind);
    /// The background of a row of the kind (getRowColor here); lists
    /// with their own tints answer differently.
    virtual ui::Color rowColorForKind(int kind) const { return getRowColor(kind); }
    void drawRow(ui::Painter& painter, long row, const ui::Rect& clip) override;

    // --- Events
    void keyDown(const ui::Event& e) override;
    void keyUp(const ui::Event& e) override;
    void mouseDown(const ui::Event& e) override;
    /// The end of a press's tracking: the row the press chose is selected
    /// by the same rules as during the mouse-down.
    void mouseUp(const ui::Event& e) override;
    void selectRowIndexes(const std::set<long>& rows, bool extend) override;
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& e) override;
    void validateOwnMenu(ui::Menu* menu) const;
    bool isInMouseDown() const { return _isInMouseDown; }
    bool writeDraggedRows(const std::vector<WGOutlineItem*>& items, rt::Pasteboard& board,
                          unsigned modifierFlags) override;
    /// Tells the data source how the drag ended; the board's copies go with it.
    void draggedRowsEnded(ui::DragOperation operation) override;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    void reloadData() override;

private:
    ui::DragOperation updateDrop(const ui::DraggingInfo& info);
    /// Runs the key's command from the application's command table; true
    /// when it ran.
    bool performKeyCommand(const ui::Event& e);
    static std::shared_ptr<const WGCommand> commandForKey(const ui::Event& e);

    QVLayerListOutlineDataSource* _layerSource = nullptr;
    std::shared_ptr<ui::Menu> _objectMenu;
    std::shared_ptr<ui::Menu> _objectBlendMenu;
    long _theEditingColumn = -1;
    long _theEditingRow = -1;
    bool _isEditingName = false;
    bool _isEditingParameter = false;
    bool _isInMouseDown = false;
    /// The field editor of a name: its text, font and colour come from the
    /// name cell when the edit begins.
    WGTextFieldCell _fieldEditor;
    ui::Rect _editFrame;
    /// Whether the last end of an edit reached the data source.
    bool _committed = false;
    std::string _editedValue;
    std::shared_ptr<ui::Menu> _blendCellMenu;
    /// The whole name is selected when the edit begins: the first key
    /// replaces it.
    bool _replaceOnType = false;
    ProposedDrop _dropHighlight;
};

/// The layers list's header: a click first ends any editing of its table.
/// It carries the list's column menu, which a right-click on it asks to
/// open (menuRequested: the module's openColumnMenu).
class QV_EXPORT QVLayerListOutlineHeaderView : public WGTableHeaderView {
public:
    using Request = std::function<void(QVLayerListOutlineHeaderView& sender)>;

    using WGTableHeaderView::WGTableHeaderView;
    void mouseDown(const ui::Event& e) override;
    void rightMouseDown(const ui::Event& e) override;

    const std::shared_ptr<ui::Menu>& menu() const { return _menu; }
    void setMenu(std::shared_ptr<ui::Menu> menu) { _menu = std::move(menu); }
    void setMenuRequested(Request request) { _request = std::move(request); }
    /// Pops the column menu up at the header's origin, as a context menu
    /// (nothing preselected), each item validated first; false without a menu.
    bool popUpColumnMenu(const std::function<void(ui::MenuItem& item)>& validate);

private:
    std::shared_ptr<ui::Menu> _menu;
    Request _request;
};
