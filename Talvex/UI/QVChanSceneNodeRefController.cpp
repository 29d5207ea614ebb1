/*
 * Builds and runs the inspector and HUD rows whose channel refers to a scene node by ID. A
 * constructor loads a nib, ties the well to the row, places the controls and calls update. The
 * label, the mixed test and the well read pChan and compare it with the channels in pChanList,
 * while an edit covers them all. Text entry hands doesAllowDelete, doesAllowLink and linkSceneNode
 * to QVReferenceSteps, and the derived kinds only narrow doesAllowLink by object type. The outlets
 * are null until loadNib succeeds, so the methods that use them test them first.
 */
#include <Talvex/UI/QVChanSceneNodeRefController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Channels/QVChanFootageRef.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>
#include <Talvex/Channels/QVChannelMoveableImage.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/CompositorObject/QVRenderNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/UI/QVSceneNodeDragTarget.h>

#include <paneline/QVKitViews.h>
#include <paneline/YNBuildContext.h>
#include <paneline/YNParamPulldownCtlr.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelObjectRootBase.h>

#include <runtime/Log.h>

#include <ui/NibRegistry.h>

#include <cmath>
#include <set>

namespace {

constexpr double nodeRefKRowMinWidth = 150;
constexpr double nodeRefKRowWidth = YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth;

/// One nib for the inspector and HUDs: a label, and the well at the right.
void buildSceneNodeRefNib(QVChanSceneNodeRefController& owner, double height, bool moveable)
{
    // The well is a square with a margin of 2 above and below: a row height of 44 gives a well of
    // 40, and 64 gives 60. The x position is only a starting value, since positionControls places
    // the well again from the row's actual width.
    const double well = height - 4;
    const ui::Rect wellFrame(nodeRefKRowWidth - 44 - well, 2, well, well);
    owner._pNibView = std::make_shared<ui::View>(ui::Rect(0, 0, nodeRefKRowWidth, height));
    owner._pName = std::make_shared<QVAttributedLabel>(ui::Rect(4, (height - 16) / 2, 200, 16));
    owner._pNibView->addSubview(owner._pName);
    // The class chosen here steers later calls: loadNib and wellDisplay find out by dynamic_cast
    // which kind of well they have.
    if (moveable)
        owner._pTarget = std::make_shared<QVMoveableImageDragTarget>(wellFrame);
    else
        owner._pTarget = std::make_shared<QVSceneNodeDragTarget>(wellFrame);
    owner._pNibView->addSubview(owner._pTarget);
}

// Null both for a null object and for one whose scene is not a QVScene, so callers need a single
// test.
QVScene* nodeRefSceneOf(const QVObjectManipulator* object)
{
    return object ? dynamic_cast<QVScene*>(object->getScene()) : nullptr;
}

// The ID belongs to the object's root channel. 0 means no object or no root channel, and
// linkSceneNode passes that 0 on to clear a reference.
std::uint32_t nodeRefIdOf(const QVObjectManipulator* object)
{
    QVChannelObjectRootBase* root = object ? object->getRootChannel() : nullptr;
    return root ? root->getID() : 0;
}

} // namespace

void QVRegisterSceneNodeRefNibs()
{
    // Each loadNib comes through here, so repeated calls must be harmless. Both nibs are
    // registered together, which is why testing one name is enough; a nib added below needs no
    // test of its own as long as that holds.
    if (ui::NibRegistry::contains("ChanSceneNodeRef"))
        return;
    ui::NibRegistry::registerBuilder<QVChanSceneNodeRefController>(
        "ChanSceneNodeRef", [](QVChanSceneNodeRefController& owner) { buildSceneNodeRefNib(owner, 44, false); });
    ui::NibRegistry::registerBuilder<QVChanSceneNodeRefController>(
        "ChannelMoveableImage", [](QVChanSceneNodeRefController& owner) { buildSceneNodeRefNib(owner, 64, true); });
}

// Leaves the row without view or outlets, so that a constructor delegating to it can choose its
// own nib and load it from its own body.
QVChanSceneNodeRefController::QVChanSceneNodeRefController(QVChannelBase* channel, YNBuildContext* context, NoNib)
    : QVViewControllerGroup(channel, context), _context(context)
{
}

QVChanSceneNodeRefController::QVChanSceneNodeRefController(QVChannelBase* channel, YNBuildContext* context)
    : QVChanSceneNodeRefController(channel, context, NoNib{})
{
    // The controls can be placed only once the nib has given the row a view. When loading fails,
    // the steps below still run, and setLabel and wellDisplay do nothing without their outlets.
    if (loadNib("ChanSceneNodeRef"))
        positionControls(context && context->isHUD());
    if (context && context->shouldDisplayAnimIndicator() && channel)
        addPulldownControllerToController(this, channel, context);
    update();
}

QVChanSceneNodeRefController::~QVChanSceneNodeRefController() = default;

bool QVChanSceneNodeRefController::loadNib(const char* name)
{
    QVRegisterSceneNodeRefNibs();
    // Cleared first, so that the _pNibView test below cannot pass on a view left from an earlier
    // load.
    _pNibView.reset();
    _pName.reset();
    _pTarget.reset();
    if (!ui::NibRegistry::load(name, static_cast<QVChanSceneNodeRefController&>(*this)) || !_pNibView) {
        rt::Log::error("Unable to load nib");
        return false;
    }
    setView(_pNibView);
    encloseViewInBox();
    setMinWidth(nodeRefKRowMinWidth);
    // The cast of this succeeds only once construction has reached
    // QVChannelMoveableImageController: inside a base constructor the object still counts as the
    // base class and the well would get null. That is why the moveable row calls loadNib from its
    // own constructor body.
    if (auto* moveable = dynamic_cast<QVMoveableImageDragTarget*>(_pTarget.get()))
        moveable->setController(dynamic_cast<QVChannelMoveableImageController*>(this));
    else if (_pTarget)
        _pTarget->setController(this);
    return true;
}

// Answers by name up the class chain, so a derived row also answers to the names of its bases. A
// new subclass has to add its own name and then ask its base, as the kinds below do.
bool QVChanSceneNodeRefController::isKindOfClass(const std::string& name) const
{
    return name == "QVChanSceneNodeRefController" || QVViewControllerGroup::isKindOfClass(name);
}

void QVChanSceneNodeRefController::positionControls(bool isHUD)
{
    if (!view() || !_pName)
        return;
    const double width = view()->frame().width();
    // In a row 300 wide with a well of 40, the inspector puts the well at 300 - 44 - 40 + 1 = 217
    // and a HUD at 300 - 8 - 40 + 1 = 253. A label starting at 4 then gets a width of 208 or 244,
    // which leaves a gap of 5 before the well.
    const double offset = isHUD ? 8 : 44;
    const double wellWidth = _pTarget ? _pTarget->frame().width() : 0;
    const double wellX = width - offset - wellWidth + 1;
    if (_pTarget) {
        const ui::Rect w = _pTarget->frame();
        _pTarget->setFrame(ui::Rect(wellX, w.minY(), w.width(), w.height()));
    }
    const ui::Rect label = _pName->frame();
    // In a row too narrow for both, the label shrinks to width 0 instead of getting a negative
    // width.
    _pName->setFrame(ui::Rect(label.minX(), label.minY(), std::max(0.0, wellX - label.minX() - 5), label.height()));
}

QVScene* QVChanSceneNodeRefController::thisScene() const
{
    return nodeRefSceneOf(pChan ? pChan->getObjectManipulator() : nullptr);
}

// The associated channels come first and the main one last, in a new vector that leaves pChanList
// as it is.
std::vector<QVChannelBase*> QVChanSceneNodeRefController::editedChannels() const
{
    std::vector<QVChannelBase*> out = pChanList;
    if (pChan)
        out.push_back(pChan);
    return out;
}

QVAttributedLabelText QVChanSceneNodeRefController::attributedStringForNodeName(const std::string& name) const
{
    return QVReferenceLabelText(pChan ? pChan->getName().toUTF8() : std::string(), name);
}

void QVChanSceneNodeRefController::setLabel(const std::string& name)
{
    if (!_pName)
        return;
    QVAttributedLabelText text = attributedStringForNodeName(name);
    // The label is set only when its text differs, so refreshing an unchanged reference leaves it
    // alone.
    const QVAttributedLabelText* current = _pName->attributedStringValue();
    if (!current || !(*current == text))
        _pName->setAttributedStringValue(std::move(text));
}

// Compares the IDs first and then, for moveable pictures, the offsets. A row with no associated
// channels, or whose main channel is not an object reference, counts as equal.
bool QVChanSceneNodeRefController::areAllChannelsEqual()
{
    auto* main = dynamic_cast<QVChanObjectManipRef*>(pChan);
    if (!main || pChanList.empty())
        return true;
    for (QVChannelBase* other : pChanList) {
        auto* ref = dynamic_cast<QVChanObjectManipRef*>(other);
        // One associated channel that is no object reference is enough to make the selection
        // mixed.
        if (!ref || ref->getObjectID() != main->getObjectID())
            return false;
    }
    auto* moveable = dynamic_cast<QVChannelMoveableImage*>(pChan);
    QVScene* scene = thisScene();
    if (!moveable || !scene || !moveable->getOffsetChannel())
        return true;
    // The offsets are compared exactly, and only at the scene's current time: two animated offsets
    // that meet at this frame count as equal here and as mixed at a frame where they part.
    const CMTime t = scene->getCurrentTime();
    const double x = moveable->getOffsetChannel()->getX().getValueAsDouble(t);
    const double y = moveable->getOffsetChannel()->getY().getValueAsDouble(t);
    for (QVChannelBase* other : pChanList) {
        auto* image = dynamic_cast<QVChannelMoveableImage*>(other);
        // A channel without an offset has nothing to compare and is passed over; its ID already
        // matched above.
        if (!image || !image->getOffsetChannel())
            continue;
        const double ox = image->getOffsetChannel()->getX().getValueAsDouble(t);
        const double oy = image->getOffsetChannel()->getY().getValueAsDouble(t);
        // Unordered values (NaN) differ too.
        if (!(ox == x) || !(oy == y))
            return false;
    }
    return true;
}

void QVChanSceneNodeRefController::update()
{
    QVViewControllerGroup::update();
    if (!pChan)
        return;
    const bool mixed = !areAllChannelsEqual();
    QVObjectManipulator* object = nullptr;
    // One call gives the label text and, through the last argument, the referenced object. The
    // object starts as null, so the test below holds even if the call does not set it.
    setLabel(QVReferenceSteps::labelName(thisScene(), pChan, mixed, currentTime(), &object));
    // update only ever empties the well. Putting a picture in is left to
    // displaySceneNodeRefImagePreview, so a change of reference needs both.
    if (mixed || !object || !object->getSceneNode())
        wellDisplay(nullptr);
}

// The well gets its first picture here, since the constructors stop at update.
void QVChanSceneNodeRefController::didBuildUI()
{
    displaySceneNodeRefImagePreview();
}

void QVChanSceneNodeRefController::displaySceneNodeRefImagePreview()
{
    // Other kinds of reference channel leave the well as it is. For a scene-node reference, an ID
    // whose node is not a render node gives a null cast, and the well is handed null.
    auto* value = dynamic_cast<QVChanSceneNodeRef*>(pChan);
    QVScene* scene = thisScene();
    if (!value || !scene)
        return;
    wellDisplay(dynamic_cast<QVRenderNode*>(scene->getNode(value->getValueAsUint(currentTime()))));
}

void QVChanSceneNodeRefController::notify(std::uint32_t flags)
{
    QVViewControllerGroup::notify(flags);
    // 0x803c is made of the bits 0x8000, 0x20, 0x10, 0x8 and 0x4. So 0x10 runs update and then the
    // preview, in that order, while 0x8 alone redraws only the preview.
    if (flags & 0x10)
        update();
    if (flags & 0x803c)
        displaySceneNodeRefImagePreview();
}

void QVChanSceneNodeRefController::enable()
{
    QVViewControllerGroup::enable();
    wellSetEnabled(true);
    if (_pName)
        _pName->setEnabled(true);
}

void QVChanSceneNodeRefController::disable()
{
    QVViewControllerGroup::disable();
    wellSetEnabled(false);
    if (_pName)
        _pName->setEnabled(false);
}

// The cheap refusals come first, then each channel's own rule, and last the self and cycle tests.
// One refusing channel refuses the drop for the whole selection, so an edit never reaches only
// part of it.
bool QVChanSceneNodeRefController::doesAllowLink(QVObjectManipulator* object)
{
    QVScene* scene = thisScene();
    // The reference is stored as an ID and looked up in this row's scene, so an object of another
    // scene could not be found by it.
    if (!object || !scene || nodeRefSceneOf(object) != scene)
        return false;
    QVSceneNode* node = object->getSceneNode();
    if (!node)
        return false;
    const std::vector<QVChannelBase*> edited = editedChannels();
    for (QVChannelBase* channel : edited) {
        auto* ref = dynamic_cast<QVChanObjectManipRef*>(channel);
        if (!ref || !ref->canReferenceObject(node))
            return false;
    }
    std::set<std::uint32_t> referenced;
    // Gathers the IDs reported as referenced from the candidate. If the candidate is node 12 and
    // its set holds 7, linking a channel owned by node 7 to it would close the loop 7 to 12 to 7.
    scene->getReferencedNodes(nodeRefIdOf(node), &referenced);
    for (QVChannelBase* channel : edited) {
        // No null test is needed for the channel: the loop above has already refused a null one,
        // because its cast fails.
        QVObjectManipulator* owner = channel->getObjectManipulator();
        QVSceneNode* ownerNode = owner ? owner->getSceneNode() : nullptr;
        auto* ref = dynamic_cast<QVChanSceneNodeRef*>(channel);
        // Its own object's node only for a reference that allows it.
        if (ownerNode == node && !(ref && ref->getAllowsSelfReference()))
            return false;
        // Only a QVChanSceneNodeRef can allow or forbid cycles, so other reference kinds skip this
        // test. They are still refused their own node above, since ref is null for them.
        if (ref && !ref->getAllowsCyclicDependencies() && ownerNode && referenced.count(nodeRefIdOf(ownerNode)))
            return false;
    }
    return true;
}

// Makes no link test of its own: the caller asks doesAllowLink first, or doesAllowDelete for a
// clear. A null object, or one without a scene node, gives ID 0 and clears the reference. The
// result is true in either case.
bool QVChanSceneNodeRefController::linkSceneNode(QVObjectManipulator* object)
{
    QVSceneNode* node = object ? object->getSceneNode() : nullptr;
    const std::uint32_t id = nodeRefIdOf(node);
    const CMTime t = currentTime();
    // A reference whose owner reads its target while rendering has the
    // running renders finish before the target changes.
    bool wait = false;
    for (QVChannelBase* channel : allChannels())
        if (auto* ref = dynamic_cast<QVChanObjectManipRef*>(channel); ref && ref->getWaitOnLink())
            wait = true;
    // Has to come before linkChannels, and one channel that asks for the wait makes the whole edit
    // wait.
    if (wait)
        abortAndWait();
    else
        abort();
    // The last associated channel, or the main one when there are none, stands for the selection:
    // its owner alone decides the audio track and behavior steps below.
    QVChannelBase* last = pChanList.empty() ? pChan : pChanList.back();
    QVObjectManipulator* lastOwner = last ? last->getObjectManipulator() : nullptr;
    // An audio track's media reference: the track's step is recorded before
    // the channels change, so that undo brings its old media back.
    auto* track = dynamic_cast<QVChanFootageRef*>(last) ? dynamic_cast<QVAudioTrack*>(lastOwner) : nullptr;
    if (track)
        track->addToUndo(QVLocalizedString("Undo Footage Replace"), 0);
    QVReferenceSteps::linkChannels(allChannels(), id);
    // A nonzero ID implies a node, because nodeRefIdOf gives 0 for null, so node is dereferenced
    // only when it is set.
    setLabel(id ? node->getName().toUTF8() : QVLocalizedString("Channel Node Ref None").toUTF8());
    if (track) {
        // Runs after linkChannels, when the channels already hold the new ID.
        track->resetFootageInfo();
        postNotification(0x10);
    }
    postNotification(0x8);
    if (dynamic_cast<QVBehavior*>(lastOwner))
        postNotification(0x10);
    channelChanged(pChan, t, 0);
    return true;
}

// Clearing is all or nothing: one channel that forbids it, or that is no object reference, keeps
// the reference for the whole selection.
bool QVChanSceneNodeRefController::doesAllowDelete()
{
    for (QVChannelBase* channel : allChannels()) {
        auto* ref = dynamic_cast<QVChanObjectManipRef*>(channel);
        if (!ref || !ref->getAllowsDelete())
            return false;
    }
    return true;
}

// --- The kinds ------------------------------------------------------------------------------

bool QVChanElementRefController::isKindOfClass(const std::string& name) const
{
    return name == "QVChanElementRefController" || QVChanSceneNodeRefController::isKindOfClass(name);
}

// The type test also refuses a null object, since a dynamic_cast of null is null, and it spares
// the reference search for objects that could never fit.
bool QVChanElementRefController::doesAllowLink(QVObjectManipulator* object)
{
    return dynamic_cast<QVElement*>(object) && QVChanSceneNodeRefController::doesAllowLink(object);
}

bool QVChanTransformNodeRefController::isKindOfClass(const std::string& name) const
{
    return name == "QVChanTransformNodeRefController" || QVChanSceneNodeRefController::isKindOfClass(name);
}

bool QVChanTransformNodeRefController::doesAllowLink(QVObjectManipulator* object)
{
    return dynamic_cast<QVTransformNode*>(object) && QVChanSceneNodeRefController::doesAllowLink(object);
}

bool QVChanImageNodeRefController::isKindOfClass(const std::string& name) const
{
    return name == "QVChanImageNodeRefController" || QVChanSceneNodeRefController::isKindOfClass(name);
}

bool QVChanImageNodeRefController::doesAllowLink(QVObjectManipulator* object)
{
    return dynamic_cast<QVImageNode*>(object) && QVChanSceneNodeRefController::doesAllowLink(object);
}

// Goes through the NoNib constructor so that only the taller nib is built, and so that the well's
// controller cast in loadNib finds the finished type. Unlike in the base row, the pulldown is
// added only when the nib loaded, and before the controls are placed.
QVChannelMoveableImageController::QVChannelMoveableImageController(QVChannelBase* channel, YNBuildContext* context)
    : QVChanSceneNodeRefController(channel, context, NoNib{})
{
    // The channel is the controller's own already; resetting the associated
    // list to it would edit it twice.
    if (loadNib("ChannelMoveableImage")) {
        if (context && context->shouldDisplayAnimIndicator() && channel)
            addPulldownControllerToController(this, channel, context);
        positionControls(context && context->isHUD());
    }
    update();
}

bool QVChannelMoveableImageController::isKindOfClass(const std::string& name) const
{
    return name == "QVChannelMoveableImageController" || QVChanSceneNodeRefController::isKindOfClass(name);
}

QVChannelMoveableImage* QVChannelMoveableImageController::getImageChannel() const
{
    return dynamic_cast<QVChannelMoveableImage*>(pChan);
}

// --- The well -------------------------------------------------------------------------------

void QVChanSceneNodeRefController::wellDisplay(QVRenderNode* node)
{
    if (auto* moveable = dynamic_cast<QVMoveableImageDragTarget*>(_pTarget.get()))
        moveable->displayMoveable(node, currentTime());
    else if (_pTarget)
        _pTarget->display(node);
}

void QVChanSceneNodeRefController::wellSetEnabled(bool on)
{
    // The well has no disabled look; a disabled row's well takes no drops
    // (the well asks the row).
    (void)on;
    if (_pTarget)
        _pTarget->setNeedsDisplay();
}

// --- As text ------------------------------------------------------------------------------

std::string QVChanSceneNodeRefController::displayedValue()
{
    // Uses the same mixed test as update, so the text and the label agree on when a selection is
    // mixed.
    return QVReferenceValueText(thisScene(), pChan, !areAllChannelsEqual());
}

bool QVChanSceneNodeRefController::setValueFromString(const std::string& text)
{
    return QVReferenceSteps::linkFromText(
        thisScene(), text, [this] { return doesAllowDelete(); },
        [this](QVObjectManipulator* object) { return doesAllowLink(object); },
        [this](QVObjectManipulator* object) {
            // linkSceneNode labels the row with the node's bare name; update then rebuilds the
            // label from the channels. After a clear there is no update, and the label keeps the
            // text for no reference that linkSceneNode has set.
            linkSceneNode(object);
            if (object)
                update();
        });
}
