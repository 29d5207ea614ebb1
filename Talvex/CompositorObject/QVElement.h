#pragma once

// API: ready
#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChanFootageRef.h>
#include <Talvex/Channels/QVChannelBlendMode.h>
#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/UI/state/QVSnap.h>

#include <kernwell/KWURL.h>
#include <Vantrix/VxImageSource.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWSpinLock.h>
#include <kernwell/KernwellFwd.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelCrop.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelQuad.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class QVRenderGraphState;
class VxGeode;
class VxGraphBuilder;
class VxLightSet;
class VxMaterialProperties;
class VxSceneObject;

class KWBlendOptions;
class KWColor;
class QVChannelImpl;
class QVChannelInfo;
class QVFootage;
class QVGroup;
class RSContext;
class RSTexture;
class VxCamera;
template <class T> class KWBox;
template <class T> class VxChannelT;

/// A transform node that shows in the layer list and the canvas: the base of
/// groups, shapes, image elements, generators and clones.
///
/// To the transform node it adds the appearance of a layer as a fixed tree
/// of channels (blending with light wrap, lighting, element shadows,
/// reflection, drop shadow, four-corner distortion, crop, a timing folder, the
/// masks folder and the frozen-media reference), its masks (scene nodes
/// marked as masks, in order, owned by the element), a freeze key, the
/// image-node face through which renders ask it for bounds and pixels (the
/// element itself), and a small render-cache hook.
///
/// Threads: channels are edited on the main thread and read by value at a
/// time from render threads. The render-cache switches are atomic and the
/// cached texture is swapped and copied under a spin lock, so a render
/// thread may use them while the main thread edits.
class QV_EXPORT QVElement : public QVTransformNode, public QVImageNode {
public:
    /// Values of the lighting switch (the lighting folder's first channel).
    enum eLighting : int {
        kLightingAsParent = 0,
        kLightingLit = 1,
        kLightingNotLit = 2,
    };

    // --- Channel IDs (written to project files) ------------------------------------------------

    static constexpr std::uint32_t kBlendingFolderID = 200;
    static constexpr std::uint32_t kOpacityID = 202;
    static constexpr std::uint32_t kBlendModeID = 203;
    static constexpr std::uint32_t kLightWrapFolderID = 241;
    static constexpr std::uint32_t kLightWrapAmountID = 238;
    static constexpr std::uint32_t kLightWrapIntensityID = 239;
    static constexpr std::uint32_t kLightWrapOpacityID = 240;
    static constexpr std::uint32_t kLightWrapBlendModeID = 237;
    static constexpr std::uint32_t kHiddenReflectivityID = 222;
    static constexpr std::uint32_t kPreserveTransparencyID = 217;
    static constexpr std::uint32_t kLightingFolderID = 230;
    static constexpr std::uint32_t kElementShadowsFolderID = 234;
    static constexpr std::uint32_t kReflectionFolderID = 223;
    static constexpr std::uint32_t kReflectivityID = 228;
    static constexpr std::uint32_t kReflectionBlurID = 229;
    static constexpr std::uint32_t kReflectionFalloffFolderID = 224;
    static constexpr std::uint32_t kReflectionBeginFalloffID = 225;
    static constexpr std::uint32_t kReflectionEndFalloffID = 226;
    static constexpr std::uint32_t kReflectionFalloffExponentID = 235;
    static constexpr std::uint32_t kReflectionBlendModeID = 227;
    static constexpr std::uint32_t kCastsReflectionID = 236;
    static constexpr std::uint32_t kDropShadowFolderID = 208;
    static constexpr std::uint32_t kDropShadowColorID = 210;
    static constexpr std::uint32_t kDropShadowOpacityID = 211;
    static constexpr std::uint32_t kDropShadowDistanceID = 212;
    static constexpr std::uint32_t kDropShadowBlurID = 213;
    static constexpr std::uint32_t kDropShadowAngleID = 214;
    static constexpr std::uint32_t kDropShadowFixedSourceID = 232;
    static constexpr std::uint32_t kFourCornerID = 207;
    static constexpr std::uint32_t kCropID = 216;
    static constexpr std::uint32_t kTimingFolderID = 233;
    static constexpr std::uint32_t kMasksFolderID = 215;
    static constexpr std::uint32_t kFreezeMediaID = 221;

    /// The shape factory's class identifier: masks made by it (or a factory
    /// derived from it) are shape masks.
    static const KWUUID kShapeFactoryID;

    // --- Shared channel descriptors (made once per process, never freed) ---------------------

    static const QVChannelImpl* _QVElement_lrSize;
    static const QVChannelInfo* _QVElement_lrSizeInfo;
    static const QVChannelImpl* _QVElement_lrIntensity;
    static const QVChannelImpl* _QVElement_lrOpacity;
    static const QVChannelImpl* _QVElement_reflectivity;
    static const QVChannelImpl* _QVElement_reflectionBlur;
    static const QVChannelImpl* _QVElement_reflectionBeginFalloff;
    static const QVChannelInfo* _QVElement_reflectionBeginFalloffInfo;
    static const QVChannelImpl* _QVElement_reflectionEndFalloff;
    static const QVChannelInfo* _QVElement_reflectionEndFalloffInfo;
    static const QVChannelImpl* _QVElement_reflectionFalloffExponent;
    static const QVChannelInfo* _QVElement_reflectionFalloffExponentInfo;
    static const QVChannelImpl* _QVElement_castsReflection;
    static const QVChannelImpl* _QVElement_dropShadowOpacity;
    static const QVChannelImpl* _QVElement_dropShadowBlur;
    static const QVChannelInfo* _QVElement_dropShadowBlurInfo;
    static const QVChannelImpl* _QVElement_dropShadowDistance;
    static const QVChannelImpl* _QVElement_dropShadowAngle;
    static const QVChannelInfo* _QVElement_cropInfo;

    // --- Construction ---------------------------------------------------------------------------

    QVElement(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// Copy flags: 1 leaves the masks out; the frozen state survives only
    /// when the flags masked with 0xA equal 8.
    QVElement(const QVElement& source, std::uint32_t copyFlags);
    /// Unregisters and deletes its masks.
    ~QVElement() override;

    // --- Operations of the transform node overridden, in slot order -----------------------------

    /// The transform node's assignment, then every appearance channel, the
    /// override value, the frozen-media reference and key, the lighting and
    /// element-shadow folders and the render-cache switches. Masks, the
    /// loaded version, the texture and "Channel Casts Reflection" stay.
    /// Throws std::bad_cast when `other` is not an element.
    QVSceneNode& operator=(const QVSceneNode& other) override;
    /// The transform node's setOwner, then setLightChannels and
    /// updateHiddenChannels(false).
    void setOwner(QVSceneNode* owner) override;
    /// The element's values ("override", "freezeKey"), its masks when flag2
    /// is set (except those not saved), then the transform node's body.
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    /// Chains the last effect to the element; files of major version 2 or
    /// below get their drop-shadow blur doubled.
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    void dirty() override;
    /// Accepts masks and shapes dropped onto the element or one of its
    /// masks; everything else goes to the scene node.
    bool allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t allowed, std::uint32_t* operation,
                   std::uint32_t* position, std::uint32_t itemCount) override;
    bool performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t op1,
                              std::uint32_t position, std::uint32_t op3, std::uint32_t operation,
                              const CMTime& t) override;
    /// In a scene with 3D objects and not a mask.
    bool canIsolateInViewer() override;
    /// True.
    bool canBeExported() override;
    /// False.
    bool isFreezable() override;
    /// The element under a screen point, through the camera; flags 4 (skip
    /// selected) and 2 (skip inactive).
    QVSceneNode* hitCheck(const KWVector2<float>& point, const QVRenderState& state, const VxCamera* camera,
                          KWVector3<double>& hitPoint, std::uint32_t flags) override;
    /// Whether a film-space rectangle crosses the element's outline.
    bool hitCheck(const KWRect<double>& rect, const QVRenderState& state, const VxCamera* camera) override;
    /// Masks first, then the scene node's rows (effects, behaviours).
    QVObjectManipulator* getDescendantAtIndex(std::uint32_t index) override;
    /// Also takes the drop-shadow folder out and hides "Channel Casts
    /// Reflection".
    void setIsMask() override;
    /// Also puts the drop-shadow folder back after "Channel Blending".
    void clearIsMask() override;
    bool hasMasks() const override;
    std::uint32_t numberOfMasks() const override;
    /// After `reference`; at the front when it is null or not a mask of
    /// this element.
    void addMaskAfter(QVSceneNode* mask, QVSceneNode* reference) override;
    /// Before `reference`; at the end when it is null or not a mask of this
    /// element.
    void addMaskBefore(QVSceneNode* mask, QVSceneNode* reference) override;
    /// Takes the mask out (not deleted): no owner, no mask mark.
    void removeMask(QVSceneNode* mask) override;
    QVSceneNodeList::iterator masks_begin() override;
    QVSceneNodeList::iterator masks_end() override;
    /// The source's appearance at the time, without animation.
    void copyAtTime(QVSceneNode* source, const CMTime& time) override;
    /// The four-corner projection when pinned and the state's four-corner
    /// switch is on; else the identity (see computeFourCornerMatrix).
    void getFourCornerMatrix(KWMatrix44Tmpl<double>* matrix, const QVRenderState& state) override;
    /// In a 360 group: the scene's size over the element's (1 on an axis
    /// whose size is not above 1e-7), z 1. Otherwise the transform node's.
    void getScale(double* x, double* y, double* z, const QVRenderState& state, bool cumulative) override;
    void getScale(KWVector3<double>& scale, const QVRenderState& state, bool cumulative) override;
    /// The bounds as a flat box (z from 0 to 0).
    void getLocalVolume(KWBox<double>& box, const QVRenderState& state) override;
    /// Carries a screen point onto the element's plane z = 0.
    bool projectPointToObject(const VxCamera* camera, double* x, double* y, double* z, const QVRenderState& state,
                              KWMatrix44Tmpl<double>* matrix) override;
    /// The move in the parent's space that keeps the element under the
    /// pointer going from `from` to `to`, parallel to the view.
    KWVector3<double> calcTranslationRelativeToCamera(const KWVector3<double>& from, const KWVector3<double>& to,
                                                      const VxCamera* camera, const QVRenderState& state) override;

    // --- Operations added, in slot order --------------------------------------------------------

    /// False here.
    virtual bool hasValidFreezeFootage();
    /// Nothing here.
    virtual void reloadResources(RSContext* context);
    /// This element.
    QVObjectManipulator* getObjectManipulator() override;
    /// Width and height of getBounds.
    void getDimensions(float* width, float* height, const QVRenderState& state) override;
    /// The untransformed image rectangle; each subclass gives its own (the
    /// rectangle is left as it is here).
    virtual void getOriginalBounds(KWRect<double>& rect, const QVRenderState& state);
    /// Image bounds with effects and crop, then four-corner distortion.
    void getBounds(KWRect<double>* rect, const QVRenderState& state) override;
    /// getOriginalBounds into (0, 0, -1, -1).
    virtual KWRect<double> getBoundsForLinkBehavior(const QVRenderState& state);
    /// getBounds with the same arguments.
    virtual void getUIBounds(KWRect<double>* rect, const QVRenderState& state);
    /// (0, 0).
    virtual KWVector2<double> gridFitOffset(const KWRect<double>& rect);
    /// The graph pixels per unit, along x and y, the element's pixels are
    /// drawn at when a render of `params` proposes `proposed` (from the
    /// element's units to the render's pixels) as their pixel transform:
    /// (1, 1) (the element draws at its own size and the render resamples
    /// it) unless the element shows media that it reads at another scale
    /// than its units (a large still decoded at the size it is shown at).
    virtual KWVector2<double> reducedPixelScale(const KWMatrix44Tmpl<double>& proposed,
                                                const QVRenderParams& params) const;
    /// getOriginalBounds.
    void getImageBounds(KWRect<double>* rect, const QVRenderState& state) override;
    /// getBounds through `matrix` times the element's transform (its scale
    /// alone in a 360 group); false when it cannot be projected.
    virtual bool getProjectedBounds(KWRect<double>* rect, const KWMatrix44Tmpl<double>& matrix,
                                    const QVRenderState& state);
    /// Asks for the memory that the element's activity, opacity and
    /// transform are read from, one level per stage (see
    /// prefetchTransformReads; `generation` is QVChannel::valueGeneration):
    /// a hint for loops over many members, which run the stages of later
    /// members while they compute the current one. Changes nothing.
    void prefetchBoundsReads(int stage, std::uint64_t generation) const;
    /// The box of the document-space corners; false when there are none.
    virtual bool getDocumentSpaceBoundary(KWBox<double>& box, const QVRenderState& state);
    /// Leaves the outputs as they are.
    virtual void getBorderSize(const QVRenderState& state, double* x, double* y);
    /// The first effect's image bounds when effects are enabled, else
    /// getImageBounds.
    void getImageBoundsWithEffects(KWRect<double>* rect, const QVRenderState& state) override;
    /// getImageBoundsWithEffects less the crop (rounded) when the state's
    /// crop switch is on and the element is cropped.
    virtual void getImageBoundsWithEffectsAndCrop(KWRect<double>* rect, const QVRenderState& state);
    /// Adds the centre and edge lines of the film-space bounds.
    virtual void createSnapSetForCamera(const VxCamera* camera, QVSnapSet& snaps, const QVRenderState& state,
                                        bool centers, bool edges);
    /// "Channel Blend Mode" at the time.
    virtual int getBlendMode(const CMTime& time);
    /// While one lives, this thread reads `element`'s blend mode (a group's
    /// too) as normal: a picture of the element alone is built so, without
    /// editing the element.
    class QV_EXPORT NormalBlendScope {
    public:
        explicit NormalBlendScope(const QVElement* element);
        ~NormalBlendScope();
        NormalBlendScope(const NormalBlendScope&) = delete;
        NormalBlendScope& operator=(const NormalBlendScope&) = delete;

    private:
        const QVElement* _previous;
    };
    /// Whether a NormalBlendScope of this thread holds element.
    static bool readsAsNormalBlend(const QVElement* element);
    /// What the last active effect supplying options says, else light-wrap
    /// options for mode 35, else null.
    virtual KWPtr<KWBlendOptions> getBlendOptions(const QVRenderParams& params);
    /// The blend mode is not 0.
    virtual bool hasBlendMode(const CMTime& time);
    /// The channel is switched on and not hidden.
    virtual bool isFourCornerPinned() const;
    virtual bool isCropped() const;
    /// False here.
    virtual bool alwaysCrop(const QVRenderParams& params);
    virtual bool isDropShadowEnabled() const;
    /// True here.
    virtual bool isFlattened() const;
    /// 0 (2D) here.
    virtual int getDimensionType() const;
    /// 2D: any enabled effect; otherwise an enabled effect that cannot be
    /// applied to children at the time.
    virtual bool doEffectsForcePrecomp(const CMTime& time);
    /// False here, at every time.
    virtual bool isPrecomposed(const CMTime& time);
    /// False here.
    virtual bool shouldDoLocalRender();
    /// Where a feature is available (see updateHiddenChannels).
    virtual bool canReflect();
    virtual bool canFourCorner() const;
    virtual bool canCrop() const;
    virtual bool canCastReflection();
    /// Shows the lighting channels and the reflection, four-corner, crop and
    /// casts-reflection channels where available, hides them elsewhere;
    /// true when a hidden flag changed. `announce` is passed to the flag
    /// changes of the last three.
    virtual bool updateHiddenChannels(bool announce);
    /// Nothing here.
    virtual void prepareForRender(const QVRenderParams& params);
    /// The scene's (the defaults without a scene).
    KWColorSpaceHandle getWorkingColorSpace() const override;
    double getBlendingGamma() const override;
    /// Corners of `rect` plus the four-corner offsets at the time, in the
    /// order bottom-left, bottom-right, top-right, top-left.
    virtual void getFourCornerPointsInObjectSpace(const CMTime& time, const KWRect<double>& rect,
                                                  KWVector2<double>* bottomLeft, KWVector2<double>* bottomRight,
                                                  KWVector2<double>* topRight, KWVector2<double>* topLeft);
    /// The same on the image bounds with effects and crop; the plain corners
    /// when the state's four-corner switch is off.
    virtual void getFourCornerPointsInObjectSpace(const QVRenderState& state, KWVector2<double>* bottomLeft,
                                                  KWVector2<double>* bottomRight, KWVector2<double>* topRight,
                                                  KWVector2<double>* topLeft);
    /// The crop channel's four values at the state's time, unrounded.
    virtual void getCrop(const QVRenderState& state, double* left, double* right, double* bottom, double* top);
    /// Modes 40, 41, 43, 45 and 50 become normal; leaving or entering light
    /// wrap (35) shows or hides its channels and posts notification 32.
    virtual void setBlendMode(int mode, const CMTime& time);
    /// Switches the drop shadow (the time is not used).
    virtual void setDropShadowEnable(bool on, const CMTime& time);
    virtual void setDropShadowDistance(double distance, const CMTime& time);
    virtual void setDropShadowBlur(double blur, const CMTime& time);
    virtual void setDropShadowAngle(double angle, const CMTime& time);
    virtual void setDropShadowColor(const KWColor& color, const CMTime& time);
    /// The node has enabled effects.
    virtual bool variesOverTime();
    /// The node's pixel aspect ratio.
    double getPixelAspectRatioRN() override;
    /// The object's state hash and static hash (cycle guard: the list).
    KWHash128 getHashForStateRN(KWSerializerWriteStream& stream, QVRenderParams& params,
                                ObjectList& visited) override;
    KWHash128 getStaticHashRN(KWSerializerWriteStream& stream, ObjectList& visited) override;
    /// The hash the element's geodes carry for their shadow maps: its state
    /// at the render's time and the render's quality settings.
    KWHash128 contentHashForShadows(const QVRenderParams& params);
    /// This element.
    QVImageNode* getImageNode() override;
    /// Nothing here.
    void setImageNode(QVImageNode* node) override;
    /// Shows the lighting and element-shadow folders when the element may be
    /// lit from outside, hides them otherwise; true when a flag changed.
    virtual bool setLightChannels();
    /// Show-lighting off: false. Otherwise the lighting switch at the render
    /// time: 1 lit, 2 not, 0 as the parent element (lit without one).
    virtual bool isLit(const QVRenderParams& params) const;
    /// The owner is a group that lights its members (false otherwise).
    virtual bool isValidToLightOutside();
    /// isValidToLightOutside.
    virtual bool isValidLightClipPlane();
    /// Masks on and some mask enabled.
    virtual bool hasEnabledMasks() const;
    /// True unless the element lies inside a 360 group.
    virtual bool acceptsShapeMasks();
    /// False here.
    virtual bool restrictImageMaskToStencil();
    /// Masks on and an enabled image mask that uses a stencil.
    virtual bool hasStencilMask() const;
    /// Nothing here.
    virtual void setAsImageSource(bool on);
    /// The alert about masks switched off, on the document's canvas, with
    /// the reason given for group masks.
    virtual void displayMaskAlert();
    /// The alert about masks switched off, with information as its text.
    void displayMaskAlert(const KWString& information);
    /// Hands the canvas module of the document's window an alert with the
    /// localised title and button keys and the information text, shown as a
    /// sheet on the main thread without waiting. Nothing when the scene has
    /// no document or the document no window document.
    void displayDocumentAlert(const char* titleKey, const char* okKey, const KWString& information) const;
    /// Appends every mask; throws KWAssertionException at the first that is
    /// not an image node (those before it stay appended).
    virtual void getMasks(std::vector<QVSceneNode*>& masks);
    // Render graph: the element adds itself to the renderer's scene as a
    // geode (or the group its drop shadow makes) over a chain of image
    // sources: own pixels, effects, crop, masks, four-corner distortion and
    // post effects. Groups, clones and generators override these.

    /// Sets the scene object's transform to the element's transform relative
    /// to its parent (only the X and Y scale inside a 360 group) and its
    /// mirrored flag when exactly one of the X and Y scales is negative.
    virtual void setVantrixTransform(VxSceneObject& object, const QVRenderParams& params);
    /// The source, or a crop over it when the element is cropped (or always
    /// crops) and the graph state allows cropping.
    virtual KWPtr<VxImageSource> cropImageSourceIfNecessary(const KWPtr<VxImageSource>& source,
                                                            const QVRenderParams& params,
                                                            const QVRenderGraphState& state);
    /// A new element render source for this element.
    KWPtr<VxImageSource> makeRenderImageSource(const QVRenderParams& params, QVRenderGraphState& state,
                                               bool flag) override;
    /// The element's full chain (own pixels, effects, crop, masks, four
    /// corner, post effects); null when nothing is drawn. The flag goes to
    /// the temporal source.
    KWPtr<VxImageSource> makeRender(const QVRenderParams& params, QVRenderGraphState& state, bool flag) override;
    /// The source unchanged here (a hook for subclasses).
    virtual KWPtr<VxImageSource> addPostEffects(const QVRenderParams& params, const KWPtr<VxImageSource>& source);
    /// buildRenderGraph with the same arguments here (the flag is not used);
    /// a group builds its members.
    virtual void makeRenderGraphOfElements(const QVRenderParams& params, VxGraphBuilder& builder,
                                           QVRenderGraphState& state, bool flag);
    /// The element rendered by itself (in a renderer of its own when the
    /// precomposition camera, the graph state or `separate` asks for one);
    /// null when nothing renders.
    virtual KWPtr<VxImageSource> makeProjectedImageSource(const QVRenderParams& params, QVRenderGraphState& state,
                                                          bool separate);
    /// makeRender's chain under an image transform that corrects the pixel
    /// aspect ratio (identity when the ratios are equal).
    KWPtr<VxImageSource> makeImageSource(const QVRenderParams& params, QVRenderGraphState& state,
                                         bool flag) override;
    /// Nothing here.
    virtual void buildFreezeRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder);
    /// A new builder on a new empty renderer group with the params'
    /// anti-aliasing settings, set up by setupGraphBuilder.
    virtual std::unique_ptr<VxGraphBuilder> makeGraphBuilder(const QVRenderParams& params);
    /// Forwards to the owner when the owner is an element; nothing at the
    /// top.
    virtual void setupGraphBuilder(VxGraphBuilder& builder, const QVRenderParams& params);
    /// The shadow: a drop-shadow filter on `geode` (returned), or a group of
    /// a shadow geode and `geode`. Called only with the drop shadow on.
    virtual KWPtr<VxSceneObject> makeDropShadow(const KWPtr<VxImageSource>& source, const KWPtr<VxGeode>& geode,
                                                const QVRenderParams& params, VxGraphBuilder& builder,
                                                const QVRenderGraphState& state);
    /// Film space when an applied effect works from local to screen space,
    /// else object space.
    virtual VxImageSource::ImageSpace imageSpace(const QVRenderParams& params);
    /// Adds at most one scene object: nothing when nearly transparent,
    /// unrendered, flat with a vanishing scale or without pixels; the
    /// freeze render when frozen.
    void buildRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder, QVRenderGraphState& state) override;
    /// True here.
    virtual bool shouldDepthClip();
    /// The source under the active effects, the last effect first.
    virtual KWPtr<VxImageSource> buildFilterRenderGraph(const QVRenderParams& params,
                                                        const QVRenderGraphState& state,
                                                        const KWPtr<VxImageSource>& source);
    /// Smoothing, inherited reflection, reflection casting, depth clip, the
    /// passed-down effects, the bounds for shadows and depth of field,
    /// lighting, then setGeodeProperties3D.
    virtual void setGeodeProperties(const QVRenderParams& params, const QVRenderGraphState& state, VxGeode& geode);
    /// Writes depth, depth of field applies, no defocus.
    virtual void setGeodeProperties3D(const QVRenderParams& params, const QVRenderGraphState& state,
                                      VxGeode& geode);
    /// Inside a chain of groups whose outermost is 3D (or not below a group).
    virtual bool isDescendantOfRootLevel3DGroup();
    /// Switches reflection on for the descendants (the outermost element
    /// wins) and narrows reflection casting by "Channel Casts Reflection".
    virtual void modifyGraphState(const QVRenderParams& params, QVRenderGraphState* state);
    /// 0 here.
    virtual int getPrecompCameraType(const QVRenderState& state);
    /// The scene's width and height through single precision; (0, 0)
    /// without a scene.
    virtual KWVector2<double> getFilmback(const QVRenderState& state);
    /// The camera a precomposition renders through; may be null.
    virtual KWPtr<VxCamera> getPrecompCamera(const QVRenderParams& params, bool flag);
    /// A copy of the effect list, in order.
    virtual QVEffectList getEffectListForGeode();
    /// False here.
    virtual bool producesDepth();

    // Lighting, materials and shadows.

    /// Lighting off for an empty light set or an unlit element without
    /// shadows shown; otherwise the material properties and the element's
    /// matrix (relative to its world partition) go to the geode.
    virtual void buildLighting(VxGeode& geode, const VxLightSet& lights, const QVRenderParams& params);
    /// The lighting folder's material properties with the element's lit,
    /// shadow flags, cast-shadow scale, shadow bounds and shadow matrix.
    virtual VxMaterialProperties buildMaterials(const QVRenderParams& params, const VxLightSet& lights,
                                                VxGeode& geode);
    /// The geode's image bounds become the shadow bounds when the element
    /// casts or receives shadows.
    virtual void setShadowBounds(const QVRenderState& state, VxMaterialProperties& properties, VxGeode& geode);
    /// The plane on which the element receives shadows, in its parent's
    /// space.
    virtual KWMatrix44Tmpl<double> getShadowMat(const QVRenderState& state);
    /// 5 at render quality 6, else 2.
    virtual double castShadowMaxScale(const QVRenderParams& params);
    /// Whether the element casts or receives shadows of a shadow light.
    virtual bool canBeAffectedByShadows(const VxLightSet& lights, const QVRenderParams& params);
    /// The element's own image-node part.
    virtual QVImageNode* getImageSource();
    /// The first effect of the list when any effect is enabled (even when
    /// that first one is not), else the image source.
    virtual QVImageNode* getEffectsRoot();
    /// False here.
    virtual bool isRLTEditable();
    /// 0 here.
    virtual int getNumberOfMissingFonts();
    /// False here; the outputs are left as they are.
    virtual bool getMissingFontName(int index, int& kind, KWString& name);
    virtual bool getMissingFontKind(int index, int& kind, KWString& name);
    virtual bool isMissingFile(KWString& path);
    /// The file an element that loads its content from a file shows (a
    /// text-from-file generator); empty for every other element. Collecting
    /// a project copies that file too and points the element at the copy
    /// through setLoadedFileURL.
    virtual KWURL getLoadedFileURL() const;
    virtual void setLoadedFileURL(const KWURL& url);
    /// What doesAppliedEffectTransormFromLocalToScreenSpace says.
    virtual bool doesTransformFromLocalToScreenSpace(const QVRenderParams& params);
    /// An active effect transforms from local to screen space (walked from
    /// the last effect to the first).
    virtual bool doesAppliedEffectTransormFromLocalToScreenSpace(const QVRenderParams& params);

    // --- What forces a group to rasterize or precompose (not virtual) ----------------------------

    /// The channel carries the force-rasterize flag and is not at its
    /// default.
    static bool IsChannelForcingRasterize(const QVChannelBase& channel);
    /// Whether a channel is not at its default: a switch folder by its
    /// enabled state, another folder by its shown children, a value channel
    /// by animation, behaviours or its value at time zero.
    static bool isChannelNondefault(const QVChannelBase& channel);
    /// The first shown child (recursively) that carries the force flag, is
    /// not `excluded` and is not at its default; for a single channel,
    /// the same test on itself.
    bool checkForForcedPrecompose(const QVChannelBase& channel, const QVChannelBase* excluded) const;

    // --- Appearance (not virtual) -------------------------------------------------------------------

    double getOpacity(const CMTime& time) const;
    void setOpacity(double opacity, const CMTime& time);
    /// The reflection folder's "Channel Reflectivity".
    double getReflectivity(const CMTime& time) const;
    void setReflectivity(double reflectivity, const CMTime& time);
    /// Position of the current mode among the blend-mode tags (0 when none).
    int getBlendModeIndex(const CMTime& time);
    /// Sets the blend mode to the tag at `index`.
    void setBlendModeIndex(int index, const CMTime& time);
    bool getPreserveTransparency(const CMTime& time) const;
    void setPreserveTransparency(bool on, const CMTime& time);
    /// Some corner offset is at least 1e-7 away from zero at time zero.
    bool isFourCornerInitialized() const;
    double getDropShadowDistance(const CMTime& time) const;
    double getDropShadowBlur(const CMTime& time) const;
    double getDropShadowAngle(const CMTime& time) const;
    double getDropShadowOpacity(const CMTime& time) const;
    KWColor getDropShadowColor(const CMTime& time) const;
    /// "Channel Drop Shadow Fixed Source" is on at the time.
    bool isDropShadowFixedSource(const CMTime& time) const;
    /// Visible unless a rig behaviour alone keeps its opacity at zero.
    bool isVisibleInRig();
    /// The single-feature parts of updateHiddenChannels; each answers
    /// whether it changed the channel's hidden flag.
    bool setReflectionChannels();
    bool updateHiddenFourCornerChannels(bool announce);
    bool updateHiddenCropChannels(bool announce);
    bool updateHiddenCastsReflectionChannel(bool announce);
    /// Switch the crop, four-corner or reflection feature.
    void setCrop(bool on);
    void setFourCorner(bool on);
    void setReflectionEnable(bool on);
    bool isReflectionEnabled() const;
    /// Sets the lighting switch at the time.
    void setIsLit(const CMTime& time, eLighting lighting);
    /// The nearest group above whose partitionsWorld is true, or null; the
    /// walk stops at the first owner that is not a group.
    QVGroup* isInWorldPartition() const;
    /// The nearest group above that is precomposed at time zero, or null;
    /// the same walk.
    QVGroup* isInPrecomposedWorld() const;

    // --- Geometry (not virtual) ------------------------------------------------------------------

    /// getBounds grown by the drop shadow when it is switched on.
    void getImageBoundsWithDropShadow(KWRect<double>* rect, const QVRenderState& state);
    /// What the masks leave of `input`, combined in list order by their
    /// modes, in the element's space.
    KWRect<double> getMaskBounds(const KWRect<double>& input, const QVRenderState& state);
    /// getProjectedBounds with the identity.
    bool getTransformedBounds(KWRect<double>* rect, const QVRenderState& state);
    /// True without enabled effects; else whether every effect draws its
    /// bounds.
    bool shouldDrawBounds();
    /// The outline of getBounds through the element's transform; false when
    /// the bounds are empty.
    bool getDocumentSpaceCorners(VxChannelT<KWVector3<double>>& corners, const QVRenderState& state);
    /// x and y of the document-space corners (top-left, top-right,
    /// bottom-right, bottom-left).
    bool getTransformedCorners(KWVector2<double>* topLeft, KWVector2<double>* topRight,
                               KWVector2<double>* bottomRight, KWVector2<double>* bottomLeft,
                               const QVRenderState& state);
    /// The corners of getBounds through view × transform.
    bool getViewTransformedCorners(KWVector2<double>* topLeft, KWVector2<double>* topRight,
                                   KWVector2<double>* bottomRight, KWVector2<double>* bottomLeft,
                                   const QVRenderState& state, const KWMatrix44Tmpl<double>& view);
    /// The four-corner matrix with the answer of the projection (true for
    /// the identity).
    bool computeFourCornerMatrix(KWMatrix44Tmpl<double>* matrix, const QVRenderState& state);
    /// The owner is a 360 group.
    bool isOwner360() const;
    /// Corner setters from the canvas: the point under (x, y) on the
    /// element's plane becomes that corner's offset.
    void setFourCornerBottomLeft(const VxCamera* camera, const QVRenderState& state, double x, double y);
    void setFourCornerBottomRight(const VxCamera* camera, const QVRenderState& state, double x, double y);
    void setFourCornerTopRight(const VxCamera* camera, const QVRenderState& state, double x, double y);
    void setFourCornerTopLeft(const VxCamera* camera, const QVRenderState& state, double x, double y);

    // --- Masks and frozen footage (not virtual) -----------------------------------------------

    /// Some mask is active at the state's time (the masks-off flag is not
    /// consulted).
    bool hasActiveMasks(const QVRenderState& state) const;
    /// Switches off the enabled shape masks where shape masks are no longer
    /// accepted (the alert once); nothing while the scene is being read.
    void checkMasks();
    /// Names the footage holding the frozen render and stores the static
    /// hash as the freeze key; null clears the key.
    void setFreezeFootage(QVFootage* footage);
    QVFootage* getFreezeFootage() const;
    /// Scene time to time in the frozen footage: from the element's start,
    /// never below zero, at most the last frame's start.
    CMTime globalToFreezeFootageTime(const CMTime& time);
    const KWHash128& getFreezeKey() const { return _freezeKey; }
    void setFreezeKey(const KWHash128& key) { _freezeKey = key; }
    std::uint32_t getOverride() const { return _override; }
    void setOverride(std::uint32_t value) { _override = value; }
    /// The project-file version the element was read from; (5, 10) when it
    /// was created.
    std::uint32_t getLoadedMajorVersion() const { return _loadedMajorVersion; }
    std::uint32_t getLoadedMinorVersion() const { return _loadedMinorVersion; }

    // --- Render cache (any thread) -----------------------------------------------------------------

    /// Turning caching on marks the cached render dirty.
    void cacheRenders(bool on);
    bool shouldCacheRenders() const { return _cacheRenders.load(std::memory_order_acquire); }
    void dirtyCachedRender(bool dirty) { _cachedRenderDirty.store(dirty, std::memory_order_release); }
    /// Marks the cached render dirty; the texture stays.
    void clearCachedRender() { dirtyCachedRender(true); }
    bool isCachedRenderDirty() const { return _cachedRenderDirty.load(std::memory_order_acquire); }
    /// Stores the texture (releasing the previous one) and marks the cache
    /// clean.
    void setCachedTexture(const std::shared_ptr<RSTexture>& texture);
    std::shared_ptr<RSTexture> cachedTexture() const;

    // --- Channels -----------------------------------------------------------------------------------

    QVChannelFolder& getBlendingFolder() { return _blendingFolder; }
    QVChannelPercent& getOpacityChannel() { return _opacity; }
    const QVChannelPercent& getOpacityChannel() const { return _opacity; }
    QVChannelBlendMode& getBlendModeChannel() { return _blendMode; }
    QVChannelFolder& getLightWrapFolder() { return _lightWrapFolder; }
    QVChannelDouble& getLightWrapAmountChannel() { return _lrAmount; }
    QVChannelPercent& getLightWrapIntensityChannel() { return _lrIntensity; }
    QVChannelPercent& getLightWrapOpacityChannel() { return _lrOpacity; }
    QVChannelEnum& getLightWrapBlendModeChannel() { return _lrBlendMode; }
    QVChannelPercent& getHiddenReflectivityChannel() { return _hiddenReflectivity; }
    QVChannelBool& getPreserveTransparencyChannel() { return _preserveTransparency; }
    /// The lighting folder (ID 230); its first channel is the lighting
    /// switch.
    QVChannelFolder& getLightingFolder() const { return *_lightingFolder; }
    /// The element-shadows folder (ID 234) with the cast, receive and
    /// shadows-only switches.
    QVChannelFolder& getElementShadowsFolder() const { return *_elementShadowsFolder; }
    QVChannelFolder& getReflectionFolder() { return _reflectionFolder; }
    QVChannelPercent& getReflectivityChannel() { return _reflectivity; }
    QVChannelDouble& getReflectionBlurChannel() { return _reflectionBlur; }
    QVChannelFolder& getReflectionFalloffFolder() { return _reflectionFalloffFolder; }
    QVChannelDouble& getReflectionBeginFalloffChannel() { return _reflectionBeginFalloff; }
    QVChannelDouble& getReflectionEndFalloffChannel() { return _reflectionEndFalloff; }
    QVChannelDouble& getReflectionFalloffExponentChannel() { return _reflectionFalloffExponent; }
    QVChannelEnum& getReflectionBlendModeChannel() { return _reflectionBlendMode; }
    QVChannelEnum& getCastsReflectionChannel() { return _castsReflection; }
    QVChannelFolder& getDropShadowFolder() { return _dropShadowFolder; }
    QVChannelColorNoAlpha& getDropShadowColorChannel() { return _dropShadowColor; }
    QVChannelPercent& getDropShadowOpacityChannel() { return _dropShadowOpacity; }
    QVChannelDouble& getDropShadowBlurChannel() { return _dropShadowBlur; }
    QVChannelDouble& getDropShadowDistanceChannel() { return _dropShadowDistance; }
    QVChannelAngle& getDropShadowAngleChannel() { return _dropShadowAngle; }
    QVChannelBool& getDropShadowFixedSourceChannel() { return _dropShadowFixedSource; }
    QVChannelQuad& getFourCornerChannel() { return _fourCorner; }
    const QVChannelQuad& getFourCornerChannel() const { return _fourCorner; }
    QVChannelCrop& getCropChannel() { return _crop; }
    const QVChannelCrop& getCropChannel() const { return _crop; }
    QVChannelFolder& getTimingFolder() { return _timingFolder; }
    QVChannelFolder& getMasksFolder() { return _masksFolder; }
    QVChanFootageRef& getFreezeMediaChannel() { return _freezeMedia; }

private:
    /// A mask compositor over `source` when a mask is active at the render
    /// time (never inside a 360 group); otherwise `source`.
    KWPtr<VxImageSource> addMaskCompositor(const QVRenderParams& params, const KWPtr<VxImageSource>& source);
    /// A projection filter, then the film-space filters of the effects the
    /// graph state passes down, on the geode's chain.
    void appendPassedDownEffects(const QVRenderParams& params, const QVRenderGraphState& state, VxGeode& geode);
    /// Builds the channel tree's settings shared by both constructors.
    void setBlendModeTags();
    /// Replaces the clones the scene node's copy made of the element's
    /// properties channels by the element's own.
    void adoptOwnChannels();
    /// Puts the mask at `at` in the list and its root channel in the masks
    /// folder (after `channelAnchor` or before it), owns, marks and
    /// registers it.
    void placeMask(QVSceneNode* mask, QVSceneNodeList::iterator at, QVChannelBase* channelAnchor, bool after);
    /// Reads one "mask" element.
    void readMaskElement(KWSerializerReadStream& stream, KWStreamElement& element);
    /// Sets or clears a channel's hidden flag to match `available`; true
    /// when it changed.
    static bool showWhereAvailable(QVChannelBase& channel, bool available, bool announce);

    QVChannelFolder _blendingFolder;
    QVChannelPercent _opacity;
    // The opacity while its channel holds no keys and no curve nodes.
    QVConstantValues<1> _constantOpacity;
    QVChannelBlendMode _blendMode;
    QVChannelFolder _lightWrapFolder;
    QVChannelDouble _lrAmount;
    QVChannelPercent _lrIntensity;
    QVChannelPercent _lrOpacity;
    QVChannelEnum _lrBlendMode;
    QVChannelPercent _hiddenReflectivity;
    QVChannelBool _preserveTransparency;
    /// Held by the properties folder (which deletes it); the folder classes
    /// of lighting and element shadows are made by their own code.
    QVChannelFolder* _lightingFolder = nullptr;
    QVChannelFolder* _elementShadowsFolder = nullptr;
    QVChannelFolder _reflectionFolder;
    QVChannelPercent _reflectivity;
    QVChannelDouble _reflectionBlur;
    QVChannelFolder _reflectionFalloffFolder;
    QVChannelDouble _reflectionBeginFalloff;
    QVChannelDouble _reflectionEndFalloff;
    QVChannelDouble _reflectionFalloffExponent;
    QVChannelEnum _reflectionBlendMode;
    QVChannelEnum _castsReflection;
    QVChannelFolder _dropShadowFolder;
    QVChannelColorNoAlpha _dropShadowColor;
    QVChannelPercent _dropShadowOpacity;
    QVChannelDouble _dropShadowBlur;
    QVChannelDouble _dropShadowDistance;
    QVChannelAngle _dropShadowAngle;
    QVChannelBool _dropShadowFixedSource;
    QVChannelQuad _fourCorner;
    QVChannelCrop _crop;
    QVChannelFolder _timingFolder;
    std::uint32_t _override = 0;
    QVChannelFolder _masksFolder;
    QVChanFootageRef _freezeMedia;
    KWHash128 _freezeKey;
    std::uint32_t _loadedMajorVersion = 5;
    std::uint32_t _loadedMinorVersion = 10;
    std::atomic<bool> _cacheRenders{false};
    std::atomic<bool> _cachedRenderDirty{false};
    mutable KWSpinLock _cachedTextureLock;
    std::shared_ptr<RSTexture> _cachedTexture;
};

/// Empties `corners` and, for a rectangle that is not empty, appends its
/// corners at z = 0 in the order top-left, top-right, bottom-right,
/// bottom-left.
QV_EXPORT void corners(const KWRect<double>& rect, VxChannelT<KWVector3<double>>& out);
