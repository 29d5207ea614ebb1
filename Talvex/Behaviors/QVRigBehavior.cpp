#include <Talvex/Behaviors/QVRigBehavior.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/CompositorObject/QVRigSnapshot.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <Talvex/RenderEngine/QVRenderParams.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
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
    return dynamic_cast<const QVChannelSeed*>(channel) || dynamic_cast<const QVChannelEnum*>(channel) ||
           dynamic_cast<const QVChanObjectManipRef*>(channel);
}

void copyScales(const QVChannelBase* from, QVChannelBase* to)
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

void copyValues(const QVChannelBase* from, QVChannelBase* to)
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
    if (a && b && a->getCurve() && b->getCurve())
        *b->getCurve() = *a->getCurve();
}

} // namespace

QVRigBehavior::QVRigBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSingleChannelBehavior(factory, name, objectID)
{
    makeChannels();
    getRootChannel()->setFlag(kRootFlag);
    getRootChannel()->saveStateAsDefault();
}

QVRigBehavior::QVRigBehavior(const QVRigBehavior& source, std::uint32_t copyFlags)
    : QVSingleChannelBehavior(source, copyFlags)
{
    // The base copied the root folder with the reference and every stored
    // state.
    bindChannels();
    if (!_widgetRef || !_snapshots)
        makeChannels();
}

QVRigBehavior::~QVRigBehavior() = default;

void QVRigBehavior::makeChannels()
{
    QVChannelFolder* root = getRootChannel();
    if (!_widgetRef) {
        _widgetRef = new QVChanObjectRefWithPicker(QVLocalizedString("Rig Behavior Widget Ref"), root, kWidgetRefID, 0);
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

void QVRigBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _widgetRef = dynamic_cast<QVChanObjectRefWithPicker*>(root->getChildWithID(kWidgetRefID));
    _snapshots = dynamic_cast<QVChannelFolder*>(root->getChildWithID(kSnapshotFolderID));
}

QVRigBehavior& QVRigBehavior::operator=(const QVBehavior& other)
{
    if (&other == this)
        return *this;
    QVSingleChannelBehavior::operator=(other);
    if (const auto* rig = dynamic_cast<const QVRigBehavior*>(&other)) {
        if (_widgetRef && rig->_widgetRef)
            _widgetRef->assign(rig->_widgetRef);
        if (_snapshots && rig->_snapshots) {
            _snapshots->deleteAllDescendants();
            for (QVChannelBase* state : rig->_snapshots->getChildren())
                _snapshots->push_back(state->clone());
        }
    }
    return *this;
}

// --- The widget ----------------------------------------------------------------------------

void QVRigBehavior::setWidget(QVRigWidget* widget)
{
    if (_widgetRef)
        _widgetRef->setObjectID(widget ? widget->getObjectID() : 0u);
}

QVRigWidget* QVRigBehavior::getWidget() const
{
    return _widgetRef ? dynamic_cast<QVRigWidget*>(_widgetRef->getObject()) : nullptr;
}

bool QVRigBehavior::hasTargetAndWidget() const { return getChanBase() && getWidget(); }

void QVRigBehavior::registerWithWidget()
{
    if (!getChanBase())
        return;
    if (QVRigWidget* widget = getWidget())
        widget->registerRigBehavior(this);
}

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

QVChannelBase* QVRigBehavior::appendStoredState(std::uint32_t id, const QVChannelBase* source)
{
    QVChannelBase* target = getChanBase();
    if (!_snapshots || !source || !target)
        return nullptr;
    QVChannelBase* state = source->clone();
    state->setFlags(storedFlags(*target));
    state->setID(id);
    _snapshots->push_back(state);
    return state;
}

QVChannelBase* QVRigBehavior::createDefaultSnapshot(std::uint32_t id, const QVChannelBase* source)
{
    return appendStoredState(id, source ? source : getChanBase());
}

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
}

void QVRigBehavior::deleteSnapshot(std::uint32_t id)
{
    if (QVChannelBase* state = getChannelForSnapshot(id))
        _snapshots->deleteDescendant(state);
}

void QVRigBehavior::copyTargetToSnapshot(std::uint32_t id)
{
    QVChannelBase* state = getChannelForSnapshot(id);
    QVChannelBase* target = getChanBase();
    if (!state || !target)
        return;
    copyScales(target, state);
    // The stored state keeps its own ID (assign takes neither name nor ID).
    state->assign(target);
    state->setFlags(storedFlags(*target));
}

void QVRigBehavior::copySnapshotToTarget(std::uint32_t id)
{
    QVChannelBase* state = getChannelForSnapshot(id);
    QVChannelBase* target = getChanBase();
    if (state && target)
        copyValues(state, target);
}

void QVRigBehavior::adjustToSnapshotCount()
{
    QVRigWidget* widget = getWidget();
    QVChannelBase* target = getChanBase();
    if (!widget || !target || !_snapshots || _snapshots->getNumberOfChildren() == widget->getSnapshots().size())
        return;
    for (const auto& snapshot : widget->getSnapshots())
        if (!getChannelForSnapshot(snapshot->getID()))
            appendStoredState(snapshot->getID(), target);
    sortSnapshotChannels();
}

void QVRigBehavior::sortSnapshotChannels()
{
    if (!_snapshots)
        return;
    std::vector<QVChannelBase*> states = _snapshots->getChildren();
    std::stable_sort(states.begin(), states.end(),
                     [](const QVChannelBase* a, const QVChannelBase* b) { return a->getID() < b->getID(); });
    for (QVChannelBase* state : states)
        _snapshots->removeDescendant(state);
    for (QVChannelBase* state : states)
        _snapshots->push_back(state);
}

// --- Evaluation ----------------------------------------------------------------------------

double QVRigBehavior::solveNode(unsigned index, const CMTime& t, double, double value)
{
    QVRigWidget* widget = getWidget();
    if (!widget || !_snapshots || _snapshots->getNumberOfChildren() == 0)
        return value;
    QVRigBehaviorSnapshotID selection;
    const bool cached = getCurrentSnapshotID(selection);
    QVChannelBase* target = getChanBase();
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

double QVRigBehavior::getRiggedValue(unsigned index, std::uint32_t lower, std::uint32_t upper, double mix,
                                     const CMTime& g) const
{
    QVChannelBase* target = getChanBase();
    const CMTime rootOffset = getRootChannel()->getTimeOffset();
    const CMTime targetOffset = target ? target->getTimeOffset() : kCMTimeZero;
    const CMTime time = KW_CMTimeSaferAdd(g, KW_CMTimeSaferSubtract(rootOffset, targetOffset));

    auto component = [index](QVChannelBase* state) -> QVChannelBase* {
        if (auto* folder = dynamic_cast<QVChannelFolder*>(state))
            return folder->getChildWithID(index);
        return state;
    };
    auto valueOf = [&time](QVChannelBase* channel, bool& ok) {
        auto* value = dynamic_cast<QVChannel*>(channel);
        ok = value != nullptr;
        return ok ? value->getValueAsDouble(time) : 0.0;
    };
    bool ok = false;
    QVChannelBase* a = component(getChannelForSnapshot(lower));
    const double va = valueOf(a, ok);
    if (!ok || mix == 0.0)
        return va;
    if (isUnblended(a))
        return va;
    QVChannelBase* b = component(getChannelForSnapshot(upper));
    const double vb = valueOf(b, ok);
    if (!ok)
        return va;
    return va + (vb - va) * mix;
}

void QVRigBehavior::cacheCurrentSnapshotID(const CMTime& time)
{
    Cached entry{time, {}};
    if (QVRigWidget* widget = getWidget()) {
        entry.selection.passThrough = widget->doPassThrough(time);
        widget->getCurrentSnapshotIDs(time, entry.selection.lower, entry.selection.upper, entry.selection.mix);
    }
    std::lock_guard<KWMutex> lock(_snapshotMutex);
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
    registerWithWidget();
    adjustToSnapshotCount();
    // A behaviour whose widget is gone passes its input through, switched
    // off and marked.
    const bool hasWidget = getWidget() != nullptr;
    if (hasWidget != isEnabled()) {
        if (hasWidget)
            enable(false);
        else
            disable(false);
        getRootChannel()->setFlag(kQVChannelFlagNotSaved, !hasWidget);
    }
}

void QVRigBehavior::getEvalDepRefs(QVChanObjectManipRefList& refs)
{
    QVSingleChannelBehavior::getEvalDepRefs(refs);
    if (_widgetRef)
        refs.push_back(_widgetRef);
}

void QVRigBehavior::getEvalDepChansForRef(const QVChanObjectManipRef* ref, const QVObjectManipulator* object,
                                          QVConstChannelList& channels) const
{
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
    if (QVRigWidget* widget = getWidget())
        if (QVChannel* value = widget->getValueChannel())
            value->writeBody(stream, true, false, true);
}

void QVRigBehavior::calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                     QVObjectList& visited)
{
    QVSingleChannelBehavior::calcHashForState(stream, params, visited);
    if (QVRigWidget* widget = getWidget())
        if (QVChannel* value = widget->getValueChannel())
            value->calcHashForState(stream, params.getTime());
}
