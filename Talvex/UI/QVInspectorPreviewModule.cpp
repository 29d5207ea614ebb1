/*
 * Draws and drives the header above the inspector's tabs: a 64 by 64 picture with a play button
 * over it, five text lines and the button that pins the inspector. setPreviewNode is the entry for
 * a new selection: it stops playback, removes the last preview controller, picks no picture, a
 * still or an animated controller, stores the node and then rewrites the text. Between selections
 * updatePreview only moves the picture to another time. The play button view keeps its own hover,
 * press and fade state and reports clicks to its owner, while the picture views hold a raw pointer
 * to it that has to be cleared before they are let go.
 */
#include <Talvex/UI/QVInspectorPreviewModule.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVAudioTrackBase.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVRenderNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVLibraryPreviewCtrl.h>
#include <Talvex/UI/QVTimecodeFormatter.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVUIComponentTable.h>

#include <paneline/QVUIComponents.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGTextField.h>

#include <runtime/FileSystem.h>
#include <runtime/MainLoop.h>

#include <ui/Painter.h>
#include <ui/Path.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

/// printf with one argument into a string.
template <class T>
std::string formatted(const std::string& format, T value)
{
    // Longer results are cut to 255 characters and a terminator. The format comes from the
    // localized strings, so each translation must hold one conversion that fits T, such as %d for
    // an int.
    char text[256];
    std::snprintf(text, sizeof text, format.c_str(), value);
    return text;
}

bool hasImageContent(const QVFootage& item) { return item.getLayers() > 0; }

std::string audioLine4(const QVFootage& item)
{
    // Track 0 is read below, so an item without audio tracks has to leave here; the empty text
    // blanks the line.
    if (item.getAudioTracks() <= 0)
        return "";
    char text[128];
    // The rate is turned from hertz to kilohertz: 44100 gives "44.10" followed by the localized
    // unit.
    std::snprintf(text, sizeof text, "%.2lf %s", item.getAudioSampleRate(0) / 1000.0, QVLocalizedUTF8("Media Info kHz").c_str());
    return text;
}

std::string audioLine5(const QVFootage& item)
{
    if (item.getAudioTracks() <= 0)
        return "";
    char text[128];
    // The length is that of the whole item, not of a track: 90 frames at 30 per second give "3.00"
    // and the unit.
    std::snprintf(text, sizeof text, "%.2lf %s", CMTimeGetSeconds(item.getDuration()),
                  QVLocalizedUTF8("Media Info seconds").c_str());
    return text;
}

} // namespace

QVPreviewModule::~QVPreviewModule() = default;

// --- QVPreviewPlayButtonView ----------------------------------------------------------------

QVPreviewPlayButtonView::QVPreviewPlayButtonView(const ui::Rect& frame) : WGImageView(frame) { _init(); }

// The timer's callback holds a bare this, so a fade still running has to end before the view goes.
QVPreviewPlayButtonView::~QVPreviewPlayButtonView() { stopAnimation(); }

void QVPreviewPlayButtonView::_init()
{
    // Entry and exit over the bounds, while the application is active,
    // following the visible rectangle.
    _trackingTag = addTrackingArea(bounds(), ui::kTrackMouseEnteredAndExited);
    resetMouseState();
    _playImageNormal = KWImageForResource("M_Library_PreviewPlayButton_Normal");
    _playImagePressed = KWImageForResource("M_Library_PreviewPlayButton_Pressed");
    _pauseImageNormal = KWImageForResource("M_Library_PreviewPauseButton_Normal");
    _pauseImagePressed = KWImageForResource("M_Library_PreviewPauseButton_Pressed");
}

void QVPreviewPlayButtonView::frameDidChange(const ui::Rect& old)
{
    WGImageView::frameDidChange(old);
    // The old area was made for the former bounds; without a new one the hover would go on
    // following the old size. _trackingTag names the one current area.
    removeTrackingArea(_trackingTag);
    _trackingTag = addTrackingArea(bounds(), ui::kTrackMouseEnteredAndExited);
}

void QVPreviewPlayButtonView::resetMouseState()
{
    // Zero opacity makes currentImage return null, so no icon is drawn until the pointer enters
    // and a fade begins.
    _playButtonOpacity = 0;
    _mouseDown = false;
    _mouseOver = false;
}

void QVPreviewPlayButtonView::setShowPauseButton(bool on)
{
    _showPauseButton = on;
    setNeedsDisplay();
}

void QVPreviewPlayButtonView::mouseDown(const ui::Event&)
{
    if (!playable())
        return;
    _mouseDown = true;
    setNeedsDisplay();
}

void QVPreviewPlayButtonView::mouseUp(const ui::Event&)
{
    if (!playable())
        return;
    // The view changes no playback state itself: the owner does, and calls back through
    // setShowPauseButton to swap the icon. _owner is used untested, so playable() must be false
    // while none is set.
    _owner->togglePreviewPlayback(this);
    _mouseDown = false;
    setNeedsDisplay();
}

void QVPreviewPlayButtonView::mouseEntered(const ui::Event&)
{
    if (!playable())
        return;
    _mouseOver = true;
    // Opacity is left as it is, so entering halfway through a fade-out turns it round from the
    // current value instead of jumping.
    stopAnimation();
    startAnimation();
}

void QVPreviewPlayButtonView::mouseExited(const ui::Event&)
{
    if (!playable())
        return;
    _mouseOver = false;
    stopAnimation();
    startAnimation();
}

void QVPreviewPlayButtonView::stopAnimation()
{
    if (!_animationTimer)
        return;
    // The null pointer left by the reset is what tells startAnimation that it may create a new
    // timer.
    _animationTimer->invalidate();
    _animationTimer.reset();
}

void QVPreviewPlayButtonView::startAnimation()
{
    if (!_animationTimer) {
        // Without a main loop there is no fade: the opacity keeps its value and the view is only
        // redrawn.
        if (rt::MainLoop* loop = rt::MainLoop::main()) {
            _animationTimer =
                rt::RunLoopTimer::create(kFadeInterval, true, [this](rt::RunLoopTimer&) { updatePlayButtonOpacity(); });
            loop->addTimer(_animationTimer, rt::kCommonModes);
        }
    }
    setNeedsDisplay();
}

void QVPreviewPlayButtonView::updatePlayButtonOpacity()
{
    // The direction is read from _mouseOver at each tick. Entering at 0 climbs by kFadeStep until
    // 1 is reached, leaving falls back the same way, and the timer stops at either end.
    _playButtonOpacity += _mouseOver ? kFadeStep : -kFadeStep;
    setNeedsDisplay();
    if (_playButtonOpacity >= 1 || _playButtonOpacity <= 0) {
        // Adding steps can overshoot or miss the limits by a rounding error. The clamp gives
        // exactly 0 or 1, and currentImage relies on the exact 0.
        _playButtonOpacity = std::clamp(_playButtonOpacity, 0.0, 1.0);
        stopAnimation();
    }
}

const ui::Image* QVPreviewPlayButtonView::currentImage() const
{
    // An exact comparison is enough here, because resetMouseState and the clamp at the end of a
    // fade both store a true 0.
    if (_playButtonOpacity == 0)
        return nullptr;
    if (_showPauseButton)
        return _mouseDown ? &_pauseImagePressed : &_pauseImageNormal;
    return _mouseDown ? &_playImagePressed : &_playImageNormal;
}

void QVPreviewPlayButtonView::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    WGImageView::draw(painter, dirty);
    const ui::Rect b = bounds();
    // With no owner or nothing selected the area gets a faint white wash, so the empty well can
    // still be seen.
    if (!_owner || !_owner->hasSelection()) {
        painter.setFillColor(ui::Color::white(1.0, 0.07));
        painter.fillRect(b);
    }
    // The frame; the line settings are put back afterwards.
    painter.save();
    painter.setStrokeColor(ui::Color::white(0.5, 1.0));
    painter.setLineWidth(2);
    painter.setLineCap(ui::LineCap::square);
    painter.setLineJoin(ui::LineJoin::bevel);
    painter.strokeRect(b);
    painter.restore();
    if (const ui::Image* image = currentImage(); image && !image->isNull()) {
        const ui::Size size = image->size();
        // The icon keeps its own size and is centred: 32 wide in bounds 64 wide, it starts 16 from
        // the left edge.
        const ui::Rect to(b.minX() + (b.width() - size.width) / 2, b.minY() + (b.height() - size.height) / 2, size.width,
                          size.height);
        painter.save();
        painter.setCompositeOp(ui::CompositeOp::sourceOver);
        painter.drawImage(*image, to, ui::Rect(), _playButtonOpacity);
        painter.restore();
    }
}

// --- QVSelectedObjectPreview -----------------------------------------------------------------

void QVSelectedObjectPreview::draw(ui::Painter& painter, const ui::Rect&)
{
    const ui::Rect b = bounds();
    painter.setStrokeColor(ui::Color::bytes(170, 170, 170));
    painter.setLineWidth(1);
    painter.strokeRect(b);
    // The fill comes before the picture, so it shows only where the picture leaves room; the grey
    // bezel style goes without it.
    if (imageFrameStyle() != FrameStyle::grayBezel && shouldDrawBackground()) {
        painter.setFillColor(ContextSpecificAdditions::qvImagePreviewBackgroundColor());
        painter.fillRect(b);
    }
    const ui::Image picture = image();
    if (picture.isNull())
        return;
    const ui::Size size = imageSize();
    // Centred by imageSize(): at 64 by 36 in bounds of 64 by 64 the picture starts at 0, 14.
    painter.drawImage(picture, ui::Rect((b.width() - size.width) / 2, (b.height() - size.height) / 2, size.width, size.height));
}

// --- QVInspectorPreviewModule ----------------------------------------------------------------

QVInspectorPreviewModule::QVInspectorPreviewModule() : QVProViewModule("QVInspectorPreviewModule") {}

QVInspectorPreviewModule::~QVInspectorPreviewModule()
{
    // The views are shared and may outlive this module. The controller goes first, which also
    // clears the play button from its picture; then the still's pointer to the button is cleared.
    removePreviewController();
    if (_pImagePreview)
        _pImagePreview->setPlayButtonView(nullptr);
}

std::shared_ptr<ui::View> QVInspectorPreviewModule::makeView()
{
    auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 300, kHeight));
    _pImagePreview = std::make_shared<QVSelectedObjectPreview>(ui::Rect(8, 6, 64, 64));
    // It has the same frame as the picture and is added after it, so it lies on top and gets the
    // mouse.
    _playButtonView = std::make_shared<QVPreviewPlayButtonView>(ui::Rect(8, 6, 64, 64));
    // Makes one read-only text line in the column right of the picture and keeps it alive through
    // both the view and the member it is assigned to.
    auto field = [&](double y, double h) {
        auto f = std::make_shared<WGTextField>(ui::Rect(80, y, 180, h));
        f->setEditable(false);
        view->addSubview(f);
        return f;
    };
    _pNameTextField = field(4, 16);
    _pTypeTextField = field(22, 12);
    _pDepthTextField = field(34, 12);
    _pSizeTextField = field(46, 12);
    _pDurationTextField = field(58, 12);
    _pButton = std::make_shared<WGButton>(ui::Rect(230, 50, 60, 20));
    _pButton->setTitle("Apply");
    _pLockedButton = std::make_shared<WGButton>(ui::Rect(268, 4, 24, 24));
    view->addSubview(_pImagePreview);
    view->addSubview(_playButtonView);
    view->addSubview(_pButton);
    view->addSubview(_pLockedButton);
    // Has to come last, as it uses the buttons and pictures made above without testing them.
    viewDidLoad();
    return view;
}

void QVInspectorPreviewModule::viewDidLoad()
{
    _pLockedButton->setButtonType(WGButton::Type::toggle);
    // The unpinned image, and the pinned one while the state is on.
    _pLockedButton->setImage(KWImageForResource("M_Inspector_Unpinned"));
    _pLockedButton->setBordered(false);
    _pLockedButton->setState(WGButton::kOffState);
    // A toggle button flips its own state on a click; toggleInspectorLock ends by setting it again
    // from the inspector's real lock state.
    _pLockedButton->setAction([this](WGButton& sender) { toggleInspectorLock(&sender); });
    _playButtonView->setOwner(this);
    // The still stays hidden until setPreviewNode is given a node that is drawn as a still.
    _pImagePreview->setHidden(true);
    _pImagePreview->setPlayButtonView(_playButtonView.get());
}

void QVInspectorPreviewModule::removeApplyButton()
{
    // Makes the view first if need be. Otherwise there would be no button to remove yet, and
    // makeView would add it later. A second call finds a null pointer and does nothing.
    view();
    if (_pButton)
        _pButton->removeFromSuperview();
    _pButton.reset();
}

void QVInspectorPreviewModule::setInspectorController(QVInspectorModule* inspector)
{
    // The inspector is not owned. Null is allowed: the lock button then keeps its look and its
    // clicks do nothing.
    _pInspectorController = inspector;
    updateInspectorLock();
}

void QVInspectorPreviewModule::updateInspectorLock()
{
    view();
    if (_pLockedButton && _pInspectorController) {
        const bool locked = _pInspectorController->isInspectorLocked();
        _pLockedButton->setState(locked ? WGButton::kOnState : WGButton::kOffState);
        _pLockedButton->setImage(KWImageForResource(locked ? "M_Inspector_Pinned" : "M_Inspector_Unpinned"));
    }
}

void QVInspectorPreviewModule::toggleInspectorLock(void*)
{
    if (!_pInspectorController)
        return;
    // The choice rests on the inspector's lock, not on the button's state, which the click may
    // already have changed.
    if (_pInspectorController->isInspectorLocked()) {
        _pInspectorController->unlockInspector();
    } else {
        _pInspectorController->lockInspector();
    }
    // Nothing shown: nothing to lock to, the button goes back off.
    updateInspectorLock();
}

void QVInspectorPreviewModule::setPreviewNode(QVRenderNode* node, bool multipleSelection)
{
    view();
    // Must come before the controller is removed, because togglePlay passes the stop on to it. It
    // also brings the play icon back for the new node.
    if (_isPlaying)
        togglePlay(nullptr);
    removePreviewController();
    auto* sceneNode = dynamic_cast<QVSceneNode*>(node);
    // An audio track is treated like no node at all: no picture, and the null stored below makes
    // updateText write the nothing or multiple selected text.
    if (!node || dynamic_cast<QVAudioTrackBase*>(node)) {
        _pImagePreview->display(nullptr);
        _pImagePreview->setHidden(true);
        node = nullptr;
    } else if (sceneNode) {
        // The animated preview, when its component is registered; without
        // one the node has no picture, only its name.
        _pImagePreview->display(nullptr);
        _pImagePreview->setHidden(true);
        installPreviewController(node, *sceneNode);
    } else {
        _pImagePreview->setHidden(false);
        _pImagePreview->display(node);
    }
    // Its wash depends on the owner's hasSelection(), which may change with the node.
    _playButtonView->setNeedsDisplay();
    // Stored before updateText, which reads it. The pointer is not owned and updatePreview goes on
    // using it, so the node must live until another one, or null, is set.
    _pPreviewNode = node;
    updateText(multipleSelection);
}

void QVInspectorPreviewModule::installPreviewController(QVRenderNode* node, QVSceneNode& sceneNode)
{
    const QVUIComponents& registry = _registry ? *_registry : QVUIComponents::getInstance();
    // The row is taken by its position, so this line depends on the order of the component table.
    const KWUUID previewID = QVCoreUIComponentRows()[108].classID;
    auto* component = registry.findByClassID<QVLibraryPreviewComponent>(previewID);
    // Both early returns leave _pImagePreviewCtrl null, which the other methods take to mean that
    // there is no animated preview.
    if (!component)
        return;
    std::unique_ptr<QVUIObject> made = component->create(node, sceneNode.getScene());
    auto* controller = dynamic_cast<QVLibraryPreviewCtrl*>(made.get());
    if (!controller)
        return;
    // Until here made owned the object and would have destroyed one of the wrong type. It lets go
    // before the member takes over, so there is one owner at a time.
    made.release();
    _pImagePreviewCtrl.reset(controller);
    controller->setSceneNodeID(sceneNode.getInstanceID());
    controller->setShouldDeleteDocument(false);
    // Below the play button, in the still's place.
    const std::shared_ptr<ui::View> preview = controller->view();
    // Taking the button out and adding it again after the preview puts it in front; adding the
    // preview alone would cover it. The member keeps it alive in between.
    _playButtonView->removeFromSuperview();
    view()->addSubview(preview);
    view()->addSubview(_playButtonView);
    // Sent once the preview is in the view tree; removePreviewController sends the matching
    // viewWillBeRemoved.
    controller->viewWasInstalled();
    if (auto* animated = dynamic_cast<QVLibraryNodePreviewCtrl*>(controller)) {
        if (QVImagePreview* well = animated->imagePreview().get()) {
            well->setPlayButtonView(_playButtonView.get());
            well->setShouldDrawBackground(_pImagePreview->shouldDrawBackground());
        }
        preview->setFrame(_pImagePreview->frame());
        // The new frame: the picture is rendered for it.
        animated->previewDidResize();
    } else {
        preview->setFrame(_pImagePreview->frame());
    }
}

void QVInspectorPreviewModule::removePreviewController()
{
    if (!_pImagePreviewCtrl)
        return;
    // Undoes the installation in reverse: the controller is told while its view is still in place,
    // its picture drops the play button, the view leaves the tree, and only then is the controller
    // destroyed.
    _pImagePreviewCtrl->viewWillBeRemoved();
    if (auto* animated = dynamic_cast<QVLibraryNodePreviewCtrl*>(_pImagePreviewCtrl.get()))
        if (QVImagePreview* well = animated->imagePreview().get())
            well->setPlayButtonView(nullptr);
    // Asking hasView() first avoids creating a view just to remove it.
    if (_pImagePreviewCtrl->hasView())
        _pImagePreviewCtrl->view()->removeFromSuperview();
    _pImagePreviewCtrl.reset();
}

void QVInspectorPreviewModule::updatePreview(const CMTime& time)
{
    // The animated preview renders the node at the time when it is not
    // playing; the still shows the node as it is at that time.
    if (_pImagePreviewCtrl)
        _pImagePreviewCtrl->updateAtTime(time);
    else if (_pPreviewNode && _pImagePreview && !_pImagePreview->isHidden())
        _pImagePreview->display(_pPreviewNode, &time);
}

void QVInspectorPreviewModule::togglePlay(void* sender)
{
    // The flag is kept here and not read back from the controller, so the pause icon follows it
    // even when no controller is installed.
    _isPlaying = !_isPlaying;
    if (_pImagePreviewCtrl)
        _pImagePreviewCtrl->togglePlay(sender);
    if (_playButtonView)
        _playButtonView->setShowPauseButton(_isPlaying);
}

void QVInspectorPreviewModule::updateText(bool multipleSelection)
{
    view();
    // The name line uses the header font for a node and the italic one for the placeholder text.
    const auto attributes = _pPreviewNode ? ContextSpecificAdditions::headerTextAttributes()
                                          : ContextSpecificAdditions::italicizedLabelTextAttributes();
    _pNameTextField->setFont(attributes.textAttributes().font);
    WGTextField* lines[] = {_pTypeTextField.get(), _pDepthTextField.get(), _pSizeTextField.get(),
                            _pDurationTextField.get()};
    auto* sceneNode = dynamic_cast<QVSceneNode*>(_pPreviewNode);
    // Footage fills all five lines and returns; everything else blanks the lower four, so nothing
    // stays from the last selection.
    if (auto* item = dynamic_cast<QVFootage*>(_pPreviewNode)) {
        _pNameTextField->setStringValue(getDescriptionLine1(*item));
        _pTypeTextField->setStringValue(getDescriptionLine2(*item));
        _pDepthTextField->setStringValue(getDescriptionLine3(*item));
        _pSizeTextField->setStringValue(getDescriptionLine4(*item));
        _pDurationTextField->setStringValue(getDescriptionLine5(*item));
        return;
    }
    for (WGTextField* line : lines)
        line->setStringValue("");
    if (sceneNode)
        _pNameTextField->setStringValue(sceneNode->getName().toUTF8());
    else
        _pNameTextField->setStringValue(
            QVLocalizedUTF8(multipleSelection ? "Inspector Multiple Selected" : "Inspector Nothing Selected"));
}

std::string QVInspectorPreviewModule::getDescriptionLine1(const QVFootage& item)
{
    // The name shown by the file system is preferred; an item without a path, or a path without
    // such a name, falls back to its short file name.
    const std::string path = item.getFilename().toUTF8();
    if (!path.empty()) {
        const std::string shown = rt::FileSystem::displayName(path);
        if (!shown.empty())
            return shown;
    }
    return item.getShortFilename().toUTF8();
}

std::string QVInspectorPreviewModule::getDescriptionLine2(const QVFootage& item) { return item.getKindName().toUTF8(); }

std::string QVInspectorPreviewModule::getDescriptionLine3(const QVFootage& item)
{
    if (hasImageContent(item))
        return item.getDepthName().toUTF8();
    if (item.getAudioTracks() <= 0)
        return "";
    // Bytes become bits: 2 bytes per sample and 2 channels put 16 into the stereo format, while 6
    // channels take the multi-channel one.
    const int bits = static_cast<int>(item.getAudioBytesPerSample(0) * 8);
    const std::uint32_t channels = item.getAudioChannels(0);
    const char* key = channels == 1   ? "Media Info Sample Size Mono"
                      : channels == 2 ? "Media Info Sample Size Stereo"
                                      : "Media Info Sample Size Multi-channel";
    return formatted(QVLocalizedUTF8(key), bits);
}

std::string QVInspectorPreviewModule::getDescriptionLine4(const QVFootage& item)
{
    // Both sizes must be non-zero, giving for example "1920 x 1080". Otherwise the line falls back
    // to the sample rate, or stays empty without audio.
    if (hasImageContent(item) && item.getDisplayWidth() && item.getDisplayHeight()) {
        char text[64];
        std::snprintf(text, sizeof text, "%d x %d", static_cast<int>(item.getDisplayWidth()),
                      static_cast<int>(item.getDisplayHeight()));
        return text;
    }
    return audioLine4(item);
}

std::string QVInspectorPreviewModule::getDescriptionLine5(const QVFootage& item)
{
    // A single frame has no running time to show, so a still image goes on to audioLine5, which is
    // empty without audio tracks.
    if (hasImageContent(item) && item.getFrames() > 1) {
        QVTimecodeFormatter formatter;
        formatter.setIsDuration(true);
        formatter.setFrameRate(item.getUserFrameRate(), false);
        const std::string frames =
            formatter.stringForObjectValue(static_cast<double>(item.getFrames())).value_or(std::string());
        char text[256];
        // %g drops trailing zeros: a rate of 25 prints as "25" and 29.97 as "29.97". If the
        // formatter gives no value, the part before the @ is empty.
        std::snprintf(text, sizeof text, "%s @ %g %s", frames.c_str(), item.getUserFrameRate(),
                      QVLocalizedUTF8("Media Info fps").c_str());
        return text;
    }
    return audioLine5(item);
}
