#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>
#include <Talvex/Effects/QVEffect.h>

#include <extenda/FxTypes.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPixelFormat.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <Talvex/Application/QVCPPObserver.h>

class KWBlendOptions;
class KWColorSpaceHandle;
class FxBitmap;
class FxFilter;
class FxImage;
class QVExtendaFxBitmap;
class QVRenderState;
class QVDocument;
class QVScene;
class QVChannelRef;
class QVElement;
class QVGroup;
class VxAgent;
class VxImageSource;
struct QVExtendaGLWrapper;
namespace Rasterine {
class Framebuffer;
class TextureHandle;
} // namespace Rasterine

/// A filter whose image an effects plug-in computes. The plug-in is named by
/// the string the filter is made with (a plug-in UUID or class name), which
/// is also the filter's first name; its parameters are channels under the
/// filter's root channel.
///
/// In the project file the filter's element carries, besides the effect's
/// attributes, "pluginUUID" (the plug-in's UUID, or the string the filter
/// was made with while the plug-in is missing), "pluginVersion" and
/// "pluginDynamicParams".
class QV_EXPORT QVFxFilter : public QVEffect, public QVExtendaSharedBase {
public:
    /// `pluginVersion`: the plug-in's version when the filter was first made
    /// (−1: the plug-in's own); `dynamicParams`: the plug-in builds its
    /// parameters itself. Without dynamic parameters the plug-in adds its
    /// parameters, then the host its mix slider (10001), flip checkbox
    /// (10002) and input-points checkbox (10003).
    QVFxFilter(QVFactory* factory, const KWString& name, std::uint32_t objectID, int pluginVersion,
               bool dynamicParams);
    /// Copies the channels; the plug-in adds nothing again.
    QVFxFilter(const QVFxFilter& source, std::uint32_t copyFlags);
    ~QVFxFilter() override;

    /// True: "pluginName" is written.
    bool saveInternalName() override;
    /// Names the plug-in's object for good (the name written as
    /// "pluginName" and shown by the failed-render picture), whatever the
    /// user calls it.
    void setInternalName(const KWString& name);
    bool isPluginMissing(KWString* name) override;
    /// The effect's header, then the plug-in's attributes.
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    /// The effect's factories, and those of the plug-in's dynamic parameters.
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    /// While the plug-in is missing, parameters the filter does not hold are
    /// made from the file so that they are saved again; a filter with
    /// dynamic parameters recreates them from their descriptions.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    /// A filter with dynamic parameters writes their descriptions first.
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    /// Files of format version 4 or lower may hold the mix slider under
    /// another ID: it goes back under 10001.
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// The ID the mix slider is entered under: 10001 but while an old
    /// project is read.
    std::uint32_t getMixChannelID() const { return _mixChannelID; }

    // --- Life in the scene ---------------------------------------------------------------------

    /// Observes the node's scene, gives the render contexts the node's
    /// working colour space and blending gamma, and bars publishing of the
    /// parameters two plug-ins keep to themselves (specialParameterIDs).
    bool didAddToNode(QVSceneNode* node, bool flag) override;
    /// Stops observing; a plug-in that has windows is asked to close them.
    void willRemove() override;
    void didAddSceneNodeToScene(QVScene* scene) override;
    void willRemoveSceneNodeFromScene(QVScene* scene) override;
    /// While the plug-in answers parameter changes and the scene has a
    /// document: the filter observes the document (order 1001), so each
    /// change of its parameters reaches the plug-in. Marks the blend mode
    /// set either way.
    void setupObservers(QVScene* scene);
    /// The parameter IDs of `pluginUUID` whose channels may not be
    /// published; empty for every other plug-in.
    static std::vector<std::uint32_t> specialParameterIDs(const KWString& pluginUUID);

    // --- Identifiers ---------------------------------------------------------------------------

    /// The mix slider, the flip and input-points checkboxes and the
    /// publish-OSC checkbox (10001 to 10003, 10005) keep their IDs; other
    /// channels as every object.
    bool shouldRenumberChannel(QVChannelBase* channel) override;
    /// Renumbers the channels, then follows the mix slider to its new ID
    /// and re-enters every parameter under its channel's current ID.
    void renumberIDs(std::map<std::uint32_t, std::uint32_t>& oldToNew, bool flag) override;
    /// The current ID of the channel entered under plug-in parameter `*id`
    /// (unchanged when there is none).
    void renumberID(std::uint32_t* id) const;
    /// The usual look-up; a reference to a channel the filter lacks whose
    /// last path component is 10001 or more (a host channel of another
    /// version) gives the root folder's last channel.
    QVChannelBase* getChannelFromRefAndVersion(QVChannelRef* ref, double version) override;

    // --- Hashes --------------------------------------------------------------------------------

    /// The effect's static hash, then the plug-in's UUID (with a plug-in).
    /// @throws std::bad_cast for a stream that is not a hash stream.
    void calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited) override;
    /// With a plug-in: the render time when it varies over time, and its
    /// UUID; then the effect's state hash.
    void calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                          QVObjectList& visited) override;

    // --- Rendering ---------------------------------------------------------------------------

    /// The rectangles of one render: the input's pixels and image bounds,
    /// the output's. Empty: origin (0, 0), sizes −1.
    struct FilterBounds {
        KWRect<int> inputPixels{0, 0, -1, -1};
        KWRect<double> inputImage{0.0, 0.0, -1.0, -1.0};
        KWRect<int> outputPixels{0, 0, -1, -1};
        KWRect<double> outputImage{0.0, 0.0, -1.0, -1.0};
        /// Both image rectangles `r`, both pixel rectangles its components
        /// truncated.
        void setAll(const KWRect<double>& r);
    };

    /// The input's bounds grown or shrunk to the plug-in's output size
    /// (centred on the input); the input's bounds while the effect is
    /// inactive, the plug-in missing or the mix 0. Nothing without input.
    void getBounds(KWRect<double>* rect, const QVRenderState& state) override;
    /// The output image rectangle of `bounds`' input image rectangle (which
    /// the caller sets): the plug-in's output size centred on the input
    /// pixels (64-bit differences halved towards zero); the scene's size for
    /// plug-ins in screen space (a text layer's moved down by half its
    /// height). Images a bundle plug-in is handed in memory are limited to
    /// `maxSize` pixels a side at the render's resolution: a wider input is
    /// narrowed about its middle (x moves by half the excess), a larger
    /// output shrunk, and the too-large alert is posted to the main loop
    /// (only logged without interface). An output of no size gives −1 × −1.
    void getBoundsWithInput(const QVRenderState& state, FilterBounds& bounds, int maxSize);
    /// The largest texture of the current GL context; 4096 without one.
    static int maxTextureSize();
    /// How often the too-large alert was asked for (tests).
    int tooBigReports() const { return _tooBigReports.load(); }
    /// While the plug-in asks for images during its own render, the image
    /// node's default; otherwise makeRenderImageSource with a copy of the
    /// parameters.
    KWPtr<VxImageSource> makeRenderTemporalSource(const QVRenderParams& params, QVRenderGraphState& state,
                                                  bool flag) override;
    /// A QVVxNbFilter when the plug-in renders image-graph nodes at the
    /// parameters' time, else a QVVxFilter (not in film space), over the
    /// input's temporal source.
    KWPtr<VxImageSource> makeRenderImageSource(const QVRenderParams& params, QVRenderGraphState& state,
                                               bool flag) override;
    /// 0.
    int process(const QVRenderParams& params) override;
    /// The plug-in's image over the input, mixed with the input by the mix
    /// amount (see mix).
    NBRef<NBNode> getNimbrel(VxAgent& agent, KWPtr<VxImageSource> input, const CMTime& time,
                             QVRenderParams& params) override;
    /// A QVVxNbFilter (not in film space) while the filter is active, its
    /// plug-in present and the mix above 0 at the parameters' time; else
    /// empty.
    KWPtr<QVVxFilter> createNewVantrixNode(const QVRenderParams& params) override;
    bool isPixelIndependent(const CMTime& t) override;
    /// False once an out-of-process plug-in is declared misbehaving.
    bool isConnectionValid() override { return QVExtendaSharedBase::isConnectionValid(); }
    /// Turns the effect itself off (its channels too).
    void disableRootChannel() override;
    bool isPositionIndependent(const CMTime& t) override;
    bool isTimeIndependent() override;
    /// Replaces each entry's times with the input times the plug-in reads
    /// for a render at them (an extension-service plug-in that schedules its
    /// input; others leave the list as it is). A time at which the filter is
    /// not active, or at which the plug-in reads nothing, adds no times.
    void remapTokens(const QVRenderParams& params, QVTokenRequestList& requests, const FLFrameRequest& request);
    bool doesSupportLargeRenderScale(const CMTime& t) override;
    /// The plug-in's answer at time zero.
    bool doesTransformFromLocalToScreenSpace() override;
    using QVExtendaSharedBase::doesTransformFromLocalToScreenSpace;
    /// The plug-in's blend options while it answers them and the mix is
    /// above 0 at the parameters' time; else empty.
    KWPtr<KWBlendOptions> getBlendOptions(const QVRenderParams& params) override;
    /// The filter's bounds.
    void getPlugInBounds(KWRect<double>& rect, const QVRenderState& state) override;
    /// The node the filter is applied to.
    QVSceneNode* getPlugInSceneNode() const override { return getOwner(); }

    /// The mix slider's value at `t`; 0 without it.
    double getMixAmount(const CMTime& t) const;
    /// Whether a pull at `t` asks the plug-in for anything: it is there and
    /// its mix is above 0.
    bool needsToRender(const CMTime& t) const;
    /// The plug-in's output node over the input node by the mix amount:
    /// the output alone at mix 1 or when the plug-in mixes by itself,
    /// otherwise a cross-fade of the two (mix 0 gives the input). A failed
    /// render or a missing output is replaced by the failed-render image of
    /// the output pixels. With `clampFor`, the output (or the failed-render
    /// image) is first clamped when images of that channel order need it.
    NBRef<NBNode> mix(VxAgent& agent, const KWRect<int>& outputPixels, const CMTime& time,
                      const NBRef<NBNode>& input, bool succeeded, const NBRef<NBNode>& output,
                      std::optional<KWPixelFormat::ChannelOrder> clampFor = std::nullopt);
    /// The failed-render picture over `pixels` (opaque red with the
    /// failed-render text naming the plug-in).
    NBRef<NBNode> failedRenderNode(const KWRect<int>& pixels) const;

    /// The plug-in's output size for an input of that many pixels at `t`:
    /// the plug-in object's answer for bundle plug-ins (when it answers the
    /// output-size call), else the record's. False: the input's size.
    bool plugInOutputSize(int inputWidth, int inputHeight, const QVRenderState& state, int& width, int& height);
    /// The plug-in's time of `t`: a frame number, or a pointer to `storage`
    /// (set to `t`) for plug-ins on rational time.
    FxTime plugInTime(const CMTime& t, CMTime& storage) const;
    /// The render request: quality 1 (2 with the scene's high-quality
    /// resampling, 0 without a scene), the field of the field-rendering
    /// mode, the scale, the current GL context and the depth code of
    /// `depth` bits.
    FxRenderInfo calculateRenderInfo(const FxTime& time, double scaleX, double scaleY, int depth,
                                     std::uint32_t fieldType) const;
    /// Whether a render of a filter on `node` hands its plug-in the input
    /// centred on the origin: for a special layer whose input cannot follow
    /// pixel transforms (support below 3). `offset` then moves the input
    /// pixels' centre, (x + w / 2, y + h / 2) in integers, to the origin;
    /// else it is (0, 0).
    static bool centringOffset(const QVSceneNode* node, int pixelTransformSupport, const KWRect<int>& inputPixels,
                               KWVector2<int>& offset);
    /// The blur coefficients of the render road's transform nodes: for
    /// progressive renders, and for renders of fields (1/sqrt(2) vertically).
    static const KWVector2<float> progBlurCoeffs;
    static const KWVector2<float> interBlurCoeffs;
    /// The pixel format (channel order) the agent's renderer renders into.
    static int getCurrentFormat(const VxAgent& agent);
    /// The bits per component of the images the agent's renderer renders:
    /// both our renderers work in 32-bit floats.
    static int getCurrentBitDepth(const VxAgent& agent);

    // --- The render road's images ---------------------------------------------------------------

    /// The plug-in's input image for one render: an image-graph image over
    /// the input node for a plug-in that renders those, else the input
    /// pixels rendered into a 32-bit float bitmap (a texture of them for a
    /// plug-in drawing on GL, `gpu`); with its domain and stamps. `outNode`:
    /// the input node as the plug-in sees it (moved by `offset` when
    /// `centred`); `depth` and `info` take the depth rendered at. Null
    /// without input pixels.
    std::shared_ptr<FxImage> createInputFxImage(VxAgent& agent, int& depth, const FxImageInfo& inputInfo,
                                                FxRenderInfo& info, const NBRef<NBNode>& inputNode,
                                                NBRef<NBNode>& outNode, const FilterBounds& bounds, bool infinite,
                                                bool gpu, bool centred, const KWVector2<int>& offset,
                                                const QVRenderParams& params);
    /// The image-graph input: the input pixels' size (at least 1 × 1), the
    /// depth, the agent's pixel transform, the node (moved by `offset` when
    /// `centred`), the input image bounds times the pixel aspect ratio
    /// (width and height at least 1). Null without a node.
    std::shared_ptr<FxImage> createNimbrelInputFxImage(const VxAgent& agent, const FxImageInfo& inputInfo,
                                                       const NBRef<NBNode>& inputNode, NBRef<NBNode>& outNode,
                                                       const FilterBounds& bounds, int depth, bool centred,
                                                       const KWVector2<int>& offset,
                                                       const QVRenderParams& params) const;
    /// The input pixels (centred on the origin when `centred`, the node
    /// moved by `offset`) rendered in `space` into a plug-in bitmap, or a
    /// texture of it with `gpu`; bounds the input image rectangle times the
    /// pixel aspect ratio.
    std::shared_ptr<FxImage> createRawInputFxImage(const VxAgent& agent, int& depth, const FxImageInfo& inputInfo,
                                                   FxRenderInfo& info, const NBRef<NBNode>& inputNode,
                                                   const KWColorSpaceHandle& space, NBRef<NBNode>& outNode,
                                                   const FilterBounds& bounds, bool gpu, bool centred,
                                                   const KWVector2<int>& offset, const QVRenderParams& params) const;
    /// The node's pixels over `rect` in `space` as an alpha-first,
    /// premultiplied 32-bit float bitmap (transparent without a node);
    /// `depth` becomes 32 and the request's depth code 3 (floats) whatever
    /// the renderer's depth. Null without a renderer or pixels.
    std::shared_ptr<FxBitmap> renderNode(const VxAgent& agent, const NBRef<NBNode>& node,
                                         const KWColorSpaceHandle& space, const KWRect<int>& rect, FxRenderInfo& info,
                                         int& depth) const;
    /// The plug-in's output image of the output pixels: an image-graph image
    /// for a plug-in that renders those, else a zeroed bitmap (a texture of
    /// it with `gpu`); its info (a pixel aspect ratio of 0 made 1) in
    /// `outInfo`, bounds the output image rectangle times the pixel aspect
    /// ratio, the domain centred on the origin. Null past the bitmap limit.
    std::shared_ptr<FxImage> createOutputFxImage(const FxRenderInfo& info, FxImageInfo& outInfo, const VxAgent& agent,
                                                 const FilterBounds& bounds, int depth, bool gpu,
                                                 const QVRenderParams& params);
    /// Stamps an image of the road: the desired colour info, the colour
    /// space the plug-in works in (of the wide working space when its
    /// primaries are wide) with its primaries, the field order (an image
    /// element's field dominance at the request's time, else the request's
    /// field) and the field of it, the agent's pixel transform.
    void finalizeImage(const VxAgent& agent, FxImage& image, const FxRenderInfo& info, const QVRenderParams& params,
                       const CMTime& time) const;
    /// The shared base's stamp of an image made for a parameter's source.
    using QVExtendaSharedBase::finalizeImage;
    /// The input image's domain: the input pixels (an endless input the
    /// element's bounds rounded outwards) for a plug-in that renders
    /// image-graph images, else (0, 0) to their size.
    void setInputImageDOD(const KWRect<int>& inputPixels, bool infinite, FxImage& image,
                          const QVRenderParams& params) const;
    /// The output's domain: `pixels`' size centred on the origin.
    static void setOutputImageDOD(const KWRect<int>& pixels, FxImage& image);
    /// The plug-in's render of `outputImage` from `inputImage`. On GL (a
    /// plug-in that does not render image-graph images), the plug-in draws
    /// into a new texture over the output's domain, attached to
    /// `framebuffer` with the state kept in `wrapper`: the texture goes to
    /// `texture` and its name to the output image. The handlers' render
    /// state is cleaned up right after the plug-in's render (also when it
    /// throws). Returns whether the plug-in rendered.
    bool render(FxFilter& object, bool gpu, const FilterBounds& bounds, const QVRenderParams& params,
                const VxAgent& agent, FxImage* inputImage, FxImage* outputImage, const FxRenderInfo& info,
                Rasterine::TextureHandle* texture, Rasterine::Framebuffer* framebuffer,
                QVExtendaGLWrapper* wrapper);
    /// The image-graph plug-in's output over its input by the mix amount,
    /// clamped first when the channel order of the agent's render
    /// parameters needs it.
    NBRef<NBNode> nimbrelMix(VxAgent& agent, float amount, bool succeeded, const FxImage* inputImage,
                             const FxImage* outputImage, const CMTime& time, const KWRect<int>& outputPixels);
    /// The bitmap or texture output as the shared base's rendered output
    /// (the failed-render picture when the render failed): over
    /// `outputPixels` when the plug-in is pixel independent or supports
    /// pixel transforms fully (6), else centred as that operation centres
    /// it; then over the input node by the mix amount.
    NBRef<NBNode> rawMix(VxAgent& agent, const KWRect<int>& outputPixels, const NBRef<NBNode>& input, float amount,
                         bool gpu, bool succeeded, const std::shared_ptr<FxImage>& outputImage,
                         const QVRenderParams& params);
    /// The agent's pixel transform after the plug-in returned `returned` for
    /// the `handed` one (offset × pixel × image): `current` unless some
    /// element moved by more than 1e-7, then offset⁻¹ × returned × image⁻¹
    /// (`current` when either side cannot be inverted). `changed` tells.
    static KWMatrix44Tmpl<double> returnedPixelTransform(const KWMatrix44Tmpl<double>& handed,
                                                         const FxMatrix44& returned,
                                                         const KWMatrix44Tmpl<double>& imageMatrix,
                                                         const KWMatrix44Tmpl<double>& offsetMatrix,
                                                         const KWMatrix44Tmpl<double>& current, bool* changed);

    /// Asks the plug-in where it renders best for the agent: each flag true
    /// when it is 1 going in, the answers written back as 1 or 0.
    void getOptimalRenderingBehavior(const VxAgent& agent, std::uint8_t* gpu, std::uint8_t* cpu,
                                     const CMTime& t) const;
    /// `node` moved by `offset`, and back (the transform nodes of the render
    /// road, with the blur coefficients of the parameters' field mode).
    static NBRef<NBNode> offsetNode(const NBRef<NBNode>& node, const KWVector2<int>& offset,
                                    const QVRenderParams& params);
    static NBRef<NBNode> unOffsetNode(const NBRef<NBNode>& node, const KWVector2<int>& offset,
                                      const QVRenderParams& params);
    /// Readies the agent for the plug-in: edge mode 3 when the plug-in asks
    /// for it; the source's pixel space when its "UseSourcePixelSpace"
    /// property says so, or, without the property, unless the input follows
    /// pixel transforms (support above 3) or is in image space 2. True when
    /// anything changed.
    bool adjustAgent(VxAgent& agent, const FxRenderInfo& info);
    /// The edge mode adjustAgent asked for on this thread (3: clamped edges;
    /// 0 until asked).
    static int& edgeModeOfThisThread();
    /// Active with its ancestors, solo and enabled checks.
    bool isPlugInActiveAtTime(const CMTime& t) const override;

    // --- Bounds of one render ----------------------------------------------------------------

    /// The rectangles a render of the filter allocates: for a pixel-
    /// independent plug-in all four are the pixel cover of the agent's
    /// image-space bounds; otherwise the input is the agent's boundary (the
    /// current source's when the agent has none yet), mapped to pixels, and
    /// the output the filter's bounds of it (the scene's frame for plug-ins
    /// that work in screen space).
    FilterBounds getBoundingRectangles(VxAgent& agent, const QVRenderParams& params, const CMTime& t);
    /// The input pixels of `image`: its cover mapped through the agent's
    /// pixel transform; the agent's domain when that cannot map it (the
    /// image rectangle truncated for an endless domain); fromDODXFormToSource
    /// when the mapping throws.
    void getInputPixelBoundsFromImageBounds(VxAgent& agent, const KWRect<double>& image, FilterBounds& bounds);
    /// The input pixels become the agent's domain, the input image that
    /// domain mapped back through the inverse pixel transform.
    void fromDODXFormToSource(VxAgent& agent, FilterBounds& bounds);
    /// The output of the input image rectangle (getBoundsWithInput), its
    /// pixels through `pixel` with a margin of 1e-6; the input pixels again
    /// when the bounds moved the input. False when a rectangle cannot be
    /// mapped.
    bool getOutputPixelBoundsFromImageBounds(const KWMatrix44Tmpl<double>& pixel, const QVRenderState& state,
                                             FilterBounds& bounds);
    /// Input pixels: the agent's domain; output: the scene's frame at the
    /// render's resolution, and that mapped back into image space.
    void getSceneDimensionsBounds(VxAgent& agent, FilterBounds& bounds, const QVRenderParams& params);
    /// The region the agent asks for in image space: its region of interest
    /// (within a finite domain), else the domain, else for an endless domain
    /// the element's bounds or the scene's frame about the origin.
    KWRect<double> getAgentImageSpaceBounds(VxAgent& agent, const QVRenderParams& params);
    /// The agent's region of interest; (0, 0, −1, −1) without one.
    static KWRect<int> getAgentROI(const VxAgent& agent);
    /// True only when the plug-in's "SuppressBoundsDrawing" property is set.
    bool shouldDrawOSCBounds() override;

    // --- Agent set-up --------------------------------------------------------------------------

    /// Whether the plug-in wants the source's pixel space: its
    /// "UseSourcePixelSpace" property, else unless the input follows pixel
    /// transforms (support above 3) or is in image space 2.
    bool shouldAgentUseSourcePixelSpace(const VxAgent& agent) const;
    /// True at once but for a particle emitter that does not need
    /// resampling, whose agent's scale is taken out of its pixel transform
    /// (false when the scale cannot be found or is not finite).
    bool initialRescaleInput(VxAgent& agent);
    /// The first row of the agent's pixel transform times `scale.x`, the
    /// second times `scale.y` (rows whose factor is 1 untouched).
    static void rescaleInput(VxAgent& agent, const KWVector2<double>& scale);
    /// Restricts the input of a plug-in that is not pixel independent at `t`
    /// to the largest size the host hands over; false for a pixel-
    /// independent one.
    bool rescaleInput(VxAgent& agent, const CMTime& t, VxImageSource* input, const QVRenderParams& params,
                      const KWRect<double>& rect);
    /// The agent's scale for texts, shapes, emitters and groups ((0, 0) when
    /// it cannot be found); the render's resolution for every other node.
    KWVector2<double> getRenderScale(const VxAgent& agent, const QVRenderParams& params) const;
    /// Minus the centre of `rect`, times the agent's scale when the node
    /// needs scaled centring and the scale can be found.
    KWVector2<double> getCenterOffset(const VxAgent& agent, const KWRect<double>& rect, const CMTime& t) const;
    /// Regular 2D groups, flattened 3D groups, shapes and emitters that are
    /// not local 3D at `t`.
    bool needsScaledCentering(const CMTime& t) const;
    /// A special layer whose input cannot follow pixel transforms (support
    /// below 3).
    bool doCenter(const VxAgent& agent, const CMTime& t) const;

    // --- The kind of node the filter sits on ------------------------------------------------

    bool isText() const;
    bool isClonedText() const;
    bool isAnyKindOfText() const;
    bool isShape() const;
    bool isEmitter() const;
    bool isReplicator() const;
    bool isGenerator() const;
    bool isGroup() const;
    QVGroup* getGroup();
    const QVGroup* getGroup() const;
    const QVElement* getElement() const;
    bool is3DGroup() const;
    bool is2DGroup() const;
    bool isFlattened3DGroup() const;
    bool isFixedResolutionGroup() const;
    bool isRegular2DGroup() const;
    bool isFlattened() const;
    /// An emitter that is 3D and renders its particles in local 3D (mode 1)
    /// at `t`.
    bool isLocal3DEmitter(const CMTime& t) const;
    /// The scene's bit depth; 0 without a scene.
    int getSceneBitDepth() const;
    /// The scene's width and height; 0 and 0 without a scene.
    void getSceneDimensions(int* width, int* height) const;

private:
    /// Gives `channel` the ID `newID`, enters it under it and drops the
    /// entry under `storedID`, which becomes `newID`.
    void updateParameterID(QVChannelBase* channel, std::uint32_t& storedID, std::uint32_t newID);

    /// Logs and posts the too-large alert.
    void reportTooBig(int maxSize);
    /// Enters the parameter handler in the instance's API registry as the
    /// plug-in's mixing API.
    void registerMixingAPI();

    std::uint32_t _mixChannelID = QVExtendaParameterHandler::kMixID;
    std::atomic<int> _tooBigReports{0};

    /// The document observer that hands parameter changes to the plug-in.
    class ParameterObserver : public QVCPPObserver {
    public:
        explicit ParameterObserver(QVFxFilter& filter) : _filter(filter) {}
        void notify(unsigned int flags) override;

    private:
        QVFxFilter& _filter;
    };
    /// Stops observing `document` (when it is the one observed).
    void stopObserving(QVDocument* document);

    ParameterObserver _observer{*this};
    QVDocument* _observedDocument = nullptr;
};
