// The sequence behaviour's parameters and its life on a text layer:
// construction and copying, attaching curve nodes to the layer's sequenced
// channels, switching channels on and off, materials, the add/remove menu,
// notifications, reading and the lock graph.

#include <Letterloom/TXSequenceBehavior.h>

#include <Letterloom/TXSequenceBehaviorMaterials.h>
#include <Letterloom/TXSequenceCurveNode.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/CompositorObject/QVLayeredMaterialSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWSerializerReadStream.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelSeed.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVFactory.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <typeinfo>
#include <utility>

const KWUUID TXSequenceBehavior::kFactoryID{0x5E9C2B71u, 0x3A4D4F18u, 0x9B62C0D4u, 0x7E15A3F9u};

namespace {

// The hidden mask below contains this bit (0x400002 = 0x400000 + 0x2), so a parameter hidden
// through showInInterface also reads as off in isOn, and showing it switches it on again.
constexpr std::uint64_t kOff = 0x2;
constexpr std::uint64_t kHiddenInInterface = 0x400002;
// The groups' fold flag (their display state), of the folder's fold word.
constexpr std::uint32_t kFoldFlag = 0x4;
constexpr std::uint64_t kClearedAfterBuild = 0x10;
constexpr std::uint32_t kDisabledMenuID = 9998;

KWString sbText(const char* key) { return QVLocalizedString(key); }

// The item list is looked up under the label's key plus " Enum": "Text Sequence Behavior Units"
// takes its items from "Text Sequence Behavior Units Enum". The two strings of a menu must keep
// this pairing.
KWString sbItems(const char* key) { return QVLocalizedString(KWString((std::string(key) + " Enum").c_str())); }

// Null counts as off, so the result of a failed lookup can be passed straight in.
bool isOn(const QVChannelBase* channel) { return channel && !channel->testFlag(kOff); }

bool isMaterialSequence(const QVChannelBase* channel)
{
    return dynamic_cast<const QVLayeredMaterialSequenceFolder*>(channel) != nullptr;
}

// The test is a closed range, so an ID placed between the two ends counts as a four-corner folder
// too. Null reads as ID 0.
bool isFourCornerFolder(const QVChannelBase* channel)
{
    const std::uint32_t id = channel ? channel->getID() : 0;
    return id >= TXSequenceChannels::kFaceFourCornerID && id <= TXSequenceChannels::kGlowFourCornerID;
}

// Anything that is not a folder passes, null included, because casting a null pointer gives null.
bool isPlainChannel(const QVChannelBase* channel) { return dynamic_cast<const QVChannelFolder*>(channel) == nullptr; }

// A compound channel: a folder whose children are all plain channels.
bool isCompound(const QVChannelBase* channel)
{
    // An empty folder is not compound, which is why attachDescendantSequencedChannels tests for
    // empty folders separately. A single nested folder among the children is enough to fail.
    const auto* folder = dynamic_cast<const QVChannelFolder*>(channel);
    if (!folder || folder->getNumberOfChildren() == 0)
        return false;
    for (const QVChannelBase* child : folder->getChildren())
        if (!isPlainChannel(child))
            return false;
    return true;
}

void setOn(QVChannelBase* channel, bool on)
{
    if (channel)
        channel->setFlag(kOff, !on);
}

void showInInterface(QVChannelBase* channel, bool shown)
{
    if (channel)
        channel->setFlag(kHiddenInInterface, !shown);
}

// The plain channels at and below a channel.
void plainChannels(QVChannelBase* channel, std::vector<QVChannel*>& out)
{
    // Collects depth first in child order and goes down through nested folders, so bindParameters
    // also reaches the parameters inside Subselection and Variance.
    if (auto* plain = dynamic_cast<QVChannel*>(channel)) {
        out.push_back(plain);
        return;
    }
    if (auto* folder = dynamic_cast<QVChannelFolder*>(channel))
        for (QVChannelBase* child : folder->getChildren())
            plainChannels(child, out);
}

} // namespace

// --- Construction -------------------------------------------------------------------------------------

TXSequenceBehavior::TXSequenceBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : TXTextBehavior(factory, name, objectID),
      _channels(std::make_unique<TXSequenceChannels>(getRootChannel(), 0))
{
    // finishParameters comes second because it looks parameters up in the map that buildParameters
    // fills. _positionPercent is read last; Position Options is built with 0, so a new behaviour
    // starts with false.
    buildParameters();
    finishParameters();
    _positionPercent = paramAtZero(kPositionOptionsID) == 1.0;
}

TXSequenceBehavior::TXSequenceBehavior(const TXSequenceBehavior& source, std::uint32_t copyFlags)
    : TXTextBehavior(source, copyFlags),
      _channels(std::make_unique<TXSequenceChannels>(*source._channels, getRootChannel())),
      _materialsInitialized(source._materialsInitialized)
{
    // The copied root holds copies of every parameter already (the base
    // copies the root's channels): bind to them, or build what is missing.
    bindParameters();
    // Sequencing is the first parameter built and Ease Strength the last, so finding both stands
    // for a full set. If either is missing, the partial folder is deleted before the rebuild, or
    // two folders would carry kControlsFolderID. The map is emptied as well, since it would still
    // point at the deleted channels.
    if (!_controls || !getParameter(kEaseStrengthID) || !getParameter(kSequencingID)) {
        if (_controls)
            getRootChannel()->deleteDescendant(_controls);
        _controls = nullptr;
        _parameters.clear();
        buildParameters();
        finishParameters();
    }
    setTextLayout(source.getTextLayout());
    {
        // The source's lock is held just while the seed is read, in case another thread is
        // changing it. The influence caches and the order are not taken over, so the copy starts
        // without them.
        std::lock_guard<std::recursive_mutex> lock(source._mutex);
        _orderSeed = source._orderSeed;
    }
    _positionPercent = paramAtZero(kPositionOptionsID) == 1.0;
    fixControlsFolderLocation();
}

TXSequenceBehavior::~TXSequenceBehavior()
{
    stopObservingDocument();
    // Taking the mutex makes the clearing wait for a thread that still holds it.
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _influenceCaches.clear();
    _order.clear();
}

void TXSequenceBehavior::buildParameters()
{
    QVChannelFolder* root = getRootChannel();
    // All parameters hang below this one folder. bindParameters finds it again by
    // kControlsFolderID after a copy or a read, so the ID used here and there must stay the same.
    _controls = new QVChannelFolder(nullptr, sbText("Text Sequence Behavior Controls"), root, kControlsFolderID, 0);
    QVChannelFolder* c = _controls;
    // One flat map keyed by ID also covers the nested folders, so IDs must differ across the whole
    // controls tree; a repeated ID would replace the earlier pointer.
    auto add = [&](QVChannel* channel) { _parameters[channel->getID()] = channel; };
    auto enumeration = [&](int value, const char* key, std::uint32_t id, std::uint64_t flags = 0) {
        add(new QVChannelEnum(value, sbItems(key), sbText(key), c, id, flags));
    };
    enumeration(kFrom, "Text Sequence Behavior Sequencing", kSequencingID);
    enumeration(kCharacter, "Text Sequence Behavior Units", kUnitsID);
    add(new QVChannelPercent(0.0, sbText("Text Sequence Behavior Start"), c, kStartID, 0));
    add(new QVChannelPercent(0.0, sbText("Text Sequence Behavior End"), c, kEndID, 0));

    auto* sub = new QVChannelFolder(nullptr, sbText("Text Sequence Behavior Subselection"), c, kSubselectionFolderID,
                                    0);
    sub->setFoldFlag(kFoldFlag);
    add(new QVChannelEnum(0, sbItems("Text Sequence Behavior Subselection Units"),
                          sbText("Text Sequence Behavior Subselection Units"), sub, kSubselectionUnitsID, 0));
    auto* subStart = new QVChannelUint32(0u, sbText("Text Sequence Behavior Subselection Start"), sub,
                                         kSubselectionStartID, 0);
    // The slider limits and the value limits are separate settings: this channel gets just the
    // slider's, while Spread below also gets a real minimum through setMin.
    subStart->setSliderMin(0);
    subStart->setSliderMax(20);
    add(subStart);
    auto* subEnd =
        new QVChannelUint32(1u, sbText("Text Sequence Behavior Subselection End"), sub, kSubselectionEndID, 0);
    subEnd->setSliderMin(0);
    subEnd->setSliderMax(20);
    add(subEnd);
    add(new QVChannelBool(false, sbText("Text Sequence Behavior Subselection Invert"), sub, kSubselectionInvertID,
                          0));
    add(new QVChannelBool(false, sbText("Text Sequence Behavior Subselection Reverse"), sub,
                          kSubselectionReverseID, 0));

    auto* spread = new QVChannelDouble(1.0, sbText("Text Sequence Behavior Spread"), c, kSpreadID, 0);
    spread->setMin(0);
    spread->setSliderMin(0);
    add(spread);
    enumeration(kLeftToRight, "Text Sequence Behavior Direction", kDirectionID);
    // Starts hidden because Direction starts at kLeftToRight; updateHiddenFlags shows it once the
    // direction is kRandom. Custom Speed below is hidden in the same way while Speed is kConstant.
    add(new QVChannelSeed(sbText("Text Sequence Behavior Random Seed"), c, kRandomSeedID, kHiddenInInterface));
    enumeration(kConstant, "Text Sequence Behavior Speed", kSpeedID);
    add(new QVChannelPercent(0.0, sbText("Text Sequence Behavior Custom Speed"), c, kCustomSpeedID,
                             kHiddenInInterface));
    auto* loops = new QVChannelDouble(1, sbText("Text Sequence Behavior Loops"), c, kLoopsID, 0);
    loops->setMin(1);
    // Loops cannot be keyframed, and neither can Start Offset and End Offset below, so each of the
    // three holds one value over time.
    loops->setKeyframable(false, false);
    add(loops);
    enumeration(0, "Text Sequence Behavior Apply Speed", kApplySpeedID);
    auto* startOffset =
        new QVChannelUint32(0u, sbText("Text Sequence Behavior Start Offset"), c, kStartOffsetID, 0);
    startOffset->setMin(0);
    startOffset->setSliderMax(100);
    startOffset->setKeyframable(false, false);
    add(startOffset);
    enumeration(0, "Text Sequence Behavior End Condition", kEndConditionID);
    auto* endOffset = new QVChannelUint32(0u, sbText("Text Sequence Behavior End Offset"), c, kEndOffsetID, 0);
    endOffset->setMin(0);
    endOffset->setSliderMax(100);
    endOffset->setKeyframable(false, false);
    add(endOffset);

    auto* variance =
        new QVChannelFolder(nullptr, sbText("Text Sequence Behavior Variance"), c, kVarianceFolderID, 0);
    variance->setFoldFlag(kFoldFlag);
    add(new QVChannelPercent(0.0, sbText("Text Sequence Behavior Variance"), variance, kVarianceID, 0));
    auto* vmin =
        new QVChannelPercent(-1.0, sbText("Text Sequence Behavior Variance Min"), variance, kVarianceMinID, 0);
    // The minimum is lowered to -1 before the default and the value are set, so that -1 is already
    // in range when it is stored. Variance Max gets the same minimum, which lets it go below zero
    // too.
    vmin->setMin(-1);
    vmin->setDefaultValue(-1.0);
    vmin->setValue(kCMTimeZero, -1.0);
    add(vmin);
    auto* vmax =
        new QVChannelPercent(1.0, sbText("Text Sequence Behavior Variance Max"), variance, kVarianceMaxID, 0);
    vmax->setMin(-1);
    add(vmax);
    add(new QVChannelDouble(100.0, sbText("Text Sequence Behavior Variance Amount"), variance, kVarianceAmountID,
                            0));
    auto* noisiness = new QVChannelDouble(0.5, sbText("Text Sequence Behavior Variance Noisiness"), variance,
                                          kNoisinessID, 0);
    noisiness->setMin(0);
    noisiness->setMax(1);
    noisiness->setSliderMin(0);
    noisiness->setSliderMax(1);
    add(noisiness);
    add(new QVChannelEnum(0, sbItems("Text Sequence Behavior Fix End Points"),
                          sbText("Text Sequence Behavior Fix End Points"), variance, kFixEndPointsID, 0));
    add(new QVChannelSeed(sbText("Text Sequence Behavior Variance Seed"), variance, kVarianceSeedID, 0));

    add(new QVChannelBool(false, KWString("Draw Selection"), c, kDrawSelectionID, kHiddenInInterface));
    add(new QVChannelPercent(0.35, KWString("Selection Color"), c, kSelectionColorID, kHiddenInInterface));
    enumeration(0, "Text Sequence Behavior OSC Mode", kOSCModeID);
    enumeration(0, "Text Sequence Position Options", kPositionOptionsID);
    // This switch and the next one start as true in a new behaviour; parseBegin puts them to 0 for
    // older stream versions.
    add(new QVChannelBool(true, KWString(""), c, kCurveGenerationID, kOff));
    add(new QVChannelBool(true, KWString(""), c, kEaseStrengthID, kOff));
}

void TXSequenceBehavior::finishParameters()
{
    // The casts give the list a single element type, since getParameter returns QVChannel pointers
    // and getChildWithID a base pointer. An entry that was not found is null and is skipped.
    for (QVChannelBase* channel : {static_cast<QVChannelBase*>(getParameter(kStartID)),
                                   static_cast<QVChannelBase*>(getParameter(kEndID)),
                                   static_cast<QVChannelBase*>(getParameter(kCustomSpeedID)),
                                   _controls ? _controls->getChildWithID(kVarianceFolderID) : nullptr})
        if (channel) {
            // The flag is reset before the state is saved, so that the saved default already
            // includes that change.
            channel->resetFlag(kClearedAfterBuild, false);
            channel->saveStateAsDefault();
        }
}

void TXSequenceBehavior::bindParameters()
{
    // The old pointers are dropped before the search, because the channels they name may be gone
    // after a copy or a read. Without a controls folder the map stays empty and _controls null,
    // and param and paramInt then return 0.
    _parameters.clear();
    _controls = dynamic_cast<QVChannelFolder*>(getRootChannel()->getChildWithID(kControlsFolderID));
    if (!_controls)
        return;
    std::vector<QVChannel*> all;
    plainChannels(_controls, all);
    for (QVChannel* channel : all)
        _parameters[channel->getID()] = channel;
}

QVChannel* TXSequenceBehavior::getParameter(std::uint32_t id) const
{
    const auto it = _parameters.find(id);
    return it == _parameters.end() ? nullptr : it->second;
}

double TXSequenceBehavior::param(std::uint32_t id, const CMTime& t) const
{
    // A missing parameter reads as 0, just like a stored 0. Code that must tell the two apart has
    // to test getParameter itself.
    const QVChannel* channel = getParameter(id);
    return channel ? channel->getValueAsDouble(t) : 0.0;
}

int TXSequenceBehavior::paramInt(std::uint32_t id, const CMTime& t) const
{
    const QVChannel* channel = getParameter(id);
    return channel ? channel->getValueAsInt(t) : 0;
}

TXSequenceBehavior& TXSequenceBehavior::operator=(const QVBehavior& other)
{
    // The cast throws std::bad_cast for another kind of behaviour before assignFrom changes
    // anything. Passing false keeps the controls in the kKept list as they are here;
    // restoreStateForUndo passes true and takes those over too.
    assignFrom(dynamic_cast<const TXSequenceBehavior&>(other), false);
    return *this;
}

void TXSequenceBehavior::restoreStateForUndo(const QVBehavior& saved)
{
    assignFrom(dynamic_cast<const TXSequenceBehavior&>(saved), true);
}

// Works in stages: the base assigns the whole root, the kept controls are put back, the channel
// set and the listed parameters are assigned, and then curve nodes are removed and added to fit
// the switches. The nodes come last because they depend on both the new switches and the new text
// layer.
void TXSequenceBehavior::assignFrom(const TXSequenceBehavior& o, bool wholeState)
{
    if (&o == this)
        return;
    // The base takes the whole root; the controls that assignment leaves
    // out are put back as they were.
    static constexpr std::uint32_t kKept[] = {kSubselectionFolderID, kDrawSelectionID, kSelectionColorID,
                                              kOSCModeID,            kPositionOptionsID, kCurveGenerationID,
                                              kEaseStrengthID};
    std::vector<std::pair<QVChannelBase*, std::unique_ptr<QVChannelBase>>> kept;
    // The clones must be taken before the base assignment overwrites the originals. If Position
    // Options is 1 here and 0 in the source, a plain assignment ends with 1 and an undo restore
    // with 0.
    if (!wholeState && _controls)
        for (std::uint32_t id : kKept)
            if (QVChannelBase* mine = _controls->getChildWithID(id))
                kept.emplace_back(mine, std::unique_ptr<QVChannelBase>(mine->clone()));
    TXTextBehavior::operator=(static_cast<const QVBehavior&>(o));
    for (auto& [mine, before] : kept)
        mine->assign(before.get());
    setTextLayout(o.getTextLayout());
    *_channels = *o._channels;
    static constexpr std::uint32_t kAssigned[] = {
        kSequencingID, kUnitsID, kStartID, kEndID, kSpreadID, kDirectionID, kRandomSeedID, kSpeedID,
        kCustomSpeedID, kLoopsID, kApplySpeedID, kStartOffsetID, kEndConditionID, kEndOffsetID, kVarianceID,
        kVarianceMinID, kVarianceMaxID, kVarianceAmountID, kNoisinessID, kFixEndPointsID, kVarianceSeedID};
    for (std::uint32_t id : kAssigned)
        if (QVChannel* mine = getParameter(id))
            if (const QVChannel* theirs = o.getParameter(id))
                mine->assign(theirs);
    // Just the folder's own flags are copied; the parameters inside it are already covered by
    // kAssigned.
    if (_controls && o._controls)
        if (QVChannelBase* mine = _controls->getChildWithID(kVarianceFolderID))
            if (const QVChannelBase* theirs = o._controls->getChildWithID(kVarianceFolderID))
                mine->setFlags(theirs->getFlags());
    // The curve nodes follow the switches of the assigned set.
    for (QVChannelBase* entry : std::vector<QVChannelBase*>(_channels->getChannels())) {
        std::vector<QVChannelBase*> items;
        if (auto* folder = dynamic_cast<QVChannelFolder*>(entry))
            items.assign(folder->getChildren().begin(), folder->getChildren().end());
        else if (entry)
            items.push_back(entry);
        for (QVChannelBase* item : items) {
            // The nodes of an item are removed whatever its switch says and added back only if it
            // is on, so an item that is off in the source loses its nodes here. Without a text
            // layer nothing is added back; didAddToNode attaches the channels later.
            removeChannel(item);
            if (isOn(item) && getTextLayout())
                addChannel(item);
        }
    }
    // The positions came back in the mode Position Options came back with.
    if (wholeState)
        _positionPercent = paramAtZero(kPositionOptionsID) == 1.0;
}

// --- Attaching ------------------------------------------------------------------------------------------

void TXSequenceBehavior::didAddToNode(QVSceneNode* node)
{
    // A node that is not a text layer clears the layer pointer, and the method returns without
    // calling the base.
    auto* layer = dynamic_cast<TXTextLayout*>(node);
    if (!layer) {
        setTextLayout(nullptr);
        return;
    }
    // The layer has to be set before the steps below, because the comparison and the attaching
    // both go through getTextLayout. The material folders must be in place before
    // sequenceBehaviorDidLoad, so that their channels are attached in the same pass.
    setTextLayout(layer);
    _channels->removeTrackingChannel(TXSequenceChannels::kTrackingID);
    // Material folders are made once, from the first style in the layer's list. Passing the
    // current folder count as the index appends: starting from none, two materials go in at 0 and
    // 1. The flag is set even if the layer has no style. A copy of an initialised behaviour
    // arrives with the flag set, and its folders are remapped only if they differ from the
    // layer's.
    if (!_materialsInitialized) {
        if (!layer->getStyleList().empty() && layer->getStyleList().front()) {
            const std::vector<QVMaterialBase*>& materials = layer->getStyleList().front()->getMaterials();
            for (QVMaterialBase* material : materials)
                _channels->addMaterialChannels(material, _channels->getNumberOfMaterialFolders());
        }
        _materialsInitialized = true;
    } else if (!sequenceChannelsMatchTextSequenceChannels()) {
        RemapBehaviorChannelsToTextChannels(*this, *layer);
    }
    TXTextBehavior::didAddToNode(node);
    sequenceBehaviorDidLoad();
    setUpDefaultCustomSpeed(getOwnerScene());
}

void TXSequenceBehavior::sceneNodeDidLoad()
{
    TXTextBehavior::sceneNodeDidLoad();
    sequenceBehaviorDidLoad();
}

void TXSequenceBehavior::sequenceBehaviorDidLoad()
{
    if (!getTextLayout())
        return;
    // The loop runs over a copy, so that attaching may change the original list. A plain entry is
    // tested for its own switch; for a folder the children are tested and the folder's switch is
    // not. Both didAddToNode and sceneNodeDidLoad come through here, and a second pass adds no
    // second node because addCurveNodes looks for an existing one.
    for (QVChannelBase* entry : std::vector<QVChannelBase*>(_channels->getChannels())) {
        if (!entry)
            continue;
        if (auto* folder = dynamic_cast<QVChannelFolder*>(entry))
            attachDescendantSequencedChannels(folder);
        else if (isOn(entry))
            addChannel(entry);
    }
}

void TXSequenceBehavior::didAddSceneNodeToScene(QVScene* scene)
{
    TXTextBehavior::didAddSceneNodeToScene(scene);
    setUpDefaultCustomSpeed(scene);
}

void TXSequenceBehavior::attachDescendantSequencedChannels(QVChannelFolder* folder)
{
    if (!folder)
        return;
    // A child that is off ends its branch, whatever is on below it. A compound child is attached
    // as one unit without testing its components, so with X on and Y off inside it both get nodes.
    // A folder that holds further folders is searched level by level.
    for (QVChannelBase* child : std::vector<QVChannelBase*>(folder->getChildren())) {
        if (!isOn(child))
            continue;
        auto* sub = dynamic_cast<QVChannelFolder*>(child);
        if (!sub || sub->getNumberOfChildren() == 0 || isCompound(sub))
            addChannel(child);
        else
            attachDescendantSequencedChannels(sub);
    }
}

void TXSequenceBehavior::addSequencedChannelsRecursive(const std::vector<QVChannelBase*>& list, int depth)
{
    for (QVChannelBase* entry : list) {
        // Unlike attachDescendantSequencedChannels, this enters a folder even when it is off, and
        // it tests the plain channels inside a compound one by one.
        if (auto* folder = dynamic_cast<QVChannelFolder*>(entry)) {
            addSequencedChannelsRecursive(
                std::vector<QVChannelBase*>(folder->getChildren().begin(), folder->getChildren().end()), depth + 1);
        } else if (isOn(entry)) {
            addChannel(entry);
        }
    }
}

QVChannelBase* TXSequenceBehavior::textChannelFor(const QVChannelBase* channel) const
{
    TXTextLayout* layer = getTextLayout();
    if (!layer || !channel)
        return nullptr;
    // Records the IDs from the channel up to the root, then follows them in reverse from the
    // layer's object folder. A channel with ID 7 in a folder with ID 5 gives the path 7, 5 and is
    // looked up as 5, then 7. The result is null if the channel does not lie below this
    // behaviour's root, or if the layer lacks one of the steps.
    std::vector<std::uint32_t> path;
    const QVChannelFolder* root = getRootChannel();
    const QVChannelBase* at = channel;
    while (at && at != root) {
        path.push_back(at->getID());
        at = at->getParent();
    }
    if (at != root)
        return nullptr;
    QVChannelBase* found = &layer->getObjectFolder();
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        auto* folder = dynamic_cast<QVChannelFolder*>(found);
        found = folder ? folder->getChildWithID(*it) : nullptr;
        if (!found)
            return nullptr;
    }
    return found;
}

void TXSequenceBehavior::addChannel(QVChannelBase* channel)
{
    if (!channel)
        return;
    // Switches on the channel and each folder above it, stopping short of the root. A folder left
    // off would make attachDescendantSequencedChannels pass over this channel at the next load.
    // The switches change even when the layer has no matching channel.
    for (QVChannelBase* at = channel; at && at != getRootChannel(); at = at->getParent())
        setOn(at, true);
    // A path the layer does not hold is left unsequenced.
    if (QVChannelBase* text = textChannelFor(channel))
        addCurveNodes(channel, text);
}

void TXSequenceBehavior::addCurveNodes(QVChannelBase* channel, QVChannelBase* textChannel)
{
    if (!channel || !textChannel)
        return;
    auto* folder = dynamic_cast<QVChannelFolder*>(channel);
    auto* textFolder = dynamic_cast<QVChannelFolder*>(textChannel);
    if (folder) {
        if (textFolder) {
            // Children are paired by position and not by ID, so both folders must list their
            // components in the same order. With three children on one side and two on the other,
            // the third gets no node.
            const std::size_t n = std::min(folder->getNumberOfChildren(), textFolder->getNumberOfChildren());
            for (std::size_t i = 0; i < n; ++i)
                addCurveNodes(folder->getChild(i), textFolder->getChild(i));
        }
    } else if (auto* target = dynamic_cast<QVChannel*>(textChannel)) {
        if (auto* value = dynamic_cast<QVChannel*>(channel)) {
            // A node counts as present only if both its target and its value channel match.
            // Without this test a repeated load or add would put a second node on the channel and
            // run the sequence on it twice.
            bool present = false;
            for (QVBehaviorCurveNode* node : getCurveNodes())
                if (auto* s = dynamic_cast<TXSequenceCurveNode*>(node);
                    s && s->getChannel() == target && s->getValueChannel() == value)
                    present = true;
            if (!present) {
                // The node sits on the layer's channel and is given the behaviour's channel as its
                // value channel, so a pair of channels in two separate trees is joined here.
                auto* node = new TXSequenceCurveNode(this, target, value);
                target->appendCurveProcessingNode(node);
                didAddCurveNode(node);
                addAffectedChannel(target);
            }
        }
    }
    channel->enable(true, false);
    QVChannelFolder* parent = channel->getParent();
    if (parent)
        parent->enable(true, false);
    // True when the channel lies two levels below a material sequence folder. The folder above the
    // parent is then enabled as well, on both sides, so that the route down to the channel is
    // enabled and not just its last part.
    const bool material = parent && isMaterialSequence(parent->getParent());
    if (material)
        parent->getParent()->enable(true, false);
    textChannel->enable(true, false);
    if (QVChannelFolder* textParent = textChannel->getParent()) {
        textParent->enable(true, false);
        if (material && textParent->getParent())
            textParent->getParent()->enable(true, false);
    }
}

void TXSequenceBehavior::hideParentAndRemoveChannel(QVChannelBase* channel)
{
    if (!channel)
        return;
    // The channel goes off before its siblings are checked, or it would keep its own parent on.
    // With A and B on, removing A leaves the folder on, and removing B then switches it off. Below
    // a material sequence folder the same step is repeated for the parent, so the last layer to go
    // can switch the material off too.
    setOn(channel, false);
    QVChannelFolder* parent = channel->getParent();
    if (parent && parent != getRootChannel()) {
        bool anyOn = false;
        for (QVChannelBase* child : parent->getChildren())
            anyOn = anyOn || isOn(child);
        if (!anyOn) {
            setOn(parent, false);
            if (isMaterialSequence(parent->getParent()))
                hideParentAndRemoveChannel(parent);
        }
    }
    removeChannel(channel);
}

void TXSequenceBehavior::removeChannel(QVChannelBase* channel)
{
    // Nodes are attached to plain channels only, so a folder is taken apart down to those. A null
    // channel fails the cast and is turned away by removeCurveNodes.
    if (auto* folder = dynamic_cast<QVChannelFolder*>(channel)) {
        for (QVChannelBase* child : std::vector<QVChannelBase*>(folder->getChildren()))
            removeChannel(child);
        return;
    }
    removeCurveNodes(channel);
}

namespace {

bool hasProcessingNodesBelow(const QVChannelBase* channel)
{
    // Counts processing nodes of every kind and not just sequence nodes, so a node from another
    // behaviour also keeps a channel and its folders enabled.
    if (const auto* plain = dynamic_cast<const QVChannel*>(channel))
        return plain->getNumberOfCurveProcessingNodes() != 0;
    if (const auto* folder = dynamic_cast<const QVChannelFolder*>(channel))
        for (const QVChannelBase* child : folder->getChildren())
            if (hasProcessingNodesBelow(child))
                return true;
    return false;
}

} // namespace

bool TXSequenceBehavior::compareChannelsForRemoveCurveNodes(const QVChannelBase* text, const QVChannelBase* c)
{
    // The two channels can come from different trees, the layer's and the behaviour's, so IDs are
    // compared and not pointers. The parents' IDs must agree as well, which tells apart channels
    // that share an ID under different folders. A channel without a parent is matched by its own
    // ID alone.
    if (!text || !c || text->getID() != c->getID())
        return false;
    const QVChannelFolder* cp = c->getParent();
    const QVChannelFolder* tp = text->getParent();
    if (!cp)
        return true;
    if (!tp || tp->getID() != cp->getID())
        return false;
    // Inside a four-corner folder the parent's ID does not settle the match, so the folder one
    // level higher has to agree too.
    if (isFourCornerFolder(cp->getParent()))
        return tp->getParent() && tp->getParent()->getID() == cp->getParent()->getID();
    return true;
}

bool TXSequenceBehavior::channelChildrenHaveProcessingNodes(QVChannelBase* folder) const
{
    return hasProcessingNodesBelow(folder);
}

void TXSequenceBehavior::removeCurveNodes(QVChannelBase* channel)
{
    if (!channel)
        return;
    // The matches are gathered first, because removing a node while walking getCurveNodes would
    // change the list under the loop.
    std::vector<TXSequenceCurveNode*> matching;
    for (QVBehaviorCurveNode* node : getCurveNodes())
        if (auto* s = dynamic_cast<TXSequenceCurveNode*>(node); s && compareChannelsForRemoveCurveNodes(s->getChannel(), channel))
            matching.push_back(s);
    for (TXSequenceCurveNode* node : matching) {
        // Fetched before removeCurveNode, since the node may no longer exist afterwards.
        QVChannel* text = node->getChannel();
        removeCurveNode(node);
        if (!text)
            continue;
        // The layer's channel is disabled only when no processing node is left on it; one from
        // another behaviour keeps it enabled.
        const bool empty = text->getNumberOfCurveProcessingNodes() == 0;
        if (empty)
            text->enable(false, false);
        QVChannelFolder* folder = text->getParent();
        if (folder && isCompound(folder)) {
            if (empty)
                folder->enable(false, false);
            folder = folder->getParent();
        }
        // The enclosing folder stays enabled while any channel below it still has a processing
        // node. Only after it is disabled is the folder above it considered.
        if (folder && !hasProcessingNodesBelow(folder)) {
            folder->enable(false, false);
            if (dynamic_cast<QVLayeredMaterialSequenceFolder*>(folder->getParent()) == nullptr &&
                folder->getParent() && IsMaterialSequenceFolder(folder->getParent()) &&
                !hasProcessingNodesBelow(folder->getParent()))
                folder->getParent()->enable(false, false);
            else if (auto* material = dynamic_cast<QVLayeredMaterialSequenceFolder*>(folder->getParent());
                     material && !hasProcessingNodesBelow(material))
                material->enable(false, false);
        }
        if (channel->getID() == TXSequenceChannels::kCharacterOffsetID)
            if (TXTextLayout* layer = getTextLayout()) {
                // The display string loses the offsets at the next layout.
                layer->setAllParagraphsDirty();
                layer->dirty();
            }
    }
}

void TXSequenceBehavior::willRemove()
{
    stopObservingDocument();
    if (TXTextLayout* layer = getTextLayout()) {
        // The layer's own channels serve as keys here. That works because removeCurveNodes
        // compares IDs, so this behaviour's nodes are found without going through its own channel
        // set.
        for (QVChannelBase* entry : std::vector<QVChannelBase*>(layer->getSequenceChannels().getChannels())) {
            if (auto* folder = dynamic_cast<QVChannelFolder*>(entry)) {
                for (QVChannelBase* child : std::vector<QVChannelBase*>(folder->getChildren()))
                    removeChannel(child);
            } else if (entry) {
                removeChannel(entry);
            }
        }
    }
    // Nodes on channels that no entry above reached (another path).
    for (QVBehaviorCurveNode* node : std::vector<QVBehaviorCurveNode*>(getCurveNodes()))
        removeCurveNode(node);
    clearChannels();
    TXTextBehavior::willRemove();
    if (TXTextLayout* layer = getTextLayout())
        layer->setAllParagraphsDirty();
    // Cleared last, because the steps above reach the layer through getTextLayout.
    setTextLayout(nullptr);
}

void TXSequenceBehavior::willRemoveSceneNodeFromScene(QVScene* scene)
{
    TXTextBehavior::willRemoveSceneNodeFromScene(scene);
    stopObservingDocument();
}

void TXSequenceBehavior::stopObservingDocument()
{
    // The channel-behaviour base keeps the registration; leaving the scene
    // or the node ends it there.
}

// --- Materials --------------------------------------------------------------------------------------------

void TXSequenceBehavior::addMaterial(QVMaterialBase* material, std::size_t index)
{
    _channels->addMaterialChannels(material, index);
}

void TXSequenceBehavior::removeMaterial(std::size_t index)
{
    // Material entries follow the fixed folders, so material 0 is the entry at kFixedFolderCount.
    // The nodes have to go while the folder still exists, because removeChannel finds them through
    // its children.
    if (QVChannelFolder* folder = _channels->getFolder(TXSequenceChannels::kFixedFolderCount + index))
        removeChannel(folder);
    _channels->removeMaterialChannelsAtIndex(index);
}

void TXSequenceBehavior::removeMaterialLayer(std::size_t layerIndex, std::size_t materialIndex)
{
    // As in removeMaterial, the nodes go before the channels that lead to them.
    if (QVChannelBase* layer = _channels->materialLayerSequenceFolder(layerIndex, materialIndex))
        removeChannel(layer);
    _channels->removeMaterialLayerChannelsAtIndex(layerIndex, materialIndex);
}

void TXSequenceBehavior::updateMaterialSequenceChannelFlags()
{
    TXTextLayout* layer = getTextLayout();
    if (!layer)
        return;
    // Face and Outline belong to flat text and the material folders to 3D text, so one group is
    // enabled exactly when the other is disabled.
    const bool threeD = layer->is3D();
    for (QVChannelFolder* folder : {&_channels->getFaceFolder(), &_channels->getOutlineFolder()}) {
        folder->enable(!threeD, false);
        folder->setFlag(0x4, threeD);
    }
    for (std::size_t i = 0; i < _channels->getNumberOfMaterialFolders(); ++i)
        if (QVChannelFolder* folder = _channels->getFolder(TXSequenceChannels::kFixedFolderCount + i)) {
            folder->enable(threeD, false);
            folder->setFlag(0x4, !threeD);
        }
}

bool TXSequenceBehavior::sequenceChannelsMatchTextSequenceChannels() const
{
    TXTextLayout* layer = getTextLayout();
    if (!layer)
        return false;
    // Compares the number of entries and then, from kFixedFolderCount on, the material folders'
    // IDs and their children's IDs in order. The contents of the fixed folders are not compared.
    // Two materials in swapped order with different IDs therefore count as a mismatch, and
    // didAddToNode then remaps the channels.
    const std::vector<QVChannelBase*>& mine = _channels->getChannels();
    const std::vector<QVChannelBase*>& theirs = layer->getSequenceChannels().getChannels();
    if (mine.size() != theirs.size())
        return false;
    for (std::size_t i = TXSequenceChannels::kFixedFolderCount; i < mine.size(); ++i) {
        const auto* a = dynamic_cast<const QVLayeredMaterialSequenceFolder*>(mine[i]);
        const auto* b = dynamic_cast<const QVLayeredMaterialSequenceFolder*>(theirs[i]);
        if (!a || !b || a->getID() != b->getID() || a->getNumberOfChildren() != b->getNumberOfChildren())
            return false;
        for (std::size_t k = 0; k < a->getNumberOfChildren(); ++k)
            if (a->getChild(k)->getID() != b->getChild(k)->getID())
                return false;
    }
    return true;
}

// --- Interface ----------------------------------------------------------------------------------------------

void TXSequenceBehavior::updateHiddenFlags(QVBehaviorPtrList& behaviors)
{
    updateMaterialSequenceChannelFlags();
    TXTextBehavior::updateHiddenFlags(behaviors);
    // With a custom range Start and End are shown and Subselection is hidden; with any other unit
    // it is the other way round.
    const bool customRange = units() == kCustomRange;
    showInInterface(getParameter(kStartID), customRange);
    showInInterface(getParameter(kEndID), customRange);
    if (_controls)
        showInInterface(_controls->getChildWithID(kSubselectionFolderID), !customRange);
    showInInterface(getParameter(kRandomSeedID), direction() == kRandom);
    showInInterface(getParameter(kCustomSpeedID), paramInt(kSpeedID, kCMTimeZero) == kCustomSpeed);
    // Custom sequencing shows Variance Amount and Fix End Points, and the other modes show the Min
    // and Max pair in their place.
    const bool custom = mode() == kCustom;
    showInInterface(getParameter(kVarianceAmountID), custom);
    showInInterface(getParameter(kFixEndPointsID), custom);
    showInInterface(getParameter(kVarianceMinID), !custom);
    showInInterface(getParameter(kVarianceMaxID), !custom);
    // These four are disabled and not hidden while Subselection Units is 0.
    const bool sub = paramInt(kSubselectionUnitsID, kCMTimeZero) != 0;
    for (std::uint32_t id : {kSubselectionStartID, kSubselectionEndID, kSubselectionInvertID, kSubselectionReverseID})
        if (QVChannel* channel = getParameter(id))
            channel->enable(sub, false);
}

bool TXSequenceBehavior::isRebuildUIChannel(QVChannelBase* channel)
{
    if (!channel)
        return false;
    // Compares pointers and not IDs, so a sequenced channel that happened to share an ID would not
    // be taken for a parameter. A missing parameter is null and cannot match, since null was
    // turned away above.
    for (std::uint32_t id : {kSequencingID, kUnitsID, kSubselectionUnitsID, kDirectionID, kSpeedID})
        if (channel == getParameter(id))
            return true;
    return false;
}

void TXSequenceBehavior::arAddToUndo(const KWString& name, int kind) { addToUndo(name, kind); }

void TXSequenceBehavior::arAddChannel(QVChannelBase* channel)
{
    if (!channel)
        return;
    // The reset comes before addChannel, because resetting afterwards could undo the switch that
    // addChannel turns on.
    channel->resetToDefault();
    addChannel(channel);
    // Character Set is kept out of the menu by arHideChannel, so it has to come and go together
    // with Character Offset.
    if (channel->getID() == TXSequenceChannels::kCharacterOffsetID)
        if (QVChannelBase* set = _channels->getFormatFolder().getChildWithID(TXSequenceChannels::kCharacterSetID)) {
            set->resetToDefault();
            addChannel(set);
        }
}

void TXSequenceBehavior::arRemoveChannel(QVChannelBase* channel)
{
    if (!channel)
        return;
    // Goes back to the default first, so that a channel added again later does not bring its old
    // value along; the switch is then turned off as the last word.
    channel->resetToDefault();
    hideParentAndRemoveChannel(channel);
    if (channel->getID() == TXSequenceChannels::kCharacterOffsetID)
        if (QVChannelBase* set = _channels->getFormatFolder().getChildWithID(TXSequenceChannels::kCharacterSetID)) {
            set->resetToDefault();
            hideParentAndRemoveChannel(set);
        }
}

void TXSequenceBehavior::arGetChannelList(std::vector<QVChannelBase*>& list) { _channels->getChannelList(list); }

QVObjectManipulator* TXSequenceBehavior::arGetObjectManipulator()
{
    QVChannelBehaviorRoot* root = getRootChannel();
    return root ? root->getManipulator() : nullptr;
}

bool TXSequenceBehavior::arHideChannel(QVChannelBase* channel)
{
    if (!channel)
        return false;
    if (channel->getID() == TXSequenceChannels::kCharacterSetID)
        return true;
    TXTextLayout* layer = getTextLayout();
    // Without a layer the text counts as flat. The folders hidden here are the ones that
    // updateMaterialSequenceChannelFlags disables: Face and Outline for 3D text, the material
    // folders for flat text.
    const bool threeD = layer && layer->is3D();
    if (threeD)
        return channel == &_channels->getFaceFolder() || channel == &_channels->getOutlineFolder();
    return isMaterialSequence(channel);
}

bool TXSequenceBehavior::arDisableChannel(QVChannelBase* channel)
{
    return channel && channel->getID() == kDisabledMenuID;
}

bool TXSequenceBehavior::arAddSeparatorAfterChannel(QVChannelBase* channel)
{
    if (!channel)
        return false;
    const std::uint32_t id = channel->getID();
    return id == TXSequenceChannels::kFormatFolderID || id == TXSequenceChannels::kDropShadowFolderID ||
           id == TXSequenceChannels::k3DFolderID;
}

bool TXSequenceBehavior::isTextSequenceChannelEnabled(std::uint32_t id, std::uint32_t materialID,
                                                      std::uint32_t layerID)
{
    // A channel that cannot be found gives null, which isOn reports as off.
    QVChannelBase* channel = _channels->findChannel(id, materialID, layerID);
    return isOn(channel);
}

void TXSequenceBehavior::fixControlsFolderLocation()
{
    QVChannelFolder* root = getRootChannel();
    QVChannelBase* controls = root->getChildWithID(kControlsFolderID);
    QVChannelBase* threeD = root->getChildWithID(TXSequenceChannels::k3DFolderID);
    // Both folders are checked before anything moves, or the controls could be taken out with no
    // place to go back to. The same folder object is put back, so _controls and the pointers in
    // _parameters keep naming the right channels.
    if (!controls || !threeD)
        return;
    root->removeDescendant(controls);
    root->insertDescendantAfter(controls, threeD);
}

// --- Notifications ------------------------------------------------------------------------------------------

void TXSequenceBehavior::notify(unsigned int flags)
{
    TXTextBehavior::notify(flags);
    // The base is told of each notification, but the rest needs bit 0x8, a text layer and a
    // notification manager that can say which channels were modified.
    if (!(flags & 0x8u))
        return;
    TXTextLayout* layer = getTextLayout();
    QVScene* scene = getOwnerScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    QVNotificationManager* manager = document ? document->getNotificationManager() : nullptr;
    if (!layer || !manager)
        return;
    QVChannelBase* tracking = _channels->findChannel(TXSequenceChannels::kTrackingID, 0, 0);
    QVChannelBase* percent = _channels->findChannel(TXSequenceChannels::kTrackingPercentID, 0, 0);
    if ((tracking && manager->wasChannelModified(tracking)) || (percent && manager->wasChannelModified(percent)))
        layer->setAllParagraphsDirty();
    QVChannel* options = getParameter(kPositionOptionsID);
    if (options && manager->wasChannelModified(options)) {
        const bool percentNow = paramAtZero(kPositionOptionsID) == 1.0;
        // Compared with the mode seen last, because a modified channel need not hold a different
        // choice. Converting again would rescale values that are already in the right unit.
        if (percentNow != _positionPercent) {
            convertPositionOptions(percentNow);
            _positionPercent = percentNow;
        }
    }
}

void TXSequenceBehavior::convertPositionOptions(bool toPercent)
{
    TXTextLayout* layer = getTextLayout();
    QVScene* scene = getOwnerScene();
    if (!layer || !scene)
        return;
    // The size is the scale at the layer's cursor at the scene's current time, times 100. A scale
    // of 0.5 gives 50: a value of 25 becomes 25 * 100 / 50 = 50 percent, and going back 50 * 50 /
    // 100 = 25.
    const double size = layer->getSeqPosScaleForChar(layer->getCursor(), scene->getCurrentTime()) * 100.0;
    // A size of 0 would divide by zero on the way to percent.
    if (size == 0.0)
        return;
    for (std::uint32_t folderID : {TXSequenceChannels::kPositionID, TXSequenceChannels::kGlowOffsetID}) {
        auto* folder = dynamic_cast<QVChannelFolder*>(_channels->findChannel(folderID, 0, 0));
        if (!folder)
            continue;
        // Just the first two components are converted, at time zero; a third one keeps its number.
        for (std::size_t i = 0; i < 2 && i < folder->getNumberOfChildren(); ++i)
            if (auto* c = dynamic_cast<QVChannel*>(folder->getChild(i))) {
                const double v = c->getValueAsDouble(kCMTimeZero);
                c->setValue(kCMTimeZero, toPercent ? v * 100.0 / size : v * size / 100.0);
            }
    }
}

// --- Reading ------------------------------------------------------------------------------------------------

bool TXSequenceBehavior::parseBegin(KWSerializerReadStream& stream)
{
    const int major = stream.getMajorVersion();
    const int minor = stream.getMinorVersion();
    // A stream of version 4.9 sets both switches to 0, version 5.6 just Ease Strength, and 5.7
    // neither. This happens before the base's parseBegin runs.
    if (major <= 4)
        if (QVChannel* c = getParameter(kCurveGenerationID))
            c->setValue(kCMTimeZero, 0.0);
    if (major < 5 || (major == 5 && minor < 7))
        if (QVChannel* c = getParameter(kEaseStrengthID))
            c->setValue(kCMTimeZero, 0.0);
    return TXTextBehavior::parseBegin(stream);
}

bool TXSequenceBehavior::parseEnd(KWSerializerReadStream& stream)
{
    const bool ok = TXTextBehavior::parseEnd(stream);
    // Has to follow the base's parseEnd and come before the lookups below, so that getParameter
    // names the channels that are in the root after reading and not ones from before it.
    bindParameters();
    // Whatever flags these two have after reading, they end up hidden.
    for (std::uint32_t id : {kDrawSelectionID, kSelectionColorID})
        if (QVChannel* c = getParameter(id))
            c->setFlag(kHiddenInInterface, true);
    // Files of earlier builds carried the groups' fold flag in the lock bit
    // of their channel flags, which kept their keyframes from being edited.
    // A behaviour the user locked is locked through its whole tree, the
    // controls folder included: then the groups keep their lock.
    if (_controls)
        for (std::uint32_t id : {kSubselectionFolderID, kVarianceFolderID})
            if (auto* group = dynamic_cast<QVChannelFolder*>(_controls->getChildWithID(id))) {
                if (!_controls->isLocked())
                    group->resetFlag(kQVChannelFlagLocked);
                group->setFoldFlag(kFoldFlag);
            }
    if (!_materialsInitialized) {
        // Only material folders that the channel set does not list yet are appended, so none is
        // listed twice. Setting the flag afterwards keeps didAddToNode from making another set
        // from the layer's style.
        for (QVChannelBase* child : std::vector<QVChannelBase*>(getRootChannel()->getChildren()))
            if (isMaterialSequence(child)) {
                const auto& list = _channels->getChannels();
                if (std::find(list.begin(), list.end(), child) == list.end())
                    _channels->pushChannelIntoChannelListAtPosition(child, list.size());
            }
        _materialsInitialized = true;
    }
    _positionPercent = paramAtZero(kPositionOptionsID) == 1.0;
    setUpDefaultCustomSpeed(getOwnerScene());
    return ok;
}

void TXSequenceBehavior::updateMaterialLayerFoldersWritten()
{
    // Off the text the behaviour keeps what it was last told.
    if (TXTextLayout* layer = getTextLayout())
        _channels->setMaterialLayerFoldersWritten(layer->writesMaterialLayerFolders());
}

void TXSequenceBehavior::writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c)
{
    // Must run before the base writes, so that the channel set has the layer's current answer on
    // material layer folders by then.
    updateMaterialLayerFoldersWritten();
    TXTextBehavior::writeBody(stream, a, b, c);
}

void TXSequenceBehavior::markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag)
{
    // The same update as in writeBody, so that marking factories and writing go by the same answer
    // from the layer.
    updateMaterialLayerFoldersWritten();
    TXTextBehavior::markFactoriesForSerialization(stream, flag);
    // The material folders are marked here one by one, in addition to what the base marks; a null
    // entry is skipped.
    for (std::size_t i = TXSequenceChannels::kFixedFolderCount; i < _channels->getChannels().size(); ++i)
        if (QVChannelBase* folder = _channels->getChannels()[i])
            folder->markFactoriesForSerialization(stream, flag);
}

// --- Locking ------------------------------------------------------------------------------------------------

std::uint32_t TXSequenceBehavior::getLockingID() const { return getObjectID(); }

QVLockingGroupList* TXSequenceBehavior::getLockingGroups()
{
    // Outside a scene there is no group list to share, and the result is null.
    QVScene* scene = getOwnerScene();
    return scene ? &scene->getLockingGroupList() : nullptr;
}

void TXSequenceBehavior::getLockDependencies(QVLocking* source, Graph& graph, PathSet& path)
{
    // The path holds the objects on the route now being followed. Meeting this behaviour again
    // means a cycle, so the walk ends here and the repeated edge is not recorded.
    if (path.count(this))
        return;
    path.insert(this);
    addLockDependency(graph, source, this);
    QVScene* scene = getOwnerScene();
    if (scene)
        if (TXTextLayout* layer = getTextLayout())
            getLockDependenciesForElement(scene, layer, this, graph, path);
    // Taken out again so that a different route can still pass through this behaviour; left in, it
    // would be mistaken for a cycle.
    path.erase(this);
}
