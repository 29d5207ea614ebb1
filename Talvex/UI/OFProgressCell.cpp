/*
 * Draws and drives the rows of a progress table with one reusable cell. A row is lent to the cell
 * before use; drawing then lays it out, paints the icons and buttons, and updates the row's own
 * text fields and bar, which live as subviews of the table. Clicks go by the button frames of the
 * last layout, so hit-testing and mouse tracking lay the row out again first. A click runs from
 * start through continue to stop, holds a shared reference to its row meanwhile, and ends in a
 * call on the analysis engine or the share task.
 */
#include <Talvex/UI/OFProgressCell.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/OpticalFlow/QVOpticalFlowAnalyzerImpl.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVOpticalFlowProgressController.h>

#include <reelbase/RBBackgroundTask.h>

#include <ui/Painter.h>
#include <ui/View.h>

#include <widgetry/WGProgressIndicator.h>
#include <widgetry/WGTextField.h>

#include <cmath>
#include <initializer_list>

namespace {

/// The key's text with each "%@", "%u" or "%d" replaced by the next
/// argument, in order.
std::string progressFormat(const char* key, std::initializer_list<std::string> args)
{
    std::string text = QVLocalizedUTF8(key);
    std::string out;
    // Arguments are taken by position whatever the letter after the percent sign, and surplus
    // markers stay in the text. Inserted text is not scanned again, so a footage name containing
    // "%@" comes out unchanged.
    auto next = args.begin();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && next != args.end() &&
            (text[i + 1] == '@' || text[i + 1] == 'u' || text[i + 1] == 'd')) {
            out += *next++;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string progressName(const OFProgressEntry& entry) { return entry.getFootageName().toUTF8(); }

void showControl(const std::shared_ptr<ui::View>& control, bool shown, ui::View& table)
{
    if (shown) {
        if (!control->superview())
            table.addSubview(control);
    } else if (control->superview()) {
        control->removeFromSuperview();
    }
}

ui::Size progressImageSize(const ui::Image& image) { return image.size(); }

} // namespace

OFProgressCell::OFProgressCell(QVOpticalFlowProgressController* controller) : _controller(controller)
{
    _alertImage = KWImageForResource("M_BackgroundTasks_Warning_Normal");
    _dragHandleImage = KWImageForResource("M_General_Grabber-Horizontal");
    _pauseImage[0] = KWImageForResource("M_BackgroundTasks_Pause_Normal");
    _pauseImage[1] = KWImageForResource("M_BackgroundTasks_Pause_Pressed");
    _resumeImage[0] = KWImageForResource("M_BackgroundTasks_Restart_Normal");
    _resumeImage[1] = KWImageForResource("M_BackgroundTasks_Restart_Pressed");
    _cancelImage[0] = KWImageForResource("M_BackgroundTasks_Cancel_Normal");
    _cancelImage[1] = KWImageForResource("M_BackgroundTasks_Cancel_Pressed");
    // Only the sizes matter here: getFromCellFrame reads width and height back out of these frames
    // and then moves just their origins.
    const ui::Size pause = progressImageSize(_pauseImage[0]);
    const ui::Size cancel = progressImageSize(_cancelImage[0]);
    _pauseResumeFrame = ui::Rect(0, 0, pause.width, pause.height);
    _cancelFrame = ui::Rect(0, 0, cancel.width, cancel.height);
}

OFProgressCell::~OFProgressCell() = default;

std::shared_ptr<WGCell> OFProgressCell::copy() const
{
    auto cell = std::make_shared<OFProgressCell>(*this);
    return cell;
}

OFProgressCell::Layout OFProgressCell::getFromCellFrame(const ui::Rect& cellFrame)
{
    Layout l;
    const double x = cellFrame.minX(), y = cellFrame.minY(), w = cellFrame.width();
    const double h1 = OFProgressEntry::smallTextHeight();
    const double h2 = OFProgressEntry::smallTextHeight();
    const double hb = OFProgressEntry::progressBarHeight();
    const double h3 = OFProgressEntry::miniTextHeight();
    const ui::Size handle = progressImageSize(_dragHandleImage);
    const double pw = _pauseResumeFrame.width(), ph = _pauseResumeFrame.height();
    const double cw = _cancelFrame.width(), ch = _cancelFrame.height();
    l.row1 = ui::Rect(x + 4, y + 4, w - 8, h1);
    const double H = std::max(h2, hb);
    const double B = l.row1.maxY() + 4;
    // Centres a part in the middle band of height H, rounding the offset up: a height of 11 in a
    // band of 14 starts ceil(1.5) = 2 below B, and a height of 16 starts 1 above it.
    auto middle = [B, H](double height) { return B + std::ceil((H - height) * 0.5); };
    // The 24 is the sum of the gaps: 4 at the left edge, 4 before pause, 4 before cancel, 8 before
    // the handle and 4 at the right edge. With w = 300, buttons 16 wide and a handle of 10, the
    // text is 234 wide and ends at 238, pause starts at 242, cancel at 262 and the handle at 286,
    // counted from x.
    const double middleWidth = w - 24 - pw - cw - handle.width;
    l.row2 = ui::Rect(x + 4, middle(h2), middleWidth, h2);
    l.progress = ui::Rect(x + 4, middle(hb), middleWidth, hb);
    l.pauseResume = ui::Rect((x + w) - 16 - pw - cw - handle.width, middle(ph), pw, ph);
    l.cancel = ui::Rect((x + w) - 12 - cw - handle.width, middle(ch), cw, ch);
    l.dragHandle = ui::Rect((x + w) - 4 - handle.width, middle(handle.height), handle.width, handle.height);
    l.row3 = ui::Rect(x + 4, B + H + 4, w - 8, h3);
    _pauseResumeFrame = l.pauseResume;
    _cancelFrame = l.cancel;
    return l;
}

void OFProgressCell::updateControls(const ui::Rect& cellFrame, ui::View& table)
{
    Layout l = getFromCellFrame(cellFrame);
    if (!_data)
        return;
    OFProgressEntry& e = *_data;
    // In state 3 the text gives up the icon's width plus 4 at its left. Only this local layout is
    // shifted; drawInteriorWithFrame places the icon from its own, unshifted one.
    if (e.getState() == 3) {
        const double shift = _alertImage.size().width + 4;
        l.row2 = ui::Rect(l.row2.minX() + shift, l.row2.minY(), l.row2.width() - shift, l.row2.height());
    }
    e.row1Text()->setFrame(l.row1);
    e.row2Text()->setFrame(l.row2);
    e.row3Text()->setFrame(l.row3);
    e.progressIndicator()->setFrame(l.progress);
    const bool task = e.isTaskRow();
    const std::string name = progressName(e);
    const std::string completed = std::to_string(e.getCompletedFrames());
    const std::string total = std::to_string(e.getTotalFrames());
    // Everything starts as hidden and each state turns on what it shows, so controls left over
    // from the row's former state are taken off below.
    bool line1 = false, line2 = false, line3 = false, bar = false;
    switch (e.getState()) {
    case 0:
        line2 = true;
        if (task)
            e.row2Text()->setStringValue(progressFormat("Share Progress Waiting", {name}));
        else if (e.getCompletedFrames() > 0)
            e.row2Text()->setStringValue(
                progressFormat("Optical Flow Progress Waiting With Frames", {name, completed, total}));
        else
            e.row2Text()->setStringValue(progressFormat("Optical Flow Progress Waiting", {name}));
        break;
    case 1:
        line1 = true;
        bar = true;
        e.row1Text()->setStringValue(
            progressFormat(task ? "Share Progress Analyzing" : "Optical Flow Progress Analyzing", {name}));
        if (task) {
            // For a share task this value is used as a fraction of 1 and scaled to percent,
            // whereas getRemainingStr reads it as seconds for an analysis row.
            e.progressIndicator()->setDoubleValue(e.getTimeRemaining() * 100);
        } else {
            line3 = true;
            e.row3Text()->setStringValue(getRemainingStr());
            // A job with no frames to count shows an empty bar.
            e.progressIndicator()->setDoubleValue(
                e.getTotalFrames() == 0 ? 0.0 : double(e.getCompletedFrames()) * 100 / double(e.getTotalFrames()));
        }
        break;
    case 2:
        line2 = true;
        if (e.getCompletedFrames() > 0)
            e.row2Text()->setStringValue(
                progressFormat("Optical Flow Progress Paused With Frames", {name, completed, total}));
        else
            e.row2Text()->setStringValue(progressFormat("Optical Flow Progress Paused", {name}));
        break;
    default:
        line2 = true;
        e.row2Text()->setStringValue(
            progressFormat(task ? "Share Progress Error" : "Optical Flow Progress Error", {name}));
        break;
    }
    showControl(e.row1Text(), line1, table);
    showControl(e.row2Text(), line2, table);
    showControl(e.row3Text(), line3, table);
    showControl(e.progressIndicator(), bar, table);
}

void OFProgressCell::drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView)
{
    setControlView(&controlView);
    const Layout l = getFromCellFrame(cellFrame);
    if (!_data)
        return;
    OFProgressEntry& e = *_data;
    if (e.getState() == 3) {
        const double ih = _alertImage.size().height;
        painter.drawImage(_alertImage, ui::Rect(l.row2.minX(), std::floor(l.row2.minY() + (l.row2.height() - ih) * 0.5),
                                                _alertImage.size().width, ih));
    }
    updateControls(cellFrame, controlView);
    // The same cell draws one row after another, so the pressed picture must be limited to the row
    // whose button is held.
    const bool trackingThisRow = _trackedData.get() == _data;
    if (!e.isTaskRow()) {
        painter.drawImage(_dragHandleImage, l.dragHandle);
        const bool paused = e.getState() == 2;
        const ui::Image* pair = paused ? _resumeImage : _pauseImage;
        const std::uint32_t wanted = paused ? kTrackResume : kTrackPause;
        painter.drawImage(pair[trackingThisRow && _trackedImage == wanted ? _imageState : 0], _pauseResumeFrame);
    }
    painter.drawImage(_cancelImage[trackingThisRow && _trackedImage == kTrackCancel ? _imageState : 0], _cancelFrame);
}

std::string OFProgressCell::remainingPhraseKey(double s, std::uint32_t& hours, std::uint32_t& minutes)
{
    hours = 0;
    minutes = 0;
    if (s < 50)
        return "Optical Flow Progress Less Than A Minute";
    // Rounds to the nearest minute first and splits afterwards, so the minutes part stays below
    // 60: 3599 s becomes 60 minutes and reads as exactly 1 hour, 5400 s becomes 90 and reads as 1
    // hour 30. The tiny addend keeps a quotient that falls just short of a whole number from being
    // floored to the one below.
    const auto m = static_cast<std::int64_t>(std::floor(s / 60 + 0.5 + 0.0000001));
    const auto h = static_cast<std::int64_t>(std::floor(double(m) * 60 / 3600 + 0.0000001));
    const auto min = static_cast<std::int64_t>(std::floor((double(m) * 60 - double(h) * 3600) / 60 + 0.0000001));
    hours = static_cast<std::uint32_t>(h);
    minutes = static_cast<std::uint32_t>(min);
    if (hours == 0)
        return minutes == 1 ? "Optical Flow Progress Minute" : "Optical Flow Progress Minutes";
    if (hours == 1)
        return minutes == 0   ? "Optical Flow Progress Hour"
               : minutes == 1 ? "Optical Flow Progress Hour Minute"
                              : "Optical Flow Progress Hour Minutes";
    return minutes == 0   ? "Optical Flow Progress Hours"
           : minutes == 1 ? "Optical Flow Progress Hours Minute"
                          : "Optical Flow Progress Hours Minutes";
}

std::string OFProgressCell::getRemainingStr() const
{
    if (!_data)
        return {};
    const std::string c = std::to_string(_data->getCompletedFrames());
    const std::string t = std::to_string(_data->getTotalFrames());
    const double s = _data->getTimeRemaining();
    // A time of exactly zero is shown as still estimating, not as less than a minute.
    if (s == 0)
        return progressFormat("Optical Flow Progress Estimating", {c, t});
    std::uint32_t hours = 0, minutes = 0;
    const std::string key = remainingPhraseKey(s, hours, minutes);
    std::string phrase;
    // A singular unit gets no argument, so its text has to spell out the one: 3660 s selects "Hour
    // Minute" and passes no numbers, while 7260 s selects "Hours Minute" and passes just the
    // hours. With two arguments the hours come first.
    if (key == "Optical Flow Progress Minutes" || key == "Optical Flow Progress Hour Minutes")
        phrase = progressFormat(key.c_str(), {std::to_string(minutes)});
    else if (key == "Optical Flow Progress Hours" || key == "Optical Flow Progress Hours Minute")
        phrase = progressFormat(key.c_str(), {std::to_string(hours)});
    else if (key == "Optical Flow Progress Hours Minutes")
        phrase = progressFormat(key.c_str(), {std::to_string(hours), std::to_string(minutes)});
    else
        phrase = progressFormat(key.c_str(), {});
    return progressFormat("Optical Flow Progress Time Remaining", {c, t, phrase});
}

WGCellHitResult OFProgressCell::hitTestForEvent(const ui::Event& event, const ui::Rect& cellFrame, ui::View& controlView)
{
    // The stored frames belong to whichever row was laid out last, so they are recomputed for this
    // row before the point is tested.
    getFromCellFrame(cellFrame);
    const ui::Point p = controlView.convertFromWindow(event.locationInWindow);
    if (_pauseResumeFrame.contains(p) || _cancelFrame.contains(p))
        return kWGCellHitTrackableArea;
    if (cellFrame.contains(p))
        return kWGCellHitContentArea;
    return WGImageCell::hitTestForEvent(event, cellFrame, controlView);
}

bool OFProgressCell::startTrackingAt(ui::Point p, ui::View& view)
{
    if (!_data)
        return false;
    std::uint32_t tracked = kTrackNone;
    // A task row has no pause button drawn, so a click in that place is not tracked.
    if (_pauseResumeFrame.contains(p) && !_data->isTaskRow()) {
        tracked = _data->getState() == 2 ? kTrackResume : kTrackPause;
        _trackedFrame = _pauseResumeFrame;
    } else if (_cancelFrame.contains(p)) {
        tracked = kTrackCancel;
        _trackedFrame = _cancelFrame;
    }
    if (tracked != kTrackNone) {
        _trackedImage = tracked;
        // The shared reference keeps the row alive if the controller drops it while the button is
        // held.
        _trackedData = _controller ? _controller->sharedEntry(_data) : nullptr;
        _imageState = 1;
        view.setNeedsDisplay();
    }
    return _trackedData != nullptr;
}

bool OFProgressCell::continueTracking(ui::Point p, ui::View& view)
{
    if (_trackedImage == kTrackNone)
        return false;
    // Dragging off the button shows it released without ending the click; coming back presses it
    // again.
    _imageState = _trackedFrame.contains(p) ? 1 : 0;
    view.setNeedsDisplay();
    return true;
}

void OFProgressCell::stopTracking(ui::Point p, ui::View& view, bool)
{
    const bool inside = _trackedFrame.contains(p);
    OFProgressEntry* saved = _data;
    // Redraws during the click may have lent the cell another row. The actions work on _data, so
    // the tracked row takes its place while they run and the former one is restored afterwards.
    if (_trackedData)
        _data = _trackedData.get();
    if (inside && (_trackedImage == kTrackPause || _trackedImage == kTrackResume))
        pauseResumeAction();
    else if (inside && _trackedImage == kTrackCancel)
        cancelAction();
    _data = saved;
    // Comes after the action, because it drops a reference that may be the last one to the row.
    resetTracking();
    view.setNeedsDisplay();
}

void OFProgressCell::abortTracking() { resetTracking(); }

void OFProgressCell::resetTracking()
{
    _imageState = 0;
    _trackedData.reset();
    _trackedFrame = ui::Rect();
    _trackedImage = kTrackNone;
}

bool OFProgressCell::trackMouse(const ui::Event& event, const ui::Rect& cellFrame, ui::View& controlView, bool)
{
    getFromCellFrame(cellFrame);
    return startTrackingAt(controlView.convertFromWindow(event.locationInWindow), controlView);
}

void OFProgressCell::pauseResumeAction()
{
    if (!_data || _data->isTaskRow() || !_controller)
        return;
    // The state read here at release decides, not the one seen when the button went down: 2 and 3
    // resume, any other pauses.
    if (_data->getState() == 2 || _data->getState() == 3)
        _controller->engine().resume(_data->getJobID());
    else
        _controller->engine().pause(_data->getJobID());
}

void OFProgressCell::cancelAction()
{
    if (!_data)
        return;
    // A share row cancels its own task; an analysis row is known to the engine by its job ID and
    // needs the controller to reach it.
    if (_data->isTaskRow()) {
        _data->getTask()->cancel();
        RBBackgroundTaskQueue::sharedInstance().refresh();
    } else if (_controller) {
        _controller->engine().cancel(_data->getJobID());
    }
}
