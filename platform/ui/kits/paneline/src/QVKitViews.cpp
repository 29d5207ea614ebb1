/*
 * Supplies the views and number formatters that inspector rows are built from. QVFlippedView
 * paints a row's highlight and separator lines, and QVLabelText turns presses, drags and drops on
 * a label into calls on its controller and that controller's delegate. mouseDown records in two
 * flags what kind of drag may follow, and mouseDragged and mouseUp act on those flags. The
 * formatters convert between stored values and shown text, with the decibel one adding a logarithm
 * to the base class's conversion.
 */
#include <paneline/QVInspNumberFormatter.h>
#include <paneline/QVKitViews.h>
#include <paneline/QVViewController.h>
#include <paneline/QVViewCtlrDelegate.h>

#include <widgetry/WGColor.h>

#include <ui/Event.h>
#include <ui/Painter.h>

#include <runtime/Pasteboard.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

YNRootView::YNRootView(const ui::Rect& frame) : ui::View(frame) {}

void QVFlippedView::setIsSecondarySeparatorEnabled(bool on)
{
    if (_secondarySeparator == on)
        return;
    _secondarySeparator = on;
    setNeedsDisplay();
}

void QVFlippedView::setAlwaysDrawsSelectionHighlight(bool on)
{
    if (_alwaysDrawsSelectionHighlight == on)
        return;
    _alwaysDrawsSelectionHighlight = on;
    // The highlight is painted only while both flags are set, so a view that is not selected looks
    // the same after this change and needs no redraw. setIsSelected tests the other flag for the
    // same reason.
    if (_selected)
        setNeedsDisplay();
}

void QVFlippedView::setIsSelected(bool selected)
{
    if (_selected == selected)
        return;
    _selected = selected;
    if (_alwaysDrawsSelectionHighlight)
        setNeedsDisplay();
}

ui::Color QVFlippedView::selectionHighlightColor() { return WGColor::alternateSelectedControlColor(); }

void QVFlippedView::setIsMaterialLayer(bool on)
{
    if (_materialLayer == on)
        return;
    _materialLayer = on;
    setNeedsDisplay();
}

void QVFlippedView::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    ui::View::draw(painter, dirty);
    const ui::Rect b = bounds();
    // Painted before the separators, which would otherwise vanish under the filled bounds.
    if (_alwaysDrawsSelectionHighlight && _selected) {
        painter.setFillColor(selectionHighlightColor());
        painter.fillRect(b);
    }
    if (_secondarySeparator || _materialLayer)
        painter.setFillColor(secondarySeparatorColor());
    if (_secondarySeparator)
        painter.fillRect(ui::Rect(b.minX(), b.minY(), b.width(), 1));
    // In a view less than 1 high, the line at maxY() - 1 would begin above the view's top edge.
    if (_materialLayer && b.height() >= 1)
        painter.fillRect(ui::Rect(b.minX(), b.maxY() - 1, b.width(), 1));
}

QVLabelText::QVLabelText(const ui::Rect& frame) : WGTextField(frame)
{
    setEditable(false);
}

void QVLabelText::mouseDown(const ui::Event& e)
{
    // Cleared on each press, so that an earlier press whose release never came here cannot start a
    // drag now.
    _mayDrag = false;
    _mayDragRow = false;
    if (e.clickCount == 2 && _doubleClick) {
        _doubleClick(*this);
        return;
    }
    // When the row accepts click selection, the text field does not get this press, and mouseUp
    // withholds the release from it as well unless a drag has begun.
    if (e.clickCount <= 1 && _controller && _controller->clickSelect(e.modifierFlags)) {
        _mouseDownPoint = e.locationInWindow;
        _mayDrag = true;
        return;
    }
    // The label of any other row of an inspector: the press goes on as
    // before, and a drag from it is the row's drag.
    if (e.clickCount <= 1 && _controller && !_controller->isHUD() && _controller->associatedChannel() &&
        _controller->delegate()) {
        _mouseDownPoint = e.locationInWindow;
        _mayDragRow = true;
    }
    WGTextField::mouseDown(e);
}

void QVLabelText::mouseDragged(const ui::Event& e)
{
    if (!_mayDrag && !_mayDragRow) {
        WGTextField::mouseDragged(e);
        return;
    }
    // The press stays a click while both distances are below 4: a move of (3, 3) is ignored, and a
    // move of (4, 0) starts the drag.
    if (std::abs(e.locationInWindow.x - _mouseDownPoint.x) < 4 && std::abs(e.locationInWindow.y - _mouseDownPoint.y) < 4)
        return;
    // The kind of drag is noted before the flags are cleared. Clearing them first means that one
    // press starts at most one drag.
    const bool row = _mayDragRow;
    _mayDrag = false;
    _mayDragRow = false;
    if (!_controller)
        return;
    // Such a row was not selected by the press, so its channels are selected now, before
    // beginDragFromLabel asks the delegate which of them may go.
    if (row)
        _controller->selectForDrag();
    _controller->beginDragFromLabel(*this, e);
}

void QVLabelText::mouseUp(const ui::Event& e)
{
    _mayDragRow = false;
    if (_mayDrag) {
        _mayDrag = false;
        return;
    }
    WGTextField::mouseUp(e);
}

namespace {

QVDraggingInfo rowDraggingInfo(const ui::DraggingInfo& info, ui::View* row)
{
    QVDraggingInfo out;
    out.pasteboardName = info.pasteboard ? info.pasteboard->name() : std::string();
    out.sourceOperationMask = info.sourceOperationMask;
    out.destinationView = row;
    out.pasteboard = info.pasteboard;
    return out;
}

} // namespace

std::vector<std::string> QVLabelText::registeredDraggedTypes() const
{
    QVViewCtlrDelegate* delegate = _controller ? _controller->delegate() : nullptr;
    // Without a controller or a delegate the list is empty, so the label offers no types to drop.
    return delegate ? delegate->controllerDroppedTypes(_controller) : std::vector<std::string>();
}

ui::DragOperation QVLabelText::draggingEntered(const ui::DraggingInfo& info)
{
    QVViewCtlrDelegate* delegate = _controller ? _controller->delegate() : nullptr;
    return delegate ? delegate->controllerValidateDrop(_controller, rowDraggingInfo(info, this),
                                                       _controller->dropLocationAt(info.locationInWindow))
                    : ui::kDragOperationNone;
}

ui::DragOperation QVLabelText::draggingUpdated(const ui::DraggingInfo& info)
{
    // The drop is validated again on each movement, since the location can change from before the
    // row to after it while the pointer stays on the same label.
    return draggingEntered(info);
}

bool QVLabelText::prepareForDragOperation(const ui::DraggingInfo& info)
{
    QVViewCtlrDelegate* delegate = _controller ? _controller->delegate() : nullptr;
    return delegate && delegate->controllerPrepareForDragOperation(_controller, rowDraggingInfo(info, this),
                                                       _controller->dropLocationAt(info.locationInWindow));
}

bool QVLabelText::performDragOperation(const ui::DraggingInfo& info)
{
    QVViewCtlrDelegate* delegate = _controller ? _controller->delegate() : nullptr;
    return delegate && delegate->controllerPerformDragOperation(_controller, rowDraggingInfo(info, this),
                                                       _controller->dropLocationAt(info.locationInWindow));
}

void HUDifyTextField(WGTextField& field)
{
    field.setHUDLook(true);
}

namespace {

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool readNumber(const std::string& text, double& value)
{
    const std::string t = trimmed(text);
    if (t.empty())
        return false;
    // strtod sets errno on a range error but does not clear it on success; a leftover ERANGE would
    // make a good number fail.
    errno = 0;
    char* end = nullptr;
    const double read = std::strtod(t.c_str(), &end);
    // The whole text must be a number: "12px" stops at the p and is refused. On failure the
    // caller's value is left untouched.
    if (end == t.c_str() || errno == ERANGE || *end)
        return false;
    // strtod also accepts words such as "inf" and "nan", which are refused here.
    if (!std::isfinite(read))
        return false;
    value = read;
    return true;
}

} // namespace

std::shared_ptr<QVInspNumberFormatter> QVInspNumberFormatter::formatterWithSuffix(std::string suffix, double minimum,
                                                                                double maximum, int digits)
{
    auto formatter = std::make_shared<QVInspNumberFormatter>();
    formatter->setSuffix(std::move(suffix));
    formatter->setMinimum(minimum);
    formatter->setMaximum(maximum);
    formatter->setDigits(digits);
    return formatter;
}

std::string QVInspNumberFormatter::stringForValue(double value) const
{
    char text[64];
    // The offset is taken off before scaling. With offset 0, scale 100 and one digit, 0.256 is
    // shown as 25.6.
    std::snprintf(text, sizeof text, "%.*f", std::clamp(_digits, 0, 9), (value - _offset) * _scale);
    std::string shown(text);
    // With two digits, -0.001 prints as "-0.00" and loses its sign, while "-0.05" contains another
    // digit and keeps it.
    if (shown == "-0" || (shown.rfind("-0.", 0) == 0 && shown.find_first_not_of("-0.") == std::string::npos))
        shown.erase(0, 1); // no "-0.00"
    return shown + _suffix;
}

bool QVInspNumberFormatter::valueForString(const std::string& text, double& value) const
{
    std::string t = trimmed(text);
    // The suffix is optional in typed text: with the suffix " dB", both "12 dB" and "12" leave
    // "12".
    if (!_suffix.empty() && t.size() >= _suffix.size() && t.compare(t.size() - _suffix.size(), _suffix.size(), _suffix) == 0)
        t.erase(t.size() - _suffix.size());
    double shown = 0;
    if (!readNumber(t, shown) || _scale == 0)
        return false;
    // Undoes stringForValue, then moves a number outside the limits to the nearest one instead of
    // refusing it. With scale 100, offset 0 and a maximum of 1, "150" gives 1.5 and is stored as
    // 1.
    value = std::clamp(shown / _scale + _offset, _min, _max);
    return true;
}

QVDecibelFormatter::QVDecibelFormatter()
{
    setSuffix(" dB");
    setDigits(1);
}

std::string QVDecibelFormatter::stringForValue(double value) const
{
    // Written as a negated test so that NaN is caught along with zero and negative values, none of
    // which has a finite logarithm.
    if (!(value > 0))
        return "-inf" + suffix();
    // A value of 0.5 gives about -6.02 and is shown as "-6.0 dB" with the default single digit.
    return QVInspNumberFormatter::stringForValue(20 * std::log10(value));
}

bool QVDecibelFormatter::valueForString(const std::string& text, double& value) const
{
    std::string t = trimmed(text);
    // Handled ahead of the number reader, which refuses infinities. The result is zero, or the
    // minimum if that is higher.
    if (t.rfind("-inf", 0) == 0) {
        value = std::max(0.0, minimum());
        return true;
    }
    double db = 0;
    // The typed number is in decibels, but minimum() and maximum() bound the stored linear value,
    // so they are applied only after the conversion: "-6 dB" becomes 10 to the power -0.3, about
    // 0.501.
    QVInspNumberFormatter plain;
    plain.setSuffix(suffix());
    if (!plain.valueForString(t, db))
        return false;
    value = std::clamp(std::pow(10.0, db / 20), minimum(), maximum());
    return true;
}
