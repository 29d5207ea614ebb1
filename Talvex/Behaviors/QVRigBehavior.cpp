/*
 * Drives one channel from the position of a rig widget. For each widget snapshot it keeps a stored
 * state, a clone of the target channel carrying the snapshot's ID, in a folder that the editing
 * methods change. After such a change publishStoredStates replaces an immutable set of clones, and
 * solveNode and getRiggedValue read that set under shared ownership instead of the folder. One
 * mutex guards both the published pointer and the per-thread cache of the widget's selection. The
 * life hooks keep the behaviour registered with its widget while target and widget exist, and
 * loading brings the stored states in line with the widget's snapshots.
 */
#include <Talvex/Behaviors/QVRigBehavior.h>

#include <Talvex/Application/QVBehaviorFactory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/CompositorObject/QVRigSnapshot.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelScale.h>
#include <paramlink/QVChannelScale3D.h>
#include <paramlink/QVCompoundChannel.h>
#include <paramlink/QVChannelSeed.h>
#include <paramlink/QVChannelVaryingFolder.h>
#include <paramlink/QVCurve.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// The rig widgets the reference accepts (plain widgets and the project's
// aspect-ratio widget).
const KWUUID kRigWidgetClass{0xE35C74F0u, 0x1D5042F6u, 0xB468EB53u, 0x0169BFB7u};
const KWUUID kRigWidgetAspectRatioClass{0x65CB4DC9u, 0xD4504FA2u, 0x81921F5Fu, 0x751FBA06u};

constexpr std::uint32_t kSnapshotFolderFlags = 2;
constexpr std::uint64_t kRootFlag = 2;

// Stored states keep the target's flags without its selection bit.
std::uint64_t storedFlags(const QVChannelBase& target) { return target.getFlags() & ~kQVChannelFlagSelected; }

// Kinds whose stored states are taken as they are, never blended.
bool isUnblended(const QVChannelBase* channel)
{
    // A blend of these would be meaningless: halfway between the menu entries 1 and 3 lies 2, an
    // unrelated choice.
    return dynamic_cast<const QVChannelSeed*>(channel) || dynamic_cast<const QVChannelEnum*>(channel) ||
           dynamic_cast<const QVChanObjectManipRef*>(channel);
}

} // namespace

QVRigBehavior::QVRigBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSingleChannelBehavior(factory, name, objectID)
{
    makeChannels();
    getRootChannel()->setFlag(kRootFlag);
    // Saved last, when both channels exist and the root flag is set.
    getRootChannel()->saveStateAsDefault();
}

QVRigBehavior::QVRigBehavior(const QVRigBehavior& source, std::uint32_t copyFlags)
    : QVSingleChannelBehavior(source, copyFlags)
{
    // The base copied the root folder with the reference and every stored
    // state.
    bindChannels();
    // makeChannels creates just the channel that is missing, so one that was bound is kept.
    if (!_widgetRef || !_snapshots)
        makeChannels();
    _needsAdjustmentTo3D = source._needsAdjustmentTo3D;
    // The copy needs its own published set, since evaluation does not look at the folder.
    publishStoredStates();
}

QVRigBehavior::~QVRigBehavior() = default;

void QVRigBehavior::makeChannels()
{
    QVChannelFolder* root = getRootChannel();
    if (!_widgetRef) {
        _widgetRef = new QVChanObjectRefWithPicker(QVLocalizedString("Rig Behavior Widget Ref"), root, kWidgetRefID, 0);
        // The list is emptied first, so that the two widget kinds added next are the ones
        // accepted.
        _widgetRef->clearAcceptedFactories();
        _widgetRef->addAcceptedFactoryUUID(kRigWidgetClass);
        _widgetRef->addAcceptedFactoryUUID(kRigWidgetAspectRatioClass);
        _widgetRef->setAllowsSelfReference(false);
        _widgetRef->setAllowsCyclicDependencies(false);
    }
    if (!_snapshots) {
        _snapshots = new QVChannelVaryingFolder(nullptr, QVLocalizedString("Rig Behavior Snapshots"), root,
                                                kSnapshotFolderID, 0);
        _snapshots->setFoldFlags(kSnapshotFolderFlags);
    }
}

// A child of an unexpected type gives null just like a missing one, and the copy constructor then
// has it made.
void QVRigBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _widgetRef = dynamic_cast<QVChanObjectRefWithPicker*>(root->getChildWithID(kWidgetRefID));
    _snapshots = dynamic_cast<QVChannelFolder*>(root->getChildWithID(kSnapshotFolderID));
}

QVRigBehavior& QVRigBehavior::operator=(const QVBehavior& other)
{
    // Without this test an assignment to itself would delete the stored states before they could
    // be cloned.
    if (&other == this)
        return *this;
    QVSingleChannelBehavior::operator=(other);
    // For another kind of behaviour only the base part is assigned, and the stored states stay as
    // they are.
    if (const auto* rig = dynamic_cast<const QVRigBehavior*>(&other)) {
        if (_widgetRef && rig->_widgetRef)
            _widgetRef->assign(rig->_widgetRef);
        if (_snapshots && rig->_snapshots) {
            _snapshots->deleteAllDescendants();
            for (QVChannelBase* state : rig->_snapshots->getChildren())
                _snapshots->push_back(state->clone());
        }
        _needsAdjustmentTo3D = rig->_needsAdjustmentTo3D;
    }
    publishStoredStates();
    return *this;
}

// --- The widget ----------------------------------------------------------------------------

void QVRigBehavior::setWidget(QVRigWidget* widget)
{
    // An ID of 0 stands for no widget. This changes the reference alone; the method itself does
    // not register or unregister with either widget.
    if (_widgetRef)
        _widgetRef->setObjectID(widget ? widget->getObjectID() : 0u);
}

// Resolved through the reference at each call and not cached, so callers must expect null at any
// time, also when the object found is not a rig widget.
QVRigWidget* QVRigBehavior::getWidget() const
{
    return _widgetRef ? dynamic_cast<QVRigWidget*>(_widgetRef->getObject()) : nullptr;
}

bool QVRigBehavior::hasTargetAndWidget() const { return getChanBase() && getWidget(); }

// Does nothing until both target and widget can be found, so several hooks may try it during
// attaching and loading, whichever comes late enough.
void QVRigBehavior::registerWithWidget()
{
    if (!getChanBase())
        return;
    if (QVRigWidget* widget = getWidget())
        widget->registerRigBehavior(this);
}

// Asks for the widget only, so it still works when the target is already gone.
void QVRigBehavior::unregisterWithWidget()
{
    if (QVRigWidget* widget = getWidget())
        widget->unregisterRigBehavior(this);
}

// --- Stored states -------------------------------------------------------------------------

QVChannelBase* QVRigBehavior::getChannelForSnapshot(std::uint32_t id) const
{
    return _snapshots ? _snapshots->getChildWithID(id) : nullptr;
}

// Clones the source but takes the flags from the target, then gives the clone the snapshot's ID,
// by which getChannelForSnapshot finds it. Duplicates are not checked for here:
// adjustToSnapshotCount looks first. The returned state belongs to the live folder, so a caller
// that changes it must publish again.
QVChannelBase* QVRigBehavior::appendStoredState(std::uint32_t id, const QVChannelBase* source)
{
    QVChannelBase* target = getChanBase();
    if (!_snapshots || !source || !target)
        return nullptr;
    QVChannelBase* state = source->clone();
    state->setFlags(storedFlags(*target));
    state->setID(id);
    _snapshots->push_back(state);
    publishStoredStates();
    return state;
}

QVChannelBase* QVRigBehavior::createDefaultSnapshot(std::uint32_t id, const QVChannelBase* source)
{
    return appendStoredState(id, source ? source : getChanBase());
}

// Starts from a clone of the target and overwrites each value with the blend of two existing
// states at the given time, which makes the new snapshot look like the widget position it was
// created at. With no stored states there is nothing to blend, and nothing is added.
void QVRigBehavior::createInterpolatingSnapshot(std::uint32_t id, std::uint32_t lower, std::uint32_t upper,
                                                double mix, const CMTime& time)
{
    if (!_snapshots || _snapshots->getNumberOfChildren() == 0)
        return;
    QVChannelBase* state = appendStoredState(id, getChanBase());
    if (!state)
        return;
    auto setBlend = [&](QVChannelBase* channel) {
        auto* value = dynamic_cast<QVChannel*>(channel);
        if (!value)
            return;
        // The child's own ID serves as the component index, which getRiggedValue looks up in the
        // stored folders. The value is computed before the reset; it comes from the published
        // clones, so the changes made here do not disturb it.
        const double v = getRiggedValue(channel->getID(), lower, upper, mix, time);
        value->reset();
        value->setInitialValue(v);
    };
    if (auto* folder = dynamic_cast<QVChannelFolder*>(state)) {
        for (QVChannelBase* child : folder->getChildren())
            setBlend(child);
    } else {
        // A plain target's component index is its own ID.
        auto* value = dynamic_cast<QVChannel*>(state);
        if (value) {
            const double v = getRiggedValue(getChanBase()->getID(), lower, upper, mix, time);
            value->reset();
            value->setInitialValue(v);
        }
    }
    // appendStoredState has published the state with the target's values; this second call brings
    // out the blended ones.
    publishStoredStates();
}

void QVRigBehavior::deleteSnapshot(std::uint32_t id)
{
    // Recorded before the deletion, while the state is still in the folder.
    addToUndo(KWString(), 0);
    if (QVChannelBase* state = getChannelForSnapshot(id)) {
        _snapshots->deleteDescendant(state);
        publishStoredStates();
    }
}

void QVRigBehavior::copyTargetToSnapshot(std::uint32_t id)
{
    QVChannelBase* state = getChannelForSnapshot(id);
    QVChannelBase* target = getChanBase();
    if (!state || !target)
        return;
    // Scales are copied separately from the assignment and ahead of it.
    copyScales(target, state);
    // The stored state keeps its own ID (assign takes neither name nor ID).
    state->assign(target);
    // Set after the assignment, so that the target's selection bit does not end up in the stored
    // state.
    state->setFlags(storedFlags(*target));
    publishStoredStates();
}

// Copies curves only. The target keeps its ID, its flags and its scale.
void QVRigBehavior::copySnapshotToTarget(std::uint32_t id)
{
    QVChannelBase* state = getChannelForSnapshot(id);
    QVChannelBase* target = getChanBase();
    if (state && target)
        copyValues(state, target);
}

// Makes the states match the widget's snapshots one to one. With widget IDs 1, 2, 3 and stored
// states 1, 2, 2, 7, the second 2 and the 7 are deleted, a clone of the target is added for 3, and
// the result is sorted to 1, 2, 3. Without a widget the states are left untouched, so they are not
// lost when it cannot be found.
void QVRigBehavior::adjustToSnapshotCount()
{
    QVRigWidget* widget = getWidget();
    QVChannelBase* target = getChanBase();
    if (!widget || !target || !_snapshots)
        return;
    const auto& snapshots = widget->getSnapshots();
    // A file may hold states of snapshots the widget does not have, or more
    // than one for an ID: only one state per widget snapshot is kept.
    std::vector<std::uint32_t> kept;
    // Loops over a copy of the list, because deleting a state changes the folder's own list.
    for (QVChannelBase* state : std::vector<QVChannelBase*>(_snapshots->getChildren())) {
        const std::uint32_t id = state->getID();
        const bool known = widget->getSnapshotWithID(id) != nullptr;
        if (!known || std::find(kept.begin(), kept.end(), id) != kept.end())
            _snapshots->deleteDescendant(state);
        else
            kept.push_back(id);
    }
    for (const auto& snapshot : snapshots)
        if (!getChannelForSnapshot(snapshot->getID()))
            appendStoredState(snapshot->getID(), target);
    sortSnapshotChannels();
}

// Orders the folder by ID by taking the states out and putting them back. removeDescendant is used
// and not deleteDescendant, since the same objects are pushed back afterwards. Publishing at the
// end also covers the additions and deletions of adjustToSnapshotCount.
void QVRigBehavior::sortSnapshotChannels()
{
    if (!_snapshots)
        return;
    std::vector<QVChannelBase*> states = _snapshots->getChildren();
    std::stable_sort(states.begin(), states.end(), chanIDLessThan);
    for (QVChannelBase* state : states)
        _snapshots->removeDescendant(state);
    for (QVChannelBase* state : states)
        _snapshots->push_back(state);
    publishStoredStates();
}

void QVRigBehavior::adjustTo2DChannelsPromotedTo3D()
{
    QVChannelBase* target = getChanBase();
    if (!_snapshots || _snapshots->getNumberOfChildren() == 0 || !target)
        return;
    // Two-component states (a position, a scale, a plain pair) stored for a
    // three-component target: the kinds that replaced them.
    auto* first = _snapshots->getChild(0);
    // The first state decides for the whole folder; if it is not a two-component one, nothing is
    // rebuilt.
    const bool promoted = dynamic_cast<const QVChannel3D*>(target) && dynamic_cast<const QVChannel2D*>(first);
    if (!promoted)
        return;
    for (QVChannelBase* stored : std::vector<QVChannelBase*>(_snapshots->getChildren())) {
        QVChannelBase* rebuilt = target->clone();
        rebuilt->setFlags(storedFlags(*target));
        rebuilt->setID(stored->getID());
        // Values are copied by position up to the shorter child list. With two stored components
        // and three in the clone, the third keeps the target's value.
        copyValues(stored, rebuilt);
        // Inserted before the old state is deleted, so the new one takes its place and the order
        // by ID is kept.
        _snapshots->insertDescendantBefore(rebuilt, stored);
        _snapshots->deleteDescendant(stored);
    }
    publishStoredStates();
}

// A single keyframe is a constant, so more than one is needed to count as animation. Keyframes
// count both on the widget's value channel and on any component of the stored states.
bool QVRigBehavior::doesCreateAnimation() const
{
    QVRigWidget* widget = getWidget();
    if (!widget)
        return false;
    if (const QVChannel* value = widget->getValueChannel())
        if (value->getNumberOfKeyframes() > 1)
            return true;
    if (_snapshots)
        for (const QVChannelBase* channel : _snapshots->getAllDescendantsFlattened())
            if (auto* value = dynamic_cast<const QVChannel*>(channel); value && value->getNumberOfKeyframes() > 1)
                return true;
    return false;
}

bool QVRigBehavior::chanIDLessThan(const QVChannelBase* a, const QVChannelBase* b) { return a->getID() < b->getID(); }

// Walks both trees in parallel by child position, not by ID, and ignores surplus children on
// either side. A pair that is neither two folders nor two value channels is skipped.
void QVRigBehavior::copyScales(const QVChannelBase* from, QVChannelBase* to)
{
    auto* source = dynamic_cast<const QVChannelFolder*>(from);
    auto* destination = dynamic_cast<QVChannelFolder*>(to);
    if (source && destination) {
        const std::size_t n = std::min(source->getNumberOfChildren(), destination->getNumberOfChildren());
        for (std::size_t i = 0; i < n; ++i)
            copyScales(source->getChild(i), destination->getChild(i));
        return;
    }
    auto* a = dynamic_cast<const QVChannel*>(from);
    auto* b = dynamic_cast<QVChannel*>(to);
    if (a && b)
        b->setScale(a->getDisplayScale());
}

void QVRigBehavior::copyValues(const QVChannelBase* from, QVChannelBase* to)
{
    auto* source = dynamic_cast<const QVChannelFolder*>(from);
    auto* destination = dynamic_cast<QVChannelFolder*>(to);
    if (source && destination) {
        const std::size_t n = std::min(source->getNumberOfChildren(), destination->getNumberOfChildren());
        for (std::size_t i = 0; i < n; ++i)
            copyValues(source->getChild(i), destination->getChild(i));
        return;
    }
    auto* a = dynamic_cast<const QVChannel*>(from);
    auto* b = dynamic_cast<QVChannel*>(to);
    // The whole curve is assigned, keyframes included. IDs, flags and scales of the destination
    // stay its own.
    if (a && b && a->getCurve() && b->getCurve())
        *b->getCurve() = *a->getCurve();
}

// Must follow each change to the folder that evaluation should see. The clones are made before the
// lock is taken, so readers wait only for a pointer swap.
void QVRigBehavior::publishStoredStates()
{
    auto states = std::make_shared<PublishedStates>();
    if (_snapshots)
        for (const QVChannelBase* state : _snapshots->getChildren())
            states->emplace_back(state->getID(), std::unique_ptr<QVChannelBase>(state->clone()));
    std::shared_ptr<const PublishedStates> published = std::move(states);
    std::lock_guard<KWMutex> lock(_snapshotMutex);
    // After the swap the local pointer holds the old set. It was declared before the lock and is
    // therefore destroyed after the lock is released, so the old clones are not freed under the
    // mutex. A reader that still holds the old set keeps it alive until it is done.
    _published.swap(published);
}

// Returns a shared pointer by value, so the caller can go on reading its set without the lock
// while a newer one is published.
std::shared_ptr<const QVRigBehavior::PublishedStates> QVRigBehavior::publishedStates() const
{
    std::lock_guard<KWMutex> lock(_snapshotMutex);
    return _published;
}

// --- Evaluation ----------------------------------------------------------------------------

double QVRigBehavior::solveNode(unsigned index, const CMTime& t, double, double value)
{
    QVRigWidget* widget = getWidget();
    const std::shared_ptr<const PublishedStates> states = publishedStates();
    // The input passes through unchanged without a widget or stored states.
    if (!widget || !states || states->empty())
        return value;
    QVRigBehaviorSnapshotID selection;
    // An entry cached by this thread replaces the widget's answer. Its time is not compared with
    // t, so it holds for each sample on this thread until clearCurrentSnapshotIDCache is called.
    const bool cached = getCurrentSnapshotID(selection);
    QVChannelBase* target = getChanBase();
    // The samples arrive in the target's local time, whereas the widget and getRiggedValue expect
    // global time.
    const CMTime g = target ? target->localToGlobalTime(t) : t;
    if (!cached) {
        selection.passThrough = widget->doPassThrough(g);
        if (!selection.passThrough)
            widget->getCurrentSnapshotIDs(g, selection.lower, selection.upper, selection.mix);
    }
    if (selection.passThrough)
        return value;
    return getRiggedValue(index, selection.lower, selection.upper, selection.mix, g);
}

// Returns the component with the given index from the lower state, blended towards the upper one
// by mix. If the lower state or its component is missing, the result is 0.0; if only the upper one
// is missing, the lower value stands alone.
double QVRigBehavior::getRiggedValue(unsigned index, std::uint32_t lower, std::uint32_t upper, double mix,
                                     const CMTime& g) const
{
    QVChannelBase* target = getChanBase();
    const CMTime rootOffset = getRootChannel()->getTimeOffset();
    const CMTime targetOffset = target ? target->getTimeOffset() : kCMTimeZero;
    // Shifts the time by the difference between the two offsets. With g at 5 s, a root offset of 2
    // s and a target offset of 3 s, the stored curves are read at 4 s.
    const CMTime time = KW_CMTimeSaferAdd(g, KW_CMTimeSaferSubtract(rootOffset, targetOffset));

    // Render threads read the published clones, never the live folder the
    // main thread edits.
    const std::shared_ptr<const PublishedStates> states = publishedStates();
    auto stored = [&states](std::uint32_t id) -> const QVChannelBase* {
        if (states)
            for (const auto& [stateID, state] : *states)
                if (stateID == id)
                    return state.get();
        return nullptr;
    };
    // A folder is searched for the child with this ID; a plain state is its own component, and the
    // index is not used.
    auto component = [index](const QVChannelBase* state) -> const QVChannelBase* {
        if (auto* folder = dynamic_cast<const QVChannelFolder*>(state))
            return folder->getChildWithID(index);
        return state;
    };
    auto valueOf = [&time](const QVChannelBase* channel, bool& ok) {
        auto* value = dynamic_cast<const QVChannel*>(channel);
        ok = value != nullptr;
        return ok ? value->getValueAsDouble(time) : 0.0;
    };
    bool ok = false;
    const QVChannelBase* a = component(stored(lower));
    const double va = valueOf(a, ok);
    // With a mix of 0 the upper state is not looked up at all, so its ID need not name an existing
    // state.
    if (!ok || mix == 0.0)
        return va;
    if (isUnblended(a))
        return va;
    const QVChannelBase* b = component(stored(upper));
    const double vb = valueOf(b, ok);
    if (!ok)
        return va;
    // A lower value of 10, an upper value of 20 and a mix of 0.25 give 12.5.
    return va + (vb - va) * mix;
}

// Asks the widget once, so that the following samples on the same thread need not. The widget is
// queried before the lock is taken; the mutex covers just the map. Without a widget a default
// selection is stored, which does no harm because solveNode checks for the widget first.
void QVRigBehavior::cacheCurrentSnapshotID(const CMTime& time)
{
    Cached entry{time, {}};
    if (QVRigWidget* widget = getWidget()) {
        entry.selection.passThrough = widget->doPassThrough(time);
        widget->getCurrentSnapshotIDs(time, entry.selection.lower, entry.selection.upper, entry.selection.mix);
    }
    std::lock_guard<KWMutex> lock(_snapshotMutex);
    // The key is the calling thread, so caching and clearing must happen on the thread that
    // evaluates. A second call replaces the earlier entry.
    _snapshotTimes[std::this_thread::get_id()] = entry;
}

void QVRigBehavior::clearCurrentSnapshotIDCache()
{
    std::lock_guard<KWMutex> lock(_snapshotMutex);
    _snapshotTimes.erase(std::this_thread::get_id());
}

std::optional<CMTime> QVRigBehavior::getCachedSnapshotTime() const
{
    std::lock_guard<KWMutex> lock(_snapshotMutex);
    auto it = _snapshotTimes.find(std::this_thread::get_id());
    if (it == _snapshotTimes.end())
        return std::nullopt;
    return it->second.time;
}

// On false the selection is left untouched, and solveNode then fills it from the widget.
bool QVRigBehavior::getCurrentSnapshotID(QVRigBehaviorSnapshotID& selection) const
{
    std::lock_guard<KWMutex> lock(_snapshotMutex);
    auto it = _snapshotTimes.find(std::this_thread::get_id());
    if (it == _snapshotTimes.end())
        return false;
    selection = it->second.selection;
    return true;
}

// --- Life events ---------------------------------------------------------------------------

void QVRigBehavior::didAddToNode(QVSceneNode* node)
{
    QVSingleChannelBehavior::didAddToNode(node);
    registerWithWidget();
}

void QVRigBehavior::willRemove()
{
    // Done before the base call, while the behaviour is still attached.
    unregisterWithWidget();
    QVSingleChannelBehavior::willRemove();
}

void QVRigBehavior::didAddSceneNodeToScene(QVScene* scene)
{
    QVSingleChannelBehavior::didAddSceneNodeToScene(scene);
    registerWithWidget();
}

void QVRigBehavior::willRemoveSceneNodeFromScene(QVScene* scene)
{
    unregisterWithWidget();
    QVSingleChannelBehavior::willRemoveSceneNodeFromScene(scene);
}

void QVRigBehavior::didFinishLoadingIntoScene()
{
    QVSingleChannelBehavior::didFinishLoadingIntoScene();
    // Objects can appear in any order during loading, so registration is tried again now that the
    // scene is complete. The states are matched to the widget next, and the change to three
    // components follows on the cleaned and sorted folder.
    registerWithWidget();
    adjustToSnapshotCount();
    if (_needsAdjustmentTo3D) {
        adjustTo2DChannelsPromotedTo3D();
        _needsAdjustmentTo3D = false;
    }
    publishStoredStates();
    // A behaviour whose widget is gone passes its input through, switched
    // off and marked.
    const bool hasWidget = getWidget() != nullptr;
    // Acts only when the enabled state and the widget's presence disagree. No widget but enabled:
    // the behaviour is disabled and the flag set. Widget present but disabled: it is enabled and
    // the flag gets false.
    if (hasWidget != isEnabled()) {
        if (hasWidget)
            enable(false);
        else
            disable(false);
        getRootChannel()->setFlag(kQVChannelFlagNotSaved, !hasWidget);
    }
}

void QVRigBehavior::willDeleteObject(QVObjectManipulator* object)
{
    // Compared before the base handles the deletion; didUndoDeleteOfObject mirrors this and lets
    // the base go first.
    if (object && object == getAffectedObject())
        unregisterWithWidget();
    QVSingleChannelBehavior::willDeleteObject(object);
}

void QVRigBehavior::didUndoDeleteOfObject(QVObjectManipulator* object)
{
    QVSingleChannelBehavior::didUndoDeleteOfObject(object);
    if (object && object == getAffectedObject())
        registerWithWidget();
}

void QVRigBehavior::willDeleteChannel(QVChannelBase* channel)
{
    // The same pairing as for objects, for the case that the target channel alone is deleted:
    // leave the widget before the base call, return to it after the base call on undo.
    if (channel && channel == getChanBase())
        unregisterWithWidget();
    QVSingleChannelBehavior::willDeleteChannel(channel);
}

void QVRigBehavior::didUndoDeleteChannel(QVChannelBase* channel)
{
    QVSingleChannelBehavior::didUndoDeleteChannel(channel);
    if (channel && channel == getChanBase())
        registerWithWidget();
}

void QVRigBehavior::willUndoReorder()
{
    // Raised before the base call here and lowered after it in didUndoReorder, so
    // canAddToChannelAfterMismatch refuses channels throughout both calls.
    _undoingReorder = true;
    QVSingleChannelBehavior::willUndoReorder();
}

void QVRigBehavior::didUndoReorder()
{
    QVSingleChannelBehavior::didUndoReorder();
    _undoingReorder = false;
}

bool QVRigBehavior::parseBegin(KWSerializerReadStream& stream)
{
    const int major = stream.getMajorVersion();
    const int minor = stream.getMinorVersion();
    // Marks documents up to 5.9 for the check of two-component states after loading: 4.12 and 5.9
    // qualify, 5.10 and 6.0 do not.
    if (major < 5 || (major == 5 && minor <= 9))
        _needsAdjustmentTo3D = true;
    return QVSingleChannelBehavior::parseBegin(stream);
}

// Decides whether a channel that does not match the expected one may still become the target. The
// stored states serve as evidence only while the scene is loading; at other times, or with no
// states, any channel is accepted unless a reorder is being undone.
bool QVRigBehavior::canAddToChannelAfterMismatch(QVChannelBase* channel)
{
    if (_undoingReorder)
        return false;
    auto* scene = dynamic_cast<QVScene*>(getScene());
    if (!scene || !scene->isLoading() || !_snapshots || _snapshots->getNumberOfChildren() == 0 || !channel)
        return true;
    // The states are clones of the former target, so the first one tells what the target looked
    // like: same factory and, for folders, the same number of children.
    const QVChannelBase* first = _snapshots->getChild(0);
    if (first->getFactory() != channel->getFactory())
        return false;
    auto* a = dynamic_cast<const QVChannelFolder*>(first);
    auto* b = dynamic_cast<const QVChannelFolder*>(channel);
    if (a && b)
        return a->getNumberOfChildren() == b->getNumberOfChildren();
    return true;
}

void QVRigBehavior::addToSceneNode(QVSceneNode* node)
{
    if (node)
        node->insertBehaviorBefore(this, nullptr);
}

// Tries the affected object as a node, then as a behaviour, then through its object root, then
// falls back to the node this behaviour sits on. With none of these the extent is empty at time
// zero.
KWTimeRange QVRigBehavior::getTimeExtent() const
{
    QVObjectManipulator* object = getAffectedObject();
    if (auto* node = dynamic_cast<QVSceneNode*>(object))
        return node->getTimeExtent();
    if (auto* behavior = dynamic_cast<QVBehavior*>(object))
        return behavior->getTimeExtent();
    if (object)
        if (QVChannelObjectRootBase* root = object->getRootChannel())
            return root->getTimeExtent();
    // The cast is needed because getSceneNode is called on a non-const object here; nothing is
    // changed through it.
    if (QVSceneNode* node = const_cast<QVRigBehavior*>(this)->getSceneNode())
        return node->getTimeExtent();
    return KWTimeRange{kCMTimeZero, kCMTimeZero};
}

namespace {

// The enabled rig behaviours of `object`'s node that act on exactly it.
std::vector<QVRigBehavior*> rbBehaviorsAffecting(QVObjectManipulator* object)
{
    // Objects other than effects and behaviours, null included, give an empty list. The result is
    // a separate vector, so DuplicateAffectingRigBehaviors can add copies to the same node while
    // walking it.
    std::vector<QVRigBehavior*> found;
    if (!dynamic_cast<QVEffect*>(object) && !dynamic_cast<QVBehavior*>(object))
        return found;
    QVSceneNode* node = object->getSceneNode();
    if (!node)
        return found;
    const QVBehaviorList behaviors = node->getBehaviors();
    for (QVBehavior* behavior : behaviors)
        if (auto* rig = dynamic_cast<QVRigBehavior*>(behavior))
            if (rig->isEnabled() && rig->getAffectedObject() == object)
                found.push_back(rig);
    return found;
}

// Null when the factory is not a behaviour factory or the copy is not a rig behaviour; both
// callers skip such an entry.
QVRigBehavior* rbCopyOf(QVRigBehavior* behavior)
{
    auto* factory = dynamic_cast<QVBehaviorFactory*>(behavior->getFactory());
    return factory ? dynamic_cast<QVRigBehavior*>(factory->createBehaviorCopy(behavior, 2)) : nullptr;
}

} // namespace

void QVRigBehavior::AddAffectingRigBehaviorsToPasteList(QVObjectManipulator* object, QVPasteList& list,
                                                        bool makeCopies)
{
    for (QVRigBehavior* behavior : rbBehaviorsAffecting(object)) {
        // Entries are made from the copies or from the behaviours themselves, depending on
        // makeCopies.
        QVRigBehavior* entryOf = makeCopies ? rbCopyOf(behavior) : behavior;
        if (!entryOf)
            continue;
        if (QVPasteEntry* entry = entryOf->getPasteEntry(entryOf->getRootChannel()))
            list.append(entry);
    }
}

void QVRigBehavior::DuplicateAffectingRigBehaviors(QVObjectManipulator* source, QVObjectManipulator* duplicate)
{
    if (!source || !duplicate)
        return;
    for (QVRigBehavior* behavior : rbBehaviorsAffecting(source)) {
        QVSceneNode* node = behavior->getSceneNode();
        QVRigBehavior* copy = rbCopyOf(behavior);
        if (!copy || !node) {
            // Deleting null is allowed, so one branch covers both a failed copy and a missing
            // node.
            delete copy;
            continue;
        }
        // A single pair: with source 12 and duplicate 40, references to 12 are to become 40. This
        // has to happen before the copy is added to the node, so that it attaches to the duplicate
        // and not to the source.
        const std::map<std::uint32_t, std::uint32_t> ids{{source->getObjectID(), duplicate->getObjectID()}};
        copy->updateReferenceIDs(ids);
        copy->addToSceneNode(node);
        copy->addToUndo(QVLocalizedString("Undo Duplicate"), 1);
    }
}

void QVRigBehavior::getEvalDepRefs(QVChanObjectManipRefList& refs)
{
    QVSingleChannelBehavior::getEvalDepRefs(refs);
    // Makes the widget an evaluation dependency, next to those of the base.
    if (_widgetRef)
        refs.push_back(_widgetRef);
}

void QVRigBehavior::getEvalDepChansForRef(const QVChanObjectManipRef* ref, const QVObjectManipulator* object,
                                          QVConstChannelList& channels) const
{
    // Of the widget only the value channel matters, because it selects the snapshots. The base is
    // not asked about this reference.
    if (auto* widget = dynamic_cast<const QVRigWidget*>(object); widget && ref == _widgetRef) {
        if (const QVChannel* value = widget->getValueChannel())
            channels.push_back(value);
        return;
    }
    QVSingleChannelBehavior::getEvalDepChansForRef(ref, object, channels);
}

void QVRigBehavior::calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited)
{
    QVSingleChannelBehavior::calcStaticHash(stream, visited);
    // The output depends on the widget's value, which lies outside this behaviour's own channels.
    // Without it in the hash, moving the widget would leave the hash unchanged.
    if (QVRigWidget* widget = getWidget())
        if (QVChannel* value = widget->getValueChannel())
            value->writeBody(stream, true, false, true);
}

void QVRigBehavior::calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                     QVObjectList& visited)
{
    QVSingleChannelBehavior::calcHashForState(stream, params, visited);
    // The counterpart for one moment: the value channel contributes its state at the render time.
    if (QVRigWidget* widget = getWidget())
        if (QVChannel* value = widget->getValueChannel())
            value->calcHashForState(stream, params.getTime());
}
