/*
 * Draws the cells of the layers outline and handles clicks in them. Callers load a cell with bit
 * sets that say which small buttons are shown and which are on; the same rectangle functions then
 * serve drawing, hit testing and tracking, so a button is hit where it appears. A hit test or a
 * mouse track first records the view, row and column, and a button that accepts the click then has
 * the cell's combined bits sent to the outline's data source for that position. Cells holding
 * buttons by shared pointer clone them when copied.
 */
#include <Talvex/UI/QVLayerListCells.h>

#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVLayerListOutlineView.h>

#include <ui/ImagePainting.h>
#include <ui/Menu.h>
#include <ui/Painter.h>
#include <ui/Path.h>

#include <cmath>
#include <mutex>

namespace {

// Serves both as the name field's font and as the font isolateRect measures with, so a change here
// also moves the isolate button.
ui::Font nameFont()
{
    ui::Font f;
    f.size = 11;
    f.weight = 400;
    return f;
}

// The tag doubles as the button's bit in the values the cells take and send, so tags within one
// cell must be distinct single bits. Tag 0 stands for a button outside those values.
std::shared_ptr<WGButtonCell> makeButton(const char* off, const char* on, long tag)
{
    auto b = std::make_shared<WGButtonCell>();
    b->setImage(KWImageForResource(off));
    b->setAlternateImage(KWImageForResource(on));
    b->setTag(tag);
    return b;
}

/// The row and column of the outline under the event, when the view is one.
void rowAndColumnAt(const ui::Event& event, ui::View& view, long& row, long& column)
{
    // For any other view, row and column keep the values the caller passed in.
    if (auto* outline = dynamic_cast<WGOutlineView*>(&view)) {
        const ui::Point p = view.convertFromWindow(event.locationInWindow);
        row = outline->rowAtPoint(p);
        column = outline->columnAtPoint(p);
    }
}

// The layout functions return an empty rectangle for a button that has no room, and such a
// rectangle must not take a click.
bool contains(const ui::Rect& r, ui::Point p) { return !r.isEmpty() && r.contains(p); }

/// The buttons' value goes to the outline's data source for the cell at
/// (column, row), and that cell is drawn again.
void sendButtonValue(ui::View* view, unsigned value, long column, long row)
{
    auto* outline = dynamic_cast<WGOutlineView*>(view);
    // tableColumns is indexed by column below, so a position that was never recorded or has gone
    // out of range ends here and nothing is sent.
    if (!outline || !outline->dataSource() || column < 0 || column >= outline->numberOfColumns())
        return;
    outline->dataSource()->setObjectValue(*outline, static_cast<double>(value), outline->tableColumns()[column].get(),
                                          outline->itemAtRow(row));
    // The redraw is asked for after the data source has received the value, so that the cell shows
    // what the source made of it.
    outline->setNeedsDisplayInRect(outline->frameOfCellAtColumn(column, row));
}

} // namespace

// --- The name's text

QVEditableTextFieldCell::QVEditableTextFieldCell()
{
    setFont(nameFont());
    setEditable(true);
}

std::shared_ptr<WGCell> QVEditableTextFieldCell::copy() const { return std::make_shared<QVEditableTextFieldCell>(*this); }

void QVEditableTextFieldCell::drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame,
                                                    ui::View& controlView)
{
    auto* outline = dynamic_cast<QVLayerListOutlineView*>(&controlView);
    // Both the editing state and the row lookup come from the layers outline, so in any other view
    // nothing is drawn.
    if (!outline)
        return;
    if (outline->isEditingName()) {
        // The cell does not know which row it is drawing. It asks the outline which row and column
        // lie under the middle of its frame and compares them with the position being edited.
        const ui::Point centre{cellFrame.minX() + cellFrame.width() * 0.5, cellFrame.minY() + cellFrame.height() * 0.5};
        if (outline->rowAtPoint(centre) == outline->editingRow() &&
            outline->columnAtPoint(centre) == outline->editingColumn()) {
            painter.setFillColor(backgroundColor());
            painter.fillRect(cellFrame);
            // A clip narrower than the frame would cut the ring's sides off.
            if (painter.clipBoundingBox().width() >= cellFrame.width()) {
                painter.save();
                painter.drawFocusRing(cellFrame);
                painter.restore();
            }
            // The edited cell leaves its text out, because the field editor shows the name there.
            return;
        }
    }
    // The text from the frame's left edge (the name rectangle is already laid out).
    const std::string text = stringValue();
    if (!text.empty())
        painter.drawText(text, cellFrame, textAttributes());
}

// Hands the cell's value and text layout to the editor. The editor is made editable whatever this
// cell says, follows its enabled state, and takes its text colour from the shared additions and
// not from the cell.
void QVEditableTextFieldCell::setUpFieldEditorAttributes(WGTextFieldCell& editor) const
{
    editor.setObjectValue(objectValue());
    editor.setFont(font());
    editor.setAlignment(alignment());
    editor.setLineBreakMode(lineBreakMode());
    editor.setEditable(true);
    editor.setEnabled(isEnabled());
    editor.setTextColor(ContextSpecificAdditions::qvLayerListCellEditTextDefaultColor());
}

// --- Name cell

QVLayerNameStatusCell::QVLayerNameStatusCell() : _nameField(std::make_shared<QVEditableTextFieldCell>())
{
    _maskButton = makeButton("M_LayersList_Masks-On", "M_LayersList_Masks-Off", 1);
    _behaviorButton = makeButton("M_LayersList_Behaviors-On", "M_LayersList_Behaviors-Off", 2);
    _filterButton = makeButton("M_LayersList_Filters-On", "M_LayersList_Filters-Off", 4);
    // With tag 0 the isolate button adds nothing to buttonValue; setIsolateState alone controls
    // it.
    _isolateButton = makeButton("M_LayersList_Isolate-Off", "M_LayersList_Isolate-On", 0);
}

QVLayerNameStatusCell::~QVLayerNameStatusCell() = default;

std::shared_ptr<WGButtonCell>& QVLayerNameStatusCell::buttonCell(int b)
{
    // An index that is neither the mask nor the behaviour button gives the filter button, so
    // callers have to stay within 0 to 2.
    return b == kMaskButton ? _maskButton : b == kBehaviorButton ? _behaviorButton : _filterButton;
}

const std::shared_ptr<WGButtonCell>& QVLayerNameStatusCell::buttonCell(int b) const
{
    return b == kMaskButton ? _maskButton : b == kBehaviorButton ? _behaviorButton : _filterButton;
}

std::shared_ptr<WGCell> QVLayerNameStatusCell::copy() const
{
    auto c = std::make_shared<QVLayerNameStatusCell>(*this);
    // The copy constructor copies only the shared pointers. Without clones of the field and the
    // buttons, setting a name or a state on the copy would change the original too.
    c->_nameField = std::static_pointer_cast<QVEditableTextFieldCell>(_nameField->copy());
    for (int i = 0; i < 3; ++i)
        c->buttonCell(i) = std::static_pointer_cast<WGButtonCell>(buttonCell(i)->copy());
    c->_isolateButton = std::static_pointer_cast<WGButtonCell>(_isolateButton->copy());
    return c;
}

void QVLayerNameStatusCell::setEnabled(bool enabled)
{
    WGCell::setEnabled(enabled);
    // Only the name field follows; the small buttons keep their own enabled state.
    _nameField->setEnabled(enabled);
}

void QVLayerNameStatusCell::setNameValue(const std::string& name, bool active)
{
    _nameField->setObjectValue(name);
    ui::TextAttributes a = _nameField->textAttributes();
    ui::Font f = _nameField->font();
    (void)a;
    _nameField->setFont(f);
    _nameField->setLineBreakMode(ui::LineBreak::truncateTail);
    // An active name is drawn underlined and with a shifted baseline by drawWithFrame.
    _activeName = active;
}

// A set bit makes its button visible, despite the method's name. With bits 5, the buttons tagged 1
// and 4 (masks and filters) are shown and the one tagged 2 (behaviours) is hidden.
void QVLayerNameStatusCell::setTransparentValues(unsigned bits)
{
    for (int i = 0; i < 3; ++i)
        _shown[i] = (bits & static_cast<unsigned>(buttonCell(i)->tag())) != 0;
}

// Uses the same bits as setTransparentValues but sets on or off. A hidden button gets its state as
// well, and buttonValue reports it later.
void QVLayerNameStatusCell::setStateValues(unsigned bits)
{
    for (int i = 0; i < 3; ++i)
        buttonCell(i)->setState((bits & static_cast<unsigned>(buttonCell(i)->tag())) != 0 ? 1 : 0);
}

// 0 hides the button, 2 shows it switched on, and any other value shows it switched off.
void QVLayerNameStatusCell::setIsolateState(int state)
{
    _isolateShown = state != 0;
    _isolateButton->setState(state == 2 ? 1 : 0);
}

double QVLayerNameStatusCell::reservedButtonWidth(const ui::Rect& frame) const
{
    // Buttons have fixed places counted from the right edge, so the leftmost one shown decides the
    // width, even when places to its right are empty: a mask button alone still reserves 48.
    double b = _shown[kMaskButton] ? 48 : _shown[kBehaviorButton] ? 32 : _shown[kFilterButton] ? 16 : 0;
    // The name needs at least 32 points, or it takes the whole frame. A frame 79 wide with a mask
    // button would leave 31, so nothing is reserved.
    if (frame.width() - b < 32)
        b = 0;
    return b;
}

// Cuts off the reserved width plus a 2-point margin, then centres a strip 15 high. A frame 200
// wide and 20 high with the mask button shown gives a name 150 wide, 3 points below the frame's
// minY, since 2.5 is rounded up.
ui::Rect QVLayerNameStatusCell::nameRect(const ui::Rect& frame) const
{
    const double b = reservedButtonWidth(frame);
    ui::Rect r = b > 0 ? ui::Rect(frame.minX(), frame.minY(), frame.width() - b - 2, frame.height()) : frame;
    return ui::Rect(r.minX(), r.minY() + std::ceil((r.height() - 15) * 0.5), r.width(), 15);
}

// Needs room for all three places, whichever are shown, and returns an empty rectangle below a
// width of 80. In a frame 200 wide starting at 0, the places begin at 150, 166 and 182, leaving 2
// points free at the right.
ui::Rect QVLayerNameStatusCell::buttonCellRect(const ui::Rect& frame, int index) const
{
    if (frame.width() - 48 < 32 || index < 0 || index > 2)
        return ui::Rect();
    return ui::Rect(frame.minX() + frame.width() - 50 + 16 * index,
                    frame.minY() + std::ceil((frame.height() - 16) * 0.5), 16, 16);
}

// Leaves out the icon and 4 points on either side of it. drawWithFrame works out the same area for
// itself, so the two have to change together, or clicks and drawing would part.
ui::Rect QVLayerNameStatusCell::textRect(const ui::Rect& frame) const
{
    ui::Rect r = nameRect(frame);
    if (!_image.isNull() && r.width() > 16) {
        const double area = _image.size().width + 8;
        r = ui::Rect(r.minX() + area, r.minY(), r.width() - area, r.height());
    }
    return r;
}

// Places the isolate button 6 points after the end of the name's text. Returns an empty rectangle
// when less than 32 points are left for the text.
ui::Rect QVLayerNameStatusCell::isolateRect(const ui::Rect& frame, const ui::Painter* measurer) const
{
    const ui::Rect rest = textRect(frame);
    if (rest.width() < 32)
        return ui::Rect();
    ui::TextAttributes a;
    a.font = nameFont();
    const std::string name = _nameField->stringValue();
    // Clicks are tested without the drawing's painter: the text is measured
    // with a painter of a one-pixel picture, so that the button is hit where
    // it is drawn. Only when nothing can paint does an average glyph width
    // stand in.
    double width = 6.0 * static_cast<double>(name.size());
    if (measurer) {
        width = measurer->measureText(name, a).width;
    } else {
        ui::Image probe(1, 1, 1.0);
        double measured = 0;
        if (ui::paintIntoImage(probe, [&](ui::Painter& p) { measured = p.measureText(name, a).width; }))
            width = measured;
    }
    double x = rest.minX() + std::trunc(width) + 6;
    const double y = rest.minY() + std::ceil((rest.height() - 16) * 0.5) - 1;
    // A long name pushes the button no further than the right edge. With text space from 24 to
    // 150, a name 60.7 wide puts the button at 24 + 60 + 6 = 90; one 130 wide would put it at 160,
    // so it goes to 134.
    if (x + 16 > rest.maxX())
        x = rest.maxX() - 16;
    return ui::Rect(x, y, 16, 16);
}

// Lays the cell out from the left: icon and badge, then the name, then the isolate button, with
// the small buttons at the right. The name's rectangle shrinks along the way, so the order of the
// steps matters.
void QVLayerNameStatusCell::drawWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView)
{
    setControlView(&controlView);
    ui::Rect name = nameRect(cellFrame);
    if (!_image.isNull() && name.width() > 16) {
        const ui::Size s = _image.size();
        const ui::Rect area(name.minX(), name.minY(), s.width + 8, name.height());
        name = ui::Rect(name.minX() + area.width(), name.minY(), name.width() - area.width(), name.height());
        if (_nameField->drawsBackground()) {
            painter.setFillColor(_nameField->backgroundColor());
            painter.fillRect(area);
        }
        // Both branches centre the icon and round the edge that is lower on the screen: y plus
        // height in a flipped view, y otherwise. For an area 15 high and an icon 12.5 high the
        // offsets are 1.5 and 2.
        const double y = controlView.isFlipped()
                             ? area.minY() + std::ceil((area.height() + s.height) * 0.5) - s.height
                             : area.minY() + std::ceil((area.height() - s.height) * 0.5);
        const ui::Rect iconRect(area.minX() + 4, y, s.width, s.height);
        painter.drawImage(_image, iconRect, ui::Rect(), _drawDimmedIcon ? 0.5 : 1.0);
        // The badge covers the icon's rectangle at full strength, even over a dimmed icon.
        if (!_badge.isNull())
            painter.drawImage(_badge, iconRect, ui::Rect(), 1.0);
    }
    auto* outline = dynamic_cast<QVLayerListOutlineView*>(&controlView);
    // Passing the painter lets the text be measured directly, without the one-pixel picture.
    const ui::Rect iso = isolateRect(cellFrame, &painter);
    // While any name in the outline is being edited, the isolate button is left out in each row.
    if (_isolateShown && !(outline && outline->isEditingName()) && !iso.isEmpty()) {
        _isolateButton->drawWithFrame(painter, iso, controlView);
        // The text ends where the button begins; the lower bound of 0 keeps the width from going
        // negative.
        name = ui::Rect(name.minX(), name.minY(), std::max(0.0, iso.minX() - name.minX()), name.height());
    }
    ui::TextAttributes a = _nameField->textAttributes();
    a.kern = 0.4;
    if (_activeName) {
        a.underline = true;
        a.baselineOffset = 2.0;
    }
    if (!isEnabled())
        a.color.alpha *= 0.5;
    painter.save();
    painter.clipRect(name);
    // During editing the name field draws itself, since it knows how to leave room for the editor
    // in the edited row. The attributes prepared above apply only to the other branch.
    if (outline && outline->isEditingName()) {
        _nameField->drawInteriorWithFrame(painter, name, controlView);
    } else if (!_nameField->stringValue().empty()) {
        painter.drawText(_nameField->stringValue(), name, a);
    }
    // The clip has to be lifted before the buttons are drawn, because they lie outside the name's
    // rectangle.
    painter.restore();
    for (int i = 0; i < 3; ++i) {
        const ui::Rect r = buttonCellRect(cellFrame, i);
        if (_shown[i] && !r.isEmpty())
            buttonCell(i)->drawWithFrame(painter, r, controlView);
    }
}

// Keeps the view and the position under the event for changeButtonValue and isolate, which get no
// event of their own. It therefore has to run before either of them.
void QVLayerNameStatusCell::rememberTracking(const ui::Event& event, ui::View& controlView)
{
    setControlView(&controlView);
    rowAndColumnAt(event, controlView, _trackingRow, _trackingColumn);
}

// Prepares the outline and the editor for renaming and returns the rectangle the editor should
// fill, which is the name without the icon's area.
ui::Rect QVLayerNameStatusCell::editWithFrame(const ui::Rect& cellFrame, ui::View& controlView, WGTextFieldCell& editor,
                                             const ui::Event* event)
{
    ui::Rect edit = nameRect(cellFrame);
    setControlView(&controlView);
    auto* outline = dynamic_cast<QVLayerListOutlineView*>(&controlView);
    // Without an event, the recorded position and the outline's editing row and column stay as
    // they were.
    if (event) {
        rowAndColumnAt(*event, controlView, _trackingRow, _trackingColumn);
        if (outline) {
            outline->setEditingColumn(_trackingColumn);
            outline->setEditingRow(_trackingRow);
        }
    }
    if (outline)
        outline->setEditingName(true);
    if (!_image.isNull()) {
        const double area = _image.size().width + 8;
        edit = ui::Rect(edit.minX() + area, edit.minY(), edit.width() - area, edit.height());
    }
    // The field writes in the edit colour while it readies the editor; the
    // cell keeps its own colour for drawing.
    const ui::Color kept = _nameField->textColor();
    _nameField->setTextColor(ContextSpecificAdditions::qvLayerListCellEditTextColor());
    _nameField->setUpFieldEditorAttributes(editor);
    _nameField->setTextColor(kept);
    return edit;
}

WGCellHitResult QVLayerNameStatusCell::hitTestForEvent(const ui::Event& event, const ui::Rect& cellFrame,
                                                        ui::View& controlView)
{
    rememberTracking(event, controlView);
    const ui::Point p = controlView.convertFromWindow(event.locationInWindow);
    // The isolate button lies inside the text's rectangle, so it has to be tested first; otherwise
    // a click on it would count as a click on editable text.
    if (_isolateShown && contains(isolateRect(cellFrame), p))
        return kWGCellHitContentArea | kWGCellHitTrackableArea;
    if (contains(textRect(cellFrame), p))
        return kWGCellHitContentArea | kWGCellHitEditableTextArea;
    for (int i = 0; i < 3; ++i)
        if (_shown[i] && contains(buttonCellRect(cellFrame, i), p))
            return kWGCellHitContentArea | kWGCellHitTrackableArea;
    return WGCell::hitTestForEvent(event, cellFrame, controlView);
}

bool QVLayerNameStatusCell::trackMouse(const ui::Event& event, const ui::Rect& cellFrame, ui::View& controlView,
                                       bool untilMouseUp)
{
    rememberTracking(event, controlView);
    const ui::Point p = controlView.convertFromWindow(event.locationInWindow);
    for (int i = 0; i < 3; ++i) {
        const ui::Rect r = buttonCellRect(cellFrame, i);
        if (_shown[i] && contains(r, p)) {
            // The button's own tracking changes its state, and changeButtonValue reads that state
            // afterwards. When the button does not take the click, nothing is sent.
            const bool took = buttonCell(i)->trackMouse(event, r, controlView, untilMouseUp);
            if (took)
                changeButtonValue();
            return took;
        }
    }
    // The isolate button is laid out only after the small buttons are ruled out, as finding its
    // place without a painter means measuring the text in a picture.
    const ui::Rect iso = isolateRect(cellFrame);
    if (_isolateShown && contains(iso, p)) {
        const bool took = _isolateButton->trackMouse(event, iso, controlView, untilMouseUp);
        if (took)
            isolate();
        return took;
    }
    return WGCell::trackMouse(event, cellFrame, controlView, untilMouseUp);
}

// Joins the tags of the buttons that are on: masks and filters on give 1 | 4 = 5. Hidden buttons
// count too, so the states must have been set in full before a value is sent.
unsigned QVLayerNameStatusCell::buttonValue() const
{
    unsigned v = 0;
    for (int i = 0; i < 3; ++i)
        if (buttonCell(i)->state() != 0)
            v |= static_cast<unsigned>(buttonCell(i)->tag());
    return v;
}

void QVLayerNameStatusCell::changeButtonValue()
{
    sendButtonValue(controlView(), buttonValue(), _trackingColumn, _trackingRow);
}

// Acts on the row recorded by the last hit test or mouse track, and does nothing when the view is
// not a layers outline or has no source.
void QVLayerNameStatusCell::isolate()
{
    auto* outline = dynamic_cast<QVLayerListOutlineView*>(controlView());
    if (outline && outline->layerSource())
        outline->layerSource()->showItemInViewer(outline->itemAtRow(_trackingRow));
}

std::shared_ptr<ui::Menu> QVLayerNameStatusCell::menuForEvent(const ui::Event& event, const ui::Rect& cellFrame,
                                                              ui::View& view)
{
    auto* outline = dynamic_cast<QVLayerListOutlineView*>(&view);
    if (!outline || !outline->layerSource())
        return nullptr;
    const ui::Point p = view.convertFromWindow(event.locationInWindow);
    WGOutlineItem* item = outline->itemAtRow(outline->rowAtPoint(p));
    if (!item)
        return nullptr;
    // The layer source is told where the click fell: 0 for masks, 1 for behaviours, 2 for filters,
    // 3 for anywhere else. The places count even when their button is hidden, because _shown is
    // not asked.
    int button = 3;
    if (contains(buttonCellRect(cellFrame, kBehaviorButton), p))
        button = 1;
    else if (contains(buttonCellRect(cellFrame, kFilterButton), p))
        button = 2;
    else if (contains(buttonCellRect(cellFrame, kMaskButton), p))
        button = 0;
    // The item's own menu comes first; the outline's general object menu is used when the source
    // returns none.
    if (auto m = outline->layerSource()->contextMenuForItem(*outline, item, button))
        return m;
    return outline->getObjectMenu();
}

// --- Lock cell

QVLayerLockStatusCell::QVLayerLockStatusCell()
{
    _linkButton = makeButton("M_LayersList_Linked-On", "M_LayersList_Linked-Off", 1);
    _3DButton = makeButton("M_LayersList_GroupToggle_3D", "M_LayersList_GroupToggle_2D", 2);
    _lockButton = makeButton("M_LayersList_Lock-Unlocked", "M_LayersList_Lock-On", 4);
}

QVLayerLockStatusCell::~QVLayerLockStatusCell() = default;

std::shared_ptr<WGButtonCell>& QVLayerLockStatusCell::buttonCell(int b)
{
    return b == kLinkButton ? _linkButton : b == k3DButton ? _3DButton : _lockButton;
}

const std::shared_ptr<WGButtonCell>& QVLayerLockStatusCell::buttonCell(int b) const
{
    return b == kLinkButton ? _linkButton : b == k3DButton ? _3DButton : _lockButton;
}

std::shared_ptr<WGCell> QVLayerLockStatusCell::copy() const
{
    auto c = std::make_shared<QVLayerLockStatusCell>(*this);
    // As in the name cell, the buttons need clones of their own, or the copy and the original
    // would share states.
    for (int i = 0; i < 3; ++i)
        c->buttonCell(i) = std::static_pointer_cast<WGButtonCell>(buttonCell(i)->copy());
    return c;
}

// Bits 1 and 2 decide about the link and 3D buttons. The lock button is shown whatever the bits
// say.
void QVLayerLockStatusCell::setTransparentValues(unsigned bits)
{
    _shown[kLinkButton] = (bits & 1) != 0;
    _shown[k3DButton] = (bits & 2) != 0;
    _shown[kLockButton] = true;
}

void QVLayerLockStatusCell::setStateValues(unsigned bits)
{
    // The link bit is turned round: a set bit gives state 0. With bits 5 the link and 3D buttons
    // have state 0 and the lock button has state 1, so buttonValue gives 4, and its bit 1 stands
    // for a link button in state 1.
    _linkButton->setState((bits & 1) == 0 ? 1 : 0);
    _3DButton->setState((bits & 2) != 0 ? 1 : 0);
    _lockButton->setState((bits & 4) != 0 ? 1 : 0);
}

// The link button's enabled state is not touched here, so bit 1 has no effect.
void QVLayerLockStatusCell::setEnabledValues(unsigned bits)
{
    _3DButton->setEnabled((bits & 2) != 0);
    _lockButton->setEnabled((bits & 4) != 0);
}

ui::Rect QVLayerLockStatusCell::buttonCellRect(const ui::Rect& frame, int index) const
{
    // Places start at the left edge, 16 points apart, with no check of the width; the three
    // together take 48 points.
    return ui::Rect(frame.minX() + 16 * index, frame.minY() + std::ceil((frame.height() - 16) * 0.5), 16, 16);
}

// Finds a place by position alone, also one whose button is hidden, while shownButtonAt takes only
// visible buttons. Both return -1 when nothing is hit.
int QVLayerLockStatusCell::pointInButton(const ui::Rect& frame, ui::View& view, const ui::Event& event) const
{
    const ui::Point p = view.convertFromWindow(event.locationInWindow);
    for (int i = 0; i < 3; ++i)
        if (buttonCellRect(frame, i).contains(p))
            return i;
    return -1;
}

void QVLayerLockStatusCell::drawWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView)
{
    setControlView(&controlView);
    for (int i = 0; i < 3; ++i)
        if (_shown[i])
            buttonCell(i)->drawWithFrame(painter, buttonCellRect(cellFrame, i), controlView);
}

// Has to run before notifyDocument and changeButtonValue, which rely on the view and position kept
// here.
void QVLayerLockStatusCell::rememberTracking(const ui::Event& event, ui::View& controlView)
{
    setControlView(&controlView);
    rowAndColumnAt(event, controlView, _trackingRow, _trackingColumn);
}

int QVLayerLockStatusCell::shownButtonAt(const ui::Rect& frame, ui::View& view, const ui::Event& event) const
{
    const ui::Point p = view.convertFromWindow(event.locationInWindow);
    for (int i = 0; i < 3; ++i)
        if (_shown[i] && buttonCellRect(frame, i).contains(p))
            return i;
    return -1;
}

unsigned QVLayerLockStatusCell::notificationForButton(int button)
{
    switch (button) {
    case kLinkButton:
        return 0x40000;
    case k3DButton:
        return 136;
    case kLockButton:
        return 128;
    default:
        // 0 means there is nothing to post, and notifyDocument tests for it.
        return 0;
    }
}

void QVLayerLockStatusCell::notifyDocument(int button) const
{
    auto* outline = dynamic_cast<QVLayerListOutlineView*>(controlView());
    // The document is reached through the outline's layer source; when any link in that chain is
    // missing, nothing is posted.
    QVDocument* document = outline && outline->layerSource() ? outline->layerSource()->currentQVDocument() : nullptr;
    if (document && notificationForButton(button))
        document->postNotification(notificationForButton(button));
}

WGCellHitResult QVLayerLockStatusCell::hitTestForEvent(const ui::Event& event, const ui::Rect& cellFrame,
                                                        ui::View& controlView)
{
    rememberTracking(event, controlView);
    const int i = shownButtonAt(cellFrame, controlView, event);
    if (i < 0)
        return WGCell::hitTestForEvent(event, cellFrame, controlView);
    // The button is given its own 16-point square and not the cell's frame, so its answer refers
    // to the place that was clicked.
    const WGCellHitResult hit = buttonCell(i)->hitTestForEvent(event, buttonCellRect(cellFrame, i), controlView);
    if (hit != kWGCellHitNone)
        notifyDocument(i);
    return hit;
}

bool QVLayerLockStatusCell::trackMouse(const ui::Event& event, const ui::Rect& cellFrame, ui::View& controlView,
                                       bool untilMouseUp)
{
    rememberTracking(event, controlView);
    const ui::Point p = controlView.convertFromWindow(event.locationInWindow);
    for (int i = 0; i < 3; ++i) {
        const ui::Rect r = buttonCellRect(cellFrame, i);
        if (_shown[i] && r.contains(p)) {
            const bool took = buttonCell(i)->trackMouse(event, r, controlView, untilMouseUp);
            if (took) {
                // The notification goes out before the new value reaches the data source, so a
                // receiver acting at once cannot count on the layer having changed yet.
                notifyDocument(i);
                changeButtonValue();
            }
            return took;
        }
    }
    return WGCell::trackMouse(event, cellFrame, controlView, untilMouseUp);
}

void QVLayerLockStatusCell::changeButtonValue()
{
    sendButtonValue(controlView(), buttonValue(), _trackingColumn, _trackingRow);
}

unsigned QVLayerLockStatusCell::buttonValue() const
{
    unsigned v = 0;
    for (int i = 0; i < 3; ++i)
        if (buttonCell(i)->state() != 0)
            v |= static_cast<unsigned>(buttonCell(i)->tag());
    return v;
}

// --- Enable cell

namespace {
// One row for all enable cells, copies included: the last one hit or tracked in an outline, or -1
// before the first.
long gEnableTrackingRow = -1;
}

QVLayerEnableCell::QVLayerEnableCell() = default;

std::shared_ptr<WGCell> QVLayerEnableCell::copy() const { return std::make_shared<QVLayerEnableCell>(*this); }

long QVLayerEnableCell::trackingRow() { return gEnableTrackingRow; }

const ui::Image& QVLayerEnableCell::warningImage()
{
    // Loaded on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const ui::Image image = KWImageForResource("M_Library_Warning_Icon");
    return image;
}

// Draws nothing for a hidden cell, and the warning icon in place of the check box when a warning
// is set.
void QVLayerEnableCell::drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View&)
{
    if (!_showCell)
        return;
    if (_showWarning) {
        const ui::Image& w = warningImage();
        painter.drawImage(w, ui::Rect(cellFrame.minX() + 4, cellFrame.minY() + 2, w.size().width, w.size().height));
        return;
    }
    // A 12-point check box centred in the frame.
    const ui::Rect box(std::floor(cellFrame.minX() + (cellFrame.width() - 12) * 0.5) + 0.5,
                       std::floor(cellFrame.minY() + (cellFrame.height() - 12) * 0.5) + 0.5, 11, 11);
    const double alpha = isEnabled() ? 1.0 : 0.4;
    painter.setFillColor(ui::Color::white(0.18, alpha));
    painter.fillRect(box);
    painter.setStrokeColor(ui::Color::white(0.7, alpha));
    painter.setLineWidth(1);
    // The box lies on half points with sides of 11, so the 1-point line fills whole points. In a
    // frame 20 wide starting at 0 it runs from 4.5 to 15.5, and with its line from 4 to 16, which
    // makes 12.
    painter.strokeRect(box);
    const double v = doubleValue();
    painter.setStrokeColor(ui::Color::white(0.95, alpha));
    painter.setLineWidth(1.5);
    // A positive value draws a check mark, a negative one a dash, and 0 leaves the box empty.
    if (v > 0) {
        painter.stroke(ui::Path()
                           .moveTo({box.minX() + 2.5, box.minY() + 5.5})
                           .lineTo({box.minX() + 4.5, box.minY() + 8})
                           .lineTo({box.minX() + 8.5, box.minY() + 2.5}));
    } else if (v < 0) {
        painter.strokeLine({box.minX() + 2.5, box.minY() + 5.5}, {box.minX() + 8.5, box.minY() + 5.5});
    }
}

WGCellHitResult QVLayerEnableCell::hitTestForEvent(const ui::Event& event, const ui::Rect& cellFrame,
                                                    ui::View& controlView)
{
    long column = -1;
    rowAndColumnAt(event, controlView, gEnableTrackingRow, column);
    const bool option = (event.modifierFlags & ui::kOptionKeyMask) != 0;
    const bool wasEnabled = isEnabled();
    // With the Option key, a disabled cell is enabled just for the base class's test, and its real
    // state is put back before returning.
    if (option)
        setEnabled(true);
    const WGCellHitResult hit = QVEnableCell::hitTestForEvent(event, cellFrame, controlView);
    setEnabled(wasEnabled);
    return hit;
}

bool QVLayerEnableCell::trackMouse(const ui::Event& event, const ui::Rect& cellFrame, ui::View& controlView,
                                   bool untilMouseUp)
{
    // A cell showing a warning takes the click but changes neither its value nor the recorded row.
    if (_showWarning)
        return true;
    long column = -1;
    rowAndColumnAt(event, controlView, gEnableTrackingRow, column);
    _optionMouseDown = (event.modifierFlags & ui::kOptionKeyMask) != 0;
    const bool wasEnabled = isEnabled();
    if (_optionMouseDown)
        setEnabled(true);
    // Kept so that the toggle done by the base class's tracking can be undone below.
    const WGObjectValue before = objectValue();
    const bool took = QVEnableCell::trackMouse(event, cellFrame, controlView, untilMouseUp);
    if (took) {
        // The kit's button toggled already: the state follows this cell's rule.
        setObjectValue(before);
        // With Option held, the flag is still set and this call changes nothing, so the value
        // remains as it was before the click. Without it, the cell moves from the old value to its
        // next state.
        setNextState();
    }
    setEnabled(wasEnabled);
    // Cleared only after setNextState has seen it; left set, it would block later state changes.
    _optionMouseDown = false;
    return took;
}

void QVLayerEnableCell::setNextState()
{
    if (_optionMouseDown)
        return;
    setState(nextState());
}

// --- Opacity, blend, preview

std::shared_ptr<WGCell> QVLayerOpacityCell::copy() const { return std::make_shared<QVLayerOpacityCell>(*this); }

ui::Size QVLayerOpacityCell::cellSizeForBounds(const ui::Rect& bounds) const
{
    resetOrientation(0);
    return WGSliderCell::cellSizeForBounds(bounds);
}

void QVLayerOpacityCell::drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& f, ui::View&)
{
    // The track is inset by 4 points on both sides, so a frame under 12 wide has no useful length
    // left.
    if (!_showCell || f.width() < 12)
        return;
    const double y = std::floor(f.minY() + f.height() * 0.5) + 0.5;
    const double x0 = f.minX() + 4, x1 = f.maxX() - 4;
    painter.setStrokeColor(ui::Color::white(0.45, isEnabled() ? 1.0 : 0.4));
    painter.setLineWidth(2);
    painter.strokeLine({x0, y}, {x1, y});
    // Values outside 0 to 1 leave the knob at an end of the track. With a frame 108 wide from 0,
    // the track runs from 4 to 104, and 0.25 puts the knob from 25 to 33, centred on 29. The inset
    // equals the knob's radius, which keeps it inside the frame at both ends.
    const double t = std::clamp(doubleValue(), 0.0, 1.0);
    painter.setFillColor(ui::Color::white(0.85, isEnabled() ? 1.0 : 0.4));
    painter.fill(ui::Path::oval(ui::Rect(x0 + (x1 - x0) * t - 4, y - 4, 8, 8)));
}

std::shared_ptr<WGCell> QVLayerBlendCell::copy() const { return std::make_shared<QVLayerBlendCell>(*this); }

void QVLayerBlendCell::drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& f, ui::View& view)
{
    // A hidden cell still occupies its place in the row; only the text is left out.
    if (!_showCell)
        return;
    WGTextFieldCell::drawInteriorWithFrame(painter, f, view);
}

std::shared_ptr<WGCell> QVLayerFramedImageCell::copy() const
{
    return std::make_shared<QVLayerFramedImageCell>(*this);
}
