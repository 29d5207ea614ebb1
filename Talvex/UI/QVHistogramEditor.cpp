/*
 * Shows and edits the levels of a histogram channel: a pop-up picks the colour channel, and
 * handles in two gutters set the black and white points going in and coming out. A drag becomes a
 * value between 0 and 1, is written through the view controller's performEdit, and then the editor
 * redraws its parts. A pop-up choice is written straight to the channel and announced to the
 * document. A static table of delegates links each attached channel to its editors, so that a
 * channel about to end can make them drop their pointers. The views come from a builder that must
 * be registered before the first load.
 */
#include <Talvex/UI/QVHistogramEditor.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVHistogramView.h>

#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelHistogram.h>
#include <widgetry/WGPopUpButton.h>

#include <ui/Event.h>
#include <ui/Gradient.h>
#include <ui/Menu.h>
#include <ui/NibRegistry.h>
#include <ui/Painter.h>
#include <ui/Path.h>

#include <runtime/Log.h>

#include <kernwell/KWString.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace {

constexpr double kEditorWidth = YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth;
constexpr double kPopUpHeight = 20;
constexpr double kHistogramHeight = 100;
constexpr double kStripHeight = 8;
constexpr double kGutterHeight = 12;
// Comes to 20 + 4 + 100 + 8 + 24 = 156 points, the exact sum of the parts the builder stacks.
constexpr double kEditorHeight = kPopUpHeight + 4 + kHistogramHeight + kStripHeight + 2 * kGutterHeight;

/// The delegates of the channels shown (main thread only).
std::map<const QVChannelHistogram*, std::unique_ptr<QVHistogramDelegate>>& hgDelegates()
{
    // The table owns the delegates and is keyed by channel address. An entry leaves only through
    // channelWillEnd, so that must run before the address can belong to another channel.
    static std::map<const QVChannelHistogram*, std::unique_ptr<QVHistogramDelegate>> table;
    return table;
}

void hgRegisterNibs()
{
    // Each editor's constructor comes through here, so later calls must leave the first
    // registration in place.
    if (ui::NibRegistry::contains("QVHistogramEditor"))
        return;
    ui::NibRegistry::registerBuilder<QVHistogramEditor>("QVHistogramEditor", [](QVHistogramEditor& o) {
        o._masterView = std::make_shared<ui::View>(ui::Rect(0, 0, kEditorWidth, kEditorHeight));
        o._popUp = std::make_shared<WGPopUpButton>(ui::Rect(0, 0, 110, kPopUpHeight));
        // y runs down the column: the histogram starts at 24, the strip at 124, the gutters at 132
        // and 144, ending at 156.
        double y = kPopUpHeight + 4;
        o._histogramView = std::make_shared<QVHistogramView>(ui::Rect(8, y, kEditorWidth - 16, kHistogramHeight));
        y += kHistogramHeight;
        o._gradientView = std::make_shared<QVHistogramGradientView>(ui::Rect(8, y, kEditorWidth - 16, kStripHeight));
        y += kStripHeight;
        o._gutterIn = std::make_shared<QVHistogramGutterIn>(ui::Rect(8, y, kEditorWidth - 16, kGutterHeight));
        y += kGutterHeight;
        o._gutterOut = std::make_shared<QVHistogramGutterOut>(ui::Rect(8, y, kEditorWidth - 16, kGutterHeight));
        for (const auto& part : std::initializer_list<std::shared_ptr<ui::View>>{
                 o._popUp, o._histogramView, o._gradientView, o._gutterIn, o._gutterOut})
            o._masterView->addSubview(part);
    });
}

double hgValue(const QVHistogramEditorPart& part, QVChannelHistogram::Value which)
{
    QVHistogramEditor* editor = part.histogramManager();
    QVChannelHistogram* channel = editor ? editor->histogramChannel() : nullptr;
    // Without a channel the answer is the full range, black 0 and white 1, so the gutters still
    // have places to draw their handles.
    if (!channel)
        return which == QVChannelHistogram::kWhiteIn || which == QVChannelHistogram::kWhiteOut ? 1.0 : 0.0;
    return channel->channel(editor->histogramColorChannel(), which).getValueAsDouble(kCMTimeZero);
}

} // namespace

// ---- the parts ------------------------------------------------------------------------------

ui::Color QVHistogramGradientView::endColor() const
{
    // Channels 1 to 3 fade to their own primary; 0 and every other number fade to white.
    switch (_editor ? _editor->histogramColorChannel() : 0) {
    case 1: return ui::Color::rgb(1, 0, 0);
    case 2: return ui::Color::rgb(0, 1, 0);
    case 3: return ui::Color::rgb(0, 0, 1);
    default: return ui::Color::rgb(1, 1, 1);
    }
}

void QVHistogramGradientView::draw(ui::Painter& painter, const ui::Rect&)
{
    const ui::Rect b = bounds();
    painter.fillLinearGradient(ui::Path::rect(b), ui::Gradient::between(ui::Color::rgb(0, 0, 0), endColor()),
                               ui::Point{b.minX(), b.minY()}, ui::Point{b.maxX(), b.minY()});
}

std::vector<double> QVHistogramGutter::handlePositions() const
{
    const double width = bounds().width();
    // Only the drawn place is clamped, not the stored value: in a gutter 200 wide, 0.25 sits at 50
    // and 1.5 at the right end, 200.
    auto at = [width](double v) { return std::clamp(v, 0.0, 1.0) * width; };
    // Black is index 0 and white index 1; draw, handleAt and moveHandle all rely on this order.
    return {at(blackValue()), at(whiteValue())};
}

void QVHistogramGutter::draw(ui::Painter& painter, const ui::Rect&)
{
    const ui::Rect b = bounds();
    const std::vector<double> xs = handlePositions();
    const ui::Color colors[] = {ui::Color::rgb(0, 0, 0), ui::Color::rgb(1, 1, 1)};
    for (std::size_t i = 0; i < xs.size(); ++i) {
        ui::Path triangle;
        // The apex marks the value exactly; the base reaches 5 points to either side, so a handle
        // at 0 or 1 extends past the gutter's bounds.
        triangle.moveTo(ui::Point{xs[i], b.minY()});
        triangle.lineTo(ui::Point{xs[i] + 5, b.maxY()});
        triangle.lineTo(ui::Point{xs[i] - 5, b.maxY()});
        triangle.close();
        painter.setFillColor(colors[i]);
        painter.fill(triangle);
        painter.setStrokeColor(ui::Color::rgb(0.3, 0.3, 0.3));
        painter.stroke(triangle);
    }
}

int QVHistogramGutter::handleAt(double x) const
{
    const std::vector<double> xs = handlePositions();
    int best = -1;
    // A press counts up to 6 points from a handle, one more than half the triangle's base; beyond
    // that the answer is -1.
    double nearest = 6.0;
    // The white handle first: with both at one place a press moves white
    // (black at 1 could never be moved back otherwise).
    for (int i : {1, 0}) {
        const double d = std::abs(xs[static_cast<std::size_t>(i)] - x);
        if (d <= nearest) {
            nearest = d;
            best = i;
        }
    }
    return best;
}

void QVHistogramGutter::moveHandle(int handle, double x)
{
    QVHistogramEditor* editor = histogramManager();
    QVChannelHistogram* channel = editor ? editor->histogramChannel() : nullptr;
    const double width = bounds().width();
    // The width test also guards the division below.
    if (!channel || !_controller || width <= 0 || (handle != 0 && handle != 1))
        return;
    double value = std::clamp(x / width, 0.0, 1.0);
    // Keeps black from passing white. In a gutter 200 wide, x = 150 gives 0.75; if white is at
    // 0.6, black stops at 0.6.
    value = handle == 0 ? std::min(value, whiteValue()) : std::max(value, blackValue());
    const int sample = editor->histogramColorChannel();
    const auto which = static_cast<QVChannelHistogram::Value>(handle == 0 ? blackIndex() : whiteIndex());
    // The value and colour channel are worked out beforehand from the channel on show, and the
    // same value goes to the target performEdit hands over. A target of another type is left
    // unchanged.
    _controller->performEdit([&](QVChannelBase* target) {
        if (auto* levels = dynamic_cast<QVChannelHistogram*>(target))
            levels->channel(sample, which).setValue(kCMTimeZero, value, true);
    });
    // Refreshes the whole editor, since the other parts may depend on the value just written.
    editor->update();
}

void QVHistogramGutter::mouseDown(const ui::Event& event)
{
    // The chosen handle is kept for the whole gesture, so the drag stays with it even when the
    // pointer comes nearer to the other one.
    _dragged = handleAt(convertFromWindow(event.locationInWindow).x);
    if (_dragged < 0 || !_controller || !histogramManager() || !histogramManager()->histogramChannel()) {
        // With -1 the drags and the release that follow are ignored, so no slider action is ended
        // that was not started.
        _dragged = -1;
        return;
    }
    _controller->startSliderAction(this);
    // The press already moves the handle under the pointer: a press 4 points beside it shifts it
    // by those 4 points.
    moveHandle(_dragged, convertFromWindow(event.locationInWindow).x);
}

void QVHistogramGutter::mouseDragged(const ui::Event& event)
{
    if (_dragged >= 0)
        moveHandle(_dragged, convertFromWindow(event.locationInWindow).x);
}

void QVHistogramGutter::mouseUp(const ui::Event& event)
{
    if (_dragged < 0)
        return;
    // The last position is written before the slider action ends, so it belongs to the same action
    // as the drag.
    moveHandle(_dragged, convertFromWindow(event.locationInWindow).x);
    _dragged = -1;
    if (_controller)
        _controller->endSliderAction(this);
}

// The shared gutter code reaches the channel through these four methods: the values place and
// limit the handles, the indices say which value an edit writes. Both gutters must pair each value
// with its own index.
double QVHistogramGutterIn::blackValue() const { return hgValue(*this, QVChannelHistogram::kBlackIn); }
double QVHistogramGutterIn::whiteValue() const { return hgValue(*this, QVChannelHistogram::kWhiteIn); }
int QVHistogramGutterIn::blackIndex() const { return QVChannelHistogram::kBlackIn; }
int QVHistogramGutterIn::whiteIndex() const { return QVChannelHistogram::kWhiteIn; }
double QVHistogramGutterOut::blackValue() const { return hgValue(*this, QVChannelHistogram::kBlackOut); }
double QVHistogramGutterOut::whiteValue() const { return hgValue(*this, QVChannelHistogram::kWhiteOut); }
int QVHistogramGutterOut::blackIndex() const { return QVChannelHistogram::kBlackOut; }
int QVHistogramGutterOut::whiteIndex() const { return QVChannelHistogram::kWhiteOut; }

// ---- the delegate -------------------------------------------------------------------------------

QVHistogramDelegate::~QVHistogramDelegate() = default;

void QVHistogramDelegate::removeEditor(QVHistogramEditor* editor)
{
    // Removes every occurrence of the editor and does nothing when it is not listed.
    _editors.erase(std::remove(_editors.begin(), _editors.end(), editor), _editors.end());
}

QVHistogramDelegate* QVHistogramDelegate::delegateOf(const QVChannelHistogram* channel)
{
    // The pointer is only compared, never followed, so a null channel may be passed. Unlike
    // attach, this creates no entry.
    auto found = hgDelegates().find(channel);
    return found == hgDelegates().end() ? nullptr : found->second.get();
}

QVHistogramDelegate* QVHistogramDelegate::attach(QVChannelHistogram* channel)
{
    // Indexing adds an empty slot for a new channel, filled just below; a second editor on the
    // same channel shares the delegate already there. The table keeps ownership of the pointer
    // returned.
    std::unique_ptr<QVHistogramDelegate>& slot = hgDelegates()[channel];
    if (!slot)
        slot = std::make_unique<QVHistogramDelegate>(channel);
    return slot.get();
}

void QVHistogramDelegate::channelWillEnd(QVChannelHistogram* channel)
{
    auto found = hgDelegates().find(channel);
    if (found == hgDelegates().end())
        return;
    // Moving the delegate out first keeps its editor list alive through the loop although its
    // entry is already gone. A second call for the same channel finds nothing and returns.
    std::unique_ptr<QVHistogramDelegate> gone = std::move(found->second);
    hgDelegates().erase(found);
    for (QVHistogramEditor* editor : gone->editors())
        editor->removeReference(channel);
}

// ---- the editor -----------------------------------------------------------------------------------

class QVHistogramEditor::Manager final : public QVHistogramManager {
public:
    explicit Manager(QVHistogramEditor* editor) : editor(editor) {}
    QVChannelHistogram* histogramChannel() override { return editor ? editor->histogramChannel() : nullptr; }
    int histogramColorChannel() override { return editor ? editor->histogramColorChannel() : 0; }
    // Set to null by the editor's destructor. The manager is shared and can outlive the editor,
    // after which it answers a null channel and colour channel 0.
    QVHistogramEditor* editor;
};

QVHistogramEditor::QVHistogramEditor(const ui::Rect& frame)
    : ui::View(frame), _manager(std::make_shared<Manager>(this))
{
    hgRegisterNibs();
    // When the load fails the constructor returns early and the editor has no usable parts; the
    // row checks histogramView() for this before it goes on.
    if (!ui::NibRegistry::load("QVHistogramEditor", *this) || !_masterView) {
        rt::Log::error("Unable to load nib");
        return;
    }
    awakeFromNib();
    // Right-aligned at the value column's end.
    const ui::Rect f = _popUp->frame();
    // For a frame 300 wide the pop-up, 110 wide, starts at 300 - 110 - 44 = 146, plus the
    // alignment adjustment.
    const double x = frame.width() - f.width() - 44 + YNBuildContext::popupAlignmentAdjustment();
    _popUp->setFrame(ui::Rect(x, f.minY(), f.width(), f.height()));
    _popUp->setAction([this](WGPopUpButton& popUp) { setChannelValue(popUp); });
    _histogramView->setHistogramManager(_manager);
    _gradientView->setHistogramManager(this);
    _gutterIn->setHistogramManager(this);
    _gutterOut->setHistogramManager(this);
}

QVHistogramEditor::~QVHistogramEditor()
{
    _manager->editor = nullptr;
    // Leaves the delegate's list so that channelWillEnd does not call a destroyed editor. If the
    // channel ended first, the pointer is already null and no delegate is found.
    if (QVHistogramDelegate* d = QVHistogramDelegate::delegateOf(_histogramChannel))
        d->removeEditor(this);
}

void QVHistogramEditor::awakeFromNib()
{
    // The superview test makes a repeated call harmless: the master view is added once.
    if (_masterView && _masterView->superview() != this)
        addSubview(_masterView);
}

int QVHistogramEditor::histogramColorChannel() const
{
    if (!_histogramChannel)
        return 0;
    // A stored number outside the range is brought to the nearest valid one, so the callers can
    // use the result as a sample index.
    return std::clamp(_histogramChannel->colorChannel().getValueAsInt(kCMTimeZero), 0,
                      QVChannelHistogram::kSampleCount - 1);
}

void QVHistogramEditor::fillPopUp()
{
    if (!_popUp)
        return;
    _popUp->removeAllItems();
    if (!_histogramChannel)
        return;
    const QVChannelEnum& colors = _histogramChannel->colorChannel();
    // Items follow the order of the enum's strings, so an item's index is the colour channel's
    // number; update and setChannelValue depend on that.
    for (std::uint32_t i = 0; i < colors.getNumberOfStrings(); ++i)
        _popUp->addMenuItem(std::make_shared<ui::MenuItem>(colors.getString(i).toUTF8(), ""));
    _popUp->selectItemAtIndex(histogramColorChannel());
}

// Null is accepted: the pop-up is emptied and the gutters fall back to handles at 0 and 1.
void QVHistogramEditor::setHistogramChannel(QVChannelHistogram* channel)
{
    _histogramChannel = channel;
    if (channel)
        QVHistogramDelegate::attach(channel)->addEditor(this);
    fillPopUp();
    update();
}

void QVHistogramEditor::setViewController(QVViewController* controller)
{
    // Only the gutters need the controller, as they make their edits through it; without one they
    // ignore presses.
    if (_gutterIn)
        _gutterIn->setViewController(controller);
    if (_gutterOut)
        _gutterOut->setViewController(controller);
}

void QVHistogramEditor::update()
{
    // The histogram view stands for all the parts, because the builder makes them together.
    if (!_histogramView)
        return;
    // The colour channel can change other than through this pop-up, so the selection is brought in
    // line with it, and only when the two differ.
    if (_histogramChannel && _popUp && _popUp->indexOfSelectedItem() != histogramColorChannel())
        _popUp->selectItemAtIndex(histogramColorChannel());
    _histogramView->update(false);
    _gradientView->update();
    _gutterIn->update();
    _gutterOut->update();
}

void QVHistogramEditor::setChannelValue(WGPopUpButton& popUp)
{
    if (!_histogramChannel)
        return;
    // An index of -1, for no selection, becomes 0.
    const int chosen = std::clamp(popUp.indexOfSelectedItem(), 0, QVChannelHistogram::kSampleCount - 1);
    _histogramChannel->colorChannel().setValue(kCMTimeZero, static_cast<double>(chosen), false);
    _histogramView->update(true);
    _gradientView->update();
    _gutterIn->update();
    _gutterOut->update();
    // Straight to the document: a change of view, no undo step.
    QVObjectManipulator* object = _histogramChannel->getObjectManipulator();
    // Any missing link from channel to object, scene or document just means that no notification
    // is sent; the value is already set and the views updated.
    auto* scene = object ? dynamic_cast<QVScene*>(object->getScene()) : nullptr;
    if (QVDocument* doc = scene ? scene->getDocument() : nullptr)
        doc->postNotification(8);
}

void QVHistogramEditor::removeReference(QVChannelHistogram* channel)
{
    // Drops the pointer without redrawing; later reads of the gutters' values get the defaults.
    // Any channel other than the one on show is ignored.
    if (channel && channel == _histogramChannel)
        _histogramChannel = nullptr;
}

// ---- the row -------------------------------------------------------------------------------------

QVChanHistogramController::QVChanHistogramController(QVChannelBase* channel, YNBuildContext* context)
    : QVViewController(channel, context)
{
    _histogramEditor = std::make_shared<QVHistogramEditor>(ui::Rect(0, 0, kEditorWidth, kEditorHeight));
    // Without its parts the editor is not installed, so the row is left with no view set here and
    // no channel attached.
    if (!_histogramEditor->histogramView()) {
        rt::Log::error("Unable to load niblet");
        return;
    }
    setView(_histogramEditor);
    encloseViewInBox();
    setMinWidth(150);
    // A channel of another type arrives as null, which leaves the editor empty.
    _histogramEditor->setHistogramChannel(dynamic_cast<QVChannelHistogram*>(channel));
    _histogramEditor->setViewController(this);
}

QVChanHistogramController::~QVChanHistogramController() = default;

std::unique_ptr<QVChanHistogramController> QVChanHistogramController::make(QVChannelBase* channel,
                                                                           YNBuildContext* context)
{
    // The row is not offered in the HUD. A null context is allowed and counts as not being the
    // HUD.
    if (!channel || (context && context->isHUD()))
        return nullptr;
    return std::make_unique<QVChanHistogramController>(channel, context);
}

void QVChanHistogramController::update()
{
    QVViewController::update();
    // The editor rereads the channel here, so values changed elsewhere reach the handles and the
    // pop-up.
    if (_histogramEditor)
        _histogramEditor->update();
}
