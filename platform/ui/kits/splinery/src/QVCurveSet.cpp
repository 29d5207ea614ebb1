/*
 * Keeps the lists of channels a curve editor works on, along with the selection of keypoints and
 * whole curves. A curve set holds raw channel pointers, and the derived sets refill that list in
 * update() from what the app delegate reports, some filtering it through accepts(). Snapshots are
 * clones keyed by the source channel's address, so they are looked up by pointer and not by name.
 * The selection list is separate state, with keypoint and curve entries sharing one vector.
 */
#include <splinery/QVCurveSet.h>

#include <splinery/QVCurveEditorAppDelegate.h>
#include <splinery/QVCurveEditorFolderItem.h>
#include <splinery/QVCurveEditorInterfaces.h>
#include <splinery/QVCurveSelectionList.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>

#include <algorithm>

QVCurveEditor::~QVCurveEditor() = default;
QVCurveEditorView::~QVCurveEditorView() = default;
QVCurveEditorAppDelegate::~QVCurveEditorAppDelegate() = default;
QVCurveSelectionList::~QVCurveSelectionList() = default;

KWString QVCurveEditorAppDelegate::displayNameOfChannel(const QVChannel& channel) const { return channel.getName(); }

QVCurveSet::QVCurveSet(std::uint32_t curveSetId, KWString name) : _curveSetId(curveSetId), _name(std::move(name)) {}

QVCurveSet::~QVCurveSet() = default;

// The result is a plain QVCurveSet even when called on a derived set, so it has no update() filter
// of its own. Channel pointers are copied, not the channels they point to.
std::shared_ptr<QVCurveSet> QVCurveSet::copy() const { return std::make_shared<QVCurveSet>(*this); }

bool QVCurveSet::contains(const QVChannel* channel) const
{
    return std::find(_channels.begin(), _channels.end(), channel) != _channels.end();
}

bool QVCurveSet::addChannel(QVChannel* channel)
{
    if (!channel || contains(channel))
        return false;
    _channels.push_back(channel);
    return true;
}

// Erasing keeps the order of the remaining channels and does not delete the channel. Any snapshot
// entry stays behind, but snapshotOf() stops returning it until the channel is listed again.
bool QVCurveSet::removeChannel(const QVChannel* channel)
{
    auto it = std::find(_channels.begin(), _channels.end(), channel);
    if (it == _channels.end())
        return false;
    _channels.erase(it);
    return true;
}

void QVCurveSet::clear()
{
    _channels.clear();
    _rootItems.clear();
    _snapshot.clear();
}

void QVCurveSet::takeSnapshot(bool on)
{
    // Old clones go first in both cases, so calling with true twice leaves one fresh copy per
    // channel, and calling with false just discards them.
    _snapshot.clear();
    if (!on)
        return;
    for (const QVChannel* channel : _channels)
        if (auto* copy = channel ? dynamic_cast<QVChannel*>(channel->clone()) : nullptr)
            _snapshot.emplace_back(channel, std::shared_ptr<QVChannel>(copy));
}

const QVChannel* QVCurveSet::snapshotOf(const QVChannel* channel) const
{
    // The update() methods do not clear _snapshot themselves, so this test hides clones whose
    // channel has since left the set.
    if (!contains(channel))
        return nullptr;
    for (const auto& [source, copy] : _snapshot)
        if (source == channel)
            return copy.get();
    return nullptr;
}

// Despite being const, this hands the set's channels to the item for removal, so the item itself
// can change. True means the item still has channels left afterwards.
bool QVCurveSet::validateCurveSet(QVCurveEditorFolderItem& item) const
{
    item.removeChannels(_channels);
    return !item.channels().empty();
}

void QVCurveSet::addRootItem(const std::shared_ptr<QVCurveEditorFolderItem>& item)
{
    if (!item)
        return;
    _rootItems.push_back(item);
    // Going through addChannel() skips null pointers and channels already held, so folders with
    // overlapping channels do not produce duplicates.
    for (QVChannel* channel : item->channels())
        addChannel(channel);
}

void QVCurveSetAll::update(QVCurveEditorAppDelegate& delegate) { _channels = delegate.channelsOfSelectedObjects(); }

bool QVCurveSetAnimated::accepts(const QVChannel& channel) const
{
    // A channel with no animation of its own still passes if at least one curve processing node
    // acts on it.
    return channel.isAnimated() || channel.getNumberOfCurveProcessingNodes() > 0;
}

void QVCurveSetAnimated::update(QVCurveEditorAppDelegate& delegate)
{
    _channels.clear();
    _rootItems.clear();
    _pAppDelegate = &delegate;
    for (QVChannel* channel : delegate.channelsOfSelectedObjects())
        if (channel && accepts(*channel))
            _channels.push_back(channel);
    // Runs after the lists are cleared and the delegate is stored, since the helper receives this
    // set and adds to what the loop above collected.
    for (QVChannelObjectRootBase* root : delegate.behaviorRootsOfSelection())
        addObjectsAffectedByBehavior(root, *this, kFolderSamples);
}

bool QVCurveSetModified::accepts(const QVChannel& channel) const
{
    // Wider than the QVCurveSetAnimated test: being modified is enough, even without animation or
    // processing nodes.
    return channel.isModified(false) || channel.isAnimated() || channel.getNumberOfCurveProcessingNodes() > 0;
}

void QVCurveSetModified::update(QVCurveEditorAppDelegate& delegate)
{
    _channels.clear();
    _rootItems.clear();
    _pAppDelegate = &delegate;
    for (QVChannel* channel : delegate.channelsOfSelectedObjects())
        if (channel && accepts(*channel))
            _channels.push_back(channel);
    for (QVChannelObjectRootBase* root : delegate.behaviorRootsOfSelection())
        addObjectsAffectedByBehavior(root, *this, QVCurveSetAnimated::kFolderSamples);
}

QVCurveSetParameter::QVCurveSetParameter(std::uint32_t curveSetId, KWString name, KWString parameterName)
    : QVCurveSet(curveSetId, std::move(name)), _parameterName(std::move(parameterName))
{
}

// With parameter name "Translate", a channel "X" inside a folder "Translate" is accepted through
// its parent. The match is on the exact name.
bool QVCurveSetParameter::accepts(const QVChannel& channel) const
{
    // The channel itself, then its folders up to (not including) its object's root.
    for (const QVChannelBase* c = &channel; c && !dynamic_cast<const QVChannelObjectRootBase*>(c); c = c->getParent())
        if (c->getName() == _parameterName)
            return true;
    return false;
}

void QVCurveSetParameter::update(QVCurveEditorAppDelegate& delegate)
{
    _channels.clear();
    _pAppDelegate = &delegate;
    for (QVChannel* channel : delegate.channelsOfSelectedObjects())
        if (channel && accepts(*channel))
            _channels.push_back(channel);
}

void QVCurveSetCurrent::update(QVCurveEditorAppDelegate& delegate) { _channels = delegate.currentChannels(); }

// --- The selection ---------------------------------------------------------------------------

bool QVCurveSelectionList::contains(const QVChannel* channel, std::uint64_t handle) const
{
    // The isKeypoint() test matters because curve entries are stored with handle 0 and would
    // otherwise match a keypoint with that handle.
    return std::any_of(_entries.begin(), _entries.end(),
                       [&](const Entry& e) { return e.isKeypoint() && e.channel == channel && e.handle == handle; });
}

void QVCurveSelectionList::add(QVChannel* channel, std::uint64_t handle)
{
    if (!contains(channel, handle))
        _entries.push_back({channel, handle, false});
}

void QVCurveSelectionList::addCurve(QVChannel* channel)
{
    if (channel && !containsCurve(channel))
        _entries.push_back({channel, 0, true});
}

bool QVCurveSelectionList::containsCurve(const QVChannel* channel) const
{
    return std::any_of(_entries.begin(), _entries.end(),
                       [&](const Entry& e) { return e.isCurve() && e.channel == channel; });
}

bool QVCurveSelectionList::hasKeypoints() const
{
    return std::any_of(_entries.begin(), _entries.end(), [](const Entry& e) { return e.isKeypoint(); });
}

void QVCurveSelectionList::remove(const QVChannel* channel, std::uint64_t handle)
{
    // Curve entries for the same channel survive, so deselecting a keypoint leaves the whole-curve
    // selection intact.
    std::erase_if(_entries,
                  [&](const Entry& e) { return e.isKeypoint() && e.channel == channel && e.handle == handle; });
}

void QVCurveSelectionList::toggle(QVChannel* channel, std::uint64_t handle)
{
    if (contains(channel, handle))
        remove(channel, handle);
    else
        add(channel, handle);
}

// Lists each channel once, in order of first appearance: entries for A, B, A give A, B. Keypoint
// and curve entries both count.
std::vector<QVChannel*> QVCurveSelectionList::channels() const
{
    std::vector<QVChannel*> out;
    for (const Entry& e : _entries)
        if (std::find(out.begin(), out.end(), e.channel) == out.end())
            out.push_back(e.channel);
    return out;
}

QVChannel* QVCurveSet::itemWithChannel(const QVChannelBase* channel) const
{
    // The held pointer is converted to the base type before comparing, so a caller with only a
    // QVChannelBase pointer gets the QVChannel back without a dynamic_cast. A null argument
    // matches nothing.
    for (QVChannel* held : _channels)
        if (channel && static_cast<const QVChannelBase*>(held) == channel)
            return held;
    return nullptr;
}
