#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/VHOutlineView.h>

#include <ui/Color.h>

#include <memory>

class QVDocument;
class QVLayerListOutlineView;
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
};

/// The outline view of the layers list: clicks on a row's buttons that
/// leave the selection alone, navigation keys and the Space bar for the
/// application's commands, row tints, a right-click that first selects the
/// object in the scene, and a double-click on a preview that isolates the
/// object in the viewer.
class QV_EXPORT QVLayerListOutlineView : public VHOutlineView {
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
    void selectRowIndexes(const std::set<long>& rows, bool extend) override;
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& e) override;
    bool isInMouseDown() const { return _isInMouseDown; }

private:
    /// Runs the key's command from the application's command table; true
    /// when it ran.
    bool performKeyCommand(const ui::Event& e);

    QVLayerListOutlineDataSource* _layerSource = nullptr;
    std::shared_ptr<ui::Menu> _objectMenu;
    std::shared_ptr<ui::Menu> _objectBlendMenu;
    long _theEditingColumn = -1;
    long _theEditingRow = -1;
    bool _isEditingName = false;
    bool _isEditingParameter = false;
    bool _isInMouseDown = false;
};

/// The layers list's header: a click first ends any editing of its table.
class QV_EXPORT QVLayerListOutlineHeaderView : public WGTableHeaderView {
public:
    using WGTableHeaderView::WGTableHeaderView;
    void mouseDown(const ui::Event& e) override;
};
