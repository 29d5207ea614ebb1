#pragma once

#include <Talvex/TalvexExport.h>

#include <runtime/MainLoop.h>
#include <ui/DragSession.h>
#include <ui/Event.h>
#include <ui/Image.h>
#include <ui/View.h>
#include <widgetry/WGCell.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class KWBitmap;
class QVLibraryEntry;
namespace ui {
class Menu;
}
class QVLibraryModuleBase;
class WGFieldEditor;

/// One position of the library's icon grid: an entry's icon above its
/// name. Cells without an entry are empty positions.
class QV_EXPORT QVLibraryThumbnailCell : public WGTextFieldCell {
public:
    QVLibraryThumbnailCell();

    /// Keeps the entry (shared) and shows its display name.
    void setEntry(std::shared_ptr<QVLibraryEntry> entry);
    QVLibraryEntry* getEntry() const { return _entry.get(); }
    void setThumbnailSize(int size) { _thumbnailSize = size; }
    int getThumbnailSize() const { return _thumbnailSize; }

    /// The name strip's height: the font's ascent and descent plus 6, whole.
    double getTextHeight() const;
    /// The strip at the bottom of the cell, inset by 2 points.
    ui::Rect getTextFrame(const ui::Rect& cellFrame) const;
    /// The rest of the cell above the strip, moved down by 2 points.
    ui::Rect getImageFrame(const ui::Rect& cellFrame) const;
    /// The thumbnail square centred (rounded up) in the image frame.
    ui::Rect getIconSquare(const ui::Rect& cellFrame) const;
    /// Where the name is drawn and edited: the text frame, 1 point narrower.
    ui::Rect getNameField(const ui::Rect& cellFrame) const;
    bool pointInText(ui::Point p, const ui::Rect& cellFrame) const { return getTextFrame(cellFrame).contains(p); }
    bool pointInIcon(ui::Point p, const ui::Rect& cellFrame) const;
    /// The icon square's offsets in the image frame (rounded up).
    ui::Point getIconOffsetInCell(const ui::Rect& cellFrame) const;
    bool acceptsFirstResponder() const { return false; }

    void drawWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView) override;

private:
    std::shared_ptr<QVLibraryEntry> _entry;
    int _thumbnailSize = 64;
    /// The icon's bitmap converted for drawing (shared by the cells showing
    /// it), and which bitmap it was.
    std::shared_ptr<KWBitmap> _iconBitmap;
    std::shared_ptr<const ui::Image> _iconImage;
    /// The name as last shortened to fit, and for which text, width and font.
    std::string _shownName;
    std::string _shownNameOf;
    double _shownNameWidth = -1;
    ui::Font _shownNameFont;
    /// The user-content badge, converted once.
    std::shared_ptr<KWBitmap> _badgeBitmap;
    ui::Image _badgeImage;
    /// The name strip's height, measured once (the font does not change).
    mutable double _textHeight = -1;
};

/// The library's icon view: a grid of thumbnail cells with its own
/// selection (applied by the view; cells of unreadable entries are never
/// selected), arrow keys that never wrap, type-select in the user's
/// collation and renaming by a slow second click. Its delegate is the
/// library module that fills it.
class QV_EXPORT QVLibraryThumbnailMatrix : public ui::View, public ui::DragDestination {
public:
    explicit QVLibraryThumbnailMatrix(QVLibraryModuleBase* delegate);
    ~QVLibraryThumbnailMatrix() override;

    bool isOpaque() const override { return true; }
    bool acceptsFirstResponder() const override { return true; }
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    void mouseDown(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    /// A press on a readable cell that moves more than 3 points drags the
    /// selected entries out (the pressed cell selected first).
    void mouseDragged(const ui::Event& e) override;
    void keyDown(const ui::Event& e) override;
    bool isDragging() const { return _dragSession != nullptr; }
    /// The selection's context menu: a readable cell under the pointer that
    /// is not selected is selected alone first; none over empty space.
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& e);
    /// A context click: the selection's menu opens at the pointer; the
    /// preview and the apply button then follow the clicked cell.
    void rightMouseDown(const ui::Event& e) override;
    /// The menu the last context click opened (none over empty space).
    const std::shared_ptr<ui::Menu>& lastContextMenu() const { return _lastContextMenu; }

    // --- Drop target: into the top entry, or into a folder whose icon the
    // pointer is over (that folder highlighted while the module accepts)
    std::vector<std::string> registeredDraggedTypes() const override;
    ui::DragOperation draggingEntered(const ui::DraggingInfo& info) override;
    ui::DragOperation draggingUpdated(const ui::DraggingInfo& info) override;
    void draggingExited(const ui::DraggingInfo& info) override;
    /// The selection backgrounds a highlighted cell draws over its frame:
    /// the normal one while the grid is its window's first responder, the
    /// inactive one otherwise. Without one the cell's icon square is shaded.
    const ui::Image& selectionBadgeNormal() const { return _selectionBadgeNormal; }
    void setSelectionBadgeNormal(ui::Image badge) { _selectionBadgeNormal = std::move(badge); }
    const ui::Image& selectionBadgeInactive() const { return _selectionBadgeInactive; }
    /// The bitmap converted for drawing: once per bitmap while it lives,
    /// whichever cells show it.
    std::shared_ptr<const ui::Image> imageOfBitmap(const std::shared_ptr<KWBitmap>& bitmap);
    void setSelectionBadgeInactive(ui::Image badge) { _selectionBadgeInactive = std::move(badge); }
    /// Whether the grid is its window's first responder.
    bool isFirstResponderOfWindow() const;
    bool prepareForDragOperation(const ui::DraggingInfo& info) override;
    bool performDragOperation(const ui::DraggingInfo& info) override;
    /// The folder cell shown as the drop's target, or null.
    QVLibraryThumbnailCell* dragHighlightedCell() const { return _dragHighlightedCell; }

    // --- The grid (the module's layout) --------------------------------------------------
    /// Lays the top entry's children out for a content width: columns of
    /// (size + 16) points, at least one, as many rows as they need (at the
    /// library's root only the volumes, when there are any), cells of the
    /// width's share by size + 24; then fills the cells.
    void configureThumbnailView(double width);
    /// Gives each cell its entry (row by row) and selects the cells of
    /// selected entries.
    void populateThumbnailView();
    int numberOfRows() const { return _rows; }
    int numberOfColumns() const { return _columns; }
    ui::Size cellSize() const { return _cellSize; }
    QVLibraryThumbnailCell* cellAt(int row, int column) const;
    ui::Rect cellFrame(int row, int column) const;
    /// The cell position under a point of the view; false when none.
    bool getRowColumn(ui::Point p, int& row, int& column) const;

    // --- Selection -----------------------------------------------------------------------
    /// Selects only the cell (r, c): the others and every entry deselected.
    void selectCellAlone(int row, int column);
    void selectAll();
    void selectNone();
    std::vector<QVLibraryEntry*> selectedEntries() const;
    /// The first selected cell, row-major; false when none.
    bool selectedCell(int& row, int& column) const;

    // --- Renaming ------------------------------------------------------------------------
    /// Starts editing the name of the cell the press stored (a slow second click).
    void startEdit();
    void editColumnRow(int column, int row);
    QVLibraryEntry* getEditingEntry() const { return _editingEntry; }
    /// The text being typed (the field editor's change).
    void textDidChange(const std::string& text);
    /// Ends the edit: the file is renamed when the name is valid and free,
    /// else the names are restored.
    void textDidEndEditing();
    void cancel();
    const std::string& editText() const { return _editText; }
    bool hasPendingEdit() const { return _pendingEdit != 0; }
    /// The field over the edited cell's name while a name is edited: the
    /// window's first responder, into which the user types.
    WGFieldEditor* fieldEditor() const { return _fieldEditor.get(); }

private:
    void deselectAllCells();
    void reportSelection(QVLibraryEntry* clicked);
    void moveTo(int row, int column);
    void typeSelect(const ui::Event& e);
    /// Takes the name field away; the grid takes the keys again when the
    /// field had them.
    void removeFieldEditor();
    /// The drag's picture over the union of the dragged cells' frames.
    ui::Image dragImageForCells(const std::vector<std::pair<QVLibraryThumbnailCell*, ui::Rect>>& cells,
                                const ui::Rect& all);

    QVLibraryModuleBase* _delegate = nullptr;
    int _rows = 0;
    int _columns = 0;
    ui::Size _cellSize;
    std::vector<std::shared_ptr<QVLibraryThumbnailCell>> _cells;
    int _hitRow = -1;
    int _hitColumn = -1;
    bool _didDrag = false;
    int _pressRow = -1;
    int _pressColumn = -1;
    ui::Point _pressPoint;
    std::unique_ptr<ui::DragSession> _dragSession;
    QVLibraryThumbnailCell* _dragHighlightedCell = nullptr;
    rt::PerformId _pendingEdit = 0;
    rt::PerformId _pendingApplyUpdate = 0;
    QVLibraryEntry* _editingEntry = nullptr;
    QVLibraryThumbnailCell* _editingCell = nullptr;
    std::string _oldName;
    std::string _oldDisplayName;
    std::string _oldPath;
    std::string _editText;
    std::shared_ptr<WGFieldEditor> _fieldEditor;
    std::shared_ptr<ui::Menu> _lastContextMenu;
    /// The field last taken away, kept until the next edit: it may be the
    /// one whose key ended the edit.
    std::shared_ptr<WGFieldEditor> _endedFieldEditor;
    ui::Image _selectionBadgeNormal;
    ui::Image _selectionBadgeInactive;
    /// The bitmaps converted for the cells (by address, checked by a weak
    /// reference); entries of bitmaps that went are dropped as it grows.
    std::map<const KWBitmap*, std::pair<std::weak_ptr<KWBitmap>, std::shared_ptr<const ui::Image>>> _converted;
    std::size_t _convertedPruneAt = 64;
};
