#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChannelEnumDimension.h>
#include <Talvex/CompositorObject/QVElement.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelButton.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelUint32.h>

#include <cstdint>
#include <map>
#include <vector>

class QVRenderGraphState;
class VxGeode;
class VxGraphBuilder;
class VxImageSource;
class VxSceneObject;

class QVChannel;
class QVChannelImpl;
class QVChannelInfo;
class QVChannelPosition3D;
class QVChannelRotation3D;
class QVRenderParams;
class QVRenderState;
class VxCamera;
class VxLightSet;
template <class T> class KWBox;
template <class T> class KWMatrix44Tmpl;
template <class T> class KWPlane;
template <class T> class KWRay3;
template <class T> class KWRect;

/// One sample of a baked rotation: a time and the three Euler angles (x, y,
/// z, radians, rotation order ZXY).
struct QVGroupKeyframe {
    CMTime time;
    KWVector3<double> angles;
};

/// An element holding other scene nodes (the base of layers): its members
/// in order, whose root channels its root channel holds in the same order.
/// The members are composited in 2D, in 3D (flattened or not) or as a 360
/// image, by the dimension type; the group carries nodes into and out of its
/// space (transform baking), writes its members into its project-file body
/// and decides which drops it accepts.
///
/// Threads: the predicates, bounds, matrices and light gatherings only read
/// channels at a time, the member list and the given render state; render
/// threads call them while the main thread edits. Every other operation runs
/// on the main thread.
class QV_EXPORT QVGroup : public QVElement {
public:
    /// Dimension types.
    enum : int { kDimension2D = 0, kDimension3D = 1, kDimension360 = 2 };

    /// Channel IDs, written to project files.
    enum ChannelID : std::uint32_t {
        kMembersFolderID = 300,
        kFixedResolutionID = 301,
        kFixedWidthID = 302,
        kFixedHeightID = 303,
        kIsLayerOrderID = 305,
        kDimensionTypeID = 307,
        kFreezeActionID = 310,
        kIsFlattenedID = 311,
        kApertureWidthID = 312,
        kApertureHeightID = 313,
        kVersionID = 314,
        kNewFixedResBehaviorID = 315,
    };

    /// The blend mode that composites the members directly (not precomposed).
    static constexpr int kPassThroughBlendMode = 34;
    /// The group version written by this system (the version channel's
    /// default).
    static constexpr double kCurrentVersion = 5.0;
    /// Document notifications the group posts.
    static constexpr std::uint32_t kNotifyChannelsShown = 0x20;
    static constexpr std::uint32_t kNotifyMembersChanged = 16;
    static constexpr std::uint32_t kNotifyFreezeRequested = 136;

    /// The shared descriptor records of the version, dimension-type, fixed
    /// width and fixed height channels: made once, before the first group,
    /// and kept for the life of the process.
    static const QVChannelImpl* const QVGroup_versionImpl;
    static const QVChannelImpl* const QVGroup_dimensionTypeImpl;
    static const QVChannelImpl* const QVGroup_fixedWidthImpl;
    static const QVChannelImpl* const QVGroup_fixedHeightImpl;
    static const QVChannelInfo* const QVGroup_fixedWidthInfo;
    static const QVChannelInfo* const QVGroup_fixedHeightInfo;

    QVGroup(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// Copies the group's channels and, unless bit 0x1 of the flags is set,
    /// copies of its members in order (bit 0x8 keeps their names free of the
    /// copy suffix; without bits 0x10 and 0x40 members that refuse to be
    /// copied are left out).
    QVGroup(const QVGroup& source, std::uint32_t copyFlags);
    /// Deletes its members.
    ~QVGroup() override;

    // --- Operations of the bases overridden, in slot order ---------------------------------------

    /// Icons by dimension type and precomposition at time zero.
    KWString getIconName() const override;
    KWString getIconNameBW() const override;
    std::uint32_t getIconID() const override;
    /// The scene node's step; when that gives nothing and the group has
    /// effects, the members active at the time are asked in order, with the
    /// times remapped into the group's time.
    std::int64_t scheduleTokens(const QVRenderParams& params, const QVTokenRequestList& requests,
                                FLFrameRequest& request, QVScheduleTokenList* tokens) override;
    std::int64_t hintTokensWillImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                     FLFrameRequest& request) override;
    /// Always 0 (no image).
    std::int64_t getTokensImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                FLFrameRequest& request) override;
    /// The scene node's step, then the members paired in list order (unless
    /// bit 0x1 of the flags).
    void copyLinkedIDs(const QVSceneNode& other, std::uint32_t copyFlags) override;
    void copyLinkedObjects(QVSceneNode* source, QVPasteList* list, bool makeCopies, std::uint32_t copyFlags) override;
    /// With the members flag: the members (those not marked not-saved) as
    /// complete node elements, then the element's body.
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool withMembers, bool flag3) override;
    /// Converts files of older format versions (apertures of 4.x files,
    /// the new fixed-resolution behaviour of files up to x.9).
    bool parseBegin(KWSerializerReadStream& stream) override;
    /// Re-applies the mode rules; apertures below 0 take the fixed size.
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// Recreates the members named by "group", "layer" and "scenenode".
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    using QVTransformNode::calcHashForState;
    using QVTransformNode::calcStaticHash;
    /// The node's own hash plus the 128-bit sum of the members' (the stream
    /// must be a hash stream: std::bad_cast otherwise).
    void calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited, bool withEffects) override;
    void calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params, QVObjectList& visited,
                          bool withEffects) override;
    bool areStaticHashesInvalid() override;
    bool allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t offered, std::uint32_t* allowed,
                   std::uint32_t* position, std::uint32_t value) override;
    bool performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t dragFlags,
                              std::uint32_t position, std::uint32_t value, std::uint32_t operation,
                              const CMTime& dropTime) override;
    bool isFreezable() override;
    /// Frozen, not switched to render live, and holding a freeze footage
    /// with image layers.
    bool hasValidFreezeFootage() override;
    void updateLinkedIDs(const std::map<std::uint32_t, std::uint32_t>& oldToNew) override;
    /// Fixed-size and aperture defaults from the scene's frame size while
    /// either fixed default is 0.
    void didAddToScene(QVScene* scene) override;
    QVSceneNode* hitCheck(const KWVector2<float>& point, const QVRenderState& state, const VxCamera* camera,
                          KWVector3<double>& hitPoint, std::uint32_t flags) override;
    /// Never hits: a rectangle selection never picks a group itself.
    bool hitCheck(const KWRect<double>& rect, const QVRenderState& state, const VxCamera* camera) override;
    bool canHaveDescendants() const override;
    /// At least one member.
    bool hasDescendants() const override;
    /// Masks, effects, behaviours and members together.
    std::uint32_t numberOfDescendants() const override;
    /// The layers-list row: masks, effects, shown behaviours, then members.
    QVObjectManipulator* getDescendantAtIndex(std::uint32_t index) override;
    /// Inserts after the anchor (at the front when it is null or no member),
    /// becomes the node's owner, registers it with the scene.
    void addDescendantAfter(QVSceneNode* node, QVSceneNode* anchor) override;
    /// Likewise before the anchor; at the end when it is null or no member.
    void addDescendantBefore(QVSceneNode* node, QVSceneNode* anchor) override;
    /// Takes the node out (it is not deleted) and unregisters it.
    void removeDescendant(QVSceneNode* node) override;
    /// False when an enabled member answers false.
    bool shouldWrapTexture() override;
    void getTransformMatrix(KWMatrix44Tmpl<double>* matrix, const QVRenderState& state) override;
    void getInvTransformMatrix(KWMatrix44Tmpl<double>* matrix, const QVRenderState& state) override;
    void getFlattenTransformMatrix(KWMatrix44Tmpl<double>* matrix, const QVRenderState& state) override;
    void getEyeMatrix(KWMatrix44Tmpl<double>* matrix, const QVRenderParams& params) override;
    void getInvEyeMatrix(KWMatrix44Tmpl<double>* matrix, const QVRenderParams& params) override;
    void getLocalVolume(KWBox<double>& box, const QVRenderState& state) override;
    void invTransformRay(KWRay3<double>& ray, const QVRenderState& state) override;
    /// 2D: true; 3D: flattened; 360: false.
    bool partitionsWorld() const override;

    // --- Element operations overridden (bounds, modes, lighting), in slot order ---------------------

    /// The element's form: the same rectangle as the pointer form below.
    void getOriginalBounds(KWRect<double>& rect, const QVRenderState& state) override;
    virtual void getOriginalBounds(KWRect<double>* rect, const QVRenderState& state);
    bool getProjectedBounds(KWRect<double>* rect, const KWMatrix44Tmpl<double>& matrix,
            const QVRenderState& state) override;
    bool getDocumentSpaceBoundary(KWBox<double>& box, const QVRenderState& state) override;
    void getImageBoundsWithEffectsAndCrop(KWRect<double>* rect, const QVRenderState& state) override;
    /// The effective blend mode: pass-through (34) reads as normal (0)
    /// while the group is forced to precompose.
    int getBlendMode(const CMTime& time) override;
    /// A group has a blend mode of its own unless it passes its members
    /// through (34): at the given time, after forced precomposition.
    bool hasBlendMode(const CMTime& time) override;
    /// Always for 2D; for 3D and 360 the flattened switch at time zero.
    bool isFlattened() const override;
    /// The dimension-type channel at time zero (0 2D, 1 3D, 2 360).
    int getDimensionType() const override;
    /// The effective blend mode is not pass-through.
    bool isPrecomposed(const CMTime& time) override;
    bool canReflect() override;
    bool canFourCorner() const override;
    bool canCrop() const override;
    /// Shows and hides the group's channels by its modes; whether anything
    /// changed.
    bool updateHiddenChannels(bool saveState) override;
    void getFourCornerPointsInObjectSpace(const QVRenderState& state, KWVector2<double>* bottomLeft,
                                          KWVector2<double>* bottomRight, KWVector2<double>* topRight,
                                          KWVector2<double>* topLeft) override;
    bool setLightChannels() override;
    bool isValidToLightOutside() override;
    bool isValidLightClipPlane() override;
    bool acceptsShapeMasks() override;
    bool restrictImageMaskToStencil() override;
    bool shouldDepthClip() override;
    /// 2 (a camera from the group's filmback) or 0 (the render's camera).
    int getPrecompCameraType(const QVRenderState& state) override;
    /// Aperture size when both apertures are non-zero, else the scene's
    /// frame size.
    KWVector2<double> getFilmback(const QVRenderState& state) override;
    bool producesDepth() override;
    virtual bool doesTransformFromLocalToScreenSpace();

    // --- Operations added, in slot order ------------------------------------------------------------

    /// Not when locked; else when an unlocked member is found; else only
    /// when empty.
    bool canDelete() const override;
    /// The member at position index; null past the end.
    virtual QVObjectManipulator* getMemberAtIndex(std::uint32_t index);
    /// A camera with the group's filmback and pixel aspect ratio when forced,
    /// flattened for the state or 360; otherwise null.
    virtual KWPtr<VxCamera> getProjectionCamera(const QVRenderState& state, bool force);
    virtual void getProjectionMatrix(KWMatrix44Tmpl<double>* matrix, const QVRenderState& state, bool force);
    virtual void getInvFlattenTransformMatrix(KWMatrix44Tmpl<double>* matrix, const QVRenderState& state);
    virtual std::uint32_t numberOfMembers() const;
    /// Disables cameras that the group's place does not allow.
    void sceneDidChange() override;
    /// One frame of the scene's settings; zero without a scene.
    CMTime getNaturalDuration() override;
    /// 2D: false; else not flattened.
    bool areEffectsAppliedInScreenSpace() override;

    // --- Members ------------------------------------------------------------------------------------

    /// Whether the node lies anywhere below the group (members, their masks
    /// and members).
    bool hasDescendant(const QVSceneNode* node) const;
    /// A locked member (or image element with a locked drop zone); with
    /// recursion a member group that answers true does so too.
    bool hasLockedDescendant(bool recursive) const;
    bool hasUnlockedDescendant(bool recursive) const;
    /// Appends the object identifiers of unlocked members (with recursion,
    /// also of unlocked members of member groups); `commonID`, when given,
    /// keeps its value only while every identifier equals it, else becomes 0.
    void getUnlockedDescendants(bool recursive, std::vector<std::uint32_t>& ids, std::uint32_t* commonID) const;
    /// Moves every member, first to last, right before the group in its
    /// owner (or among the scene's root nodes); with transform they keep
    /// their place in the world. Without owner and scene the members are
    /// destroyed.
    void ungroupDescendants(bool transform);
    bool is360Group() const;

    // --- Modes ---------------------------------------------------------------------------------------

    void setDimensionType(int type, bool notify);
    /// Chooses the dimension type of a new group (preference, owner, scene).
    void setToDefaultDimensionType(bool ignorePreference);
    void updateDimensionTypeChannel();
    void updateBlendModeFor360();
    void setIsFlattened(bool flattened);
    void setIsLayerOrder(bool layerOrder);
    /// 2D and 360: true; 3D: the layer-order switch at time zero.
    bool isLayerOrder() const;
    /// Flattened for a render state: as isFlattened, except that the
    /// state's isolated group counts as flattened only with enabled masks,
    /// crop or drop shadow.
    bool isFlattened(const QVRenderState& state) const;
    bool isChildOf3DGroup() const;
    bool isAtRootLevel() const;
    /// A 2D group at root level, or a 360 group while render360 is set.
    bool shouldLockToCamera(bool render360) const;
    bool updateRasterizationFlags();
    bool isForcedPrecompose(const CMTime& time, bool ignoreBlendMode);
    bool calcIsForcedPrecompose(const CMTime& time, bool ignoreBlendMode);
    bool lightingForcesPrecomp();
    bool shadowForcesPrecomp();
    void changeBlendModeToNormal();

    // --- Lights and cameras ---------------------------------------------------------------------------

    /// A member light active at the scene time, or a member group other than
    /// `excluded` that does not partition the world and contains one.
    bool containsActiveLights(const QVGroup* excluded) const;
    /// The same for lights that cast shadows.
    bool containsActiveShadowLights(const QVGroup* excluded) const;
    bool hasExternalLight() const;
    bool hasExternalShadow() const;
    /// 3D inside 3D groups up to a world-partitioning group or the root.
    bool isValidToLightInside() const;
    /// Disables member lights where lights are not allowed; whether one was.
    bool checkLights();
    void checkCameras();
    /// Warn, in a scene whose document has a window, that lights or cameras
    /// inside the group were switched off; nothing otherwise.
    void displayLightAlert();
    void displayCameraAlert();
    VxLightSet gatherWorldLights(const QVRenderState& state);
    VxLightSet returnGroupLights(const QVRenderState& state);
    VxLightSet returnExtendaLights(const QVRenderState& state);

    // --- Size, aperture, freeze -------------------------------------------------------------------------

    void setFixedSizeDefaults(std::uint32_t width, std::uint32_t height);
    void setAperture(int width, int height);
    /// Asks the scene to freeze the group (nothing when frozen, not freezable
    /// or in no scene).
    void freezeCallback();
    static void freezeCallbackStub(void* group);

    // --- Transform baking -------------------------------------------------------------------------------

    /// Rewrites the node's position, scale (not a camera's) and rotation from
    /// world space into the group's space, keyframe by keyframe.
    void transformToLocal(QVTransformNode* node);
    /// The same from the group's space into world space.
    void transformToGlobal(QVTransformNode* node);
    void computeLocalTranslation(QVChannelPosition3D& position, int axis, std::vector<double>& values,
                                 QVRenderState& state);
    void computeGlobalTranslation(QVChannelPosition3D& position, int axis, std::vector<double>& values,
                                  QVRenderState& state);
    void computeLocalScale(QVTransformNode* node, QVChannel& scaleAxis, int axis, std::vector<double>& values,
                           QVRenderState& state);
    void computeGlobalScale(QVTransformNode* node, QVChannel& scaleAxis, int axis, std::vector<double>& values,
                            QVRenderState& state);
    void computeLocalRotation(QVTransformNode* node, QVChannelRotation3D& rotation,
                              std::vector<QVGroupKeyframe>& records, QVRenderState& state, bool& changed);
    void computeGlobalRotation(QVTransformNode* node, QVChannelRotation3D& rotation,
                               std::vector<QVGroupKeyframe>& records, QVRenderState& state, bool& changed);
    /// Writes converted values back: the initial value of a channel without
    /// keyframes, else each keyframe's value (times kept).
    static void setKeypoints(QVChannel& axis, const std::vector<double>& values);
    /// Spline interpolation, then every record as keypoints of the three
    /// angle channels.
    static void setKeypoints(QVChannelRotation3D& rotation, const std::vector<QVGroupKeyframe>& records);

    // --- Channels ----------------------------------------------------------------------------------------

    QVChannelFolder& getMembersFolder() { return _membersFolder; }
    QVChannelEnumDimension& getDimensionTypeChannel() { return _dimensionType; }
    QVChannelBool& getFixedResolutionChannel() { return _fixedResolution; }
    QVChannelUint32& getFixedWidthChannel() { return _fixedWidth; }
    QVChannelUint32& getFixedHeightChannel() { return _fixedHeight; }
    QVChannelBool& getIsFlattenedChannel() { return _isFlattened; }
    QVChannelBool& getIsLayerOrderChannel() { return _isLayerOrder; }
    QVChannelButton& getFreezeActionChannel() { return _freezeAction; }
    QVChannelDouble& getApertureWidthChannel() { return _apertureWidth; }
    QVChannelDouble& getApertureHeightChannel() { return _apertureHeight; }
    QVChannelDouble& getVersionChannel() { return _version; }
    QVChannelDouble& getNewFixedResBehaviorChannel() { return _newFixedResBehavior; }

public:
    // --- Render graph --------------------------------------------------------------------------------
    //
    // A group shows its members directly in the renderer's scene (a renderer
    // group holding their geodes) or precomposes them into one image that it
    // shows like an element. Members see the lights the group's modes allow
    // and the effects that qualify for them; a 360 group turns its
    // equirectangular image into a view.

    /// Freeze footage, cached render, precomposed (or 360) image, or the
    /// members directly, in that order of precedence.
    void buildRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder, QVRenderGraphState& state) override;
    /// Adds a renderer group for the group, its members into it in list
    /// order (partitions around members with blend modes 25 and 26), then
    /// closes it.
    void makeRenderGraphOfElements(const QVRenderParams& params, VxGraphBuilder& builder, QVRenderGraphState& state,
                                   bool force) override;
    /// Adds a new renderer group for the group (layer order, 360, mirrored,
    /// reflection, transform and camera by the group's modes) and makes it
    /// the builder's current group.
    virtual void addGroupToGraphBuilder(VxGraphBuilder& builder, const QVRenderParams& params, bool force,
                                        bool nested);
    /// The owners first, then this group's renderer group, left open.
    void setupGraphBuilder(VxGraphBuilder& builder, const QVRenderParams& params) override;
    /// The precomposed image, under a fixed-size filter for fixed-resolution
    /// 2D groups (odd sizes rounded up to even ones).
    KWPtr<VxImageSource> makeRenderImageSource(const QVRenderParams& params, QVRenderGraphState& state,
                                               bool force) override;
    /// The element's projected image; for 2D and 3D groups the renderer's
    /// lights become the group's shadow lights.
    KWPtr<VxImageSource> makeProjectedImageSource(const QVRenderParams& params, QVRenderGraphState& state,
                                                  bool force) override;
    /// A 360 group's image re-oriented (360 output) or projected into the
    /// view; any other source unchanged.
    KWPtr<VxImageSource> addPostEffects(const QVRenderParams& params, const KWPtr<VxImageSource>& source) override;
    /// The transform relative to the parent without the flatten transform,
    /// times the render camera's matrix when the group locks to the camera.
    /// Without a render camera a locked group is not locked.
    void setVantrixTransform(VxSceneObject& object, const QVRenderParams& params) override;
    /// The element's lighting when the group partitions the world, may be
    /// lit from outside and is lit or shadowed; otherwise the geode unlit.
    void buildLighting(VxGeode& geode, const VxLightSet& lights, const QVRenderParams& params) override;
    /// A precomposed group whose camera type is 0, or a 360 group rendered
    /// into a flat view.
    bool doesTransformFromLocalToScreenSpace(const QVRenderParams& params) override;
    /// 1 as soon as an active member (last first) answers 1; else the last
    /// answer, 0 when none was asked.
    long eval(const QVRenderParams& params) override;
    /// The active elements of `nodes` asked from the top (the list's end) down; the
    /// first that answers 1 ends the walk. Members of a group, roots of a scene.
    static long evalFromTop(const QVSceneNodeList& nodes, const QVRenderParams& params);
    /// Each element member, last first.
    void reloadResources(RSContext* context) override;
    /// The box of the local volume around the current GL matrix: filled for
    /// picking, outlined otherwise. The matrix is not used.
    virtual void drawGeometry(bool filled, const QVRenderState& state, const KWMatrix44Tmpl<double>& matrix);
    using QVSceneNode::drawGeometry;

    /// The effects applied to each member (walked from the last effect: the
    /// active ones that qualify, up to the first active one that does not).
    virtual QVEffectList getEffectListForChildren(const CMTime& time);
    /// Whether any effect qualifies for the members.
    virtual bool appliesEffectToChildren(const CMTime& time);
    /// The effects applied to the group's own image: from the first effect
    /// (walking from the last) that does not qualify for the members.
    virtual QVEffectList getEffectListForGeodeAtTime(const CMTime& time);
    /// getEffectListForGeodeAtTime at time zero, in list order: the effects
    /// the element's render graph applies to the group's image.
    QVEffectList getEffectListForGeode() override;
    /// The effect can be applied to children at the time, the group is 3D
    /// and its blend mode (the raw one below version 4.0) is pass-through.
    bool shouldBeAppliedToChildrenAtTime(QVEffect* effect, const CMTime& time);
    /// Appends getEffectListForChildren to the state's passed-down effects.
    void addGeodeEffectsToState(QVRenderGraphState& state, const CMTime& time);
    /// Copies of the state's lights that are directional, point or spot
    /// lights casting shadows, in order.
    virtual VxLightSet buildShadowLights(const QVRenderGraphState& state);
    /// Blend modes whose members sit in partitions of their own (25, 26).
    static bool isIsolatingBlendMode(int blendMode) { return blendMode == 25 || blendMode == 26; }

private:
    /// The cached-render path: the group's image through a caching source.
    void buildCachedRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder, QVRenderGraphState& state);

    void finishConstruction();
    void insertMember(QVSceneNode* node, QVSceneNodeList::iterator at);
    /// Attaches a member read from a file at the end of the list.
    void attachReadMember(QVSceneNode* node, std::uint32_t id);
    bool mayHoldLights() const;
    bool isFixedSize2D() const;
    void fixedSize(std::uint32_t* width, std::uint32_t* height) const;
    bool forcedPrecompose(const CMTime& time, const QVChannelBase* excluded);
    bool containsLights(const QVGroup* excluded, bool shadowLightsOnly) const;
    void bakeNode(QVTransformNode* node, bool toLocal);

    QVChannelFolder _membersFolder;
    QVChannelEnumDimension _dimensionType;
    QVChannelBool _fixedResolution;
    QVChannelUint32 _fixedWidth;
    QVChannelUint32 _fixedHeight;
    QVChannelBool _isFlattened;
    QVChannelBool _isLayerOrder;
    QVChannelButton _freezeAction;
    QVChannelDouble _apertureWidth;
    QVChannelDouble _apertureHeight;
    QVChannelDouble _version;
    QVChannelDouble _newFixedResBehavior;
};

