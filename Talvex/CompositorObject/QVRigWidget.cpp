/*
 * Maps one value channel onto a list of snapshots, from which rig behaviours set the channels they
 * rig. The channels live in the node's tree under fixed IDs, and the member pointers are shortcuts
 * into it. A value passes through getSnapshotIDsForValue, which answers one or two snapshot IDs
 * and a mix. Behaviours are kept by object ID and looked up in the scene at each use, so outside a
 * scene none are found. Creating or deleting a snapshot first stores the rigged channels' present
 * values, then saves undo state, then changes the list. Edit mode copies channels before they
 * change and rigs the changed ones at its end.
 */
#include <Talvex/CompositorObject/QVRigWidget.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationFlags.h>
#include <Talvex/Behaviors/QVRigBehavior.h>
#include <Talvex/Channels/QVChannelEnumWithList.h>
#include <Talvex/CompositorObject/QVRigSnapshot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <paramlink/QVChannel2DOverRange.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelCurve.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelPercentOverRange.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVCompoundChannel.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVKeyframe.h>
#include <runtime/Log.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr std::uint32_t kSnapshotsFolderFlags = 2;

// Elements of the widget's body.
constexpr std::uint32_t kAffectingElement = 700;
// Carries a snapshot's ID alone; its position and interpolation are channels and travel with the
// channel data.
constexpr std::uint32_t kSnapshotElement = 701;

constexpr double kAspectRatioDefault = 1.7777777777777777;
const KWUUID kRigBehaviorClass{0xDD0036F9u, 0x6C9E4BFDu, 0xADB82F71u, 0xFBF5C9D8u};
const KWUUID kRwRigWidgetClass{0xE35C74F0u, 0x1D5042F6u, 0xB468EB53u, 0x0169BFB7u};
// The folder kind whose channels are never rigged.
const KWUUID kRwUnriggableFolderClass{0x59BA7052u, 0x578511D8u, 0xA438000Au, 0x95A6EEFAu};

// A value names a snapshot when it is this close to its position.
constexpr double kSnapshotTolerance = 1e-7;
// The least span of a slider's range (the range controllers keep it too).
constexpr double kRwLeastSliderSpan = 0.01;

// Document notifications.
constexpr std::uint32_t kRwNotifyStructure = 16;
constexpr std::uint32_t kRwNotifyEditModeStarted = 8;
// The bits of the three other notifications together: 0x80000 + 16 + 8.
constexpr std::uint32_t kRwNotifyEditModeEnded = 0x80018;
constexpr std::uint32_t kRwNotifyRigChanged = 0x80000;

// Channel flags set on the widget's channels.
constexpr std::uint64_t kRwValueChannelFlag = 256;

// The comparison is strict: 0.5 and 0.50000005 are one position, 0.5 and 0.500001 are two.
bool rwSamePosition(double a, double b) { return std::fabs(a - b) < kSnapshotTolerance; }

// The shared records of the slider's and the aspect ratio's value channels.
const QVChannelImpl* rwSliderImpl()
{
    // Made at the first call and kept for the rest of the run, because the value channels of all
    // sliders are handed this same record.
    static const QVChannelImpl* impl = new QVChannelImpl(new QVCurveDouble(0), 0, 1, true, 0, 1);
    return impl;
}
const QVChannelInfo* rwSliderInfo()
{
    static const QVChannelInfo* info = new QVChannelInfo(0, 1, 0.1, 0.01, 100, KWString());
    return info;
}
const QVChannelImpl* rwAspectRatioImpl()
{
    static const QVChannelImpl* impl =
        new QVChannelImpl(new QVCurveDouble(kAspectRatioDefault), kAspectRatioDefault, 0, true, 0.1, 10);
    return impl;
}
const QVChannelInfo* rwAspectRatioInfo()
{
    static const QVChannelInfo* info = new QVChannelInfo(0.1, 2, 0.1, 0.01, 1, KWString());
    return info;
}
const QVChannelImpl* rwSliderMinImpl()
{
    static const QVChannelImpl* impl =
        new QVChannelImpl(new QVCurveDouble(0), 0, 0, true, std::numeric_limits<double>::lowest(), 99.9);
    return impl;
}
const QVChannelImpl* rwSliderMaxImpl()
{
    static const QVChannelImpl* impl =
        new QVChannelImpl(new QVCurveDouble(100), 100, 0, true, 0.1, std::numeric_limits<double>::max());
    return impl;
}

// Null when the node is in no scene or the scene has no document; callers test for it before they
// group undo steps or post notifications.
QVDocument* rwDocumentOf(const QVSceneNode& node)
{
    QVScene* scene = node.getScene();
    return scene ? scene->getDocument() : nullptr;
}

// Curve equality: the same value without keys, the same keys and the same
// curve settings.
bool rwSameCurves(const QVChannel& a, const QVChannel& b)
{
    const QVCurve* ca = a.getCurve();
    const QVCurve* cb = b.getCurve();
    // With a curve missing on either side, the two are equal only if both are missing.
    if (!ca || !cb)
        return ca == cb;
    // Values are compared exactly, with no tolerance, so the smallest edit counts as a change.
    if (a.getInitialValue() != b.getInitialValue() || ca->getInterpolation() != cb->getInterpolation() ||
        ca->getExtrapolation(0) != cb->getExtrapolation(0) || ca->getExtrapolation(1) != cb->getExtrapolation(1))
        return false;
    const std::vector<QVKeyframe> ka = ca->getKeyframes();
    const std::vector<QVKeyframe> kb = cb->getKeyframes();
    if (ka.size() != kb.size())
        return false;
    for (std::size_t i = 0; i < ka.size(); ++i) {
        QVKeyframe x = ka[i];
        QVKeyframe y = kb[i];
        // Handles are the curve's own numbering, not part of the value.
        x.handle = y.handle = 0;
        if (!(x == y))
            return false;
    }
    return true;
}

} // namespace

// The kind is not set up here: create calls setWidgetType afterwards, and a file brings the kind
// through parseElement. Until then the pointers of channels that adoptChannels does not find stay
// null.
QVRigWidget::QVRigWidget(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSceneNode(factory, name, objectID)
{
    getRootChannel()->resetFlag(kQVChannelFlagNonMaskRoot);
    adoptChannels();
}

QVRigWidget::QVRigWidget(const QVRigWidget& source, std::uint32_t copyFlags)
    : QVSceneNode(source, copyFlags), _rigBehaviorIDs(source._rigBehaviorIDs), _kind(source._kind),
      _inEditMode(source._inEditMode)
{
    // The node's copy brought the value channel, the options folder, the
    // snapshots folder with every snapshot's folder and the active snapshot.
    adoptChannels();
    // The list keeps the source's order, which the folder need not have (a
    // pop-up entry added after another sits there in the folder only).
    std::vector<std::unique_ptr<QVRigSnapshot>> ordered;
    for (const auto& theirs : source._snapshots) {
        // A snapshot already moved into the ordered list leaves a null slot behind, hence the test
        // of s before its ID is read.
        auto ours = std::find_if(_snapshots.begin(), _snapshots.end(),
                                 [&](const auto& s) { return s && s->getID() == theirs->getID(); });
        if (ours != _snapshots.end())
            ordered.push_back(std::move(*ours));
    }
    // Snapshots whose folder was copied but which the source's list does not hold, such as one
    // hidden during a drag, go to the end instead of being lost.
    for (auto& rest : _snapshots)
        if (rest)
            ordered.push_back(std::move(rest));
    _snapshots = std::move(ordered);
}

// The copies taken in edit mode are plain pointers, so they must be deleted by hand. The snapshots
// go while the channel tree still stands, because each takes its folder out of its parent before
// deleting it.
QVRigWidget::~QVRigWidget()
{
    clearEditModeEntries();
    _snapshots.clear();
    _rigBehaviorIDs.clear();
}

// Null when there is no application object or when the class ID gives a node of another type; such
// a node is deleted here, so nothing is left for the caller to free.
QVRigWidget* QVRigWidget::create(const KWString& name, std::uint32_t kind, std::uint32_t objectID)
{
    if (!theApp)
        return nullptr;
    QVSceneNode* node = theApp->createSceneNode(kRwRigWidgetClass, name, objectID);
    auto* widget = dynamic_cast<QVRigWidget*>(node);
    if (!widget) {
        delete node;
        return nullptr;
    }
    widget->setWidgetType(kind);
    return widget;
}

// Finds the widget's channels in the tree by their IDs; one that is absent or of another type
// gives null. Snapshots are appended to the list, so the list must be empty on entry, as it is in
// the two constructors.
void QVRigWidget::adoptChannels()
{
    QVChannelFolder& object = getObjectFolder();
    _snapshotsFolder = dynamic_cast<QVChannelFolder*>(object.getChildWithID(kSnapshotsFolderID));
    _activeSnapshotID = dynamic_cast<QVChannelUint32*>(object.getChildWithID(kActiveSnapshotChannelID));
    _valueChannel = dynamic_cast<QVChannel*>(object.getChildWithID(kValueChannelID));
    _optionsFolder = dynamic_cast<QVChannelFolder*>(object.getChildWithID(kOptionsFolderID));
    if (_optionsFolder) {
        _sliderMin = dynamic_cast<QVChannelDouble*>(_optionsFolder->getChildWithID(kSliderMinID));
        _sliderMax = dynamic_cast<QVChannelDouble*>(_optionsFolder->getChildWithID(kSliderMaxID));
        _initialValue = dynamic_cast<QVChannelEnum*>(_optionsFolder->getChildWithID(kInitialValueID));
    }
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
    // Each channel is made only if it is missing, so the method can be called ahead of any step
    // that needs them.
    if (!_snapshotsFolder) {
        _snapshotsFolder = new QVChannelFolder(nullptr, QVLocalizedString("Rig Widget Snapshots"), &object,
                                               kSnapshotsFolderID, 0);
        _snapshotsFolder->setFoldFlags(kSnapshotsFolderFlags);
    }
    if (!_activeSnapshotID)
        _activeSnapshotID = new QVChannelUint32(0u, KWString("Hidden"), &object, kActiveSnapshotChannelID, 0);
}

// Made on first need, so a kind without options has no such folder. saveStateAsDefault comes after
// the flag is reset, so the state it saves includes that change.
QVChannelFolder* QVRigWidget::makeOptionsFolder()
{
    if (!_optionsFolder) {
        _optionsFolder = new QVChannelFolder(nullptr, QVLocalizedString("Rig Widget Options Folder"),
                                             &getObjectFolder(), kOptionsFolderID, 0);
        _optionsFolder->resetFlag(kQVChannelFlagInHUD);
        _optionsFolder->saveStateAsDefault();
    }
    return _optionsFolder;
}

// Callers set _kind before calling this: applySliderRange, used for a slider, returns at once
// while _kind holds another kind.
void QVRigWidget::createValueChannelForType(std::uint32_t kind)
{
    QVRigWidget::makeSnapshotChannels();
    // An existing value channel is kept even if it belongs to another kind; dropWidgetChannels has
    // to run first to get a new one.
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
        // An editable list: each entry one snapshot, its tag the snapshot's
        // value; the entries travel with the project.
        _valueChannel = new QVChannelEnumWithList(0, KWString(), name, &object, kValueChannelID, 0);
        _valueChannel->setKeyframable(false);
        if (!_initialValue) {
            _initialValue = new QVChannelEnum(0, QVLocalizedString("Rig Widget Initial Value Enum"),
                                              QVLocalizedString("Rig Widget Initial Value"), makeOptionsFolder(),
                                              kInitialValueID, 0);
            _initialValue->setFlag(kQVChannelFlagDoNotPublish);
        }
        break;
    case kSlider:
        _valueChannel = new QVChannelDouble(0.0, name, &object, kValueChannelID, 0, rwSliderImpl(), rwSliderInfo());
        _valueChannel->setFlag(kRwValueChannelFlag);
        if (!_sliderMin) {
            _sliderMin = new QVChannelDouble(0.0, QVLocalizedString("Rig Widget Slider Min"), makeOptionsFolder(),
                                             kSliderMinID, 0, rwSliderMinImpl());
            _sliderMin->setFlag(kQVChannelFlagDoNotPublish);
        }
        if (!_sliderMax) {
            _sliderMax = new QVChannelDouble(100.0, QVLocalizedString("Rig Widget Slider Max"), makeOptionsFolder(),
                                             kSliderMaxID, 0, rwSliderMaxImpl());
            _sliderMax->setFlag(kQVChannelFlagDoNotPublish);
        }
        // Needs the value channel and both limits in place. With the starting limits 0 and 100 the
        // scale becomes 100 and the offset 0.
        applySliderRange();
        break;
    case kAspectRatio:
        _valueChannel = new QVChannelDouble(kAspectRatioDefault, name, &object, kValueChannelID, 0,
                                            rwAspectRatioImpl(), rwAspectRatioInfo());
        break;
    default: break;
    }
}

// Gives a new widget its value channel and starting snapshots. Each call adds the starting
// snapshots again under the same IDs, so it is for a widget that has none; parseElement calls
// createValueChannelForType instead, since a file lists its own snapshots.
void QVRigWidget::setWidgetType(std::uint32_t kind)
{
    _kind = kind;
    createValueChannelForType(kind);
    switch (kind) {
    case kCheckbox:
    case kSlider:
        // The positions are the two ends of the stored value: ID 1 at 0 and ID 2 at 1. A slider
        // keeps these ends whatever its shown range is, as the range is applied only on display.
        addSnapshot(1, 0.0);
        addSnapshot(2, 1.0);
        break;
    case kPopUp: {
        // Three entries, each a snapshot at its item value.
        auto* popup = dynamic_cast<QVChannelEnumWithList*>(_valueChannel);
        const std::string entry = QVLocalizedString("Rig Widget Initial Entry").toUTF8();
        for (std::uint32_t i = 0; i < 3; ++i) {
            // IDs start at 1 and positions at 0: the entries have IDs 1, 2, 3 at positions 0, 1,
            // 2. The tag given to addString has to equal the position, because the pop-up lookup
            // compares the channel's value with it.
            addSnapshot(i + 1, static_cast<double>(i));
            if (popup)
                popup->addString(KWString(entry + " " + std::to_string(i + 1)), static_cast<std::int32_t>(i));
        }
        break;
    }
    default: break;
    }
    QVRigWidget::makeSnapshotChannels();
    // Snapshot 1 becomes active. A kind that adds no snapshot gets the same ID, which then names
    // nothing, and doPassThrough answers false for it.
    _activeSnapshotID->setValue(kCMTimeZero, 1.0);
}

// Leaves the options folder, the snapshots folder and the active-snapshot channel in place. The
// pointers are set to null afterwards because createValueChannelForType makes a channel only where
// its pointer is null.
void QVRigWidget::dropWidgetChannels()
{
    auto drop = [](QVChannelBase* channel) {
        if (!channel)
            return;
        // Out of the parent first, so that the folder does not keep a deleted child.
        if (QVChannelFolder* parent = channel->getParent())
            parent->removeDescendant(channel);
        delete channel;
    };
    drop(_valueChannel);
    drop(_sliderMin);
    drop(_sliderMax);
    drop(_initialValue);
    _valueChannel = nullptr;
    _sliderMin = _sliderMax = nullptr;
    _initialValue = nullptr;
    // Each snapshot's destructor takes its own folder out of the snapshots folder, so that folder
    // must still exist here.
    _snapshots.clear();
}

void QVRigWidget::dropSnapshotChannels()
{
    // This has to come first: it destroys the snapshots, which still reach into the snapshots
    // folder deleted below.
    dropWidgetChannels();
    for (QVChannelBase* channel : {static_cast<QVChannelBase*>(_activeSnapshotID),
                                   static_cast<QVChannelBase*>(_snapshotsFolder)}) {
        if (!channel)
            continue;
        if (QVChannelFolder* parent = channel->getParent())
            parent->removeDescendant(channel);
        delete channel;
    }
    _activeSnapshotID = nullptr;
    _snapshotsFolder = nullptr;
}

QVSceneNode& QVRigWidget::operator=(const QVSceneNode& other)
{
    // A source that is not a rig widget makes this cast throw std::bad_cast, before anything here
    // has changed.
    const auto& source = dynamic_cast<const QVRigWidget&>(other);
    if (&source == this)
        return *this;
    // The registry of rig behaviours is not part of the assignment: the widget goes on with the
    // IDs it had.
    QVSceneNode::operator=(other);
    // The node's assignment copied the channel tree; the widget's channels
    // are made again from the source below.
    const bool hadValueChannel = _valueChannel != nullptr;
    if (hadValueChannel)
        willDeleteChannel(_valueChannel);
    QVChannelFolder& object = getObjectFolder();
    // The pointers are looked up again so that the steps below delete the channels the tree holds
    // after the node's assignment.
    _valueChannel = dynamic_cast<QVChannel*>(object.getChildWithID(kValueChannelID));
    _optionsFolder = dynamic_cast<QVChannelFolder*>(object.getChildWithID(kOptionsFolderID));
    _snapshotsFolder = dynamic_cast<QVChannelFolder*>(object.getChildWithID(kSnapshotsFolderID));
    _activeSnapshotID = dynamic_cast<QVChannelUint32*>(object.getChildWithID(kActiveSnapshotChannelID));
    _sliderMin = _optionsFolder ? dynamic_cast<QVChannelDouble*>(_optionsFolder->getChildWithID(kSliderMinID)) : nullptr;
    _sliderMax = _optionsFolder ? dynamic_cast<QVChannelDouble*>(_optionsFolder->getChildWithID(kSliderMaxID)) : nullptr;
    _initialValue =
        _optionsFolder ? dynamic_cast<QVChannelEnum*>(_optionsFolder->getChildWithID(kInitialValueID)) : nullptr;
    // The list goes before the folder is emptied, as a snapshot deletes its own folder. What
    // deleteAllDescendants then removes are folders no snapshot owns; left there, they would share
    // IDs with those copyWidget adds.
    _snapshots.clear();
    if (_snapshotsFolder)
        _snapshotsFolder->deleteAllDescendants();
    dropWidgetChannels();
    // copyWidget and applySliderRange read the kind, so it is taken over before they run.
    _kind = source._kind;
    copyWidget(source);
    // Comes after copyWidget, which has copied the source's active ID; restoreStateForUndo writes
    // the saved ID back when the assignment serves an undo.
    if (_activeSnapshotID)
        _activeSnapshotID->setValue(kCMTimeZero, 0.0);
    if (hadValueChannel && _valueChannel)
        didUndoDeleteChannel(_valueChannel);
    return *this;
}

// Expects the widget's own value and option channels to be gone already and the kind to be set,
// since it pushes clones into the folders without looking for channels of the same ID.
void QVRigWidget::copyWidget(const QVRigWidget& other)
{
    // The limits are cloned before the value channel, because applySliderRange computes the scale
    // from them.
    if (other._sliderMin && other._sliderMax) {
        QVChannelFolder* options = makeOptionsFolder();
        _sliderMin = dynamic_cast<QVChannelDouble*>(other._sliderMin->clone());
        _sliderMax = dynamic_cast<QVChannelDouble*>(other._sliderMax->clone());
        options->push_back(_sliderMin);
        options->push_back(_sliderMax);
        _sliderMin->setKeyframable(false);
        _sliderMax->setKeyframable(false);
    }
    if (other._initialValue) {
        _initialValue = dynamic_cast<QVChannelEnum*>(other._initialValue->clone());
        makeOptionsFolder()->push_back(_initialValue);
        _initialValue->setKeyframable(false);
    }
    if (other._valueChannel) {
        _valueChannel = dynamic_cast<QVChannel*>(other._valueChannel->clone());
        getObjectFolder().push_back(_valueChannel);
        if (_kind != kSlider)
            _valueChannel->setKeyframable(false);
        if (_kind == kSlider)
            applySliderRange();
    }
    // A widget without snapshot channels (the project's aspect-ratio widget
    // before its first ratio) gives a copy without them.
    if (other._activeSnapshotID || other._snapshotsFolder || !other._snapshots.empty())
        QVRigWidget::makeSnapshotChannels();
    if (other._activeSnapshotID && _activeSnapshotID)
        _activeSnapshotID->assign(other._activeSnapshotID);
    _inEditMode = other._inEditMode;
    for (const auto& snapshot : other._snapshots)
        _snapshots.push_back(std::make_unique<QVRigSnapshot>(*snapshot, _snapshotsFolder));
    // Their folders in the other's folder order, which the list need not have.
    if (_snapshotsFolder && other._snapshotsFolder)
        for (const QVChannelBase* theirs : other._snapshotsFolder->getChildren())
            if (QVChannelBase* ours = _snapshotsFolder->getChildWithID(theirs->getID())) {
                // Moving each folder to the end in the other's order leaves them in that order.
                // With the list at 1, 2, 3, 4 and the other's folder at 1, 4, 2, 3, the new folder
                // starts as 1, 2, 3, 4 and ends as 1, 4, 2, 3.
                _snapshotsFolder->removeDescendant(ours);
                _snapshotsFolder->push_back(ours);
            }
}

// Turns the two limits into the value channel's scale and offset; the stored value itself is not
// touched. It must run again when a limit gets a new value, as parseEnd does once the saved limits
// are read.
void QVRigWidget::applySliderRange()
{
    if (_kind != kSlider || !_valueChannel || !_sliderMin || !_sliderMax)
        return;
    const double minimum = _sliderMin->getValueAsDouble(kCMTimeZero);
    double maximum = _sliderMax->getValueAsDouble(kCMTimeZero);
    // Written as a negation so that a limit that is not a number is caught as well.
    if (!(maximum > minimum)) {
        // A span of zero or less would divide the value and its inverse by
        // nothing: the range keeps its least span.
        rt::Log::writef(rt::LogLevel::Warning,
                        "rig widget \"%s\": slider maximum %g is not above its minimum %g; using %g",
                        getName().toUTF8().c_str(), maximum, minimum, minimum + kRwLeastSliderSpan);
        maximum = minimum + kRwLeastSliderSpan;
        _sliderMax->setValue(kCMTimeZero, maximum);
        // Read back because the channel may have its own limits and hold something else than was
        // written; if the span is still not positive, the computed maximum is used for the scale
        // alone.
        maximum = _sliderMax->getValueAsDouble(kCMTimeZero);
        if (!(maximum > minimum))
            maximum = minimum + kRwLeastSliderSpan;
    }
    _valueOffset = minimum;
    // With limits 20 and 70 the scale is 50 and the offset -0.4, so a stored 0.5 shows as (0.5 +
    // 0.4) x 50 = 45, halfway between the limits.
    _valueChannel->setScale(maximum - minimum);
    // The channel shows (stored - offset) x scale with its offset in stored
    // units: the shown value then runs from the minimum to the maximum.
    _valueChannel->setDisplayOffset(-minimum / (maximum - minimum));
}

double QVRigWidget::getValueScale() const { return _valueChannel ? _valueChannel->getDisplayScale() : 1.0; }

// Only a slider stores something else than it shows. With a scale of 50 and a minimum of 20, a
// stored 0.5 gives 0.5 x 50 + 20 = 45; the other kinds give the channel's value as it is.
double QVRigWidget::getDisplayedValue(const CMTime& time) const
{
    if (!_valueChannel)
        return 0.0;
    const double value = _valueChannel->getValueAsDouble(time);
    if (_kind != kSlider)
        return value;
    return value * _valueChannel->getDisplayScale() + _valueOffset;
}

void QVRigWidget::setDisplayedValue(const CMTime& time, double value)
{
    if (!_valueChannel)
        return;
    // The inverse of getDisplayedValue: 45 with minimum 20 and scale 50 is stored as 0.5. A scale
    // of zero has no inverse, so the value is then written unchanged.
    if (_kind == kSlider && _valueChannel->getDisplayScale() != 0.0)
        value = (value - _valueOffset) / _valueChannel->getDisplayScale();
    _valueChannel->setValue(time, value);
}

// The plain building step: no undo state is saved, no behaviour gets a state for the snapshot, and
// neither the ID nor the order is checked. For edits by the user, createSnapshotWithValue and
// createSnapshotAtIndex do the first two. The list keeps ownership of the pointer returned.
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

// Uses the value at time zero, and answers null when that value stands between snapshots.
QVRigSnapshot* QVRigWidget::getCurrentSnapshot() const
{
    if (!_valueChannel)
        return nullptr;
    return getSnapshotForValue(_valueChannel->getValueAsDouble(kCMTimeZero), kSnapshotTolerance);
}

// The first match in list order wins, and a distance equal to the tolerance no longer matches.
QVRigSnapshot* QVRigWidget::getSnapshotForValue(double value, double tolerance) const
{
    for (const auto& snapshot : _snapshots)
        if (std::fabs(snapshot->getPosition() - value) < tolerance)
            return snapshot.get();
    return nullptr;
}

int QVRigWidget::indexOfSnapshot(const QVRigSnapshot* snapshot) const
{
    for (std::size_t i = 0; i < _snapshots.size(); ++i)
        if (_snapshots[i].get() == snapshot)
            return static_cast<int>(i);
    return -1;
}

// 0 means that no snapshot is active, which is also the answer while the channel has not been
// made.
std::uint32_t QVRigWidget::getActiveSnapshotID() const
{
    return _activeSnapshotID ? static_cast<std::uint32_t>(_activeSnapshotID->getValueAsDouble(kCMTimeZero)) : 0u;
}

// Opens a change of the active snapshot: everything the change may write is saved for undo before
// the first write. A caller may open the change itself, call setActiveSnapshot inside it and close
// it with didSetActiveSnapshot; the flag set here keeps setActiveSnapshot from saving the state
// again midway.
void QVRigWidget::willSetActiveSnapshot()
{
    if (_activeSnapshotID)
        if (QVChannelObjectRootBase* root = _activeSnapshotID->getChannelRoot())
            root->addToUndo(_activeSnapshotID, KWString());
    // The value moves onto the new snapshot's position too: the same step
    // puts it back.
    if (_valueChannel)
        if (QVChannelObjectRootBase* root = _valueChannel->getChannelRoot())
            root->addToUndo(_valueChannel, KWString());
    _inActiveSnapshotChange = true;
    if (getScene())
        for (QVRigBehavior* behavior : getRigBehaviors())
            if (QVChannelBase* target = behavior->getChanBase())
                if (QVChannelObjectRootBase* root = target->getChannelRoot())
                    root->addToUndo(target, KWString());
}

void QVRigWidget::didSetActiveSnapshot() { _inActiveSnapshotChange = false; }

// Makes a snapshot the one the rigged channels edit; 0 means none. With keepEdits the channels'
// present values are first stored in the snapshot being left; without it they are overwritten by
// the new snapshot's states and not stored.
void QVRigWidget::setActiveSnapshot(std::uint32_t id, bool keepEdits)
{
    const std::uint32_t old = getActiveSnapshotID();
    if (old == id)
        return;
    // The snapshots are looked up by their folders: a snapshot hidden from
    // the list while it is dragged keeps its folder and its stored states.
    const auto hasFolder = [this](std::uint32_t snapshotID) {
        return snapshotID != 0 && _snapshotsFolder && _snapshotsFolder->getChildWithID(snapshotID);
    };
    // Decided before the switch; a former ID of 0, or one whose folder is gone, has no place to
    // store the edits.
    const bool oldHasFolder = hasFolder(old);
    // An ID that names no snapshot (a stale file or undo) would leave the
    // rigged channels editing nothing: the active snapshot stays.
    QVRigSnapshot* snapshot = getSnapshotWithID(id);
    if (id != 0 && !snapshot && !hasFolder(id))
        return;
    makeSnapshotChannels();
    // Only the call that opened the change closes it at the end, so a caller's own open change
    // stays open.
    const bool opened = !_inActiveSnapshotChange;
    if (opened)
        willSetActiveSnapshot();
    _activeSnapshotID->setValue(kCMTimeZero, static_cast<double>(id));
    // A still value moves onto the snapshot, so that the rigged channels show
    // its states as their own; a keyed value is the user's animation and
    // keeps its keys (a value written at time zero would move the first).
    if (_valueChannel && snapshot && !_valueChannel->isAnimated() &&
        !rwSamePosition(_valueChannel->getValueAsDouble(kCMTimeZero), snapshot->getPosition()))
        _valueChannel->setValue(kCMTimeZero, snapshot->getPosition());
    if (QVScene* scene = getScene()) {
        scene->abortRenders(true);
        const std::vector<QVRigBehavior*> behaviors = getRigBehaviors();
        const bool saveOld = oldHasFolder && keepEdits;
        for (QVRigBehavior* behavior : behaviors) {
            // Storing must come before loading for each behaviour: copySnapshotToTarget overwrites
            // the very values that copyTargetToSnapshot reads.
            if (saveOld)
                behavior->copyTargetToSnapshot(old);
            if (id != 0)
                behavior->copySnapshotToTarget(id);
        }
        // A second loop, so that the nodes hear of the change after all the rigged channels hold
        // their new values, not halfway through.
        for (QVRigBehavior* behavior : behaviors)
            if (QVChannelBase* target = behavior->getChanBase())
                if (QVObjectManipulator* object = target->getObjectManipulator())
                    if (QVSceneNode* node = object->getSceneNode())
                        node->behaviorChangedState(behavior);
        // The renders stopped above showed the rigged nodes as they were:
        // the document hears that they changed, so that they are drawn
        // again (the change may come from inside a notification, after
        // the canvas has asked for its frame).
        scene->postNotification(kQVNotifyChangeDone);
    }
    dirty();
    if (opened)
        didSetActiveSnapshot();
}

// True when the value at this time lies on the active snapshot, whose states setActiveSnapshot
// copied into the rigged channels. With no active snapshot, or with one hidden from the list, the
// answer is false.
bool QVRigWidget::doPassThrough(const CMTime& time) const
{
    const std::uint32_t active = getActiveSnapshotID();
    const QVRigSnapshot* snapshot = active ? getSnapshotWithID(active) : nullptr;
    return snapshot && _valueChannel && rwSamePosition(snapshot->getPosition(), _valueChannel->getValueAsDouble(time));
}

// Translates a stored value into the snapshots to use. An upper ID of 0 means that lower applies
// alone and mix stays 0; a lower ID of 0 means that no snapshot fits, as in an empty list.
void QVRigWidget::getSnapshotIDsForValue(double x, std::uint32_t& lower, std::uint32_t& upper, double& mix) const
{
    lower = upper = 0;
    mix = 0.0;
    if (_snapshots.empty())
        return;
    switch (_kind) {
    case kCheckbox: {
        double whole = 0.0;
        // A checkbox goes by index in the list, not by position: 0 gives the first snapshot and 1
        // the second. With two snapshots a value of 2 is past the end and gives none.
        std::modf(x, &whole);
        if (whole >= 0.0 && whole < static_cast<double>(_snapshots.size()))
            lower = _snapshots[static_cast<std::size_t>(whole)]->getID();
        break;
    }
    case kPopUp:
        // Entries do not blend: a value that is no entry's position leaves all three results at
        // zero.
        for (const auto& snapshot : _snapshots)
            if (rwSamePosition(snapshot->getPosition(), x)) {
                lower = snapshot->getID();
                break;
            }
        break;
    case kSlider: {
        std::size_t i = 0;
        // Finds the first snapshot at or past x, which works only while the list is in ascending
        // order; sortSnapshots sees to that.
        while (i < _snapshots.size() && _snapshots[i]->getPosition() < x && !rwSamePosition(_snapshots[i]->getPosition(), x))
            ++i;
        if (i == _snapshots.size()) {
            // Beyond either end the nearest snapshot applies alone: with positions 0 and 1, a
            // value of 1.2 gives the last one and -0.2 the first.
            lower = _snapshots.back()->getID();
        } else if (i == 0 || rwSamePosition(_snapshots[i]->getPosition(), x)) {
            lower = _snapshots[i]->getID();
        } else {
            const double a = _snapshots[i - 1]->getPosition();
            const double b = _snapshots[i]->getPosition();
            lower = _snapshots[i - 1]->getID();
            // Guards the division below; upper is still 0 here, so the lower snapshot applies
            // alone.
            if (rwSamePosition(a, b))
                break;
            upper = _snapshots[i]->getID();
            // The interpolation kind belongs to the snapshot at the start of the span. For
            // positions 0 and 1 and x = 0.25, a linear one gives a mix of 0.25 and a holding one
            // 0.
            mix = _snapshots[i - 1]->applyInterpolation((x - a) / (b - a));
        }
        break;
    }
    case kAspectRatio: {
        if (_snapshots.size() == 1) {
            lower = _snapshots[0]->getID();
            break;
        }
        // Starting at 1 and stopping at the last index keeps a pair i - 1 and i at hand for any
        // ratio.
        std::size_t i = 1;
        while (i < _snapshots.size() - 1 && _snapshots[i]->getPosition() < x &&
               !rwSamePosition(_snapshots[i]->getPosition(), x))
            ++i;
        if (rwSamePosition(_snapshots[i]->getPosition(), x)) {
            lower = _snapshots[i]->getID();
            break;
        }
        const double a = _snapshots[i - 1]->getPosition();
        const double b = _snapshots[i]->getPosition();
        lower = _snapshots[i - 1]->getID();
        // Two snapshots at one ratio: no span to blend over, the lower one
        // alone.
        if (rwSamePosition(a, b))
            break;
        upper = _snapshots[i]->getID();
        // Not held to 0 to 1, unlike a slider: with ratios 1 and 2, x = 2.5 gives a mix of 1.5 and
        // x = 0.5 gives -0.5, so the line through the pair runs on past its ends.
        mix = (x - a) / (b - a);
        break;
    }
    default: break;
    }
}

void QVRigWidget::getCurrentSnapshotIDs(const CMTime& time, std::uint32_t& lower, std::uint32_t& upper,
                                        double& mix) const
{
    // Without a value channel the lookup is made for 0.
    getSnapshotIDsForValue(_valueChannel ? _valueChannel->getValueAsDouble(time) : 0.0, lower, upper, mix);
}

// --- Snapshot editing ------------------------------------------------------------------------

std::uint32_t QVRigWidget::getHighestSubchanID(const QVChannelFolder* folder)
{
    // Starts at 0 for a null or empty folder, so the first ID handed out is 1 and 0 stays free to
    // mean no snapshot.
    std::uint32_t highest = 0;
    if (folder)
        for (const QVChannelBase* child : folder->getChildren())
            highest = std::max(highest, child->getID());
    return highest;
}

QVRigSnapshot* QVRigWidget::createSnapshotWithValue(double position, const CMTime& time)
{
    makeSnapshotChannels();
    // Taken from the folder and not from the list, because a hidden snapshot is out of the list
    // while its folder keeps its ID. Folders 1, 2 and 5 give the new ID 6.
    const std::uint32_t id = getHighestSubchanID(_snapshotsFolder) + 1;
    // The rigged channels may hold edits not stored yet. Storing them first puts them into the
    // saved undo state and into the states the new snapshot is blended from.
    copyTargetChansToCurrentSnapshot();
    addToUndo(KWString(), kQVUndoState);
    auto snapshot = std::make_unique<QVRigSnapshot>(id, _snapshotsFolder);
    snapshot->setPosition(position);
    if (!_snapshots.empty()) {
        std::uint32_t lower = 0, upper = 0;
        double mix = 0.0;
        // Looked up while the new snapshot is still out of the list; otherwise it would be found
        // at its own position instead of its neighbours.
        getSnapshotIDsForValue(position, lower, upper, mix);
        // The behaviours' new stored states go with the same undo step as
        // the snapshot (else an undo left them behind, and the next snapshot
        // of the freed ID got a second state).
        for (QVRigBehavior* behavior : getRigBehaviors()) {
            behavior->addToUndo(KWString(), kQVUndoState);
            behavior->createInterpolatingSnapshot(id, lower, upper, mix, time);
        }
    }
    // Goes to the end whatever its position is, so a slider's list may be out of order until
    // sortSnapshots is called.
    _snapshots.push_back(std::move(snapshot));
    return _snapshots.back().get();
}

QVRigSnapshot* QVRigWidget::createSnapshotAtIndex(std::uint32_t index)
{
    // The index counts from 1 and names the entry to insert after, so an empty list can take
    // nothing here.
    if (index == 0 || index > _snapshots.size())
        return nullptr;
    makeSnapshotChannels();
    const std::uint32_t highest = getHighestSubchanID(_snapshotsFolder);
    copyTargetChansToCurrentSnapshot();
    addToUndo(KWString(), kQVUndoState);
    QVRigSnapshot* previous = _snapshots[index - 1].get();
    auto snapshot = std::make_unique<QVRigSnapshot>(highest + 1, nullptr);
    // Gives the entry a value above those of the starting ones: with IDs 1 to 3 at positions 0 to
    // 2, the new entry gets ID 4 and position 3.
    snapshot->setPosition(static_cast<double>(highest));
    // Only the folder shows the place after the previous entry; the list gets the snapshot at its
    // end. After entry 1 of three, the folders run 1, 4, 2, 3 and the list 1, 2, 3, 4.
    _snapshotsFolder->insertDescendantAfter(&snapshot->getRootFolder(), &previous->getRootFolder());
    const std::uint32_t previousID = previous->getID();
    _snapshots.push_back(std::move(snapshot));
    for (QVRigBehavior* behavior : getRigBehaviors()) {
        behavior->addToUndo(KWString(), kQVUndoState);
        // The new entry starts from the previous one alone: no upper snapshot and a mix of 0.
        behavior->createInterpolatingSnapshot(highest + 1, previousID, 0, 0.0, kCMTimeZero);
    }
    return _snapshots.back().get();
}

void QVRigWidget::deleteSnapshot(double position)
{
    for (const auto& snapshot : _snapshots)
        if (rwSamePosition(snapshot->getPosition(), position)) {
            deleteSnapshot(snapshot.get());
            // Must leave at once, as the erase has invalidated the loop; of several snapshots at
            // this position only the first goes.
            return;
        }
}

void QVRigWidget::deleteSnapshot(QVRigSnapshot* snapshot)
{
    const int index = indexOfSnapshot(snapshot);
    if (index < 0)
        return;
    // Read now because the erase at the end destroys the snapshot. The behaviours drop their
    // states for this ID first, while the snapshot still exists.
    const std::uint32_t id = snapshot->getID();
    copyTargetChansToCurrentSnapshot();
    addToUndo(KWString(), kQVUndoState);
    if (getScene())
        for (QVRigBehavior* behavior : getRigBehaviors()) {
            behavior->addToUndo(KWString(), kQVUndoState);
            behavior->deleteSnapshot(id);
        }
    _snapshots.erase(_snapshots.begin() + index);
}

// Answers whether anything moved. A list already in order returns before the undo step, so no
// empty step is recorded.
bool QVRigWidget::sortSnapshots(bool undoable)
{
    auto lessThan = [](const std::unique_ptr<QVRigSnapshot>& a, const std::unique_ptr<QVRigSnapshot>& b) {
        return a->getPosition() < b->getPosition();
    };
    if (std::is_sorted(_snapshots.begin(), _snapshots.end(), lessThan))
        return false;
    if (undoable)
        addToUndo(QVLocalizedString("Rig Widget Undo Reorder Tags"), kQVUndoState);
    // Every folder comes out before any goes back, so the pushes below rebuild the folder in list
    // order. The stable sort keeps snapshots at equal positions in the order they had.
    for (const auto& snapshot : _snapshots)
        _snapshotsFolder->removeDescendant(&snapshot->getRootFolder());
    std::stable_sort(_snapshots.begin(), _snapshots.end(), lessThan);
    for (const auto& snapshot : _snapshots)
        _snapshotsFolder->push_back(&snapshot->getRootFolder());
    return true;
}

// Hands ownership to the caller while the root folder stays in the snapshots folder, so the ID
// stays taken and setActiveSnapshot still accepts it. Letting the returned pointer go deletes the
// snapshot and its folder; showSnapshot puts it back.
std::unique_ptr<QVRigSnapshot> QVRigWidget::hideSnapshot(QVRigSnapshot* snapshot)
{
    const int index = indexOfSnapshot(snapshot);
    if (index < 0)
        return nullptr;
    std::unique_ptr<QVRigSnapshot> hidden = std::move(_snapshots[static_cast<std::size_t>(index)]);
    _snapshots.erase(_snapshots.begin() + index);
    return hidden;
}

void QVRigWidget::showSnapshot(std::unique_ptr<QVRigSnapshot> snapshot)
{
    if (!snapshot)
        return;
    _snapshots.push_back(std::move(snapshot));
    // The snapshot may have been moved while it was hidden, so its place is found anew; this sort
    // saves no undo state.
    sortSnapshots(false);
}

void QVRigWidget::copyTargetChansToCurrentSnapshot()
{
    if (!_valueChannel || !getScene())
        return;
    // When the value stands between two snapshots, nothing is stored: no single snapshot owns what
    // the channels hold then.
    if (QVRigSnapshot* snapshot = getCurrentSnapshot())
        for (QVRigBehavior* behavior : getRigBehaviors())
            behavior->copyTargetToSnapshot(snapshot->getID());
}

void QVRigWidget::copyTargetChansToActiveSnapshot()
{
    const std::uint32_t active = getActiveSnapshotID();
    // Checks the folder and not the list, so edits also reach an active snapshot that is hidden
    // during a drag.
    if (!getScene() || active == 0 || !_snapshotsFolder || !_snapshotsFolder->getChildWithID(active))
        return;
    for (QVRigBehavior* behavior : getRigBehaviors())
        behavior->copyTargetToSnapshot(active);
}

// --- Rigged channels -------------------------------------------------------------------------

bool QVRigWidget::IsChannelRigged(const QVChannelBase* channel)
{
    if (!channel)
        return false;
    if (const auto* folder = dynamic_cast<const QVChannelFolder*>(channel)) {
        // A plain folder counts as rigged as soon as one channel below it is. A compound channel
        // is a folder too, but it is rigged as one piece, so it is asked about directly.
        if (!dynamic_cast<const QVCompoundChannel*>(channel)) {
            for (const QVChannelBase* child : folder->getChildren())
                if (IsChannelRigged(child))
                    return true;
            return false;
        }
    }
    QVBehaviorPtrList behaviors;
    QVBehavior::GetBehaviorsAffectingChannel(channel, behaviors, true);
    // The first rig behaviour found settles it; if that one is disabled, the channel counts as not
    // rigged.
    for (QVBehavior* behavior : behaviors)
        if (behavior && dynamic_cast<QVRigBehavior*>(behavior))
            return behavior->isEnabled();
    return false;
}

bool QVRigWidget::CanRigChannel(const QVChannelBase* channel)
{
    if (!channel)
        return false;
    QVObjectManipulator* object = channel->getObjectManipulator();
    if (!object)
        return false;
    // The rigged test means that a channel under an enabled rig behaviour cannot be given a second
    // one.
    if (channel->testFlag(kQVChannelFlagNotSaved) || IsChannelRigged(channel))
        return false;
    if (!dynamic_cast<const QVChannel*>(channel) && !dynamic_cast<const QVCompoundChannel*>(channel))
        return false;
    if (dynamic_cast<const QVChannelCurve*>(channel))
        return false;
    if (!object->canRigChannel(channel))
        return false;
    if (dynamic_cast<const QVChannelPercentOverRange*>(channel) || dynamic_cast<const QVChannel2DOverRange*>(channel))
        return false;
    if (dynamic_cast<const QVRigBehavior*>(object))
        return false;
    // Up to the object's root, a folder of the kind that keeps its channels
    // to itself refuses every channel below it.
    for (const QVChannelFolder* folder = channel->getParent(); folder; folder = folder->getParent()) {
        // Reaching the object's root without meeting such a folder means that the channel is free
        // to be rigged.
        if (dynamic_cast<const QVChannelObjectRootBase*>(folder))
            return true;
        if (const QVFactory* factory = folder->getFactory(); factory && factory->getClassID() == kRwUnriggableFolderClass)
            return false;
    }
    return true;
}

// Complements the static CanRigChannel with what depends on this widget: it may not rig its own
// root or the channels below it, with its value channel as the one exception.
bool QVRigWidget::canRigChannel(const QVChannelBase* channel) const
{
    if (!channel)
        return false;
    if (channel == _valueChannel)
        return true;
    return !channel->isDescendantOf(getRootChannel()) && channel != getRootChannel();
}

// Does not ask CanRigChannel itself; willEndEditMode does so before calling, and allowDrag before
// a drop. Null when the widget is in no scene, when there is no application object or when no
// behaviour can be made.
QVRigBehavior* QVRigWidget::addChannel(QVChannelBase* channel, const QVChannelBase* previousCopy)
{
    if (!channel || !getScene() || !theApp)
        return nullptr;
    QVDocument* document = rwDocumentOf(*this);
    const KWString undoName = QVLocalizedString("Rig Widget Undo Add Channel");
    if (document)
        document->beginUndoGroup(undoName);
    // Both states are saved before the behaviour exists, so that undo returns to a widget and a
    // node without it.
    addToUndo(undoName, kQVUndoState);
    if (QVObjectManipulator* object = channel->getObjectManipulator())
        if (QVSceneNode* node = object->getSceneNode())
            node->addToUndo(undoName, kQVUndoState);
    if (document)
        document->endUndoGroup();
    auto* behavior = dynamic_cast<QVRigBehavior*>(theApp->createBehavior(kRigBehaviorClass));
    if (!behavior)
        return nullptr;
    _rigBehaviorIDs.push_back(behavior->getObjectID());
    behavior->addToChannel(channel);
    behavior->setWidget(this);
    const double value = _valueChannel ? _valueChannel->getValueAsDouble(kCMTimeZero) : 0.0;
    // The snapshot under the present value gets no earlier copy, the others get the one passed in.
    // After edit mode with the value at 0 and snapshots at 0 and 1, the second is given the
    // channel as it was before the edit.
    for (const auto& snapshot : _snapshots)
        behavior->createDefaultSnapshot(snapshot->getID(),
                                        rwSamePosition(snapshot->getPosition(), value) ? nullptr : previousCopy);
    return behavior;
}

void QVRigWidget::registerRigBehavior(const QVRigBehavior* behavior)
{
    if (!behavior)
        return;
    const std::uint32_t id = behavior->getObjectID();
    // An ID already held is left alone, so registering twice gives one entry and one call per
    // behaviour.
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

// An ID that finds no rig behaviour in the scene is skipped but stays in the registry. The result
// is a fresh list, so a loop over it is not upset when the registry changes.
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

void QVRigWidget::getRiggedObjectIDs(std::set<std::uint32_t>& ids) const
{
    for (QVRigBehavior* behavior : getRigBehaviors())
        if (QVObjectManipulator* object = behavior->getAffectedObject())
            ids.insert(object->getObjectID());
}

// Differs from getRiggedObjectIDs in naming the node an object belongs to; an object without a
// node adds nothing.
void QVRigWidget::getRiggedNodeIDs(std::set<std::uint32_t>& ids) const
{
    for (QVRigBehavior* behavior : getRigBehaviors())
        if (QVObjectManipulator* object = behavior->getAffectedObject())
            if (QVSceneNode* node = object->getSceneNode())
                ids.insert(node->getObjectID());
}

bool QVRigWidget::deleteThis(QVChannelBase* channel)
{
    QVDocument* document = rwDocumentOf(*this);
    // Only the deletion of the root, thus of the whole widget, takes the behaviours along, and not
    // during a redo.
    if (channel == getRootChannel() && !(document && document->isRedoing())) {
        if (QVScene* scene = getScene()) {
            // A copy, because deleting a behaviour can end in unregisterRigBehavior, which erases
            // from the registry during the loop.
            const std::vector<std::uint32_t> registry = _rigBehaviorIDs;
            for (std::uint32_t id : registry)
                if (auto* behavior = dynamic_cast<QVRigBehavior*>(scene->getObject(id))) {
                    // Saved before the deletion, while there is still something to save.
                    behavior->addToUndo(KWString(), kQVUndoDeletion);
                    behavior->deleteThis(behavior->getRootChannel());
                }
        }
    }
    return QVSceneNode::deleteThis(channel);
}

bool QVRigWidget::allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t allowed,
                            std::uint32_t* operation, std::uint32_t* position, std::uint32_t itemCount)
{
    auto* channel = dynamic_cast<QVChannelBase*>(source);
    if (!channel || target != getRootChannel())
        return QVSceneNode::allowDrag(source, target, allowed, operation, position, itemCount);
    // A channel dragged onto the widget is answered here even when it is refused: the result is
    // then true with operation 0.
    if (operation)
        *operation = 0;
    // The widget's own value and option channels pass CanRigChannel as other channels may, so they
    // are ruled out by name.
    const bool own = channel == _valueChannel || channel == _sliderMin || channel == _sliderMax ||
                     channel == _initialValue;
    if (CanRigChannel(channel) && !own) {
        if (operation)
            *operation = allowed & 1u;
        if (position)
            *position = 1;
    }
    return true;
}

bool QVRigWidget::prepareForDragOperation(QVPasteList* list, QVChannelBase* target, std::uint32_t a,
                                          std::uint32_t b)
{
    if (target != getRootChannel() || !list)
        return QVSceneNode::prepareForDragOperation(list, target, a, b);
    // One entry that is no single or compound channel, or is null, hands the whole list to the
    // node's own handling; a mixed list is not split.
    for (const auto& entry : list->getMainList()) {
        QVFactoryBase* object = entry ? entry->getInstance() : nullptr;
        if (!dynamic_cast<QVChannel*>(object) && !dynamic_cast<QVCompoundChannel*>(object))
            return QVSceneNode::prepareForDragOperation(list, target, a, b);
    }
    return true;
}

bool QVRigWidget::performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t op1,
                                       std::uint32_t op2, std::uint32_t op3, std::uint32_t flags, const CMTime& t)
{
    auto* channel = dynamic_cast<QVChannelBase*>(source);
    if (!channel || target != getRootChannel())
        return QVSceneNode::performDragOperation(source, target, op1, op2, op3, flags, t);
    // No earlier copy is passed: a dropped channel has no state from before an edit.
    addChannel(channel, nullptr);
    dirty();
    if (QVDocument* document = rwDocumentOf(*this))
        document->postNotification(kRwNotifyStructure);
    return true;
}

// --- Edit mode -------------------------------------------------------------------------------

void QVRigWidget::clearEditModeEntries()
{
    // The entries hold their copies as plain pointers and do not delete them, so clearing the list
    // without this loop would leak them.
    for (QVRigEditModeEntry& entry : _editModeEntries)
        delete entry.getCopy();
    _editModeEntries.clear();
}

// Entries left from an earlier round are dropped first, so that only changes made from now on
// count. The value channel is disabled until edit mode ends or is cancelled, and willEndEditMode
// and willCancelEditMode both enable it again.
void QVRigWidget::willStartEditMode()
{
    _inEditMode = true;
    clearEditModeEntries();
    if (_valueChannel)
        _valueChannel->enable(false, false);
    if (QVDocument* document = rwDocumentOf(*this)) {
        document->setEditModeWidget(this);
        document->postNotification(kRwNotifyEditModeStarted);
    }
}

void QVRigWidget::willModifyChannel(QVChannelBase* channel, std::uint32_t)
{
    if (!channel || !_inEditMode)
        return;
    QVChannelBase* c = channel;
    // A change to one component stands for its compound channel, which is noted, copied and later
    // rigged as a whole.
    if (QVChannelFolder* parent = channel->getParent(); parent && parent->isCompoundChannel())
        c = parent;
    if (channel->testFlag(kQVChannelFlagHidden) || channel == _valueChannel || !CanRigChannel(c))
        return;
    QVRigEditModeEntry entry(c);
    // The first copy stays. Copying again at a later change would record a half-edited value as
    // the state before the edit.
    if (std::find(_editModeEntries.begin(), _editModeEntries.end(), entry) != _editModeEntries.end())
        return;
    // This runs before the change is made, so the clone holds the old values that willEndEditMode
    // compares with.
    entry.setCopy(c->clone());
    _editModeEntries.push_back(entry);
}

void QVRigWidget::willEndEditMode()
{
    QVDocument* document = rwDocumentOf(*this);
    if (document) {
        document->setEditModeWidget(nullptr);
        document->beginUndoGroup(QVLocalizedString("Rig Widget Undo End Edit Mode"));
    }
    QVScene* scene = getScene();
    for (QVRigEditModeEntry& entry : _editModeEntries) {
        // Looked up again by reference, since the channel may have been deleted during edit mode;
        // such an entry is passed over. CanRigChannel is asked again because the channel may have
        // been rigged meanwhile.
        QVChannelBase* channel = entry.resolve(scene);
        if (!channel || !CanRigChannel(channel))
            continue;
        // A channel changed and then set back to its old values is left unrigged.
        if (!areChannelValuesEqual(channel, entry.getCopy()))
            addChannel(channel, entry.getCopy());
    }
    if (_valueChannel)
        _valueChannel->enable(true, false);
    // Only after the loop, which still reads the copies and passes them to addChannel.
    clearEditModeEntries();
    _inEditMode = false;
    dirty();
    if (document) {
        document->postNotification(kRwNotifyEditModeEnded);
        document->endUndoGroup();
    }
}

// Ends edit mode without rigging anything; changes already made to the channels stay as they are.
// The document's edit-mode widget is cleared only if it is this one, so another widget's edit mode
// is not ended.
void QVRigWidget::willCancelEditMode()
{
    QVDocument* document = rwDocumentOf(*this);
    if (document && document->editModeWidget() == this)
        document->setEditModeWidget(nullptr);
    if (_valueChannel)
        _valueChannel->enable(true, false);
    clearEditModeEntries();
    _inEditMode = false;
    if (document)
        document->postNotification(kRwNotifyRigChanged);
}

namespace {

QVRigWidget::EditModeWindowCanceller gRwEditModeWindowCanceller = nullptr;

} // namespace

void QVRigWidget::setEditModeWindowCanceller(EditModeWindowCanceller canceller)
{
    // One hook serves all widgets. Its answer of true tells cancelEditMode that the window has
    // taken care of the cancelling.
    gRwEditModeWindowCanceller = canceller;
}

void QVRigWidget::cancelEditMode()
{
    QVDocument* document = rwDocumentOf(*this);
    // Worked out before the document's widget is cleared below, because that removes one of its
    // two conditions.
    const bool editing = _inEditMode || (document && document->editModeWidget() == this);
    if (document && document->editModeWidget() == this)
        document->setEditModeWidget(nullptr);
    // The widget's window cancels (and closes); without one (headless,
    // undo) nothing else would end edit mode.
    if (gRwEditModeWindowCanceller && gRwEditModeWindowCanceller(this))
        return;
    if (editing)
        willCancelEditMode();
}

bool QVRigWidget::areChannelValuesEqual(const QVChannelBase* a, const QVChannelBase* b)
{
    // Two nulls are equal, a null and a channel are not; an entry whose copy is null thus counts
    // as changed.
    if (!a || !b)
        return a == b;
    const auto* fa = dynamic_cast<const QVChannelFolder*>(a);
    const auto* fb = dynamic_cast<const QVChannelFolder*>(b);
    if (fa) {
        // Children are paired by index, so the same channels in another order count as different.
        if (!fb || fa->getNumberOfChildren() != fb->getNumberOfChildren())
            return false;
        for (std::size_t i = 0; i < fa->getNumberOfChildren(); ++i)
            if (!areChannelValuesEqual(fa->getChild(i), fb->getChild(i)))
                return false;
        return true;
    }
    if (fb)
        return false;
    const auto* ca = dynamic_cast<const QVChannel*>(a);
    const auto* cb = dynamic_cast<const QVChannel*>(b);
    // Two leaves that hold no curve value of this kind have nothing to compare and count as equal.
    if (!ca || !cb)
        return ca == cb;
    return rwSameCurves(*ca, *cb);
}

void QVRigWidget::detectNonCloneableChan(QVChannelBase*) {}

// --- Node hooks ------------------------------------------------------------------------------

void QVRigWidget::setName(const KWString& name, bool withUndo)
{
    // The value channel carries the widget's name, so its old state is saved before the new name
    // is written.
    if (withUndo && _valueChannel)
        if (QVChannelObjectRootBase* root = _valueChannel->getChannelRoot())
            root->addToUndo(_valueChannel, KWString());
    QVSceneNode::setName(name, withUndo);
    if (_valueChannel)
        _valueChannel->setName(name, false);
}

// Passes the mark on to the rig behaviours, because a change to the widget's value or snapshots
// changes what they produce.
void QVRigWidget::dirty()
{
    QVSceneNode::dirty();
    if (getScene())
        for (QVRigBehavior* behavior : getRigBehaviors())
            behavior->dirty();
}

namespace {

// Kinds other than checkbox and pop-up, the aspect ratio among them, use the slider's icon;
// getIconID falls back in the same way.
const char* rwIconSuffix(std::uint32_t kind)
{
    return kind == QVRigWidget::kCheckbox ? "RigCheckbox" : kind == QVRigWidget::kPopUp ? "RigPopup" : "RigSlider";
}

} // namespace

KWString QVRigWidget::getIconName() const
{
    return KWString(std::string("M_LayersList_ObjectIconColor-") + rwIconSuffix(_kind));
}

KWString QVRigWidget::getIconNameBW() const
{
    return KWString(std::string("M_LayersList_ObjectIconGrey-") + rwIconSuffix(_kind));
}

std::uint32_t QVRigWidget::getIconID() const
{
    return _kind == kCheckbox ? 34u : _kind == kPopUp ? 33u : 32u;
}

void QVRigWidget::didAddToScene(QVScene* scene)
{
    QVSceneNode::didAddToScene(scene);
    if (_valueChannel)
        _valueChannel->enable(true, false);
    // A widget put back by an undone deletion comes back after the rig
    // behaviours deleted with it (they found no widget then): it takes them
    // into its registry again.
    if (scene)
        for (auto it = scene->begin_all(); it != scene->end_all(); ++it)
            if (auto* behavior = dynamic_cast<QVRigBehavior*>(*it); behavior && behavior->getWidget() == this)
                behavior->registerWithWidget();
}

void QVRigWidget::restoreStateForUndo(const QVSceneNode& saved)
{
    // A copy starts with no active snapshot; the state an undo puts back
    // keeps the one it had.
    const auto* widget = dynamic_cast<const QVRigWidget*>(&saved);
    // Read from the saved widget, because the assignment below sets this widget's active ID to 0.
    const std::uint32_t active = widget ? widget->getActiveSnapshotID() : 0u;
    *this = saved;
    if (_activeSnapshotID)
        _activeSnapshotID->setValue(kCMTimeZero, static_cast<double>(active));
    // The assignment makes the widget's channels again after the node's
    // own: they go back into the order they had.
    if (widget) {
        QVChannelFolder& object = getObjectFolder();
        for (const QVChannelBase* child : const_cast<QVRigWidget*>(widget)->getObjectFolder().getChildren())
            if (QVChannelBase* ours = object.getChildWithID(child->getID())) {
                // Each channel moves to the end in the saved order, which leaves them in that
                // order; a channel the saved state does not have ends up ahead of them.
                object.removeDescendant(ours);
                object.push_back(ours);
            }
    }
}

// Edit mode must not outlast the widget's stay in the scene, or the document would go on naming it
// as the widget being edited.
void QVRigWidget::willRemoveFromScene(QVScene* scene)
{
    QVSceneNode::willRemoveFromScene(scene);
    cancelEditMode();
}

void QVRigWidget::didUndoLastChange()
{
    QVSceneNode::didUndoLastChange();
    if (QVDocument* document = rwDocumentOf(*this))
        document->postNotification(kRwNotifyRigChanged);
}

// --- Project file ----------------------------------------------------------------------------

void QVRigWidget::writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3)
{
    // The kind and the snapshot IDs are written ahead of the node's body, because reading has to
    // make their channels before the channel data arrives. The IDs go out in list order, which
    // gives the same list order again on reading.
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
    // Pushed after the node's own parseBegin, so that the elements read next are matched against
    // the widget's scope table.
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
            // Only the ID is known yet: the snapshot starts at position 0 with linear
            // interpolation until its saved channels are read.
            _snapshots.push_back(std::make_unique<QVRigSnapshot>(value, _snapshotsFolder));
        }
        else if (element.getTag() == kAffectingElement && stream.getAsUInt32(element, value)) {
            // An aspect-ratio widget keeps its kind and its one value
            // channel whatever a file says.
            if (_kind != kAspectRatio) {
                // Set before the channels are made, since a slider's range is applied only when
                // the kind already says slider.
                _kind = value;
                if (value != kAspectRatio)
                    createValueChannelForType(value);
            }
        }
    }
    return QVSceneNode::parseElement(stream, element);
}

bool QVRigWidget::parseEnd(KWSerializerReadStream& stream)
{
    if (_kind == kSlider && _valueChannel) {
        // The range was first worked out from the starting limits 0 and 100. With saved limits of
        // 20 and 70, the scale changes here from 100 to 50 and the offset from 0 to 20.
        applySliderRange();
        _valueChannel->setFlag(kRwValueChannelFlag);
    }
    // Enabled whatever state was saved, as edit mode disables this channel and does not carry over
    // into a loaded project.
    if (_valueChannel)
        _valueChannel->enable(true, false);
    return QVSceneNode::parseEnd(stream);
}
