#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/Effects/FxFilter/QVExtendaNimbrelRoad.h>

#include <Talvex/Application/QVEffectPlugIn.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVProjectFileScopes.h>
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
#include <Talvex/RenderEngine/QVVxNbFilter.h>
#include <Talvex/Application/QVShowTooLargeDialog.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxNimbrel.h>

#include <cmtime/CMTime.h>
#include <extenda/FxPlugIn.h>
#include <kernwell/KWBitmap.h>
#include <pictora/RSNimbrel.h>
#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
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
#include <limits>
#include <mutex>

namespace {

enum : std::uint32_t {
    kFxPluginUUID = 7,
    kFxPluginVersion = 8,
    kFxPluginDynamicParams = 9,
};

// The blend mode of the mix: "replace", which fades the output in over the
// input by its opacity.
constexpr int kFxMixBlendMode = 48;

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
}

QVFxFilter::QVFxFilter(const QVFxFilter& source, std::uint32_t copyFlags)
    : QVEffect(source, copyFlags), QVExtendaSharedBase(source, getRootChannel())
{
}

QVFxFilter::~QVFxFilter() { stopObserving(_observedDocument); }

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

void QVFxFilter::ParameterObserver::notify(unsigned int)
{
    QVDocument* document = _filter._observedDocument;
    QVNotificationManager* manager = document ? document->getNotificationManager() : nullptr;
    _filter.getParameterHandler().sendNotifications(_filter.getPlugInObject(), manager);
}

void QVFxFilter::setupObservers(QVScene* scene)
{
    FxPlugIn* object = getPlugInObject();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    if (object && (object->capabilities() & kFxCapability_ParameterChanged) && !_observedDocument && document) {
        document->addCPPObserver(&_observer, 1001);
        _observedDocument = document;
    }
    if (!_blendModeSet)
        _blendModeSet = true;
}

void QVFxFilter::stopObserving(QVDocument* document)
{
    if (_observedDocument && (!document || document == _observedDocument))
        _observedDocument->removeCPPObserver(&_observer);
    if (!document || document == _observedDocument)
        _observedDocument = nullptr;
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
    _blendModeSet = false;
    FxPlugIn* object = getPlugInObject();
    if (object && (object->capabilities() & kFxCapability_DestroyAllWindows) && restartPluginXPCIfNecessary())
        object->destroyAllWindows();
}

void QVFxFilter::willRemove()
{
    QVEffect::willRemove();
    stopObserving(nullptr);
    _blendModeSet = false;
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
            if (name == QVLocalizedString("Channel::Mix"))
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
                    const QVRenderParams& params, const KWMatrix44Tmpl<double>* pre = nullptr,
                    const KWMatrix44Tmpl<double>* post = nullptr)
        : _base(base)
    {
        _base.prepareHandlersForRendering(agent, input, params, pre, post);
    }
    FxHandlersScope(const FxHandlersScope&) = delete;
    FxHandlersScope& operator=(const FxHandlersScope&) = delete;
    ~FxHandlersScope() { _base.cleanupHandlersAfterRendering(); }

private:
    QVExtendaSharedBase& _base;
};

} // namespace

double QVFxFilter::getMixAmount(const CMTime& t) const
{
    double amount = 0.0;
    getParameterHandler().getFloatValue(&amount, QVExtendaParameterHandler::kMixID, t);
    return amount;
}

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
        if (!plugInOutputSize(pixels.width, pixels.height, t, w, h)) {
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
    if (!(getMixAmount(t) > 0.0))
        return {};
    return KWPtr<QVVxFilter>(new QVVxNbFilter(this, params, false));
}

bool QVFxFilter::isPixelIndependent(const CMTime& t) { return QVExtendaSharedBase::isPixelIndependent(t); }

void QVFxFilter::disableRootChannel()
{
    QVExtendaSharedBase::disableRootChannel();
    if (QVChannelObjectRoot* root = getRootChannel())
        root->enable(false, false);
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
    if (!implementsBlendOptions() || !(getMixAmount(t) > 0.0))
        return {};
    return getPlugIn()->blendOptions(t, *this);
}

NBRef<NBNode> QVFxFilter::failedRenderNode(const KWRect<int>& pixels) const
{
    NBRef<NBNode> node;
    QVExtenda_GenerateFailedRenderNode(this, pixels.width, pixels.height, getWorkingColorSpace(), &node, pixels.x,
                                       pixels.y);
    return node;
}

NBRef<NBNode> QVFxFilter::mix(VxAgent& agent, const KWRect<int>& outputPixels, const CMTime& time,
                              const NBRef<NBNode>& input, bool succeeded, const NBRef<NBNode>& output)
{
    const float amount = float(getMixAmount(time));
    NBRef<NBNode> result = output;
    if (!succeeded || !result)
        result = failedRenderNode(outputPixels);
    if (amount < 1.0f && !supportsInternalMixing(time)) {
        NBRef<NBNode> background = input;
        if (background && QVExtendaSharedBase::doesTransformFromLocalToScreenSpace(time))
            background = agent.makeNimbrelXForm(agent.getObjectToFilmTransform(), background);
        // A cross-fade: the output replaces the input by the mix amount.
        NBRef<NBNode> blend = NBMakeRef<NBBlend>();
        blend->SetParameter(0, float(kFxMixBlendMode), 0.0f, 0.0f, 0.0f);
        blend->SetParameter(1, amount, 0.0f, 0.0f, 0.0f);
        blend->SetInput(0, background);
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

std::recursive_mutex& QVFxFilter::serialRenderLock()
{
    static std::recursive_mutex lock;
    return lock;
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

bool QVFxFilter::plugInOutputSize(int inputWidth, int inputHeight, const CMTime& t, int& width, int& height)
{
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
    QVExtendaFxBitmap input(QVExtenda_CalculateImageInfo(this, getOwner(), inputWidth, inputHeight, 32, false, t));
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    if (!object->getOutputSize(&w, &h, &input, calculateRenderInfo(time, 1.0, 1.0, 32, 0)))
        return false;
    // Sizes past the largest int are no size at all.
    width = w > std::uint32_t(std::numeric_limits<int>::max()) ? 0 : int(w);
    height = h > std::uint32_t(std::numeric_limits<int>::max()) ? 0 : int(h);
    return true;
}

std::unique_ptr<QVExtendaFxBitmap> QVFxFilter::createOutputFxBitmap(const KWRect<int>& outputPixels, const CMTime& t,
                                                                    int depth) const
{
    auto output = std::make_unique<QVExtendaFxBitmap>(
        QVExtenda_CalculateImageInfo(this, getOwner(), outputPixels.width, outputPixels.height, depth, false, t));
    FxImageInfo info = output->info();
    if (info.pixelAspect == 0.0)
        info.pixelAspect = 1.0;
    output->setInfo(info);
    if (!QVExtendaImageConverter::allocateBitmap(*output))
        return nullptr;
    // The domain of the output, centred on the origin.
    const int w = outputPixels.width;
    const int h = outputPixels.height;
    output->setBounds(FxRect{-(w / 2), -(h / 2), w - w / 2, h - h / 2});
    return output;
}

bool QVFxFilter::renderPlugInObject(VxAgent& agent, const NBRef<NBNode>& inputNode, const KWRect<int>& inputPixels,
                                    const KWRect<int>& outputPixels, const CMTime& time, const QVRenderParams& params,
                                    NBRef<NBNode>& output)
{
    auto* object = dynamic_cast<FxFilter*>(getPlugInObject());
    if (!object || !restartPluginXPCIfNecessary())
        return false;
    NBRenderer* renderer = agent.getNimbrelRenderer();
    if (!renderer)
        return false;
    // Processor bitmaps hand the plug-in floats, whatever the renderer's depth.
    const int depth = 32;
    CMTime storage;
    const FxTime fxTime = plugInTime(time, storage);
    const KWVector2<double>& resolution = params.getResolution();
    KWVector3<double> scale(resolution.x, resolution.y, 1.0);
    if (agent.useSourcePixelSpace)
        QVExtenda_GetScale(agent, &scale);
    const FxRenderInfo info = calculateRenderInfo(fxTime, scale.x, scale.y, depth, params.getFieldRenderingMode());
    const FxImageInfo inputInfo =
        QVExtenda_CalculateImageInfo(this, getOwner(), inputPixels.width, inputPixels.height, depth, false, time);

    bool hardware = false;
    bool software = true;
    QVExtenda_CallFrameSetup(*object, info, &inputInfo, &hardware, &software);
    struct FrameCleanup {
        FxFilter& object;
        ~FrameCleanup()
        {
            try {
                object.frameCleanup();
            } catch (...) {
            }
        }
    } cleanup{*object};

    // The input's pixels, alpha first, rendered straight into the bitmap
    // the plug-in reads.
    std::shared_ptr<KWBitmap> rendered;
    if (inputNode)
        rendered = RSNimbrel::renderNodeToBitmap(renderer, inputNode.get(),
                                                 NBRect{inputPixels.x, inputPixels.y, inputPixels.x + inputPixels.width,
                                                        inputPixels.y + inputPixels.height},
                                                 KWPixelFormat::kARGBFloat, params.getWorkingColorSpace(), depth);
    std::unique_ptr<QVExtendaFxBitmap> input = std::make_unique<QVExtendaFxBitmap>(inputInfo);
    if (rendered && rendered->getWidth() == inputPixels.width && rendered->getHeight() == inputPixels.height) {
        input->data = rendered->getData();
        input->rowBytes = std::int64_t(rendered->getBytesPerRow());
    } else if (!QVExtendaImageConverter::allocateBitmap(*input)) {
        return false;
    }
    input->setBounds(FxRect{0, 0, inputPixels.width, inputPixels.height});
    FxImageInfo stamped = input->info();
    stamped.field = QVExtenda_FieldFromFieldOrder(params.getFieldRenderingMode(), fxTime.frame);
    if (getParameterHandler().usesRationalTime())
        stamped.field = 0;
    input->setInfo(stamped);

    std::unique_ptr<QVExtendaFxBitmap> out = createOutputFxBitmap(outputPixels, time, depth);
    if (!out) {
        rt::Log::writef(rt::LogLevel::Error, "Extenda: the output of %s (%d x %d) is too large to render",
                        getStoredPluginName().toUTF8().c_str(), outputPixels.width, outputPixels.height);
        return false;
    }
    // The GPU road: textures of the current context, when the plug-in asks
    // for the hardware and the render runs on GL (else its bitmaps, when it
    // takes them too).
    // An out-of-process plug-in's tiles are bitmaps in shared memory: it
    // renders on the processor whatever it asked for.
    if (isXPCBasedPlugin()) {
        hardware = false;
        software = true;
    }
    const bool gpu = hardware && dynamic_cast<NBGLRenderer*>(renderer) && Rasterine::currentContext();
    if (!gpu && !software)
        return false;
    std::shared_ptr<KWBitmap> result;
    if (gpu) {
        std::unique_ptr<QVExtendaFxTexture> inputTexture = QVExtendaImageConverter::createFxTextureFromFxBitmap(*input);
        std::unique_ptr<QVExtendaFxTexture> outputTexture = QVExtendaImageConverter::createFxTextureFromFxBitmap(*out);
        if (!inputTexture || !outputTexture)
            return false;
        if (!QVExtenda_CallRender(*object, outputTexture.get(), inputTexture.get(), info))
            return false;
        result = QVExtendaImageConverter::createKWBitmapFromFxTexture(*outputTexture);
    } else {
        if (!QVExtenda_CallRender(*object, out.get(), input.get(), info))
            return false;
        // The output's own memory becomes the node's pixels.
        result = QVExtendaImageConverter::adoptFxBitmap(std::move(out));
    }
    if (!result)
        return false;
    result->setColorSpace(params.getWorkingColorSpace());
    output = RSNimbrel::createBitmapNode(result, KWVector2<int>(outputPixels.x, outputPixels.y), false);
    return bool(output);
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
    // Plug-ins that cannot render thread-safely render one at a time in the
    // whole process: one lock, which a nested render on the same thread
    // takes again, so two such filters whose renders pull each other cannot
    // deadlock.
    std::unique_lock<std::recursive_mutex> lock(serialRenderLock(), std::defer_lock);
    if (!canRenderThreadSafely())
        lock.lock();
    QVExtendaRenderContextSentinel context(*this, params);
    QVExtendaTemporalImageHandler* temporal = getTemporalImageHandler();
    QVExtendaRenderContextManager* managers[] = {getParameterHandler().contextManager(),
                                                 temporal ? temporal->contextManager() : nullptr};
    if (managers[1])
        managers[1]->setThreadInfo(input, &agent, &params);
    FxRenderingScope rendering(managers[0], managers[1]);

    // The plug-in works in the colour space of the render.
    // A bundle plug-in's agent is readied for it before its input is pulled.
    if (plugIn->rendersThroughPlugInObject()) {
        CMTime storage;
        const FxTime fxTime = plugInTime(time, storage);
        adjustAgent(agent, calculateRenderInfo(fxTime, params.getResolution().x, params.getResolution().y, 32,
                                               params.getFieldRenderingMode()));
    }
    VxAgentRequestedColorSpaceSentry colorSpace(agent, params.getWorkingColorSpace());
    NBRef<NBNode> inputNode = input ? agent.getNimbrel(input.get()) : NBRef<NBNode>();

    bool infinite = false;
    KWRect<int> inputPixels = agent.getDOD(&infinite);
    if (!infinite && (inputPixels.width < 1 || inputPixels.height < 1))
        return NBMakeRef<NBNode>();
    if (infinite) {
        // An endless input is read where it is looked at.
        if (!agent.haveROI())
            return inputNode;
        inputPixels = agent.getROI();
    }

    // The plug-in's output pixels, centred on its input's.
    KWRect<int> outputPixels = inputPixels;
    if (!isPixelIndependent(time)) {
        int width = 0;
        int height = 0;
        if (plugInOutputSize(inputPixels.width, inputPixels.height, time, width, height)) {
            if (width <= 0 || height <= 0)
                return inputNode;
            outputPixels = QVExtenda_OutputNodeRect(width, height, inputPixels.x + inputPixels.width / 2.0,
                                                    inputPixels.y + inputPixels.height / 2.0);
        }
    }

    // A special layer whose input cannot follow pixel transforms is handed
    // over centred on the origin, and the result moved back.
    KWVector2<int> offset(0, 0);
    const bool centred = centringOffset(getOwner(), agent.pixelTransformSupport, inputPixels, offset);
    KWMatrix44Tmpl<double> imageMatrix;
    adjustImageMatrix(&imageMatrix);
    KWMatrix44Tmpl<double> offsetMatrix;
    offsetMatrix(0, 3) = offset.x;
    offsetMatrix(1, 3) = offset.y;
    // The API objects the plug-in calls back during its render (the
    // parameter handler's context among them), reset when it ends.
    const FxHandlersScope handlers(*this, &agent, input, params, &imageMatrix, &offsetMatrix);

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
    const KWMatrix44Tmpl<double>& pixel = agent.pixelTransform ? *agent.pixelTransform : *VxAgent::getIdentity();
    request.scaleX = std::hypot(pixel[0][0], pixel[1][0]);
    request.scaleY = std::hypot(pixel[0][1], pixel[1][1]);
    request.input = inputNode;
    request.inputPixels = inputPixels;
    request.outputPixels = outputPixels;
    request.colorSpace = params.getWorkingColorSpace();
    // A bundle filter that draws image-graph nodes itself takes its input
    // node and answers its own.
    bool succeeded = false;
    // An out-of-process plug-in takes bitmaps only: its road is the plug-in
    // object's, on the processor.
    if (centred) {
        request.input = offsetNode(inputNode, offset, params);
        request.inputPixels.x += offset.x, request.inputPixels.y += offset.y;
        request.outputPixels.x += offset.x, request.outputPixels.y += offset.y;
    }
    if (!isXPCBasedPlugin() && qvRenderBundleNimbrelFilter(*this, request, agent, params.getRenderState(), succeeded)) {
        if (!succeeded || !request.output)
            QVExtendaRenderReport::note(params.getTime(), QVExtendaRenderReport::kFailed,
                                        getStoredPluginName().toUTF8());
        if (!centred)
            return mix(agent, outputPixels, time, inputNode, succeeded, request.output);
        const NBRef<NBNode> mixed =
            mix(agent, request.outputPixels, time, request.input, succeeded, request.output);
        return mixed ? unOffsetNode(mixed, offset, params) : mixed;
    }
    request.input = inputNode;
    request.inputPixels = inputPixels;
    request.outputPixels = outputPixels;

    if (plugIn->rendersThroughPlugInObject()) {
        NBRef<NBNode> output;
        succeeded = renderPlugInObject(agent, inputNode, inputPixels, outputPixels, time, params, output);
        if (!succeeded)
            QVExtendaRenderReport::note(params.getTime(), QVExtendaRenderReport::kFailed,
                                        getStoredPluginName().toUTF8());
        return mix(agent, outputPixels, time, inputNode, succeeded, output);
    }

    succeeded = plugIn->render(request);
    if (!succeeded || !request.output)
        QVExtendaRenderReport::note(params.getTime(), QVExtendaRenderReport::kFailed, getStoredPluginName().toUTF8());
    return mix(agent, outputPixels, time, inputNode, succeeded, request.output);
}
