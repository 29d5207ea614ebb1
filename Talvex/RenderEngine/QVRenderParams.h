#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/RenderEngine/QVPlaybackEngine.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWColorGamut.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWImageAttributes.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWShared.h>
#include <kernwell/KWVector2.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>

class KWHashWriteStream;
class KWImage;
class NBNode;
class NBObject;
class NBRenderer;
class VxCamera;
struct VxAASettings;
class GLRenderer;
class QVProcessControl;
class QVRenderNode;
class QVViewerState;
class RBPlexaEffect;
class RBStreamVideo;
class RBStreamVideoEffect;
class RBSVContext;
namespace Rasterine {
class Context;
}

/// Render quality levels: 0 draft, 2 normal, 6 best; the other levels belong
/// to the requesters.
using QVQuality = std::int32_t;
/// Text render quality levels.
using QVTextQuality = std::int32_t;

/// What a render request asks for: what to render (time, camera, region), at
/// which size, format and colour, with which quality switches, and the
/// optional inputs of a host editing application. Built by its requester,
/// copied freely into render jobs and read by every scene node while the
/// scene builds its render graph.
///
/// Its 128-bit hash, computed lazily from a fixed sequence of its fields,
/// keys the render cache and lets render jobs recognise identical requests.
/// Every setter that changes a hashed value forgets both cached hashes (a
/// zero hash means "not computed"); the time part is kept apart, so that
/// requests that differ only in time share the hash without time.
///
/// Switchable settings (resolution, render and text quality, high-quality
/// resampling, shape and 3D-intersection anti-aliasing, reduced-resolution
/// media) exist as a static and a dynamic variant; `dynamicEnabled` chooses
/// which one every getter returns.
///
/// A value belongs to one thread at a time (getHash writes the cached hashes
/// of a const value); render jobs take copies. The shared record, the
/// cameras and the shared graph object are shared between copies by atomic
/// reference counts.
class QV_EXPORT QVRenderParams {
public:
    /// The record every copy of one params value shares.
    class QV_EXPORT SharedInfo : public KWShared {
    public:
        struct NameLess {
            bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
        };
        ~SharedInfo() override;

        /// Extra parameters by name (names and values not owned).
        std::map<const char*, void*, NameLess> parameters;
        /// The scene's lights for this render (handed to the 3D renderer).
        VxLightSet lights;
        /// Pixel transform of each host input, by input index; a new entry
        /// starts as the identity.
        std::map<unsigned, KWMatrix44Tmpl<double>> inputPixelTransforms;
    };

    /// Input index to host input image.
    using HostInputNodeMap = std::map<unsigned, NBNode*>;
    /// Input index to host input stream.
    using HostInputStreamMap = std::map<unsigned, RBStreamVideo*>;

    QVRenderParams();
    explicit QVRenderParams(const QVRenderState& s);
    /// Copies every field except: both hashes start at zero; the rendered
    /// image is not copied; the shared record, the cameras and the shared
    /// graph object are shared; the host video context is copied and the
    /// copy owns it.
    QVRenderParams(const QVRenderParams& other);
    /// As the copy constructor (the hashes become zero).
    QVRenderParams& operator=(const QVRenderParams& other);
    /// Releases the host video context and the shared graph object; does not
    /// delete the process control.
    ~QVRenderParams();

    // ---- render state ----
    /// The render state; always the first member. Changing it directly
    /// leaves the cached hashes as they are: use setState or clearHashes.
    /// Aligned to a cache line, as the whole value then is (see the
    /// fields).
    alignas(64) QVRenderState state;

    /// Assigns the state, sets both resolution variants to its resolution
    /// and forgets the hashes.
    void setState(const QVRenderState& s);
    QVRenderState& getRenderState() { return state; }
    const QVRenderState& getRenderState() const { return state; }
    const CMTime& getTime() const { return state.time; }
    /// Sets the state's time; forgets the hash with time only.
    void setTime(const CMTime& time);

    // ---- request ----
    bool isPlaying() const { return _isPlaying; }
    void setIsPlaying(bool playing) { _isPlaying = playing; }
    /// The abort control of this request; not owned by copies.
    QVProcessControl* getProcessControl() const { return _processControl; }
    void setProcessControl(QVProcessControl* control) { _processControl = control; }
    /// Deletes the process control and sets the pointer to null.
    void deleteControl();
    /// Hands the image-graph renderer to the process control (nothing
    /// without one).
    void setNimbrelRenderer(NBRenderer* renderer);
    /// The scene renderer in use while a plug-in retrieves an input image.
    GLRenderer* getSceneRenderer() const { return _sceneRenderer; }
    void setSceneRenderer(GLRenderer* renderer) { _sceneRenderer = renderer; }
    int getVirtualScreen() const { return _virtualScreen; }
    /// Stores the virtual screen and sets it on the rendering technology.
    void setVirtualScreen(int screen);

    // ---- output image ----
    const KWImageAttributes& getImageAttr() const { return _imageAttributes; }
    /// Assigns the attributes, context included; a context that is the
    /// calling thread's own is stored as null. Hash-clearing.
    void setImageAttr(const KWImageAttributes& attributes);
    int getWidth() const { return _imageAttributes.width; }
    int getHeight() const { return _imageAttributes.height; }
    /// Bits per channel.
    int getDepth() const { return _imageAttributes.bitsPerChannel; }
    int getNumChannels() const { return _imageAttributes.channels; }
    int getImageType() const { return _imageAttributes.imageType; }
    KWPixelFormat::ChannelOrder getImagePixelFormat() const { return _imageAttributes.channelOrder; }
    // The output setters and clearHashes are inline: every image source
    // sets and puts back its own copy's output on every pull.
    void setWidth(int width)
    {
        _imageAttributes.width = width;
        clearHashes();
    }
    void setHeight(int height)
    {
        _imageAttributes.height = height;
        clearHashes();
    }
    void setDepth(int bitsPerChannel);
    void setNumChannels(int channels);
    void setImageType(int type)
    {
        _imageAttributes.imageType = type;
        clearHashes();
    }
    void setImagePixelFormat(KWPixelFormat::ChannelOrder order);
    /// The image-request flag footage copies into its media frame requests
    /// (not hashed).
    bool getImageRequest() const { return _imageAttributes.imageRequest; }
    void setImageRequest(bool on) { _imageAttributes.imageRequest = on; }
    /// Stores the context, or null when it is the calling thread's own (not
    /// hash-clearing).
    void setImageContext(Rasterine::Context* context);
    /// The stored context, or the calling thread's own when none is stored.
    Rasterine::Context* getImageContext() const;

    // ---- hashes ----
    /// The hash of all parameters, the time included; computed on first use
    /// and kept until a hashed field changes.
    const KWHash128& getHash() const;
    /// The hash of all parameters but the time.
    const KWHash128& getHashWithoutTime() const;
    /// Computes the hash with time (and the hash without time when it is not
    /// cached) through the stream.
    void calcHash(KWHashWriteStream& stream) const;
    /// Writes every hashed field but the time to the stream.
    void calcHashWithoutTime(KWHashWriteStream& stream) const;
    /// Forgets both hashes.
    void clearHashes()
    {
        _hash = KWHash128();
        _hashWithoutTime = KWHash128();
    }
    void clearCachedHashes() { clearHashes(); }
    /// The cached hashes as they stand (zero when not computed).
    const KWHash128& getCachedHashWithTime() const { return _hash; }
    const KWHash128& getCachedHashWithoutTime() const { return _hashWithoutTime; }
    void setCachedHashes(const KWHash128& withTime, const KWHash128& withoutTime)
    {
        _hash = withTime;
        _hashWithoutTime = withoutTime;
    }

    // ---- static and dynamic settings ----
    bool getDynamicEnabled() const { return _dynamicEnabled; }
    /// When not enabled: the state takes the dynamic resolution, dynamic
    /// values are enabled and the hashes are forgotten.
    void enableDynamic();
    /// When enabled: the state takes the static resolution, dynamic values
    /// are disabled and the hashes are forgotten.
    void disableDynamic();
    /// The state's resolution.
    const KWVector2<double>& getResolution() const { return state.resolution; }
    const KWVector2<double>& getResolutionStatic() const { return _resolutionStatic; }
    const KWVector2<double>& getResolutionDynamic() const { return _resolutionDynamic; }
    /// Sets both variants and the state's resolution. Hash-clearing.
    void setResolution(const KWVector2<double>& resolution);
    /// Sets the dynamic variant; when dynamic values are enabled also the
    /// state's resolution, and forgets the hashes.
    void setResolutionDynamic(const KWVector2<double>& resolution);

    // Each setter sets the static and the dynamic variant, each dynamic
    // setter only the dynamic one; getters answer the dynamic variant when
    // dynamic values are enabled. All hash-clearing.
    QVQuality getRenderQuality() const { return _dynamicEnabled ? _renderQualityDynamic : _renderQuality; }
    void setRenderQuality(QVQuality quality);
    void setRenderQualityDynamic(QVQuality quality);
    QVTextQuality getTextRenderQuality() const
    {
        return _dynamicEnabled ? _textRenderQualityDynamic : _textRenderQuality;
    }
    void setTextRenderQuality(QVTextQuality quality);
    void setTextRenderQualityDynamic(QVTextQuality quality);
    bool getDoHighQualityResampling() const
    {
        return _dynamicEnabled ? _doHighQualityResamplingDynamic : _doHighQualityResampling;
    }
    void setDoHighQualityResampling(bool on);
    void setDoHighQualityResamplingDynamic(bool on);
    bool getDoShapeAntialiasing() const
    {
        return _dynamicEnabled ? _doShapeAntialiasingDynamic : _doShapeAntialiasing;
    }
    void setDoShapeAntialiasing(bool on);
    void setDoShapeAntialiasingDynamic(bool on);
    bool getDo3DIntersectionAntialiasing() const
    {
        return _dynamicEnabled ? _do3DIntersectionAntialiasingDynamic : _do3DIntersectionAntialiasing;
    }
    void setDo3DIntersectionAntialiasing(bool on);
    void setDo3DIntersectionAntialiasingDynamic(bool on);
    /// Plain setters (not hashed); the getters answer false while dynamic
    /// values are disabled.
    bool getReducedResolutionMedia() const { return _dynamicEnabled && _reducedResolutionMedia; }
    void setReducedResolutionMedia(bool on) { _reducedResolutionMedia = on; }
    bool getReducedResolutionOverride() const { return _dynamicEnabled && _reducedResolutionOverride; }
    void setReducedResolutionOverride(bool on) { _reducedResolutionOverride = on; }

    /// Anti-aliasing settings of the 3D renderer for the render quality.
    void getVxAASettings(VxAASettings* settings) const;

    // ---- fields, motion blur, viewer switches (all hash-clearing) ----
    bool getRenderFields() const { return _renderFields; }
    void setRenderFields(bool on);
    /// 0 none; 1, 2 interlaced; 3, 4 single field.
    std::uint32_t getFieldRenderingMode() const { return _fieldRenderingMode; }
    void setFieldRenderingMode(std::uint32_t mode);
    bool getMotionBlur() const { return _motionBlur; }
    void setMotionBlur(bool on);
    bool getShowMotionBlur() const { return _motionBlur; }
    void setShowMotionBlur(bool on) { setMotionBlur(on); }
    int getMotionBlurSamples() const { return _motionBlurSamples; }
    void setMotionBlurSamples(int samples);
    /// Shutter length in frames.
    double getMotionBlurDuration() const { return _motionBlurDuration; }
    void setMotionBlurDuration(double frames);
    bool getSharpScaling() const { return _sharpScaling; }
    void setSharpScaling(bool on);
    bool getShowFrameBlending() const { return _showFrameBlending; }
    void setShowFrameBlending(bool on);
    bool getShowLighting() const { return _showLighting; }
    void setShowLighting(bool on);
    bool getShowShadows() const { return _showShadows; }
    void setShowShadows(bool on);
    bool getShadows() const { return _showShadows; }
    void setShadows(bool on) { setShowShadows(on); }
    bool getShowReflection() const { return _showReflection; }
    void setShowReflection(bool on);
    bool getShowDepthOfField() const { return _showDepthOfField; }
    void setShowDepthOfField(bool on);
    bool getDepthOfField() const { return _showDepthOfField; }
    void setDepthOfField(bool on) { setShowDepthOfField(on); }
    bool getDisplay3DGrid() const { return _display3DGrid; }
    void setDisplay3DGrid(bool on);
    bool getShow3DGrid() const { return _display3DGrid; }
    void setShow3DGrid(bool on) { setDisplay3DGrid(on); }
    bool getDisplaySlivers() const { return _displaySlivers; }
    void setDisplaySlivers(bool on);
    /// Copies the viewer's render quality, text quality, high-quality
    /// resampling, shape and 3D-intersection anti-aliasing (static variants),
    /// its dynamic-resolution switch into reduced-resolution media, and its
    /// render-fields, motion-blur, frame-blending, lighting, shadows,
    /// reflection and depth-of-field switches.
    void copyFromViewerState(const QVViewerState& viewer);

    // ---- background ----
    const KWColor& getBackgroundColor() const { return _backgroundColor; }
    void setBackgroundColor(const KWColor& color);
    /// 0 none, 1 solid colour, 2 solid colour blended.
    std::int32_t getBackgroundMode() const { return _backgroundMode; }
    void setBackgroundMode(std::int32_t mode);
    bool getCanvasWithoutNimbrel() const { return _canvasWithoutNimbrel; }
    void setCanvasWithoutNimbrel(bool on);

    // ---- regions ----
    /// renderBounds when its width is > 0, else the whole output frame.
    KWRect<double> getRenderBounds() const;
    const KWRect<double>& getRenderBoundsField() const { return _renderBounds; }
    void setRenderBounds(const KWRect<double>& bounds);
    /// renderGate when its width is > 0, else the whole output frame.
    KWRect<double> getRenderGate() const;
    const KWRect<double>& getRenderGateField() const { return _renderGate; }
    void setRenderGate(const KWRect<double>& gate);
    /// True when a region of interest is set (width > 0).
    bool hasROI() const { return _roi.width > 0; }
    /// The region of interest, or the render bounds scaled by the
    /// resolution, both edges rounded half up.
    KWRect<int> getROI() const;
    void setROI(const KWRect<int>& roi);
    const KWRect<double>& getContentRect() const { return _contentRect; }
    void setContentRect(const KWRect<double>& rect) { _contentRect = rect; }
    bool getFlipVertically() const { return _flipVertically; }
    void setFlipVertically(bool on);
    bool getCropToRenderBounds() const { return _cropToRenderBounds; }
    void setCropToRenderBounds(bool on) { _cropToRenderBounds = on; }
    /// Frames the node's bounds centred in an image of `size`; false (and
    /// nothing changed) when the node has no bounds.
    bool layoutElementAtSize(QVRenderNode* node, const KWVector2<int>& size);

    // ---- colour ----
    const KWColorSpaceHandle& getWorkingColorSpace() const { return _workingColorSpace; }
    /// Hash-clearing (the space joins the hash).
    void setWorkingColorSpace(const KWColorSpaceHandle& space);
    float getBlendingGamma() const { return _blendingGamma; }
    /// Hash-clearing (the gamma joins the hash).
    void setBlendingGamma(float gamma)
    {
        _blendingGamma = gamma;
        clearHashes();
    }
    /// The output colour space, or the working one when none is set.
    const KWColorSpaceHandle& getOutputColorSpace() const;
    /// The stored output colour space (null when unset).
    const KWColorSpaceHandle& getOutputColorSpaceField() const { return _outputColorSpace; }
    void setOutputColorSpace(const KWColorSpaceHandle& space);
    KWWorkingGamutValue getWorkingGamut() const { return _workingGamut; }
    void setWorkingGamut(KWWorkingGamutValue gamut) { _workingGamut = gamut; }
    const KWColorSpaceHandle& getGamutClipColorSpace() const { return _gamutClipColorSpace; }
    void setGamutClipColorSpace(const KWColorSpaceHandle& space);
    std::uint32_t getEyeType() const { return _eyeType; }
    void setEyeType(std::uint32_t eye) { _eyeType = eye; }

    // ---- pixel transform and scale ----
    /// The explicit pixel transform when set, else the one derived from the
    /// render gate and the camera (the identity without a camera).
    KWMatrix44Tmpl<double> getPixelTransform() const;
    bool hasPixelTransform() const { return _hasPixelTransform; }
    /// Sets the explicit pixel transform and marks it valid.
    void setPixelTransform(const KWMatrix44Tmpl<double>& transform);
    /// Drops the explicit pixel transform.
    void clearPixelTransform();
    const KWVector2<double>& getExtraScale() const { return _extraScale; }
    bool getExtraScaleEnabled() const { return _extraScaleEnabled; }
    void setExtraScale(const KWVector2<double>& scale);
    void setExtraScaleEnabled(bool on);

    // ---- cameras and 3D ----
    /// The camera to render through; setting it forgets the hashes.
    const KWPtr<VxCamera>& getCamera() const { return _camera; }
    void setCamera(const KWPtr<VxCamera>& camera);
    /// The scene's active camera when it differs from the render camera;
    /// setting it forgets the hashes.
    const KWPtr<VxCamera>& getActiveCamera() const { return _activeCamera; }
    void setActiveCamera(const KWPtr<VxCamera>& camera);
    const VxRenderingTechnology& getRenderingTechnology() const { return _renderingTechnology; }
    /// Hash-clearing (the technology joins the hash).
    void setRenderingTechnology(const VxRenderingTechnology& technology);
    const VxLightSet& getLights() const { return _lights; }
    VxLightSet& getLights() { return _lights; }
    void setLights(const VxLightSet& lights) { _lights = lights; }

    const QVPlaybackEngine& getPlaybackEngine() const { return _playbackEngine; }
    void setPlaybackEngine(const QVPlaybackEngine& engine) { _playbackEngine = engine; }

    // ---- host editing application (null off-host) ----
    RBStreamVideoEffect* getRBOpenStream() const { return _hostOpenStream; }
    /// Hash-clearing.
    void setRBOpenStream(RBStreamVideoEffect* stream);
    RBSVContext* getRBInputContext() const { return _hostVideoContext; }
    /// Retains the new context and releases the old one.
    void setRBInputContext(RBSVContext* context);
    RBPlexaEffect* getPlexaEffect() const { return _hostEffect; }
    /// Not retained.
    void setPlexaEffect(RBPlexaEffect* effect) { _hostEffect = effect; }
    const CMTime& getHostTime() const { return _hostTime; }
    void setHostTime(const CMTime& time) { _hostTime = time; }
    /// Not owned; the map must outlive the params' use.
    const HostInputNodeMap* getHostInputNodes() const { return _hostInputNodes; }
    void setHostInputNodes(const HostInputNodeMap* nodes) { _hostInputNodes = nodes; }
    /// Not owned; joins the hash. Hash-clearing.
    const HostInputStreamMap* getHostInputStreams() const { return _hostInputStreams; }
    void setHostInputStreams(const HostInputStreamMap* streams);
    std::map<unsigned, CMTime>& getHostMapA() { return _hostMapA; }
    const std::map<unsigned, CMTime>& getHostMapA() const { return _hostMapA; }
    /// Time of each host input stream; joins the hash.
    const std::map<unsigned, CMTime>& getHostInputTimes() const { return _hostInputTimes; }
    /// Hash-clearing.
    void setHostInputTime(unsigned index, const CMTime& time);
    /// Hash-clearing.
    void setHostInputTimes(const std::map<unsigned, CMTime>& times);
    /// Rectangle of each host input.
    std::map<int, KWRect<double>>& getHostInputs() { return _hostInputs; }
    const std::map<int, KWRect<double>>& getHostInputs() const { return _hostInputs; }
    /// Host input index to host input identifier.
    std::map<unsigned, unsigned>& getHostMapB() { return _hostMapB; }
    const std::map<unsigned, unsigned>& getHostMapB() const { return _hostMapB; }
    /// Host input identifier to host input index.
    std::map<unsigned, unsigned>& getHostMapC() { return _hostMapC; }
    const std::map<unsigned, unsigned>& getHostMapC() const { return _hostMapC; }
    double getHostPixelAspectRatio() const { return _hostPixelAspectRatio; }
    void setHostPixelAspectRatio(double ratio) { _hostPixelAspectRatio = ratio; }
    /// The scale the host renders its inputs at (1 unless the host sets it).
    double getHostInputScale() const { return _hostInputScale; }
    void setHostInputScale(double scale) { _hostInputScale = scale; }
    /// Five times carried for the host.
    CMTime* getHostTimes() { return _hostTimes; }
    const CMTime* getHostTimes() const { return _hostTimes; }
    /// Three flags carried for the host.
    bool* getHostFlags() { return _hostFlags; }
    const bool* getHostFlags() const { return _hostFlags; }
    /// Stores a host input's pixel transform in the shared record.
    void setRBInputPixelTransform(unsigned index, const KWMatrix44Tmpl<double>& transform);
    /// A host input's pixel transform (the identity when none was stored).
    KWMatrix44Tmpl<double> getRBInputPixelTransform(unsigned index) const;

    // ---- results and sharing ----
    /// The image of the last render through these params; never copied.
    const std::shared_ptr<KWImage>& getRenderedImage() const { return _renderedImage; }
    void setRenderedImage(std::shared_ptr<KWImage> image) { _renderedImage = std::move(image); }
    const KWPtr<SharedInfo>& getSharedInfo() const { return _sharedInfo; }
    /// The extra parameter stored under name, or null. Throws
    /// KWNullPointerException when the params have no shared record.
    void* getParameter(const char* name) const;
    /// Stores an extra parameter in the shared record (seen by every copy).
    void setParameter(const char* name, void* value);
    /// A graph-library object every copy retains.
    NBObject* getSharedObject() const { return _sharedObject; }
    /// Retains the new object and releases the old one.
    void setSharedObject(NBObject* object);

    // ---- flags ----
    bool getShareEquirectWithHMD() const { return _shareEquirectWithHMD; }
    void setShareEquirectWithHMD(bool on) { _shareEquirectWithHMD = on; }
    /// The request renders the canvas and a head-mounted display together.
    bool getFlag4() const { return _flag4; }
    void setFlag4(bool on) { _flag4 = on; }
    bool getIsCurrentDocument() const { return _isCurrentDocument; }
    void setIsCurrentDocument(bool on) { _isCurrentDocument = on; }
    bool* getFlags2() { return _flags2; }
    const bool* getFlags2() const { return _flags2; }
    bool getFlag3() const { return _flag3; }
    void setFlag3(bool on) { _flag3 = on; }
    /// The render flag every footage frame request of the render carries
    /// (not hashed: the frame keys take it from the request).
    bool getRenderFlag() const { return _renderFlag; }
    void setRenderFlag(bool on) { _renderFlag = on; }

    /// Does nothing.
    void print() const {}

private:
    void copyFrom(const QVRenderParams& other);
    /// The part of the hash computed from host input streams: the host frame
    /// each one shows (QVRBHashStream), in input order.
    void calcHostStreamHash(KWHashWriteStream& stream) const;

    // The fields the hash without time reads come first, packed in about
    // the order it reads them: with the value aligned to a cache line,
    // hashing it touches eleven lines (two of the state, nine here with the
    // cached hashes it writes) of its 23; the rest follows.
    KWImageAttributes _imageAttributes;
    // With the image attributes, the fields an image source's pull sets on its
    // own copy and puts back: the copy's lines that a pull touches are then
    // few (the attributes and these share two lines).
    float _blendingGamma;
    KWColorSpaceHandle _workingColorSpace;
    // Cached hashes: written by getHash of a logically const value.
    mutable KWHash128 _hash;
    mutable KWHash128 _hashWithoutTime;
    QVQuality _renderQuality = 2;
    QVQuality _renderQualityDynamic = 2;
    QVTextQuality _textRenderQuality = 2;
    QVTextQuality _textRenderQualityDynamic = 2;
    bool _dynamicEnabled = true;
    bool _doHighQualityResampling = false;
    bool _doHighQualityResamplingDynamic = false;
    bool _doShapeAntialiasing = true;
    bool _doShapeAntialiasingDynamic = true;
    bool _do3DIntersectionAntialiasing = false;
    bool _do3DIntersectionAntialiasingDynamic = false;
    bool _renderFields = false;
    std::uint32_t _fieldRenderingMode = 0;
    std::int32_t _motionBlurSamples = 6;
    double _motionBlurDuration = 1.0;
    bool _motionBlur = false;
    bool _sharpScaling = false;
    bool _showFrameBlending = false;
    bool _showLighting = true;
    bool _showShadows = true;
    bool _showReflection = true;
    bool _showDepthOfField = false;
    bool _canvasWithoutNimbrel = false;
    std::int32_t _backgroundMode = 0;
    bool _extraScaleEnabled = false;
    bool _flipVertically = false;
    bool _hasPixelTransform = false;
    bool _display3DGrid = true;
    bool _displaySlivers = false;
    KWColor _backgroundColor;
    KWVector2<double> _extraScale{1.0, 1.0};
    KWRect<int> _roi{0, 0, -1, -1};
    KWRect<double> _renderBounds{0, 0, -1, -1};
    KWRect<double> _renderGate{0, 0, -1, -1};
    KWColorSpaceHandle _outputColorSpace;
    KWColorSpaceHandle _gamutClipColorSpace;
    KWMatrix44Tmpl<double> _pixelTransform;
    KWPtr<VxCamera> _camera;
    VxRenderingTechnology _renderingTechnology;
    const HostInputStreamMap* _hostInputStreams = nullptr;

    // Not hashed.
    bool _isPlaying = false;
    bool _reducedResolutionMedia = false;
    bool _reducedResolutionOverride = false;
    bool _cropToRenderBounds = false;
    std::int32_t _virtualScreen = 0;
    QVProcessControl* _processControl = nullptr;
    GLRenderer* _sceneRenderer = nullptr;
    KWVector2<double> _resolutionStatic{1.0, 1.0};
    KWVector2<double> _resolutionDynamic{1.0, 1.0};
    KWRect<double> _contentRect{0, 0, -1, -1};
    std::uint32_t _eyeType = 0;
    KWWorkingGamutValue _workingGamut = 0;
    QVPlaybackEngine _playbackEngine;
    RBStreamVideoEffect* _hostOpenStream = nullptr;
    RBSVContext* _hostVideoContext = nullptr;
    CMTime _hostTime = kCMTimeInvalid;
    const HostInputNodeMap* _hostInputNodes = nullptr;
    std::map<unsigned, CMTime> _hostMapA;
    // Read by the hash only when host input streams are set.
    std::map<unsigned, CMTime> _hostInputTimes;
    std::map<int, KWRect<double>> _hostInputs;
    std::map<unsigned, unsigned> _hostMapB;
    std::map<unsigned, unsigned> _hostMapC;
    double _hostPixelAspectRatio = 1.0;
    double _hostInputScale = 1.0;
    RBPlexaEffect* _hostEffect = nullptr;
    CMTime _hostTimes[5] = {kCMTimeInvalid, kCMTimeInvalid, kCMTimeInvalid, kCMTimeInvalid, kCMTimeInvalid};
    bool _hostFlags[3] = {false, false, false};
    bool _flags2[2] = {false, false};
    bool _flag3 = false;
    bool _shareEquirectWithHMD = false;
    bool _flag4 = false;
    bool _renderFlag = false;
    bool _isCurrentDocument = false;
    std::shared_ptr<KWImage> _renderedImage;
    KWPtr<SharedInfo> _sharedInfo;
    KWPtr<VxCamera> _activeCamera;
    VxLightSet _lights;
    NBObject* _sharedObject = nullptr;
};
