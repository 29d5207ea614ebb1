/*
 * Runs the Audio behaviour's graph row: play button, graph, gutters, value bar and analysis
 * progress. The constructor loads the views through a registered builder and gives the graph views
 * the behaviour's ID and document. Afterwards notify drives the row, its flag bits leading to the
 * progress display, an outdated graph or a changed play state. _isPlaying decides what a click
 * does, and the button is made to follow it. The destructor detaches the views again, as they are
 * shared objects.
 */
#include "QVAudioBHGraphController.h"

#include "QVAudioBHGraphGutterH.h"
#include "QVAudioBHGraphGutterV.h"
#include "QVAudioBHGraphValueBar.h"
#include "QVAudioBHGraphView.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Behaviors/QVAudioBehavior.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/KWImageForResource.h>

#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelEnum.h>

#include <runtime/DocumentController.h>
#include <runtime/Log.h>

#include <ui/NibRegistry.h>
#include <ui/View.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGProgressIndicator.h>
#include <widgetry/WGTextField.h>

#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>

namespace {

// The row's layout (the view is flipped; the graph's own views are not).
constexpr double kAudioGraphRowWidth = 236;
constexpr double kAudioGraphRowHeight = 124;

void audioGraphRegisterNib()
{
    // The builder is registered under its name once; later rows find it there, and each load runs
    // it on the controller being constructed.
    if (ui::NibRegistry::contains(QVAudioBHGraphController::kNib))
        return;
    ui::NibRegistry::registerBuilder<QVAudioBHGraphController>(
        QVAudioBHGraphController::kNib, [](QVAudioBHGraphController& owner) {
            // The graph ends at x = 24 + 188 = 212 and y = 4 + 72 = 76, so each gutter starts 2
            // points beyond it, at 214 and 78. The horizontal gutter and value bar repeat the
            // graph's x and width so that they line up; moving or resizing the graph means
            // changing them too.
            owner._pNibView = std::make_shared<ui::View>(ui::Rect(0, 0, kAudioGraphRowWidth, kAudioGraphRowHeight));
            owner._playButton = std::make_shared<WGButton>(ui::Rect(0, 4, 20, 20));
            owner._graphView = std::make_shared<QVAudioBHGraphView>(ui::Rect(24, 4, 188, 72));
            owner._gutterV = std::make_shared<QVAudioBHGraphGutterV>(ui::Rect(214, 4, 8, 72));
            owner._gutterH = std::make_shared<QVAudioBHGraphGutterH>(ui::Rect(24, 78, 188, 8));
            owner._valueBar = std::make_shared<QVAudioBHGraphValueBar>(ui::Rect(24, 90, 188, 8));
            owner._progress = std::make_shared<WGProgressIndicator>(ui::Rect(24, 102, 16, 16));
            owner._progressTF = std::make_shared<WGTextField>(ui::Rect(44, 102, 168, 16));
            for (const std::shared_ptr<ui::View>& view :
                 {std::shared_ptr<ui::View>(owner._playButton), std::shared_ptr<ui::View>(owner._graphView),
                  std::shared_ptr<ui::View>(owner._gutterV), std::shared_ptr<ui::View>(owner._gutterH),
                  std::shared_ptr<ui::View>(owner._valueBar), std::shared_ptr<ui::View>(owner._progress),
                  std::shared_ptr<ui::View>(owner._progressTF)})
                owner._pNibView->addSubview(view);
        });
}

/// The application's last open document plays back.
bool audioGraphProjectPlaying()
{
    auto* document = dynamic_cast<QVObjCDocument*>(rt::DocumentController::shared().lastDocument());
    return document && document->isPlayBack();
}

} // namespace

QVAudioBHGraphController::QVAudioBHGraphController(QVChannelBase* folder, YNBuildContext* context)
    : QVViewController(folder, context)
{
    // A null folder, or one that belongs to another kind of object, leaves the behaviour and scene
    // null and the ID 0; the methods below test for that.
    _pBehavior = folder ? dynamic_cast<QVAudioBehavior*>(folder->getObjectManipulator()) : nullptr;
    _pScene = _pBehavior ? _pBehavior->getOwnerScene() : nullptr;
    _behaviorID = _pBehavior ? _pBehavior->getObjectID() : 0;
    // document() works from _pScene, so the scene has to be set before this call.
    QVDocument* doc = document();
    // The view is cleared first so that a failed load leaves the row without one. The child views
    // may then be null too, which is why later methods test each before use.
    setView(nullptr);
    audioGraphRegisterNib();
    if (!ui::NibRegistry::load(kNib, *this) || !_pNibView) {
        rt::Log::error(std::string("Unable to load nib: ") + kNib);
        return;
    }
    setView(_pNibView);
    encloseViewInBox();
    setMinWidth(150);

    const std::uint32_t id = _behaviorID;
    const bool hud = context && context->isHUD();
    _graphView->setBehaviorID(id);
    _graphView->setDocument(doc);
    _graphView->setCurrTime(_pScene ? _pScene->getCurrentTime() : kCMTimeZero);
    _graphView->setIsHUD(hud);
    _gutterV->setBehaviorID(id);
    _gutterV->setDocument(doc);
    _gutterV->setIsHUD(hud);
    _gutterH->setBehaviorID(id);
    _gutterH->setDocument(doc);
    _gutterH->setIsHUD(hud);
    _valueBar->setBehaviorID(id);
    _valueBar->setDocument(doc);
    _valueBar->setIsHUD(hud);

    // The spinner draws nothing while it is stopped; the text shows only
    // while the analysis runs.
    _progressTF->setHidden(true);
    _progressTF->setEditable(false);
    _progressTF->setHUDLook(hud);

    _playButton->setButtonType(WGButton::Type::toggle);
    _playButton->setBordered(false);
    setPlayButtonState(WGButton::kOffState);
    _playButton->setAction([this](WGButton&) {
        // The click has moved the button on already; the play state decides.
        setPlayButtonState(_isPlaying ? WGButton::kOnState : WGButton::kOffState);
        // play or stop sets the button's final state. For a click while stopped, the button is
        // first put back to off, then play turns it on.
        togglePlay();
    });
}

QVAudioBHGraphController::~QVAudioBHGraphController()
{
    // Looked up again: the behaviour may have gone before its row.
    auto* behavior = _pScene && _behaviorID ? dynamic_cast<QVAudioBehavior*>(_pScene->getObject(_behaviorID)) : nullptr;
    // If the ID no longer leads to a behaviour, there is no mixer to delete and only the views are
    // detached.
    if (behavior)
        behavior->deletePlaybackMixer();
    if (_graphView) {
        _graphView->setBehaviorID(0);
        _graphView->setDocument(nullptr);
    }
    // With ID 0 and no document, findBehavior answers null, so a gutter or value bar that someone
    // still holds finds nothing to show.
    if (_gutterV) {
        _gutterV->setBehaviorID(0);
        _gutterV->setDocument(nullptr);
    }
    if (_gutterH) {
        _gutterH->setBehaviorID(0);
        _gutterH->setDocument(nullptr);
    }
    if (_valueBar) {
        _valueBar->setBehaviorID(0);
        _valueBar->setDocument(nullptr);
    }
    // The action captures this controller, so it is removed in case the shared button lives
    // longer.
    if (_playButton)
        _playButton->setAction(nullptr);
}

bool QVAudioBHGraphController::isKindOfClass(const std::string& name) const
{
    return name == "QVAudioBHGraphController" || QVViewController::isKindOfClass(name);
}

QVDocument* QVAudioBHGraphController::document() const { return _pScene ? _pScene->getDocument() : nullptr; }

void QVAudioBHGraphController::setPlayButtonState(int state)
{
    if (!_playButton)
        return;
    _playButton->setState(state);
    // The picture shows what a click will do, not the present state: pause while playing, play
    // while stopped.
    _playButton->setImage(KWImageForResource(state == WGButton::kOnState ? "M_TransportControls_Pause"
                                                                         : "M_TransportControls_Play"));
}

void QVAudioBHGraphController::update()
{
    if (_graphView)
        _graphView->update();
    if (_gutterH)
        _gutterH->update();
    if (_gutterV)
        _gutterV->update();
    if (_valueBar)
        _valueBar->update();
}

void QVAudioBHGraphController::startProgress()
{
    if (_progressTF)
        _progressTF->setHidden(false);
    if (_progress)
        _progress->startAnimation(this);
    // updateProgress compares this flag with the behaviour's running state, so the spinner is
    // started once per analysis and not on every notice.
    _isSpinning = true;
}

void QVAudioBHGraphController::stopProgress()
{
    if (_progressTF)
        _progressTF->setHidden(true);
    if (_progress)
        _progress->stopAnimation(this);
    _isSpinning = false;
}

std::string QVAudioBHGraphController::progressText(double percent)
{
    // The table's format holds one floating-point field and "%%"; nothing
    // else in it is interpreted.
    const std::string format = QVLocalizedString(KWString("Audio Behavior Progress")).toUTF8();
    std::string out;
    bool filled = false;
    // For the format "%.1f%%" and a percent of 42, the first '%' reads precision 1 and the letter
    // f and writes 42.0, with the locale's decimal mark; the "%%" then adds a single '%'.
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A '%' at the very end has nothing after it to read and is copied like any other
        // character.
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        // −1 means that no precision was given. A dot without digits gives 0, as in printf.
        int precision = -1;
        if (j < format.size() && format[j] == '.') {
            precision = 0;
            for (++j; j < format.size() && format[j] >= '0' && format[j] <= '9'; ++j)
                precision = precision * 10 + (format[j] - '0');
        }
        // Only the first field takes the number; a second one is copied as text.
        if (!filled && j < format.size() && (format[j] == 'f' || format[j] == 'g')) {
            std::ostringstream number;
            try {
                number.imbue(std::locale(""));
            } catch (const std::exception&) {
                // An unknown user locale: the classic one.
            }
            number.setf(std::ios::fixed, std::ios::floatfield);
            // Without a precision, f shows six decimals and g none, so 42 becomes 42.000000 or 42.
            number.precision(precision < 0 ? (format[j] == 'f' ? 6 : 0) : precision);
            number << percent;
            out += number.str();
            filled = true;
            // This leaves i on the conversion letter, and the loop's own step moves past it.
            i = j;
            continue;
        }
        // Anything not understood, such as a width or another letter, lands here: the '%' is
        // copied and the characters after it follow as plain text.
        out += format[i];
    }
    return out;
}

void QVAudioBHGraphController::updateProgress()
{
    if (!_pBehavior)
        return;
    const bool running = _pBehavior->isAnalysisRunning();
    // The end of an analysis is handled first and returns, so the bar keeps its last value until
    // the next run.
    if (_isSpinning && !running) {
        stopProgress();
        return;
    }
    if (!_isSpinning && running)
        startProgress();
    const double total = CMTimeGetSeconds(_pBehavior->getAnalysisLength());
    const double done = CMTimeGetSeconds(_pBehavior->getAnalysisLengthDone());
    // A total of zero, or one that is not a number, fails the test and gives 0 instead of a
    // division. With 30 of 120 seconds done the result is 25.
    const double percent = total > 0 ? 100.0 * done / total : 0.0;
    // The text is formatted again only when the value has changed.
    if (_progress && percent != _progress->doubleValue()) {
        _progress->setDoubleValue(percent);
        if (_progressTF)
            _progressTF->setStringValue(progressText(percent));
    }
}

void QVAudioBHGraphController::play()
{
    if (_isPlaying)
        return;
    // Audio starts before the flag is set. A later 0x2000 notice then finds _isPlaying true and
    // leaves the button alone.
    playAudio();
    setPlayButtonState(WGButton::kOnState);
    _isPlaying = true;
}

void QVAudioBHGraphController::stop()
{
    if (!_isPlaying)
        return;
    stopAudio();
    setPlayButtonState(WGButton::kOffState);
    _isPlaying = false;
}

void QVAudioBHGraphController::togglePlay()
{
    if (_isPlaying)
        stop();
    else
        play();
}

void QVAudioBHGraphController::playAudio()
{
    if (!_pBehavior)
        return;
    // Playback of the last open document is stopped before the behaviour's own audio begins.
    if (auto* last = dynamic_cast<QVObjCDocument*>(rt::DocumentController::shared().lastDocument()))
        last->stopPlayBack();
    _pBehavior->playAudio();
}

void QVAudioBHGraphController::stopAudio()
{
    if (_pBehavior)
        _pBehavior->stopAudio(true);
}

void QVAudioBHGraphController::notify(std::uint32_t flags)
{
    QVViewController::notify(flags);
    if (!_pBehavior)
        return;
    // Each bit is tested by itself, so one call can do several things: flags 0x2008 checks the
    // channels and also shows the playback time.
    if (flags & 0x2000000)
        updateProgress();
    if (flags & 0x8) {
        QVDocument* doc = document();
        QVNotificationManager* manager = doc ? doc->getNotificationManager() : nullptr;
        // Only these four channels make the graph outdated here; a change to another channel
        // leaves it as it is.
        if (manager && _graphView &&
            (manager->wasChannelModified(&_pBehavior->getSourceChannel()) ||
             manager->wasChannelModified(&_pBehavior->getGraphRangeChannel()) ||
             manager->wasChannelModified(&_pBehavior->getChannelChannel()) ||
             manager->wasChannelModified(&_pBehavior->getPeaksChannel())))
            _graphView->setOutOfDate();
    }
    if ((flags & 0x1000) && _graphView)
        _graphView->setOutOfDate();
    if (flags & 0x2000) {
        // Playback is already running when this notice comes, so the row only takes over the
        // state. Calling play() here would start the audio again.
        if (!_isPlaying) {
            setPlayButtonState(WGButton::kOnState);
            _isPlaying = true;
        }
        if (_graphView) {
            _graphView->setCurrTime(_pBehavior->getPlaybackTime());
            _graphView->update();
        }
    }
    if (flags & 0x4000) {
        if (_isPlaying) {
            setPlayButtonState(WGButton::kOffState);
            _isPlaying = false;
        }
        // Once playback has stopped, the graph goes back from the playback time to the scene's
        // current time.
        if (_graphView && _pScene) {
            _graphView->setCurrTime(_pScene->getCurrentTime());
            _graphView->update();
        }
    }
    // While the project plays, this bit leaves the graph's time alone; the 0x2 bit below sets it
    // regardless.
    if ((flags & 0x1) && _graphView && _pScene && !audioGraphProjectPlaying())
        _graphView->setCurrTime(_pScene->getCurrentTime());
    if ((flags & 0x2) && _graphView && _pScene)
        _graphView->setCurrTime(_pScene->getCurrentTime());
}
