/*
 * Decides which audio object's waveform belongs behind the curves, holding object identifiers and
 * hashes instead of pointers and looking the objects up in the scene on each call.
 * resetCurrAudioTrack() derives the shown identifier from the selection and menuSetTrackID()
 * overrides it; the getters and the menu's check marks read it back. The change tests store what
 * they saw, so asking uses up the change. A menu choice passes through performMenuItem() to the
 * controller. Scrubbing runs beside this on a mixer tied to the current document.
 */
#include <Talvex/UI/QVYtCurveEditorAudioDelegate.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVUtilities.h>
#include <Talvex/Audio/QVAudioMixer.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVNBAudioPrefetchJob.h>
#include <Talvex/UI/QVYtCurveEditorCtrl.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWHashWriteStream.h>
#include <nimbrel/core/NBRef.h>
#include <pictora/RSNBRenderQueue.h>
#include <ui/Menu.h>

namespace {

/// The time-independent state hash of an object (zero without one).
KWHash128 staticHashOfObject(QVObjectManipulator* object)
{
    // The zero hash stands for a missing object, so one that appears or goes away shows up as a
    // changed hash in the tests below.
    if (!object)
        return KWHash128();
    KWHashWriteStream stream;
    stream.reset();
    QVObjectList visited;
    return object->getStaticHash(stream, visited);
}

constexpr const char* kCurveAudioTrackCommand = "menuSetTrackID:";
constexpr const char* kCurveAudioHideCommand = "hideAudio:";

} // namespace

QVYtCurveEditorAudioDelegate::QVYtCurveEditorAudioDelegate(QVDocument* document, QVYtCurveEditorCtrl* controller)
    : _document(document), _controller(controller)
{
}

QVYtCurveEditorAudioDelegate::~QVYtCurveEditorAudioDelegate() = default;

void QVYtCurveEditorAudioDelegate::setDocument(QVDocument* document)
{
    if (document == _document)
        return;
    // The scrub is stopped while the mixer still exists; after the reset, stopScrub() would find
    // no mixer and do nothing.
    stopScrub();
    _audioMixer.reset();
    _document = document;
    _audioMasterId = _audioLayerId = _currAudioTrackId = 0;
    _masterNodeHash = _audioLayerHash = _currAudioTrackHash = KWHash128();
}

QVScene* QVYtCurveEditorAudioDelegate::scene() const { return _document ? _document->getScene() : nullptr; }

QVAudioLayer* QVYtCurveEditorAudioDelegate::audioLayer() const
{
    QVScene* s = scene();
    if (!s)
        return nullptr;
    auto it = s->begin_t<QVAudioLayer>();
    return it != s->end_t<QVAudioLayer>() ? *it : nullptr;
}

// --- Change tests -----------------------------------------------------------------------------

bool QVYtCurveEditorAudioDelegate::audioMasterHasChanged()
{
    QVAudioMasterTrack* master = nullptr;
    if (QVScene* s = scene()) {
        auto it = s->begin_t<QVAudioMasterTrack>();
        if (it != s->end_t<QVAudioMasterTrack>())
            master = *it;
    }
    const std::uint32_t id = master ? master->getObjectID() : 0;
    const KWHash128 hash = staticHashOfObject(master);
    // The comparison is taken before the identifier is overwritten, since both identifier and hash
    // are stored on the way out. If the master goes from 7 to 9 with an equal hash, this call
    // stores 9 and returns true, and the next returns false.
    const bool changed = id != _audioMasterId;
    _audioMasterId = id;
    if (hash != _masterNodeHash) {
        _masterNodeHash = hash;
        return true;
    }
    return changed;
}

bool QVYtCurveEditorAudioDelegate::audioLayerHasChanged()
{
    QVAudioLayer* layer = audioLayer();
    const std::uint32_t id = layer ? layer->getObjectID() : 0;
    const KWHash128 hash = staticHashOfObject(layer);
    const bool changed = id != _audioLayerId;
    _audioLayerId = id;
    if (hash != _audioLayerHash) {
        _audioLayerHash = hash;
        return true;
    }
    return changed;
}

bool QVYtCurveEditorAudioDelegate::trackHasChanged()
{
    // The hash stays zero when the shown object is not a track, so going from a track with footage
    // to the master reports one change.
    KWHash128 hash;
    if (QVAudioTrack* track = getCurrTrack()) {
        QVFootage* footage = track->getFootage();
        // Leaving here keeps the last stored hash: going from a track with footage to one without
        // and back again reports nothing either way.
        if (!footage)
            return false;
        hash = staticHashOfObject(footage);
    }
    // The track's identifier plays no part, so switching between two tracks whose footage hashes
    // alike counts as no change.
    if (hash == _currAudioTrackHash)
        return false;
    _currAudioTrackHash = hash;
    return true;
}

// --- The shown track --------------------------------------------------------------------------

void QVYtCurveEditorAudioDelegate::resetCurrAudioTrack(bool preferMaster)
{
    // Cleared before the early returns: without a scene or layer no master is remembered, while
    // _currAudioTrackId keeps its value.
    _audioMasterId = 0;
    QVScene* s = scene();
    if (!s)
        return;
    QVAudioLayer* layer = nullptr;
    // The cast is assigned on each pass, so layer is null again after a node of another type and
    // survives the loop only through the break.
    for (QVSceneNode* node : s->getRootNodes())
        if ((layer = dynamic_cast<QVAudioLayer*>(node)))
            break;
    if (!layer)
        return;
    int selected = 0;
    for (auto it = layer->begin_descendants(); it != layer->end_descendants(); ++it) {
        QVSceneNode* member = *it;
        if (!member)
            continue;
        if (dynamic_cast<QVAudioMasterTrack*>(member))
            _audioMasterId = member->getObjectID();
        if (member->isSelected()) {
            ++selected;
            if (selected == 1) {
                _currAudioTrackId = member->getObjectID();
            } else {
                // A second selected member clears the choice and further ones leave it at 0. The
                // walk may stop early only once the master is known: with tracks 4 and 5 selected
                // and the master after them, it has to go on.
                _currAudioTrackId = 0;
                if (_audioMasterId != 0)
                    break;
            }
        }
    }
    // With preferMaster the selection counts only if the layer has no master. With nothing
    // selected and no master, the previous identifier stays.
    if (!preferMaster && selected > 0)
        return;
    if (_audioMasterId != 0)
        _currAudioTrackId = _audioMasterId;
}

QVAudioMasterTrack* QVYtCurveEditorAudioDelegate::getMasterTrack() const
{
    QVScene* s = scene();
    return s && _audioMasterId ? dynamic_cast<QVAudioMasterTrack*>(s->getNode(_audioMasterId)) : nullptr;
}

QVObjectManipulator* QVYtCurveEditorAudioDelegate::getCurrAudioObjManip() const
{
    QVScene* s = scene();
    return s && _currAudioTrackId ? s->getObject(_currAudioTrackId) : nullptr;
}

QVSceneNode* QVYtCurveEditorAudioDelegate::getCurrAudioNode() const
{
    QVScene* s = scene();
    return s && _currAudioTrackId ? s->getNode(_currAudioTrackId) : nullptr;
}

std::uint32_t QVYtCurveEditorAudioDelegate::getCurrTrackID() const
{
    return dynamic_cast<QVAudioTrack*>(getCurrAudioNode()) ? _currAudioTrackId : 0;
}

QVAudioTrack* QVYtCurveEditorAudioDelegate::getCurrTrack() const
{
    return dynamic_cast<QVAudioTrack*>(getCurrAudioNode());
}

QVAudioMasterTrack* QVYtCurveEditorAudioDelegate::getCurrMaster() const
{
    return dynamic_cast<QVAudioMasterTrack*>(getCurrAudioNode());
}

// --- Scrubbing ----------------------------------------------------------------------------------

void QVYtCurveEditorAudioDelegate::postAudioPrefetchInstruction(const CMTime& time)
{
    QVScene* s = scene();
    if (!s)
        return;
    const CMTime sampleTime =
        QVAudioSampleTimeFromFrameTime(time, static_cast<float>(s->getSettings().audioSampleRate));
    NBRef<QVNBAudioPrefetchJob> job(new QVNBAudioPrefetchJob(sampleTime, s, 0));
    RSNBRenderQueue::EnqueueUserJob(job.get(), RSNBRenderQueue::_audioQueueID);
}

void QVYtCurveEditorAudioDelegate::scrub()
{
    QVScene* s = scene();
    if (!s)
        return;
    const CMTime t = s->getCurrentTime();
    if (!_audioMixer)
        _audioMixer = std::make_unique<QVAudioMixer>(_document, 0.0);
    // A running scrub only has its time moved. The end is not worked out again, so a changed play
    // range counts from the next start.
    if (_audioMixer->isScrubbing()) {
        _audioMixer->resetScrubTime(t);
        return;
    }
    postAudioPrefetchInstruction(t);
    const KWTimeRange play = s->getPlayRange();
    // The range's end lies one frame past the last one: a range ending at frame 300 gives 299.
    _lastScrubEnd = KW_CMTimeSaferSubtract(play.getEnd(), s->getFrameDuration());
    _audioMixer->scrub(t, _lastScrubEnd, true, 1u, nullptr, 5.0);
}

void QVYtCurveEditorAudioDelegate::stopScrub()
{
    if (_audioMixer && _audioMixer->isScrubbing())
        _audioMixer->stopScrub(true, true);
}

void QVYtCurveEditorAudioDelegate::setAudioMixer(std::unique_ptr<QVAudioMixer> mixer)
{
    _audioMixer = std::move(mixer);
}

// --- The track menu -----------------------------------------------------------------------------

ui::Menu* QVYtCurveEditorAudioDelegate::buildAudioTrackMenu()
{
    // The menu object is reused, so holders of the shared pointer see the new items.
    if (!_audioTrackMenu)
        _audioTrackMenu = std::make_shared<ui::Menu>(std::string());
    else
        _audioTrackMenu->removeAllItems();
    ui::Menu& menu = *_audioTrackMenu;
    ui::MenuItem& face = menu.addItem(std::string(), std::string());
    face.setImageName("M_KeyframeEditor_ShowAudioWaveform");
    const std::string master = QVLocalizedString("Curve Editor Master Audio").toUTF8();
    if (QVAudioLayer* layer = audioLayer()) {
        for (auto it = layer->begin_descendants(); it != layer->end_descendants(); ++it) {
            QVSceneNode* member = *it;
            if (!member)
                continue;
            const std::string title =
                dynamic_cast<QVAudioMasterTrack*>(member) ? master : member->getName().toUTF8();
            menu.addItem(title, kCurveAudioTrackCommand).setTag(static_cast<long>(member->getObjectID()));
        }
    } else {
        menu.addItem(master, kCurveAudioTrackCommand).setTag(kMasterWithoutLayerTag);
    }
    menu.addItem(ui::MenuItem::separator());
    menu.addItem(QVLocalizedString("Curve Editor No Audio").toUTF8(), kCurveAudioHideCommand).setTag(kNoAudioTag);
    // Validation only turns items on, so the marks have to start from off.
    for (const std::shared_ptr<ui::MenuItem>& item : menu.items())
        item->setState(ui::ControlState::off);
    return _audioTrackMenu.get();
}

void QVYtCurveEditorAudioDelegate::menuSetTrackID(ui::MenuItem* item)
{
    if (!item || !_controller)
        return;
    // Showing the audio builds the menu again: the item goes with it.
    const auto tag = static_cast<std::uint32_t>(item->tag());
    _controller->showHideAudio(true);
    // getCurrTrackID() is 0 while the master is shown, so choosing the master again still sets it
    // and refreshes; choosing the shown track again does neither.
    if (tag != getCurrTrackID()) {
        setCurrTrackID(tag);
        _controller->refreshAudio();
    }
}

void QVYtCurveEditorAudioDelegate::hideAudio(ui::MenuItem* /*item*/)
{
    if (!_controller)
        return;
    _controller->showHideAudio(false);
    _controller->refreshAudioPopUp();
}

bool QVYtCurveEditorAudioDelegate::performMenuItem(ui::MenuItem* item)
{
    if (!item)
        return false;
    // The item may be gone once the action returns, so nothing reads it afterwards.
    if (item->command() == kCurveAudioTrackCommand)
        menuSetTrackID(item);
    else if (item->command() == kCurveAudioHideCommand)
        hideAudio(item);
    else
        return false;
    return true;
}

bool QVYtCurveEditorAudioDelegate::validateMenuItem(ui::MenuItem* item)
{
    if (!item || !_audioTrackMenu)
        return true;
    for (const std::shared_ptr<ui::MenuItem>& own : _audioTrackMenu->items())
        if (own.get() == item)
            return validateAudioTrackMenuItem(item);
    return true;
}

bool QVYtCurveEditorAudioDelegate::validateAudioTrackMenuItem(ui::MenuItem* item)
{
    const bool shown = _controller && _controller->displayAudioWaveform();
    // With track 42 shown and the waveform on, s is 42 and that track's item is marked. With the
    // waveform off, or identifier 0 after several tracks were selected, s is -1 and the no-audio
    // item is marked.
    const long s = _currAudioTrackId != 0 && shown ? static_cast<long>(_currAudioTrackId) : kNoAudioTag;
    if (item && item->tag() == s)
        item->setState(ui::ControlState::on);
    return true;
}
