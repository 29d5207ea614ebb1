#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/Effects/FxFilter/QVExtendaNimbrelRoad.h>

#include <Talvex/Application/QVEffectPlugIn.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/Effects/FxFilter/QVExtendaAPIManager.h>
#include <Talvex/Effects/FxFilter/QVExtendaFxBitmap.h>
#include <Talvex/Effects/FxFilter/QVExtendaFxTexture.h>
#include <Talvex/Effects/FxFilter/QVExtendaHostAPIs.h>
#include <Talvex/Effects/FxFilter/QVExtendaImageConverter.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderContextManager.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderContextSentinel.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderReport.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderUtilities.h>
#include <Talvex/Document/QVExportSettings.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Effects/FxFilter/QVFxLightingAPIHandler.h>
#include <Talvex/RenderEngine/QVVxNbFilter.h>
#include <Talvex/Application/QVShowTooLargeDialog.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Effects/FxFilter/QVExtenda3DAPI.h>
#include <Talvex/Effects/FxFilter/QVExtendaFxNimbrelImage.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxNimbrel.h>

#include <cmtime/CMTime.h>
#include <extenda/FxPlugIn.h>
#include <kernwell/KWBitDepth.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorGamut.h>
#include <kernwell/KWVector3.h>
#include <pictora/RSNimbrel.h>
#include <rasterine/Context.h>
#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/TextureHandle.h>
#include <runtime/MainLoop.h>
#include <runtime/Log.h>
#include <kernwell/KWBlendOptions.h>
#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>
#include <paramlink/QVChannelRef.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelScope.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBBlend.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

enum : std::uint32_t {
    kFxPluginUUID = 7,
    kFxPluginVersion = 8,
    kFxPluginDynamicParams = 9,
};

// The blend kind of the mix: the output replaces the input by the mix
// amount (a cross-fade).
constexpr int kFxMixBlendMode = 8;

} // namespace

QVFxFilter::QVFxFilter(QVFactory* factory, const KWString& name, std::uint32_t objectID, int pluginVersion,
                       bool dynamicParams)
    : QVEffect(factory, name, objectID),
      QVExtendaSharedBase(name, getRootChannel(), pluginVersion, dynamicParams)
{
    if (!dynamicParams) {
        QVExtendaParameterHandler& handler = getParameterHandler();
        handler.addMixSlider();
        handler.addFlipCheckbox();
        handler.addInputPointsCheckbox();
    }
    registerMixingAPI();
}

QVFxFilter::QVFxFilter(const QVFxFilter& source, std::uint32_t copyFlags)
    : QVEffect(source, copyFlags), QVExtendaSharedBase(source, getRootChannel())
{
    // The copy's plug-in mixes through the copy's own handler.
    registerMixingAPI();
}

QVFxFilter::~QVFxFilter()
{
    stopObserving(_observedDocument);
    if (QVExtendaAPIManager* manager = getAPIManager())
        manager->unregisterAPI<FxMixingAPI>();
}

void QVFxFilter::registerMixingAPI()
{
    if (QVExtendaAPIManager* manager = getAPIManager())
        manager->registerAPI<FxMixingAPI>(&getParameterHandler(), 1);
}

// --- Life in the scene -----------------------------------------------------------------------

namespace {

/// Channel flag barring a channel from being published.
constexpr std::uint64_t kNotPublishableFlag = 0x1000000000ull;

QVScene* sceneOf(QVSceneNode* node) { return node ? dynamic_cast<QVScene*>(node->getScene()) : nullptr; }

} // namespace

std::vector<std::uint32_t> QVFxFilter::specialParameterIDs(const KWString& pluginUUID)
{
    const std::string uuid = pluginUUID.toUTF8();
    if (uuid == "41122549-B8A6-470E-94DA-211294D20B62")
        return {19, 36, 34, 5, 6, 37, 45};
    if (uuid == "7E9178C5-7B0F-4B86-884D-FE79F568B6CE")
        return {34, 5};
    return {};
}

void QVFxFilter::ParameterObserver::notify(unsigned int flags)
{
    _filter.QVExtendaSharedBase::notify(flags, _filter._observedDocument);
}

void QVFxFilter::setupObservers(QVScene* scene)
{
    FxPlugIn* object = getPlugInObject();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    if (object && (object->capabilities() & kFxCapability_ParameterChanged) && !_observedDocument && document) {
        document->addCPPObserver(&_observer, 1001);
        _observedDocument = document;
        setObserving(true);
    }
    if (!blendModeSet())
        setBlendModeSet(true);
}

void QVFxFilter::stopObserving(QVDocument* document)
{
    if (_observedDocument && (!document || document == _observedDocument))
        _observedDocument->removeCPPObserver(&_observer);
    if (!document || document == _observedDocument) {
        _observedDocument = nullptr;
        setObserving(false);
    }
}

bool QVFxFilter::didAddToNode(QVSceneNode* node, bool flag)
{
    const bool added = QVEffect::didAddToNode(node, flag);
    setupObservers(sceneOf(node));
    if (node) {
        QVExtendaTemporalImageHandler* temporal = getTemporalImageHandler();
        for (QVExtendaRenderContextManager* manager :
             {getParameterHandler().contextManager(), temporal ? temporal->contextManager() : nullptr})
            if (manager) {
                manager->setWorkingColorSpace(node->getWorkingColorSpace());
                manager->setBlendingGamma(float(node->getBlendingGamma()));
            }
        doPostConstructionActions();
        // Only a filter newly added lets its plug-in finish setting itself
        // up: one read from a file, or put back by an undo, has its values.
        if (flag)
            finishPluginSetup();
    }
    for (std::uint32_t id : specialParameterIDs(getPluginUUID()))
        if (QVChannelBase* channel = getParameterHandler().channelWithID(id))
            channel->setFlag(kNotPublishableFlag, true);
    return added;
}

void QVFxFilter::willRemoveSceneNodeFromScene(QVScene* scene)
{
    QVEffect::willRemoveSceneNodeFromScene(scene);
    stopObserving(scene ? scene->getDocument() : nullptr);
    setBlendModeSet(false);
    FxPlugIn* object = getPlugInObject();
    if (object && (object->capabilities() & kFxCapability_DestroyAllWindows) && restartPluginXPCIfNecessary())
        object->destroyAllWindows();
}

void QVFxFilter::willRemove()
{
    QVEffect::willRemove();
    stopObserving(nullptr);
    setBlendModeSet(false);
    FxPlugIn* object = getPlugInObject();
    if (object && (object->capabilities() & kFxCapability_DestroyAllWindows) && restartPluginXPCIfNecessary())
        object->destroyAllWindows();
}

void QVFxFilter::didAddSceneNodeToScene(QVScene* scene)
{
    QVEffect::didAddSceneNodeToScene(scene);
    setupObservers(scene);
}

// --- Identifiers -------------------------------------------------------------------------------

bool QVFxFilter::shouldRenumberChannel(QVChannelBase* channel)
{
    if (channel) {
        const std::uint32_t id = channel->getID();
        if (id == QVExtendaParameterHandler::kMixID || id == QVExtendaParameterHandler::kFlipID ||
            id == QVExtendaParameterHandler::kInputPointsID || id == QVExtendaParameterHandler::kPublishOSCID)
            return false;
    }
    return QVEffect::shouldRenumberChannel(channel);
}

void QVFxFilter::renumberIDs(std::map<std::uint32_t, std::uint32_t>& oldToNew, bool flag)
{
    getRootChannel()->renumberIDs(&oldToNew, flag);
    QVExtendaParameterHandler& handler = getParameterHandler();
    if (QVChannelBase* mix = handler.channelWithID(_mixChannelID))
        _mixChannelID = mix->getID();
    handler.updateChannelMap();
}

void QVFxFilter::renumberID(std::uint32_t* id) const
{
    if (!id)
        return;
    if (const QVChannelBase* channel = getParameterHandler().channelWithID(*id))
        *id = channel->getID();
}

QVChannelBase* QVFxFilter::getChannelFromRefAndVersion(QVChannelRef* ref, double version)
{
    if (QVChannelBase* found = QVEffect::getChannelFromRefAndVersion(ref, version))
        return found;
    if (!ref || ref->getPath().empty())
        return nullptr;
    // A host channel saved under an ID this version does not use: the
    // host's channels come last.
    const std::uint32_t last = ref->getPath().back();
    QVChannelFolder* root = getRootChannel();
    if (last >= 10001 && root && !root->getChildren().empty())
        return root->getChildren().back();
    return nullptr;
}

// --- Hashes ----------------------------------------------------------------------------------

void QVFxFilter::calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited)
{
    QVEffect::calcStaticHash(stream, visited);
    auto& hash = dynamic_cast<KWHashWriteStream&>(stream);
    if (getPlugInObject() || getPlugIn())
        hash.writeValue(getPluginUUID());
}

void QVFxFilter::calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                  QVObjectList& visited)
{
    if (FxPlugIn* object = getPlugInObject(); object || getPlugIn()) {
        if (object && object->variesOverTime()) {
            stream.startElement(0);
            stream.writeValue(params.getTime());
            stream.endElement();
        }
        stream.writeValue(getPluginUUID());
    }
    QVEffect::calcHashForState(stream, params, visited);
}

bool QVFxFilter::saveInternalName() { return true; }

void QVFxFilter::markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag)
{
    QVEffect::markFactoriesForSerialization(stream, flag);
    markDynamicParameterFactoriesForSerialization();
}

void QVFxFilter::setInternalName(const KWString& name)
{
    if (QVChannelObjectRoot* root = getRootChannel())
        root->setInternalName(name);
}

bool QVFxFilter::isPluginMissing(KWString* name) { return isExtendaPluginMissing(name); }

void QVFxFilter::writeHeader(KWSerializerWriteStream& stream, bool flag)
{
    QVEffect::writeHeader(stream, flag);
    stream.pushScope(QVFxFilterScope);
    stream.writeAttribute(kFxPluginUUID, getPluginUUID());
    stream.writeAttribute(kFxPluginVersion, std::int32_t(getPluginVersionAtCreation()));
    stream.writeAttribute(kFxPluginDynamicParams, getUsesDynamicParams());
    stream.popScope();
}

void QVFxFilter::writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c)
{
    if (getUsesDynamicParams())
        writeDynamicParams(stream, getRootChannel());
    QVEffect::writeBody(stream, a, b, c);
}

bool QVFxFilter::parseBegin(KWSerializerReadStream& stream)
{
    const bool begun = QVEffect::parseBegin(stream);
    forgetParameterElementsRead();
    // The point conventions of the file's version; its own values follow.
    setDocumentVersion(int(stream.getMajorVersion()));
    updateFlipChannel();
    updateInputPointsChannel();
    updateAbsolutePointsChannel();
    if (getUsesDynamicParams())
        pushDynamicParamScope(stream);
    return begun;
}

bool QVFxFilter::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    if (parseDynamicParamElement(stream, element))
        return true;
    if (element.getScopeTable() == kQVChannelScope && element.getTag() == kQVChannelScopeParameter) {
        // A project written with another mix ID: the values that follow
        // belong to the mix slider.
        std::uint32_t id = 0;
        if (stream.getAttributeAsUInt32(element, kQVParameterID, id) && id > 9999 &&
            !getRootChannel()->getDescendant(id)) {
            KWString name;
            stream.getAttributeAsString(element, kQVParameterName, name);
            if (name == QVLocalizedString("Channel Mix"))
                updateParameterID(getRootChannel()->getDescendant(_mixChannelID), _mixChannelID, id);
        }
    }
    const std::optional<std::uint32_t> parameterID = parameterElementID(stream, element);
    const bool read = readMissingPluginParameter(stream, element) || QVEffect::parseElement(stream, element);
    if (parameterID)
        noteParameterElementRead(*parameterID);
    return read;
}

bool QVFxFilter::parseEnd(KWSerializerReadStream& stream)
{
    const bool ended = QVEffect::parseEnd(stream);
    if (stream.getMajorVersion() <= 4) {
        QVChannelFolder* folder = getRootChannel();
        if (getUsesDynamicParams()) {
            const auto& children = folder->getChildren();
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                if (dynamic_cast<QVChannelPercent*>(*it) && (*it)->getID() > 9999) {
                    _mixChannelID = (*it)->getID();
                    break;
                }
        }
        if (_mixChannelID != QVExtendaParameterHandler::kMixID) {
            QVExtendaParameterHandler& handler = getParameterHandler();
            QVChannelBase* mix = handler.channelWithID(_mixChannelID);
            if (!mix)
                mix = folder->getDescendant(_mixChannelID);
            if (mix) {
                mix->setID(QVExtendaParameterHandler::kMixID);
                if (handler.channelWithID(_mixChannelID) == mix)
                    handler.moveEntry(_mixChannelID, QVExtendaParameterHandler::kMixID);
                else
                    handler.addHostChannel(QVExtendaParameterHandler::kMixID, mix);
            }
            _mixChannelID = QVExtendaParameterHandler::kMixID;
        }
    }
    QVExtendaParameterHandler& handler = getParameterHandler();
    if (getUsesDynamicParams()) {
        // The host's own channels came from the file: the handler takes them
        // back under their keys.
        for (std::uint32_t id : {QVExtendaParameterHandler::kMixID, QVExtendaParameterHandler::kFlipID,
                                 QVExtendaParameterHandler::kInputPointsID})
            if (QVChannelBase* channel = handler.channelWithID(id))
                handler.addStandardChannel(id, channel);
    }
    // Parameters read after the publish checkbox leave it where it was
    // written; it is shown last.
    if (hasOSC() || handler.hasPointParameters())
        handler.movePublishOSCChannelToEnd();
    return ended;
}

void QVFxFilter::updateParameterID(QVChannelBase* channel, std::uint32_t& storedID, std::uint32_t newID)
{
    if (!channel)
        return;
    channel->setID(newID);
    QVExtendaParameterHandler& handler = getParameterHandler();
    if (handler.channelWithID(storedID) == channel)
        handler.moveEntry(storedID, newID);
    else
        handler.addHostChannel(newID, channel);
    storedID = newID;
}

// --- Rendering ---------------------------------------------------------------------------------

double QVFxFilter::getMixAmount(const CMTime& t) const
{
    double amount = 0.0;
    getParameterHandler().getFloatValue(&amount, QVExtendaParameterHandler::kMixID, t);
    return amount;
}

bool QVFxFilter::needsToRender(const CMTime& t) const { return getPlugIn() && getMixAmount(t) > 0.0; }

void QVFxFilter::FilterBounds::setAll(const KWRect<double>& r)
{
    inputImage = outputImage = r;
    inputPixels = outputPixels = KWRect<int>(int(r.x), int(r.y), int(r.width), int(r.height));
}

int QVFxFilter::maxTextureSize()
{
    if (Rasterine::currentContext()) {
        Rasterine::GL gl;
        int value = 0;
        gl.getIntegerv(Rasterine::GLenums::kMaxTextureSize, &value);
        if (value > 0)
            return value;
    }
    return 4096;
}

void QVFxFilter::getBounds(KWRect<double>* rect, const QVRenderState& state)
{
    QVImageNode* node = getInput();
    if (!node || !rect)
        return;
    FilterBounds bounds;
    node->getImageBounds(&bounds.inputImage, state);
    getBoundsWithInput(state, bounds, maxTextureSize());
    *rect = bounds.outputImage;
}

void QVFxFilter::getBoundsWithInput(const QVRenderState& state, FilterBounds& bounds, int maxSize)
{
    const CMTime& t = state.time;
    KWRect<double>& in = bounds.inputImage;
    if (!isActiveAtTime(t, false, true, true) || !getPlugIn() || getMixAmount(t) == 0.0 || !(in.width > 0.0) ||
        !(in.height > 0.0)) {
        bounds.outputImage = in;
        return;
    }
    QVImageNode* node = getInput();
    const bool screenSpace = node && node->areEffectsAppliedInScreenSpace();
    const double rx = state.getResolution().x > 0.0 ? state.getResolution().x : 1.0;
    const double ry = state.getResolution().y > 0.0 ? state.getResolution().y : 1.0;
    // Only images the plug-in is handed in memory or textures are limited.
    const bool clamps = getPlugIn()->rendersThroughPlugInObject() && !doesSupportNimbrelRendering(t) && !screenSpace;
    bool tooBig = false;
    if (clamps) {
        if (in.width * rx > maxSize) {
            const int d = int(in.width * rx - maxSize);
            in.x = double(float(d / 2) + float(in.x));
            in.width = maxSize / rx;
            tooBig = true;
        }
        if (in.height * ry > maxSize) {
            const int d = int(in.height * ry - maxSize);
            in.y = double(float(d / 2) + float(in.y));
            in.height = maxSize / ry;
            tooBig = true;
        }
    }
    bounds.inputPixels = QVExtenda_PixelCover(in);
    const KWRect<int>& pixels = bounds.inputPixels;
    std::int64_t width = 0;
    std::int64_t height = 0;
    double shift = 0.0;
    if (QVExtendaSharedBase::doesTransformFromLocalToScreenSpace(t)) {
        const QVScene* scene = getOwnerScene();
        width = scene ? scene->getSettings().width : 0;
        height = scene ? scene->getSettings().height : 0;
        if (QVExtenda_IsTextLayer(getOwner()))
            shift = -0.5 * in.height;
    } else {
        int w = 0;
        int h = 0;
        if (!plugInOutputSize(pixels.width, pixels.height, state, w, h)) {
            bounds.outputImage = in;
            if (tooBig)
                reportTooBig(maxSize);
            return;
        }
        width = w;
        height = h;
    }
    double outWidth = double(width);
    double outHeight = double(height);
    if (clamps) {
        if (outWidth * rx > maxSize) {
            outWidth = maxSize / rx;
            tooBig = true;
        }
        if (outHeight * ry > maxSize) {
            outHeight = maxSize / ry;
            tooBig = true;
        }
    }
    if (width <= 0 || height <= 0) {
        bounds.outputImage.width = -1.0;
        bounds.outputImage.height = -1.0;
    } else {
        const std::int64_t dx = (width - pixels.width) / 2;
        const std::int64_t dy = (height - pixels.height) / 2;
        bounds.outputImage = KWRect<double>(in.x - double(dx), shift + in.y - double(dy), outWidth, outHeight);
    }
    if (tooBig)
        reportTooBig(maxSize);
}

void QVFxFilter::reportTooBig(int maxSize)
{
    ++_tooBigReports;
    const KWString title = getName();
    const QVScene* scene = getOwnerScene();
    const int depth = scene ? scene->getSettings().getBitDepth() : 0;
    rt::Log::writef(rt::LogLevel::Warning, "Extenda: the image of %s is larger than %d pixels and was reduced",
                    title.toUTF8().c_str(), maxSize);
    if (theApp && theApp->noUI)
        return;
    // Bounds are asked on render threads: the alert belongs to the main loop.
    auto show = [title, depth, maxSize] {
        QVShowTooLargeDialog(title, QVLocalizedString("Filter is too big message"), true, depth, maxSize);
    };
    if (rt::MainLoop* loop = rt::MainLoop::main(); loop && !rt::MainLoop::isMainThread())
        loop->post(show);
    else
        show();
}

void QVFxFilter::getPlugInBounds(KWRect<double>& rect, const QVRenderState& state) { getBounds(&rect, state); }

KWPtr<VxImageSource> QVFxFilter::makeRenderTemporalSource(const QVRenderParams& params, QVRenderGraphState& state,
                                                          bool flag)
{
    if (getParameterHandler().isRendering())
        return QVImageNode::makeRenderTemporalSource(params, state, flag);
    const QVRenderParams copy(params);
    return makeRenderImageSource(copy, state, flag);
}

KWPtr<VxImageSource> QVFxFilter::makeRenderImageSource(const QVRenderParams& params, QVRenderGraphState& state,
                                                       bool flag)
{
    KWPtr<QVVxFilter> filter;
    if (doesSupportNimbrelRendering(params.getTime()))
        filter = KWPtr<QVVxFilter>(new QVVxNbFilter(this, params, false));
    else
        filter = KWPtr<QVVxFilter>(new QVVxFilter(this, params, false));
    if (QVImageNode* node = getInput()) {
        KWPtr<VxImageSource> source = node->makeRenderTemporalSource(params, state, flag);
        filter->setInput(source.get());
    }
    return filter;
}

int QVFxFilter::process(const QVRenderParams&) { return 0; }

KWPtr<QVVxFilter> QVFxFilter::createNewVantrixNode(const QVRenderParams& params)
{
    const CMTime& t = params.getTime();
    if (!isActiveAtTime(t, false, true, true))
        return {};
    if (!getPlugIn()) {
        // A missing plug-in draws nothing of its own: the input shows.
        QVExtendaRenderReport::note(t, QVExtendaRenderReport::kSkipped, getStoredPluginName().toUTF8());
        return {};
    }
    if (!needsToRender(t))
        return {};
    return KWPtr<QVVxFilter>(new QVVxNbFilter(this, params, false));
}

bool QVFxFilter::isPixelIndependent(const CMTime& t) { return QVExtendaSharedBase::isPixelIndependent(t); }

void QVFxFilter::disableRootChannel()
{
    QVExtendaSharedBase::disableRootChannel();
    if (QVChannelObjectRoot* root = getRootChannel())
        root->enable(false, false);
    // The inspector and the canvas show the switched-off channels.
    if (auto* scene = dynamic_cast<QVScene*>(getScene()))
        if (QVDocument* document = scene->getDocument())
            document->postNotification(0x88000);
}

bool QVFxFilter::isPositionIndependent(const CMTime& t) { return QVExtendaSharedBase::isPositionIndependent(t); }

bool QVFxFilter::isTimeIndependent() { return QVExtendaSharedBase::isTimeIndependent(); }

bool QVFxFilter::doesSupportLargeRenderScale(const CMTime& t)
{
    return QVExtendaSharedBase::doesSupportLargeRenderScale(t);
}

bool QVFxFilter::doesTransformFromLocalToScreenSpace()
{
    return QVExtendaSharedBase::doesTransformFromLocalToScreenSpace(kCMTimeZero);
}

KWPtr<KWBlendOptions> QVFxFilter::getBlendOptions(const QVRenderParams& params)
{
    const CMTime& t = params.getTime();
    if (!implementsBlendOptions() || !(getMixAmount(t) > 0.0) || !restartPluginXPCIfNecessary())
        return {};
    CMTime storage;
    return QVExtenda_GetBlendOptions(getPlugInObject(), plugInTime(t, storage));
}

NBRef<NBNode> QVFxFilter::failedRenderNode(const KWRect<int>& pixels) const
{
    NBRef<NBNode> node;
    QVExtenda_GenerateFailedRenderNode(this, pixels.width, pixels.height, getWorkingColorSpace(), &node, pixels.x,
                                       pixels.y);
    return node;
}

NBRef<NBNode> QVFxFilter::mix(VxAgent& agent, const KWRect<int>& outputPixels, const CMTime& time,
                              const NBRef<NBNode>& input, bool succeeded, const NBRef<NBNode>& output,
                              std::optional<KWPixelFormat::ChannelOrder> clampFor)
{
    const float amount = float(getMixAmount(time));
    NBRef<NBNode> result = output;
    if (!succeeded || !result)
        result = failedRenderNode(outputPixels);
    // An image-graph plug-in's colours may leave what images of integer
    // channels hold.
    if (clampFor)
        result = RSNimbrel::clampIfNeeded(result, *clampFor);
    if (amount < 1.0f && !supportsInternalMixing(time)) {
        // A cross-fade: the output replaces the input by the mix amount.
        NBRef<NBNode> blend = NBMakeRef<NBBlend>();
        blend->SetParameter(0, float(kFxMixBlendMode), 0.0f, 0.0f, 0.0f);
        blend->SetParameter(1, amount, 0.0f, 0.0f, 0.0f);
        blend->SetInput(0, input);
        blend->SetInput(1, result);
        result = blend;
    }
    return result;
}

bool QVFxFilter::centringOffset(const QVSceneNode* node, int pixelTransformSupport, const KWRect<int>& inputPixels,
                                KWVector2<int>& offset)
{
    offset = KWVector2<int>(0, 0);
    if (!QVExtenda_IsSpecialLayer(node) || pixelTransformSupport >= 3)
        return false;
    offset = KWVector2<int>(-(inputPixels.x + inputPixels.width / 2), -(inputPixels.y + inputPixels.height / 2));
    return true;
}

namespace {

/// The blur coefficients of the transform nodes of the render road: for
/// progressive renders and for renders of fields.
const KWVector2<float>& blurCoefficients(const QVRenderParams& params)
{
    return params.getFieldRenderingMode() == 0 ? QVFxFilter::progBlurCoeffs : QVFxFilter::interBlurCoeffs;
}

NBRef<NBNode> translated(const NBRef<NBNode>& node, double dx, double dy, const QVRenderParams& params)
{
    if (!node)
        return node;
    KWMatrix44Tmpl<double> move;
    move(0, 3) = dx;
    move(1, 3) = dy;
    return VxNimbrel::createTransformNode(move, node, true, false, blurCoefficients(params), false);
}

} // namespace

const KWVector2<float> QVFxFilter::progBlurCoeffs(1.0f, 1.0f);
const KWVector2<float> QVFxFilter::interBlurCoeffs(1.0f, 0.70710677f);

int QVFxFilter::getCurrentFormat(const VxAgent& agent)
{
    return agent.renderParameters ? int(agent.renderParameters->pixelFormat) : 5;
}

void QVFxFilter::getOptimalRenderingBehavior(const VxAgent& agent, std::uint8_t* gpu, std::uint8_t* cpu,
                                             const CMTime& t) const
{
    bool hardware = gpu && *gpu == 1;
    bool software = cpu && *cpu == 1;
    getBestRenderingBehavior(&agent, &hardware, &software, t);
    if (gpu)
        *gpu = hardware ? 1 : 0;
    if (cpu)
        *cpu = software ? 1 : 0;
}

NBRef<NBNode> QVFxFilter::offsetNode(const NBRef<NBNode>& node, const KWVector2<int>& offset,
                                     const QVRenderParams& params)
{
    return translated(node, offset.x, offset.y, params);
}

NBRef<NBNode> QVFxFilter::unOffsetNode(const NBRef<NBNode>& node, const KWVector2<int>& offset,
                                       const QVRenderParams& params)
{
    return translated(node, -offset.x, -offset.y, params);
}

int& QVFxFilter::edgeModeOfThisThread()
{
    thread_local int mode = 0;
    return mode;
}

bool QVFxFilter::adjustAgent(VxAgent& agent, const FxRenderInfo& info)
{
    bool changed = false;
    auto* object = dynamic_cast<FxFilter*>(getPlugInObject());
    if (object && (object->capabilities() & kFxCapability_EdgeMode) && restartPluginXPCIfNecessary() &&
        object->getEdgeMode(info) == 1) {
        // Our agents carry no edge mode of their own: the render notes it.
        edgeModeOfThisThread() = 3;
        changed = true;
    }
    double useSource = 0.0;
    if (staticProperty("UseSourcePixelSpace", &useSource)) {
        if (useSource != 0.0) {
            agent.setUseSourcePixelSpace(true);
            return true;
        }
        return changed;
    }
    if (agent.pixelTransformSupport > 3 || agent.imageSpace == 2)
        return changed;
    agent.setUseSourcePixelSpace(true);
    return true;
}

FxTime QVFxFilter::plugInTime(const CMTime& t, CMTime& storage) const
{
    FxTime time{};
    const QVExtendaParameterHandler& handler = getParameterHandler();
    if (handler.usesRationalTime()) {
        storage = t;
        time.time = &storage;
    } else {
        time.frame = handler.mediaTimeToFrame(t);
    }
    return time;
}

FxRenderInfo QVFxFilter::calculateRenderInfo(const FxTime& time, double scaleX, double scaleY, int depth,
                                             std::uint32_t fieldType) const
{
    return CalculateRenderInfo(time, KWVector2<double>(scaleX, scaleY), depth, int(fieldType));
}

bool QVFxFilter::isPlugInActiveAtTime(const CMTime& t) const { return isActiveAtTime(t, true, true, true); }

void QVFxFilter::remapTokens(const QVRenderParams& params, QVTokenRequestList& requests, const FLFrameRequest&)
{
    FxPlugIn* plugIn = getPlugInObject();
    if (!isPKPlugIn() || !plugIn || !(plugIn->capabilities() & kFxCapability_FilterScheduling))
        return;
    // A process that cannot be started answers nothing: no frames at any time.
    const bool running = restartPluginXPCIfNecessary();
    plugIn = running ? getPlugInObject() : nullptr;
    // More frames than this for one render is no answer.
    constexpr std::uint32_t kMostFrames = 100000;
    // The plug-in may ask about the scene's lights while it answers.
    struct LightAccess {
        QVFxLightingAPIHandler* handler;
        ~LightAccess()
        {
            if (handler)
                handler->endLightAccess();
        }
    } access{getAPIObject<QVFxLightingAPIHandler>(static_cast<int>(QVExtendaAPIManager::Role::lighting))};
    if (access.handler)
        access.handler->beginLightAccess(params.getRenderState());
    const QVExtendaParameterHandler& handler = getParameterHandler();
    for (QVTokenRequest& entry : requests) {
        std::vector<CMTime> needed;
        for (const CMTime& t : entry.second) {
            if (!plugIn || !isPlugInActiveAtTime(t))
                continue;
            CMTime storage;
            const FxTime at = plugInTime(t, storage);
            const std::uint32_t n = plugIn->numberOfFramesToScheduleForRender(at);
            if (n == 0 || n > kMostFrames)
                continue;
            // Each entry starts as the render time (its own storage when
            // times are rational).
            std::vector<CMTime> storages(n);
            std::vector<FxTime> frames(n);
            for (std::uint32_t i = 0; i < n; ++i)
                frames[i] = plugInTime(t, storages[i]);
            if (!plugIn->scheduleFramesForRender(n, frames.data(), at))
                continue;
            for (const FxTime& frame : frames)
                needed.push_back(handler.fxTimeToMediaTime(frame));
        }
        entry.second = std::move(needed);
    }
}

bool QVFxFilter::plugInOutputSize(int inputWidth, int inputHeight, const QVRenderState& state, int& width,
                                  int& height)
{
    const CMTime& t = state.time;
    const std::shared_ptr<const QVEffectPlugIn>& plugIn = getPlugIn();
    if (!plugIn)
        return false;
    if (!plugIn->rendersThroughPlugInObject())
        return plugIn->outputSize(inputWidth, inputHeight, t, *this, width, height);
    auto* object = dynamic_cast<FxFilter*>(getPlugInObject());
    if (!object || !(object->capabilities() & kFxCapability_OutputSize) || !restartPluginXPCIfNecessary())
        return false;
    CMTime storage;
    const FxTime time = plugInTime(t, storage);
    // The size is asked at the scene's depth (not the render's): the input
    // record holds it in bits per channel, the render request as its depth
    // code.
    const int sceneBits = KWBitDepth::getBitsPerChannel(getSceneBitDepth());
    FxImageInfo description =
        QVExtenda_CalculateImageInfo(this, getOwner(), inputWidth, inputHeight, sceneBits, false, t);
    // Asked only when the plug-in keeps the node's space: the node's own
    // pixel aspect ratio.
    if (!QVExtendaSharedBase::doesTransformFromLocalToScreenSpace(t)) {
        const auto* node = dynamic_cast<const QVTransformNode*>(getSceneNodeConst());
        const double aspect = node ? node->getPixelAspectRatio() : 1.0;
        description.pixelAspect = aspect > 0.0 ? aspect : 1.0;
    }
    QVExtendaFxBitmap input(description);
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    // The plug-in sizes its output for the render's resolution, and may ask
    // about the scene's lights while it does.
    const KWVector2<double> resolution = state.getResolution();
    auto* lighting = getAPIObject<QVFxLightingAPIHandler>(static_cast<int>(QVExtendaAPIManager::Role::lighting));
    if (lighting)
        lighting->beginLightAccess(state);
    const bool answered = object->getOutputWidth(&w, &h, &input,
                                                 calculateRenderInfo(time, resolution.x, resolution.y, sceneBits, 0));
    if (lighting)
        lighting->endLightAccess();
    if (!answered)
        return false;
    // Sizes past the largest int are no size at all.
    width = w > std::uint32_t(std::numeric_limits<int>::max()) ? 0 : int(w);
    height = h > std::uint32_t(std::numeric_limits<int>::max()) ? 0 : int(h);
    return true;
}

// --- The render road ------------------------------------------------------------------------
// One pull of the renderer travels from the agent to the plug-in's render
// call and back into the image graph. The steps run in a fixed order; what a
// step sets up for the render is undone on every way out, in the reverse
// order.

namespace {

/// Sets the rendering flag of the calling thread's context on the two
/// managers of an instance (the second may be null) for a scope.
class FxRenderingScope {
public:
    FxRenderingScope(QVExtendaRenderContextManager* parameters, QVExtendaRenderContextManager* temporal)
        : _managers{parameters, temporal}
    {
        for (QVExtendaRenderContextManager* manager : _managers)
            if (manager)
                manager->setIsRendering(true);
    }
    FxRenderingScope(const FxRenderingScope&) = delete;
    FxRenderingScope& operator=(const FxRenderingScope&) = delete;
    ~FxRenderingScope()
    {
        for (QVExtendaRenderContextManager* manager : _managers)
            if (manager)
                manager->setIsRendering(false);
    }

private:
    QVExtendaRenderContextManager* _managers[2];
};

/// The instance's API objects prepared for a render for a scope.
class FxHandlersScope {
public:
    FxHandlersScope(QVExtendaSharedBase& base, VxAgent* agent, const KWPtr<VxImageSource>& input,
                    const QVRenderParams& params, const KWMatrix44Tmpl<double>* pre,
                    const KWMatrix44Tmpl<double>* post)
        : _base(base)
    {
        _base.prepareHandlersForRendering(agent, input, params, pre, post);
    }
    FxHandlersScope(const FxHandlersScope&) = delete;
    FxHandlersScope& operator=(const FxHandlersScope&) = delete;
    ~FxHandlersScope()
    {
        if (_active)
            _base.cleanupHandlersAfterRendering();
    }
    /// Someone else cleans the handlers up from now on (the render does,
    /// right after the plug-in's call).
    void handOver() { _active = false; }

private:
    QVExtendaSharedBase& _base;
    bool _active = true;
};

/// Lets go of the images the handlers hold for this thread's render.
void fxClearImageLists(QVExtendaParameterHandler& parameters, QVExtendaTemporalImageHandler* temporal)
{
    parameters.clearImageList();
    if (temporal)
        temporal->clearImageList();
}

/// The plug-in object's frame clean-up, once, at the end of the scope (or
/// when asked earlier).
class FxFrameCleanup {
public:
    explicit FxFrameCleanup(FxFilter* object) : _object(object) {}
    FxFrameCleanup(const FxFrameCleanup&) = delete;
    FxFrameCleanup& operator=(const FxFrameCleanup&) = delete;
    ~FxFrameCleanup() { now(); }
    void now()
    {
        FxFilter* object = _object;
        _object = nullptr;
        if (!object)
            return;
        try {
            object->frameCleanup();
        } catch (...) {
            // A clean-up that throws leaves nothing more to undo.
        }
    }

private:
    FxFilter* _object;
};

/// The render state of the calling thread in an out-of-process plug-in:
/// set up for the render's time, removed when the render's call ends.
class FxThreadState {
public:
    FxThreadState(FxFilter* object, const FxTime& renderTime)
        : _object(object && (object->capabilities() & kFxCapability_ThreadState) ? object : nullptr)
    {
        if (_object)
            _object->setupPluginStateForThread(renderTime);
    }
    FxThreadState(const FxThreadState&) = delete;
    FxThreadState& operator=(const FxThreadState&) = delete;
    ~FxThreadState()
    {
        if (!_object)
            return;
        try {
            _object->removePluginStateForThread();
        } catch (...) {
            // Nothing more to undo.
        }
    }

private:
    FxFilter* _object;
};

const KWMatrix44Tmpl<double>& fxPixelOf(const VxAgent& agent)
{
    return agent.pixelTransform ? *agent.pixelTransform : *VxAgent::getIdentity();
}

/// Whether two plug-in matrices differ by more than 1e-7 in any element.
bool fxMatricesDiffer(const FxMatrix44& a, const FxMatrix44& b)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(a.m[r][c] - b.m[r][c]) > 1e-7)
                return true;
    return false;
}

KWMatrix44Tmpl<double> fxFromFx(const FxMatrix44& m)
{
    KWMatrix44Tmpl<double> out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out(r, c) = m.m[r][c];
    return out;
}

double fxUpperDeterminant(const KWMatrix44Tmpl<double>& m)
{
    return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
           m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
}

/// The centred domain of an output of `w` × `h` pixels.
FxRect fxCentredDomain(int w, int h) { return FxRect{-(w / 2), -(h / 2), w - w / 2, h - h / 2}; }

} // namespace

int QVFxFilter::getCurrentBitDepth(const VxAgent&) { return 32; }

KWMatrix44Tmpl<double> QVFxFilter::returnedPixelTransform(const KWMatrix44Tmpl<double>& handed,
                                                          const FxMatrix44& returned,
                                                          const KWMatrix44Tmpl<double>& imageMatrix,
                                                          const KWMatrix44Tmpl<double>& offsetMatrix,
                                                          const KWMatrix44Tmpl<double>& current, bool* changed)
{
    if (changed)
        *changed = false;
    if (!fxMatricesDiffer(FxMatrixFromKWMatrix(handed), returned))
        return current;
    // Each side is taken off only when it can be: a singular one leaves the
    // agent's transform as it is.
    if (fxUpperDeterminant(imageMatrix) == 0.0 || fxUpperDeterminant(offsetMatrix) == 0.0)
        return current;
    KWMatrix44Tmpl<double> a;
    KWMatrix44Tmpl<double> b;
    if (!a.invert(imageMatrix, 0.0) || !b.invert(offsetMatrix, 0.0))
        return current;
    if (changed)
        *changed = true;
    return b * fxFromFx(returned) * a;
}

// --- Images handed to the plug-in --------------------------------------------------------------

void QVFxFilter::setInputImageDOD(const KWRect<int>& inputPixels, bool infinite, FxImage& image,
                                  const QVRenderParams& params) const
{
    KWRect<int> r = inputPixels;
    if (infinite) {
        if (const QVElement* element = getElement()) {
            KWRect<double> b(0.0, 0.0, -1.0, -1.0);
            const_cast<QVElement*>(element)->getBounds(&b, params.getRenderState());
            const double x0 = std::floor(b.x);
            const double y0 = std::floor(b.y);
            r = KWRect<int>(int(x0), int(y0), int(std::ceil(b.x + b.width) - x0), int(std::ceil(b.y + b.height) - y0));
        }
    }
    if (doesSupportNimbrelRendering(params.getTime()))
        image.setBounds(FxRect{r.x, r.y, r.x + r.width, r.y + r.height});
    else
        image.setBounds(FxRect{0, 0, r.width, r.height});
}

void QVFxFilter::setOutputImageDOD(const KWRect<int>& pixels, FxImage& image)
{
    image.setBounds(fxCentredDomain(pixels.width, pixels.height));
}

void QVFxFilter::finalizeImage(const VxAgent& agent, FxImage& image, const FxRenderInfo& info,
                               const QVRenderParams& params, const CMTime& time) const
{
    // The colour the plug-in works in.
    image.setColorInfo(std::uint64_t(getDesiredColorInfo(time)));
    KWColorSpaceHandle space = params.getWorkingColorSpace();
    if (FxColorPrimariesForPlugIn(time) != 0 && space)
        space = KWGetWorkingColorSpace(kKWWorkingGamutLinearRec2020);
    space = getDesiredColorSpace(time, space);
    image.setColorSpaceID(space ? space.getColorSpaceID() : 0);
    SetImageColorPrimaries(&image, time);
    // The scale the plug-in renders at.
    const KWVector2<double> scale = getRenderScale(agent, params);
    image.setScaleX(scale.x);
    image.setScaleY(scale.y);
    // The field order of the source.
    std::int64_t order = std::int64_t(info.field);
    if (const auto* element = dynamic_cast<const QVImageElement*>(getSceneNodeConst())) {
        const CMTime at = getParameterHandler().fxTimeToMediaTime(info.time);
        order = element->getElementFieldDominance(at, params);
    }
    image.setFieldOrder(order);
    image.setField(FieldFromFieldOrder(order, info.time, &params));
    // The agent's pixel transform.
    image.setPixelTransform(FxMatrixFromKWMatrix(fxPixelOf(agent)));
}

std::shared_ptr<FxImage> QVFxFilter::createNimbrelInputFxImage(const VxAgent& agent, const FxImageInfo& inputInfo,
                                                               const NBRef<NBNode>& inputNode, NBRef<NBNode>& outNode,
                                                               const FilterBounds& bounds, int depth, bool centred,
                                                               const KWVector2<int>& offset,
                                                               const QVRenderParams& params) const
{
    // The input's size in pixels, at least one by one, at the depth asked for.
    FxImageInfo info = inputInfo;
    info.width = std::max(bounds.inputPixels.width, 1);
    info.height = std::max(bounds.inputPixels.height, 1);
    info.depth = depth;
    // Without an input node there is no image.
    if (!inputNode)
        return nullptr;
    // A centred input is moved by the offset first.
    NBRef<NBNode> node = centred ? offsetNode(inputNode, offset, params) : inputNode;
    auto image = std::make_shared<QVExtendaFxNimbrelImage>(info, node);
    image->setPixelTransform(FxMatrixFromKWMatrix(fxPixelOf(agent)));
    // The bounds in the plane, widened by the pixel aspect, at least one pixel on each side.
    const double aspect = inputInfo.pixelAspect;
    image->setBoundsRect(bounds.inputImage.x * aspect, bounds.inputImage.y,
                         std::max(1.0, bounds.inputImage.width) * aspect, std::max(1.0, bounds.inputImage.height));
    // The caller goes on with the node the image holds.
    outNode = node;
    return image;
}

std::shared_ptr<FxBitmap> QVFxFilter::renderNode(const VxAgent& agent, const NBRef<NBNode>& node,
                                                 const KWColorSpaceHandle& space, const KWRect<int>& rect,
                                                 FxRenderInfo& info, int& depth) const
{
    // Both roads hand the plug-in 32-bit floats read from the processor's
    // render; a texture is made of the bitmap when the plug-in draws on GL.
    depth = 32;
    info.depth = kFxDepth_FLOAT32;
    NBRenderer* renderer = agent.getNimbrelRenderer();
    if (!renderer || rect.width < 1 || rect.height < 1)
        return nullptr;
    std::shared_ptr<KWBitmap> rendered;
    if (node)
        rendered = RSNimbrel::renderNodeToBitmap(renderer, node.get(),
                                                 NBRect{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height},
                                                 KWPixelFormat::kARGBFloat, space, depth);
    FxImageInfo imageInfo;
    imageInfo.width = rect.width;
    imageInfo.height = rect.height;
    imageInfo.depth = depth;
    auto bitmap = std::make_shared<QVExtendaFxBitmap>(imageInfo);
    if (rendered && rendered->getWidth() == rect.width && rendered->getHeight() == rect.height) {
        // The bitmap the node was rendered into is the plug-in's, alpha
        // first and premultiplied.
        const std::int64_t rowBytes = std::int64_t(rendered->getBytesPerRow());
        FxBitmap::guaranteeMemory(std::uint64_t(rowBytes) * std::uint64_t(rect.height));
        auto pixels = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[std::size_t(rowBytes) * rect.height]);
        std::memcpy(pixels.get(), rendered->getData(), std::size_t(rowBytes) * rect.height);
        bitmap->setOwnedDataPtr(std::move(pixels), rowBytes);
    } else if (!QVExtendaImageConverter::allocateBitmap(*bitmap)) {
        return nullptr;
    }
    return bitmap;
}

std::shared_ptr<FxImage> QVFxFilter::createRawInputFxImage(const VxAgent& agent, int& depth,
                                                           const FxImageInfo& inputInfo, FxRenderInfo& info,
                                                           const NBRef<NBNode>& inputNode,
                                                           const KWColorSpaceHandle& space, NBRef<NBNode>& outNode,
                                                           const FilterBounds& bounds, bool gpu, bool centred,
                                                           const KWVector2<int>& offset,
                                                           const QVRenderParams& params) const
{
    // A centred input is moved by the offset and its area centred on the origin.
    KWRect<int> rect = bounds.inputPixels;
    NBRef<NBNode> node = inputNode;
    if (centred && node) {
        node = offsetNode(node, offset, params);
        rect.x = -(rect.width / 2);
        rect.y = -(rect.height / 2);
    }
    // The caller goes on with the node the image is rendered from.
    outNode = node;
    // The node's pixels, with the input's pixel aspect.
    std::shared_ptr<FxBitmap> bitmap = renderNode(agent, node, space, rect, info, depth);
    if (!bitmap)
        return nullptr;
    FxImageInfo stamped = bitmap->info();
    stamped.pixelAspect = inputInfo.pixelAspect;
    bitmap->setInfo(stamped);
    std::shared_ptr<FxImage> image = bitmap;
    // A texture of the same pixels for a plug-in that draws on GL.
    if (gpu) {
        std::shared_ptr<QVExtendaFxTexture> texture = QVExtendaImageConverter::createFxTextureFromFxBitmap(*bitmap);
        if (!texture)
            return nullptr;
        image = texture;
    }
    // The bounds in the plane, widened by the pixel aspect.
    const double aspect = inputInfo.pixelAspect;
    image->setBoundsRect(bounds.inputImage.x * aspect, bounds.inputImage.y, bounds.inputImage.width * aspect,
                         bounds.inputImage.height);
    return image;
}

std::shared_ptr<FxImage> QVFxFilter::createInputFxImage(VxAgent& agent, int& depth, const FxImageInfo& inputInfo,
                                                        FxRenderInfo& info, const NBRef<NBNode>& inputNode,
                                                        NBRef<NBNode>& outNode, const FilterBounds& bounds,
                                                        bool infinite, bool gpu, bool centred,
                                                        const KWVector2<int>& offset, const QVRenderParams& params)
{
    const CMTime& t = params.getTime();
    std::shared_ptr<FxImage> image;
    if (doesSupportNimbrelRendering(t))
        image = createNimbrelInputFxImage(agent, inputInfo, inputNode, outNode, bounds, depth, centred, offset, params);
    else
        image = createRawInputFxImage(agent, depth, inputInfo, info, inputNode,
                                      getDesiredColorSpace(t, params.getWorkingColorSpace()), outNode, bounds, gpu,
                                      centred, offset, params);
    if (!image)
        return nullptr;
    image->setIsInputImage(true);
    setInputImageDOD(bounds.inputPixels, infinite, *image, params);
    finalizeImage(agent, *image, info, params, t);
    return image;
}

std::shared_ptr<FxImage> QVFxFilter::createOutputFxImage(const FxRenderInfo& info, FxImageInfo& outInfo,
                                                         const VxAgent& agent, const FilterBounds& bounds, int depth,
                                                         bool gpu, const QVRenderParams& params)
{
    const CMTime& t = params.getTime();
    // The output's description, square pixels when none is given.
    FxImageInfo imageInfo =
        QVExtenda_CalculateImageInfo(this, getOwner(), bounds.outputPixels.width, bounds.outputPixels.height, depth,
                                     gpu, t);
    if (imageInfo.pixelAspect == 0.0)
        imageInfo.pixelAspect = 1.0;
    outInfo = imageInfo;
    // The plug-in's output memory: a node image, or a zeroed bitmap.
    std::shared_ptr<FxImage> image;
    if (doesSupportNimbrelRendering(t)) {
        image = std::make_shared<QVExtendaFxNimbrelImage>(imageInfo, NBRef<NBNode>());
    } else {
        // Texture or bitmap, the plug-in's output memory is a zeroed bitmap
        // of the output (sizes in 64 bits, none past the bitmap limit); on
        // GL it becomes a texture of that size.
        auto bitmap = std::make_shared<QVExtendaFxBitmap>(imageInfo);
        if (!QVExtendaImageConverter::allocateBitmap(*bitmap))
            return nullptr;
        image = bitmap;
        if (gpu) {
            std::shared_ptr<QVExtendaFxTexture> texture =
                QVExtendaImageConverter::createFxTextureFromFxBitmap(*bitmap);
            if (!texture)
                return nullptr;
            image = texture;
        }
    }
    // The bounds in the plane, widened by the pixel aspect.
    const double aspect = imageInfo.pixelAspect;
    image->setBoundsRect(bounds.outputImage.x * aspect, bounds.outputImage.y, bounds.outputImage.width * aspect,
                         bounds.outputImage.height);
    setOutputImageDOD(bounds.outputPixels, *image);
    finalizeImage(agent, *image, info, params, t);
    return image;
}

bool QVFxFilter::render(FxFilter& object, bool gpu, const FilterBounds& bounds, const QVRenderParams& params,
                        const VxAgent& agent, FxImage* inputImage, FxImage* outputImage, const FxRenderInfo& info,
                        Rasterine::TextureHandle* texture, Rasterine::Framebuffer* framebuffer,
                        QVExtendaGLWrapper* wrapper)
{
    // The handlers' render state goes as soon as the plug-in has rendered,
    // on every path.
    struct Cleanup {
        QVExtendaSharedBase& base;
        ~Cleanup() { base.cleanupHandlersAfterRendering(); }
    } cleanup{*this};
    if (gpu && outputImage && !doesSupportNimbrelRendering(params.getTime())) {
        // The plug-in draws into a new texture over the output's domain,
        // bound to the framebuffer. When none can be made it draws into the
        // output's own texture.
        const FxRect dod = outputImage->bounds();
        const int order = agent.renderParameters ? int(agent.renderParameters->pixelFormat)
                                                 : int(KWPixelFormat::kRGBAFloat);
        Rasterine::TextureHandle drawn = QVExtenda_BeginRenderingToContext(
            KWRect<double>(dod.left, dod.bottom, dod.right - dod.left, dod.top - dod.bottom), order,
            params.getWorkingColorSpace(), bounds.outputPixels.width, bounds.outputPixels.height, framebuffer,
            wrapper);
        if (!drawn.isNull()) {
            if (auto* target = dynamic_cast<FxTexture*>(outputImage))
                target->setTextureId(drawn.getName());
            if (texture)
                *texture = drawn;
            Rasterine::GL gl;
            gl.flush();
        }
    }
    return QVExtenda_CallRender(object, outputImage, inputImage, info, &params);
}

NBRef<NBNode> QVFxFilter::nimbrelMix(VxAgent& agent, float amount, bool succeeded, const FxImage* inputImage,
                                     const FxImage* outputImage, const CMTime& time, const KWRect<int>& outputPixels)
{
    NBRef<NBNode> input;
    if (const auto* image = dynamic_cast<const QVExtendaFxNimbrelImage*>(inputImage))
        input = image->nimbrelRef();
    // The input of an image-graph plug-in that works in screen space is
    // moved into film space before its output is blended over it; the raw
    // road blends over the input node it was given as it is.
    if (input && QVExtendaSharedBase::doesTransformFromLocalToScreenSpace(time))
        input = agent.makeNimbrelXForm(agent.getObjectToFilmTransform(), input);
    const NBRef<NBNode> output = QVExtendaFxNimbrelImage::takeOutputNode(outputImage);
    (void)amount;
    std::optional<KWPixelFormat::ChannelOrder> order;
    if (agent.renderParameters)
        order = static_cast<KWPixelFormat::ChannelOrder>(agent.renderParameters->pixelFormat);
    return mix(agent, outputPixels, time, input, succeeded, output, order);
}

NBRef<NBNode> QVFxFilter::rawMix(VxAgent& agent, const KWRect<int>& outputPixels, const NBRef<NBNode>& input,
                                 float amount, bool gpu, bool succeeded,
                                 const std::shared_ptr<FxImage>& outputImage, const QVRenderParams& params)
{
    const CMTime& time = params.getTime();
    const bool exactRect = isPixelIndependent(time) || getPixelTransformSupport(time) == 6;
    std::shared_ptr<QVExtendaFxTexture> texture;
    std::shared_ptr<FxBitmap> bitmap;
    if (gpu)
        texture = std::dynamic_pointer_cast<QVExtendaFxTexture>(outputImage);
    else
        bitmap = std::dynamic_pointer_cast<FxBitmap>(outputImage);
    // The rendered output brings the failed-render picture itself; only an
    // output that could not be made at all is replaced in the mix.
    const NBRef<NBNode> output =
        getRenderedOutput(agent, outputPixels, gpu, succeeded, bitmap, texture ? &texture : nullptr, exactRect);
    (void)amount;
    return mix(agent, outputPixels, time, input, bool(output), output);
}

NBRef<NBNode> QVFxFilter::getNimbrel(VxAgent& agent, KWPtr<VxImageSource> input, const CMTime& time,
                                     QVRenderParams& params)
{
    const std::shared_ptr<const QVEffectPlugIn>& plugIn = getPlugIn();
    if (!plugIn)
        return input ? agent.getNimbrel(input.get()) : NBRef<NBNode>();
    if (isXPCBasedPlugin() && !QVExtendaSharedBase::isConnectionValid()) {
        // A misbehaving plug-in process is not asked again: the input shows.
        QVExtendaRenderReport::note(params.getTime(), QVExtendaRenderReport::kSkipped,
                                    getStoredPluginName().toUTF8());
        return input ? agent.getNimbrel(input.get()) : NBRef<NBNode>();
    }
    // Plug-ins that cannot render thread-safely render one at a time in
    // the whole process: one lock, which a nested render on the same thread
    // takes again, so two such filters whose renders pull each other cannot
    // deadlock.
    // (Lock order with the instance locks: destroyPluginInstance.)
    std::unique_lock<QVExtendaRenderLock> lock(serialRenderLock(), std::defer_lock);
    if (!canRenderThreadSafely())
        lock.lock();
    // The plug-in's calls during this render find its agent and parameters in the render context.
    QVExtendaRenderContextSentinel context(*this, params);
    // The temporal image handler learns the render's input first.
    QVExtendaTemporalImageHandler* temporal = getTemporalImageHandler();
    QVExtendaRenderContextManager* managers[] = {getParameterHandler().contextManager(),
                                                 temporal ? temporal->contextManager() : nullptr};
    if (temporal)
        temporal->setVantrixInput(input, &agent, &params);
    FxRenderingScope rendering(managers[0], managers[1]);

    // A particle emitter that needs no resampling renders at unit scale; one whose scale cannot be found renders as
    // nothing.
    if (!initialRescaleInput(agent))
        return NBMakeRef<NBNode>();
    // The plug-in's time, bit depth and render scale.
    CMTime storage;
    const FxTime fxTime = plugInTime(time, storage);
    const int depth = getCurrentBitDepth(agent);
    FxRenderInfo info =
        CalculateRenderInfo(fxTime, getRenderScale(agent, params), depth, int(params.getFieldRenderingMode()));
    // Film space is square already; every other space loses the node's
    // pixel aspect ratio.
    KWMatrix44Tmpl<double> imageMatrix;
    KWMatrix44Tmpl<double> offsetMatrix;
    if (agent.imageSpace != VxImageSource::kImageSpaceFilm)
        adjustImageMatrix(&imageMatrix);
    // (The pull below clears the agent's source-pixel-space switch.)
    adjustAgent(agent, info);
    const bool sourcePixelSpace = agent.useSourcePixelSpace;
    // A pixel-independent plug-in passes the region of interest through to its input.
    if (isPixelIndependent(time) && !agent.haveROI())
        agent.passROI();
    // The input is pulled in the colour space the plug-in wants.
    VxAgentRequestedColorSpaceSentry colorSpace(agent, getDesiredColorSpace(time, params.getWorkingColorSpace()));
    // The input is pulled with the host's GL state saved around it.
    const auto pullInput = [&] {
        Rasterine::SavedContext saved;
        return input ? agent.getNimbrel(input.get()) : NBRef<NBNode>();
    };
    NBRef<NBNode> inputNode = pullInput();
    // An input with an empty domain of definition renders as nothing.
    bool infinite = false;
    const KWRect<int> domain = agent.getDOD(&infinite);
    if (!infinite && (domain.width < 1 || domain.height < 1))
        return NBMakeRef<NBNode>();
    // With no output area, or a negative input, the input shows unchanged.
    FilterBounds bounds = getBoundingRectangles(agent, params, time);
    if (bounds.outputPixels.width <= 0 || bounds.outputPixels.height <= 0 || bounds.inputPixels.width < 0 ||
        bounds.inputPixels.height < 0)
        return inputNode;
    // A plug-in with an input size limit gets its input scaled down to fit, pulled again with the bounds made anew.
    if (doesHaveInputSizeLimit(time) && !isPixelIndependent(time)) {
        const KWRect<int>& p = bounds.inputPixels;
        if (QVExtenda_setPixelTransformToRestrictInputSize(
                agent, KWRect<double>(p.x, p.y, p.width, p.height),
                QVExtenda_InputWillBeScaledBasedOnChannel(getSceneNodeConst()), nullptr)) {
            inputNode = pullInput();
            bounds = getBoundingRectangles(agent, params, time);
            if (bounds.outputPixels.width <= 0 || bounds.outputPixels.height <= 0)
                return inputNode;
        }
    }
    // A pull in the source's pixel space renders at the agent's scale.
    if (sourcePixelSpace) {
        KWVector3<double> scale;
        if (QVExtenda_GetScale(agent, &scale))
            info.scaleX = scale.x, info.scaleY = scale.y;
    }
    // The input's description for the plug-in.
    const FxImageInfo inputInfo = QVExtenda_CalculateImageInfo(
        this, getOwner(), bounds.inputPixels.width, bounds.inputPixels.height, depth, true, time);
    // A special layer whose input cannot follow pixel transforms is
    // handed over centred on the origin, and the result moved back.
    KWVector2<int> offset(0, 0);
    const bool centred = centringOffset(getOwner(), agent.pixelTransformSupport, bounds.inputPixels, offset);
    if (centred) {
        bounds.inputPixels.x = -offset.x;
        bounds.inputPixels.y = -offset.y;
        offsetMatrix(0, 3) = offset.x;
        offsetMatrix(1, 3) = offset.y;
    }
    // The output pixels in the space the plug-in draws in.
    KWRect<int> outputPixels = bounds.outputPixels;
    outputPixels.x += offset.x;
    outputPixels.y += offset.y;
    const auto unOffset = [&](const NBRef<NBNode>& result) {
        return centred && result ? unOffsetNode(result, offset, params) : result;
    };
    // The plug-in's handlers serve its calls during the render with the agent, the input and the matrices.
    FxHandlersScope handlers(*this, &agent, input, params, &imageMatrix, &offsetMatrix);
    // The pixel transform the plug-in is handed: the drawing offset, the agent's, and the image's.
    const KWMatrix44Tmpl<double> handedPixel = offsetMatrix * fxPixelOf(agent) * imageMatrix;
    const FxMatrix44 handed = FxMatrixFromKWMatrix(handedPixel);

    auto* object = dynamic_cast<FxFilter*>(getPlugInObject());
    // A plug-in in its own process keeps a state per render thread: set up
    // with this render's time, removed at the end of the call on every path
    // from here (after the frame's clean-up). One in this process gets neither.
    const FxThreadState threadState(isXPCBasedPlugin() ? object : nullptr, fxTime);
    if (!plugIn->rendersThroughPlugInObject() || !object) {
        // A plug-in of this process without an interface object renders the
        // request: its input node over the input pixels, its output over the
        // output pixels.
        // A pixel-independent plug-in keeps its input's filtered edges; others have none.
        if (isPixelIndependent(time)) {
            if (!input)
                throw KWNullPointerException();
            setFilteredEdges(input->filteredEdges());
        } else {
            setFilteredEdges(false);
        }
        QVEffectPlugInRender request;
        request.instance = this;
        request.time = time;
        request.scaleX = std::hypot(handedPixel[0][0], handedPixel[1][0]);
        request.scaleY = std::hypot(handedPixel[0][1], handedPixel[1][1]);
        request.input = centred ? offsetNode(inputNode, offset, params) : inputNode;
        request.inputPixels = bounds.inputPixels;
        if (centred) {
            // The input's pixels about the origin.
            request.inputPixels.x = -(request.inputPixels.width / 2);
            request.inputPixels.y = -(request.inputPixels.height / 2);
        }
        request.outputPixels = outputPixels;
        request.colorSpace = params.getWorkingColorSpace();
        const bool succeeded = plugIn->render(request);
        if (!succeeded || !request.output)
            QVExtendaRenderReport::note(params.getTime(), QVExtendaRenderReport::kFailed,
                                        getStoredPluginName().toUTF8());
        NBRef<NBNode> result = unOffset(mix(agent, outputPixels, time, request.input, succeeded, request.output));
        fxClearImageLists(getParameterHandler(), temporal);
        return result;
    }

    const auto failed = [&](const NBRef<NBNode>& in) {
        QVExtendaRenderReport::note(params.getTime(), QVExtendaRenderReport::kFailed, getStoredPluginName().toUTF8());
        return unOffset(mix(agent, outputPixels, time, in, false, NBRef<NBNode>()));
    };
    // A plug-in process that cannot be started again fails the frame.
    if (!restartPluginXPCIfNecessary())
        return failed(inputNode);
    // An out-of-process plug-in's images are bitmaps in shared memory:
    // it renders on the processor whatever it asked for.
    bool hardware = false;
    bool software = true;
    QVExtenda_CallFrameSetup(*object, info, &inputInfo, &hardware, &software);
    FxFrameCleanup cleanup(object);
    getBestRenderingBehavior(&agent, &hardware, &software, time);
    if (isXPCBasedPlugin())
        hardware = false, software = true;
    const bool nimbrel = doesSupportNimbrelRendering(time);
    const bool gpu = hardware && !nimbrel && dynamic_cast<NBGLRenderer*>(agent.getNimbrelRenderer()) &&
                     Rasterine::currentContext();
    // A pixel-independent plug-in keeps its input's filtered edges; others have them when they say so.
    if (isPixelIndependent(time)) {
        if (!input)
            throw KWNullPointerException();
        setFilteredEdges(input->filteredEdges());
    } else {
        setFilteredEdges((object->capabilities() & kFxCapability_FilteredEdges) && object->filteredEdges(info));
    }
    if (!nimbrel && !gpu && !software)
        return failed(inputNode);
    // The input image in the form the plug-in takes.
    int imageDepth = depth;
    NBRef<NBNode> preparedInput;
    std::shared_ptr<FxImage> inputImage = createInputFxImage(agent, imageDepth, inputInfo, info, inputNode,
                                                             preparedInput, bounds, infinite, gpu, centred, offset,
                                                             params);
    // Without one, the input shows unchanged.
    if (!inputImage) {
        cleanup.now();
        return inputNode;
    }
    inputImage->setPixelTransform(handed);
    // The output image to draw into; one too large to hold fails the frame.
    FxImageInfo outputInfo;
    std::shared_ptr<FxImage> outputImage =
        createOutputFxImage(info, outputInfo, agent, bounds, imageDepth, gpu, params);
    if (!outputImage) {
        rt::Log::writef(rt::LogLevel::Error, "Extenda: the output of %s (%d x %d) is too large to render",
                        getStoredPluginName().toUTF8().c_str(), bounds.outputPixels.width,
                        bounds.outputPixels.height);
        return failed(preparedInput);
    }
    outputImage->setPixelTransform(handed);
    if (nimbrel) {
        // The plug-in reads and writes image-graph images over the pixels
        // of the pull.
        const KWRect<int>& in = bounds.inputPixels;
        const int ix = centred ? -(in.width / 2) : in.x;
        const int iy = centred ? -(in.height / 2) : in.y;
        inputImage->setBounds(FxRect{ix, iy, ix + in.width, iy + in.height});
        outputImage->setBounds(
            FxRect{outputPixels.x, outputPixels.y, outputPixels.x + outputPixels.width,
                   outputPixels.y + outputPixels.height});
    }
    // The plug-in renders with the host's GL state saved around it; on GL
    // it draws in this thread's own context, into a framebuffer made there,
    // and everything it drew with goes before the host's context is back.
    bool succeeded = false;
    Rasterine::TextureHandle drawn;
    {
        Rasterine::SavedContext saved;
        std::unique_ptr<Rasterine::Framebuffer> framebuffer;
        QVExtendaGLWrapper wrapper;
        if (gpu) {
            Rasterine::Context* own = nullptr;
            try {
                own = Rasterine::getPerThreadContext();
            } catch (const KWException&) {
                // The host's context stays current.
            }
            if (own && own->makeCurrent()) {
                Rasterine::GL gl;
                framebuffer = std::make_unique<Rasterine::Framebuffer>(gl);
            }
        }
        struct End {
            Rasterine::Framebuffer* framebuffer;
            QVExtendaGLWrapper* wrapper;
            ~End()
            {
                if (!wrapper->begun)
                    return;
                QVExtenda_EndRenderingToContext(framebuffer, wrapper);
                Rasterine::GL gl;
                gl.flush();
            }
        } end{framebuffer.get(), &wrapper};
        handlers.handOver();
        succeeded = render(*object, gpu, bounds, params, agent, inputImage.get(), outputImage.get(), info, &drawn,
                           framebuffer.get(), &wrapper);
    }
    if (!succeeded)
        QVExtendaRenderReport::note(params.getTime(), QVExtendaRenderReport::kFailed, getStoredPluginName().toUTF8());
    // A pixel transform the plug-in changed on its output goes back to the agent.
    bool changed = false;
    const KWMatrix44Tmpl<double> adjusted = returnedPixelTransform(handedPixel, outputImage->pixelTransform(),
                                                                   imageMatrix, offsetMatrix, fxPixelOf(agent),
                                                                   &changed);
    if (changed)
        agent.setPixelTransform(adjusted);
    // The plug-in's result is mixed with its input by the effect's mix amount.
    const float amount = float(getMixAmount(time));
    NBRef<NBNode> result =
        nimbrel ? nimbrelMix(agent, amount, succeeded, inputImage.get(), outputImage.get(), time, outputPixels)
                : rawMix(agent, outputPixels, preparedInput, amount, gpu, succeeded, outputImage, params);
    // A centred plug-in's result moves back from its drawing offset.
    result = unOffset(result);
    // The images the handlers held for the plug-in go, then the frame's clean-up.
    fxClearImageLists(getParameterHandler(), temporal);
    cleanup.now();
    return result;
}
