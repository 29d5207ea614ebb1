#include <Talvex/CompositorObject/QVRigWidget.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVRigBehavior.h>
#include <Talvex/CompositorObject/QVRigSnapshot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVProjectFileScopes.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelUint32.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr std::uint32_t kValueChannelID = 100;
constexpr std::uint32_t kSnapshotsFolderID = 101;
constexpr std::uint32_t kActiveSnapshotID = 102;
constexpr std::uint32_t kSnapshotsFolderFlags = 2;

// Elements of the widget's body.
constexpr std::uint32_t kAffectingElement = 700;
constexpr std::uint32_t kSnapshotElement = 701;

constexpr double kAspectRatioDefault = 1.7777777777777777;
const KWUUID kRigBehaviorClass{0xDD0036F9u, 0x6C9E4BFDu, 0xADB82F71u, 0xFBF5C9D8u};

// A value names a snapshot when it is this close to its position.
constexpr double kSnapshotTolerance = 1e-7;

} // namespace

QVRigWidget::QVRigWidget(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSceneNode(factory, name, objectID)
{
    adoptChannels();
}

QVRigWidget::QVRigWidget(const QVRigWidget& source, std::uint32_t copyFlags)
    : QVSceneNode(source, copyFlags), _kind(source._kind)
{
    // The node's copy brought the value channel, the snapshots folder with
    // every snapshot's folder and the active snapshot.
    adoptChannels();
}

QVRigWidget::~QVRigWidget() { _snapshots.clear(); }

void QVRigWidget::adoptChannels()
{
    QVChannelFolder& object = getObjectFolder();
    _snapshotsFolder = dynamic_cast<QVChannelFolder*>(object.getChildWithID(kSnapshotsFolderID));
    _activeSnapshotID = dynamic_cast<QVChannelUint32*>(object.getChildWithID(kActiveSnapshotID));
    _valueChannel = dynamic_cast<QVChannel*>(object.getChildWithID(kValueChannelID));
    if (_snapshotsFolder)
        for (QVChannelBase* child : std::vector<QVChannelBase*>(_snapshotsFolder->getChildren()))
            if (auto* root = dynamic_cast<QVChannelFolder*>(child))
                _snapshots.push_back(std::make_unique<QVRigSnapshot>(root));
}

void QVRigWidget::makeSnapshotChannels()
{
    // Made with the first kind or snapshot, so a widget without either (the
    // project's aspect-ratio widget as it stands) keeps the body it had.
    QVChannelFolder& object = getObjectFolder();
    if (!_snapshotsFolder) {
        _snapshotsFolder = new QVChannelFolder(nullptr, QVLocalizedString("Rig Widget Snapshots"), &object,
                                               kSnapshotsFolderID, 0);
        _snapshotsFolder->setFoldFlags(kSnapshotsFolderFlags);
    }
    if (!_activeSnapshotID)
        _activeSnapshotID = new QVChannelUint32(0u, KWString("Hidden"), &object, kActiveSnapshotID, 0);
}

void QVRigWidget::createValueChannelForType(std::uint32_t kind)
{
    makeSnapshotChannels();
    if (_valueChannel)
        return;
    QVChannelFolder& object = getObjectFolder();
    const KWString& name = getName();
    switch (kind) {
    case kCheckbox:
        _valueChannel = new QVChannelBool(false, name, &object, kValueChannelID, 0);
        _valueChannel->setKeyframable(false);
        break;
    case kPopUp:
        _valueChannel = new QVChannelEnum(0, KWString(), name, &object, kValueChannelID, 0);
        _valueChannel->setKeyframable(false);
        break;
    case kSlider: _valueChannel = new QVChannelDouble(0.0, name, &object, kValueChannelID, 0); break;
    case kAspectRatio:
        _valueChannel = new QVChannelDouble(kAspectRatioDefault, name, &object, kValueChannelID, 0);
        break;
    default: break;
    }
}

void QVRigWidget::setWidgetType(std::uint32_t kind)
{
    _kind = kind;
    createValueChannelForType(kind);
    switch (kind) {
    case kCheckbox:
    case kSlider:
        addSnapshot(1, 0.0);
        addSnapshot(2, 1.0);
        break;
    case kPopUp: {
        // Three entries, each a snapshot at its item value.
        auto* popup = dynamic_cast<QVChannelEnum*>(_valueChannel);
        const std::string entry = QVLocalizedString("Rig Widget Initial Entry").toUTF8();
        for (std::uint32_t i = 0; i < 3; ++i) {
            addSnapshot(i + 1, static_cast<double>(i));
            if (popup) {
                popup->addString(KWString(entry + " " + std::to_string(i + 1)));
                popup->addTag(static_cast<std::int32_t>(i));
            }
        }
        break;
    }
    default: break;
    }
    _activeSnapshotID->setValue(kCMTimeZero, 1.0);
}

QVRigSnapshot* QVRigWidget::addSnapshot(std::uint32_t id, double position)
{
    makeSnapshotChannels();
    auto snapshot = std::make_unique<QVRigSnapshot>(id, _snapshotsFolder);
    snapshot->setPosition(position);
    _snapshots.push_back(std::move(snapshot));
    return _snapshots.back().get();
}

QVRigSnapshot* QVRigWidget::getSnapshotWithID(std::uint32_t id) const
{
    for (const auto& snapshot : _snapshots)
        if (snapshot->getID() == id)
            return snapshot.get();
    return nullptr;
}

QVRigSnapshot* QVRigWidget::getCurrentSnapshot() const
{
    if (!_valueChannel)
        return nullptr;
    const double value = _valueChannel->getValueAsDouble(kCMTimeZero);
    for (const auto& snapshot : _snapshots)
        if (std::fabs(snapshot->getPosition() - value) <= kSnapshotTolerance)
            return snapshot.get();
    return nullptr;
}

std::uint32_t QVRigWidget::getActiveSnapshotID() const
{
    return _activeSnapshotID ? static_cast<std::uint32_t>(_activeSnapshotID->getValueAsDouble(kCMTimeZero)) : 0u;
}

void QVRigWidget::setActiveSnapshot(std::uint32_t id, bool keepEdits)
{
    const std::uint32_t old = getActiveSnapshotID();
    QVRigSnapshot* snapshot = getSnapshotWithID(id);
    if (old == id || (id != 0 && !snapshot))
        return;
    _activeSnapshotID->setValue(kCMTimeZero, static_cast<double>(id));
    if (_valueChannel && snapshot)
        _valueChannel->setValue(kCMTimeZero, snapshot->getPosition());
    if (QVScene* scene = getScene()) {
        scene->abortRenders(true);
        const std::vector<QVRigBehavior*> behaviors = getRigBehaviors();
        const bool saveOld = old != 0 && getSnapshotWithID(old) && keepEdits;
        for (QVRigBehavior* behavior : behaviors) {
            if (saveOld)
                behavior->copyTargetToSnapshot(old);
            if (id != 0)
                behavior->copySnapshotToTarget(id);
        }
        for (QVRigBehavior* behavior : behaviors)
            if (QVChannelBase* target = behavior->getChanBase())
                if (QVObjectManipulator* object = target->getObjectManipulator())
                    if (QVSceneNode* node = object->getSceneNode())
                        node->behaviorChangedState(behavior);
    }
    dirty();
}

bool QVRigWidget::doPassThrough(const CMTime& time) const
{
    const std::uint32_t active = getActiveSnapshotID();
    const QVRigSnapshot* snapshot = active ? getSnapshotWithID(active) : nullptr;
    return snapshot && _valueChannel && snapshot->getPosition() == _valueChannel->getValueAsDouble(time);
}

void QVRigWidget::getSnapshotIDsForValue(double x, std::uint32_t& lower, std::uint32_t& upper, double& mix) const
{
    lower = upper = 0;
    mix = 0.0;
    if (_snapshots.empty())
        return;
    switch (_kind) {
    case kCheckbox: {
        double whole = 0.0;
        std::modf(x, &whole);
        if (whole >= 0.0 && whole < static_cast<double>(_snapshots.size()))
            lower = _snapshots[static_cast<std::size_t>(whole)]->getID();
        break;
    }
    case kPopUp:
        for (const auto& snapshot : _snapshots)
            if (snapshot->getPosition() == x) {
                lower = snapshot->getID();
                break;
            }
        break;
    case kSlider: {
        std::size_t i = 0;
        while (i < _snapshots.size() && _snapshots[i]->getPosition() < x)
            ++i;
        if (i == _snapshots.size()) {
            lower = _snapshots.back()->getID();
        } else if (i == 0 || _snapshots[i]->getPosition() == x) {
            lower = _snapshots[i]->getID();
        } else {
            const double a = _snapshots[i - 1]->getPosition();
            const double b = _snapshots[i]->getPosition();
            lower = _snapshots[i - 1]->getID();
            upper = _snapshots[i]->getID();
            mix = _snapshots[i - 1]->applyInterpolation((x - a) / (b - a));
        }
        break;
    }
    case kAspectRatio: {
        if (_snapshots.size() == 1) {
            lower = _snapshots[0]->getID();
            break;
        }
        std::size_t i = 1;
        while (i < _snapshots.size() - 1 && _snapshots[i]->getPosition() < x)
            ++i;
        if (_snapshots[i]->getPosition() == x) {
            lower = _snapshots[i]->getID();
            break;
        }
        const double a = _snapshots[i - 1]->getPosition();
        const double b = _snapshots[i]->getPosition();
        lower = _snapshots[i - 1]->getID();
        upper = _snapshots[i]->getID();
        mix = (x - a) / (b - a);
        break;
    }
    default: break;
    }
}

void QVRigWidget::getCurrentSnapshotIDs(const CMTime& time, std::uint32_t& lower, std::uint32_t& upper,
                                        double& mix) const
{
    getSnapshotIDsForValue(_valueChannel ? _valueChannel->getValueAsDouble(time) : 0.0, lower, upper, mix);
}

QVRigBehavior* QVRigWidget::addChannel(QVChannelBase* channel, const QVChannelBase* previousCopy)
{
    if (!channel || !getScene() || !theApp)
        return nullptr;
    auto* behavior = dynamic_cast<QVRigBehavior*>(theApp->createBehavior(kRigBehaviorClass));
    if (!behavior)
        return nullptr;
    _rigBehaviorIDs.push_back(behavior->getObjectID());
    behavior->addToChannel(channel);
    behavior->setWidget(this);
    const double value = _valueChannel ? _valueChannel->getValueAsDouble(kCMTimeZero) : 0.0;
    for (const auto& snapshot : _snapshots)
        behavior->createDefaultSnapshot(snapshot->getID(),
                                        std::fabs(snapshot->getPosition() - value) <= kSnapshotTolerance
                                            ? nullptr
                                            : previousCopy);
    return behavior;
}

void QVRigWidget::registerRigBehavior(const QVRigBehavior* behavior)
{
    if (!behavior)
        return;
    const std::uint32_t id = behavior->getObjectID();
    if (std::find(_rigBehaviorIDs.begin(), _rigBehaviorIDs.end(), id) != _rigBehaviorIDs.end())
        return;
    _rigBehaviorIDs.insert(std::upper_bound(_rigBehaviorIDs.begin(), _rigBehaviorIDs.end(), id), id);
}

void QVRigWidget::unregisterRigBehavior(const QVRigBehavior* behavior)
{
    if (!behavior)
        return;
    auto it = std::find(_rigBehaviorIDs.begin(), _rigBehaviorIDs.end(), behavior->getObjectID());
    if (it != _rigBehaviorIDs.end())
        _rigBehaviorIDs.erase(it);
}

std::vector<QVRigBehavior*> QVRigWidget::getRigBehaviors() const
{
    std::vector<QVRigBehavior*> behaviors;
    QVScene* scene = getScene();
    if (!scene)
        return behaviors;
    for (std::uint32_t id : _rigBehaviorIDs)
        if (auto* behavior = dynamic_cast<QVRigBehavior*>(scene->getObject(id)))
            behaviors.push_back(behavior);
    return behaviors;
}

void QVRigWidget::writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3)
{
    stream.pushScope(QVRigWidgetScope);
    if (_valueChannel && _kind != kAspectRatio) {
        stream.startElement(kAffectingElement);
        stream.writeValue(_kind);
        stream.endElement();
    }
    for (const auto& snapshot : _snapshots) {
        stream.startElement(kSnapshotElement);
        stream.writeValue(snapshot->getID());
        stream.endElement();
    }
    QVSceneNode::writeBody(stream, flag1, flag2, flag3);
    stream.popScope();
}

bool QVRigWidget::parseBegin(KWSerializerReadStream& stream)
{
    const bool begun = QVSceneNode::parseBegin(stream);
    stream.pushScope(QVRigWidgetScope);
    return begun;
}

bool QVRigWidget::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    // The kind and the snapshots come before the channel data, so the
    // channels they make are there when the saved values are matched.
    if (element.getScopeTable() == QVRigWidgetScope) {
        std::uint32_t value = 0;
        if (element.getTag() == kSnapshotElement && stream.getAsUInt32(element, value)) {
            makeSnapshotChannels();
            _snapshots.push_back(std::make_unique<QVRigSnapshot>(value, _snapshotsFolder));
        }
        else if (element.getTag() == kAffectingElement && stream.getAsUInt32(element, value)) {
            _kind = value;
            if (value != kAspectRatio)
                createValueChannelForType(value);
        }
    }
    return QVSceneNode::parseElement(stream, element);
}
