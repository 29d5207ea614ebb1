#include <Talvex/Effects/FxFilter/QVFxGenerator.h>

#include <Talvex/Effects/FxFilter/QVExtendaRenderUtilities.h>

#include <Talvex/Application/Factories/QVCIPluginGenerator_Factory.h>
#include <Talvex/Application/Factories/QVCrystineReplacementGenerator_Factory.h>
#include <Talvex/CompositorObject/QVCrystineReplacementGenerator.h>
#include <Talvex/Application/Factories/QVFxGenerator_Factory.h>
#include <Talvex/Application/QVSceneNodeFactory.h>
#include <Talvex/Document/QVProjectFileScopes.h>

#include <Talvex/Application/QVEffectPlugIn.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/RenderEngine/QVVxFxGenerator.h>

#include <Vantrix/VxAgent.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>

#include <cmath>
#include <mutex>
#include <ostream>

namespace {

enum : std::uint32_t {
    kFgPluginName = 118,
    kFgVersion = 116,
    kFgPluginUUID = 7,
    kFgPluginVersion = 8,
    kFgPluginDynamicParams = 9,
};

} // namespace

QVFxGenerator::QVFxGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID, int pluginVersion,
                             bool dynamicParams)
    : QVImageGenerator(factory, name, objectID),
      QVExtendaSharedBase(name, &getGeneratorFolder(), pluginVersion, dynamicParams)
{
    if (!dynamicParams)
        getParameterHandler().addFlipCheckbox();
}

QVFxGenerator::QVFxGenerator(const QVFxGenerator& source, std::uint32_t copyFlags)
    : QVImageGenerator(source, copyFlags), QVExtendaSharedBase(source, &getGeneratorFolder())
{
    // The image generator's copy keeps its own three channels only: the
    // plug-in's and the host's follow them as copies of the source's.
    QVChannelFolder& folder = getGeneratorFolder();
    const QVChannelFolder& from = const_cast<QVFxGenerator&>(source).getGeneratorFolder();
    for (const QVChannelBase* child : from.getChildren()) {
        const std::uint32_t id = child->getID();
        if (id == kWidthID || id == kHeightID || id == kPixelAspectRatioID)
            continue;
        folder.push_back(child->clone());
    }
    getParameterHandler().rebind(&folder, &source.getParameterHandler());
}

QVFxGenerator::~QVFxGenerator() = default;

bool QVFxGenerator::saveInternalName() { return true; }

bool QVFxGenerator::isPluginMissing(KWString* name) { return isExtendaPluginMissing(name); }

void QVFxGenerator::writeHeader(KWSerializerWriteStream& stream, bool flag)
{
    QVImageGenerator::writeHeader(stream, flag);
    // A generator used as a mask is written as a mask, which names no plug-in.
    if (testNodeFlag(kQVSceneNodeIsMask))
        return;
    stream.pushScope(QVSceneNodeWriteScope);
    stream.writeAttribute(kFgPluginUUID, getPluginUUID());
    stream.writeAttribute(kFgPluginVersion, std::int32_t(getPluginVersionAtCreation()));
    stream.writeAttribute(kFgPluginDynamicParams, getUsesDynamicParams());
    stream.popScope();
}

QVSceneNode* QVFxGenerator::createNodeForElement(QVSceneNodeFactory& factory, KWSerializerReadStream& stream,
                                                 const KWStreamElement& element, const KWString& name,
                                                 std::uint32_t objectID)
{
    const bool replacement = dynamic_cast<QVCrystineReplacementGenerator_Factory*>(&factory) != nullptr;
    auto* plugInGenerators = dynamic_cast<QVFxGenerator_Factory*>(&factory);
    auto* systemGenerators = dynamic_cast<QVCIPluginGenerator_Factory*>(&factory);
    if (!replacement && !plugInGenerators && !systemGenerators)
        return factory.createNode(name, objectID);

    // The scene's own scope does not name the plug-in attributes.
    stream.pushScope(QVSceneNodeWriteScope);
    KWString pluginName;
    KWString pluginUUID;
    double version = 0.0;
    std::int32_t pluginVersion = 0;
    bool dynamicParams = false;
    if (!stream.getAttributeAsString(element, kFgPluginName, pluginName))
        pluginName = name;
    stream.getAttributeAsString(element, kFgPluginUUID, pluginUUID);
    stream.getAttributeAsDouble(element, kFgVersion, version);
    stream.getAttributeAsInt32(element, kFgPluginVersion, pluginVersion);
    stream.getAttributeAsBool(element, kFgPluginDynamicParams, dynamicParams);
    stream.popScope();
    const KWString& identifier = pluginUUID.empty() ? pluginName : pluginUUID;

    QVSceneNode* node = nullptr;
    if (replacement) {
        auto& replacements = static_cast<QVCrystineReplacementGenerator_Factory&>(factory);
        node = version < 1.0 ? replacements.createOldNode(pluginName, objectID)
                             : replacements.createNode(identifier, objectID);
    } else if (systemGenerators) {
        node = systemGenerators->createNode(identifier, objectID, pluginVersion, dynamicParams);
    } else {
        node = plugInGenerators->createNode(identifier, objectID, pluginVersion, dynamicParams);
    }
    // Made under its plug-in's name, the node takes the one it was saved with.
    if (node)
        node->setName(name, false);
    return node;
}

// --- Rendering ---------------------------------------------------------------------------------

int QVFxGenerator::pixelTransformSupport(const VxRenderParameters&, QVRenderParams& params)
{
    return getPixelTransformSupport(params.getTime());
}

NBRef<NBNode> QVFxGenerator::getNimbrel(VxAgent& agent, const QVRenderParams& params)
{
    QVRenderParams copy(params);
    return getNimbrel(agent, params.getTime(), copy);
}

NBRef<NBNode> QVFxGenerator::getNimbrel(VxAgent& agent, const CMTime& time, QVRenderParams& params)
{
    const std::shared_ptr<const QVEffectPlugIn>& plugIn = getPlugIn();
    if (!plugIn)
        return {};
    std::unique_lock<std::mutex> lock(getInstanceLock(), std::defer_lock);
    if (!canRenderThreadSafely())
        lock.lock();
    getParameterHandler().setIsRendering(true);
    struct Done {
        QVExtendaParameterHandler& handler;
        ~Done() { handler.setIsRendering(false); }
    } done{getParameterHandler()};

    // The generator's own rectangle, in the pixels of the pull.
    KWRect<double> bounds(0.0, 0.0, -1.0, -1.0);
    QVRenderState state = params.getRenderState();
    state.time = time;
    getOriginalBounds(bounds, state);
    const KWMatrix44Tmpl<double>& pixel = agent.pixelTransform ? *agent.pixelTransform : *VxAgent::getIdentity();
    KWRect<double> mapped(0.0, 0.0, -1.0, -1.0);
    if (!(bounds.width > 0.0) || !(bounds.height > 0.0) || !pixel.transformRect(bounds, mapped) ||
        !(mapped.width > 0.0) || !(mapped.height > 0.0))
        return {};
    const double x0 = std::floor(mapped.x + 1e-7);
    const double y0 = std::floor(mapped.y + 1e-7);
    const KWRect<int> pixels(int(x0), int(y0), int(std::ceil(mapped.x + mapped.width) - x0),
                             int(std::ceil(mapped.y + mapped.height) - y0));

    QVEffectPlugInRender request;
    request.instance = this;
    request.time = time;
    request.scaleX = std::hypot(pixel[0][0], pixel[1][0]);
    request.scaleY = std::hypot(pixel[0][1], pixel[1][1]);
    request.outputPixels = pixels;
    request.colorSpace = params.getWorkingColorSpace();
    if (!plugIn->render(request) || !request.output) {
        NBRef<NBNode> failed;
        QVExtenda_GenerateFailedRenderNode(this, pixels.width, pixels.height, getWorkingColorSpace(), &failed, pixels.x,
                                           pixels.y);
        return failed;
    }
    return request.output;
}

void QVFxGenerator::print(std::ostream& os, int indent) const
{
    VxImageSource::printIndent(os, indent);
    // Image parameters are not hosted: the list is empty.
    os << "image parameter: " << '\n';
}

KWPtr<VxImageSource> QVFxGenerator::makeRenderImageSource(const QVRenderParams& params, QVRenderGraphState&, bool)
{
    return KWPtr<VxImageSource>(new QVVxFxGenerator(this, params, false));
}

void QVFxGenerator::getPlugInBounds(KWRect<double>& rect, const QVRenderState& state) { getBounds(&rect, state); }
