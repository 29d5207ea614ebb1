#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/Effects/FxFilter/QVExtendaNimbrelRoad.h>

#include <Talvex/Application/QVEffectPlugIn.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/RenderEngine/QVVxNbFilter.h>

#include <Vantrix/VxAgent.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWBlendOptions.h>
#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelScope.h>
#include <nimbrel/nodes/NBBlend.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <algorithm>
#include <cmath>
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

QVFxFilter::~QVFxFilter() = default;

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
    if (readMissingPluginParameter(stream, element))
        return true;
    return QVEffect::parseElement(stream, element);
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

/// Whole pixels around a rectangle: floor(x + 1e-7) to ceil(x + width).
KWRect<int> fxPixelCover(const KWRect<double>& r)
{
    const double x0 = std::floor(r.x + 1e-7);
    const double y0 = std::floor(r.y + 1e-7);
    return KWRect<int>(int(x0), int(y0), int(std::ceil(r.x + r.width) - x0), int(std::ceil(r.y + r.height) - y0));
}

/// Sets a handler's rendering flag for a scope.
class FxRenderingScope {
public:
    explicit FxRenderingScope(QVExtendaParameterHandler& handler) : _handler(handler) { _handler.setIsRendering(true); }
    FxRenderingScope(const FxRenderingScope&) = delete;
    FxRenderingScope& operator=(const FxRenderingScope&) = delete;
    ~FxRenderingScope() { _handler.setIsRendering(false); }

private:
    QVExtendaParameterHandler& _handler;
};

} // namespace

double QVFxFilter::getMixAmount(const CMTime& t) const
{
    double amount = 0.0;
    getParameterHandler().getFloatValue(&amount, QVExtendaParameterHandler::kMixID, t);
    return amount;
}

void QVFxFilter::getBounds(KWRect<double>* rect, const QVRenderState& state)
{
    QVImageNode* node = getInput();
    if (!node || !rect)
        return;
    KWRect<double> in(0.0, 0.0, -1.0, -1.0);
    node->getImageBounds(&in, state);
    *rect = in;
    const CMTime& t = state.time;
    if (!isActiveAtTime(t, false, true, true) || !getPlugIn() || getMixAmount(t) == 0.0 || !(in.width > 0.0) ||
        !(in.height > 0.0))
        return;
    const KWRect<int> pixels = fxPixelCover(in);
    int width = 0;
    int height = 0;
    if (QVExtendaSharedBase::doesTransformFromLocalToScreenSpace(t)) {
        const QVScene* scene = getOwnerScene();
        width = scene ? scene->getSettings().width : 0;
        height = scene ? scene->getSettings().height : 0;
    } else if (!getPlugIn()->outputSize(pixels.width, pixels.height, t, *this, width, height)) {
        return;
    }
    if (width <= 0 || height <= 0) {
        rect->width = -1.0;
        rect->height = -1.0;
        return;
    }
    const std::int64_t dx = (std::int64_t(width) - pixels.width) / 2;
    const std::int64_t dy = (std::int64_t(height) - pixels.height) / 2;
    *rect = KWRect<double>(in.x - double(dx), in.y - double(dy), width, height);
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
    if (!isActiveAtTime(t, false, true, true) || !getPlugIn() || !(getMixAmount(t) > 0.0))
        return {};
    return KWPtr<QVVxFilter>(new QVVxNbFilter(this, params, false));
}

bool QVFxFilter::isPixelIndependent(const CMTime& t) { return QVExtendaSharedBase::isPixelIndependent(t); }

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

NBRef<NBNode> QVFxFilter::failedRenderNode(const KWRect<int>& pixels)
{
    NBRef<NBNode> red = NBMakeRef<NBSolidColor>(1.0f, 0.0f, 0.0f, 1.0f);
    NBRef<NBNode> crop = NBMakeRef<NBCrop>(pixels.x, pixels.y, pixels.x + std::max(pixels.width, 0),
                                           pixels.y + std::max(pixels.height, 0));
    crop->SetInput(0, red);
    return crop;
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

NBRef<NBNode> QVFxFilter::getNimbrel(VxAgent& agent, KWPtr<VxImageSource> input, const CMTime& time,
                                     QVRenderParams& params)
{
    const std::shared_ptr<const QVEffectPlugIn>& plugIn = getPlugIn();
    if (!plugIn)
        return input ? agent.getNimbrel(input.get()) : NBRef<NBNode>();
    std::unique_lock<std::mutex> lock(getInstanceLock(), std::defer_lock);
    if (!canRenderThreadSafely())
        lock.lock();
    FxRenderingScope rendering(getParameterHandler());

    // The plug-in works in the colour space of the render.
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
        if (plugIn->outputSize(inputPixels.width, inputPixels.height, time, *this, width, height)) {
            if (width <= 0 || height <= 0)
                return inputNode;
            outputPixels = KWRect<int>(inputPixels.x - (width - inputPixels.width) / 2,
                                       inputPixels.y - (height - inputPixels.height) / 2, width, height);
        }
    }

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
    bool succeeded = false;
    if (!qvRenderBundleNimbrelFilter(*this, request, agent, params.getRenderState(), succeeded))
        succeeded = plugIn->render(request);
    return mix(agent, outputPixels, time, inputNode, succeeded, request.output);
}
