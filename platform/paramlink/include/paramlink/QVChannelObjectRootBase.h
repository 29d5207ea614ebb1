#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannelFolder.h>

#include <cmtime/KWTimeRange.h>

#include <atomic>
#include <cstdint>
#include <memory>

class QVChannel;
class QVObjectManipulator;

/// The top of an object's channel tree (scene node, behaviour, effect,
/// style, material): a folder that also holds the object's time offset and
/// time extent, and the questions the library asks of an object. The
/// application's root classes override the hooks; the defaults here answer
/// for a root without an object.
///
/// Local time of every channel below a root = global (scene) time − the
/// root's time offset; offsets and extents are in scene time.
///
/// Roots carry channel flags 0x20 and 0x2000.
///
/// Threads: offset and extent are published together as one immutable
/// snapshot, so evaluation threads read them without a lock while the main
/// thread changes them.
class PL_EXPORT QVChannelObjectRootBase : public QVChannelFolder {
public:
    QVChannelObjectRootBase(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                            std::uint64_t flags);
    QVChannelObjectRootBase(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// Deep copy (children, offset, extent).
    QVChannelObjectRootBase(const QVChannelObjectRootBase& other, QVChannelFolder* parent);
    /// Offset and extent; the children only with `copyChildren`.
    QVChannelObjectRootBase(const QVChannelObjectRootBase& other, QVChannelFolder* parent, bool copyChildren);
    ~QVChannelObjectRootBase() override;

    QVChannelBase* clone() const override;
    const char* getObjCWrapperName() const override;

    // --- Time offset and extent ----------------------------------------------

    CMTime getTimeOffset() const;
    /// Without `noAnnounce` the change is reported first (willBeModified).
    void setTimeOffset(const CMTime& offset, bool noAnnounce = false);
    virtual KWTimeRange getTimeExtent() const;
    void setTimeExtent(const KWTimeRange& extent, bool noAnnounce = false);
    /// The extent that applies to `channel` (the root's own here).
    virtual KWTimeRange getTimeExtentForChannel(const QVChannelBase* channel) const;
    /// t − offset.
    CMTime globalToLocalTime(const CMTime& t) const;
    /// t + offset.
    CMTime localToGlobalTime(const CMTime& t) const;

    // --- Internal name ---------------------------------------------------------------

    /// The name the object is known by whatever it is called: the one set
    /// with setInternalName, else the root's name.
    const KWString& getInternalName() const { return _internalName.empty() ? getName() : _internalName; }
    /// Sets that name (empty: the root's name again), on the main thread.
    /// Copies take it along.
    void setInternalName(const KWString& name) { _internalName = name; }

    // --- Change count ------------------------------------------------------------

    /// A number that moves on with every change anywhere in the tree below
    /// the root, the root included: values and keyframes (whatever reports
    /// through willBeModified), flags, names, children added or removed.
    /// Reading it changes nothing. The numbers come from one counter for
    /// the whole process, which a new root also draws from: two different
    /// states of any two trees never show the same count, so a count stands
    /// for one state of one tree (a cached result keyed by it never answers
    /// for a freed tree's successor).
    std::uint64_t getChangeCount() const { return _changeCount.load(std::memory_order_acquire); }

    // --- Hooks the application overrides ----------------------------------------

    /// Asked before a channel below the root takes a value; the answer is
    /// the value to set (here: the value unchanged).
    virtual double channelValueWillBeSet(QVChannel* channel, const CMTime& t, double value);
    /// Every channel below the root reports itself here before it changes
    /// (kind: see QVChannelBase::willBeModified). Does nothing here.
    virtual void willModifyChannel(QVChannelBase* channel, std::uint32_t kind);
    /// Whether the channel changed since the last notification pass;
    /// `byBehaviour`, when given, says whether a behaviour changed it.
    /// False here.
    virtual bool wasChannelModified(QVChannelBase* channel, bool* byBehaviour = nullptr);
    /// The object whose root this is (null here).
    virtual QVObjectManipulator* getManipulator() const;
    /// The scene's current time, local unless `global` (zero here).
    virtual CMTime getCurrentTime(bool global = false);
    /// The scene's time range (empty here).
    virtual KWTimeRange getGlobalTimeRange();
    /// The frame duration (1/30 s here).
    virtual CMTime getFrameDuration() const;
    /// The colour space of parameter colours (3 here).
    virtual std::uint32_t getDefaultParameterColorSpaceID() const;
    /// Whether a solo is active in the object's scene (false here).
    virtual bool checkSolo();
    /// Whether a first key at the extent start should be added before a key
    /// at t (false here).
    virtual bool shouldAddKeypointAt0(const CMTime& t);
    virtual bool isChannelAffectedByBehaviors(const QVChannelBase* channel, bool recursive) const;
    virtual bool isChannelAffectedBySelectedBehaviors(const QVChannelBase* channel) const;
    virtual bool isChannelRigged(const QVChannelBase* channel);
    /// Channel flag 0x1 of the root.
    virtual bool isObjectSelected();
    virtual void didBeginRecording(QVChannelBase* channel, const CMTime& t);
    virtual void didEndRecording(QVChannelBase* channel, const CMTime& t);
    /// Records an undo step for one channel of the tree (nothing here).
    virtual void addToUndo(const QVChannelBase* channel, const KWString& name) const;
    virtual void rootUndoWillReplace(QVChannelBase* channel);
    virtual void rootUndoDidReplace(QVChannelBase* channel);
    /// Moves offset and extent onto multiples of frameDuration (nearest).
    virtual void adjustToFrameDuration(const CMTime& frameDuration);

    // --- QVChannelBase -------------------------------------------------------------

    bool assign(const QVChannelBase* other) override;
    bool compare(const QVChannelBase* other) const override;
    /// Writes the root's "timing" element (offset, extent start and
    /// duration), then the folder's children.
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    /// Writes the root's own content without its children (the "timing"
    /// element): for owners that write their children themselves, as
    /// objects of their own. The caller opens and closes the element.
    void serializeSelfOnly(KWSerializerWriteStream& stream, bool flag1, bool flag2);
    bool parseBegin(KWSerializerReadStream& stream) override;
    /// Reads the "timing" element; the rest as a folder.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    /// The root's own state (offset and extent), without its children.
    void calcHashForStateSelfOnly(KWSerializerWriteStream& stream, const CMTime& t);
    /// Marks the root's factory and its descendants' factories.
    static void markVaryingFolderFactoriesForSerialization(QVChannelObjectRootBase* root,
                                                           KWSerializerWriteStream& stream);

    /// Asks for the memory of the root's own state (its timing), for a walk
    /// that writes it soon (a hint: changes nothing).
    void prefetchOwnState() const;

private:
    friend class QVChannelBase;
    /// The next value of the process-wide change counter.
    static std::uint64_t nextChangeCount();

    struct Timing;
    void storeTiming(std::shared_ptr<const Timing> timing);

    std::atomic<std::shared_ptr<const Timing>> _timing;
    KWString _internalName;
    // Where the timing stored last lies, for prefetchOwnState only.
    std::atomic<const void*> _timingAddress{nullptr};
    mutable std::atomic<std::uint64_t> _changeCount{nextChangeCount()};
};
