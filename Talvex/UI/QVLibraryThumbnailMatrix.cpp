/*
 * Draws library entries as a grid of thumbnails with names and turns mouse, key and drag events
 * into selection, opening, renaming and moving of those entries. configureThumbnailView works out
 * rows, columns and cell size from the width, and populateThumbnailView hands the entries to the
 * cells, which draw themselves. Selection is kept twice, as a highlight on the cell and as a
 * selected state on the entry, and the two must change together. The delegate supplies the
 * entries, filter, preview, pasteboard contents and drop handling. A click is split over press,
 * drag and release through shared press and hit positions, so those handlers depend on each
 * other's resets. A rename changes the entry's names while typing and touches the file when
 * editing ends.
 */
#include <Talvex/UI/QVLibraryThumbnailMatrix.h>

#include <Talvex/Application/QVFilenameRules.h>
#include <Talvex/Document/QVDocumentInterfaceHooks.h>
#include <Talvex/Library/QVFileManagerAdditions.h>
#include <Talvex/Library/QVFileSystemLibEntry.h>
#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/Library/QVLibraryText.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/UI/QVLibraryModuleBase.h>

#include <kernwell/KWBitmap.h>
#include <Talvex/Undo/QVPasteList.h>

#include <runtime/MainLoop.h>
#include <runtime/NotificationCenter.h>
#include <runtime/Pasteboard.h>
#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/DragSession.h>
#include <ui/Image.h>
#include <ui/ImagePainting.h>
#include <ui/Painter.h>
#include <ui/TextStyle.h>
#include <ui/Window.h>
#include <widgetry/WGFieldEditor.h>
#include <widgetry/WGFont.h>
#include <widgetry/WGScrollView.h>

#include <algorithm>
#include <cmath>

#include <sys/stat.h>

namespace {

// In seconds. A new press within this time cancels the waiting rename, so the second press of a
// double click opens the entry instead of editing its name.
constexpr double kEditDelay = 0.5;

bool fileExists(const std::string& path)
{
    // lstat does not follow symbolic links, so a link whose target is gone still counts as
    // existing. Any failure of the call, a refused folder included, counts as absent.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

// --- QVLibraryThumbnailCell ----------------------------------------------------------------------

QVLibraryThumbnailCell::QVLibraryThumbnailCell()
{
    setFont(WGFont::systemFontOfSize(WGFont::smallSystemFontSize()));
    setAlignment(ui::TextAlignment::centre);
    setLineBreakMode(ui::LineBreak::truncateTail);
}

// The display name is copied into the cell's text here, so a later change of the entry's name has
// to be set on the cell as well, as the rename methods do. A null entry leaves the old text in
// place; populateThumbnailView clears it.
void QVLibraryThumbnailCell::setEntry(std::shared_ptr<QVLibraryEntry> entry)
{
    _entry = std::move(entry);
    if (_entry)
        setObjectValue(_entry->getDisplayName());
}

// A negative _textHeight means not measured yet. The result is the line height plus 6, rounded
// down.
double QVLibraryThumbnailCell::getTextHeight() const
{
    if (_textHeight >= 0)
        return _textHeight;
    // Every cell of the grid has the same font: measured once per process.
    static const double shared = [](const ui::Font& font) {
        // Estimates from the font size that stand until the probe replaces them with real metrics.
        double ascent = font.size * 0.93, descent = font.size * 0.24;
        ui::Image probe(1, 1, 1.0);
        ui::TextAttributes attributes;
        attributes.font = font;
        ui::paintIntoImage(probe, [&](ui::Painter& p) {
            const ui::TextMetrics m = p.measureText("Ag", attributes);
            ascent = m.ascent;
            descent = m.descent;
        });
        // fabs lets the descent come with either sign: an ascent of 10.2 and a descent of 2.6 or
        // -2.6 both give floor(18.8) = 18.
        return std::floor(ascent + std::fabs(descent) + 6);
    }(font());
    _textHeight = shared;
    return _textHeight;
}

// The name strip lies at the bottom of the cell, as y grows downwards. For a cell of 80 by 88 at
// the origin and a text height of 18, the strip starts at y 70 and the inset makes it x 2, y 72,
// 76 wide and 14 high.
ui::Rect QVLibraryThumbnailCell::getTextFrame(const ui::Rect& cellFrame) const
{
    const double h = getTextHeight();
    return ui::Rect(cellFrame.minX(), cellFrame.maxY() - h, cellFrame.width(), h).insetBy(2, 2);
}

// Starts 2 below the cell's top and is as high as the cell less the text strip. With a cell height
// of 88 and a text height of 18 it runs from y 2 to 72, just where the inset text frame begins.
ui::Rect QVLibraryThumbnailCell::getImageFrame(const ui::Rect& cellFrame) const
{
    const double h = getTextHeight();
    return ui::Rect(cellFrame.minX(), cellFrame.minY() + 2, cellFrame.width(), cellFrame.height() - h);
}

// The square is centred in the image frame and serves drawing, hit tests and drop targets alike,
// so a change here moves all three. With size 64 in a frame of 80 by 70 at y 2, the offsets are 8
// and 3 and the square starts at (8, 5). ceil keeps the offsets whole.
ui::Rect QVLibraryThumbnailCell::getIconSquare(const ui::Rect& cellFrame) const
{
    const ui::Rect image = getImageFrame(cellFrame);
    const double s = _thumbnailSize;
    return ui::Rect(image.minX() + std::ceil((image.width() - s) / 2), image.minY() + std::ceil((image.height() - s) / 2),
                    s, s);
}

// Used both for drawing the name and for placing the field editor, so the text being edited sits
// where the name was drawn.
ui::Rect QVLibraryThumbnailCell::getNameField(const ui::Rect& cellFrame) const
{
    const ui::Rect text = getTextFrame(cellFrame);
    return ui::Rect(text.minX(), text.minY(), text.width() - 1, text.height());
}

bool QVLibraryThumbnailCell::pointInIcon(ui::Point p, const ui::Rect& cellFrame) const
{
    return _entry && getIconSquare(cellFrame).contains(p);
}

// The same centring as in getIconSquare, but measured from the corner of the image frame.
// mouseDragged takes it off the press position to place the drag picture.
ui::Point QVLibraryThumbnailCell::getIconOffsetInCell(const ui::Rect& cellFrame) const
{
    const ui::Rect image = getImageFrame(cellFrame);
    const double s = _thumbnailSize;
    return ui::Point{std::ceil((image.width() - s) / 2), std::ceil((image.height() - s) / 2)};
}

void QVLibraryThumbnailCell::drawWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView)
{
    // An empty position shows the window's background alone.
    if (!_entry) {
        painter.setFillColor(ui::SystemColor::windowBackgroundColor());
        painter.fillRect(cellFrame);
        return;
    }
    // The cast gives null when the cell is drawn in some other view. The cell then does without
    // the badge, the shared image cache and the edit ring.
    auto* matrix = dynamic_cast<QVLibraryThumbnailMatrix*>(&controlView);
    const ui::Rect square = getIconSquare(cellFrame);
    // The selection background: the grid's badge over the whole cell
    // (inactive while the grid is not first responder), else a shade.
    if (isHighlighted()) {
        const bool active = !matrix || matrix->isFirstResponderOfWindow();
        const ui::Image badge = matrix ? (active ? matrix->selectionBadgeNormal() : matrix->selectionBadgeInactive())
                                       : ui::Image();
        if (!badge.isNull()) {
            const bool sameSize = badge.pixelWidth() / badge.scale() == cellFrame.width() &&
                                  badge.pixelHeight() / badge.scale() == cellFrame.height();
            painter.drawImage(badge,
                              ui::Rect(cellFrame.minX(), cellFrame.minY(),
                                       sameSize ? cellFrame.width() - 0.1 : cellFrame.width(), cellFrame.height()),
                              ui::Rect(), 1.0);
        } else {
            painter.setFillColor(active ? ui::Color::bytes(90, 90, 90) : ui::Color::bytes(70, 70, 70));
            painter.fillRect(square.insetBy(-4, -4));
        }
    }
    const double opacity = isEnabled() ? 1.0 : 0.5;
    if (QVLibraryIconRef icon = _entry->getIcon(_thumbnailSize, _thumbnailSize); icon && icon->bitmap) {
        // The icon fitted into the square, keeping its shape.
        const double w = icon->pixelWidth(), h = icon->pixelHeight();
        // The smaller ratio keeps the whole icon inside the square, and small icons are enlarged
        // too. An icon of 128 by 96 in a square of 64 gets scale 0.5, so 64 by 48, placed 8 below
        // the square's top. An icon without width or height gets scale 0, which avoids dividing by
        // zero.
        const double scale = w > 0 && h > 0 ? std::min(square.width() / w, square.height() / h) : 0;
        const ui::Rect to(square.minX() + (square.width() - w * scale) / 2,
                          square.minY() + (square.height() - h * scale) / 2, w * scale, h * scale);
        // The converted image is kept until the entry delivers a different bitmap, so a plain
        // redraw converts nothing. The test compares bitmap identity, not pixels: a bitmap altered
        // in place would still show its old image.
        if (_iconBitmap != icon->bitmap || !_iconImage) {
            _iconBitmap = icon->bitmap;
            _iconImage = matrix ? matrix->imageOfBitmap(icon->bitmap)
                                : std::make_shared<const ui::Image>(KWImageFromBitmap(*icon->bitmap));
        }
        painter.drawImage(*_iconImage, to, ui::Rect(), opacity);
        // User content (only in the user's folders) wears the badge.
        const std::uint32_t flags = _entry->getFlags();
        if ((flags & (QVLibraryEntry::kInUserDir | QVLibraryEntry::kInOlderUserDir)) &&
            !(flags & (QVLibraryEntry::kInGlobalDir | QVLibraryEntry::kInAppBundle)))
            if (QVLibraryIconRef badge = QVLibraryEntry::getLibraryBadgeIcon(); badge && badge->bitmap) {
                // The badge image is cached in the cell by the same identity test as the icon.
                if (_badgeBitmap != badge->bitmap) {
                    _badgeBitmap = badge->bitmap;
                    _badgeImage = KWImageFromBitmap(*badge->bitmap);
                }
                painter.drawImage(_badgeImage, to, ui::Rect(), opacity);
            }
    }
    // The name being edited is ringed.
    if (matrix && matrix->getEditingEntry() == _entry.get()) {
        painter.setStrokeColor(ui::Color::bytes(90, 150, 230));
        painter.setLineWidth(2);
        painter.strokeRect(getTextFrame(cellFrame));
        painter.setLineWidth(1);
    }
    // The name, centred and shortened in the middle.
    ui::TextAttributes attributes;
    attributes.font = font();
    attributes.alignment = ui::TextAlignment::centre;
    attributes.lineBreak = ui::LineBreak::clip;
    // Disabled is tested first, so an unreadable entry keeps the grey name even when its cell is
    // highlighted.
    attributes.color = !isEnabled()     ? ui::Color::bytes(130, 130, 130)
                       : isHighlighted() ? ui::SystemColor::selectedControlTextColor()
                                         : ui::Color::bytes(230, 230, 230);
    const ui::Rect field = getNameField(cellFrame);
    // Shortened again only when the name, the room or the font changed.
    std::string name = stringValue();
    // Shortening measures the text, so its result is kept along with the three inputs it depends
    // on. Anything else that comes to affect the width of the text must join this test, or a stale
    // name stays on screen.
    if (name != _shownNameOf || field.width() != _shownNameWidth || attributes.font != _shownNameFont) {
        _shownName = QVLibraryModule::truncatedInMiddle(
            name, field.width(), [&](const std::string& text) { return painter.measureText(text, attributes).width; });
        _shownNameOf = std::move(name);
        _shownNameWidth = field.width();
        _shownNameFont = attributes.font;
    }
    painter.drawText(_shownName, field, attributes);
}

// --- QVLibraryThumbnailMatrix --------------------------------------------------------------------

QVLibraryThumbnailMatrix::QVLibraryThumbnailMatrix(QVLibraryModuleBase* delegate) : _delegate(delegate) {}

// Converts a bitmap once and shares the image among the cells and the drag picture. The map is
// keyed by the bitmap's address and holds the bitmap weakly, so the cache alone does not keep a
// bitmap alive.
std::shared_ptr<const ui::Image> QVLibraryThumbnailMatrix::imageOfBitmap(const std::shared_ptr<KWBitmap>& bitmap)
{
    if (!bitmap)
        return std::make_shared<const ui::Image>();
    auto found = _converted.find(bitmap.get());
    // The address alone is not enough: a freed bitmap's address can be reused by a new one. The
    // weak pointer then no longer locks to the same object, and the stale image is replaced below.
    if (found != _converted.end() && found->second.first.lock() == bitmap)
        return found->second.second;
    // Dead entries are swept only when the map reaches a threshold, which is then set to twice the
    // survivors but at least 64. With 100 left the next sweep comes at 200, with 10 left at 64, so
    // the cost of sweeping stays small per insertion.
    if (_converted.size() >= _convertedPruneAt) {
        for (auto it = _converted.begin(); it != _converted.end();)
            it = it->second.first.expired() ? _converted.erase(it) : std::next(it);
        _convertedPruneAt = std::max<std::size_t>(64, 2 * _converted.size());
    }
    auto image = std::make_shared<const ui::Image>(KWImageFromBitmap(*bitmap));
    _converted[bitmap.get()] = {bitmap, image};
    return image;
}

// A grid outside any window counts as not being first responder, which selects the inactive badge.
bool QVLibraryThumbnailMatrix::isFirstResponderOfWindow() const
{
    const ui::Window* w = window();
    return w && w->firstResponder() == static_cast<const ui::Responder*>(this);
}

QVLibraryThumbnailMatrix::~QVLibraryThumbnailMatrix()
{
    // Both delayed calls capture this, so one left waiting would run on a destroyed grid. A handle
    // of 0 means nothing is waiting, and each callback sets its handle to 0 as it starts. The main
    // loop may already be gone at shutdown, hence the test.
    if (_pendingEdit && rt::MainLoop::main())
        rt::MainLoop::main()->cancelPerform(_pendingEdit);
    if (_pendingApplyUpdate && rt::MainLoop::main())
        rt::MainLoop::main()->cancelPerform(_pendingApplyUpdate);
}

// Cells are stored row by row: with 5 columns, row 2 and column 3 is index 13. Positions outside
// the grid give null, but a position inside it can still hold a cell without an entry, so callers
// check both.
QVLibraryThumbnailCell* QVLibraryThumbnailMatrix::cellAt(int row, int column) const
{
    if (row < 0 || column < 0 || row >= _rows || column >= _columns)
        return nullptr;
    return _cells[static_cast<std::size_t>(row * _columns + column)].get();
}

ui::Rect QVLibraryThumbnailMatrix::cellFrame(int row, int column) const
{
    return ui::Rect(column * _cellSize.width, row * _cellSize.height, _cellSize.width, _cellSize.height);
}

// Turns a point in the grid's own coordinates into a cell position. row and column may be written
// even when the result is false, so they count only after true.
bool QVLibraryThumbnailMatrix::getRowColumn(ui::Point p, int& row, int& column) const
{
    // Negative coordinates must be refused before the casts, which cut towards zero: -0.5 would
    // otherwise land in column 0.
    if (_cellSize.width <= 0 || _cellSize.height <= 0 || p.x < 0 || p.y < 0)
        return false;
    column = static_cast<int>(p.x / _cellSize.width);
    row = static_cast<int>(p.y / _cellSize.height);
    // Cell widths are rounded down, which can leave a strip at the right. With a width of 403 and
    // 5 columns of 80, x 401 gives column 5 and is refused.
    return row < _rows && column < _columns;
}

// Lays the grid out for a given width: columns from the thumbnail size, rows from the number of
// entries, then cells, contents, cell size and frame. The frame's height follows from the rows, so
// the caller supplies the width alone.
void QVLibraryThumbnailMatrix::configureThumbnailView(double width)
{
    // A new width ends a rename under way first (the typed name is taken).
    if (_editingEntry && width != frame().width())
        textDidEndEditing();
    const int s = _delegate ? _delegate->getThumbnailSize() : 64;
    // Each thumbnail gets at least 16 of extra width, and a narrow view still has one column. A
    // width of 450 with size 64 gives 450 / 80, so 5 columns, and the cells then share the width
    // at 90 each.
    const int columns = std::max(1, static_cast<int>(width / (s + 16)));
    QVLibraryEntry* top = _delegate ? _delegate->getTopEntry() : nullptr;
    std::size_t n = 0;
    if (top) {
        n = top->numberOfDescendants(&_delegate->getViewFilter());
        // At the library's root only its volumes are laid out, when it has any.
        if (top == _delegate->getRootEntry() && n > 0) {
            std::size_t volumes = 0;
            for (std::size_t i = 0; i < n; ++i)
                if (auto* fs = dynamic_cast<QVFileSystemLibEntry*>(top->getDescendant(i, &_delegate->getViewFilter())))
                    volumes += fs->isVolume() ? 1 : 0;
            if (volumes >= 1)
                n = volumes;
        }
    }
    // Rounds up: 12 entries in 5 columns give (12 + 4) / 5 = 3 rows. An empty folder still gets
    // one row.
    const int rows = top ? std::max(1, static_cast<int>((n + columns - 1) / columns)) : 1;
    const bool changed = rows != _rows || columns != _columns;
    // Existing cells are kept and reused. Growing adds null pointers, filled just below, because
    // the other methods use every stored cell without a null test.
    _cells.resize(static_cast<std::size_t>(rows * columns));
    for (auto& cell : _cells)
        if (!cell)
            cell = std::make_shared<QVLibraryThumbnailCell>();
    _rows = rows;
    _columns = columns;
    // Runs after _rows and _columns are set and the cells exist, since it fills whatever _cells
    // holds.
    populateThumbnailView();
    _cellSize = ui::Size{std::floor(width / columns), static_cast<double>(s + 24)};
    setFrame(ui::Rect(frame().minX(), frame().minY(), width, _cellSize.height * rows));
    if (changed)
        setNeedsDisplay();
}

// Assigns entries to cells in the delegate's filtered order and clears the cells left over. It
// does not change the number of cells; configureThumbnailView does that.
void QVLibraryThumbnailMatrix::populateThumbnailView()
{
    // Clears just the highlights. The entries keep their own selected state, from which the
    // highlights are rebuilt below, so the selection survives a refresh even when entries move to
    // other cells.
    deselectAllCells();
    QVLibraryEntry* top = _delegate ? _delegate->getTopEntry() : nullptr;
    QVLibraryEntryFilter* filter = _delegate ? &_delegate->getViewFilter() : nullptr;
    std::size_t n = top ? top->numberOfDescendants(filter) : 0;
    std::vector<QVLibraryEntry*> shown;
    for (std::size_t i = 0; i < n; ++i)
        shown.push_back(top->getDescendant(i, filter));
    if (top && top == _delegate->getRootEntry()) {
        std::vector<QVLibraryEntry*> volumes;
        for (QVLibraryEntry* e : shown)
            if (auto* fs = dynamic_cast<QVFileSystemLibEntry*>(e); fs && fs->isVolume())
                volumes.push_back(e);
        if (!volumes.empty())
            shown = volumes;
    }
    const int s = _delegate ? _delegate->getThumbnailSize() : 64;
    for (std::size_t i = 0; i < _cells.size(); ++i) {
        QVLibraryThumbnailCell& cell = *_cells[i];
        QVLibraryEntry* entry = i < shown.size() ? shown[i] : nullptr;
        // The cell shares ownership of its entry, so the entry stays alive while it is shown.
        cell.setEntry(entry ? entry->shared_from_this() : nullptr);
        if (!entry) {
            // setEntry leaves the text alone for a null entry, so the old name is removed here.
            cell.setObjectValue(std::string());
            continue;
        }
        cell.setThumbnailSize(s);
        // An unreadable entry is drawn at half strength with a grey name. The mouse and key
        // handlers test isReadable themselves and do not rely on this flag.
        cell.setEnabled(entry->isReadable());
        if (entry->isSelected())
            cell.setHighlighted(true);
    }
    setNeedsDisplay();
}

void QVLibraryThumbnailMatrix::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    painter.setFillColor(ui::Color::bytes(38, 38, 38));
    painter.fillRect(bounds());
    for (int r = 0; r < _rows; ++r)
        for (int c = 0; c < _columns; ++c)
            if (const ui::Rect f = cellFrame(r, c); f.intersects(dirty))
                cellAt(r, c)->drawWithFrame(painter, f, *this);
}

// --- Selection -----------------------------------------------------------------------------------

void QVLibraryThumbnailMatrix::deselectAllCells()
{
    for (auto& cell : _cells)
        cell->setHighlighted(false);
}

// The old selection goes even when the new cell turns out empty or unreadable, leaving nothing
// selected. Callers that want to keep it in that case check first, as moveTo does.
void QVLibraryThumbnailMatrix::selectCellAlone(int row, int column)
{
    deselectAllCells();
    if (_delegate)
        _delegate->deselectAll();
    QVLibraryThumbnailCell* cell = cellAt(row, column);
    if (!cell || !cell->getEntry() || !cell->getEntry()->isReadable())
        return;
    cell->getEntry()->select();
    cell->setHighlighted(true);
    setNeedsDisplay();
}

void QVLibraryThumbnailMatrix::selectAll()
{
    // Unreadable entries are passed over.
    for (auto& cell : _cells)
        if (cell->getEntry() && cell->getEntry()->isReadable()) {
            cell->getEntry()->select();
            cell->setHighlighted(true);
        }
    if (_delegate) {
        _delegate->setPreviewedEntry(nullptr);
        _delegate->updateApplyButtonState();
    }
    setNeedsDisplay();
}

void QVLibraryThumbnailMatrix::selectNone()
{
    deselectAllCells();
    if (_delegate) {
        _delegate->deselectAll();
        _delegate->setPreviewedEntry(nullptr);
    }
    setNeedsDisplay();
}

// Goes by the highlights, in grid order from left to right and top to bottom, and not by the
// entries' own state. The pointers are borrowed from the cells, so the list should not outlive a
// repopulation.
std::vector<QVLibraryEntry*> QVLibraryThumbnailMatrix::selectedEntries() const
{
    std::vector<QVLibraryEntry*> entries;
    for (const auto& cell : _cells)
        if (cell->isHighlighted() && cell->getEntry())
            entries.push_back(cell->getEntry());
    return entries;
}

// Finds the first highlighted cell in reading order, which is where the arrow keys start from when
// several are selected. Without one, both outputs are -1.
bool QVLibraryThumbnailMatrix::selectedCell(int& row, int& column) const
{
    for (int r = 0; r < _rows; ++r)
        for (int c = 0; c < _columns; ++c)
            if (cellAt(r, c)->isHighlighted()) {
                row = r;
                column = c;
                return true;
            }
    row = column = -1;
    return false;
}

void QVLibraryThumbnailMatrix::reportSelection(QVLibraryEntry* clicked)
{
    if (!_delegate)
        return;
    // Several selected entries, or none, leave the preview empty.
    const std::size_t count = selectedEntries().size();
    if (count == 1)
        _delegate->setPreviewedEntry(clicked ? clicked : selectedEntries().front());
    else
        _delegate->setPreviewedEntry(nullptr);
    _delegate->previewDidChange();
    _delegate->updateApplyButtonState();
}

// --- Mouse ---------------------------------------------------------------------------------------

std::shared_ptr<ui::Menu> QVLibraryThumbnailMatrix::menuForEvent(const ui::Event& e)
{
    int row = -1, column = -1;
    QVLibraryThumbnailCell* cell =
        getRowColumn(convertFromWindow(e.locationInWindow), row, column) ? cellAt(row, column) : nullptr;
    if (!cell || !cell->getEntry() || !_delegate || !cell->getEntry()->isReadable())
        return nullptr;
    // A click on a cell that is already selected keeps the whole selection, so the menu applies to
    // all of it.
    if (!cell->isHighlighted())
        selectCellAlone(row, column);
    return _delegate->menuForSelection(_delegate->commandTarget());
}

void QVLibraryThumbnailMatrix::rightMouseDown(const ui::Event& e)
{
    // Must come before the cell is looked up: ending a rename sorts and refreshes the list, so
    // another entry may then be under the pointer.
    if (_editingEntry)
        textDidEndEditing();
    int row = -1, column = -1;
    QVLibraryThumbnailCell* cell =
        getRowColumn(convertFromWindow(e.locationInWindow), row, column) ? cellAt(row, column) : nullptr;
    // The selection's menu at the pointer (the cell selected alone first
    // when it was not selected).
    _lastContextMenu = menuForEvent(e);
    setNeedsDisplay();
    if (_lastContextMenu) {
        // The menu's items are validated before it opens, so they match the selection menuForEvent
        // has just made.
        if (ui::Application* app = ui::Application::shared())
            app->validateMenu(*_lastContextMenu);
        if (ui::Window* w = window())
            w->application().backend().popUpContextMenu(_lastContextMenu, *w, e.locationInWindow);
    }
    if (_delegate) {
        _delegate->updateApplyButtonState();
        _delegate->setPreviewedEntry(cell && cell->getEntry() && cell->getEntry()->isReadable() ? cell->getEntry()
                                                                                                 : nullptr);
    }
}

// Records the press and acts at once only on empty space and on double clicks. The selection
// otherwise changes on release, so that a press on one of several selected cells can still become
// a drag of them all.
void QVLibraryThumbnailMatrix::mouseDown(const ui::Event& e)
{
    if (_editingEntry)
        textDidEndEditing();
    _hitRow = _hitColumn = -1;
    // Stops a rename queued by the previous release, which would otherwise open the name field
    // during a double click.
    if (_pendingEdit && rt::MainLoop::main())
        rt::MainLoop::main()->cancelPerform(_pendingEdit);
    _pendingEdit = 0;
    _didDrag = false;
    _pressRow = _pressColumn = -1;
    const ui::Point p = convertFromWindow(e.locationInWindow);
    int row = -1, column = -1;
    QVLibraryThumbnailCell* cell = getRowColumn(p, row, column) ? cellAt(row, column) : nullptr;
    if (!cell || !cell->getEntry()) {
        selectNone();
        return;
    }
    QVLibraryEntry* entry = cell->getEntry();
    // Returning before _pressRow is set means that no drag can start from an unreadable entry.
    if (!entry->isReadable())
        return;
    _pressRow = row;
    _pressColumn = column;
    _pressPoint = p;
    if (e.clickCount != 2) {
        // The hit position records that the cell was selected before this press. mouseUp needs it
        // to tell a first click, which selects, from a later one, which may rename.
        if (cell->isHighlighted()) {
            _hitRow = row;
            _hitColumn = column;
        }
        return;
    }
    // A folder opens; a leaf is shown in the viewer.
    if (_delegate)
        _delegate->openEntry(entry);
    // Makes mouseDragged and mouseUp ignore the rest of this click, so the release does not select
    // or rename anything in the newly opened folder.
    _didDrag = true;
}

void QVLibraryThumbnailMatrix::mouseDragged(const ui::Event& e)
{
    // A double click acted already: its press starts no drag.
    if (_didDrag || _pressRow < 0 || _dragSession || !_delegate)
        return;
    const ui::Point p = convertFromWindow(e.locationInWindow);
    // Up to 3 in each direction still counts as a click: a move of (3, 3) does nothing, a move of
    // (4, 0) starts the drag.
    if (std::abs(p.x - _pressPoint.x) <= 3 && std::abs(p.y - _pressPoint.y) <= 3)
        return;
    const int row = _pressRow, column = _pressColumn;
    // Clearing the press allows one attempt per press. If the drag is refused further down, later
    // movement does not try again.
    _pressRow = _pressColumn = -1;
    QVLibraryThumbnailCell* cell = cellAt(row, column);
    if (!cell || !cell->getEntry())
        return;
    // Set before the checks that can refuse the drag, so even then the release neither changes the
    // selection nor starts a rename.
    _didDrag = true;
    _hitRow = _hitColumn = -1;
    // The selection when the pressed cell is part of it, else the pressed
    // cell alone (the selection stays as it is); an unreadable entry among
    // them stops the drag.
    const std::vector<QVLibraryEntry*> dragged =
        cell->isHighlighted() ? selectedEntries() : std::vector<QVLibraryEntry*>{cell->getEntry()};
    if (dragged.empty() ||
        std::any_of(dragged.begin(), dragged.end(), [](QVLibraryEntry* entry) { return !entry->isReadable(); }))
        return;
    rt::Pasteboard& board = rt::Pasteboard::drag();
    // The board is filled before the session is made, and a failure leaves _dragSession null so
    // that the next press can drag.
    if (!_delegate->writeEntriesToPasteboard(dragged, board))
        return;
    _dragSession = std::make_unique<ui::DragSession>(board, this, 19, 19);
    // The picture: each dragged cell's icon at half strength where the cell
    // is; held where the press was, as far from the icon as the press.
    {
        std::vector<std::pair<QVLibraryThumbnailCell*, ui::Rect>> cells;
        for (int r = 0; r < _rows; ++r)
            for (int c = 0; c < _columns; ++c) {
                QVLibraryThumbnailCell* each = cellAt(r, c);
                // Has to pick the same cells as the choice of dragged entries above. The pressed
                // cell always qualifies, so the list is not empty when front() is read.
                const bool isDragged = cell->isHighlighted() ? each->isHighlighted() : each == cell;
                if (isDragged && each->getEntry())
                    cells.emplace_back(each, cellFrame(r, c));
            }
        ui::Rect all = cells.front().second;
        for (const auto& [each, f] : cells)
            all = all.united(f);
        // dragImageForCells puts icons at the left edge of their cells, so the centring offset is
        // taken off the hold point. For a cell at x 80 with an icon offset of 8, a press at 110 is
        // 22 into the icon, and 110 - 80 - 8 is 22 as well.
        const ui::Point offset = cell->getIconOffsetInCell(cellFrame(row, column));
        _dragSession->setImage(dragImageForCells(cells, all), ui::Point{_pressPoint.x - all.minX() - offset.x,
                                                                        _pressPoint.y - all.minY() - offset.y});
    }
    _dragSession->ended = [this](ui::DragOperation operation) {
        // Dropped on the Trash: the dragged files go.
        if (operation == ui::kDragOperationDelete && _delegate) {
            // Reads the drag board, so it has to run before the paste list is cleared at the end
            // of this callback.
            _delegate->dragEndedOnTrash(rt::Pasteboard::drag());
        } else if (_delegate) {
            // Elsewhere: one selected entry is shown in the preview again,
            // and the apply button follows once the drop is done.
            const std::vector<QVLibraryEntry*> selected = selectedEntries();
            if (selected.size() == 1) {
                if (rt::MainLoop* loop = rt::MainLoop::main()) {
                    // One handle covers this delayed call, so an earlier one is cancelled before
                    // the handle is overwritten. Otherwise the destructor could not reach it.
                    if (_pendingApplyUpdate)
                        loop->cancelPerform(_pendingApplyUpdate);
                    _pendingApplyUpdate = loop->performAfter(0.01, [this] {
                        _pendingApplyUpdate = 0;
                        if (_delegate)
                            _delegate->updateApplyButtonState();
                    });
                }
                _delegate->setPreviewedEntry(selected.front());
            }
        }
        // The board's copies go with the drag.
        QVPasteList::SetForPasteboard(rt::Pasteboard::drag(), nullptr);
        // This callback belongs to the session, so destroying the session directly here would
        // destroy the function while it runs.
        ui::DragSession::releaseAfterCallbacks(_dragSession);
    };
    _dragSession->begin(e.modifierFlags);
}

// Completes a click. A plain click on an unselected cell selects it alone, Shift or Command adds
// or removes one cell, and a plain click on a selected cell leaves the selection as it is, even
// when several are selected.
void QVLibraryThumbnailMatrix::mouseUp(const ui::Event& e)
{
    if (_didDrag)
        return;
    const ui::Point p = convertFromWindow(e.locationInWindow);
    int row = -1, column = -1;
    QVLibraryThumbnailCell* cell = getRowColumn(p, row, column) ? cellAt(row, column) : nullptr;
    if (!cell || !cell->getEntry() || !cell->getEntry()->isReadable())
        return;
    const bool extend = (e.modifierFlags & (ui::kShiftKeyMask | ui::kCommandKeyMask)) != 0;
    if (!cell->isHighlighted()) {
        if (!extend) {
            deselectAllCells();
            if (_delegate)
                _delegate->deselectAll();
        }
        cell->getEntry()->select();
        cell->setHighlighted(true);
    } else if (extend) {
        cell->setHighlighted(false);
        // Highlight and entry state change together here as above, or a refresh would bring the
        // old highlight back.
        cell->getEntry()->deselect();
    }
    reportSelection(cell->getEntry());
    setNeedsDisplay();
    // A release on the name of a cell that was selected before the press
    // starts renaming it half a second later.
    if (cell->pointInText(p, cellFrame(row, column)) && _hitRow >= 0 && rt::MainLoop::main()) {
        // startEdit reads the hit position when the timer fires, not now. The position therefore
        // has to stay until then; a new press clears it and cancels the timer.
        _pendingEdit = rt::MainLoop::main()->performAfter(kEditDelay, [this] {
            _pendingEdit = 0;
            startEdit();
        });
    }
}

// Paints the dragged icons into one clear image that covers all, the union of their cell frames.
// Positions are moved by the origin of that union, so the cells keep their places relative to each
// other.
ui::Image QVLibraryThumbnailMatrix::dragImageForCells(
    const std::vector<std::pair<QVLibraryThumbnailCell*, ui::Rect>>& cells, const ui::Rect& all)
{
    // Rounded up so that a fractional size does not cut off the last column or row of pixels.
    const int width = static_cast<int>(std::ceil(all.width()));
    const int height = static_cast<int>(std::ceil(all.height()));
    if (cells.empty() || width <= 0 || height <= 0)
        return ui::Image();
    ui::Image image(width, height); // clear
    ui::paintIntoImage(image, [&](ui::Painter& painter) {
        for (const auto& [cell, f] : cells) {
            const double s = cell->getThumbnailSize();
            QVLibraryIconRef icon = cell->getEntry()->getIcon(s, s);
            if (!icon || !icon->bitmap)
                continue;
            // With a thumbnail size of 64, an icon of 128 by 96 becomes 64 by 48 and starts 32 -
            // 24 = 8 below its cell's top.
            const double w = icon->pixelWidth(), h = icon->pixelHeight();
            const double scale = w > 0 && h > 0 ? std::min(s / w, s / h) : 0;
            // The left edge at the cell's, the middle half a thumbnail below
            // its top.
            const ui::Rect to(f.minX() - all.minX(), f.minY() - all.minY() + s / 2 - h * scale / 2, w * scale,
                              h * scale);
            painter.drawImage(*imageOfBitmap(icon->bitmap), to, ui::Rect(), 0.5);
        }
    });
    return image;
}

// --- Keys ----------------------------------------------------------------------------------------

void QVLibraryThumbnailMatrix::moveTo(int row, int column)
{
    QVLibraryThumbnailCell* cell = cellAt(row, column);
    if (!cell || !cell->getEntry() || !cell->getEntry()->isReadable())
        return;
    selectCellAlone(row, column);
    // The cell comes into view (up or down as far as needed).
    if (auto* clip = dynamic_cast<WGClipView*>(superview())) {
        // Scrolls by the least amount needed. With 0 to 200 visible, a cell from 176 to 264
        // scrolls the view to 264 - 200 = 64, which puts the cell's lower edge at the bottom.
        // Outside a clip view nothing scrolls.
        const ui::Rect visible = clip->documentVisibleRect();
        const ui::Rect f = cellFrame(row, column);
        if (f.minY() < visible.minY())
            clip->scrollPoint(ui::Point{visible.minX(), f.minY()});
        else if (f.maxY() > visible.maxY())
            clip->scrollPoint(ui::Point{visible.minX(), f.maxY() - visible.height()});
    }
    if (_delegate) {
        _delegate->updateApplyButtonState();
        _delegate->setPreviewedEntry(cell->getEntry());
    }
}

// Selects the first readable entry whose name sorts at or after the typed text. Among Apple, Birch
// and Maple, "c" picks Maple, and so does "z", because the last readable entry is the fallback.
void QVLibraryThumbnailMatrix::typeSelect(const ui::Event& e)
{
    if (!_delegate)
        return;
    _delegate->appendSearchString(e.characters, e.timestamp);
    const std::string search = _delegate->getSearchString();
    std::vector<std::pair<QVLibraryEntry*, int>> entries; // entry, cell index
    // Each entry is paired with its cell index because the search needs name order while the grid
    // may be in another. Sorting this list leaves the grid itself untouched.
    for (std::size_t i = 0; i < _cells.size(); ++i)
        if (QVLibraryEntry* entry = _cells[i]->getEntry())
            entries.emplace_back(entry, static_cast<int>(i));
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first->compareDisplayName(*b.first) < 0; });
    int target = -1;
    for (const auto& [entry, index] : entries) {
        if (!entry->isReadable())
            continue;
        target = index; // the last readable one when none comes after
        if (QVLibraryText::compareLocalized(entry->getDisplayName(), search) >= 0)
            break;
    }
    // Turns the cell index back into a position: with 5 columns, index 13 is row 2, column 3.
    if (target >= 0)
        moveTo(target / _columns, target % _columns);
}

void QVLibraryThumbnailMatrix::keyDown(const ui::Event& e)
{
    std::u32string chars;
    // Decoded to whole code points so that a key outside ASCII is compared as one character. Only
    // the first one decides the action.
    qvDecodeUTF8(e.charactersIgnoringModifiers, chars);
    if (chars.empty())
        return;
    const char32_t key = chars.front();
    int row = -1, column = -1;
    const bool any = selectedCell(row, column);
    const int lastRow = _rows - 1, lastColumn = _columns - 1;
    switch (key) {
    case 10:
    case 13:
        if (any && _delegate)
            _delegate->setRootFolder(cellAt(row, column)->getEntry());
        return;
    case 127:
    case ui::kDeleteFunctionKey:
        // The delete keys end here. Without its case, 127 would fall through to typeSelect and
        // become part of the search text.
        return;
    case ui::kUpArrowKey:
        if (e.modifierFlags & ui::kCommandKeyMask)
            return;
        // With nothing selected, up and left aim at the first position, down and right at the
        // last. The moves stop at the edges of the grid and do not wrap to the next row.
        if (!any)
            moveTo(0, 0);
        else if (row > 0)
            moveTo(row - 1, column);
        return;
    case ui::kDownArrowKey:
        if (!any)
            moveTo(lastRow, lastColumn);
        else if (row < lastRow)
            moveTo(row + 1, column);
        return;
    case ui::kLeftArrowKey:
        if (!any)
            moveTo(0, 0);
        else if (column > 0)
            moveTo(row, column - 1);
        return;
    case ui::kRightArrowKey:
        if (!any)
            moveTo(lastRow, lastColumn);
        else if (column < lastColumn)
            moveTo(row, column + 1);
        return;
    default:
        break;
    }
    // Codes in this span go to the base view and are kept out of the typed search text.
    if (key >= 0xF704 && key <= 0xF8FE) {
        ui::View::keyDown(e);
        return;
    }
    typeSelect(e);
}

// --- Renaming ------------------------------------------------------------------------------------

void QVLibraryThumbnailMatrix::editColumnRow(int column, int row)
{
    _hitColumn = column;
    _hitRow = row;
    startEdit();
}

// Opens the name field over the hit cell, provided the entry is writable and its file exists. It
// does nothing while another rename is under way. The names and path are saved first so that
// textDidEndEditing and cancel can go back to them.
void QVLibraryThumbnailMatrix::startEdit()
{
    if (_hitRow < 0 || _hitColumn < 0 || _editingEntry)
        return;
    QVLibraryThumbnailCell* cell = cellAt(_hitRow, _hitColumn);
    QVLibraryEntry* entry = cell ? cell->getEntry() : nullptr;
    // The hit position is used up at once, so one click starts at most one rename, even when the
    // checks below refuse it.
    _hitRow = _hitColumn = -1;
    if (!entry || entry->isReadOnly())
        return;
    const std::optional<std::string> stored = entry->getAbsolutePath(false);
    if (!stored || !fileExists(*stored))
        return;
    _editingEntry = entry;
    _editingCell = cell;
    _oldName = entry->getName();
    _oldDisplayName = entry->getDisplayName();
    // Taken before setName below, because the path is asked for again after the rename and
    // compared with this one to decide whether the file has to move.
    _oldPath = entry->getAbsolutePath(true).value_or(*stored);
    const std::string display = entry->getDisplayName();
    // While editing, the name is the visible text plus the hidden extension, the same form
    // textDidChange keeps up. With the text "Paper" and a hidden ".jpg" it is "Paper.jpg".
    entry->setName(display + entry->getHiddenExtension());
    entry->setDisplayName(display);
    _editText = display;
    // The name field takes the keys, its whole text selected: the first key
    // typed replaces it.
    _endedFieldEditor.reset();
    // The hit position is already cleared, so the cell's place is searched for again to get its
    // frame.
    int row = -1, column = -1;
    for (int r = 0; r < _rows && row < 0; ++r)
        for (int c = 0; c < _columns; ++c)
            if (cellAt(r, c) == cell) {
                row = r;
                column = c;
                break;
            }
    WGFieldEditor::Client client;
    client.textDidChange = [this](const std::string& text) { textDidChange(text); };
    client.textDidEndEditing = [this](const std::string& text) {
        // The final text may differ from the last change reported, so it is taken over before the
        // rename is carried out.
        if (_editingEntry && text != _editText)
            textDidChange(text);
        textDidEndEditing();
    };
    client.cancelEdit = [this] { cancel(); };
    _fieldEditor = std::make_shared<WGFieldEditor>(cell->getNameField(cellFrame(row, column)), std::move(client));
    _fieldEditor->setFont(cell->font());
    _fieldEditor->setAlignment(ui::TextAlignment::left);
    _fieldEditor->setWraps(true);
    _fieldEditor->setSendsActionOnEndEditing(true);
    WGFieldEditor::present(_fieldEditor, *this, display);
}

// Can run inside one of the field editor's own callbacks, which is why both slots are handed to
// takeAway and _fieldEditor is not simply reset here. startEdit empties the second slot when the
// next rename begins.
void QVLibraryThumbnailMatrix::removeFieldEditor()
{
    WGFieldEditor::takeAway(_fieldEditor, _endedFieldEditor, *this);
}

// Keeps the entry and the cell in step with the field after each change. The file keeps its old
// name until textDidEndEditing.
void QVLibraryThumbnailMatrix::textDidChange(const std::string& text)
{
    if (!_editingEntry)
        return;
    _editText = text;
    _editingEntry->setName(text + _editingEntry->getHiddenExtension());
    _editingEntry->setDisplayName(text);
    if (_editingCell)
        _editingCell->setObjectValue(text);
    setNeedsDisplay();
}

// Carries out the rename: checks the typed name, updates the entry, moves the file, and goes back
// to the old names if the name is refused or the move fails. Without a rename under way it returns
// at once, so it may be called more than once.
void QVLibraryThumbnailMatrix::textDidEndEditing()
{
    QVLibraryEntry* entry = _editingEntry;
    if (!entry)
        return;
    auto restore = [&] {
        entry->setName(_oldName);
        entry->setDisplayName(_oldDisplayName);
    };
    std::string newName = entry->getName();
    if (QVLibraryText::pathExtension(newName).empty())
        newName += entry->getHiddenExtension();
    // A name must stay one visible file name in the same folder: "../x"
    // would move the file out of the library.
    if (newName.empty() || newName[0] == '.' || !isValidFilename(newName)) {
        restore();
    } else {
        // The file takes the whole name; the library shows it without its
        // extension.
        entry->setName(newName);
        const std::string extension = QVLibraryText::pathExtension(newName);
        // The extra 1 is the dot: "Paper.jpg" has 9 characters and the extension "jpg" 3, so the
        // first 5, "Paper", remain.
        entry->setDisplayName(extension.empty() ? newName : newName.substr(0, newName.size() - extension.size() - 1));
        const std::optional<std::string> newPath = entry->getAbsolutePath(true);
        // An unchanged name gives the same path, and the disk is left alone.
        if (newPath && *newPath != _oldPath) {
            // Never over a file of the new name.
            if (!QVFileManagerAdditions::moveWithoutReplacing(_oldPath, *newPath))
                restore();
            else
                // Every library module looks at its folders again.
                rt::NotificationCenter::defaultCenter().post(kQVApplicationDidBecomeActiveNotification, nullptr);
        }
    }
    // Read back from the entry, so the cell shows the new name after a success and the old one
    // after a restore.
    if (_editingCell)
        _editingCell->setObjectValue(entry->getDisplayName());
    // Cleared before the field editor is taken away: should its removal report the end of editing
    // again, that call finds no entry and returns.
    _editingEntry = nullptr;
    _editingCell = nullptr;
    removeFieldEditor();
    _oldName.clear();
    _oldDisplayName.clear();
    _oldPath.clear();
    _editText.clear();
    if (_delegate) {
        // The delegate comes last, since sorting and refreshing may give the cells other entries.
        // By now no edit state points at them.
        _delegate->didModifyEntries();
        _delegate->sortList();
        _delegate->refreshList();
    }
    setNeedsDisplay();
}

// Puts the saved names back without touching the disk. Nothing on disk changed while typing, so
// the delegate is not asked to sort or refresh. The editing entry is cleared before the editor is
// removed, as in textDidEndEditing.
void QVLibraryThumbnailMatrix::cancel()
{
    if (!_editingEntry)
        return;
    _editingEntry->setName(_oldName);
    _editingEntry->setDisplayName(_oldDisplayName);
    if (_editingCell)
        _editingCell->setObjectValue(_oldDisplayName);
    _editingEntry = nullptr;
    _editingCell = nullptr;
    removeFieldEditor();
    _editText.clear();
    setNeedsDisplay();
}

// --- Drop target ----------------------------------------------------------------------------

std::vector<std::string> QVLibraryThumbnailMatrix::registeredDraggedTypes() const
{
    return {rt::Pasteboard::kTypeFileNames, QVPasteList::kPasteboardType};
}

ui::DragOperation QVLibraryThumbnailMatrix::draggingEntered(const ui::DraggingInfo& info)
{
    if (!_delegate)
        return ui::kDragOperationNone;
    // Starts each drag with the shown folder as the destination, so a folder chosen in an earlier
    // drag does not carry over.
    _delegate->setDropParent(_delegate->getTopEntry());
    return _delegate->draggingEntered(info);
}

// Runs again for each movement and starts afresh: the last target's highlight is undone, the
// destination goes back to the shown folder, and then a folder under the pointer may take over.
ui::DragOperation QVLibraryThumbnailMatrix::draggingUpdated(const ui::DraggingInfo& info)
{
    if (_dragHighlightedCell) {
        // The drop target borrows the selection highlight, so on leaving it the cell returns to
        // its entry's real state and a selected folder stays highlighted.
        _dragHighlightedCell->setHighlighted(_dragHighlightedCell->getEntry() &&
                                             _dragHighlightedCell->getEntry()->isSelected());
        _dragHighlightedCell = nullptr;
        setNeedsDisplay();
    }
    if (!_delegate)
        return ui::kDragOperationNone;
    _delegate->setDropParent(_delegate->getTopEntry());
    // Over a folder's icon square: into that folder.
    const ui::Point p = convertFromWindow(info.locationInWindow);
    int row = -1, column = -1;
    QVLibraryThumbnailCell* folder = nullptr;
    if (getRowColumn(p, row, column))
        if (QVLibraryThumbnailCell* cell = cellAt(row, column);
            cell && cell->getEntry() && !cell->getEntry()->isLeaf() &&
            cell->getIconSquare(cellFrame(row, column)).contains(p)) {
            folder = cell;
            _delegate->setDropParent(cell->getEntry());
        }
    // Asked after the drop parent is set, so the delegate can judge the destination now under the
    // pointer. The folder is highlighted below only if the drop would be accepted.
    const ui::DragOperation operation = _delegate->draggingUpdated(info, this);
    if (operation != ui::kDragOperationNone && folder) {
        folder->setHighlighted(true);
        _dragHighlightedCell = folder;
        setNeedsDisplay();
    }
    return operation;
}

// Undoes the borrowed highlight when the drag leaves the grid, since no further draggingUpdated
// comes to do it.
void QVLibraryThumbnailMatrix::draggingExited(const ui::DraggingInfo& info)
{
    if (_dragHighlightedCell) {
        _dragHighlightedCell->setHighlighted(_dragHighlightedCell->getEntry() &&
                                             _dragHighlightedCell->getEntry()->isSelected());
        _dragHighlightedCell = nullptr;
        setNeedsDisplay();
    }
    if (_delegate)
        _delegate->draggingExited(info, this);
}

// Agrees to every drop; the decision is left to the operation returned by draggingUpdated and to
// performDragOperation.
bool QVLibraryThumbnailMatrix::prepareForDragOperation(const ui::DraggingInfo&) { return true; }

bool QVLibraryThumbnailMatrix::performDragOperation(const ui::DraggingInfo& info)
{
    if (_dragHighlightedCell) {
        _dragHighlightedCell->setHighlighted(false);
        _dragHighlightedCell = nullptr;
        setNeedsDisplay();
    }
    // No drop parent is set here, so the one from the last draggingUpdated still stands. Without a
    // delegate the drop is reported as failed.
    return _delegate && _delegate->performDragOperation(info);
}
