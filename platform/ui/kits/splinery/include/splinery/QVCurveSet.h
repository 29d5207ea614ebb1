#pragma once

#include <splinery/SplineryExport.h>

#include <kernwell/KWString.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class QVChannel;
class QVChannelBase;
class QVChannelObjectRootBase;
class QVCurveEditorAppDelegate;
class QVCurveEditorFolderItem;

/// A group of curves shown together in the curve editor, with its
/// identifier and name. Custom sets (QVCurveSetMutable) hold the channels
/// the user put in them; automatic sets find theirs afresh from the
/// application at every update. Copies keep the channels; the editor gives
/// a copy an identifier of its own.
class SP_EXPORT QVCurveSet {
public:
    explicit QVCurveSet(std::uint32_t curveSetId = 0, KWString name = KWString());
    virtual ~QVCurveSet();
    QVCurveSet(const QVCurveSet&) = default;
    QVCurveSet& operator=(const QVCurveSet&) = default;

    /// A copy with the same content.
    virtual std::shared_ptr<QVCurveSet> copy() const;
    std::uint32_t curveSetId() const { return _curveSetId; }
    /// For the undo records: a copy comes back under the identifier of the
    /// set it was made from.
    void setCurveSetId(std::uint32_t id) { _curveSetId = id; }
    const KWString& name() const { return _name; }
    void setName(const KWString& name) { _name = name; }
    /// The lower-case letter that chooses the set in the curve view (with
    /// Shift: adds its channels to the shown ones); 0 for none.
    char shortcut() const { return _shortcut; }
    void setShortcut(char letter) { _shortcut = letter; }

    /// Whether the set finds its channels itself (no user edits of its list).
    virtual bool isAutomatic() const { return false; }
    /// Finds the channels again (automatic sets); nothing for others.
    virtual void update(QVCurveEditorAppDelegate& /*delegate*/) {}

    const std::vector<QVChannel*>& channels() const { return _channels; }
    void setChannels(std::vector<QVChannel*> channels) { _channels = std::move(channels); }
    bool contains(const QVChannel* channel) const;
    /// Appends a channel not yet in the set; false when it was there.
    bool addChannel(QVChannel* channel);
    bool removeChannel(const QVChannel* channel);
    /// Empties the set: its channels, folders and snapshot.
    void clear();

    // --- Snapshot ---------------------------------------------------------------------------------
    /// On: keeps a copy of each of the set's channels as it is now, drawn
    /// behind the curves to compare edits with; off: lets the copies go.
    void takeSnapshot(bool on);
    bool hasSnapshot() const { return !_snapshot.empty(); }
    /// The copy kept of a channel the set still shows (null: none).
    const QVChannel* snapshotOf(const QVChannel* channel) const;

    // --- Folders -------------------------------------------------------------------------------
    /// Whether hidden channels stay out of the set's folders (yes unless told).
    bool ignoreHiddenChannels() const { return _ignoreHiddenChannels; }
    void setIgnoreHiddenChannels(bool on) { _ignoreHiddenChannels = on; }
    /// Readies a folder for the set: the channels the set shows already are
    /// left out of it; false when none is left (the folder adds nothing).
    bool validateCurveSet(QVCurveEditorFolderItem& item) const;
    /// Adds a folder: its channels join the set's, after them.
    void addRootItem(const std::shared_ptr<QVCurveEditorFolderItem>& item);
    const std::vector<std::shared_ptr<QVCurveEditorFolderItem>>& rootItems() const { return _rootItems; }

    // --- Items ---------------------------------------------------------------------------------
    // The set's rows as the editor walks them: a channel item is one of the
    // set's channels (the list is flat: folders add their channels to it),
    // a root item one of its folders.
    std::size_t numberOfChannelItems() const { return _channels.size(); }
    /// The channel item at an index (null past the end).
    QVChannel* channeItemAtIndex(std::size_t index) const
    {
        return index < _channels.size() ? _channels[index] : nullptr;
    }
    /// Whether a channel item is drawn: every channel the set holds is (the
    /// list has no per-row switch); false for a channel it does not hold.
    bool isEnabledItem(const QVChannel* channel) const { return channel && contains(channel); }
    std::size_t numberOfRootItems() const { return _rootItems.size(); }
    QVCurveEditorFolderItem* rootItemAtIndex(std::size_t index) const
    {
        return index < _rootItems.size() ? _rootItems[index].get() : nullptr;
    }
    /// The set's item for a channel (null when the set does not hold it).
    QVChannel* itemWithChannel(const QVChannelBase* channel) const;

protected:
    std::vector<QVChannel*> _channels;
    std::vector<std::shared_ptr<QVCurveEditorFolderItem>> _rootItems;
    bool _ignoreHiddenChannels = true;
    /// The copies of takeSnapshot, by the channel they were taken of.
    std::vector<std::pair<const QVChannel*, std::shared_ptr<QVChannel>>> _snapshot;
    /// The delegate of the last update (the one folders find channels with).
    QVCurveEditorAppDelegate* _pAppDelegate = nullptr;

private:
    std::uint32_t _curveSetId;
    KWString _name;
    char _shortcut = 0;
};

/// Every animatable channel of the selected objects.
class SP_EXPORT QVCurveSetAll : public QVCurveSet {
public:
    using QVCurveSet::QVCurveSet;
    std::shared_ptr<QVCurveSet> copy() const override { return std::make_shared<QVCurveSetAll>(*this); }
    bool isAutomatic() const override { return true; }
    void update(QVCurveEditorAppDelegate& delegate) override;
};

/// The channels with keyframes (or curve processing) of the selected objects.
class SP_EXPORT QVCurveSetAnimated : public QVCurveSet {
public:
    using QVCurveSet::QVCurveSet;
    std::shared_ptr<QVCurveSet> copy() const override { return std::make_shared<QVCurveSetAnimated>(*this); }
    bool isAutomatic() const override { return true; }
    void update(QVCurveEditorAppDelegate& delegate) override;
    /// Whether a channel belongs to the set (subclasses widen it).
    virtual bool accepts(const QVChannel& channel) const;
    /// A behaviour met while the set is filled (its root channel): the
    /// application adds the object it drives (nothing here).
    virtual void addObjectsAffectedByBehavior(QVChannelObjectRootBase* /*root*/, QVCurveSet& /*set*/,
                                              unsigned /*numberOfSamples*/)
    {
    }
    /// Samples a folder's curves are drawn with.
    static constexpr unsigned kFolderSamples = 100;
};

/// The channels of the selected objects that differ from their defaults.
class SP_EXPORT QVCurveSetModified : public QVCurveSet {
public:
    using QVCurveSet::QVCurveSet;
    std::shared_ptr<QVCurveSet> copy() const override { return std::make_shared<QVCurveSetModified>(*this); }
    bool isAutomatic() const override { return true; }
    void update(QVCurveEditorAppDelegate& delegate) override;
    virtual bool accepts(const QVChannel& channel) const;
    /// As the animated set's.
    virtual void addObjectsAffectedByBehavior(QVChannelObjectRootBase* /*root*/, QVCurveSet& /*set*/,
                                              unsigned /*numberOfSamples*/)
    {
    }
};

/// The animatable channels of the selected objects that lie in (or are) a
/// folder of one name: the position, scale, rotation, opacity, shear and
/// pivot sets.
class SP_EXPORT QVCurveSetParameter : public QVCurveSet {
public:
    QVCurveSetParameter(std::uint32_t curveSetId, KWString name, KWString parameterName);
    std::shared_ptr<QVCurveSet> copy() const override { return std::make_shared<QVCurveSetParameter>(*this); }
    bool isAutomatic() const override { return true; }
    void update(QVCurveEditorAppDelegate& delegate) override;
    /// The folder (or channel) name the set looks for.
    const KWString& parameterName() const { return _parameterName; }
    /// Whether the channel or one of its folders has the set's name.
    bool accepts(const QVChannel& channel) const;

private:
    KWString _parameterName;
};

/// The channels the application names current (those the user picked last).
class SP_EXPORT QVCurveSetCurrent : public QVCurveSet {
public:
    using QVCurveSet::QVCurveSet;
    std::shared_ptr<QVCurveSet> copy() const override { return std::make_shared<QVCurveSetCurrent>(*this); }
    bool isAutomatic() const override { return true; }
    void update(QVCurveEditorAppDelegate& delegate) override;
};

/// A set of the user's own: its channels are the ones put into it.
class SP_EXPORT QVCurveSetMutable : public QVCurveSet {
public:
    using QVCurveSet::QVCurveSet;
    std::shared_ptr<QVCurveSet> copy() const override { return std::make_shared<QVCurveSetMutable>(*this); }
};
