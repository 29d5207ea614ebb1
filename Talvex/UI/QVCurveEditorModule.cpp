#include <Talvex/UI/QVCurveEditorModule.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVTimelineModule.h>
#include <Talvex/UI/QVTimingCoordinator.h>
#include <Talvex/UI/QVTimingMarkers.h>
#include <Talvex/UI/QVYtCurveEditorAppDelegate.h>
#include <Talvex/UI/QVYtCurveEditorChannelList.h>
#include <Talvex/UI/QVYtCurveEditorCtrl.h>
#include <Talvex/UI/QVYtMiniCurveEditorCtrl.h>
#include <Talvex/UI/QVYtCurveEditorView.h>
#include <widgetry/WGPopUpButton.h>
#include <Talvex/Undo/ui/QVCurveEditorUndo.h>

#include <splinery/QVCurveEditorChannelList.h>
#include <splinery/QVCurveSet.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>

#include <ui/Painter.h>

#include <algorithm>

namespace {

QVCurveEditorModule* gShownEditor = nullptr;

/// The marker strip over the curves: its time axis is the curve view's.
class CurveMarkerStrip : public QVTimingMarkers {
public:
    explicit CurveMarkerStrip(QVYtCurveEditorView* curves) : _curves(curves) {}
    KWTimeRange getDisplayRange() const override { return _curves->displayRange(); }
    double getPixelsPerSecond() const override
    {
        const double width = _curves->viewVolume().width;
        return width > 0 ? _curves->bounds().width() / width : 1.0;
    }
    CMTime getSecondsPerPixel() const override
    {
        const double pps = getPixelsPerSecond();
        return CMTimeMakeWithSeconds(pps > 0 ? 1.0 / pps : 0.0, 600000);
    }
    CMTime getCurrentTime() const override { return _curves->getCurrentTime(); }
    void setCurrentTime(const CMTime& time) override { _curves->setCurrentTime(time); }

private:
    QVYtCurveEditorView* _curves;
};

/// The module's view: the channel list on the left (as wide as the
/// timeline's layer list), the marker strip over the curves on the right.
class CurveEditorPane : public ui::View {
public:
    CurveEditorPane(QVCurveEditorModule& module, std::shared_ptr<QVCurveEditorChannelList> list,
                    std::shared_ptr<QVTimingMarkers> markers, std::shared_ptr<QVYtCurveEditorView> curves,
                    std::shared_ptr<WGPopUpButton> audio)
        : _module(module), _list(std::move(list)), _markers(std::move(markers)), _curves(std::move(curves)),
          _audio(std::move(audio))
    {
        addSubview(_audio);
        addSubview(_list);
        addSubview(_markers);
        addSubview(_curves);
    }
    bool isOpaque() const override { return true; }
    void draw(ui::Painter& painter, const ui::Rect& /*dirty*/) override
    {
        painter.setFillColor(ui::Color::rgb(0.2, 0.2, 0.2));
        painter.fillRect(bounds());
    }
    void frameDidChange(const ui::Rect& /*old*/) override { layout(); }
    void layout()
    {
        const ui::Rect f = frame();
        const double left = std::clamp(_module.dividerPosition() > 0 ? _module.dividerPosition() : 300.0, 0.0,
                                       std::max(0.0, f.width() - 60));
        const double strip = QVCurveEditorModule::kMarkerStripHeight;
        // The audio pop-up over the list, beside the marker strip.
        _audio->setFrame(ui::Rect(4, 0, std::clamp(left - 8, 0.0, 160.0), strip));
        _list->setFrame(ui::Rect(0, strip, left, std::max(0.0, f.height() - strip)));
        _markers->setFrame(ui::Rect(left, 0, f.width() - left, strip));
        _curves->setFrame(ui::Rect(left, strip, f.width() - left, std::max(0.0, f.height() - strip)));
        _markers->timeDisplayRangeModified();
        _module.curveViewWasResized();
    }

private:
    QVCurveEditorModule& _module;
    std::shared_ptr<QVCurveEditorChannelList> _list;
    std::shared_ptr<QVTimingMarkers> _markers;
    std::shared_ptr<QVYtCurveEditorView> _curves;
    std::shared_ptr<WGPopUpButton> _audio;
};

} // namespace

QVCurveEditorModule::QVCurveEditorModule()
    : QVProViewModule("QVCurveEditor", QVLocalizedString("Curve Editor Title").toUTF8()), _delegate(std::make_unique<QVYtCurveEditorAppDelegate>()),
      _controller(std::make_unique<QVYtCurveEditorCtrl>(_delegate.get()))
{
    // Small curve editors made from now on answer for their channel's document.
    QVYtMiniCurveEditorCtrl::install();
    hide(nullptr);
}

QVCurveEditorModule::~QVCurveEditorModule()
{
    if (gShownEditor == this) {
        gShownEditor = nullptr;
        QVSetCurveEditorLookup(nullptr);
    }
    if (_controller) {
        _controller->setView(nullptr);
        _controller->setWaveformListButton(nullptr);
    }
}

std::shared_ptr<ui::View> QVCurveEditorModule::makeView()
{
    _curveView = std::make_shared<QVYtCurveEditorView>();
    _markers = std::make_shared<CurveMarkerStrip>(_curveView.get());
    _markers->setDrawBackgroundFromSuperclass(false);
    _markers->setDrawMarkers(true);
    _channelList = std::make_shared<QVYtCurveEditorChannelList>();
    _channelList->setCurveView(_curveView.get());
    _listController = std::make_unique<QVYtCurveEditorListController>(_channelList.get(), _controller.get());
    _listController->awakeFromNib();
    _controller->setView(_curveView.get());
    attachDocument();
    auto audio = std::make_shared<WGPopUpButton>();
    _controller->setWaveformListButton(audio);
    auto pane = std::make_shared<CurveEditorPane>(*this, _channelList, _markers, _curveView, audio);
    _pane = pane.get();
    return pane;
}

void QVCurveEditorModule::attachDocument()
{
    QVObjCDocument* window = qv_currentDocument();
    _delegate->setDocument(window ? window->getDocument() : nullptr);
    _savedVolumeApplied = false;
    if (_markers)
        _markers->setWindowDocument(window);
    _controller->setUp();
    // The waveform behind the curves as the project keeps its switch.
    if (_curveView && _controller->displayAudioWaveform() != _curveView->showAudio())
        _controller->showHideAudio(_controller->displayAudioWaveform());
    else
        _controller->refreshAudioPopUp();
    followTimeline();
}

void QVCurveEditorModule::followTimeline()
{
    // The curves span the time the timeline shows.
    QVTimingCoordinator* coordinator = _timelineModule ? _timelineModule->timingCoordinator() : nullptr;
    // The wheel, a pinch and framing move the timeline's time with the curves'.
    _controller->setTimingCoordinator(coordinator);
    if (_curveView && coordinator && CMTimeGetSeconds(coordinator->getDisplayRange().duration) > 0)
        _curveView->setDisplayRange(coordinator->getDisplayRange());
    if (_markers)
        _markers->timeDisplayRangeModified();
    if (_channelList)
        _channelList->setNeedsDisplay();
}

void QVCurveEditorModule::curveViewWasResized()
{
    if (_savedVolumeApplied || !_curveView || _curveView->bounds().width() <= 0 ||
        _curveView->bounds().height() <= 0)
        return;
    _savedVolumeApplied = true;
    _controller->applySavedViewVolume();
    followTimeline();
}

void QVCurveEditorModule::setDividerPosition(double position)
{
    _dividerPosition = position;
    if (_pane)
        static_cast<CurveEditorPane*>(_pane)->layout();
}

void QVCurveEditorModule::notify(std::uint32_t flags)
{
    if (!isVisible()) {
        _queuedNotificationFlags |= flags;
        return;
    }
    if (_markers)
        _markers->notify(flags);
    _controller->notify(flags);
    // Selection (0x20), scene (0x4) and channel changes bring the sets up to date.
    if (flags & (0x20u | 0x4u | 0x1u | 0x8u | 0x20020u))
        _controller->updateUI();
    followTimeline();
    if (_curveView)
        _curveView->setNeedsDisplay();
}

void QVCurveEditorModule::show(WGViewModule* sender)
{
    QVProViewModule::show(sender);
    didBecomeVisible();
}

void QVCurveEditorModule::unhide(WGViewModule* sender)
{
    QVProViewModule::unhide(sender);
    didBecomeVisible();
}

void QVCurveEditorModule::didBecomeVisible()
{
    if (!isVisible())
        return;
    gShownEditor = this;
    QVSetCurveEditorLookup([]() -> QVCurveEditor* { return gShownEditor ? gShownEditor->controller() : nullptr; });
    attachDocument();
    const std::uint32_t held = _queuedNotificationFlags;
    _queuedNotificationFlags = 0;
    if (held)
        notify(held);
}

void QVCurveEditorModule::hide(WGViewModule* sender) { QVProViewModule::hide(sender); }

void QVCurveEditorModule::showChannelInCurveEditor(QVChannelBase* channel)
{
    // A curve channel, or the curve channels of a folder, join the current
    // set; anything else adds nothing. The editor is told in every case.
    std::vector<QVChannel*> current = _delegate->currentChannels();
    std::vector<QVChannel*> added;
    if (auto* leaf = dynamic_cast<QVChannel*>(channel); leaf && leaf->isSpline() && leaf->getCurve())
        added.push_back(leaf);
    else if (dynamic_cast<QVChannelFolder*>(channel))
        for (QVChannel* c : QVYtCurveEditorAppDelegate::animatableChannelsBelow(channel))
            added.push_back(c);
    for (QVChannel* c : added)
        if (std::find(current.begin(), current.end(), c) == current.end())
            current.push_back(c);
    _delegate->setCurrentChannels(current);
    if (!added.empty())
        selectCurveSetNamed("current");
    _delegate->postNotification(0x8);
}

bool QVCurveEditorModule::appendChannelToCurveSet(QVChannel* channel, QVCurveSet* set)
{
    return set && _controller->appendChannelToCurveSet(channel, set);
}

bool QVCurveEditorModule::appendFolderToCurveSet(const std::vector<QVChannel*>& channels, QVCurveSet* set)
{
    return set && _controller->appendChannelsToCurveSet(channels, set);
}

bool QVCurveEditorModule::selectCurveSetNamed(const std::string& name)
{
    std::uint32_t id = 0;
    if (name == "all")
        id = QVCurveEditorCtrlBase::kAllSetId;
    else if (name == "animated")
        id = QVCurveEditorCtrlBase::kAnimatedSetId;
    else if (name == "modified")
        id = QVCurveEditorCtrlBase::kModifiedSetId;
    else if (name == "current")
        id = QVCurveEditorCtrlBase::kCurrentSetId;
    else
        return false;
    if (_controller->curveSets().empty())
        _controller->setUp();
    _controller->setSelectedCurveSet(_controller->getCurveSetById(id));
    return true;
}
