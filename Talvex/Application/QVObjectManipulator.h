#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVFactoryBase.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWSafePtr.h>
#include <kernwell/KWSerializer.h>
#include <kernwell/KWSpinLock.h>
#include <kernwell/KWString.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class QVChannel;
class QVChannelBase;
class QVChannelObjectRootBase;
class QVChannelRef;
class QVChanObjectManipRef;
class QVImageNode;
class QVMaterialBase;
class QVObjectManipulator;
class QVPasteEntry;
class QVPasteList;
class QVRenderParams;
class QVSceneNode;

/// Copy flags understood by every object's copying constructor.
enum : std::uint32_t {
    kQVCopyNewID = 0x2,          ///< the copy takes the next object ID
    kQVCopyFromPrototype = 0x28, ///< what factories pass when copying a prototype
};

/// Drag-operation bits of the editor (see QVDragOpToNSDragOpQV for the
/// platform's counterparts).
enum : std::uint32_t {
    kQVDragOpCopy = 0x1,
    kQVDragOpMove = 0x2,
    kQVDragOpDelete = 0x4,
    kQVDragOpLink = 0x8,
    kQVDragOpLinkOther = 0x10,
    kQVDragOpGeneric = 0x20,
};

/// Drop positions the list hosting a drop hands allowDrag and
/// performDragOperation.
enum : std::uint32_t {
    kQVDropOn = 1,     ///< onto the target (into it, when it is a folder)
    kQVDropBefore = 2, ///< before the target
    kQVDropAfter = 3,  ///< after the target
};

/// Flag of performDragOperation: the drop copies keyframes rather than the
/// value.
enum : std::uint32_t {
    kQVDropKeyframes = 0x2,
};

/// The platform's drag-operation mask bits.
enum : std::uint32_t {
    kNSDragOpCopy = 1,
    kNSDragOpLink = 2,
    kNSDragOpGeneric = 4,
    kNSDragOpMove = 16,
    kNSDragOpDelete = 32,
};

/// Editor bits to the platform mask: both link bits give link, the generic
/// bit gives nothing.
QV_EXPORT std::uint32_t QVDragOpToNSDragOpQV(std::uint32_t qvOps);
/// Platform mask to editor bits: exactly the generic operation gives copy,
/// move and generic (0x23); otherwise copy, move, delete and link as found.
QV_EXPORT std::uint32_t NSDragOpToQVDragOpQV(std::uint32_t nsOps);

/// The ordered list of objects a hash computation is inside of; used to stop
/// on cycles.
using QVObjectList = std::vector<const QVObjectManipulator*>;

/// The render cache's memo of state hashes, keyed by the render parameters'
/// hash (time included) plus an object's static hash. The scene's render
/// manager provides it.
class QV_EXPORT QVStateHashCache {
public:
    virtual ~QVStateHashCache();
    /// The hash of the parameters, their time included: with the static
    /// hash, the key of an object's state hash, which differs between times
    /// once the object is animated.
    virtual KWHash128 getParamsHashWithTime(const QVRenderParams& params) const = 0;
    /// The hash of the parameters, their time left out: with the state hash,
    /// the key of the image cache (isCached).
    virtual KWHash128 getParamsHashWithoutTime(const QVRenderParams& params) const = 0;
    /// The hash stored under key, when there is one.
    virtual bool findHash(const KWHash128& key, KWHash128& hash) = 0;
    virtual void storeHash(const KWHash128& key, const KWHash128& hash, std::uint32_t count) = 0;
    /// Whether the image cache holds an image under key.
    virtual bool hasImage(const KWHash128& key) = 0;
};

/// What an object asks of the scene it belongs to. The scene implements it.
class QV_EXPORT QVManipulatorScene {
public:
    virtual ~QVManipulatorScene();
    virtual CMTime getFrameDuration() const = 0;
    virtual CMTime getCurrentTime() const = 0;
    /// Appends the objects that depend on the object with `instanceID`.
    virtual void getDependants(std::uint32_t instanceID, std::vector<QVObjectManipulator*>& dependants) = 0;
    /// Marks the scene's own static hash invalid.
    virtual void invalidateStaticHash() = 0;
    /// Posts a notification flag word to the scene's document.
    virtual void postNotification(std::uint32_t flags) = 0;
    /// Appends the objects whose names count when `object` takes a running
    /// index: the other filters of its node for a filter, the other
    /// behaviours for a behaviour, the other masks of the masked element for a
    /// mask, and otherwise every object of the scene whose scene node was made
    /// by the same factory as the object's, footage excepted. The object
    /// itself may be among them.
    virtual void getNamingCandidates(const QVObjectManipulator& object,
                                     std::vector<QVObjectManipulator*>& candidates) = 0;
    /// The render cache's hash memo, or null.
    virtual QVStateHashCache* getStateHashCache() { return nullptr; }
};

/// The base of every editable object of a project (scene nodes, behaviours,
/// filters, styles, materials): one handle on its name, enable, lock and
/// hidden state, activity in time, naming of copies, drag and drop of
/// channels, undo, selection, renumbering after paste, and the static and
/// state hashes that key the render caches.
///
/// Name, identifier, enable, lock and hidden state live on the object's root
/// channel folder.
class QV_EXPORT QVObjectManipulator : public QVFactoryBase, public KWSerializer, public KWSafe {
public:
    /// The object part alone: every object class owns its root channel
    /// (scene nodes a QVChannelSceneNode, behaviours a QVChannelBehaviorRoot,
    /// effects, styles and materials a QVChannelObjectRoot) and answers it
    /// from getRootChannel.
    explicit QVObjectManipulator(QVFactory* factory);
    /// Copies the factory; the copying class copies its root. The static hash
    /// starts invalid.
    QVObjectManipulator(const QVObjectManipulator& source);
    QVObjectManipulator& operator=(const QVObjectManipulator&) = delete;
    ~QVObjectManipulator() override;

    // --- State kept on the root channel -------------------------------------

    virtual bool isEnabled(bool checkAncestors = false, bool checkSolo = false) const;
    virtual void enable(bool announce = true);
    virtual void disable(bool announce = true);
    virtual bool isHidden() const;
    virtual bool isLocked(bool checkAncestors = false) const;
    virtual bool isAnyAncestorLocked() const;
    virtual void lock();
    virtual void unlock();
    /// Not locked, ancestors included.
    virtual bool canDelete() const;
    virtual bool canCopy() const;
    /// With `checkEnabled`, a disabled object is never active. Without a
    /// scene the object is active; otherwise t, rounded down to whole frames,
    /// must lie in the object's extent: start ≤ t ≤ start + duration − frame.
    virtual bool isActiveAtTime(const CMTime& t, bool checkAncestors = false, bool checkSolo = false,
                                bool checkEnabled = true) const;
    /// Sets the name on the root channel; `withUndo` records a
    /// "Undo Name Change" step first.
    virtual void setName(const KWString& name, bool withUndo = false);
    virtual void setNewName(const KWString& name, bool withUndo = false);

    // --- Copy, paste, drag and drop ---------------------------------------------

    /// 0 without a channel; else copy, plus link when `allowLink`.
    virtual std::uint32_t getSourceOperationMask(QVChannelBase* channel, bool allowLink);
    /// The paste entry of one channel (caller owns it): this object through
    /// its serializer, a reference to the channel from the root channel, no
    /// paths and no flags. Scene nodes and behaviours answer their own.
    virtual QVPasteEntry* getPasteEntry(QVChannelBase* channel);
    /// Sets *operation to 0; a channel dropped on (position bit kQVDropOn) a
    /// target that accepts its value (QVChannelBase::allowsAssignment) and a
    /// drag of it (QVChannelBase::allowsDrag) gives *operation 1 and
    /// *position kQVDropOn. `allowed` and `itemCount` are for the kinds that
    /// take objects.
    virtual bool allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t allowed,
                           std::uint32_t* operation, std::uint32_t* position, std::uint32_t itemCount);
    virtual bool prepareForDragOperation(QVPasteList* list, QVChannelBase* target, std::uint32_t operation,
                                         std::uint32_t flags);
    /// Drops the source channel on the target: the target records an undo
    /// step; with kQVDropKeyframes in `flags` it copies the source's keys so
    /// that they start at the scene's current time (the time `t` without a
    /// scene), converted to the target's local time; otherwise it is told of
    /// a user edit (willBeModified kind 1) and takes the source's value and
    /// animation. Then the object is marked changed and kQVNotifyChangeDone
    /// is posted. False, and nothing touched, when the drop is not allowed.
    virtual bool performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t op1,
                                      std::uint32_t op2, std::uint32_t op3, std::uint32_t flags,
                                      const CMTime& t);
    /// The scene node's undo step, when the object has a scene node.
    virtual void addToUndo(const KWString& name, int flags);
    virtual bool deleteThis(QVChannelBase* channel);
    virtual bool copy(QVChannelBase* channel);
    virtual bool paste(QVChannelBase* channel);
    virtual bool rename(QVChannelBase* channel, KWString* name);

    // --- Structure ------------------------------------------------------------------

    /// The object's root channel folder: its ID is the object ID and its name
    /// the object's name. Null here; every object class answers its own.
    virtual QVChannelObjectRootBase* getRootChannel() const;
    /// The reference resolved against the root channel; the version is not
    /// used.
    virtual QVChannelBase* getChannelFromRefAndVersion(QVChannelRef* ref, double version);
    virtual QVSceneNode* getSceneNode();
    virtual QVImageNode* getImageNode();
    virtual void setImageNode(QVImageNode* node);
    /// This object.
    virtual QVFactoryBase* getFactoryBase();
    virtual QVManipulatorScene* getScene() const;
    virtual QVSceneNode* getPreviewSceneNode();
    virtual CMTime getNaturalDuration();
    virtual std::uint32_t getNaturalDurationFlags();

    // --- Selection and interface -------------------------------------------------------

    /// Channel flag 0x1 of the root channel.
    virtual bool isSelected() const;
    virtual void select();
    virtual void deselect();
    virtual bool isAnyParentSelected() const;
    virtual bool onScreenControlsActive();
    virtual void setOnScreenControlsActive(bool active);

    // --- Identifiers after paste ------------------------------------------------------

    virtual void renumberIDs(std::map<std::uint32_t, std::uint32_t>& oldToNew, bool flag);
    /// Identifiers up to 9999 are fixed; larger ones are renumbered.
    virtual bool shouldRenumberChannel(QVChannelBase* channel);
    virtual void updateReferenceIDs(const std::map<std::uint32_t, std::uint32_t>& oldToNew);
    virtual void didFinishLoadingIntoScene();
    virtual void sceneDidChange();
    virtual void didFinishLoadingIntoPlexaEffect();
    virtual void didChangeChannelState(QVChannelBase* channel);
    /// Around an undo or redo putting back one of this object's channels:
    /// state the object keeps beside its channels follows what came back.
    virtual void undoWillReplaceChannel(QVChannelBase& channel);
    virtual void undoDidReplaceChannel(QVChannelBase& channel);
    virtual bool wantsHUDDisplayed() const;
    virtual bool canChanRefBeSetTo(const QVChanObjectManipRef* ref, const QVObjectManipulator* object) const;
    virtual bool canRigChannel(const QVChannelBase* channel) const;

    // --- Hashes ---------------------------------------------------------------------------

    /// Invalidates the static hash, then marks changed every dependant in the
    /// scene whose static hash is still valid (which ends the walk on
    /// cycles).
    virtual void dirty();
    /// Zeroes the static hash and advances the static-hash generation, and
    /// invalidates the scene's hash too when there is a scene.
    virtual void invalidateStaticHash();
    /// Writes the object's time-independent state. Here: the factory's class
    /// identifier and the root channel tree.
    virtual void calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited);
    /// Writes the object's state under `params`. Here: the static hash.
    virtual void calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                  QVObjectList& visited);
    virtual bool areStaticHashesInvalid();

    // --- Evaluation and materials --------------------------------------------------------

    virtual void beginEval(QVChannelBase* channel);
    virtual void endEval(QVChannelBase* channel);
    virtual bool doEval(QVChannelBase* channel, const CMTime& t);
    virtual void setNameOfMaterial(const KWString& name, QVMaterialBase* material, bool flag1, bool flag2);
    virtual void willResetMaterial(std::uint32_t index);
    virtual void doResetMaterial(std::uint32_t index);
    virtual void didResetMaterial(std::uint32_t index);
    virtual std::uint32_t getIndexOfMaterial(QVMaterialBase* material);
    virtual void selectMaterial(QVMaterialBase* material);
    virtual void selectMaterialAtIndex(std::uint32_t index);
    virtual void deselectMaterialAtIndex(std::uint32_t index);
    virtual void materialChannelValueWillBeSet(QVChannel* channel, const CMTime& t, bool flag);
    virtual bool hasCustomGradientChannels();
    virtual void getCustomGradientChannels(std::vector<QVChannelRef>& channels);
    virtual bool shouldDrawGradientOSC();

    /// Run once on a freshly constructed object; finishes the root channel.
    virtual void finishInitializing();

    // --- Non-virtual operations ---------------------------------------------------------

    /// The object ID a new object takes: objectID, or the next value of the
    /// global object-ID counter when it is 0.
    static std::uint32_t takeObjectID(std::uint32_t objectID);

    std::uint32_t getObjectID() const;
    void setObjectID(std::uint32_t id);
    const KWString& getName() const;
    /// The root channel's internal name when set, else its name.
    const KWString& getInternalName() const;

    /// Gives the name a running index one past the highest index among the
    /// objects it is named alongside (see QVManipulatorScene::
    /// getNamingCandidates), when any shares its base name or the name holds
    /// the copy word with a number. Nothing without a scene or for footage.
    void appendIndexToName();
    /// Applies the "Object Name Copy" format unless the name already holds
    /// the copy word. Footage keeps its name.
    void appendCopyToName();
    /// Replaces the string table's "Object Name Copy" and "Object Name
    /// Number" formats process-wide (empty texts go back to the table); for
    /// checking the naming rules under other languages' word orders.
    static void setNameFormats(const KWString& copyFormat, const KWString& numberFormat);

    /// Looks the state up in the scene's hash memo under the params hash
    /// with time + static hash, computing and storing it when missing. Throws std::bad_cast when
    /// the stream is not a hash stream.
    KWHash128 getHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                              QVObjectList& visited);
    /// The stored static hash, computed first when invalid. A computed hash
    /// is stored only when no invalidation happened while it was computed
    /// (the generation read at the start is still current); otherwise this
    /// call answers it and the next call computes again. A stored hash is
    /// made again when the root channel's tree changed since it was
    /// computed (its change count moved), announced or not. Throws
    /// std::bad_cast when the stream is not a hash stream. Render threads
    /// call it while the main thread invalidates: the stored hash is read and
    /// written under its own guard and answered by value.
    KWHash128 getStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited);
    /// Advanced by every `invalidateStaticHash`.
    std::uint64_t getStaticHashGeneration() const;
    bool isInObjectList(const QVObjectList& visited) const;
    /// Whether the image cache holds an image under this object's state hash
    /// plus the params hash without time.
    bool isCached(QVRenderParams& params);

    std::uint32_t getInstanceID() const override;
    KWSerializer* getSerializer() override;

    // The serializer part; object classes override what they write and read.
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override;
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

protected:
    /// The paste entry of one of this object's own channels (caller owns it;
    /// null without a channel): the root channel carries the whole object
    /// through its serializer, any other channel only itself, through the
    /// channel's serializer.
    QVPasteEntry* newOwnChannelPasteEntry(QVChannelBase* channel);

private:
    bool isFootage() const;

    /// The stored static hash (zero when invalid), under _staticHashGuard.
    KWHash128 storedStaticHash() const;

    KWHash128 _staticHash;
    /// The root channel's change count when _staticHash was computed, under
    /// _staticHashGuard: a tree changed since without an announcement (a
    /// flag, a font's name) makes the stored hash stale.
    std::uint64_t _staticHashChangeCount = 0;
    mutable KWSpinLock _staticHashGuard;
    std::atomic<std::uint64_t> _staticHashGeneration{0};
};
