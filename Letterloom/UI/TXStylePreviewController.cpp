#include <Letterloom/UI/TXStylePreviewController.h>

#include <Letterloom/TXTextInfoDelegate.h>
#include <Letterloom/UI/TXMaterialFunctions.h>

#include <Letterloom/UI/QVAutoTextInspectorController.h>
#include <Letterloom/UI/QFBackgroundRenderPreviewManager.h>
#include <Letterloom/UI/TXLibraryPresetsButton.h>
#include <Letterloom/UI/TXLibraryPresetsCell.h>
#include <Letterloom/UI/TXLibraryPresetsSavePanel.h>

#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/RenderEngine/QVDetachableRenderClient.h>
#include <Talvex/RenderEngine/QVRenderClient.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderResult.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/UI/QVKBSDocumentOwnerController.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWImage.h>
#include <kernwell/KWImageAttributes.h>
#include <nimbrel/core/NBRef.h>
#include <paneline/QVControllerClasses.h>
#include <paneline/QVViewCtlrDelegate.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFlags.h>
#include <pictora/RSNBRenderQueue.h>
#include <reelbase/RBPlexaEffect.h>
#include <runtime/MainLoop.h>
#include <runtime/NotificationCenter.h>
#include <ui/Application.h>
#include <runtime/Pasteboard.h>
#include <runtime/UndoManager.h>
#include <ui/Image.h>
#include <ui/View.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

const KWUUID TXStylePreviewController::kTextStylePresetType(0x044BEBA5u, 0xAD3211D7u, 0xAC9B0003u, 0x93833F6Au);

/// The controller's side of its preview jobs: the jobs hold it by reference
/// count, so an answer arriving after the controller went finds it
/// detached, and the answer's document is deleted on the main loop.
class TXStylePreviewClient : public QVDetachableRenderClient<TXStylePreviewController> {
public:
    using QVDetachableRenderClient::QVDetachableRenderClient;

    void renderNodeFinished(QVNBRenderNode*, const std::shared_ptr<QVRenderResult>* result) override
    {
        if (!result || !*result)
            return;
        auto* completion = static_cast<TXStylePreviewCompletion*>((*result)->userData);
        std::shared_ptr<KWBitmap> bitmap = (*result)->image ? (*result)->image->toBitmap() : nullptr;
        handToMainLoop(completion, std::move(bitmap));
    }
    void renderNodeCancelled(const CMTime*, void* userData) override
    {
        handToMainLoop(static_cast<TXStylePreviewCompletion*>(userData), nullptr);
    }

    /// The main loop's half of a job's end: skipped for a controller that
    /// is gone, except that the document is always deleted.
    void finish(TXStylePreviewCompletion* completion, const std::shared_ptr<KWBitmap>& bitmap)
    {
        std::unique_ptr<TXStylePreviewCompletion> held(completion);
        TXStylePreviewController* controller = owner();
        if (!controller) {
            if (held)
                held->releaseDocument();
            return;
        }
        if (held)
            controller->_finishedWithDocumentInRenderJob(*held);
        if (bitmap)
            controller->installRenderedBitmap(bitmap);
    }

private:
    void handToMainLoop(TXStylePreviewCompletion* completion, std::shared_ptr<KWBitmap> bitmap)
    {
        rt::MainLoop* loop = rt::MainLoop::main();
        if (!loop || rt::MainLoop::isMainThread()) {
            finish(completion, bitmap);
            return;
        }
        KWPtr<TXStylePreviewClient> self(this);
        loop->post([self, completion, bitmap] { self->finish(completion, bitmap); });
    }
};

/// The background requests' side of the controller: a request holds it,
/// so an image arriving after the controller went finds it detached.
class TXStylePreviewRequestClient : public QFBackgroundLoadPreviewClient {
public:
    explicit TXStylePreviewRequestClient(TXStylePreviewController* owner) : _owner(owner) {}
    void detach() { _owner = nullptr; }
    /// Main loop only (so is detach).
    void backgroundRequestCompleted(const std::shared_ptr<QFBackgroundLoadStylePreviewRequest>& request) override
    {
        if (_owner)
            _owner->backgroundRequestCompleted(request);
    }

private:
    TXStylePreviewController* _owner;
};

// ---- TXStylePreviewCompletion ----------------------------------------------------------------

TXStylePreviewCompletion::TXStylePreviewCompletion(QVDocument* document) : _doc(document) {}

TXStylePreviewCompletion::~TXStylePreviewCompletion() { releaseDocument(); }

void TXStylePreviewCompletion::releaseDocument()
{
    delete _doc;
    _doc = nullptr;
}

// ---- TXStylePreviewController ----------------------------------------------------------------

namespace {

constexpr double kTxspRowHeight = 40.0;
constexpr double kTxspSummaryShift = 22.0;
constexpr double kTxspMinimumWidth = 50.0;
constexpr double kTxspMaxResolution = 0.5;

TXStylePreviewController::EnqueueFunction& txspDefaultEnqueue()
{
    static TXStylePreviewController::EnqueueFunction enqueue;
    return enqueue;
}

bool txspHosted() { return theApp && theApp->hosted; }

/// The shared preview manager goes when the application ends (one observer
/// for the process).
void txspObserveTermination()
{
    static std::once_flag once;
    std::call_once(once, [] {
        rt::NotificationCenter::defaultCenter().addObserver(
            ui::Application::kWillTerminate, nullptr,
            [](const rt::Notification&) { TXStylePreviewController::willTerminate(); });
    });
}

/// The text layer a style belongs to, when it is one a user edits.
TXTextLayout* txspLayerOf(const std::shared_ptr<TXTextStyle>& style) { return style ? style->getTextLayer() : nullptr; }

/// Copies of the objects a style and its materials refer to, each opened
/// first; an object whose parent is copied already comes with its parent.
std::vector<QVSceneNode*> txspCopyDependents(QVScene& scene, TXTextStyle& style)
{
    std::set<std::uint32_t> ids;
    scene.getReferencedNodes(style.getInstanceID(), &ids);
    for (QVMaterialBase* material : style.getMaterials())
        if (material)
            scene.getImmediatelyReferencedNodes(material->getInstanceID(), &ids);
    std::vector<QVSceneNode*> dependents;
    for (const std::uint32_t id : ids) {
        QVSceneNode* node = scene.getNode(id);
        if (!node || !node->getFactory())
            continue;
        node->openMedia();
        bool carried = false;
        for (QVSceneNode* up = node->getParent(); up && !carried; up = up->getParent())
            carried = ids.count(up->getInstanceID()) != 0;
        if (carried)
            continue;
        if (auto* duplicate = dynamic_cast<QVSceneNode*>(node->getFactory()->createCopy(node, 0)))
            dependents.push_back(duplicate);
    }
    return dependents;
}

} // namespace

TXStylePreviewController::TXStylePreviewController(QVChannelBase* channel, YNBuildContext* context, bool summary)
    : QVViewController(channel, context), _client(new TXStylePreviewClient(this)),
      _requestClient(std::make_shared<TXStylePreviewRequestClient>(this)), _enqueue(txspDefaultEnqueue()),
      _summary(summary)
{
    txspObserveTermination();
    if (TXTextStyle* style = TXStyleOfChannel(channel))
        _style = TXTextStyle::fromObjectManipulator(style);
    // The row: 40 points high; the button beside the label column in the
    // HUD's summary form.
    auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 240, kTxspRowHeight));
    ui::Rect buttonFrame(0, 0, 240, kTxspRowHeight);
    if (summary)
        buttonFrame = ui::Rect(kTxspSummaryShift, 0, 240 - kTxspSummaryShift, kTxspRowHeight);
    _pPresets = std::make_shared<TXLibraryPresetsButton>(buttonFrame);
    view->addSubview(_pPresets);
    setView(view);
    encloseViewInBox();
    if (ui::View* boxed = this->view(); boxed && boxed->frame().width() < kTxspMinimumWidth) {
        const ui::Rect f = boxed->frame();
        boxed->setFrame(ui::Rect(f.minX(), f.minY(), kTxspMinimumWidth, f.height()));
    }
    TXLibraryPresetsCell& cell = _pPresets->presetsCell();
    cell.setViewController(this);
    cell.setSaveObject(_style.get());
    cell.addItemWithTitle(QVLocalizedString(KWString("Text Style Save Format")).toUTF8(), [this] { saveFormat(); });
    cell.addItemWithTitle(QVLocalizedString(KWString("Text Style Save Style")).toUTF8(), [this] { saveStyle(); });
    cell.addItemWithTitle(QVLocalizedString(KWString("Text Style Save All")).toUTF8(), [this] { saveAll(); });
    cell.setPresetType(kTextStylePresetType);
    cell.menuWillPopUp();
    _pPresets->applyCellMenu();
    update();
    // The next update renders again even when nothing changed.
    _hash = KWHash128();
}

TXStylePreviewController::~TXStylePreviewController()
{
    if (_pPresets)
        _pPresets->presetsCell().setViewController(nullptr);
    // A running job completes later: its client no longer reaches here.
    _client->detach();
    _requestClient->detach();
    discardLastPreviewRenderRequest();
    std::set<std::uint64_t> tags;
    {
        KWLockGuard<KWRecursiveMutex> guard(_renderLock);
        tags.swap(_startedJobTags);
        if (_renderJobID != 0)
            tags.insert(_renderJobID);
        _renderJobID = 0;
    }
    // Renders already running, the last and any an earlier preview left
    // running, end before the row goes (their answers are dropped on the
    // main loop), so that none outlives the interface and the user's scene.
    for (const std::uint64_t tag : tags)
        RSNBRenderQueue::CancelQueuedRenderJobsWithTag(tag);
    for (const std::uint64_t tag : tags)
        RSNBRenderQueue::WaitForRenderJobsWithTag(tag);
}

bool TXStylePreviewController::isKindOfClass(const std::string& name) const
{
    return name == "TXStylePreviewController" || QVViewController::isKindOfClass(name);
}

std::uint64_t TXStylePreviewController::renderJobID() const
{
    KWLockGuard<KWRecursiveMutex> guard(_renderLock);
    return _renderJobID;
}

KWPtr<QVRenderClient> TXStylePreviewController::renderClient() const { return KWPtr<QVRenderClient>(_client); }

void TXStylePreviewController::setDefaultEnqueueFunction(EnqueueFunction enqueue)
{
    txspDefaultEnqueue() = std::move(enqueue);
}

void TXStylePreviewController::update() { renderPreviewImage(); }

void TXStylePreviewController::enable()
{
    QVViewController::enable();
    if (_pPresets)
        _pPresets->cell().setEnabled(true);
}

void TXStylePreviewController::disable()
{
    QVViewController::disable();
    if (_pPresets)
        _pPresets->cell().setEnabled(false);
}

void TXStylePreviewController::resizeColumnsLabelWidth(double labelWidth, double paramWidth)
{
    if (ui::View* v = view()) {
        const ui::Rect f = v->frame();
        v->setFrame(ui::Rect(f.minX(), f.minY(), labelWidth + paramWidth, f.height()));
    }
}

void TXStylePreviewController::runHideShowPassShowingRow(QVViewController* row, const std::function<void()>& pass)
{
    QVChannelBase* channel = row ? row->channel() : nullptr;
    const bool kept = channel && channel->testFlag(kQVChannelFlagHidden);
    if (kept)
        channel->setFlag(kQVChannelFlagHidden, false);
    pass();
    if (kept)
        channel->setFlag(kQVChannelFlagHidden, true);
}

void TXStylePreviewController::renderPreviewImage()
{
    // A selection that mixes styles shows no preview.
    if (!areAllChannelsEqual()) {
        if (_pPresets) {
            _pPresets->presetsCell().setPreviewImage(ui::Image(), ui::Size());
            _pPresets->setNeedsDisplay();
        }
        return;
    }
    // The preview shows the associated channel's style, with its preset name as the text or a default text without
    // one.
    TXTextStyle* raw = TXStyleOfChannel(associatedChannel());
    std::shared_ptr<TXTextStyle> style = raw ? TXTextStyle::fromObjectManipulator(raw) : nullptr;
    if (!style)
        return;
    _style = style;
    KWString text = style->getPresetName();
    if (text.empty())
        text = QVLocalizedString(KWString("Text Style Preview Default Text"));
    // Previews are shown by the interface: a process without a main loop
    // (the command line) renders none.
    if (!rt::MainLoop::main())
        return;
    // The style's layer must belong to a scene, whose colour settings the preview uses.
    TXTextLayout* owner = txspLayerOf(style);
    QVScene* scene = owner ? owner->getScene() : nullptr;
    if (!scene)
        return;
    // Nothing is rendered again while the style looks as it did for the last preview.
    QVRenderParams hashParams;
    hashParams.setWorkingColorSpace(scene->getWorkingColorSpace());
    hashParams.setBlendingGamma(static_cast<float>(scene->getBlendingGamma()));
    KWHashWriteStream stream;
    QVObjectList visited;
    const KWHash128 hash = style->getHashForState(stream, hashParams, visited);
    if (hash == _hash)
        return;
    // A render still queued for the last preview is no longer wanted.
    const bool hosted = txspHosted();
    {
        KWLockGuard<KWRecursiveMutex> guard(_renderLock);
        if (!hosted && _renderJobID != 0) {
            RSNBRenderQueue::CancelQueuedRenderJobsWithTag(_renderJobID);
            _renderJobID = 0;
        }
    }
    // Making the copy neither aborts the user's renders nor recomputes
    // the scene's locking.
    QVDocument* userDocument = scene->getDocument();
    const bool undisturbed = userDocument && userDocument->getRendersUndisturbed();
    const bool lockDependencies = scene->getLockDependenciesEnabled();
    if (userDocument)
        userDocument->setRendersUndisturbed(true);
    scene->setLockDependenciesEnabled(false);
    // The copy, cut loose from the user's scene.
    auto copy = std::make_shared<TXTextStyle>(*style, nullptr, 2);
    copy->setTextLayer(nullptr);
    scene->removeAllDependencies(copy->getInstanceID());
    // The objects the style refers to go along as copies.
    std::vector<QVSceneNode*> dependents = txspCopyDependents(*scene, *style);
    if (hosted) {
        // A request to the shared preview manager, replacing the last.
        std::lock_guard lock(_requestLock);
        if (_lastRequest) {
            _lastRequest->setCanceled(true);
            _lastRequest.reset();
        }
        _lastRequestDate.reset();
        auto request = std::make_shared<QFBackgroundLoadStylePreviewRequest>(
            copy, &dependents, std::static_pointer_cast<QFBackgroundLoadPreviewClient>(_requestClient));
        request->setName(text);
        const auto now = std::chrono::steady_clock::now();
        _lastRequestDate = now;
        request->setDate(now);
        QFBackgroundRenderPreviewManager::sharedInstance().enqueueRequest(request);
        _lastRequest = std::move(request);
    } else if (TXTextLayout* layer = makeStylePreviewText(copy, text, dependents)) {
        queueRenderJob(layer, layer->getScene());
    }
    // The preview now stands for this look of the style; the user's document and scene get their settings back.
    _hash = hash;
    if (userDocument)
        userDocument->setRendersUndisturbed(undisturbed);
    scene->setLockDependenciesEnabled(lockDependencies);
}

TXTextLayout* TXStylePreviewController::makeStylePreviewText(const std::shared_ptr<TXTextStyle>& style,
                                                             const KWString& text,
                                                             const std::vector<QVSceneNode*>& dependentObjects)
{
    // The preview text lives in a document of its own with its own render manager, so it never touches the user's
    // scene.
    QVDocument* document = nullptr;
    {
        KWLockGuard<KWRecursiveMutex> guard(_renderLock);
        document = new QVDocument(false);
    }
    QVScene* scene = document->getScene();
    if (!scene) {
        for (QVSceneNode* node : dependentObjects)
            delete node;
        delete document;
        return nullptr;
    }
    scene->setLockDependenciesEnabled(false);
    scene->setRenderManager(new QVRenderManager(scene));
    // The preview is made quietly.
    QVMsgTracerEnableSentry noLogging(false);
    // An empty text layer, 3D when the style is.
    TXTextInput* layer = TXTextInput::create(KWString(""), QVChannelBase::nextID());
    if (!layer) {
        delete document;
        return nullptr;
    }
    if (style->is3D())
        layer->didToggleIs3D(true, false);
    // The layer takes the preview's text and joins the scene.
    layer->setText(kCMTimeZero, text);
    layer->didFinishInitializing(true);
    scene->addNode(layer, KWString(""), 0, false, nullptr);
    // The style is set at the preview size and unscaled, fully copied onto the layer, and never aborts a render.
    style->getSizeChannel().setValue(kCMTimeZero, TXLibraryPresetsSavePanel::kPreviewTextSize);
    style->setPreviewStyle(true);
    style->setCopyFlags(TXTextStyle::kCopyAll);
    style->getScaleChannel().getX().setValue(kCMTimeZero, 1.0);
    style->getScaleChannel().getY().setValue(kCMTimeZero, 1.0);
    layer->setStyle(style);
    for (const std::shared_ptr<TXTextStyle>& each : layer->getStyleList())
        each->setNoAbort();
    // The objects the style refers to join the scene too.
    for (QVSceneNode* node : dependentObjects)
        scene->addNode(node, KWString(""), 0, false, nullptr);
    // A layer without a positive size is not rendered (the document
    // goes at once).
    KWRect<double> bounds(0, 0, -1, -1);
    layer->getImageBounds(&bounds, QVRenderState());
    if (!(bounds.width > 0) || !(bounds.height > 0)) {
        delete document;
        return nullptr;
    }
    return layer;
}

bool TXStylePreviewController::getRenderRequestRenderParams(QVRenderParams& params, const CMTime& t,
                                                            TXTextLayout* layer)
{
    if (!layer)
        return false;
    KWImageAttributes attributes;
    attributes.imageType = KWImageAttributes::kImageTypeBitmap;
    attributes.bitsPerChannel = 8;
    attributes.channels = 4;
    attributes.channelOrder = KWPixelFormat::kRGBA8;
    params.setTime(t);
    params.setImageAttr(attributes);
    params.setFlipVertically(true);
    params.setRenderQuality(2);
    params.setTextRenderQuality(2);
    params.setDoHighQualityResampling(false);
    params.setDoShapeAntialiasing(true);
    params.setDo3DIntersectionAntialiasing(false);
    params.setWorkingColorSpace(layer->getWorkingColorSpace());
    params.setBlendingGamma(static_cast<float>(layer->getBlendingGamma()));
    KWRect<double> bounds(0, 0, -1, -1);
    layer->getImageBounds(&bounds, QVRenderState());
    if (!(bounds.width > 0) || !(bounds.height > 0))
        return false;
    const double r = std::min({kTxspMaxResolution, TXLibraryPresetsSavePanel::kMaxPreviewSide / bounds.width,
                               TXLibraryPresetsSavePanel::kMaxPreviewSide / bounds.height});
    TXLibraryPresetsSavePanel::setPreviewFrame(params, bounds, r);
    return true;
}

void TXStylePreviewController::queueRenderJob(TXTextLayout* layer, QVScene* scene)
{
    QVRenderManager* manager = scene ? scene->getRenderManager() : nullptr;
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    if (!manager || !layer) {
        delete document;
        return;
    }
    // The completion owns the preview document and draws with the scene's pixel aspect.
    auto* completion = new TXStylePreviewCompletion(document);
    completion->setPixelAspect(scene->getPixelAspectRatio());
    // The render's settings; a layer without a size gives no job.
    QVRenderParams params;
    if (!getRenderRequestRenderParams(params, kCMTimeZero, layer)) {
        delete completion;
        return;
    }
    // The job's tag is noted so a later preview can cancel it and its result be recognised.
    {
        KWLockGuard<KWRecursiveMutex> guard(_renderLock);
        _renderJobID = manager->getJobTag();
        _startedJobTags.insert(_renderJobID);
    }
    completion->setJobTag(manager->getJobTag());
    NBRef<QVNBBuilderJob> job(new QVNBBuilderJob(params, layer, kCMTimeZero, QVNBBuilderJob::kDontCare,
                                                 manager->getJobTag(), KWPtr<QVRenderClient>(_client)));
    job->SetPriority(0);
    job->userData = completion;
    const int refused = _enqueue ? _enqueue(*job) : RSNBRenderQueue::EnqueueRenderJob(job.get());
    if (refused != 0) {
        job->userData = nullptr;
        delete completion;
        KWLockGuard<KWRecursiveMutex> guard(_renderLock);
        _startedJobTags.erase(_renderJobID);
        _renderJobID = 0;
    }
}

void TXStylePreviewController::renderNodeFinished(QVNBRenderNode* node, const std::shared_ptr<QVRenderResult>* result)
{
    _client->renderNodeFinished(node, result);
}

void TXStylePreviewController::renderNodeCancelled(const CMTime* time, void* userData)
{
    _client->renderNodeCancelled(time, userData);
}

void TXStylePreviewController::_finishedWithDocumentInRenderJob(TXStylePreviewCompletion& completion)
{
    KWLockGuard<KWRecursiveMutex> guard(_renderLock);
    completion.releaseDocument();
    _startedJobTags.erase(completion.jobTag());
    _renderJobID = 0;
}

void TXStylePreviewController::installRenderedBitmap(const std::shared_ptr<KWBitmap>& bitmap)
{
    if (!bitmap)
        return;
    // Clamped as the synchronous previews are, then at scale 2 and fitted.
    KWBitmap clamped(bitmap->getWidth(), bitmap->getHeight(), KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), true);
    copyWithColorSpaceConversion(*bitmap, clamped);
    clampToAlpha(clamped);
    const ui::Image image = TXLibraryPresetsSavePanel::previewImageFromBitmap(clamped);
    const ui::Size fitted = TXLibraryPresetsSavePanel::fittedPreviewSize(image.size());
    setImage(image, static_cast<unsigned>(fitted.width), static_cast<unsigned>(fitted.height));
}

void TXStylePreviewController::backgroundRequestCompleted(
    const std::shared_ptr<QFBackgroundLoadStylePreviewRequest>& request)
{
    if (!request)
        return;
    ui::Image image;
    {
        std::lock_guard lock(_requestLock);
        if (!_lastRequestDate || request->date() != *_lastRequestDate)
            return;
        image = request->previewImage();
    }
    if (!image.isNull() && _pPresets) {
        _pPresets->presetsCell().setPreviewImage(image, TXLibraryPresetsSavePanel::fittedPreviewSize(image.size()));
        _pPresets->setNeedsDisplay();
    }
    discardLastPreviewRenderRequest();
}

void TXStylePreviewController::discardLastPreviewRenderRequest()
{
    std::lock_guard lock(_requestLock);
    _lastRequestDate.reset();
    if (_lastRequest) {
        _lastRequest->setCanceled(true);
        _lastRequest.reset();
    }
}

std::shared_ptr<QFBackgroundLoadStylePreviewRequest> TXStylePreviewController::lastRequest() const
{
    std::lock_guard lock(_requestLock);
    return _lastRequest;
}

void TXStylePreviewController::willTerminate() { QFBackgroundRenderPreviewManager::releaseSharedInstance(); }

bool TXStylePreviewController::shouldApplyPresetOnNextRunLoop() const { return !txspHosted(); }

void TXStylePreviewController::setImage(const ui::Image& image, unsigned width, unsigned height)
{
    if (image.isNull() || width == 0 || height == 0 || !_pPresets)
        return;
    _pPresets->presetsCell().setPreviewImage(image, ui::Size{double(width), double(height)});
    _pPresets->setNeedsDisplay();
}

void TXStylePreviewController::loadPreset(QVPasteList& presets, long tag)
{
    // The preset's name.
    std::optional<std::string> name = _pPresets ? _pPresets->presetsCell().nameForTag(tag) : std::nullopt;
    KWString presetName;
    if (name) {
        const std::size_t dot = name->rfind('.');
        presetName = KWString(dot == std::string::npos || dot == 0 ? *name : name->substr(0, dot));
    }
    // The styles' menu tag and preview name, set on the layer's new styles
    // after the drop below.
    auto markStyle = [&](TXTextStyle& style) {
        if (QVChannelBase* channel = TXChannelWithID(style.getRootChannel(), TXTextStyle::kStylePreviewID))
            if (auto* value = dynamic_cast<QVChannel*>(channel);
                value && value->getValueAsDouble(kCMTimeZero) != static_cast<double>(tag))
                value->setValue(kCMTimeZero, static_cast<double>(tag));
        if (name)
            style.setPresetName(presetName);
    };
    // The preset's styles carry them already, so that each layer's drop
    // is its whole change (one undo step) and nothing is left to record
    // after it.
    for (std::size_t i = 0; i < presets.size(); ++i)
        if (QVPasteEntry* entry = presets.at(i))
            if (auto* style = dynamic_cast<TXTextStyle*>(entry->getObject())) {
                style->setLoadedFromPreset(true);
                markStyle(*style);
            }
    // The presets go onto the drag pasteboard, from which every layer loads them.
    rt::Pasteboard& board = rt::Pasteboard::drag();
    if (!presets.writeToPasteboard(board))
        return;
    TXTextLayout* own = txspLayerOf(_style);
    QVScene* scene = own ? own->getScene() : nullptr;
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    // Inside the host the edit goes through the effect showing the
    // layers, as one undo group of the application; hosted without one,
    // nothing is done.
    const std::shared_ptr<RBPlexaEffect> effect = TXPlexaEffectOfScene(scene);
    if (txspHosted() && !effect)
        return;
    if (document)
        scene->abortRendersAndWait();
    if (effect) {
        std::vector<std::uint32_t> objects;
        auto objectOf = [](QVChannelBase* channel) -> std::uint32_t {
            TXTextStyle* style = TXStyleOfChannel(channel);
            TXTextLayout* layer = style ? style->getTextLayer() : nullptr;
            return layer ? layer->getInstanceID() : 0;
        };
        objects.push_back(objectOf(associatedChannel()));
        for (QVChannelBase* channel : associatedChannelList())
            objects.push_back(objectOf(channel));
        effect->beginUndoGroupWithObjects(objects, QVLocalizedString(KWString("Undo Style Change")).toUTF8());
        effect->willSetObject();
        aboutToChangeController();
    } else {
        aboutToChangeController();
        aboutToChangeChannel();
    }
    auto apply = [&](TXTextLayout* layer, bool isOwn) {
        if (!layer)
            return;
        QVScene* layerScene = layer->getScene();
        const TXSelectionRange selection = layer->getSelectionRange();
        const bool was3D = layer->is3D();
        if (was3D && layerScene)
            layerScene->decNum3DTextObjects();
        loadPasteboard(board, layer);
        if (isOwn)
            layer->setSelection(selection.anchor, selection.moving);
        layer->openMedia();
        // The own layer warns about graphics memory when it is 3D.
        if (isOwn && layer->is3D())
            TXShow3DTextVRAMWarning();
        if (layer->is3D() && layerScene)
            layerScene->incNum3DTextObjects();
        for (const std::shared_ptr<TXTextStyle>& style : layer->getStyleList())
            markStyle(*style);
    };
    // The own layer first (its selection kept), then every other.
    apply(own, true);
    std::set<TXTextLayout*> done{own};
    for (QVChannelBase* channel : associatedChannelList()) {
        TXTextStyle* style = TXStyleOfChannel(channel);
        TXTextLayout* layer = style ? style->getTextLayer() : nullptr;
        if (!layer || !done.insert(layer).second)
            continue;
        apply(layer, false);
    }
    // A style left without a selected material selects again the
    // material of its facet selection, and so does every associated style.
    if (_style && _style->selectedMaterials().empty()) {
        std::vector<TXTextStyle*> styles{_style.get()};
        for (QVChannelBase* channel : associatedChannelList())
            if (TXTextStyle* style = TXStyleOfChannel(channel); style && style != _style.get())
                styles.push_back(style);
        SetFacetAssignmentInStyles(FacetSelectionForStyle(*_style), styles);
    }
    // The host is told of changed 3D objects, channels and materials; without a host, the channel of the change.
    if (effect) {
        effect->resyncCountOf3DObjects();
        RBNotificationCenter().post(QVKBSHostObservations::kEffectsDisplayedChannelsChanged, effect->effectStackAnchoredObject());
        RBNotificationCenter().post(QVKBSHostObservations::kTextMaterialsChanged);
    } else {
        didChangeChannel();
    }
    QVChannelBase* channel = associatedChannel();
    QVViewCtlrDelegate* d = delegate();
    channelChanged(channel, d && channel ? d->currentTimeForChannel(channel) : kCMTimeZero, 0);
    if (document)
        document->postNotification(0x80000);
    if (effect) {
        effect->didSetObject();
        effect->endUndoGroup();
    }
}

void TXStylePreviewController::notifyPlexaInspectorToRebuild()
{
    rt::NotificationCenter::defaultCenter().post(QVMaterialAddRemoveNotification);
}

void TXStylePreviewController::loadPasteboard(rt::Pasteboard& board, QVSceneNode* node)
{
    if (!node)
        return;
    QVDropTargetInfo info;
    info.scene = node->getScene();
    info.target = node;
    info.parent = node->getParent();
    info.setNoDropPoint();
    // Onto the layer itself. A style read back from the board answers the
    // current document's scene, so the layer offers to move it: both
    // operations are allowed.
    info.dragOperation = kQVDragOpCopy | kQVDragOpMove;
    info.dropLocation = 1;
    QVDocument* document = info.scene ? info.scene->getDocument() : nullptr;
    QVDragManager& manager = QVDragManager::dragManager();
    const std::uint32_t ok = document ? manager.validateDrop(board, &info) : 0;
    if (!document || ok == 0)
        return;
    document->beginUndoGroup(QVLocalizedString(KWString("Undo Load Preset")));
    if (manager.prepareForDragOperation(board, &info))
        manager.performDrop(board, &info);
    document->endUndoGroup();
    // Each layer's drop is an undo step of its own.
    if (rt::UndoManager* undo = document->getUndoManager())
        undo->closeEventGroup();
}

void TXStylePreviewController::saveFormat()
{
    if (!_style)
        return;
    _style->setCopyFlags(0x000f);
    TXLibraryPresetsSavePanel::openWithFactoryBase(_style.get(), kTextStylePresetType);
}

void TXStylePreviewController::saveStyle()
{
    if (!_style)
        return;
    _style->setCopyFlags(0x0f00);
    TXLibraryPresetsSavePanel::openWithFactoryBase(_style.get(), kTextStylePresetType);
}

void TXStylePreviewController::saveAll()
{
    if (!_style)
        return;
    _style->setCopyFlags(0xffff);
    TXLibraryPresetsSavePanel::openWithFactoryBase(_style.get(), kTextStylePresetType);
}

void TXStylePreviewController::_resetStyle(const std::shared_ptr<TXTextStyle>& style)
{
    if (!style)
        return;
    if (QVChannelBase* preview = TXChannelWithID(style->getRootChannel(), TXTextStyle::kStylePreviewID))
        preview->reset();
    const int attributes[] = {TXTextStyle::kFace, TXTextStyle::kOutline, TXTextStyle::kGlow, TXTextStyle::kDropShadow};
    for (const int index : attributes)
        if (QVChannelFolder* folder = style->getAttributeFolder(index))
            folder->enable(index == TXTextStyle::kFace, false);
    for (const int index : attributes)
        if (QVChannelFolder* folder = style->getAttributeFolder(index))
            folder->reset();
}

void TXStylePreviewController::resetChannel(void*)
{
    TXTextLayout* own = txspLayerOf(_style);
    QVScene* scene = own ? own->getScene() : nullptr;
    if (scene)
        scene->startCaptureModifiedChannels(QVLocalizedString(KWString("Undo Folder Reset")));
    _resetStyle(_style);
    for (QVChannelBase* channel : associatedChannelList())
        if (TXTextStyle* style = TXStyleOfChannel(channel))
            if (style != _style.get())
                _resetStyle(TXTextStyle::fromObjectManipulator(style));
    postNotification(0x800008);
    if (scene)
        scene->endCaptureModifiedChannels();
}

void TXRegisterStylePreviewController()
{
    if (QVControllerClasses::hasClass("TXStylePreviewController"))
        return;
    QVControllerClasses::registerClass(
        "TXStylePreviewController", [](QVChannelBase* channel, YNBuildContext* context) -> std::unique_ptr<QVViewController> {
            if (!TXStyleOfChannel(channel))
                return nullptr;
            return std::make_unique<TXStylePreviewController>(channel, context, false);
        });
    // A text style's "Text Style Preview" channel names its row.
    QVControllerClasses::setNamer([before = QVControllerClasses::namer()](const QVChannelBase* channel) -> std::string {
        if (channel && channel->getID() == TXTextStyle::kStylePreviewID &&
            TXStyleOfChannel(const_cast<QVChannelBase*>(channel)))
            return "TXStylePreviewController";
        return before ? before(channel) : std::string();
    });
}
