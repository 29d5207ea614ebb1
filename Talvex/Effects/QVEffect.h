#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVImageNode.h>

#include <cstdint>

class KWBlendOptions;
class QVScene;
class QVSceneNode;
class QVVxFilter;
class VxAgent;
struct CMTime;

/// The base of every filter applied to a scene node: an editable object made
/// by an effect factory, and an image node in its node's effect chain. It
/// owns its root channel folder, which holds its identity (object ID and
/// name); `finishInitializing` finishes that folder.
///
/// The node that holds the effect sets its owner and its input: the last
/// effect of a node takes the node itself as input, every other effect the
/// effect after it.
class QV_EXPORT QVEffect : public QVObjectManipulator, public QVImageNode {
public:
    /// objectID 0 draws the next value of the global object-ID counter.
    QVEffect(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// With kQVCopyNewID in `copyFlags` the copy draws a new object ID, else
    /// it keeps the source's. The copy has no owner and no input. Version 5.0
    /// until set.
    QVEffect(const QVEffect& source, std::uint32_t copyFlags);
    ~QVEffect() override;

    QVChannelObjectRoot* getRootChannel() const override;
    /// The owner node, or null.
    QVSceneNode* getSceneNode() override;
    /// The scene of the owner node; null while the effect has no owner in a
    /// scene.
    QVManipulatorScene* getScene() const override;
    /// The owner node's scene as the scene class, or null.
    QVScene* getOwnerScene() const;

    QVSceneNode* getOwner() const { return _owner; }
    /// Makes `node` the owner. A node the effect was taken out of stays its
    /// owner until another takes it; that node forgets the effect then, and
    /// the effect forgets the node if the node dies first.
    void setOwner(QVSceneNode* node);
    /// Called by a dying node this effect was taken out of.
    void formerOwnerWillBeDestroyed(const QVSceneNode* node);
    QVImageNode* getInput() const { return _input; }
    void setInput(QVImageNode* input) { _input = input; }

    /// This effect.
    QVObjectManipulator* getObjectManipulator() override;
    /// This effect.
    QVImageNode* getImageNode() override;

    /// Node flag 0x1 of the owner (effects switched off) makes every effect of
    /// it inactive; otherwise as every object.
    bool isActiveAtTime(const CMTime& t, bool checkAncestors = false, bool checkSolo = false,
                        bool checkEnabled = true) const override;

    // --- Hooks the node calls (defaults do nothing) ----------------------------

    /// A newly added effect; the answer is not used. True here.
    virtual bool didAddToNode(QVSceneNode* node, bool flag);
    virtual void willRemove();
    /// False for a node without factory and for footage items, footage and
    /// audio layers, audio tracks (the master one too), cameras, lights, rigs
    /// and rig widgets (their kinds included); true otherwise.
    virtual bool canAddToSceneNode(QVSceneNode* node);
    virtual void didAddSceneNodeToScene(QVScene* scene);
    virtual void willRemoveSceneNodeFromScene(QVScene* scene);
    double getVersion() const { return _version; }
    virtual void setVersion(double version);

    // --- Project file: the "filter" element inside its node's ------------------

    /// Starts "filter" with the name, the ID, (not into hash streams) the
    /// factory's number in the file, and the version.
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    /// The root channel's content.
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override;
    /// Unless the effect is not saved, its factory; then its channels'.
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    /// Finishes the effect, then its root channel.
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// Every child goes to the root channel.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    /// Whether "pluginName" is written (false here).
    virtual bool saveInternalName();
    /// Whether the plug-in behind the effect is missing (false here); `name`,
    /// when given, receives the plug-in's identifier then.
    virtual bool isPluginMissing(KWString* name);

    /// One frame of the owner's scene; zero without one.
    CMTime getNaturalDuration() override;
    /// The effect's own state goes stale, then the owner's while its static
    /// hash is still valid.
    void dirty() override;
    /// The effect's body, plus the static hashes of the nodes it refers to
    /// that are not yet visited and of its input (the owner's without its
    /// effects when the input is the owner).
    void calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited) override;
    /// Whether the effect is active at the parameters' time, its channels'
    /// values then and its time offset, plus the state hashes of the nodes
    /// it refers to that are not yet visited and of its input (the owner's
    /// without its effects when the input is the owner).
    void calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                          QVObjectList& visited) override;
    /// For the root channel, the owner's answer; otherwise the default.
    std::uint32_t getSourceOperationMask(QVChannelBase* channel, bool allowLink) override;
    /// For the root channel, the effect itself (its serialiser, a reference
    /// to the root); for one of its parameters, the effect read through that
    /// channel. The caller owns the entry; null without a channel.
    QVPasteEntry* getPasteEntry(QVChannelBase* channel) override;
    /// One scene node of the effect's scene dropped onto the effect's row
    /// (position 1) is taken as a link into the first node reference below
    /// the root that can hold it. Other drops onto the root or below it: an
    /// effect is refused, and for positions 1 and 3 the owner decides.
    bool allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t allowedOps, std::uint32_t* outOp,
                   std::uint32_t* position, std::uint32_t count) override;
    /// For the root or a channel below it, the owner's answer; else false.
    bool prepareForDragOperation(QVPasteList* list, QVChannelBase* target, std::uint32_t operation,
                                 std::uint32_t flags) override;
    /// The node dropped onto the effect's row fills the reference (one undo
    /// step, notification 8); other drops onto the root or below it go to
    /// the owner unchanged.
    bool performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t op,
                              std::uint32_t position, std::uint32_t count, std::uint32_t flags,
                              const CMTime& t) override;
    /// For the root channel, the owner deletes the effect; otherwise false.
    bool deleteThis(QVChannelBase* channel) override;
    /// Records the effect's change (kind: QVUndoKind) as one undo step in
    /// its scene's document.
    void addToUndo(const KWString& name, int kind) override;

    // --- Selection: root flag 0x1 ------------------------------------------------------

    /// Clears 0x1 and the last-selected flag 0x10000000.
    void deselect() override;
    /// The owner's root channel is selected, or the owner answers true; false
    /// without owner.
    bool isAnyParentSelected() const override;

    // --- Rendering: the image node's answers and the hooks of the render graph ---------
    // Defaults of an effect that draws nothing of its own; concrete filters
    // override the hooks that produce pixels.

    /// The input's bounds; without input width and height −1 (the origin is
    /// left alone).
    void getBounds(KWRect<double>* rect, const QVRenderState& state) override;
    /// The input's dimensions; 0 by 0 without input.
    void getDimensions(float* width, float* height, const QVRenderState& state) override;
    /// The input's resolution; 1 by 1 without input.
    void getResolution(double& x, double& y) override;
    /// The input's answer; false without input.
    bool areEffectsAppliedInScreenSpace() override;
    /// Whether the element draws its bounds for this effect: true.
    virtual bool shouldDrawOSCBounds();
    /// 2 here (plug-in filters: 0); the answer is not used.
    virtual int process(const QVRenderParams& params);
    /// The effect's image-graph node over `input` at `time`: empty here.
    virtual NBRef<NBNode> getNimbrel(VxAgent& agent, KWPtr<VxImageSource> input, const CMTime& time,
                                     QVRenderParams& params);
    /// Whether the plug-in behind the effect can be reached: true.
    virtual bool isConnectionValid();
    /// The owner, read-only.
    const QVSceneNode* getSceneNodeConst() const { return _owner; }
    /// Whether the effect works on screen-space pixels: false.
    virtual bool doesTransformFromLocalToScreenSpace();
    /// A new renderer filter of the effect for the parameters: empty here.
    virtual KWPtr<QVVxFilter> createNewVantrixNode(const QVRenderParams& params);
    /// Whether each output pixel depends on its input pixel alone: false.
    virtual bool isPixelIndependent(const CMTime& t);
    /// Whether the output does not depend on where the input lies: false.
    virtual bool isPositionIndependent(const CMTime& t);
    /// Whether the effect never looks at other times: true.
    virtual bool isTimeIndependent();
    /// Whether the effect renders above full scale: false.
    virtual bool doesSupportLargeRenderScale(const CMTime& t);
    /// The blend options the effect imposes on its node: none here.
    virtual KWPtr<KWBlendOptions> getBlendOptions(const QVRenderParams& params);
    /// Whether a group may push the effect down to its members: position
    /// independent at `t` and time independent.
    virtual bool canBeAppliedToChildren(const CMTime& t);

    /// The owner's scene's working colour space (the default one without).
    KWColorSpaceHandle getWorkingColorSpace() const override;
    /// The owner's scene's blending gamma (the default one without).
    double getBlendingGamma() const override;

private:
    QVChannelObjectRoot _rootChannel;
    QVSceneNode* _owner = nullptr;
    QVImageNode* _input = nullptr;
    double _version = 5.0;
};
