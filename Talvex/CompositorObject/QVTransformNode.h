#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVConstantValues.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <kernwell/KernwellFwd.h>
#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale3D.h>
#include <paramlink/QVChannelShear.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class QVElement;
class QVObjectSimulator;
class QVRenderParams;
class QVRenderState;
class VxCamera;
template <class T> class KWBox;

/// A scene node placed in space (elements, groups, cameras, lights): the
/// transform channels (position, rotation, scale, shear, anchor point and the
/// hidden velocities of simulation), a pixel aspect ratio, and the matrices
/// that map its local space into its parent's, the world's and a camera's.
class QV_EXPORT QVTransformNode : public QVSceneNode {
public:
    QVTransformNode(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVTransformNode(const QVTransformNode& source, std::uint32_t copyFlags);
    ~QVTransformNode() override;

    // --- Scene-node operations overridden -------------------------------------------------

    QVSceneNode& operator=(const QVSceneNode& other) override;
    void setOwner(QVSceneNode* owner) override;
    void bake() override;
    bool isAffectedByBehaviors() override;
    bool isAffectedByBakeableBehaviors() override;
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    void calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited) override;
    void calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                          QVObjectList& visited) override;
    void calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited, bool withEffects) override;
    void calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params, QVObjectList& visited,
                          bool withEffects) override;
    void didAddToScene(QVScene* scene) override;
    /// A copy made to stand on its own (a new node from its class's
    /// prototype) gives its built-in behaviour a built-in ID of its own.
    void didCreateCopyForCopyOnWrite() override;
    QVSceneNode* hitCheck(const KWVector2<float>& point, const QVRenderState& state, const VxCamera* camera,
                          KWVector3<double>& hitPoint, std::uint32_t flags) override;
    bool hitCheck(const KWRect<double>& rect, const QVRenderState& state, const VxCamera* camera) override;

    // --- Virtual operations added, in slot order ------------------------------------------------

    virtual void copyAtTime(QVSceneNode* source, const CMTime& time);
    virtual void transform(double* x, double* y, const QVRenderState& state);
    virtual void invTransform(double* x, double* y, const QVRenderState& state);
    virtual void transform(double* x, double* y, double* z, const QVRenderState& state);
    virtual void transform(KWVector3<double>& point, const QVRenderState& state);
    virtual void invTransform(double* x, double* y, double* z, const QVRenderState& state);
    virtual void invTransform(KWVector3<double>& point, const QVRenderState& state);
    virtual void getTransformMatrix(KWMatrix44Tmpl<double>* matrix, const QVRenderState& state);
    virtual void getInvTransformMatrix(KWMatrix44Tmpl<double>* matrix, const QVRenderState& state);
    /// Identity here.
    virtual void getFlattenTransformMatrix(KWMatrix44Tmpl<double>* matrix, const QVRenderState& state);
    /// Identity here.
    virtual void getFourCornerMatrix(KWMatrix44Tmpl<double>* matrix, const QVRenderState& state);
    virtual void getEyeMatrix(KWMatrix44Tmpl<double>* matrix, const QVRenderParams& params);
    virtual void getInvEyeMatrix(KWMatrix44Tmpl<double>* matrix, const QVRenderParams& params);
    virtual void getFaceProjectionMatrix(KWMatrix44Tmpl<double>* matrix, const QVRenderParams& params);
    virtual void getScale(double* x, double* y, double* z, const QVRenderState& state, bool cumulative);
    virtual void getScale(KWVector3<double>& scale, const QVRenderState& state, bool cumulative);
    virtual double getPixelAspectRatio() const;
    virtual void setDefaultTranslation(double x, double y, double z);
    virtual void setPixelAspectRatio(double ratio);
    virtual KWVector3<double> computeSpin(const CMTime& time);
    /// Leaves the box unchanged here.
    virtual void getLocalVolume(KWBox<double>& box, const QVRenderState& state);
    virtual bool projectPointToObject(const VxCamera* camera, double* x, double* y, double* z,
                                      const QVRenderState& state, KWMatrix44Tmpl<double>* matrix);
    virtual KWVector3<double> calcTranslationRelativeToCamera(const KWVector3<double>& a, const KWVector3<double>& b,
                                                              const VxCamera* camera, const QVRenderState& state);
    virtual KWRay3<double> computeRay(const KWVector3<double>& filmPoint, const VxCamera* camera,
                                      const QVRenderState& state, KWMatrix44Tmpl<double>* ownMatrix);
    virtual void invTransformRay(KWRay3<double>& ray, const QVRenderState& state);
    virtual void setInitialTransform(const VxCamera* camera, const KWVector2<double>& point,
                                     const QVTransformNode* parent, const QVRenderState& state);
    virtual void clipOutline(const VxCamera* camera, const QVRenderState& state, const KWVector2<double>* points,
                             int count, KWVector2<double>* segments, std::vector<bool>& visible);
    virtual void clipPoints(const VxCamera* camera, const QVRenderState& state,
                            const std::vector<KWVector3<double>>& points, std::vector<bool>& visible);
    /// False here.
    virtual bool partitionsWorld() const;
    QVChannelBase* getChannelFromRefAndVersion(QVChannelRef* ref, double version) override;

    // --- Accessors (channel values at a time) ----------------------------------------------------

    void getTranslation(double* x, double* y, const CMTime& time) const;
    void getTranslation(double* x, double* y, double* z, const CMTime& time) const;
    void getTranslation(KWVector3<double>* translation, const CMTime& time) const;
    void setTranslation(double x, double y, const CMTime& time);
    void setTranslation(double x, double y, double z, const CMTime& time);
    void offsetTranslation(double dx, double dy, const CMTime& time);
    void offsetTranslation(double dx, double dy, double dz, const CMTime& time, bool allKeyframes);
    double getRotation(const CMTime& time) const;
    void getRotation(KWVector3<double>* rotation, const CMTime& time) const;
    double getRotationX(const CMTime& time) const;
    double getRotationY(const CMTime& time) const;
    double getRotationZ(const CMTime& time) const;
    void setRotation(double z, const CMTime& time);
    void setRotation(double x, double y, double z, const CMTime& time);
    void setRotation(const KWVector3<double>& rotation, const CMTime& time);
    void setRotationX(double x, const CMTime& time);
    void setRotationY(double y, const CMTime& time);
    void setRotationZ(double z, const CMTime& time);
    void getShear(double* x, double* y, const CMTime& time) const;
    void setShear(double x, double y, const CMTime& time);
    void getPivot(double* x, double* y, double* z, const CMTime& time) const;
    void getPivot(KWVector3<double>* pivot, const CMTime& time) const;
    void setPivot(double x, double y, double z, const CMTime& time);
    void setScale(double x, double y, double z, const CMTime& time);
    double getParentPixelAspectRatio(const QVRenderState& state) const;
    bool hasScaleKeyframes() const;
    bool hasTranslationKeyframes() const;
    void setTranslationKeyframesFromScale();
    bool isInsideFlattenedGroup() const;
    bool isInRootWorld() const;
    bool isInSameWorld(const QVTransformNode* other) const;
    void hideOrShowChannelsBasedOnOwner(QVSceneNode* owner);
    /// Walking the behaviours from last to first, the simulator of the first
    /// motion-to-forces behaviour that has one; null when none has.
    QVObjectSimulator* getObjectSimulator();
    std::uint32_t getIgnoreBehaviorsBeforeID() const { return _ignoreBehaviorsBeforeID; }

    // --- The transform channels ------------------------------------------------------------------

    /// The "Motion" folder (ID 100) under the properties folder that holds
    /// the channels below.
    QVChannelFolder& getTransformFolder() { return _transformFolder; }
    QVChannelPosition3D& getPositionChannel() { return _position; }
    QVChannelRotation3D& getRotationChannel() { return _rotation; }
    QVChannelPosition3D& getVelocityChannel() { return _velocity; }
    QVChannel3D& getRotationalVelocityChannel() { return _rotationalVelocity; }
    QVChannelScale3D& getScaleChannel() { return _scale; }
    QVChannelShear& getShearChannel() { return _shear; }
    QVChannelPosition3D& getAnchorPointChannel() { return _anchorPoint; }

    // --- Geometry (not virtual) -----------------------------------------------------------------

    /// Asks for the memory that getTransformMatrix reads, one level per
    /// stage (a hint for loops over many nodes, changing nothing): 0 the
    /// node and its kept constant matrix; 1 and 2, while no matrix is kept
    /// for `generation` (QVChannel::valueGeneration), the transform channels
    /// and their curves (QVChannel::prefetchEvaluation).
    void prefetchTransformReads(int stage, std::uint64_t generation) const;

    bool getCommonAncestorTransforms(QVTransformNode* other, const QVRenderState& state,
                                     KWMatrix44Tmpl<double>* toAncestor, KWMatrix44Tmpl<double>* fromAncestor);
    KWVector3<double> projectPointToLocalFromObject(QVElement* object, const KWVector3<double>& point,
                                                    const QVRenderState& state);

private:
    /// The local matrix of the node at the state's time (masked, with the
    /// pixel-aspect stretch); a receives the stretch factor. With readAll
    /// every channel is read whatever the mask.
    KWMatrix44Tmpl<double> localMatrix(const QVRenderState& state, bool readAll, double* a);
    /// The pixel aspect ratio the node's local matrix is stretched by: the
    /// parent's, the scene's or the node's own; 1 for 0.
    double stretchAspect() const;
    /// The channels the local matrix reads: position, rotation, scale,
    /// shear and anchor, by component.
    std::array<const QVChannel*, 14> transformChannels() const;
    /// Whether the transform channels hold no keys and no curve nodes.
    bool transformChannelsConstant() const;

    QVChannelFolder _transformFolder;
    QVChannelPosition3D _position;
    QVChannelRotation3D _rotation;
    QVChannelPosition3D _velocity;
    QVChannel3D _rotationalVelocity;
    QVChannelScale3D _scale;
    QVChannelShear _shear;
    QVChannelPosition3D _anchorPoint;
    // The unmasked local matrix of constant transform channels: the stretch
    // and own pixel aspect ratios it was built with, then its 16 entries.
    QVConstantValues<18> _constantLocal;

protected:
    /// The copy, for a class whose member channels with the `ownCount` IDs at
    /// `ownIDs` take the places of the properties folder's copies of them
    /// (see the scene node's copy).
    QVTransformNode(const QVTransformNode& source, std::uint32_t copyFlags, const std::uint32_t* ownIDs,
                    std::size_t ownCount);

    double _pixelAspectRatio = 0.0;
    std::uint32_t _ignoreBehaviorsBeforeID = 0;

private:
    /// Adds the built-in motion-to-forces behaviour when an application
    /// with its factory is running.
    void addBuiltInBehavior();
    /// The single rotation angle of old files; kept hidden, read as the Z
    /// rotation.
    QVChannelAngle _legacyRotation;
};
