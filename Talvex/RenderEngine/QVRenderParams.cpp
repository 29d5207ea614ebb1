/*
 * Carries the settings of one render and condenses them into a hash that identifies the picture
 * they ask for. Resolution and the qualities exist in a static and a dynamic variant, and a switch
 * picks the active one. Setters drop the cached hashes and the getters rebuild them on demand, in
 * two parts so that a change of time alone is cheap. Copies carry the settings but start without
 * hashes or a rendered image, and they go on sharing one block of named parameters and input
 * transforms. Regions and the pixel transform are derived when they were not set explicitly.
 */
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVRenderNode.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/RenderEngine/QVProcessControl.h>
#include <Talvex/RenderEngine/QVRBHashStream.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <Vantrix/VxAASettings.h>
#include <Vantrix/VxCamera.h>

#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWRenderModel.h>
#include <nimbrel/core/NBObject.h>
#include <rasterine/Context.h>
#include <rasterine/RSContext.h>
#include <reelbase/RBSVContext.h>

#include <cmath>

QVRenderParams::SharedInfo::~SharedInfo() = default;

namespace {

// Whether new params read the rendering technology from the preferences:
// hosted, they keep the 3D renderer's default.
VxRenderingTechnology renderParamsInitialTechnology()
{
    // With no application object the null test fails first, so the preferences are read in that
    // case too.
    if (theApp != nullptr && theApp->hosted)
        return VxRenderingTechnology();
    return QVPreferenceManager::Instance()->getRenderingTechnology();
}

} // namespace

QVRenderParams::QVRenderParams()
    : _blendingGamma(KWRenderModel::getDefaultBlendingGamma()),
      _renderingTechnology(renderParamsInitialTechnology()),
      _sharedInfo(new SharedInfo)
{
    // Both variants start equal to the state's resolution, so switching dynamic values on before
    // one is set leaves the resolution unchanged.
    _resolutionStatic = state.resolution;
    _resolutionDynamic = state.resolution;
}

QVRenderParams::QVRenderParams(const QVRenderState& s) : QVRenderParams()
{
    // The delegated constructor took both resolutions from the default state, so they are taken
    // again from the new one.
    state = s;
    _resolutionStatic = state.resolution;
    _resolutionDynamic = state.resolution;
}

// Does not go through the default constructor, so the preferences are not read and no new shared
// block is made; copyFrom supplies both from the source.
QVRenderParams::QVRenderParams(const QVRenderParams& other)
    : state(other.state), _blendingGamma(other._blendingGamma)
{
    copyFrom(other);
}

QVRenderParams& QVRenderParams::operator=(const QVRenderParams& other)
{
    // Copying onto itself would throw away the rendered image and the cached hashes, which
    // copyFrom resets.
    if (this != &other) {
        state = other.state;
        copyFrom(other);
    }
    return *this;
}

// Copies field by field and leaves state to its two callers. A new member has to be added here by
// hand; otherwise a copy-constructed value keeps the member's default and an assigned one keeps
// its old value.
void QVRenderParams::copyFrom(const QVRenderParams& other)
{
    _isPlaying = other._isPlaying;
    _processControl = other._processControl;
    _sceneRenderer = other._sceneRenderer;
    _virtualScreen = other._virtualScreen;
    _imageAttributes = other._imageAttributes;
    // Zero stands for not yet computed, so the copy works out its own hashes on first use.
    _hash = KWHash128();
    _hashWithoutTime = KWHash128();
    // The switch and both resolutions travel together with state, whose resolution already holds
    // the active one of the two.
    _dynamicEnabled = other._dynamicEnabled;
    _resolutionStatic = other._resolutionStatic;
    _resolutionDynamic = other._resolutionDynamic;
    _renderQuality = other._renderQuality;
    _renderQualityDynamic = other._renderQualityDynamic;
    _textRenderQuality = other._textRenderQuality;
    _textRenderQualityDynamic = other._textRenderQualityDynamic;
    _doHighQualityResampling = other._doHighQualityResampling;
    _doHighQualityResamplingDynamic = other._doHighQualityResamplingDynamic;
    _doShapeAntialiasing = other._doShapeAntialiasing;
    _doShapeAntialiasingDynamic = other._doShapeAntialiasingDynamic;
    _do3DIntersectionAntialiasing = other._do3DIntersectionAntialiasing;
    _do3DIntersectionAntialiasingDynamic = other._do3DIntersectionAntialiasingDynamic;
    _reducedResolutionMedia = other._reducedResolutionMedia;
    _reducedResolutionOverride = other._reducedResolutionOverride;
    _renderFields = other._renderFields;
    _fieldRenderingMode = other._fieldRenderingMode;
    _motionBlur = other._motionBlur;
    _motionBlurSamples = other._motionBlurSamples;
    _motionBlurDuration = other._motionBlurDuration;
    _sharpScaling = other._sharpScaling;
    _showFrameBlending = other._showFrameBlending;
    _showLighting = other._showLighting;
    _showShadows = other._showShadows;
    _showReflection = other._showReflection;
    _showDepthOfField = other._showDepthOfField;
    _backgroundColor = other._backgroundColor;
    _backgroundMode = other._backgroundMode;
    _canvasWithoutNimbrel = other._canvasWithoutNimbrel;
    _renderBounds = other._renderBounds;
    _renderGate = other._renderGate;
    _roi = other._roi;
    _contentRect = other._contentRect;
    _flipVertically = other._flipVertically;
    _eyeType = other._eyeType;
    _workingColorSpace = other._workingColorSpace;
    _blendingGamma = other._blendingGamma;
    _outputColorSpace = other._outputColorSpace;
    _workingGamut = other._workingGamut;
    _gamutClipColorSpace = other._gamutClipColorSpace;
    _pixelTransform = other._pixelTransform;
    _hasPixelTransform = other._hasPixelTransform;
    _playbackEngine = other._playbackEngine;
    _hostOpenStream = other._hostOpenStream;
    // The host video context: the copy owns a copy of its own.
    RBSVContext* context = other._hostVideoContext ? other._hostVideoContext->copy() : nullptr;
    // The new context is copied before the old one is released, and the old one is released before
    // its pointer is overwritten, since that pointer is the last trace of the reference held here.
    if (_hostVideoContext)
        _hostVideoContext->release();
    // Takes over the reference that copy() returned, so there is no retain here; the destructor or
    // the next change of context releases it.
    _hostVideoContext = context;
    _hostTime = other._hostTime;
    _hostInputNodes = other._hostInputNodes;
    // Only the pointer to the stream map is copied, so the map has to outlive this value as well.
    // The input times further down are a map of the copy's own.
    _hostInputStreams = other._hostInputStreams;
    _hostMapA = other._hostMapA;
    _hostInputTimes = other._hostInputTimes;
    _hostInputs = other._hostInputs;
    _hostMapB = other._hostMapB;
    _hostMapC = other._hostMapC;
    _hostPixelAspectRatio = other._hostPixelAspectRatio;
    _hostInputScale = other._hostInputScale;
    _hostEffect = other._hostEffect;
    for (int i = 0; i < 5; ++i)
        _hostTimes[i] = other._hostTimes[i];
    for (int i = 0; i < 3; ++i)
        _hostFlags[i] = other._hostFlags[i];
    _cropToRenderBounds = other._cropToRenderBounds;
    // The rendered image stays with the value that rendered it.
    _renderedImage.reset();
    _flags2[0] = other._flags2[0];
    _flags2[1] = other._flags2[1];
    // Both values now use the same block: a parameter or input transform set through one is seen
    // through the other.
    _sharedInfo = other._sharedInfo;
    _extraScale = other._extraScale;
    _extraScaleEnabled = other._extraScaleEnabled;
    _camera = other._camera;
    _activeCamera = other._activeCamera;
    _display3DGrid = other._display3DGrid;
    _displaySlivers = other._displaySlivers;
    _renderingTechnology = other._renderingTechnology;
    _lights = other._lights;
    _flag3 = other._flag3;
    // Goes through the setter so that the counts stay balanced: it retains the source's object and
    // releases the one held before.
    setSharedObject(other._sharedObject);
    _shareEquirectWithHMD = other._shareEquirectWithHMD;
    _flag4 = other._flag4;
    _renderFlag = other._renderFlag;
    _isCurrentDocument = other._isCurrentDocument;
}

// Gives back the two references that are counted by hand. The process control is not freed here;
// that takes a call to deleteControl.
QVRenderParams::~QVRenderParams()
{
    if (_hostVideoContext)
        _hostVideoContext->release();
    if (_sharedObject)
        _sharedObject->Release();
}

// ---- state and request ----

void QVRenderParams::setState(const QVRenderState& s)
{
    // Replaces the resolution in both variants, even while dynamic values are enabled, and leaves
    // the switch as it was. A separate dynamic resolution therefore has to be set again
    // afterwards.
    state = s;
    _resolutionStatic = state.resolution;
    _resolutionDynamic = state.resolution;
    clearHashes();
}

// Normally just the full hash is dropped and the part without time stays, so stepping from frame
// to frame rehashes little more than the time. With host input streams that part depends on the
// time as well, because calcHostStreamHash feeds state.time into it, so both have to go.
void QVRenderParams::setTime(const CMTime& time)
{
    state.time = time;
    // Host input streams hash with the state's time.
    if (_hostInputStreams)
        clearHashes();
    else
        _hash = KWHash128();
}

// Copies carry the same control pointer, so this belongs on one of them only, once none of the
// others uses the control any more. Calling it again on the same value does nothing, because the
// pointer is cleared.
void QVRenderParams::deleteControl()
{
    delete _processControl;
    _processControl = nullptr;
}

void QVRenderParams::setNimbrelRenderer(NBRenderer* renderer)
{
    // Without a control the renderer is not remembered, so the control has to be in place first.
    if (_processControl)
        _processControl->setNimbrelRenderer(renderer);
}

void QVRenderParams::setVirtualScreen(int screen)
{
    _virtualScreen = screen;
    // The technology is told the screen too, so that the two agree. setRenderingTechnology
    // replaces the whole technology, so it has to be called before this.
    _renderingTechnology.setVirtualScreen(screen);
}

// ---- output image ----

void QVRenderParams::setImageAttr(const KWImageAttributes& attributes)
{
    _imageAttributes = attributes;
    // Same rule as in setImageContext: the calling thread's own context is kept as null, which
    // getImageContext turns back into a context when asked.
    if (_imageAttributes.imageContext == Rasterine::currentContext())
        _imageAttributes.imageContext = nullptr;
    clearHashes();
}

void QVRenderParams::setDepth(int bitsPerChannel)
{
    _imageAttributes.bitsPerChannel = bitsPerChannel;
    clearHashes();
}

void QVRenderParams::setNumChannels(int channels)
{
    _imageAttributes.channels = channels;
    clearHashes();
}

void QVRenderParams::setImagePixelFormat(KWPixelFormat::ChannelOrder order)
{
    _imageAttributes.channelOrder = order;
    clearHashes();
}

// The image context takes no part in the hash, so the hashes are kept.
void QVRenderParams::setImageContext(Rasterine::Context* context)
{
    // The calling thread's context is stored as null (asking for it here
    // would make one on a thread that has none).
    _imageAttributes.imageContext = context == Rasterine::currentContext() ? nullptr : context;
}

Rasterine::Context* QVRenderParams::getImageContext() const
{
    // Null is resolved on the thread that asks, so params passed to a worker answer the worker's
    // own context, not that of the thread which set them up.
    return _imageAttributes.imageContext ? _imageAttributes.imageContext : RSGetPerThreadContext();
}

// ---- static and dynamic ----

void QVRenderParams::enableDynamic()
{
    if (_dynamicEnabled)
        return;
    // The resolution is the one variant that is copied into state, because state is handed on by
    // itself, for example to getBounds; the qualities are picked by their getters. With static 1
    // and dynamic 0.5, enabling puts 0.5 into state.resolution and disabling puts 1 back.
    state.resolution = _resolutionDynamic;
    _dynamicEnabled = true;
    clearHashes();
}

void QVRenderParams::disableDynamic()
{
    // Leaving early keeps the cached hashes when nothing changes.
    if (!_dynamicEnabled)
        return;
    state.resolution = _resolutionStatic;
    _dynamicEnabled = false;
    clearHashes();
}

// Sets the dynamic variant along with the static one, so setResolutionDynamic has to come after it
// to have an effect. The quality and antialiasing setters below work in the same pairs.
void QVRenderParams::setResolution(const KWVector2<double>& resolution)
{
    _resolutionStatic = resolution;
    _resolutionDynamic = resolution;
    state.resolution = resolution;
    clearHashes();
}

void QVRenderParams::setResolutionDynamic(const KWVector2<double>& resolution)
{
    _resolutionDynamic = resolution;
    // While dynamic values are off the new resolution is only stored. Neither state nor the hash
    // depends on it yet, so the hashes stay valid.
    if (_dynamicEnabled) {
        state.resolution = resolution;
        clearHashes();
    }
}

void QVRenderParams::setRenderQuality(QVQuality quality)
{
    _renderQuality = quality;
    _renderQualityDynamic = quality;
    clearHashes();
}

void QVRenderParams::setRenderQualityDynamic(QVQuality quality)
{
    _renderQualityDynamic = quality;
    clearHashes();
}

void QVRenderParams::setTextRenderQuality(QVTextQuality quality)
{
    _textRenderQuality = quality;
    _textRenderQualityDynamic = quality;
    clearHashes();
}

void QVRenderParams::setTextRenderQualityDynamic(QVTextQuality quality)
{
    _textRenderQualityDynamic = quality;
    clearHashes();
}

void QVRenderParams::setDoHighQualityResampling(bool on)
{
    _doHighQualityResampling = on;
    _doHighQualityResamplingDynamic = on;
    clearHashes();
}

void QVRenderParams::setDoHighQualityResamplingDynamic(bool on)
{
    _doHighQualityResamplingDynamic = on;
    clearHashes();
}

void QVRenderParams::setDoShapeAntialiasing(bool on)
{
    _doShapeAntialiasing = on;
    _doShapeAntialiasingDynamic = on;
    clearHashes();
}

void QVRenderParams::setDoShapeAntialiasingDynamic(bool on)
{
    _doShapeAntialiasingDynamic = on;
    clearHashes();
}

void QVRenderParams::setDo3DIntersectionAntialiasing(bool on)
{
    _do3DIntersectionAntialiasing = on;
    _do3DIntersectionAntialiasingDynamic = on;
    clearHashes();
}

void QVRenderParams::setDo3DIntersectionAntialiasingDynamic(bool on)
{
    _do3DIntersectionAntialiasingDynamic = on;
    clearHashes();
}

// Follows the active quality, so it changes with the dynamic switch. Quality 6 takes its
// supersamples and kernel from the rendering technology, 0 gives type 0 with one sample, and any
// other value, such as 3, gives type 1 with 16 samples. Each branch sets the same four fields, so
// nothing from an earlier use of the struct is left in them.
void QVRenderParams::getVxAASettings(VxAASettings* settings) const
{
    const QVQuality q = getRenderQuality();
    if (q == 6) {
        settings->type = 4;
        settings->samples = 1;
        settings->supersamples = _renderingTechnology.get3DTextAASupersamples();
        settings->kernelType = _renderingTechnology.get3DTextAAKernelType();
    } else if (q == 0) {
        settings->type = 0;
        settings->samples = 1;
        settings->supersamples = 1;
        settings->kernelType = 0;
    } else {
        settings->type = 1;
        settings->samples = 16;
        settings->supersamples = 1;
        settings->kernelType = 0;
    }
}

// ---- hashed switches ----

#define QV_HASHED_SETTER(Name, field, Type)                                                                            \
    void QVRenderParams::Name(Type value)                                                                              \
    {                                                                                                                  \
        field = value;                                                                                                 \
        clearHashes();                                                                                                 \
    }

// These clear the hashes without comparing old and new, so setting an equal value costs a
// recalculation but gives the same hash. A field that calcHashWithoutTime reads has to be changed
// through a setter that does this; otherwise getHash goes on answering for the old value.
QV_HASHED_SETTER(setRenderFields, _renderFields, bool)
QV_HASHED_SETTER(setFieldRenderingMode, _fieldRenderingMode, std::uint32_t)
QV_HASHED_SETTER(setMotionBlur, _motionBlur, bool)
QV_HASHED_SETTER(setMotionBlurSamples, _motionBlurSamples, int)
QV_HASHED_SETTER(setMotionBlurDuration, _motionBlurDuration, double)
QV_HASHED_SETTER(setSharpScaling, _sharpScaling, bool)
QV_HASHED_SETTER(setShowFrameBlending, _showFrameBlending, bool)
QV_HASHED_SETTER(setShowLighting, _showLighting, bool)
QV_HASHED_SETTER(setShowShadows, _showShadows, bool)
QV_HASHED_SETTER(setShowReflection, _showReflection, bool)
QV_HASHED_SETTER(setShowDepthOfField, _showDepthOfField, bool)
QV_HASHED_SETTER(setDisplay3DGrid, _display3DGrid, bool)
QV_HASHED_SETTER(setDisplaySlivers, _displaySlivers, bool)
QV_HASHED_SETTER(setBackgroundColor, _backgroundColor, const KWColor&)
QV_HASHED_SETTER(setBackgroundMode, _backgroundMode, std::int32_t)
QV_HASHED_SETTER(setCanvasWithoutNimbrel, _canvasWithoutNimbrel, bool)
QV_HASHED_SETTER(setRenderBounds, _renderBounds, const KWRect<double>&)
QV_HASHED_SETTER(setRenderGate, _renderGate, const KWRect<double>&)
QV_HASHED_SETTER(setROI, _roi, const KWRect<int>&)
QV_HASHED_SETTER(setFlipVertically, _flipVertically, bool)
QV_HASHED_SETTER(setWorkingColorSpace, _workingColorSpace, const KWColorSpaceHandle&)
QV_HASHED_SETTER(setOutputColorSpace, _outputColorSpace, const KWColorSpaceHandle&)
QV_HASHED_SETTER(setGamutClipColorSpace, _gamutClipColorSpace, const KWColorSpaceHandle&)
QV_HASHED_SETTER(setExtraScale, _extraScale, const KWVector2<double>&)
QV_HASHED_SETTER(setExtraScaleEnabled, _extraScaleEnabled, bool)
QV_HASHED_SETTER(setCamera, _camera, const KWPtr<VxCamera>&)
QV_HASHED_SETTER(setActiveCamera, _activeCamera, const KWPtr<VxCamera>&)
QV_HASHED_SETTER(setRenderingTechnology, _renderingTechnology, const VxRenderingTechnology&)
QV_HASHED_SETTER(setRBOpenStream, _hostOpenStream, RBStreamVideoEffect*)
QV_HASHED_SETTER(setHostInputStreams, _hostInputStreams, const HostInputStreamMap*)

void QVRenderParams::setHostInputTimes(const std::map<unsigned, CMTime>& times)
{
    _hostInputTimes = times;
    clearHashes();
}


#undef QV_HASHED_SETTER

void QVRenderParams::setHostInputTime(unsigned index, const CMTime& time)
{
    _hostInputTimes[index] = time;
    clearHashes();
}

void QVRenderParams::setPixelTransform(const KWMatrix44Tmpl<double>& transform)
{
    _pixelTransform = transform;
    // From here on getPixelTransform returns this matrix and no longer derives one from the
    // camera.
    _hasPixelTransform = true;
    clearHashes();
}

void QVRenderParams::clearPixelTransform()
{
    // The matrix is reset along with the flag because the hash includes its 16 values even when it
    // is not set; left-over values would make otherwise equal params hash differently.
    _pixelTransform = KWMatrix44Tmpl<double>();
    _hasPixelTransform = false;
    clearHashes();
}

// Overwrites the dynamic qualities too, so overrides for dynamic rendering have to be applied
// after this call.
void QVRenderParams::copyFromViewerState(const QVViewerState& viewer)
{
    // Through the setters, which set the static and the dynamic variant:
    // the getters answer the dynamic one while dynamic values are enabled.
    setRenderQuality(static_cast<QVQuality>(viewer.getRenderQuality()));
    setTextRenderQuality(static_cast<QVTextQuality>(viewer.getTextRenderQuality()));
    setDoHighQualityResampling(viewer.getHighQualityResampling());
    setDoShapeAntialiasing(viewer.getShapeAntialiasing());
    setDo3DIntersectionAntialiasing(viewer.get3DIntersectionAntialiasing());
    // The viewer's dynamic resolution setting goes to reduced-resolution media; it does not turn
    // on the dynamic variants here.
    setReducedResolutionMedia(viewer.getDynamicResolution());
    setRenderFields(viewer.getRenderFields());
    setMotionBlur(viewer.getShowMotionBlur());
    setShowFrameBlending(viewer.getShowFrameBlending());
    setShowLighting(viewer.getShowLighting());
    setShowShadows(viewer.getShowShadows());
    setShowReflection(viewer.getShowReflection());
    setShowDepthOfField(viewer.getShowDepthOfField());
    clearHashes();
}

// ---- colour ----

const KWColorSpaceHandle& QVRenderParams::getOutputColorSpace() const
{
    // An unset output space means the working one. The reference points into this value and must
    // not outlive it.
    return _outputColorSpace ? _outputColorSpace : _workingColorSpace;
}

// ---- host ----

void QVRenderParams::setRBInputContext(RBSVContext* context)
{
    // Retained before the old one is released, so that setting the context already held cannot
    // destroy it in between. Unlike copyFrom, this shares the caller's context and does not copy
    // it.
    if (context)
        context->retain();
    if (_hostVideoContext)
        _hostVideoContext->release();
    _hostVideoContext = context;
}

void QVRenderParams::setRBInputPixelTransform(unsigned index, const KWMatrix44Tmpl<double>& transform)
{
    if (!_sharedInfo)
        throw KWNullPointerException();
    // Stored in the shared block, so copies that share it see the transform too.
    _sharedInfo->inputPixelTransforms[index] = transform;
}

KWMatrix44Tmpl<double> QVRenderParams::getRBInputPixelTransform(unsigned index) const
{
    if (!_sharedInfo)
        throw KWNullPointerException();
    // Uses find and not the index operator, so asking for an input without a transform adds no
    // entry to the shared map; such an input gets a default matrix.
    const auto it = _sharedInfo->inputPixelTransforms.find(index);
    return it == _sharedInfo->inputPixelTransforms.end() ? KWMatrix44Tmpl<double>() : it->second;
}

// ---- sharing ----

void* QVRenderParams::getParameter(const char* name) const
{
    if (!_sharedInfo)
        throw KWNullPointerException();
    const auto it = _sharedInfo->parameters.find(name);
    // A null answer can mean an unknown name or a parameter stored as null.
    return it == _sharedInfo->parameters.end() ? nullptr : it->second;
}

void QVRenderParams::setParameter(const char* name, void* value)
{
    if (!_sharedInfo)
        throw KWNullPointerException();
    // Just the pointer is kept. The caller owns what it points to and has to keep it alive for as
    // long as any value sharing this block may ask for it.
    _sharedInfo->parameters[name] = value;
}

void QVRenderParams::setSharedObject(NBObject* object)
{
    // Retaining first keeps the object alive when it is the one already held. Passing null just
    // lets go of the held one.
    if (object)
        object->Retain();
    if (_sharedObject)
        _sharedObject->Release();
    _sharedObject = object;
}

// ---- regions ----

KWRect<double> QVRenderParams::getRenderBounds() const
{
    // The width alone tells whether bounds were set; zero or less means the whole output image,
    // starting at 0, 0.
    if (_renderBounds.width > 0)
        return _renderBounds;
    return KWRect<double>(0, 0, _imageAttributes.width, _imageAttributes.height);
}

KWRect<double> QVRenderParams::getRenderGate() const
{
    if (_renderGate.width > 0)
        return _renderGate;
    return KWRect<double>(0, 0, _imageAttributes.width, _imageAttributes.height);
}

KWRect<int> QVRenderParams::getROI() const
{
    // An explicit region is already in pixels and is returned as it is; otherwise the bounds are
    // scaled by the resolution.
    if (_roi.width > 0)
        return _roi;
    const KWRect<double> r = getRenderBounds();
    const double rx = state.resolution.x;
    const double ry = state.resolution.y;
    // The small term lifts values that rounding error left just below a half: 1.49999999 becomes
    // 2, as 1.5 does. The floor matters for negative edges: -0.7 goes to -1, where a plain cast
    // would give 0.
    const double x0 = std::floor(r.x * rx + 0.5 + 1e-7);
    const double y0 = std::floor(r.y * ry + 0.5 + 1e-7);
    // The far edge is rounded, not the width, so that adjoining regions meet. With x 3, width 5
    // and resolution 0.5, the edges 1.5 and 4 become 2 and 4, a width of 2; rounding 2.5 by itself
    // would give 3. A neighbour starting at 8 begins at pixel 4, with no gap or overlap.
    const double x1 = std::floor(r.width * rx + r.x * rx + 0.5 + 1e-7);
    const double y1 = std::floor(r.height * ry + r.y * ry + 0.5 + 1e-7);
    return KWRect<int>(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                       static_cast<int>(y1 - y0));
}

bool QVRenderParams::layoutElementAtSize(QVRenderNode* node, const KWVector2<int>& size)
{
    if (!node)
        return false;
    // Starts with a negative size, so a node that leaves the rectangle untouched counts as having
    // no bounds. The method then returns false before it has changed any setting.
    KWRect<double> b(0, 0, -1, -1);
    // Asked with the resolution still in state from before, since the new one is worked out from
    // the answer.
    node->getBounds(&b, state);
    if (b.width < 0 || b.height < 0)
        return false;
    _imageAttributes.width = size.x;
    _imageAttributes.height = size.y;
    _roi = KWRect<int>(0, 0, size.x, size.y);
    // The smaller ratio makes the whole element fit and keeps its shape. For bounds of 200 by 100
    // in an image of 100 by 100 the ratios are 1 for the height and 0.5 for the width, so the
    // scale is 0.5.
    const double l = std::min(size.y / b.height, size.x / b.width);
    // All three resolutions are set, as setResolution does, so the layout holds whether dynamic
    // values are on or off.
    _resolutionStatic = KWVector2<double>(l, l);
    _resolutionDynamic = KWVector2<double>(l, l);
    state.resolution = KWVector2<double>(l, l);
    clearHashes();
    // The scaled element, centred in the image. In the same example it is 100 by 50 and starts at
    // 50 - 50 = 0 across and 50 - 25 = 25 down.
    _contentRect = KWRect<double>(size.x / 2.0 - l * b.width / 2.0, size.y / 2.0 - l * b.height / 2.0, l * b.width,
                                  l * b.height);
    KWMatrix44Tmpl<double> m;
    m(0, 0) = l;
    m(1, 1) = l;
    // The element's origin lands in the middle of the image: with scale 0.5 and a size of 100 by
    // 100, the point 100, 50 goes to 100, 75.
    m(0, 3) = size.x / 2.0;
    m(1, 3) = size.y / 2.0;
    // Written directly and not through setPixelTransform; the hashes were cleared above and
    // nothing since then has rebuilt them.
    _pixelTransform = m;
    _hasPixelTransform = true;
    return true;
}

KWMatrix44Tmpl<double> QVRenderParams::getPixelTransform() const
{
    // An explicit transform wins over the camera. With neither, the result is a default matrix.
    if (_hasPixelTransform)
        return _pixelTransform;
    KWMatrix44Tmpl<double> result;
    if (!_camera)
        return result;
    KWRect<double> r = getRenderGate();
    // The gate is first brought to pixels with the active resolution, so the dynamic switch
    // affects the result.
    r.x *= state.resolution.x;
    r.width *= state.resolution.x;
    r.y *= state.resolution.y;
    r.height *= state.resolution.y;
    // How much wider the render's pixels are than the camera's. With 2 for the state and 1 for the
    // camera this is 2, and a gate 100 wide is given to the camera as 200.
    const double e = state.pixelAspectRatio / _camera->getPixelAspectRatio();
    r.x *= e;
    r.width *= e;
    _camera->calcFilmSpaceTransform(&r, &result);
    // Scaling the top row scales the x that comes out, which takes back the widening of the gate:
    // in the example, 200 becomes 100 again.
    if (1.0 / e != 1.0) {
        for (int c = 0; c < 4; ++c)
            result(0, c) *= 1.0 / e;
    }
    const double invPar = 1.0 / state.pixelAspectRatio;
    // Scaling the first column scales the x that goes in. It is independent of the row step, so
    // the top-left element gets both factors: with 2 and 1 as above, 1/2 times 1/2, or 1/4.
    if (invPar != 1.0) {
        for (int row = 0; row < 4; ++row)
            result(row, 0) *= invPar;
    }
    return result;
}

// ---- hashes ----

const KWHash128& QVRenderParams::getHash() const
{
    // Zero marks a hash that has not been computed. calcHash stores its result in _hash itself, so
    // the stream here is just working room.
    if (_hash.isZero()) {
        KWHashWriteStream stream;
        calcHash(stream);
    }
    return _hash;
}

const KWHash128& QVRenderParams::getHashWithoutTime() const
{
    if (_hashWithoutTime.isZero()) {
        KWHashWriteStream stream;
        calcHashWithoutTime(stream);
        // Unlike calcHash, calcHashWithoutTime only writes to the stream, so the result has to be
        // stored here.
        _hashWithoutTime = stream.getHash();
    }
    return _hashWithoutTime;
}

// Hashes the time by itself and adds the hash of everything else, which lets that larger part be
// reused when just the time changes. The stream is working room and the result goes to _hash.
void QVRenderParams::calcHash(KWHashWriteStream& stream) const
{
    stream.writeValue(state.time);
    KWHash128 hash = stream.getHash();
    if (_hashWithoutTime.isZero()) {
        // The time's hash has been taken already. Without the reset the time would get into the
        // part without time, which would then differ from what getHashWithoutTime computes with a
        // fresh stream.
        stream.reset();
        calcHashWithoutTime(stream);
        _hashWithoutTime = stream.getHash();
    }
    hash += _hashWithoutTime;
    _hash = hash;
}

void QVRenderParams::calcHashWithoutTime(KWHashWriteStream& stream) const
{
    // The fixed parts are encoded into room reserved once per part, so each
    // value costs a few stores; what calls out (colour conversion, the
    // camera's matrix, colour-space digests) is gathered first.
    using S = KWHashWriteStream;

    // The value is read in order, but a value just taken from a queue or a
    // cache is seldom in the processor's caches: ask for all of its hashed
    // lines (and the camera's) at once, so that their loads overlap instead
    // of coming one after another.
    {
        // Relies on the hashed members being declared between these two. Moving one outside the
        // range costs speed but not correctness, since a prefetch is merely a hint.
        const char* first = reinterpret_cast<const char*>(&state._renderFormat);
        const char* last = reinterpret_cast<const char*>(&_hostInputStreams);
        for (const char* line = first; line <= last; line += 64)
            __builtin_prefetch(line);
        // The loop counts from the first member and not from the start of a cache line, so it can
        // miss the last line. From offset 60 to 130 it touches 60 and 124, while 130 lies in the
        // line that starts at 128.
        __builtin_prefetch(last);
        // A simple camera's kept film matrix lies in its first three lines.
        if (const char* camera = reinterpret_cast<const char*>(_camera.get())) {
            __builtin_prefetch(camera);
            __builtin_prefetch(camera + 64);
            __builtin_prefetch(camera + 128);
        }
    }

    // The render state.
    std::uint8_t* p = stream.reserve(64);
    p = S::encodeValue(p, state.resolution.x);
    p = S::encodeValue(p, state.resolution.y);
    p = S::encodeValue(p, state.pixelAspectRatio);
    p = S::encodeValue(p, static_cast<std::uint32_t>(state._renderFormat));
    if (state.flattenGroup)
        p = S::encodeValue(p, static_cast<std::int32_t>(state.flattenGroup->getObjectID()));
    stream.commit(p);
    // Every node not yet rendered, by its identity.
    if (state.nodeSet) {
        for (const QVSceneNode* node : *state.nodeSet)
            stream.writeValue(static_cast<std::int32_t>(node->getObjectID()));
    }

    // The background in the working space, when one is drawn. A colour
    // without a space (or params without a working space) is hashed as
    // stored.
    float background[4] = {0, 0, 0, 0};
    // With mode 0 the colour stays out of the hash, so params that differ just in a background
    // that is not drawn hash alike.
    if (_backgroundMode != 0) {
        background[0] = _backgroundColor.getRed();
        background[1] = _backgroundColor.getGreen();
        background[2] = _backgroundColor.getBlue();
        background[3] = _backgroundColor.getAlpha();
        if (_workingColorSpace && _backgroundColor.getColorSpace())
            _backgroundColor.getRGBA(_workingColorSpace, background[0], background[1], background[2],
                                     background[3]);
    }
    const KWHash128 workingMD5 = _workingColorSpace.getMD5();
    const KWHash128 outputMD5 = _outputColorSpace.getMD5();
    const KWHash128 gamutClipMD5 = _gamutClipColorSpace.getMD5();

    // The render's settings.
    p = stream.reserve(512);
    // From here to the commit, p moves through the reserved room without a check, so a value added
    // to this part has to fit in the 512 bytes along with the rest. At the 9 bytes per double
    // reckoned for the camera below, the pixel transform alone takes 16 * 9 = 144.
    p = S::encodeValue(p, state.fullViewRender);
    // The output image.
    p = S::encodeValue(p, static_cast<std::int32_t>(_imageAttributes.width));
    p = S::encodeValue(p, static_cast<std::int32_t>(_imageAttributes.height));
    p = S::encodeValue(p, static_cast<std::int32_t>(_imageAttributes.bitsPerChannel));
    p = S::encodeValue(p, static_cast<std::int32_t>(_imageAttributes.channels));
    p = S::encodeValue(p, static_cast<std::uint32_t>(_imageAttributes.channelOrder));
    // Qualities, through the dynamic switch.
    p = S::encodeValue(p, static_cast<std::uint32_t>(getRenderQuality()));
    // The dynamic switch itself is not hashed, only the values it selects, so a static and a
    // dynamic render with equal active values share one hash.
    p = S::encodeValue(p, static_cast<std::uint32_t>(getTextRenderQuality()));
    p = S::encodeValue(p, getDoHighQualityResampling());
    p = S::encodeValue(p, getDoShapeAntialiasing());
    p = S::encodeValue(p, getDo3DIntersectionAntialiasing());
    // Fields and motion blur.
    p = S::encodeValue(p, static_cast<std::uint32_t>(_fieldRenderingMode));
    p = S::encodeValue(p, _renderFields);
    p = S::encodeValue(p, _motionBlur);
    p = S::encodeValue(p, static_cast<std::int32_t>(_motionBlurSamples));
    p = S::encodeValue(p, _motionBlurDuration);
    // Viewer switches.
    p = S::encodeValue(p, _sharpScaling);
    p = S::encodeValue(p, _showFrameBlending);
    p = S::encodeValue(p, _showLighting);
    p = S::encodeValue(p, _showShadows);
    p = S::encodeValue(p, _showReflection);
    p = S::encodeValue(p, _showDepthOfField);
    // The background, only when one is drawn.
    p = S::encodeValue(p, static_cast<std::uint32_t>(_backgroundMode));
    if (_backgroundMode != 0) {
        for (float component : background)
            p = S::encodeValue(p, component);
    }
    // The extra scale when it is on, and whether the canvas draws without the node graph.
    if (_extraScaleEnabled) {
        p = S::encodeValue(p, _extraScale.x);
        p = S::encodeValue(p, _extraScale.y);
    }
    p = S::encodeValue(p, _canvasWithoutNimbrel);
    // Regions.
    p = S::encodeValue(p, static_cast<std::uint32_t>(_roi.x));
    // The cast wraps negative values, so -1 becomes 4294967295, and different regions stay
    // different. The region is hashed as stored; when it is unset, what getROI derives it from
    // (bounds, image size and resolution) is in the hash as well.
    p = S::encodeValue(p, static_cast<std::uint32_t>(_roi.y));
    p = S::encodeValue(p, static_cast<std::uint32_t>(_roi.width));
    p = S::encodeValue(p, static_cast<std::uint32_t>(_roi.height));
    p = S::encodeValue(p, _renderBounds.x);
    p = S::encodeValue(p, _renderBounds.y);
    p = S::encodeValue(p, _renderBounds.width);
    p = S::encodeValue(p, _renderBounds.height);
    p = S::encodeValue(p, _renderGate.x);
    p = S::encodeValue(p, _renderGate.y);
    p = S::encodeValue(p, _renderGate.width);
    p = S::encodeValue(p, _renderGate.height);
    p = S::encodeValue(p, _flipVertically);
    // Colour.
    p = S::encodeValue(p, workingMD5);
    p = S::encodeValue(p, outputMD5);
    p = S::encodeValue(p, gamutClipMD5);
    p = S::encodeValue(p, _blendingGamma);
    // The explicit pixel transform, written whether or not it is set.
    p = S::encodeValue(p, _hasPixelTransform);
    for (int i = 0; i < 16; ++i)
        p = S::encodeValue(p, _pixelTransform.data()[i]);
    stream.commit(p);

    // The camera. A camera whose matrix cannot be built leaves its part
    // out.
    if (_camera) {
        // Stands for the camera by its matrix alone, so two cameras with equal matrices hash
        // alike. A camera changed in place does not clear the hashes; it has to be set again with
        // setCamera to be noticed.
        bool haveMatrix = false;
        KWMatrix44Tmpl<double> m;
        try {
            m = _camera->worldToFilmMatrix();
            // Reached only if the matrix was built. Nothing is reserved before that, so a failure
            // leaves no half-written part in the stream.
            haveMatrix = true;
        } catch (...) {
        }
        if (haveMatrix) {
            p = stream.reserve(16 * 9);
            for (int i = 0; i < 16; ++i)
                p = S::encodeValue(p, m.data()[i]);
            stream.commit(p);
        }
    }
    // The 3D grid and slivers, the rendering technology and the host's input streams.
    p = stream.reserve(4);
    p = S::encodeValue(p, _display3DGrid);
    p = S::encodeValue(p, _displaySlivers);
    // Has to be committed before the two calls below, which write to the same stream themselves.
    stream.commit(p);
    _renderingTechnology.calcHash(stream);
    calcHostStreamHash(stream);
}

// Although it runs as part of the hash without time, this depends on the state's time, which is
// why setTime drops both hashes when there are input streams.
void QVRenderParams::calcHostStreamHash(KWHashWriteStream& stream) const
{
    // Each host input stream adds the identity of the host frame it shows:
    // at the state's time, less the input's own time when it has one.
    if (!_hostInputStreams)
        return;
    for (const auto& [index, video] : *_hostInputStreams) {
        const auto found = _hostInputTimes.find(index);
        // An input without a time of its own is passed on as invalid, not as zero, which would be
        // a real time.
        const CMTime inputTime = found != _hostInputTimes.end() ? found->second : kCMTimeInvalid;
        QVRBHashStream(_hostEffect, video, state.time, inputTime, _hostVideoContext, stream);
    }
}
