#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVFactoryBase.h>
#include <paramlink/QVSharedText.h>

#include <kernwell/KWSerializer.h>
#include <kernwell/KWString.h>

#include <cmtime/CMTime.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

class QVChannelFolder;
class QVChannelObjectRootBase;
class QVChannelPrefetch;
class QVChannelRef;
class QVObjectManipulator;
class KWHash128;
class KWTimeRange;

/// The root of every channel: identity (32-bit ID, name, factory), the link
/// to the parent folder, the 64-bit flag word with its saved copy, and the
/// channel's serializer part.
///
/// Tree and ownership: a channel constructed with a parent folder is
/// appended to it, and a folder deletes the children still in its list when
/// it is destroyed. A channel destroyed while in a folder first leaves the
/// folder's list, so sub-channels held as members of a compound channel are
/// never deleted twice.
///
/// Threads: the main thread edits channels. The flag word and the parent
/// link are atomic so that evaluation threads may read them (isEnabled,
/// getChannelRoot, time conversion) while the main thread edits; names and
/// the child lists are main-thread state.
///
/// Serialisation: a channel writes itself as a "parameter" element (see
/// writeHeader / writeBody); a folder nests its children's elements.
class PL_EXPORT QVChannelBase : public QVFactoryBase, public KWSerializer {
public:
    QVChannelBase(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                  std::uint64_t flags);
    /// No parent, flags 0.
    QVChannelBase(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// Copies name, ID, factory, flags and saved flags; the copy is appended
    /// to `parent` when it is not null.
    QVChannelBase(const QVChannelBase& other, QVChannelFolder* parent);
    ~QVChannelBase() override;

    QVChannelBase(const QVChannelBase&) = delete;
    /// assign(&other).
    QVChannelBase& operator=(const QVChannelBase& other);
    /// compare(&other).
    bool operator==(const QVChannelBase& other) const { return compare(&other); }

    // --- Identity ----------------------------------------------------------

    std::uint32_t getID() const { return _id; }
    void setID(std::uint32_t id) { _id = id; }
    /// The channel ID.
    std::uint32_t getInstanceID() const override;
    /// The channel itself.
    KWSerializer* getSerializer() override;

    const KWString& getName() const { return _name.text(); }
    /// The name as stored (not localised); the same as getName.
    const KWString& getInternalName() const { return _name.text(); }
    /// The name with the names of the folders between the nearest object
    /// root and the channel before it, outermost first, joined by ": " (the
    /// root's own name is not part of it; a root answers its own name).
    KWString getFullDisplayName() const;
    /// Sets the name and clears the name-unset flag (0x40). With `announce`
    /// the change is reported first (willBeModified).
    void setName(const KWString& name, bool announce = false);
    void setNameUnset(bool unset);
    bool isNameUnset() const;

    QVChannelFolder* getParent() const { return _parent.load(std::memory_order_acquire); }
    /// True when `ancestor` is this channel's parent, grand-parent, ...
    bool isDescendantOf(const QVChannelBase* ancestor) const;
    /// The nearest object root at or above this channel, or null.
    QVChannelObjectRootBase* getChannelRoot() const;
    /// The object of the nearest object root (its getManipulator), or null.
    QVObjectManipulator* getObjectManipulator() const;

    /// A new channel of the same class, copied from this one, without parent
    /// (caller owns it).
    virtual QVChannelBase* clone() const = 0;
    /// Takes value, animation and flag word from `other` (not name, ID or
    /// parent). Answers false when `other` is null or of another kind.
    virtual bool assign(const QVChannelBase* other);
    /// assign, then also the name; with `copyID` also the channel ID.
    virtual bool copy(const QVChannelBase* other, bool copyID);
    /// True when `other` has the same kind, ID, name, flags, value and
    /// animation (children too, for folders).
    virtual bool compare(const QVChannelBase* other) const;
    bool equal(const QVChannelBase* other) const { return compare(other); }
    /// Whether `other`'s value may be given to this channel: by default when
    /// it is another channel of this one's factory and class.
    virtual bool allowsAssignment(const QVChannelBase* other) const;
    /// Whether this channel takes `other` dropped onto it: by default when it
    /// is not locked (nor any folder above it) and `other` is not itself.
    virtual bool allowsDrag(const QVChannelBase* other) const;
    virtual bool isObjectRef() const;
    virtual bool isCompoundChannel() const;
    virtual bool isFolder() const;
    /// The class name of the binding object that scripting and plug-in
    /// hosts create for this channel.
    virtual const char* getObjCWrapperName() const;

    /// A reference to this channel: from the top of its tree with `fromTop`,
    /// else from its nearest object root. See QVChannelRef.
    QVChannelRef getRef(bool fromTop) const;

    // --- Flags and state ----------------------------------------------------

    std::uint64_t getFlags() const { return _flags.load(std::memory_order_relaxed); }
    void setFlags(std::uint64_t flags);
    /// The flag word as files (and, with `hashing`, state hashes) hold it:
    /// without the HUD offer, which the channel's class decides, and in
    /// files without the name-unset mark, which reading a name clears.
    std::uint64_t getWrittenFlags(bool hashing) const;
    /// Where the flags are kept, for prefetching (they need not share a cache
    /// line with the start of the channel).
    const void* flagsAddress() const { return &_flags; }
    /// The inspector controller classes the channel names for its value row
    /// and for its label ("" for none: the inspector chooses). Names are
    /// static strings, kept by pointer. Not copied or saved: they tell the
    /// state of the channel's owner now. Main thread.
    void setParameterCtlrClassName(const char* name);
    std::string_view getParameterCtlrClassName() const;
    void setLabelCtlrClassName(const char* name);
    std::string_view getLabelCtlrClassName() const;

    /// Sets (on) or clears (off) every bit of mask.
    void setFlag(std::uint64_t mask, bool on = true);
    /// Clears every bit of mask; with `announce` the change is reported.
    void resetFlag(std::uint64_t mask, bool announce = false);
    /// True when any bit of mask is set; with `orAncestor`, also when any bit
    /// is set on an ancestor.
    bool testFlag(std::uint64_t mask, bool orAncestor = false) const;
    std::uint64_t getSavedFlags() const { return _savedFlags.load(std::memory_order_relaxed); }
    /// Makes the current state the state reset returns to (flags; value
    /// channels keep their own default value).
    virtual void saveStateAsDefault();
    /// The flag word differs from the saved one outside
    /// kQVChannelStateModifiedMask.
    bool isStateModified() const;
    /// Flag 0x100000000 (always written, even with its default value).
    virtual bool alwaysSave() const;
    /// True when the value or animation differs from the default; with
    /// `includeState` also when isStateModified.
    virtual bool isModified(bool includeState = false) const;

    /// Switches the channel on or off (flag 0x8000; the hidden flag 0x2 is
    /// left alone). With `announce` the change is reported first.
    virtual void enable(bool on, bool announce = true);
    void disable(bool announce = true) { enable(false, announce); }
    /// Own state (flag 0x8000 clear); with `checkAncestors` also every
    /// ancestor's; with `checkSolo` also false while another channel of the
    /// same parent is soloed and neither this channel nor an ancestor is.
    /// Hidden channels (flag 0x2) count as switched on.
    bool isEnabled(bool checkAncestors = false, bool checkSolo = false) const;
    bool isDisabled(bool checkAncestors = false, bool checkSolo = false) const
    {
        return !isEnabled(checkAncestors, checkSolo);
    }
    bool isAnyAncestorDisabled() const;

    /// Locks (flag 0x4); folders also lock their descendants when
    /// `recursive`.
    virtual void lock(bool on, bool recursive = false);
    /// Own lock; with `checkAncestors` also any ancestor's.
    bool isLocked(bool checkAncestors = false) const;
    bool isAnyAncestorLocked() const;

    /// Solo (flag 0x1000000); the parent chain gets the child-solo flag
    /// (0x100000) through setChildSolo.
    virtual void solo(bool on);
    bool isSolo() const;
    /// Sets or clears the child-solo flag on every ancestor.
    void setChildSolo(bool on);
    bool isAnyAncestorSolo() const;

    /// Reports an edit that is about to happen to the nearest object root
    /// (willModifyChannel). kind 1 marks a user edit (it feeds the list of
    /// last modified channels); 0 any other change.
    virtual void willBeModified(std::uint32_t kind = 0);
    /// Moves the change count of every object root at or above this channel
    /// on (QVChannelObjectRootBase::getChangeCount). Every change to a tree
    /// reaches it: willBeModified, flags, names, assign, and children added
    /// to or removed from a folder. Announces nothing.
    void noteTreeChanged() const;
    /// The value back to its default (animation removed); folders reset
    /// their children.
    virtual void reset();
    /// reset, then flags back to the saved flags and records back to the
    /// default records.
    virtual void resetToDefault();

    /// A function that takes the place of reset() for one channel (a host
    /// that keeps the values a template was loaded with installs one). While
    /// it runs, reset() of the same channel does the channel's own reset, so
    /// the function may call it.
    using ResetCallback = void (*)(QVChannelBase* channel, void* context);
    /// Installs a reset callback with its context; null removes it. Copies of
    /// the channel do not take it.
    void setResetCallback(ResetCallback callback, void* context);
    ResetCallback getResetCallback() const;
    void* getResetCallbackContext() const;

    // Operations the application calls on every channel; these do nothing.
    virtual void setRangeName(const KWString& name);
    virtual void undoWillReplace();
    virtual void undoDidReplace();
    /// True.
    virtual bool hasOnlyOneKeypointAt(const CMTime& t) const;
    /// False.
    virtual bool shouldIgnoreDynamicIDs() const;

    // --- Time ----------------------------------------------------------------

    /// The nearest object root's time offset (zero without a root).
    CMTime getTimeOffset() const;
    /// Global (scene) time to the channel's local time: minus the offset.
    CMTime globalToLocalTime(const CMTime& t) const;
    CMTime localToGlobalTime(const CMTime& t) const;
    /// Bakes the animation of the range into keys every frameDuration
    /// (behaviours folded in); does nothing in the base.
    virtual void bake(const KWTimeRange& range, const CMTime& frameDuration);
    /// Called after a bake of the tree; does nothing in the base.
    virtual void didBake();

    // --- Identifier counter ----------------------------------------------------

    /// The next object/channel ID of the process-wide counter (read, then
    /// increment; lock-free).
    static std::uint32_t nextID();
    /// Raises the counter above `id` (never lowers it).
    static void updateIDGenerator(std::uint32_t id);
    /// Raises the counter above every ID of the channel's tree.
    static void updateIDGenerator(const QVChannelBase* channel);

    // --- Hashing and serialisation ---------------------------------------------

    /// Writes the channel's state at local time t to a hash stream (value for
    /// value channels, children for folders). Channels with flag 0x80 add
    /// nothing.
    virtual void calcHashForState(KWSerializerWriteStream& stream, const CMTime& t);
    /// The hash of the whole channel as written (all of its animation).
    KWHash128 getHash();
    /// Asks `prefetch` for the memory this channel links to (value channels
    /// their curve, folders their children; names are shared between
    /// channels and stay in the cache), for a walk that reads the channel
    /// soon. Reads only the channel object.
    virtual void prefetchLinks(QVChannelPrefetch& prefetch) const;

    /// Opens the "parameter" element and writes name, id, flags, factoryID.
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    /// Writes the rest (value channels their value and curve, folders their
    /// children); the caller ends the element.
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    /// Marks the channel's factory as needed by the file (and, for folders,
    /// the factories of the children written).
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    /// Makes the channel the reader of its "parameter" element: remembers
    /// the element so that parseBegin can read its attributes, then pushes
    /// the channel as the stream's handler. Readers of a channel's element
    /// call this rather than pushHandler, which hands parseBegin no element.
    void parse(KWSerializerReadStream& stream, const KWStreamElement& element);
    /// Reads the attributes of the element given to parse (missing ones keep
    /// their values; values out of range are clamped to the limits).
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// Skips what the channel does not know.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

protected:
    /// Reads the "parameter" attributes of `element` that this class stores
    /// (called by parseBegin); subclasses extend it (value channels read
    /// "value" and "default").
    virtual void readAttributes(KWSerializerReadStream& stream, const KWStreamElement& element);
    /// Writes the attributes that follow "factoryID" in the element (none
    /// here; value channels write "value" and "default").
    virtual void writeAttributes(KWSerializerWriteStream& stream);
    /// For reset() overrides: runs the reset callback in place of the reset
    /// and answers true; false when there is none or it is already running
    /// for this channel.
    bool runResetCallback();

private:
    friend class QVChannelFolder;
    friend class QVChannelObjectRootBase;

    void setParentLink(QVChannelFolder* parent) { _parent.store(parent, std::memory_order_release); }

    std::uint32_t _id;
    // The channel is an object's root (set by the root's constructors): a
    // flag of the class, not of the file, read on the paths that write and
    // hash every channel.
    bool _objectRoot = false;
    // Shared with the channel's copies until one of them is renamed.
    QVSharedText _name;
    std::atomic<QVChannelFolder*> _parent{nullptr};
    std::atomic<std::uint64_t> _flags;
    std::atomic<std::uint64_t> _savedFlags;
    // What few channels have (a reset callback, inspector controller
    // classes), made when first set: a layer has about a hundred channels,
    // and a project may have many thousand layers.
    struct Extras;
    std::unique_ptr<Extras> _extras;
    Extras& extras();
};
