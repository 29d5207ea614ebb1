#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannelBase.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

/// A channel holding sub-channels in order.
///
/// Ownership: a folder owns the children in its list. A child added by
/// pointer (push_back, push_front, insertDescendant..., or a channel
/// constructed with the folder as parent) is deleted with the folder unless
/// it is taken out first (removeDescendant, which does not delete). A child
/// that is destroyed while in the list leaves it on its own, so sub-channels
/// held as members of a compound channel are safe. A child is in at most one
/// folder: adding it to a folder takes it out of the folder it was in.
///
/// Flags: folders carry channel flag 0x1000 and a 32-bit fold-flag word
/// (QVChannelFlags.h).
class PL_EXPORT QVChannelFolder : public QVChannelBase {
public:
    QVChannelFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                    std::uint64_t flags);
    /// No parent, flags 0 (plus the folder flag).
    QVChannelFolder(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// Deep copy: every child cloned, in order; fold flags copied.
    QVChannelFolder(const QVChannelFolder& other, QVChannelFolder* parent);
    /// Copies the folder's own state; children are cloned only with
    /// `copyChildren` (compound channels make their own sub-channels, owners
    /// of member channels put their own in).
    QVChannelFolder(const QVChannelFolder& other, QVChannelFolder* parent, bool copyChildren);
    /// Deletes the children still in the list.
    ~QVChannelFolder() override;

    /// A deep copy without parent.
    QVChannelBase* clone() const override;
    bool isFolder() const override;

    // --- Children ------------------------------------------------------------------

    const std::vector<QVChannelBase*>& getChildren() const { return _children; }
    std::size_t getNumberOfChildren() const { return _children.size(); }
    QVChannelBase* getChild(std::size_t index) const;
    /// Appends / prepends; the folder owns the child. Null is ignored.
    void push_back(QVChannelBase* child);
    void push_front(QVChannelBase* child);
    /// Inserts before / after `anchor` (a direct child); when anchor is null
    /// or not a child, at the front / the end.
    void insertDescendantBefore(QVChannelBase* child, QVChannelBase* anchor);
    void insertDescendantAfter(QVChannelBase* child, QVChannelBase* anchor);
    /// Takes a direct child out of the list without deleting it (the caller
    /// owns it); false when it is not a child.
    bool removeDescendant(QVChannelBase* child);
    /// Takes a direct child out and deletes it; false when it is not a child.
    bool deleteDescendant(QVChannelBase* child);
    /// Deletes every child.
    void deleteAllDescendants();

    /// The first channel with this ID below the folder, depth first in child
    /// order (the folder itself is not considered); null when none.
    QVChannelBase* getDescendant(std::uint32_t id) const;
    /// A direct child with this ID, or null.
    QVChannelBase* getChildWithID(std::uint32_t id) const;
    /// The `occurrence`-th direct child (from 0) with this ID, or null. Two
    /// children of one folder may share an ID; they are told apart by order.
    QVChannelBase* getChildWithID(std::uint32_t id, std::uint32_t occurrence) const;
    /// The occurrence of a direct child among the children with its ID (0
    /// for the first, and for a channel that is no child of the folder).
    std::uint32_t getOccurrenceOfChild(const QVChannelBase& child) const;
    /// Every channel below the folder, depth first, parents before children.
    std::vector<QVChannelBase*> getAllDescendantsFlattened() const;
    /// The first descendant, depth first, that `match` accepts; null when
    /// none.
    QVChannelBase* findMatchingDescendant(const std::function<bool(const QVChannelBase*)>& match) const;
    /// The identifiers of the object roots below the folder (not the folder
    /// itself), depth first, parents before children.
    std::vector<std::uint32_t> getDescendantObjects() const;

    // --- Fold flags -------------------------------------------------------------------

    std::uint32_t getFoldFlags() const { return _foldFlags.load(std::memory_order_relaxed); }
    void setFoldFlags(std::uint32_t flags) { _foldFlags.store(flags, std::memory_order_relaxed); }
    /// Sets (on) or clears every bit of mask.
    void setFoldFlag(std::uint32_t mask, bool on = true);
    void resetFoldFlag(std::uint32_t mask);
    /// True when any bit of mask is set.
    bool testFoldFlag(std::uint32_t mask) const;

    // --- Whole-tree operations ----------------------------------------------------------

    /// Called once the folder's children are all in place (after building or
    /// reading); passes the call to child folders. Does nothing else here.
    virtual void finishInitializing();
    /// The core's object roots recompute a time-independence fold flag;
    /// does nothing here.
    virtual void resetTimeIndependentFlagIfNeeded(bool descend, bool ascend);
    /// Bakes every descendant.
    void bake(const KWTimeRange& range, const CMTime& frameDuration) override;
    /// Keyframability of every descendant value channel.
    virtual void setKeyframable(bool keyframable, bool announce = false);
    void lock(bool on, bool recursive = false) override;
    void reset() override;
    void resetToDefault() override;
    /// Also the children's state.
    void saveStateAsDefault() override;
    bool isModified(bool includeState = false) const override;

    /// Takes flags, fold flags and the state of the children with the same
    /// IDs (children are neither added nor removed; the k-th child with a
    /// repeated ID takes the k-th such child's state).
    bool assign(const QVChannelBase* other) override;
    /// Also the children, pairwise in order.
    bool compare(const QVChannelBase* other) const override;

    /// Writes each child's state (children flagged 0x80 add nothing).
    void calcHashForState(KWSerializerWriteStream& stream, const CMTime& t) override;
    /// Writes the children as nested "parameter" elements (children flagged
    /// 0x8 are left out).
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    /// Also the child list.
    void prefetchLinks(QVChannelPrefetch& prefetch) const override;
    /// Starts counting the stored children by ID.
    bool parseBegin(KWSerializerReadStream& stream) override;
    /// A "parameter" element is handed to the child with its "id"; the k-th
    /// stored child with a repeated ID goes to the k-th child with that ID.
    /// Unknown children are skipped.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

protected:
    /// The fold flags travel as the attribute "foldFlags" of the folder's
    /// "parameter" element.
    void readAttributes(KWSerializerReadStream& stream, const KWStreamElement& element) override;
    void writeAttributes(KWSerializerWriteStream& stream) override;

    /// Whether a child is written: not flagged 0x8.
    virtual bool shouldWriteChild(const QVChannelBase* child) const;

private:
    void take(QVChannelBase* child);
    void insertAt(std::size_t index, QVChannelBase* child);

    std::vector<QVChannelBase*> _children;
    std::atomic<std::uint32_t> _foldFlags{0};
    /// While reading: how many stored children of each ID were met.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> _parsedIDCounts;
};
