#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneIterator.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWSpinLock.h>
#include <kernwell/KernwellFwd.h>
#include <paramlink/QVChannelFolder.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

struct FLFrameRequest;
class QVBehavior;
class QVChannel;
class QVChanSceneNodeRef;
class QVEffect;
class QVMaterialBase;
class QVOnScreenControlComponent;
class QVUIComponents;
class QVRenderParams;
class QVRenderState;
class QVSimulatedSystem;
class QVStyle;
class QVTextInfoDelegate;
class RBPrerollSync;
class RBScheduleToken;
class VxCamera;

/// Node flag word of a scene node.
enum : std::uint32_t {
    kQVSceneNodeEffectsOff = 0x1,
    kQVSceneNodeBehaviorsOff = 0x2,
    kQVSceneNodeMasksOff = 0x4,
    kQVSceneNodeIsMask = 0x8,
    /// A frozen node that renders live instead of from its frozen footage.
    kQVSceneNodeFrozenRendersLive = 0x10,
    /// Set while the node's body is written during a save; never stored.
    kQVSceneNodeWritten = 0x10000,
};

/// Fold flags of a scene node's root channel.
enum : std::uint32_t {
    kQVSceneNodeFoldSelected = 0x2000,
    kQVSceneNodeFoldLinked = 0x4000,
    kQVSceneNodeFoldFrozen = 0x8000,
};

/// The IDs of the five folders under a scene node's root channel.
enum : std::uint32_t {
    kQVSceneNodePropertiesFolderID = 1,
    kQVSceneNodeObjectFolderID = 2,
    kQVSceneNodeEffectsFolderID = 3,
    kQVSceneNodeBehaviorsFolderID = 4,
    kQVSceneNodeStylesFolderID = 5,
};

/// One frame to show and the media times it needs (token scheduling).
using QVTokenRequest = std::pair<CMTime, std::vector<CMTime>>;
using QVTokenRequestList = std::vector<QVTokenRequest>;
using QVScheduleTokenList = std::vector<RBScheduleToken*>;

/// The base of every node of a scene tree (layers, groups, elements, footage,
/// audio, masks, cameras, lights, rigs, the project node): an editable object
/// made by a scene-node factory that owns its channels (a root channel with
/// five folders: properties 1, object 2, effects 3, behaviours 4, styles 5),
/// its effects and behaviours, knows its parent and its scene, and carries a
/// flag word, a version, the IDs of its linked nodes and a copy generation.
///
/// Every node remembers its position in the list that holds it (the scene's
/// root list, a group's descendants or an element's masks), written when it
/// is inserted, so that walks only read the tree.
class QV_EXPORT QVSceneNode : public QVObjectManipulator {
public:
    /// Builds a node; objectID 0 takes the next value of the object-ID
    /// counter.
    QVSceneNode(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// The copy every factory's createCopy makes: copies of the root channel
    /// and folders, no effects or behaviours yet (cloneBehaviorsEffects adds
    /// them), no parent or scene. kQVCopyNewID in copyFlags takes a new ID.
    QVSceneNode(const QVSceneNode& source, std::uint32_t copyFlags);
    ~QVSceneNode() override;

    // --- 2. Assignment, evaluation and media ---------------------------------------------

    virtual QVSceneNode& operator=(const QVSceneNode& other);
    void finishInitializing() override;
    /// 0 here; 1 stops the scene's evaluation.
    virtual long eval(const QVRenderParams& params);
    virtual std::int64_t openMedia();
    virtual std::int64_t prerollBegin(const QVRenderParams& params, FLFrameRequest& request, double rate,
                                      RBPrerollSync* sync);
    virtual std::int64_t prerollEnd(const QVRenderParams& params, FLFrameRequest& request);
    virtual std::int64_t setRate(const QVRenderParams& params, FLFrameRequest& request, double rate);
    virtual std::int64_t scheduleTokens(const QVRenderParams& params, const QVTokenRequestList& requests,
                                        FLFrameRequest& request, QVScheduleTokenList* tokens);
    virtual std::int64_t hintTokensWillImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                             FLFrameRequest& request);
    virtual std::int64_t getTokensImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                        FLFrameRequest& request);
    virtual void pruneTokensAtTime(const CMTime& time, const char* reason);
    virtual void pruneTokensExceptAtTime(const CMTime& time, const char* reason);
    virtual void pruneAllTokens(const char* reason);
    virtual std::int64_t remapTokens(std::vector<CMTime>& times);
    virtual void drawGeometry(const QVRenderParams& params);

    // --- 3. Copies, scene and ownership ------------------------------------------------------

    virtual void cloneBehaviorsEffects(const QVSceneNode& source, std::uint32_t copyFlags);
    virtual void copyLinkedIDs(const QVSceneNode& other, std::uint32_t copyFlags);
    virtual void copyLinkedObjects(QVSceneNode* source, QVPasteList* list, bool makeCopies, std::uint32_t copyFlags);
    virtual void updateLinkedObjects();
    virtual bool behaviorChangedState(QVBehavior* behavior);
    virtual bool is3D() const;
    virtual QVTextInfoDelegate* getTextInfoDelegate();
    /// Sets the parent only.
    virtual void setOwner(QVSceneNode* owner);
    /// getSuccessor.
    virtual QVSceneNode* getInput();
    QVScene* getScene() const override;
    /// Sets the scene of the node, its masks and its descendants.
    virtual void setScene(QVScene* scene);
    virtual double channelValueWillBeSet(QVChannel* channel, const CMTime& time, double value);
    virtual void bake();
    virtual void bakeChannels(const KWTimeRange& range, const CMTime& frameDuration);
    virtual QVMaterialBase* getMaterial();
    /// The node's material with that identifier, or null: here getMaterial
    /// when its identifier matches; nodes with several materials (text
    /// layers, through their styles) search them all.
    virtual QVMaterialBase* getMaterial(std::uint32_t materialID) const;

    // --- 4. Effects, behaviours and styles ----------------------------------------------------

    virtual bool addEffect(QVEffect* effect, QVEffect* after);
    virtual bool insertEffectBefore(QVEffect* effect, QVEffect* before);
    virtual bool insertEffectAfter(QVEffect* effect, QVEffect* after);
    virtual void addBehavior(QVBehavior* behavior, QVBehavior* after);
    virtual void removeBehavior(QVBehavior* behavior);
    /// Does nothing (styles are held by shared pointer).
    virtual void addStyle(QVStyle* style);
    virtual void addStyle(const std::shared_ptr<QVStyle>& style);
    virtual void removeStyle(const std::shared_ptr<QVStyle>& style);
    virtual bool isAffectedByBehaviors();
    virtual bool isAffectedByBakeableBehaviors();
    virtual bool hasEnabledEffects();
    virtual bool canHaveEffects();
    virtual bool canHaveBehaviors();

    /// Inserts after `after` (at the front without one); true when the
    /// effect had no scene before.
    bool _internalInsertEffectAfter(QVEffect* effect, QVEffect* after, bool flag);
    /// Unlinks an effect (the caller deletes it).
    void removeEffect(QVEffect* effect);
    QVEffect* getEffect(QVChannelFolder* folder);
    QVEffect* getEffect(std::uint32_t id);
    /// Re-chains the effects' inputs: the last effect takes the node, every
    /// other the effect after it.
    void _sequenceEffectInputs();
    void insertBehaviorBefore(QVBehavior* behavior, QVBehavior* before);
    void insertBehaviorAfter(QVBehavior* behavior, QVBehavior* after);
    QVBehavior* getBehavior(std::uint32_t id);
    int getNumVisibleBehaviors();

    QVEffectList& getEffects() { return _effects; }
    const QVEffectList& getEffects() const { return _effects; }
    QVBehaviorList& getBehaviors() { return _behaviors; }
    const QVBehaviorList& getBehaviors() const { return _behaviors; }
    const std::vector<std::shared_ptr<QVStyle>>& getStyles() const { return _styles; }

    // --- 5. File element and hashes -----------------------------------------------------------

    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    virtual bool saveInternalName();
    /// Writes, first in the body and inside its scope, the descriptions of
    /// parameters a plug-in adds at run time, ahead of the channel content
    /// that holds their values. Nothing for a node without such parameters.
    virtual void writeDynamicParamsInBody(KWSerializerWriteStream& stream);
    /// Writes, inside the header's scope after "factoryID", the attributes
    /// that name the plug-in a node is made from. Nothing for other nodes.
    virtual void writePluginAttributes(KWSerializerWriteStream& stream);
    void dirty() override;
    void invalidateStaticHash() override;
    void calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited) override;
    void calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                          QVObjectList& visited) override;
    virtual void calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited, bool withEffects);
    virtual void calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                  QVObjectList& visited, bool withEffects);
    bool areStaticHashesInvalid() override;
    /// The static hash without the effects, kept until the next
    /// invalidation; render threads ask for it while the main thread
    /// invalidates it.
    KWHash128 getStaticHashWithoutEffects(KWSerializerWriteStream& stream, QVObjectList& visited);
    KWHash128 getHashForStateWithoutEffects(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                            QVObjectList& visited);

    // --- 6. Drag and drop, undo, structure -------------------------------------------------------

    std::uint32_t getSourceOperationMask(QVChannelBase* channel, bool flag) override;
    QVPasteEntry* getPasteEntry(QVChannelBase* channel) override;
    bool allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t allowed, std::uint32_t* operation,
                   std::uint32_t* position, std::uint32_t itemCount) override;
    bool prepareForDragOperation(QVPasteList* list, QVChannelBase* target, std::uint32_t a,
                                 std::uint32_t b) override;
    bool performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t op1, std::uint32_t op2,
                              std::uint32_t op3, std::uint32_t flags, const CMTime& t) override;
    virtual bool allowReplace();
    void addToUndo(const KWString& name, int kind) override;
    bool deleteThis(QVChannelBase* channel) override;
    bool copy(QVChannelBase* channel) override;
    bool paste(QVChannelBase* channel) override;
    bool rename(QVChannelBase* channel, KWString* name) override;
    QVChannelSceneNode* getRootChannel() const override;
    QVSceneNode* getSceneNode() override;
    virtual const QVSceneNode* getSceneNodeConst() const;
    QVFactoryBase* getFactoryBase() override;
    virtual const QVFactoryBase* getFactoryBaseConst() const;

    // --- 7. Selection, solo, links, locks and freeze ------------------------------------------------

    bool isSelected() const override;
    void select() override;
    void deselect() override;
    bool isAnyParentSelected() const override;
    virtual bool getSolo() const;
    virtual void setSolo(bool on);
    virtual bool canIsolateInViewer();
    virtual bool isLinkable();
    virtual bool isLinked();
    virtual void link();
    virtual void unlink();
    void lock() override;
    void unlock() override;
    virtual bool canBeExported();
    virtual bool isFreezable();
    virtual bool isFrozen() const;
    virtual void freeze();
    virtual void unfreeze();
    void deselectEffectsAndBehaviors();

    // --- 8. Identifiers and scene hooks ----------------------------------------------------------------

    void renumberIDs(std::map<std::uint32_t, std::uint32_t>& oldToNew, bool flag) override;
    void updateReferenceIDs(const std::map<std::uint32_t, std::uint32_t>& oldToNew) override;
    virtual void updateLinkedIDs(const std::map<std::uint32_t, std::uint32_t>& oldToNew);
    void didFinishLoadingIntoScene() override;
    void didFinishLoadingIntoPlexaEffect() override;
    virtual void didAddToScene(QVScene* scene);
    virtual void willRemoveFromScene(QVScene* scene);
    virtual void didUndoDeleteOfObject(QVObjectManipulator* object);
    virtual void willDeleteChannel(QVChannelBase* channel);
    virtual void didUndoDeleteChannel(QVChannelBase* channel);
    virtual void didUndoLastChange();
    /// Takes the state an undo step kept (a copy made for the undo) in
    /// place of its own: an assignment, unless the kind keeps more.
    virtual void restoreStateForUndo(const QVSceneNode& saved) { *this = saved; }
    virtual void didChangeDisplayAspectRatio();
    virtual void didCreateCopyForCopyOnWrite();
    virtual void willDeleteFromScene(QVScene* scene);
    /// Collects the onscreen-control components of the node (own: of its
    /// factory and super factories, the most general first), of its
    /// behaviours and of its effects (each of their own factory first; with
    /// selectedOnly, of the selected ones only). The node's own are checked
    /// against its root channel only when list was empty on entry; each
    /// behaviour is then told isRebuildUIChannel and each effect dirtied.
    /// registry: the process's when null.
    virtual void getOnScreenControls(std::vector<QVOnScreenControlComponent*>& list, bool own, bool behaviors,
                                     bool effects, bool selectedOnly, const QVUIComponents* registry = nullptr);

    // --- 9. Hit checks and descendants ----------------------------------------------------------------

    /// No hit here.
    virtual QVSceneNode* hitCheck(const KWVector2<float>& point, const QVRenderState& state, const VxCamera* camera,
                                  KWVector3<double>& hitPoint, std::uint32_t flags);
    virtual bool hitCheck(const KWRect<double>& rect, const QVRenderState& state, const VxCamera* camera);
    virtual bool canHaveDescendants() const;
    virtual bool hasDescendants() const;
    virtual std::uint32_t numberOfDescendants() const;
    /// The layers-list row under the node: effects first (list order), then
    /// the behaviours that are not hidden; null past the end.
    virtual QVObjectManipulator* getDescendantAtIndex(std::uint32_t index);
    virtual void addDescendantAfter(QVSceneNode* node, QVSceneNode* sibling);
    virtual void addDescendantBefore(QVSceneNode* node, QVSceneNode* sibling);
    virtual void removeDescendant(QVSceneNode* node);
    virtual bool isSimulationGroup();
    virtual QVSimulatedSystem* getSimulatedSystem();
    virtual QVSceneNodeList::iterator begin_descendants();
    virtual QVSceneNodeList::iterator end_descendants();

    // --- 10. Masks ----------------------------------------------------------------------------------------

    /// Sets node flag 0x8 and clears channel flag 0x80000 on the root.
    virtual void setIsMask();
    /// Clears node flag 0x8 and sets channel flag 0x80000 on the root.
    virtual void clearIsMask();
    virtual bool hasMasks() const;
    virtual bool shouldWrapTexture();
    virtual std::uint32_t numberOfMasks() const;
    virtual void addMaskAfter(QVSceneNode* mask, QVSceneNode* reference);
    virtual void addMaskBefore(QVSceneNode* mask, QVSceneNode* reference);
    virtual void removeMask(QVSceneNode* mask);
    virtual QVSceneNodeList::iterator masks_begin();
    virtual QVSceneNodeList::iterator masks_end();

    // --- 11. Time, version, content ---------------------------------------------------------------------------

    virtual void setTimeOffset(const CMTime& offset, bool noAnnounce = false);
    virtual KWTimeRange getTimeExtent() const;
    virtual void setTimeExtent(const KWTimeRange& extent, bool noAnnounce = false);
    virtual CMTime globalToLocalTime(const CMTime& t) const;
    virtual CMTime localToGlobalTime(const CMTime& t) const;
    virtual double getVersion() const;
    virtual void setVersion(double version);
    virtual void localizeContent();
    /// Makes the node the default title of scene (editable text layers do;
    /// other nodes do nothing).
    virtual void setupDefaultTitleTextLayout(QVScene* scene);
    /// Names the material at index of the node's material list; notify
    /// records the change for undo, onlyUnnamed spares what the user named.
    /// Nodes without materials do nothing.
    virtual void setNameOfMaterialAtIndex(const KWString& name, std::uint32_t index, bool notify, bool onlyUnnamed);

    // --- Tree (not virtual) ----------------------------------------------------------------------------------

    QVSceneNode* getParent() const { return _parent; }
    /// Asks for the memory of the node's parent and scene links (a hint
    /// for loops over many nodes).
    void prefetchLinks() const { __builtin_prefetch(&_parent); }
    /// Leaves the parent (removeMask or removeDescendant) or the scene's root
    /// list, then drops the scene.
    void removeFromParent();
    QVSceneNode* getSuccessor();
    QVSceneNode* getPredecessor();
    QVSceneNode* getRootAncestor();
    QVSceneNode* getCommonAncestor(QVSceneNode* other, bool fromParents);
    bool isDescendantOf(const QVSceneNode* other) const;
    bool isDescendantOf360Group() const;

    using iterator = QVObject::iterator_t<QVSceneNode>;
    using reverse_iterator = QVObject::iterator_t<QVSceneNode, true>;
    using sel_iterator = QVObject::iterator_t<QVSceneNode, false, QVObject::selectedValidator>;
    using reverse_sel_iterator = QVObject::iterator_t<QVSceneNode, true, QVObject::selectedValidator>;
    /// Walks over the node's descendants (and down through theirs), in the
    /// scene's orders; a node without descendants gives empty ranges.
    iterator begin() { return iterator(QVObject::startOf(_descendants, this)); }
    iterator end() { return iterator(QVObject::endOf(_descendants, this)); }
    reverse_iterator rbegin() { return reverse_iterator::last(QVObject::endOf(_descendants, this)); }
    reverse_iterator rend() { return reverse_iterator(QVObject::endOf(_descendants, this)); }
    sel_iterator begin_sel() { return sel_iterator(QVObject::startOf(_descendants, this)); }
    sel_iterator end_sel() { return sel_iterator(QVObject::endOf(_descendants, this)); }
    reverse_sel_iterator rbegin_sel() { return reverse_sel_iterator::last(QVObject::endOf(_descendants, this)); }
    reverse_sel_iterator rend_sel() { return reverse_sel_iterator(QVObject::endOf(_descendants, this)); }
    template <class T>
    QVObject::iterator_t<T> begin_t()
    {
        return QVObject::iterator_t<T>(QVObject::startOf(_descendants, this));
    }
    template <class T>
    QVObject::iterator_t<T> end_t()
    {
        return QVObject::iterator_t<T>(QVObject::endOf(_descendants, this));
    }

    // --- State (not virtual) ------------------------------------------------------------------------------------

    std::uint32_t getFlags() const { return _flags.load(std::memory_order_relaxed); }
    void setFlags(std::uint32_t flags) { _flags.store(flags, std::memory_order_relaxed); }
    bool testNodeFlag(std::uint32_t bits) const { return (getFlags() & bits) != 0; }
    bool isMask() const { return (getFlags() & kQVSceneNodeIsMask) != 0; }
    std::int32_t getCopyGeneration() const { return _copyGeneration; }
    KWColorSpaceHandle getWorkingColorSpace() const;
    double getBlendingGamma() const;
    double getScenePixelAspectRatio() const;

    QVChannelFolder& getPropertiesFolder() { return _propertiesFolder; }
    QVChannelFolder& getObjectFolder() { return _objectFolder; }
    QVChannelFolder& getEffectsFolder() { return _effectsFolder; }
    QVChannelFolder& getBehaviorsFolder() { return _behaviorsFolder; }
    QVChannelFolder& getStylesFolder() { return _stylesFolder; }

    // --- Linked objects ----------------------------------------------------------------------------------------

    void addLinkedID(std::uint32_t id);
    void removeLinkedID(std::uint32_t id);
    void removeFromLinked();
    const std::vector<std::uint32_t>& getLinkedIDs() const { return _linkedIDs; }
    /// The link mark of the root channel (fold flag 0x4000), whether or not
    /// the node has partners.
    bool isLinkOn() const;

    // --- Hooks forwarded to behaviours and effects ------------------------------------------------------------

    // (didAddToScene, willRemoveFromScene, didFinishLoadingIntoScene,
    // didFinishLoadingIntoPlexaEffect, didUndoDeleteOfObject,
    // didUndoLastChange, willDeleteChannel, didUndoDeleteChannel above.)

    // --- Lists of the tree --------------------------------------------------------------------------------------

    /// The list that holds this node's descendants (empty unless the node is
    /// a container) and its masks (empty unless it is masked).
    QVSceneNodeList& descendantList() { return _descendants; }
    const QVSceneNodeList& descendantList() const { return _descendants; }
    QVSceneNodeList& maskList() { return _masks; }
    const QVSceneNodeList& maskList() const { return _masks; }
    /// The node's position in the list that holds it (the bookmark walks
    /// climb through). Written by the code that inserts the node.
    QVSceneNodeList::iterator getListPosition() const { return _listPosition; }
    void setListPosition(QVSceneNodeList::iterator position) { _listPosition = position; }
    /// Inserts `node` into `list` before `position`, records its bookmark and
    /// answers it.
    static QVSceneNodeList::iterator placeInList(QVSceneNodeList& list, QVSceneNodeList::iterator position,
                                                 QVSceneNode* node);
    /// Joins `node` to one of this node's lists (members, masks, widgets):
    /// this node becomes its owner and it is registered with the scene first,
    /// so that a build on another thread that meets it in its list finds it
    /// whole; `place` then puts it into the list and its channel into a
    /// folder, under one edit of the trees, and the scene's objects are told.
    /// Answers the scene (none outside one); the caller adds the node's
    /// dependencies.
    QVScene* joinNode(QVSceneNode* node, const std::function<void()>& place);

    /// Forgets an effect taken out of this node that still names it as its
    /// owner (the effect moved on or died).
    void forgetFormerEffect(QVEffect* effect);

protected:
    /// Member by member (as far as both lists go), each member takes the
    /// linked identifiers, or the linked objects, of the source's member in
    /// the same place: the copies of nodes that hold members.
    void copyMembersLinkedIDs(const QVSceneNode& other, std::uint32_t copyFlags);
    void copyMembersLinkedObjects(QVSceneNode* source, QVPasteList* list, bool makeCopies, std::uint32_t copyFlags);

    /// Lets every behaviour take its curve nodes out of this node's channels
    /// (last added first). A class that owns channels as members calls it at
    /// the top of its destructor: the scene node's own destructor runs after
    /// those channels are gone. Only the first call tells the behaviours (the
    /// destructors of the bases call it again, when the node is no longer of
    /// the class the behaviours know it by).
    void detachBehaviorsFromChannels();

    /// The copy above, for a class whose member folder with `ownPropertyFolderID`
    /// takes the place of the properties folder's copy of it: that copy is
    /// made without content (a stand-in the class replaces).
    QVSceneNode(const QVSceneNode& source, std::uint32_t copyFlags, std::uint32_t ownPropertyFolderID);
    /// As above, for a class whose member channels with the `ownCount` IDs at
    /// `ownIDs` also take the places of the properties folder's copies of
    /// them: those are made as empty stand-ins the class replaces.
    QVSceneNode(const QVSceneNode& source, std::uint32_t copyFlags, std::uint32_t ownPropertyFolderID,
                const std::uint32_t* ownIDs, std::size_t ownCount);

    /// One word that render threads read while the main thread sets bits in
    /// it (saving marks the node written): each change is a single atomic
    /// operation, and the bits travel independently of other state.
    std::atomic<std::uint32_t> _flags{0};
    /// A container's descendants (groups) and an element's masks, in order.
    QVSceneNodeList _descendants;
    QVSceneNodeList _masks;

private:
    /// Leaves the parent (dirtying it first) or the scene's root list, and
    /// forgets the parent.
    void leaveTree();
    /// The scene's frame duration (the root's default without a scene).
    CMTime frameDuration() const;
    /// Owner, registration, dependency, input chain and dirt of an effect
    /// just placed in the list and the folder (one that was listed already
    /// keeps its registration and edge).
    void didPlaceEffect(QVEffect* effect, bool wasListed);
    /// Lists the effect (moving it when listed) right after or before
    /// `anchor`, in the list and the folder alike, and tells it; see
    /// insertEffectAfter and insertEffectBefore.
    bool placeEffect(QVEffect* effect, QVEffect* anchor, bool afterAnchor, bool flag);
    void registerBehavior(QVBehavior* behavior, bool wasListed);
    /// Puts the behaviour (not listed) right after `after` in the list and
    /// the folder, first when `after` is null or not listed, and makes the
    /// node its owner.
    void placeBehaviorAfter(QVBehavior* behavior, QVBehavior* after);
    /// The behaviour in front of `behavior` in the list, or null.
    QVBehavior* behaviorBefore(QVBehavior* behavior);
    /// The object whose root channel `channel` is, or null.
    QVObjectManipulator* objectOfRoot(const QVChannelBase* channel);
    /// The first scene-node reference below the root that may name `node`.
    QVChanSceneNodeRef* findNodeReferenceFor(QVSceneNode* node);
    /// The node's position among its siblings (the parent's descendants or
    /// the scene's roots); `end` is set to the end of that list (equal to the
    /// answer when the node has none or is not found).
    QVSceneNodeList::iterator findAmongSiblings(QVSceneNodeList::iterator& end);
    /// The "filter" and "behavior" children of the node's element.
    void readEffectElement(KWSerializerReadStream& stream, KWStreamElement& element);
    void readBehaviorElement(KWSerializerReadStream& stream, KWStreamElement& element);
    /// Gives the node's built-in behaviour the name and ID of the element
    /// read into it.
    void adoptBuiltInBehavior(QVBehavior* builtIn, const KWString& name, std::uint32_t id);

    QVChannelSceneNode _rootChannel;
    QVChannelFolder _propertiesFolder;
    QVChannelFolder _objectFolder;
    QVChannelFolder _effectsFolder;
    QVChannelFolder _behaviorsFolder;
    QVChannelFolder _stylesFolder;
    QVSceneNode* _parent = nullptr;
    QVScene* _scene = nullptr;
    QVEffectList _effects;
    /// Effects taken out of this node that still name it as their owner;
    /// they are told when the node dies.
    std::vector<QVEffect*> _formerEffects;
    QVBehaviorList _behaviors;
    bool _behaviorsDetached = false;
    std::vector<std::shared_ptr<QVStyle>> _styles;
    double _version = 5.0;
    /// Under _withoutEffectsGuard; an invalidation advances the generation
    /// first, so a hash computed across one is answered but not kept.
    KWHash128 _staticHashWithoutEffects;
    mutable KWSpinLock _withoutEffectsGuard;
    std::atomic<std::uint64_t> _withoutEffectsGeneration{0};
    std::vector<std::uint32_t> _linkedIDs;
    std::int32_t _copyGeneration = 0;
    QVSceneNodeList::iterator _listPosition{};
    /// The behaviours the node held when its element started to be read:
    /// behaviours read go before them, and a built-in one among them takes
    /// the place of its element.
    std::vector<QVBehavior*> _behaviorsHeldAtParseBegin;
};
