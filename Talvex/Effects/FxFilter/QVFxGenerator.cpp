/*
 * Draws a scene node whose picture comes from a plug-in and ties that plug-in to the scene, its
 * document, its files and playback. For a render, getNimbrel works out the pixels and either asks
 * the plug-in directly or goes through renderBundleGenerator, which has an image from
 * createOutputFxImage filled and turns it into a node. didAddToScene finishes the set-up and may
 * start observing the document, which must end before the generator goes. On loading,
 * createNodeForElement makes the node, and the parse methods then restore its parameters. Playback
 * calls are shared between the two base classes, the image generator first.
 */
#include <Talvex/Effects/FxFilter/QVFxGenerator.h>

#include <Talvex/Effects/FxFilter/QVExtendaRenderUtilities.h>

#include <Talvex/Application/Factories/QVCIPluginGenerator_Factory.h>
#include <Talvex/Application/Factories/QVCrystineReplacementGenerator_Factory.h>
#include <Talvex/CompositorObject/QVCrystineReplacementGenerator.h>
#include <Talvex/Application/Factories/QVFxGenerator_Factory.h>
#include <Talvex/Application/QVSceneNodeFactory.h>
#include <Talvex/Document/QVProjectFileScopes.h>

#include <Talvex/Application/QVEffectPlugIn.h>
#include <Talvex/Application/QVExtendaBundlePlugIn.h>
#include <Talvex/Effects/FxFilter/QVExtendaAPIManager.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Talvex/Effects/FxFilter/QVExtendaFxBitmap.h>
#include <Talvex/Effects/FxFilter/QVExtendaImageConverter.h>
#include <Talvex/Effects/FxFilter/QVExtenda3DAPI.h>
#include <Talvex/Effects/FxFilter/QVExtendaFxNimbrelImage.h>
#include <Talvex/Effects/FxFilter/QVExtendaFxTexture.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderReport.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderContextSentinel.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/Effects/FxFilter/QVExtendaHostAPIs.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationFlags.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Application/QVShowTooLargeDialog.h>
#include <runtime/Log.h>
#include <runtime/MainLoop.h>
#include <Talvex/RenderEngine/QVVxFxGenerator.h>

#include <Vantrix/VxAgent.h>

#include <extenda/FxBundle.h>
#include <extenda/FxPlugIn.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <rasterine/Context.h>
#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/TextureHandle.h>
#include <kernwell/KWPixelFormat.h>
#include <nimbrel/nodes/NBBitmapLoader.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/region/NBRect.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <ostream>

namespace {

// The writer and createNodeForElement use the same numbers for the plug-in attributes, so a
// changed value has to suit both sides and the streams already written.
enum : std::uint32_t {
    kFgPluginName = 118,
    kFgVersion = 116,
    kFgPluginUUID = 7,
    kFgPluginVersion = 8,
    kFgPluginDynamicParams = 9,
};

/// The image generator's own channels at the head of its folder (width,
/// height, pixel aspect ratio), which its copy makes itself.
constexpr int kImageGeneratorChannels = 3;

} // namespace

QVFxGenerator::QVFxGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID, int pluginVersion,
                             bool dynamicParams)
    : QVImageGenerator(factory, name, objectID),
      QVExtendaSharedBase(name, &getGeneratorFolder(), pluginVersion, dynamicParams)
{
    // With dynamic parameters the checkbox is held back, and parseBegin adds it if it is still
    // missing when a file is read.
    if (!dynamicParams)
        getParameterHandler().addFlipCheckbox();
}

QVFxGenerator::QVFxGenerator(const QVFxGenerator& source, std::uint32_t copyFlags)
    : QVImageGenerator(source, copyFlags),
      QVExtendaSharedBase(source, &getGeneratorFolder(), kImageGeneratorChannels)
{
    // The image generator's copy made its own three channels; the plug-in's
    // and the host's came with the parameters. No flip checkbox again, no
    // height for the plug-in.
    _creationFlag = false;
}

// Null stands for whichever document is being observed. The observer is a member of this object,
// so the document must let go of it before the generator's memory does.
QVFxGenerator::~QVFxGenerator() { stopObserving(nullptr); }

QVSceneNode& QVFxGenerator::operator=(const QVSceneNode& other)
{
    QVImageGenerator::operator=(other);
    // The cast to a reference throws std::bad_cast for a node of another class, and by then the
    // image generator's part has been assigned. Only the plug-in's stored name is copied on top of
    // that part.
    const auto& generator = dynamic_cast<const QVFxGenerator&>(other);
    setPluginClassName(generator.getStoredPluginName());
    return *this;
}

bool QVFxGenerator::saveInternalName() { return true; }

const KWString& QVFxGenerator::getInternalName() const
{
    // The internal name is kept on the root channel. Without one, reading falls back to the
    // visible name and setInternalName has no effect.
    if (const QVChannelObjectRoot* root = getRootChannel())
        return root->getInternalName();
    return getName();
}

void QVFxGenerator::setInternalName(const KWString& name)
{
    if (QVChannelObjectRoot* root = getRootChannel())
        root->setInternalName(name);
}

bool QVFxGenerator::isPluginMissing(KWString* name) { return isExtendaPluginMissing(name); }

void QVFxGenerator::ParameterObserver::notify(unsigned int flags)
{
    // The call is qualified to reach the plug-in base's notify, and it passes on the document that
    // didAddToScene recorded.
    _generator.QVExtendaSharedBase::notify(flags, _generator._observedDocument);
}

void QVFxGenerator::stopObserving(QVDocument* document)
{
    // A document other than the observed one is ignored, so a removal from elsewhere does not end
    // the observation. Since the pointer is cleared below, a second call, such as the destructor's
    // after willRemoveFromScene, does nothing.
    if (!_observedDocument || (document && document != _observedDocument))
        return;
    _observedDocument->removeCPPObserver(&_observer);
    _observedDocument = nullptr;
    setObserving(false);
}

void QVFxGenerator::didAddToScene(QVScene* scene)
{
    QVImageGenerator::didAddToScene(scene);
    if (!scene)
        return;
    // The working colour space and blending gamma are handed over before
    // doPostConstructionActions, so they are already in place when those actions run.
    if (QVExtendaRenderContextManager* manager = getParameterHandler().contextManager()) {
        manager->setWorkingColorSpace(scene->getWorkingColorSpace());
        manager->setBlendingGamma(float(scene->getBlendingGamma()));
    }
    doPostConstructionActions();
    // The object is fetched after doPostConstructionActions, so the capabilities used below are
    // those of the object that exists once these have run. Without an object they are 0 and the
    // steps that depend on them are skipped.
    FxPlugIn* object = getPlugInObject();
    const std::uint64_t capabilities = object ? object->capabilities() : 0;
    QVDocument* document = scene->getDocument();
    // isObserving keeps a generator that is added again from registering twice. Without a document
    // nothing is recorded, and a later call can still register.
    if ((capabilities & kFxCapability_ParameterChanged) && document && !isObserving()) {
        document->addCPPObserver(&_observer, 1001);
        _observedDocument = document;
        setObserving(true);
    }
    // The flag is set whether or not the class matched, so this default is tried only once and a
    // blend mode chosen later is not overwritten when the generator is added again.
    if (!blendModeSet()) {
        const FxPlugInClassEntry* entry = getPlugInClassEntry();
        if (object && entry && entry->className && std::strcmp(entry->className, "KOLLensFlareGenerator") == 0)
            setBlendMode(8, kCMTimeZero);
        setBlendModeSet(true);
    }
    // A capability bit can only be set when there is an object, so it is not tested again.
    // Clearing _creationFlag makes this happen once, for a newly made generator; a copy starts
    // with the flag off.
    if ((capabilities & kFxCapability_InitGradientWithHeight) && _creationFlag) {
        object->initKOLGradientWithHeight(double(getHeightChannel().getValueAsUint(kCMTimeZero)));
        _creationFlag = false;
    }
    finishPluginSetup();
}

void QVFxGenerator::willRemoveFromScene(QVScene* scene)
{
    QVImageGenerator::willRemoveFromScene(scene);
    // The scene's document is passed on, so the observation ends only if it is the one being
    // observed.
    if (isObserving() && scene && scene->getDocument())
        stopObserving(scene->getDocument());
    FxPlugIn* object = getPlugInObject();
    if (object && (object->capabilities() & kFxCapability_DestroyAllWindows)) {
        restartPluginXPCIfNecessary();
        object->destroyAllWindows();
    }
}

void QVFxGenerator::writePluginAttributes(KWSerializerWriteStream& stream)
{
    // Called inside the header's scope, between "factoryID" and
    // "pluginName"; reading takes the flag as false when it is absent.
    stream.writeAttribute(kFgPluginUUID, getPluginUUID());
    // The version stored is the one the generator was created with, which createNodeForElement
    // reads back and hands to the factory.
    stream.writeAttribute(kFgPluginVersion, std::int32_t(getPluginVersionAtCreation()));
    // The flag is written only when it is true, so its mere absence stands for static parameters.
    if (getUsesDynamicParams())
        stream.writeAttribute(kFgPluginDynamicParams, std::uint32_t(1));
}

void QVFxGenerator::writeDynamicParamsInBody(KWSerializerWriteStream& stream)
{
    // Inside the scene node's body, after the transform node's elements:
    // the descriptions still come before the channels that hold the values.
    if (getUsesDynamicParams())
        writeDynamicParams(stream, getRootChannelFolder());
}

void QVFxGenerator::markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag)
{
    QVImageGenerator::markFactoriesForSerialization(stream, flag);
    markDynamicParameterFactoriesForSerialization();
}

bool QVFxGenerator::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    // Elements describing added parameters are claimed first; what parseDynamicParamElement does
    // not take goes on to the image generator.
    if (getUsesDynamicParams() && parseDynamicParamElement(stream, element))
        return true;
    return QVImageGenerator::parseElement(stream, element);
}

QVSceneNode* QVFxGenerator::createNodeForElement(QVSceneNodeFactory& factory, KWSerializerReadStream& stream,
                                                 const KWStreamElement& element, const KWString& name,
                                                 std::uint32_t objectID)
{
    const bool replacement = dynamic_cast<QVCrystineReplacementGenerator_Factory*>(&factory) != nullptr;
    auto* plugInGenerators = dynamic_cast<QVFxGenerator_Factory*>(&factory);
    auto* systemGenerators = dynamic_cast<QVCIPluginGenerator_Factory*>(&factory);
    // A factory of another kind gets the plain name and ID, and the element's plug-in attributes
    // are not read for it.
    if (!replacement && !plugInGenerators && !systemGenerators)
        return factory.createNode(name, objectID);

    // The scene's own scope does not name the plug-in attributes.
    stream.pushScope(QVSceneNodeWriteScope);
    KWString pluginName;
    KWString pluginUUID;
    double version = 0.0;
    std::int32_t pluginVersion = 0;
    bool dynamicParams = false;
    // An element without a plug-in name falls back to the node's own name, so the factory still
    // has something to look up. The other attributes keep the defaults set above when they are
    // absent.
    if (!stream.getAttributeAsString(element, kFgPluginName, pluginName))
        pluginName = name;
    stream.getAttributeAsString(element, kFgPluginUUID, pluginUUID);
    stream.getAttributeAsDouble(element, kFgVersion, version);
    stream.getAttributeAsInt32(element, kFgPluginVersion, pluginVersion);
    stream.getAttributeAsBool(element, kFgPluginDynamicParams, dynamicParams);
    stream.popScope();
    // The UUID is preferred, because a name is used only when the element has none. The reference
    // names one of the two local strings, which live until the function returns.
    const KWString& identifier = pluginUUID.empty() ? pluginName : pluginUUID;

    QVSceneNode* node = nullptr;
    if (replacement) {
        auto& replacements = static_cast<QVCrystineReplacementGenerator_Factory&>(factory);
        // An absent version stays at 0 and so counts as old: 0.9 goes to createOldNode under the
        // plug-in's name, 1.0 to createNode under the identifier.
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

NBRef<NBNode> QVFxGenerator::failedRenderNode(const KWRect<int>& pixels) const
{
    NBRef<NBNode> failed;
    // The size comes first in the arguments and the origin last, so the failure picture covers the
    // same pixels as the picture it replaces.
    QVExtenda_GenerateFailedRenderNode(this, pixels.width, pixels.height, getWorkingColorSpace(), &failed, pixels.x,
                                       pixels.y);
    return failed;
}

bool QVFxGenerator::parseEnd(KWSerializerReadStream& stream)
{
    // The flip checkbox follows the plug-in's parameters, as when they were
    // added; the publish checkbox stays the last of the parameters the file
    // held.
    if (getUsesDynamicParams())
        if (QVChannelBase* flip = getParameterHandler().channelWithID(QVExtendaParameterHandler::kFlipID)) {
            if (QVChannelFolder* folder = flip->getParent()) {
                folder->removeDescendant(flip);
                folder->push_back(flip);
            }
            // The file's flags of the host's checkbox give way to its own.
            getParameterHandler().addStandardChannel(QVExtendaParameterHandler::kFlipID, flip);
        }
    // This must follow the move of the flip checkbox above; in the opposite order the flip
    // checkbox would end up behind the publish checkbox. The image generator's parseEnd sees the
    // final order.
    if (hasOSC() || getParameterHandler().hasPointParameters())
        getParameterHandler().movePublishOSCChannelToEnd();
    return QVImageGenerator::parseEnd(stream);
}

bool QVFxGenerator::isEnabled(bool checkAncestors, bool checkSolo) const
{
    // A generator whose plug-in connection is no longer valid counts as disabled, even if its own
    // switches are on.
    return QVImageGenerator::isEnabled(checkAncestors, checkSolo) && QVExtendaSharedBase::isConnectionValid();
}

void QVFxGenerator::didChangeChannelState(QVChannelBase* channel)
{
    QVImageGenerator::didChangeChannelState(channel);
    QVExtendaSharedBase::didChangeChannelState(getScene(), channel);
}

bool QVFxGenerator::shouldRenumberChannel(QVChannelBase* channel)
{
    if (channel) {
        const std::uint32_t id = channel->getID();
        // These channels are found by their fixed IDs, as parseEnd does with kFlipID, so a new
        // number would make them impossible to find.
        if (id == QVExtendaParameterHandler::kFlipID || id == QVExtendaParameterHandler::kPublishOSCID)
            return false;
    }
    return QVImageGenerator::shouldRenumberChannel(channel);
}

bool QVFxGenerator::canChanRefBeSetTo(const QVChanObjectManipRef*, const QVObjectManipulator* target) const
{
    const auto* element = dynamic_cast<const QVImageElement*>(target);
    // Only an image element that serves as an effect source is refused. Targets of other classes,
    // and a null target, are accepted.
    return !element || !element->isEffectSource();
}

bool QVFxGenerator::variesOverTime()
{
    // Without a plug-in object there is no plug-in to ask, and the image generator's answer is
    // used.
    if (getPlugInObject())
        return QVExtendaSharedBase::variesOverTime();
    return QVImageGenerator::variesOverTime();
}

void QVFxGenerator::calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                     QVObjectList& visited, bool withEffects)
{
    // Its channels may hold still while the plug-in's picture moves on.
    if (getPlugInObject() && QVExtendaSharedBase::variesOverTime()) {
        // Writing the time gives two frames different hashes even when their channel values are
        // equal, so a picture stored for one is not taken for the other.
        stream.startElement(0);
        stream.writeValue(params.getTime());
        stream.endElement();
    }
    QVImageGenerator::calcHashForState(stream, params, visited, withEffects);
}

bool QVFxGenerator::doesTransformFromLocalToScreenSpace(const QVRenderParams& params)
{
    return QVExtendaSharedBase::doesTransformFromLocalToScreenSpace(params.getTime());
}

NBRef<NBNode> QVFxGenerator::getNimbrel(VxAgent& agent, const QVRenderParams& params)
{
    // The overload called below takes parameters it may change, so it works on a copy and the
    // caller's stay as they were.
    QVRenderParams copy(params);
    return getNimbrel(agent, params.getTime(), copy);
}

NBRef<NBNode> QVFxGenerator::getNimbrel(VxAgent& agent, const CMTime& time, QVRenderParams& params)
{
    const std::shared_ptr<const QVEffectPlugIn>& plugIn = getPlugIn();
    // An empty result means that nothing is drawn, as here or for an empty rectangle. A render
    // that was tried and failed gives failedRenderNode instead.
    if (!plugIn)
        return {};
    if (isXPCBasedPlugin() && !QVExtendaSharedBase::isConnectionValid()) {
        // A misbehaving plug-in process is not asked again: nothing is drawn.
        QVExtendaRenderReport::note(params.getTime(), QVExtendaRenderReport::kSkipped,
                                    getStoredPluginName().toUTF8());
        return {};
    }
    // A plug-in that cannot render thread-safely renders one at a time in
    // the whole process, as filters of such plug-ins do: under the serial
    // render lock, then its instance lock. Both are recursive: a render of
    // the generator nested in one of its own (an image parameter naming its
    // layer) takes them again. One lock for generators and filters, so a
    // generator that pulls a filter while that filter's render on another
    // thread pulls the generator cannot deadlock. (Lock order:
    // destroyPluginInstance.)
    std::unique_lock<QVExtendaRenderLock> serial(renderLock(), std::defer_lock);
    // Both locks are made unlocked, so a thread-safe plug-in takes neither. They are declared
    // before the context and the rendering flag, which makes them the last to go: the flag is
    // cleared and the context ended while the locks are still held.
    std::unique_lock<QVExtendaRenderLock> lock(getInstanceLock(), std::defer_lock);
    if (!canRenderThreadSafely()) {
        serial.lock();
        lock.lock();
    }
    // The render's context on this thread, for the plug-in's call-backs.
    QVExtendaRenderContextSentinel context(*this, params);
    getParameterHandler().setIsRendering(true);
    // The destructor clears the flag on every way out, including the early returns below and
    // exceptions thrown by the plug-in.
    struct Done {
        QVExtendaParameterHandler& handler;
        ~Done() { handler.setIsRendering(false); }
    } done{getParameterHandler()};

    // The generator's own rectangle, in the pixels of the pull; a plug-in
    // drawing in screen space draws over the scene's frame, the agent's
    // origin moved to its middle.
    KWRect<double> bounds(0.0, 0.0, -1.0, -1.0);
    QVRenderState state = params.getRenderState();
    // The time passed in is put into the copied state, because it can differ from the time held in
    // params and the bounds have to belong to the picture drawn.
    state.time = time;
    if (QVExtendaSharedBase::doesTransformFromLocalToScreenSpace(time)) {
        const QVScene* scene = getParameterHandler().scene();
        bounds = screenSpaceBounds(scene);
        if (scene && agent.pixelTransform)
            agent.setPixelTransform(screenSpacePixelTransform(*agent.pixelTransform, params.getResolution().x,
                                                              params.getResolution().y, scene->getSettings().width,
                                                              scene->getSettings().height));
    } else {
        getOriginalBounds(bounds, state);
    }
    // Read only now, since the screen-space branch may just have replaced the agent's transform. A
    // matrix taken earlier would still have the old origin.
    const KWMatrix44Tmpl<double>& pixel = agent.pixelTransform ? *agent.pixelTransform : *VxAgent::getIdentity();
    KWRect<double> mapped(0.0, 0.0, -1.0, -1.0);
    // Written as a negated comparison, the test also stops a NaN, which would pass a check for
    // zero or less. Sizes of -1, meaning no bounds, end here too.
    if (!(bounds.width > 0.0) || !(bounds.height > 0.0) || !pixel.transformRect(bounds, mapped) ||
        !(mapped.width > 0.0) || !(mapped.height > 0.0))
        return {};
    // The small addition keeps a rounding error from costing a pixel: 9.99999995 gives 10 and not
    // 9. Right and bottom edges round up, so x 10.25 with width 20.5 ends at 30.75 and covers
    // pixels 10 to 31, a width of 21.
    const double x0 = std::floor(mapped.x + 1e-7);
    const double y0 = std::floor(mapped.y + 1e-7);
    const KWRect<int> pixels(int(x0), int(y0), int(std::ceil(mapped.x + mapped.width) - x0),
                             int(std::ceil(mapped.y + mapped.height) - y0));

    if (getPlugInObject() && isBundleGenerator(*plugIn)) {
        // Images in memory or textures are limited to the largest texture.
        KWRect<int> limited = pixels;
        // An image-graph result needs no single texture or bitmap of the full size, so its pixels
        // are left unclamped.
        if (!doesSupportNimbrelRendering(time)) {
            const KWRect<double> clamped = QVExtenda_ClampRectToMaxTextureSize(
                KWRect<double>(pixels.x, pixels.y, pixels.width, pixels.height), QVFxFilter::maxTextureSize());
            limited = KWRect<int>(int(clamped.x), int(clamped.y), int(clamped.width), int(clamped.height));
        }
        return renderBundleGenerator(agent, time, params, state, limited, std::hypot(pixel[0][0], pixel[1][0]),
                                     std::hypot(pixel[0][1], pixel[1][1]));
    }

    QVEffectPlugInRender request;
    request.instance = this;
    request.time = time;
    // The scale is the length of the transform's column, so rotation does not disturb it: a
    // quarter turn at scale 2 has 0 and 2 in the column and still gives 2.
    request.scaleX = std::hypot(pixel[0][0], pixel[1][0]);
    request.scaleY = std::hypot(pixel[0][1], pixel[1][1]);
    request.outputPixels = pixels;
    request.colorSpace = params.getWorkingColorSpace();
    // A plug-in that reports success but leaves no output is treated like one that reports
    // failure.
    if (!plugIn->render(request) || !request.output)
        return failedRenderNode(pixels);
    return request.output;
}

QVChannelFolder* QVFxGenerator::getRootChannelFolder() const { return getParameterHandler().rootChannel(); }

void QVFxGenerator::disableRootChannel()
{
    // The plug-in's folder, then the generator itself: a generator whose
    // plug-in misbehaves draws nothing rather than its last picture.
    QVExtendaSharedBase::disableRootChannel();
    // Disabling the plug-in's folder does not reach the generator's own root, so it is switched
    // off separately.
    if (auto* root = getRootChannel())
        root->enable(false, false);
    // The lists and the canvas show the generator off.
    if (QVScene* scene = getScene())
        if (QVDocument* document = scene->getDocument())
            document->postNotification(kQVNotifyEnableChange);
}

void QVFxGenerator::print(std::ostream& os, int indent) const
{
    VxImageSource::printIndent(os, indent);
    os << "image parameter: ";
    const char* separator = "";
    for (std::uint32_t id : imageParameterIDs()) {
        const QVSceneNode* node = imageParameterNode(id);
        // A parameter without a layer prints an empty name but keeps its separator, so the
        // positions still match the IDs, as in "A, , B".
        os << separator << (node ? node->getName().toUTF8() : std::string());
        separator = ", ";
    }
    os << '\n';
}

KWPtr<VxImageSource> QVFxGenerator::makeRenderImageSource(const QVRenderParams& params, QVRenderGraphState&, bool)
{
    // A picture larger than the largest texture is reduced: the user hears of it.
    if (getPlugInObject() && !doesSupportNimbrelRendering(params.getTime())) {
        KWRect<double> bounds(0.0, 0.0, -1.0, -1.0);
        getOriginalBounds(bounds, params.getRenderState());
        const int maxSize = QVFxFilter::maxTextureSize();
        // This check only informs the user and changes nothing in the render; the clamping is done
        // in getNimbrel. It measures the bounds at full size, with a resolution of 1, and not at
        // the render's scale.
        if (isTooBig(bounds, 1.0, 1.0, maxSize))
            reportTooBig(maxSize, params.getDepth());
    }
    return KWPtr<VxImageSource>(new QVVxFxGenerator(this, params, false));
}

KWRect<double> QVFxGenerator::screenSpaceBounds(const QVScene* scene)
{
    // The negative size carries the missing scene on to getNimbrel, whose size test then returns
    // an empty node.
    if (!scene)
        return KWRect<double>(0.0, 0.0, -1.0, -1.0);
    const double w = scene->getSettings().width;
    const double h = scene->getSettings().height;
    return KWRect<double>(-w / 2.0, -h / 2.0, w, h);
}

KWMatrix44Tmpl<double> QVFxGenerator::screenSpacePixelTransform(const KWMatrix44Tmpl<double>& m, double sx,
                                                                double sy, double sceneWidth, double sceneHeight)
{
    KWMatrix44Tmpl<double> out = m;
    // The translation is divided by this entry, so a zero is replaced by 1 to keep the division
    // defined.
    const double w = m(3, 3) != 0.0 ? m(3, 3) : 1.0;
    // The shift is what takes the mapped origin to the middle of the frame. At resolution 1, a
    // width of 1920 and a translation of 100 with a divisor of 1 give 960 - 100 = 860, and 100 +
    // 860 lands on 960.
    const double dx = sx * sceneWidth / 2.0 - m(0, 3) / w;
    const double dy = sy * sceneHeight / 2.0 - m(1, 3) / w;
    // Adding multiples of the bottom row applies the shift after the whole transform, perspective
    // included. With a bottom row of 0, 0, 0, 1 only the translation column changes.
    for (int c = 0; c < 4; ++c) {
        if (dx != 0.0)
            out(0, c) += dx * m(3, c);
        if (dy != 0.0)
            out(1, c) += dy * m(3, c);
    }
    return out;
}

bool QVFxGenerator::isTooBig(const KWRect<double>& bounds, double resolutionX, double resolutionY, int maxSize)
{
    // One side over the limit is enough, while a side exactly at it still fits: with a limit of
    // 8192, a width of 8192 passes and 8193 does not.
    return bounds.width * resolutionX > maxSize || bounds.height * resolutionY > maxSize;
}

void QVFxGenerator::reportTooBig(int maxSize, int bitDepth)
{
    // The count and the log entry come before the test for a user interface, so a run without one
    // still records the reduction.
    ++_tooBigReports;
    const KWString title = getName();
    rt::Log::writef(rt::LogLevel::Warning, "Extenda: the image of %s is larger than %d pixels and was reduced",
                    title.toUTF8().c_str(), maxSize);
    if (theApp && theApp->noUI)
        return;
    // Render sources are made on render threads: the alert belongs to the main loop.
    auto show = [title, bitDepth, maxSize] {
        QVShowTooLargeDialog(title, QVLocalizedString("Generator is too big message"), true, bitDepth, maxSize);
    };
    // The alert is posted only when there is a main loop and this is another thread; otherwise it
    // is shown directly, before the call returns.
    if (rt::MainLoop* loop = rt::MainLoop::main(); loop && !rt::MainLoop::isMainThread())
        loop->post(show);
    else
        show();
}

bool QVFxGenerator::parseBegin(KWSerializerReadStream& stream)
{
    // The point conventions of the file's version, before its own values
    // are read (which then stand).
    setDocumentVersion(int(stream.getMajorVersion()));
    // Made for added parameters, the generator has no flip checkbox of its
    // own yet: it is made here so that the file's value finds it.
    QVExtendaParameterHandler& handler = getParameterHandler();
    if (getUsesDynamicParams() && !handler.channelWithID(QVExtendaParameterHandler::kFlipID))
        handler.addFlipCheckbox();
    updateFlipChannel();
    updateAbsolutePointsChannel();
    const bool begun = QVImageGenerator::parseBegin(stream);
    // The scope for added parameters is pushed after the image generator has begun its own
    // parsing, and whatever that returned.
    if (getUsesDynamicParams())
        pushDynamicParamScope(stream);
    return begun;
}

void QVFxGenerator::getPlugInBounds(KWRect<double>& rect, const QVRenderState& state) { getBounds(&rect, state); }

bool QVFxGenerator::isBundleGenerator(const QVEffectPlugIn& plugIn)
{
    const auto* bundle = dynamic_cast<const QVExtendaBundlePlugIn*>(&plugIn);
    if (!bundle)
        return false;
    const std::vector<std::string>& protocols = bundle->record().protocols;
    // The test guards the unchecked cast in renderBundleGenerator: a bundle plug-in whose record
    // does not list this protocol must not get there.
    return std::find(protocols.begin(), protocols.end(), "FxGenerator") != protocols.end();
}

std::shared_ptr<FxImage> QVFxGenerator::createOutputFxImage(const VxAgent& agent, int width, int height, int depth,
                                                            bool hardware, const KWRect<double>& region,
                                                            const KWRect<double>& bounds, double scaleX,
                                                            double scaleY, const FxTime& fxTime, const CMTime& time,
                                                            const QVRenderParams& params, FxImageInfo* infoOut) const
{
    FxImageInfo info = QVExtenda_CalculateImageInfo(this, this, width, height, depth, hardware, time);
    if (infoOut)
        *infoOut = info;
    std::shared_ptr<FxImage> image;
    // The image-graph form is tested first and so wins even when hardware is requested. The caller
    // relies on this order when it casts the result to a concrete image class.
    if (doesSupportNimbrelRendering(time)) {
        image = std::make_shared<QVExtendaFxNimbrelImage>(info, NBRef<NBNode>());
    } else if (hardware) {
        // The texture is made when the render begins; until then the image
        // names texture 1 of the rectangle target.
        auto texture = std::make_shared<QVExtendaFxTexture>(info, Rasterine::TextureHandle());
        texture->setTextureId(1);
        texture->target = Rasterine::GLenums::kTextureRectangle;
        image = texture;
    } else {
        // Rows at the info's depth, sizes in 64 bits: a bitmap past the
        // limit is a failed render rather than a short buffer.
        auto bitmap = std::make_shared<QVExtendaFxBitmap>(info);
        // Four components at 32 bits take 16 bytes a pixel, so a row of 1920 has 30720 bytes. A
        // picture of 16384 by 8192 comes to exactly the limit of 2147483648 bytes and is still
        // allowed.
        const std::int64_t rowBytes = std::int64_t(width) * 4 * std::int64_t(depth / 8);
        const std::int64_t bytes = rowBytes * std::int64_t(height);
        constexpr std::int64_t kBitmapLimit = std::int64_t(1) << 31;
        if (width < 1 || height < 1 || bytes > kBitmapLimit)
            return nullptr;
        FxBitmap::guaranteeMemory(std::uint64_t(bytes));
        // The trailing parentheses fill the buffer with zeros, so pixels that the plug-in leaves
        // unwritten are transparent black and not leftover memory.
        bitmap->setOwnedDataPtr(std::unique_ptr<std::uint8_t[]>(new std::uint8_t[static_cast<std::size_t>(bytes)]()),
                                rowBytes);
        image = bitmap;
    }
    image->setBoundsRect(bounds.x, bounds.y, bounds.width, bounds.height);
    // The domain of the output, centred on the origin.
    const int w = int(std::ceil(region.width));
    const int h = int(std::ceil(region.height));
    // Only the region's size counts here, not its position. The odd unit goes to the far side: a
    // width of 101 runs from -50 to 51 and keeps its full size.
    image->setBounds(FxRect{-(w / 2), -(h / 2), w - w / 2, h - h / 2});
    image->setScaleX(scaleX);
    image->setScaleY(scaleY);
    // Outside field rendering the order is 0 whatever mode the parameters hold, and the field set
    // next is derived from that order.
    const std::int64_t order = params.getRenderFields() ? std::int64_t(params.getFieldRenderingMode()) : 0;
    image->setFieldOrder(order);
    image->setField(FieldFromFieldOrder(order, fxTime));
    image->setColorSpaceID(params.getWorkingColorSpace() ? params.getWorkingColorSpace().getColorSpaceID() : 0);
    SetImageColorPrimaries(image.get(), time);
    const KWMatrix44Tmpl<double>& pixel = agent.pixelTransform ? *agent.pixelTransform : *VxAgent::getIdentity();
    image->setPixelTransform(FxMatrixFromKWMatrix(pixel));
    return image;
}

NBRef<NBNode> QVFxGenerator::renderBundleGenerator(VxAgent& agent, const CMTime& time, QVRenderParams& params,
                                                   const QVRenderState&, const KWRect<int>& pixels, double scaleX,
                                                   double scaleY)
{
    // The class entry says FxGenerator, so the object is one.
    auto* generator = static_cast<FxGenerator*>(getPlugInObject());
    if (pixels.width <= 0 || pixels.height <= 0)
        return {};

    QVExtendaParameterHandler& handler = getParameterHandler();
    CMTime mediaTime = time;
    FxTime fxTime{};
    // In rational time fxTime holds the address of the local mediaTime, which must therefore stay
    // alive until the render calls are done. Otherwise it holds a frame number.
    if (handler.usesRationalTime())
        fxTime.time = &mediaTime;
    else
        fxTime.frame = handler.mediaTimeToFrame(time);
    const FxRenderInfo info =
        CalculateRenderInfo(fxTime, KWVector2<double>(scaleX, scaleY), 32, int(params.getFieldRenderingMode()));

    // The host APIs the plug-in may call back during its render: the render's
    // geometry, lights and progress for this thread, undone afterwards.
    prepareHandlersForRendering(&agent, KWPtr<VxImageSource>(), params, nullptr, nullptr);
    // Undoes prepareHandlersForRendering on every return path below, so the render's geometry and
    // agent do not linger in the host APIs.
    struct Restore {
        QVExtendaSharedBase& base;
        ~Restore() { base.cleanupHandlersAfterRendering(); }
    } restore{*this};

    bool hardware = false, software = true;
    // A plug-in without the frame set-up capability counts as set up and keeps the defaults above,
    // which ask for software rendering.
    const bool setUp = !(generator->capabilities() & kFxCapability_FrameSetup) ||
                       QVExtenda_CallFrameSetup(*generator, info, &hardware, &software);
    // A plug-in in its own process draws into shared memory: textures do
    // not cross the process boundary.
    if (isXPCBasedPlugin()) {
        hardware = false;
        software = true;
    }
    getBestRenderingBehavior(&agent, &hardware, &software, time);
    // The texture path needs all of this at once: a plug-in that wants hardware, no image-graph
    // output, an OpenGL renderer on the agent and a current context. If one is lacking, the
    // plug-in must be able to render in software.
    const bool gpu = hardware && !doesSupportNimbrelRendering(time) &&
                     dynamic_cast<NBGLRenderer*>(agent.getNimbrelRenderer()) && Rasterine::currentContext();
    // Declared after the handler clean-up, so it runs before it: frameCleanup is called while the
    // host APIs are still prepared. It also runs when set-up failed, since the check for that
    // comes later.
    struct FrameCleanup {
        FxGenerator& generator;
        ~FrameCleanup()
        {
            if (generator.capabilities() & kFxCapability_FrameCleanup)
                generator.frameCleanup();
        }
    } cleanup{*generator};
    const auto failed = [&] {
        QVExtendaRenderReport::note(params.getTime(), QVExtendaRenderReport::kFailed, getStoredPluginName().toUTF8());
        return failedRenderNode(pixels);
    };
    if (!setUp || (!gpu && !software))
        return failed();

    const KWRect<double> region(pixels.x, pixels.y, pixels.width, pixels.height);
    std::shared_ptr<FxImage> output =
        createOutputFxImage(agent, pixels.width, pixels.height, 32, gpu, region, region, scaleX, scaleY, fxTime, time,
                            params, nullptr);
    if (!output)
        return failed();

    if (gpu) {
        // The plug-in draws into a texture over the region, attached to a
        // framebuffer of its own; the host reads the texture back, then
        // everything goes and the bindings found before are put back.
        Rasterine::GL gl;
        auto framebuffer = std::make_unique<Rasterine::Framebuffer>(gl);
        QVExtendaGLWrapper wrapper;
        Rasterine::TextureHandle texture =
            QVExtenda_BeginRenderingToContext(region, int(KWPixelFormat::kRGBAFloat), params.getWorkingColorSpace(),
                                              pixels.width, pixels.height, framebuffer.get(), &wrapper);
        // The cast holds because gpu excludes image-graph rendering, so createOutputFxImage made a
        // texture image. The conditions in both places have to stay in step.
        auto target = std::static_pointer_cast<QVExtendaFxTexture>(output);
        // Replaces the placeholder name given by createOutputFxImage; this must happen before the
        // plug-in is called, since it draws into the texture named here.
        target->setTextureId(texture.getName());
        struct End {
            Rasterine::Framebuffer* framebuffer;
            QVExtendaGLWrapper* wrapper;
            ~End() { QVExtenda_EndRenderingToContext(framebuffer, wrapper); }
        };
        // Declared outside the inner block so that it outlives it. The picture is read back
        // inside, while the framebuffer is still set up, and rendering to the context ends before
        // the texture and framebuffer are given up.
        NBRef<NBNode> node;
        {
            End end{framebuffer.get(), &wrapper};
            // A null texture counts as a failed render without calling the plug-in. The read-back
            // still runs and is told of the failure, so this path does not go through failed().
            const bool rendered = !texture.isNull() && QVExtenda_CallRender(*generator, output.get(), info, &params);
            if (!rendered)
                QVExtendaRenderReport::note(params.getTime(), QVExtendaRenderReport::kFailed,
                                            getStoredPluginName().toUTF8());
            VxAgentRequestedColorSpaceSentry colorSpace(agent, params.getWorkingColorSpace());
            node = getRenderedOutput(agent, pixels, true, rendered, nullptr, &target, true);
        }
        QVExtenda_StopUsingContextAsTexture(texture);
        framebuffer.reset();
        return node;
    }

    if (doesSupportNimbrelRendering(time)) {
        // The plug-in leaves an image-graph node in its output, cut to the
        // generator's pixels unless its pixel transforms crop it later.
        const bool rendered = QVExtenda_CallRender(*generator, output.get(), info, &params);
        // The node is taken from the output before the result is checked; success without a node
        // counts as a failure.
        const NBRef<NBNode> node = QVExtendaFxNimbrelImage::takeOutputNode(output.get());
        if (!rendered || !node)
            return failed();
        if (getPixelTransformSupport(time) == 6)
            return node;
        // The crop takes edges and not a size, so the right and bottom values are origin plus
        // extent: x 10 with width 21 ends at 31.
        NBRef<NBNode> cut(new NBCrop(pixels.x, pixels.y, pixels.x + pixels.width, pixels.y + pixels.height));
        cut->SetInput(0, node);
        return cut;
    }

    // The two other kinds of output have returned by now, so the image can only be the bitmap that
    // createOutputFxImage makes last.
    auto* bitmapOutput = static_cast<QVExtendaFxBitmap*>(output.get());
    if (!QVExtenda_CallRender(*generator, bitmapOutput, info, &params))
        return failed();

    // Plug-in bitmaps are alpha first; the node reads red, green, blue, alpha.
    QVExtendaImageConverter::swizzleData(*bitmapOutput, {1, 2, 3, 0});
    const std::int64_t rowBytes = bitmapOutput->rowBytes;
    // The bitmap becomes the node's storage.
    const NBRect rect{pixels.x, pixels.y, pixels.x + pixels.width, pixels.y + pixels.height};
    NBRef<NBBitmap> bitmap(
        new NBBitmap(bitmapOutput->data, static_cast<std::size_t>(rowBytes), rect, kNBFormatRGBAFloat));
    // The bitmap was built on a bare pointer to the output's pixels. Handing it the shared image
    // keeps that memory alive after the local output goes out of scope, for as long as the node
    // needs it.
    bitmap->SetStorage(output);
    return NBRef<NBNode>(new NBBitmapLoader(bitmap.get()));
}

// --- Engine calls --------------------------------------------------------------------------------

bool QVFxGenerator::isPlugInActiveAtTime(const CMTime& t) const { return isActiveAtTime(t, true, true, true); }

std::int64_t QVFxGenerator::openMedia()
{
    // Here a nonzero result from the image generator ends the call, and the plug-in base is not
    // asked. prerollBegin, prerollEnd and setRate follow the same pattern.
    if (const std::int64_t own = QVImageGenerator::openMedia())
        return own;
    return QVExtendaSharedBase::openMedia();
}

std::int64_t QVFxGenerator::prerollBegin(const QVRenderParams& params, FLFrameRequest& request, double rate,
                                         RBPrerollSync* sync)
{
    if (const std::int64_t own = QVImageGenerator::prerollBegin(params, request, rate, sync))
        return own;
    return QVExtendaSharedBase::prerollBegin(params, request, rate, sync);
}

std::int64_t QVFxGenerator::prerollEnd(const QVRenderParams& params, FLFrameRequest& request)
{
    if (const std::int64_t own = QVImageGenerator::prerollEnd(params, request))
        return own;
    return QVExtendaSharedBase::prerollEnd(params, request);
}

std::int64_t QVFxGenerator::setRate(const QVRenderParams& params, FLFrameRequest& request, double rate)
{
    if (const std::int64_t own = QVImageGenerator::setRate(params, request, rate))
        return own;
    return QVExtendaSharedBase::setRate(params, request, rate);
}

std::int64_t QVFxGenerator::scheduleTokens(const QVRenderParams& params, const QVTokenRequestList& requests,
                                           FLFrameRequest& request, QVScheduleTokenList* tokens)
{
    // Unlike the calls above, both bases are called whatever the first returns, so a failure in
    // one does not keep the other from its tokens. When both return nonzero, the image generator's
    // value is reported.
    const std::int64_t own = QVImageGenerator::scheduleTokens(params, requests, request, tokens);
    const std::int64_t passed = QVExtendaSharedBase::scheduleTokens(params, requests, request, tokens);
    return own ? own : passed;
}

std::int64_t QVFxGenerator::hintTokensWillImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                                FLFrameRequest& request)
{
    const std::int64_t own = QVImageGenerator::hintTokensWillImage(params, requests, request);
    const std::int64_t passed = QVExtendaSharedBase::hintTokensWillImage(params, requests, request);
    return own ? own : passed;
}

std::int64_t QVFxGenerator::getTokensImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                           FLFrameRequest& request)
{
    const std::int64_t own = QVImageGenerator::getTokensImage(params, requests, request);
    const std::int64_t passed = QVExtendaSharedBase::getTokensImage(params, requests, request);
    return own ? own : passed;
}

void QVFxGenerator::pruneTokensAtTime(const CMTime& time, const char* reason)
{
    // Both bases have to drop their tokens, since scheduleTokens gave each the chance to schedule
    // some. The two other prune methods keep to the same pairing.
    QVImageGenerator::pruneTokensAtTime(time, reason);
    QVExtendaSharedBase::pruneTokensAtTime(time, reason);
}

void QVFxGenerator::pruneTokensExceptAtTime(const CMTime& time, const char* reason)
{
    QVImageGenerator::pruneTokensExceptAtTime(time, reason);
    QVExtendaSharedBase::pruneTokensExceptAtTime(time, reason);
}

void QVFxGenerator::pruneAllTokens(const char* reason)
{
    QVImageGenerator::pruneAllTokens(reason);
    QVExtendaSharedBase::pruneAllTokens(reason);
}
