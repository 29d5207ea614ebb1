#include <Talvex/UI/QVCanvasModule.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVModuleFillView.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVToolbarModule.h>

#include <cmtime/CMTimeHelpers.h>

namespace {
constexpr std::uint32_t kCurrentTimeChanged = 2;
constexpr std::uint32_t kEnableStateChanged = 0x8000;
constexpr std::uint32_t kRecordSwitchChanged = 0x100000;
}

QVCanvasModule::QVCanvasModule() : QVProViewModule("QVCanvas", "Canvas") {}

QVCanvasModule::~QVCanvasModule() = default;

ui::Color QVCanvasModule::qvCanvasBackgroundColor()
{
    return ContextSpecificAdditions::qvCanvasBackgroundColor();
}

void QVCanvasModule::setCurrentTime(const CMTime& time)
{
    QVDocument* document = qv_currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return;
    scene->setCurrentTime(time);
    document->postNotification(kCurrentTimeChanged);
    // The toolbar's time display follows.
    if (QVToolbarModule* toolbar = mainToolbar())
        toolbar->updateCurrentFrameTextField(CMTimeGetSeconds(scene->getCurrentTime()) /
                                             CMTimeGetSeconds(scene->getFrameDuration()));
}

QVAudioMasterTrack* QVCanvasModule::masterAudioTrack() const
{
    QVDocument* document = qv_currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return nullptr;
    auto master = scene->begin_t<QVAudioMasterTrack>();
    return master != scene->end_t<QVAudioMasterTrack>() ? *master : nullptr;
}

bool QVCanvasModule::isMuted(const QVAudioMasterTrack& track) { return !track.isEnabled(); }

void QVCanvasModule::setMuted(QVAudioMasterTrack& track, bool muted)
{
    if (muted)
        track.disable();
    else
        track.enable();
}

void QVCanvasModule::stopPause()
{
    if (_playing)
        pause(nullptr);
}

void QVCanvasModule::play(void*)
{
    _playing = true;
    if (QVDocument* document = qv_currentQVDocument(); document && document->getScene())
        document->getScene()->setFlag(kPlayingSceneFlag);
    if (QVToolbarModule* toolbar = mainToolbar())
        toolbar->updatePlayButton();
}

void QVCanvasModule::playFromStart(void* sender)
{
    QVDocument* document = qv_currentQVDocument();
    if (QVScene* scene = document ? document->getScene() : nullptr)
        setCurrentTime(scene->getPlayRange().start);
    play(sender);
}

void QVCanvasModule::pause(void*)
{
    _playing = false;
    if (QVDocument* document = qv_currentQVDocument(); document && document->getScene())
        document->getScene()->resetFlag(kPlayingSceneFlag);
    if (QVToolbarModule* toolbar = mainToolbar())
        toolbar->updatePlayButton();
}

void QVCanvasModule::goToStartControlAction(void* sender)
{
    stopPause();
    (void)sender;
    QVDocument* document = qv_currentQVDocument();
    if (QVScene* scene = document ? document->getScene() : nullptr)
        setCurrentTime(scene->getTimeRange().start);
}

void QVCanvasModule::loopSegmentedControlAction(void*)
{
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    prefs->setPlayMode(prefs->getPlayMode() == 1 ? 0 : 1);
    if (QVToolbarModule* toolbar = mainToolbar())
        toolbar->updateLoopButton();
}

void QVCanvasModule::muteSegmentedControlAction(void*)
{
    if (QVAudioMasterTrack* track = masterAudioTrack(); track && !track->isLocked()) {
        setMuted(*track, !isMuted(*track));
        if (QVDocument* document = qv_currentQVDocument())
            document->postNotification(kEnableStateChanged);
    }
}

void QVCanvasModule::recordControlAction(void*)
{
    QVDocument* document = qv_currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return;
    scene->getSettings().setAnimateFlag(!scene->getSettings().getAnimateFlag());
    document->postNotification(kRecordSwitchChanged);
    if (QVToolbarModule* toolbar = mainToolbar())
        toolbar->updateRecordButton();
}

QVToolbarModule* QVCanvasModule::mainToolbar() const
{
    auto* controller = dynamic_cast<QVProjectWindowController*>(windowController());
    return controller ? controller->mainToolbarModule() : nullptr;
}

std::shared_ptr<ui::View> QVCanvasModule::makeView()
{
    return std::make_shared<QVModuleFillView>(qvCanvasBackgroundColor());
}
