#include <Talvex/Document/QVDocument.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Document/QVDocumentSceneHooks.h>
#include <Talvex/UI/QVCanvasState.h>
#include <Talvex/UI/QVCurveEditorState.h>
#include <Talvex/UI/QVInspectorState.h>
#include <Talvex/UI/QVProjectPanelState.h>
#include <Talvex/UI/QVTimelineState.h>
#include <Talvex/UI/QVViewerState.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelObjectRootBase.h>

#include <kernwell/KWMutex.h>
#include <kernwell/KWURL.h>

#include <algorithm>

namespace {

QVDocumentSceneHooks gSceneHooks;

bool isHosted()
{
    return theApp && theApp->hosted;
}

} // namespace

// --- Construction ---------------------------------------------------------------

QVDocument::QVDocument(bool withNotifications)
{
    createScene();
    if (withNotifications) {
        _notificationManager = std::make_unique<QVNotificationManager>(this, true);
        _notificationManager->postNotification(0x30);
    }
    if (!isHosted()) {
        _timelineState = std::make_unique<QVTimelineState>();
        _curveEditorState = std::make_unique<QVCurveEditorState>();
        _inspectorState = std::make_unique<QVInspectorState>();
    }
    _canvasState = std::make_unique<QVCanvasState>();
    for (auto& state : _viewerStates)
        state = std::make_unique<QVViewerState>();
}

QVDocument::QVDocument(const QVDocument& source, bool withNotifications)
    : KWSerializer(source), KWSafe(source), _captureDepth(source._captureDepth),
      _undoRegistered(source._undoRegistered), _temporaryUndo(source._temporaryUndo),
      _hostCorrectionLevel(source._hostCorrectionLevel), _templateFlags(source._templateFlags),
      _exportToken(source._exportToken), _majorVersion(source._majorVersion), _minorVersion(source._minorVersion),
      _rendersUndisturbed(source._rendersUndisturbed), _rigWidgetInEdit(source._rigWidgetInEdit),
      _documentType(source._documentType)
{
    if (withNotifications) {
        _notificationManager = std::make_unique<QVNotificationManager>(this, true);
        _notificationManager->postNotification(0x30);
    }
    if (source._projectPanelState)
        _projectPanelState = std::make_unique<QVProjectPanelState>(*source._projectPanelState);
    if (isHosted()) {
        _canvasState = std::make_unique<QVCanvasState>();
    } else {
        _canvasState = source._canvasState ? std::make_unique<QVCanvasState>(*source._canvasState)
                                            : std::make_unique<QVCanvasState>();
        if (source._timelineState)
            _timelineState = std::make_unique<QVTimelineState>(*source._timelineState);
        if (source._curveEditorState)
            _curveEditorState = std::make_unique<QVCurveEditorState>(*source._curveEditorState);
        if (source._inspectorState)
            _inspectorState = std::make_unique<QVInspectorState>(*source._inspectorState);
    }
    for (int i = 0; i < 4; ++i)
        _viewerStates[i] = std::make_unique<QVViewerState>(*source._viewerStates[i]);
    if (source._scene)
        copyScene(*source._scene);
}

QVDocument::~QVDocument()
{
    if (theApp)
        theApp->documentWillDie(this);
    destroyScene();
    _notificationManager.reset();
    _projectPanelState.reset();
    _timelineState.reset();
    _curveEditorState.reset();
    _canvasState.reset();
    _inspectorState.reset();
    for (auto& state : _viewerStates)
        state.reset();
}

void QVDocument::setSceneHooks(const QVDocumentSceneHooks& hooks)
{
    gSceneHooks = hooks;
}

const QVDocumentSceneHooks& QVDocument::getSceneHooks()
{
    return gSceneHooks;
}

// --- Scene ------------------------------------------------------------------------

void QVDocument::createScene()
{
    if (gSceneHooks.create)
        _scene = gSceneHooks.create(*this);
}

void QVDocument::destroyScene()
{
    QVScene* scene = _scene;
    _scene = nullptr;
    if (scene && gSceneHooks.destroy)
        gSceneHooks.destroy(scene);
}

void QVDocument::resetScene()
{
    if (!_scene)
        return;
    if (gSceneHooks.abortPendingRenders)
        gSceneHooks.abortPendingRenders(_scene);
    destroyScene();
    createScene();
}

void QVDocument::copyScene(const QVScene& source)
{
    destroyScene();
    if (gSceneHooks.copy)
        _scene = gSceneHooks.copy(*this, source);
}

bool QVDocument::isSceneBeingRead() const
{
    if (_sceneBeingRead)
        return true;
    return _scene && gSceneHooks.isLoading && gSceneHooks.isLoading(_scene);
}

// --- Notifications --------------------------------------------------------------

void QVDocument::postNotification(std::uint32_t flags)
{
    if (_notificationManager)
        _notificationManager->postNotification(flags);
}

void QVDocument::addObjCObserver(void* observer, long order)
{
    if (_notificationManager)
        _notificationManager->addObjCObserver(observer, order);
}

void QVDocument::addCPPObserver(QVCPPObserver* observer, long order)
{
    if (_notificationManager)
        _notificationManager->addCPPObserver(observer, order);
}

void QVDocument::removeObjCObserver(void* observer)
{
    if (_notificationManager)
        _notificationManager->removeObjCObserver(observer);
}

void QVDocument::removeCPPObserver(QVCPPObserver* observer)
{
    if (_notificationManager)
        _notificationManager->removeCPPObserver(observer);
}

bool QVDocument::hasObjCObserver(void* observer) const
{
    return _notificationManager && _notificationManager->hasObjCObserver(observer);
}

bool QVDocument::hasCPPObserver(QVCPPObserver* observer) const
{
    return _notificationManager && _notificationManager->hasCPPObserver(observer);
}

void QVDocument::ignoreObserver(void* observer, bool on, unsigned int mask)
{
    if (_notificationManager)
        _notificationManager->ignoreObserver(observer, on, mask);
}

void QVDocument::ignoreObserverOnce(void* observer, unsigned int mask)
{
    if (_notificationManager)
        _notificationManager->ignoreObserverOnce(observer, mask);
}

void QVDocument::unignoreObserverOnce(void* observer, unsigned int mask)
{
    if (_notificationManager)
        _notificationManager->unignoreObserverOnce(observer, mask);
}

void QVDocument::setIsProcessingNotificationsAutomatically(bool on)
{
    if (_notificationManager)
        _notificationManager->setIsProcessingAutomatically(on);
}

bool QVDocument::isNotificationPending(std::uint32_t flags) const
{
    return _notificationManager && (_notificationManager->getPendingFlags() & flags) != 0;
}

std::vector<QVChannelRef>& QVDocument::getLastModifiedChannels()
{
    return _notificationManager ? _notificationManager->getLastModifiedChannels() : _ownModifiedChannels;
}

void QVDocument::clearLastModifiedChannels()
{
    if (_notificationManager)
        _notificationManager->clearLastModifiedChannels();
    else
        _ownModifiedChannels.clear();
}

// --- Capture and undo -------------------------------------------------------------

void QVDocument::startCaptureModifiedChannels(const KWString& undoName)
{
    if (isSceneBeingRead())
        return;
    if (_captureDepth == 0) {
        _captureName = undoName;
        _capturedChannels.clear();
        beginUndoGroup(undoName);
    }
    ++_captureDepth;
}

void QVDocument::endCaptureModifiedChannels()
{
    if (isSceneBeingRead() || _captureDepth == 0)
        return;
    if (--_captureDepth == 0) {
        _capturedChannels.clear();
        endUndoGroup();
    }
}

void QVDocument::willModifyChannel(const QVChannelBase* channel, std::uint32_t flags)
{
    if (_notificationManager)
        _notificationManager->willModifyChannel(channel, flags);
    if (!_rendersUndisturbed && _scene && gSceneHooks.abortPendingRenders)
        gSceneHooks.abortPendingRenders(_scene);
    if (channel && _captureDepth > 0)
        recordChannel(channel);
}

void QVDocument::recordChannel(const QVChannelBase* channel)
{
    QVChannelRef ref(channel, nullptr);
    if (std::find(_capturedChannels.begin(), _capturedChannels.end(), ref) != _capturedChannels.end())
        return;
    if (channel->getFlags() & kQVChannelFlagNotSaved)
        return;
    if (QVChannelObjectRootBase* root = channel->getChannelRoot())
        root->addToUndo(channel, _captureName);
    _capturedChannels.push_back(ref);
}

void QVDocument::addToUndo(QVUndoAction* action, const KWString&)
{
    delete action;
}

void QVDocument::beginUndoGroup(const KWString&) {}
void QVDocument::endUndoGroup() {}
bool QVDocument::isUndoing() const { return false; }
bool QVDocument::isRedoing() const { return false; }
KWString QVDocument::getUndoDescription() const { return {}; }
void QVDocument::setUndoDescription(const KWString&) {}
void QVDocument::clearTemporaryUndoItems() {}

KWString QVDocument::getFilename() const { return {}; }
void QVDocument::resetFilename() {}

// --- Fields ------------------------------------------------------------------------

void QVDocument::setIsTemplateDesignedFor4k(bool on)
{
    _templateFlags = on ? (_templateFlags | kQVTemplateDesignedFor4k) : (_templateFlags & ~kQVTemplateDesignedFor4k);
}

void QVDocument::setOverrideRLTColorSpace(bool on)
{
    _templateFlags = on ? (_templateFlags | kQVTemplateOverrideRLTColorSpace)
                        : (_templateFlags & ~kQVTemplateOverrideRLTColorSpace);
}

void QVDocument::setFileVersion(std::uint32_t major, std::uint32_t minor)
{
    _majorVersion = major;
    _minorVersion = minor;
}

QVViewerState* QVDocument::getViewerState(std::uint32_t subview) const
{
    return subview < 4 ? _viewerStates[subview].get() : nullptr;
}

QVProjectPanelState* QVDocument::getProjectPanelState()
{
    if (!_projectPanelState)
        _projectPanelState = std::make_unique<QVProjectPanelState>();
    return _projectPanelState.get();
}

// --- Export participation ------------------------------------------------------------

void QVDocument::modalExportBegin() {}
void QVDocument::modalExportEnd() { _exportToken = 0; }
bool QVDocument::isEncodraDoc() const { return false; }

// --- Project file ----------------------------------------------------------------------

bool QVDocument::save(const KWURL&, const KWURL&) { return false; }
bool QVDocument::open(const KWURL&) { return false; }

void QVDocument::addLoadProblem(QVLoadProblem::Kind kind, std::uint64_t line, const KWString& text)
{
    _loadReport.push_back(QVLoadProblem{kind, line, text});
}

void QVDocument::writeHeader(KWSerializerWriteStream&, bool) {}
void QVDocument::writeBody(KWSerializerWriteStream&, bool, bool, bool) {}
void QVDocument::markFactoriesForSerialization(KWSerializerWriteStream&, bool) {}
bool QVDocument::parseBegin(KWSerializerReadStream&) { return true; }
bool QVDocument::parseEnd(KWSerializerReadStream&) { return true; }
bool QVDocument::parseElement(KWSerializerReadStream&, KWStreamElement&) { return true; }
void QVDocument::checkVersionForReadStream(KWSerializerReadStream&) {}
