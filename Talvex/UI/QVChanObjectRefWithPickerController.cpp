/*
 * Runs an inspector row that shows which object a reference channel points at and lets the user
 * change it from a pull-down menu or by typed text. A press on the pull-down rebuilds the menu:
 * the scene is walked, each candidate is filtered, and the accepted ones become items whose tag
 * holds the object's id. Menu choices and typed text meet in linkSceneNode, which records undo,
 * writes the id into the edited channels and then announces the change. The refresh goes the other
 * way, from the channel's value to the label and the picture in the well. The kinds derived from
 * the base row change which objects are offered and how the button looks, and the QVReferenceSteps
 * functions hold the parts that need only a scene, channels and callbacks.
 */
#include <Talvex/UI/QVChanObjectRefWithPickerController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Behaviors/QVAudioBehavior.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVAudioTrackBase.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVRenderNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVSceneNodeDragTarget.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>
#include <Talvex/UI/state/detail/QVPresetText.h>
#include <Talvex/UI/detail/QVPullDownButton.h>

#include <paneline/QVControllerClasses.h>
#include <paneline/QVViewCtlrDelegate.h>
#include <paneline/YNBuildContext.h>
#include <paneline/YNParamPulldownCtlr.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryBase.h>

#include <widgetry/WGMenu.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>

#include <runtime/Log.h>

#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/NibRegistry.h>
#include <ui/Painter.h>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

namespace {

// The row may shrink to 150, but the nib is laid out at the full label plus value width.
constexpr double pickerRefKRefRowMinWidth = 150;
constexpr double pickerRefKRefRowWidth = YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth;
// performMenuItem compares an item's command with this text, so an item made with another command,
// such as the empty one of the title item, changes nothing when chosen.
constexpr const char* pickerRefKSetChannelValue = "setChannelValue:";

/// The picker's pull-down: a press first lets the row fill its menu (the
/// candidates are gathered when the menu is about to open), then pops that
/// menu up through the interface's back-end.
using PickerPullDown = qvpulldown::PullDownButton;

/// Hands what happens in `menu` (and the highlights of its submenus) to the
/// delegate the picker has when it happens.
template <class DelegateOf>
void pickerRefHandToDelegate(ui::Menu& menu, bool top, const DelegateOf& delegateOf)
{
    // Opening and closing are reported for the top menu only. The recursion below passes false, so
    // submenus report just their highlights. The handlers copy delegateOf because they outlive
    // this call, while the parameter is a reference.
    if (top) {
        menu.setOpenHandler([delegateOf](ui::Menu& m) {
            if (auto* d = delegateOf())
                d->menuWillOpen(m);
        });
        menu.setCloseHandler([delegateOf](ui::Menu& m) {
            if (auto* d = delegateOf())
                d->menuDidClose(m);
        });
    }
    menu.setHighlightHandler([delegateOf](ui::Menu& m, ui::MenuItem* item) {
        if (auto* d = delegateOf())
            d->menuWillHighlightItem(m, item);
    });
    for (const auto& item : menu.items())
        if (item->submenu())
            pickerRefHandToDelegate(*item->submenu(), false, delegateOf);
}

/// The nib of a picker row: the well at the left of the value column, the
/// label beside it, the pull-down at the right end.
void buildPickerNib(QVChanObjectRefWithPickerController& owner, bool hud)
{
    // The well is a square 4 smaller than the row: a height of 44 gives a well of 40 and a label
    // starting at 4 + 40 + 6 = 50, the HUD height of 40 gives 36 and 46.
    const double height = hud ? 40 : 44;
    const double well = height - 4;
    owner._pNibView = std::make_shared<ui::View>(ui::Rect(0, 0, pickerRefKRefRowWidth, height));
    owner._pTarget = std::make_shared<QVObjectDragTarget>(ui::Rect(4, 2, well, well));
    owner._pNibView->addSubview(owner._pTarget);
    const double labelX = 4 + well + 6;
    const double popUpWidth = 80;
    // The pull-down is placed from the right edge (8 of margin, 80 wide) and the label takes what
    // lies between it and the well, less a gap of 4. In the 44-high row that leaves the label the
    // row width minus 142.
    const double popUpX = pickerRefKRefRowWidth - 8 - popUpWidth;
    owner._pName = std::make_shared<QVAttributedLabel>(ui::Rect(labelX, (height - 16) / 2, popUpX - labelX - 4, 16));
    owner._pNibView->addSubview(owner._pName);
    owner._pPopUp = std::make_shared<PickerPullDown>(ui::Rect(popUpX, (height - 18) / 2, popUpWidth, 18));
    owner._pNibView->addSubview(owner._pPopUp);
}

// Turns the placeholder picture into a null image, which wellSetImage skips. Without this a
// missing icon would put the placeholder into the well.
ui::Image pickerRefLoadIcon(const char* name)
{
    ui::Image image = KWImageForResource(name);
    if (KWImageIsPlaceholder(image))
        return ui::Image();
    return image;
}

// Null for a null object and for an object whose scene is not a QVScene, so callers test one
// result for both.
QVScene* pickerRefSceneOf(const QVObjectManipulator* object)
{
    return object ? dynamic_cast<QVScene*>(object->getScene()) : nullptr;
}

// The id 0 stands for "no object" throughout: a null object or one without a root channel gives 0,
// and writing 0 into a channel clears its reference.
std::uint32_t pickerRefIdOf(const QVObjectManipulator* object)
{
    if (!object)
        return 0;
    QVChannelObjectRootBase* root = object->getRootChannel();
    return root ? root->getID() : 0;
}

// These two kinds are titled with their scene node's name as well as their own in the menu.
bool pickerRefIsEffectOrBehavior(QVObjectManipulator* object)
{
    return dynamic_cast<QVEffect*>(object) || dynamic_cast<QVBehavior*>(object);
}

// The grey runs from 0 to 255 and is scaled to the 0 to 1 range of the colour: 179 becomes about
// 0.70, 215 about 0.84.
ui::TextAttributes pickerRefLabelAttributes(int weight, bool italic, double grey)
{
    ui::TextAttributes a;
    a.font.size = 11;
    a.font.weight = weight;
    a.font.italic = italic;
    a.color = ui::Color::white(grey / 255.0);
    return a;
}

} // namespace

// --- Label ----------------------------------------------------------------------------------

std::string QVAttributedLabelText::string() const
{
    std::string out;
    for (const Run& run : runs)
        out += run.text;
    return out;
}

QVAttributedLabel::QVAttributedLabel(const ui::Rect& frame) : ui::View(frame) {}

void QVAttributedLabel::setAttributedStringValue(QVAttributedLabelText text)
{
    _text = std::move(text);
    _hasText = true;
    setNeedsDisplay();
}

void QVAttributedLabel::setEnabled(bool on)
{
    _enabled = on;
    setNeedsDisplay();
}

// Shortens only the last run; the runs before it keep their text and their widths are taken off
// first. If not even one character of the last run fits beside the ellipsis, the ellipsis alone
// remains.
std::vector<QVAttributedLabelText::Run> QVAttributedLabel::fitted(const QVAttributedLabelText& text, double width,
                                                                   const ui::Painter& painter)
{
    std::vector<QVAttributedLabelText::Run> out = text.runs;
    if (out.empty())
        return out;
    double used = 0;
    for (std::size_t i = 0; i + 1 < out.size(); ++i)
        used += painter.measureText(out[i].text, out[i].attributes).width;
    QVAttributedLabelText::Run& last = out.back();
    // Negative when the leading runs are already wider than the label. The last run is then cut
    // down to the bare ellipsis.
    const double room = width - used;
    if (painter.measureText(last.text, last.attributes).width <= room)
        return out;
    // Cut whole characters (UTF-8 sequences) off the end until it fits
    // with the ellipsis.
    static const std::string ellipsis = "\xE2\x80\xA6";
    std::string cut = last.text;
    while (!cut.empty()) {
        // Steps back over UTF-8 continuation bytes (10xxxxxx) to the byte that begins the
        // character. For "Aé", bytes 41 C3 A9, the end starts at A9, moves to C3, and the erase
        // leaves "A" instead of half a character.
        std::size_t end = cut.size() - 1;
        while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80)
            --end;
        cut.erase(end);
        if (painter.measureText(cut + ellipsis, last.attributes).width <= room)
            break;
    }
    last.text = cut + ellipsis;
    return out;
}

void QVAttributedLabel::draw(ui::Painter& painter, const ui::Rect&)
{
    const ui::Rect b = bounds();
    double x = b.minX();
    // Each run is a copy, so halving its alpha for a disabled label leaves the stored text alone,
    // and enabling the label brings the full colours back.
    for (QVAttributedLabelText::Run run : fitted(_text, b.width(), painter)) {
        if (!_enabled)
            run.attributes.color.alpha *= 0.5;
        const double w = painter.measureText(run.text, run.attributes).width;
        // The rectangle reaches from the pen position to the right edge. Its width is held at 0
        // once earlier runs have passed that edge.
        painter.drawText(run.text, ui::Rect(x, b.minY(), std::max(0.0, b.maxX() - x), b.height()), run.attributes);
        x += w;
    }
}

// Builds "Channel: Name" in two runs. The name has to be the last run, because that is the one
// QVAttributedLabel::fitted shortens; the channel name stays whole in a narrow row.
QVAttributedLabelText QVReferenceLabelText(const std::string& channelName, const std::string& name)
{
    QVAttributedLabelText text;
    text.runs.push_back({channelName + ": ", pickerRefLabelAttributes(300, false, 179)});
    ui::TextAttributes nameAttributes = pickerRefLabelAttributes(400, true, 215);
    nameAttributes.lineBreak = ui::LineBreak::truncateTail;
    text.runs.push_back({name, nameAttributes});
    return text;
}

// --- Nibs -----------------------------------------------------------------------------------

void QVRegisterObjectRefWithPickerNibs()
{
    // Each picker row calls this from its constructor, so it has to do nothing the second time.
    // Both nibs are registered together, which is why testing one name is enough.
    if (!ui::NibRegistry::contains("ChanObjectRefWithPicker")) {
        ui::NibRegistry::registerBuilder<QVChanObjectRefWithPickerController>(
            "ChanObjectRefWithPicker", [](QVChanObjectRefWithPickerController& owner) { buildPickerNib(owner, false); });
        ui::NibRegistry::registerBuilder<QVChanObjectRefWithPickerController>(
            "ChanObjectRefWithPickerHUD", [](QVChanObjectRefWithPickerController& owner) { buildPickerNib(owner, true); });
    }
    // Lets the folder controller be made by its class name; a class already registered under that
    // name is kept.
    if (!QVControllerClasses::hasClass("QVNonTruncatingFolderGroupController"))
        QVControllerClasses::registerClass("QVNonTruncatingFolderGroupController",
                                           [](QVChannelBase* channel, YNBuildContext* context) {
                                               return std::make_unique<QVNonTruncatingFolderGroupController>(channel,
                                                                                                             context);
                                           });
}

// --- The base -------------------------------------------------------------------------------

QVChanObjectRefWithPickerController::QVChanObjectRefWithPickerController(QVChannelBase* channel,
                                                                         YNBuildContext* context)
    : QVViewControllerGroup(channel, context), _context(context)
{
    // Has to come before the load below, which finds the nib by its registered name.
    QVRegisterObjectRefWithPickerNibs();
    const bool hud = context && context->isHUD();
    const char* nib = hud ? "ChanObjectRefWithPickerHUD" : "ChanObjectRefWithPicker";
    // Loading runs buildPickerNib, which fills the view, well, label and button members. If it
    // fails the row lives on without them, so code that uses these members tests them for null
    // first.
    if (ui::NibRegistry::load(nib, static_cast<QVChanObjectRefWithPickerController&>(*this)) && _pNibView) {
        setView(_pNibView);
        setMinWidth(pickerRefKRefRowMinWidth);
    } else {
        rt::Log::error("Unable to load nib");
    }
    if (_pTarget)
        _pTarget->setController(this);
    // A virtual call in a constructor reaches this class's own version, whatever kind is being
    // made. A kind with a different idle menu must build it again in its own constructor, as the
    // tracker kind does.
    buildDummyMenu();
    _speakerImage = pickerRefLoadIcon("M_Library_Audio_Icon");
    _behaviorImage = pickerRefLoadIcon("M_Library_Behavior_Icon");
    _effectImage = pickerRefLoadIcon("M_Library_Filter_Icon");
    // The animation pull-down is added only where the context asks for it and there is a channel
    // to animate.
    if (context && context->shouldDisplayAnimIndicator() && channel)
        addPulldownControllerToController(this, channel, context);
    if (_pPopUp) {
        _pPopUp->cell().setBordered(false);
        // Runs on the press, before the menu is shown. The order matters: filling replaces _menu
        // with a new object, so the button and the handlers must be given the menu after the fill,
        // not the one that was there before.
        if (auto* pullDown = dynamic_cast<PickerPullDown*>(_pPopUp.get()))
            pullDown->willPopUp = [this] {
                // buildDummyMenu makes a menu in the constructor for this reason: without one, the
                // first press would stop here and nothing would be filled.
                if (!_menu)
                    return;
                menuNeedsUpdate(*_menu);
                // The button pops up (and holds, while it is up) the filled
                // menu; the chosen item itself is performed.
                _pPopUp->setMenu(_menu);
                _menu->setChooseHandler([this](ui::Menu&, ui::MenuItem* item) {
                    // A null item means nothing was chosen, and the reference stays as it is.
                    if (!item)
                        return;
                    performMenuItem(*item);
                    // Reads the channels back so that the label and the well show the object just
                    // linked.
                    update();
                });
                pickerRefHandToDelegate(*_menu, true, [this] { return _menuDelegate; });
            };
    }
    // While this is false, doesAllowLink refuses objects whose scene node is the channel owner's
    // own node.
    _allowsSelfReference = false;
    update();
}

QVChanObjectRefWithPickerController::~QVChanObjectRefWithPickerController() = default;

// Answers to its own name and passes other names up to the parent class. The kinds below do the
// same, so each also answers to the names of the classes it derives from.
bool QVChanObjectRefWithPickerController::isKindOfClass(const std::string& name) const
{
    return name == "QVChanObjectRefWithPickerController" || QVViewControllerGroup::isKindOfClass(name);
}

// Null when the row's channel is a plain reference without picker settings. buildObjectMenu then
// adds no items and isAcceptedClass refuses everything.
QVChanObjectRefWithPicker* QVChanObjectRefWithPickerController::picker() const
{
    return dynamic_cast<QVChanObjectRefWithPicker*>(pChan);
}

QVObjectManipulator* QVChanObjectRefWithPickerController::owner() const
{
    return pChan ? pChan->getObjectManipulator() : nullptr;
}

// The scene comes from the channel's owner, so a row without a channel or an owner has no scene,
// and with no scene doesAllowLink refuses everything.
QVScene* QVChanObjectRefWithPickerController::thisScene() const
{
    return pickerRefSceneOf(owner());
}

QVDocument* QVChanObjectRefWithPickerController::document() const
{
    QVScene* scene = thisScene();
    return scene ? scene->getDocument() : nullptr;
}

// Null without a button, even though _menu itself exists then: buildDummyMenu creates it either
// way.
WGMenu* QVChanObjectRefWithPickerController::menu() const
{
    return _pPopUp ? _menu.get() : nullptr;
}

std::vector<QVChannelBase*> QVChanObjectRefWithPickerController::editedChannels() const
{
    std::vector<QVChannelBase*> out = pChanList;
    if (pChan)
        out.push_back(pChan);
    return out;
}

// Compares stored object ids with the main channel's. Ids 7, 7 and 9 give false and the row shows
// as mixed. A main channel that is not a reference counts as equal, whereas another channel that
// is not one counts as different.
bool QVChanObjectRefWithPickerController::areAllChannelsEqual()
{
    auto* main = dynamic_cast<QVChanObjectManipRef*>(pChan);
    if (!main)
        return true;
    for (QVChannelBase* other : pChanList) {
        auto* ref = dynamic_cast<QVChanObjectManipRef*>(other);
        if (!ref || ref->getObjectID() != main->getObjectID())
            return false;
    }
    return true;
}

// Tells whether all edited channels may point at the object, since a link is written to all of
// them and one refusal is enough. The object is judged through its scene node, so an effect or
// behaviour stands or falls with the node it reports. The tests are the same scene, each channel's
// own acceptance, self reference, and finally dependency cycles.
bool QVChanObjectRefWithPickerController::doesAllowLink(QVObjectManipulator* object)
{
    // The separate test of thisScene() is needed because two missing scenes would compare as
    // equal.
    if (!object || pickerRefSceneOf(object) != thisScene() || !thisScene())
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
    // The flag marks the set as fetched, since an empty set is also a valid answer. The
    // candidate's references are the same for all channels, so they are asked for once at most.
    std::set<std::uint32_t> referenced;
    bool referencedKnown = false;
    for (QVChannelBase* channel : edited) {
        QVObjectManipulator* channelOwner = channel->getObjectManipulator();
        QVSceneNode* ownerNode = channelOwner ? channelOwner->getSceneNode() : nullptr;
        if (ownerNode == node && !_allowsSelfReference)
            return false;
        auto* ref = dynamic_cast<QVChanObjectRefWithPicker*>(channel);
        const bool cycles = ref && ref->getAllowsCyclicDependencies();
        // While a menu is being built, many candidates are tested against the same owner. One set
        // per owner then answers for all of them, where the other branch would walk the references
        // of each candidate. Channels that allow cyclic dependencies skip both branches.
        if (!cycles && ownerNode && _cycleCacheOn) {
            // Linking closes a cycle when the candidate references the
            // owner: the owner's dependants, found once per menu.
            const std::uint32_t ownerID = pickerRefIdOf(ownerNode);
            // try_emplace makes an empty set the first time an owner is seen and returns the
            // existing one after that, so the walk below runs once per owner and menu build.
            auto [entry, fresh] = _cycleCache.try_emplace(ownerID);
            if (fresh) {
                std::vector<std::uint32_t> stack{ownerID};
                // Follows dependants of dependants. If 8 depends on owner 5 and 12 depends on 8,
                // the set becomes {8, 12} and both are refused as targets. Only ids new to the set
                // are pushed, so the walk ends even when the dependencies form a loop.
                while (!stack.empty()) {
                    const std::uint32_t current = stack.back();
                    stack.pop_back();
                    if (const std::set<std::uint32_t>* dependants = thisScene()->getDependantNodes(current))
                        for (std::uint32_t d : *dependants)
                            if (entry->second.insert(d).second)
                                stack.push_back(d);
                }
            }
            if (entry->second.count(pickerRefIdOf(node)))
                return false;
        } else if (!cycles && ownerNode) {
            // Outside a menu build, as for typed text, the question is asked from the other side:
            // the candidate is refused when the owner is among the nodes it references.
            if (!referencedKnown) {
                thisScene()->getReferencedNodes(pickerRefIdOf(node), &referenced);
                referencedKnown = true;
            }
            if (referenced.count(pickerRefIdOf(ownerNode)))
                return false;
        }
    }
    return true;
}

// One channel that does not allow deletion, or is not a reference, keeps the whole selection from
// being cleared. Typed text asks this before it clears.
bool QVChanObjectRefWithPickerController::doesAllowDelete()
{
    for (QVChannelBase* channel : allChannels()) {
        auto* ref = dynamic_cast<QVChanObjectManipRef*>(channel);
        if (!ref || !ref->getAllowsDelete())
            return false;
    }
    return true;
}

void QVChanObjectRefWithPickerController::setEveryChannel(std::uint32_t id)
{
    QVReferenceSteps::linkChannels(allChannels(), id);
}

// Points all edited channels at the object, or clears them when it is null. The order is the
// contract: image elements record undo and take their media, audio tracks record undo, the
// channels are written, the tracks reread their footage, and then the change is announced.
bool QVChanObjectRefWithPickerController::linkSceneNode(QVObjectManipulator* object)
{
    const std::uint32_t id = pickerRefIdOf(object);
    const CMTime t = currentTime();
    auto* footage = dynamic_cast<QVFootage*>(object);
    // Each edited channel's image element shows the new media, each with
    // its own undo step (not only the main channel's element).
    std::set<QVObjectManipulator*> done;
    for (QVChannelBase* channel : allChannels()) {
        auto* element = dynamic_cast<QVImageElement*>(channel->getObjectManipulator());
        // Several edited channels can belong to one element. The set makes sure it gets one undo
        // step and one change of media.
        if (!element || !done.insert(element).second)
            continue;
        element->addToUndo(QVLocalizedString("Undo Footage Replace"), 0);
        // An object that is not footage, including null, brings no media to set, so only the
        // element's fit mode is reset.
        if (footage)
            element->setFootage(footage, false, 0);
        else
            element->resetFitMode();
        postNotification(0x80010);
    }
    // Each edited channel's audio track takes up the new media. Its step is
    // recorded before the channels change, so that undo brings the old
    // media back.
    std::vector<QVAudioTrack*> tracks;
    for (QVChannelBase* channel : allChannels()) {
        auto* track = dynamic_cast<QVAudioTrack*>(channel->getObjectManipulator());
        if (!track || !done.insert(track).second)
            continue;
        track->addToUndo(QVLocalizedString("Undo Footage Replace"), 0);
        tracks.push_back(track);
    }
    setEveryChannel(id);
    // Has to follow setEveryChannel: before that, the tracks' channels still hold the old id.
    for (QVAudioTrack* track : tracks) {
        track->resetFootageInfo();
        postNotification(0x10);
    }
    postNotification(0x8);
    // Comes after the ids are written, because the audio-track kind answers it by having its
    // behaviour fetch data from the track. The main channel speaks for the whole selection.
    channelChanged(pChan, t, 0);
    return true;
}

// Finds the object again in the scene by the id that appendItem stored in the tag. A tag that
// matches no object passes null on, which linkSceneNode writes as 0.
void QVChanObjectRefWithPickerController::setChannelValue(const ui::MenuItem& item)
{
    QVScene* scene = thisScene();
    QVObjectManipulator* object = scene ? scene->getObject(static_cast<std::uint32_t>(item.tag())) : nullptr;
    linkSceneNode(object);
}

void QVChanObjectRefWithPickerController::performMenuItem(const ui::MenuItem& item)
{
    if (item.command() == pickerRefKSetChannelValue)
        setChannelValue(item);
}

// --- Menu -----------------------------------------------------------------------------------

void QVChanObjectRefWithPickerController::buildDummyMenu()
{
    // The title has to be read before the items are removed, since it belongs to the selected
    // item.
    std::string title;
    if (_pPopUp)
        title = _pPopUp->cell().titleOfSelectedItem();
    if (_pPopUp)
        _pPopUp->cell().removeAllItems();
    _menu = std::make_shared<WGMenu>(title);
    _menu->addItem(title, pickerRefKSetChannelValue);
    if (_pPopUp) {
        _pPopUp->cell().setMenu(_menu);
        _pPopUp->addItemWithTitle(title);
        _pPopUp->selectItemAtIndex(0);
    }
}

// Only the row's own menu is filled. buildMenu puts a new object in _menu, so the reference passed
// in may be gone afterwards and must not be used after the call.
void QVChanObjectRefWithPickerController::menuNeedsUpdate(ui::Menu& menu)
{
    if (&menu == _menu.get())
        buildMenu(pChan);
}

// Starts a new menu whose first item is the pull-down's title, selected so that the button shows
// it, then adds the candidates. The title item has an empty command, so choosing it links nothing.
void QVChanObjectRefWithPickerController::buildMenu(QVChannelBase* channel)
{
    if (!_pPopUp)
        return;
    _pPopUp->cell().removeAllItems();
    const std::string title = QVLocalizedString("Channel Object Ref With Picker To").toUTF8();
    _menu = std::make_shared<WGMenu>(title);
    _menu->addItem(title, std::string());
    _pPopUp->cell().setMenu(_menu);
    _pPopUp->addItemWithTitle(title);
    _pPopUp->selectItemAtIndex(0);
    auto* ref = dynamic_cast<QVChanObjectManipRef*>(channel);
    // The object referenced now is left out of its own menu. A channel that is not a reference
    // passes 0, which matches no object with a real id.
    buildObjectMenu(_menu, ref ? ref->getObjectID() : 0);
}

// Walks the part of the scene that suits the channel and offers each object to addMenuItem, which
// does the filtering. The branches are tried in order and the first that fits wins: a channel that
// accepts scene nodes and footage is served by the scene-node walk. Without a scene or picker
// settings the menu comes back as it was given.
std::shared_ptr<ui::Menu> QVChanObjectRefWithPickerController::buildObjectMenu(std::shared_ptr<ui::Menu> menu,
                                                                              std::uint32_t ignoreObjID)
{
    if (!menu)
        menu = std::make_shared<WGMenu>();
    QVDocument* doc = document();
    QVScene* scene = doc ? doc->getScene() : thisScene();
    QVChanObjectRefWithPicker* ref = picker();
    if (!scene || !ref)
        return menu;
    // The cycle test's sets hold for this one build.
    struct CycleCache {
        // Switches the cycle cache on for this build and, by its destructor, off again however the
        // function is left. Sets kept any longer would miss links made since, and doesAllowLink
        // would judge by old dependencies.
        QVChanObjectRefWithPickerController& row;
        explicit CycleCache(QVChanObjectRefWithPickerController& r) : row(r)
        {
            row._cycleCache.clear();
            row._cycleCacheOn = true;
        }
        ~CycleCache()
        {
            row._cycleCacheOn = false;
            row._cycleCache.clear();
        }
    } cycleCache(*this);
    if (ref->getAcceptsSceneNodes()) {
        for (auto it = scene->begin(); it != scene->end(); ++it)
            addMenuItem(*it, ignoreObjID, *menu);
    } else if (ref->getAcceptsFootage()) {
        // Media is looked for under the first footage layer found; the break after its descendants
        // ends the walk there.
        for (auto it = scene->begin(); it != scene->end(); ++it) {
            auto* media = dynamic_cast<QVFootageLayer*>(*it);
            if (!media)
                continue;
            for (QVSceneNode* item : media->descendantList()) {
                auto* footage = dynamic_cast<QVFootage*>(item);
                // The need for layers is tested before the need for audio. A file with no layers
                // and two audio tracks is skipped by a channel that needs layers and offered by
                // one that needs audio tracks.
                if (ref->getFootageNeedsLayers()) {
                    if (!footage || footage->getLayers() == 0)
                        continue;
                } else if (ref->getFootageNeedsAudioTracks()) {
                    if (!footage || footage->getAudioTracks() == 0)
                        continue;
                } else if (!footage) {
                    continue;
                }
                addMenuItem(item, ignoreObjID, *menu);
            }
            break;
        }
    } else if (ref->getAcceptsMasterTracks() && ref->getAcceptsAudioTracks()) {
        // Reached only when master tracks and audio tracks are both accepted. As with footage, the
        // first audio layer alone is searched.
        for (auto it = scene->begin(); it != scene->end(); ++it) {
            auto* audio = dynamic_cast<QVAudioLayer*>(*it);
            if (!audio)
                continue;
            for (QVSceneNode* item : audio->descendantList())
                addMenuItem(item, ignoreObjID, *menu);
            break;
        }
    } else if (ref->getAcceptsEffects() || ref->getAcceptsBehaviors()) {
        // Effects and behaviours are wanted here, so the walk covers all objects (begin_all) and
        // not just the range used by the other branches.
        for (auto it = scene->begin_all(); it != scene->end_all(); ++it)
            addMenuItem(*it, ignoreObjID, *menu);
    } else {
        for (auto it = scene->begin(); it != scene->end(); ++it)
            addMenuItem(*it, ignoreObjID, *menu);
    }
    return menu;
}

// Tests the object's registered factory against the channel's two class lists. It must be a kind
// of at least one accepted class and of no rejected one, so a class on both lists is refused. An
// empty accepted list accepts nothing; an empty rejected list rejects nothing.
bool QVChanObjectRefWithPickerController::isAcceptedClass(QVObjectManipulator* object) const
{
    QVChanObjectRefWithPicker* ref = picker();
    QVFactoryBase* base = object ? object->getFactoryBase() : nullptr;
    QVFactory* own = base ? base->getFactory() : nullptr;
    if (!ref || !own)
        return false;
    // The object's own factory supplies just the class id. The kind tests are made on the factory
    // registered under that id, and a class that is not registered is refused.
    QVFactory* factory = QVFactories::getInstance().findFactory(own->getClassID());
    if (!factory)
        return false;
    const std::vector<KWUUID>& accepted = ref->getAcceptedFactorys();
    if (std::none_of(accepted.begin(), accepted.end(), [&](const KWUUID& id) { return factory->isKindOfClass(id); }))
        return false;
    const std::vector<KWUUID>& rejected = ref->getRejectedFactorys();
    return std::none_of(rejected.begin(), rejected.end(), [&](const KWUUID& id) { return factory->isKindOfClass(id); });
}

// An effect or behaviour is titled with its scene node's name first and its own second, which
// tells apart equal effects on different nodes. Without a node it falls back to its own name.
std::string QVChanObjectRefWithPickerController::menuTitleForObject(QVObjectManipulator* object)
{
    if (!object)
        return std::string();
    if (pickerRefIsEffectOrBehavior(object)) {
        if (QVSceneNode* node = object->getSceneNode())
            return qvpreset::localizedFormat("Channel Object Ref With Picker Name Format",
                                             {node->getName().toUTF8(), object->getName().toUTF8()});
    }
    return object->getName().toUTF8();
}

ui::MenuItem* QVChanObjectRefWithPickerController::appendItem(QVObjectManipulator* object, ui::Menu& menu)
{
    ui::MenuItem& item = menu.addItem(menuTitleForObject(object), pickerRefKSetChannelValue);
    // The id in the tag is what the choice is carried out with, so the object is looked up again
    // at that moment and the pointer set below is not relied on.
    item.setTag(static_cast<long>(pickerRefIdOf(object)));
    item.setRepresentedObject(object);
    return &item;
}

// Adds the object if it passes all the tests, else returns null. The quick tests come first, the
// cycle search later. The channel's own owner is refused here whatever _allowsSelfReference says;
// that flag only opens the way to other objects on the owner's node.
ui::MenuItem* QVChanObjectRefWithPickerController::addMenuItem(QVObjectManipulator* object, std::uint32_t ignoreObjID,
                                                               ui::Menu& menu)
{
    // The refusals, in their order.
    if (!object || object->isHidden() || object == owner())
        return nullptr;
    if (!object->getRootChannel() || pickerRefIdOf(object) == ignoreObjID)
        return nullptr;
    if (!doesAllowLink(object))
        return nullptr;
    if (!isAcceptedClass(object))
        return nullptr;
    return appendItem(object, menu);
}

QVAttributedLabelText QVChanObjectRefWithPickerController::attributedStringForNodeName(const std::string& name) const
{
    return QVReferenceLabelText(pChan ? pChan->getName().toUTF8() : std::string(), name);
}

// --- Refresh --------------------------------------------------------------------------------

void QVChanObjectRefWithPickerController::update()
{
    // Brings the label and the well in line with the channel's value at the current time. The name
    // and the object come from QVReferenceSteps::labelName, which leaves the object null for a
    // mixed selection.
    QVViewControllerGroup::update();
    if (!pChan)
        return;
    const CMTime t = currentTime();
    const bool mixed = !areAllChannelsEqual();
    QVObjectManipulator* object = nullptr;
    QVScene* scene = thisScene();
    const std::string name = QVReferenceSteps::labelName(scene, pChan, mixed, t, &object);
    if (mixed) {
        wellDisplay(nullptr);
    } else {
        auto* ref = dynamic_cast<QVChannel*>(pChan);
        const std::uint32_t id = ref ? ref->getValueAsUint(t) : 0;
        // The same id is looked up as a node as well, because the well can show a render node
        // itself, while effects and behaviours are shown by an icon.
        QVSceneNode* node = scene ? scene->getNode(id) : nullptr;
        auto* footage = dynamic_cast<QVFootage*>(node);
        auto* renderNode = dynamic_cast<QVRenderNode*>(node);
        // A node already in the well is not displayed again; the branches after this one do not
        // apply to it, and its picture stays. Audio tracks and footage without layers have no
        // picture of their own and go on to the speaker icon.
        if (renderNode && renderNode != wellRenderNode() && !dynamic_cast<QVAudioTrackBase*>(node) &&
            (!footage || footage->getLayers() != 0)) {
            wellDisplay(renderNode);
        } else if (dynamic_cast<QVEffect*>(object)) {
            wellSetImage(_effectImage);
        } else if (dynamic_cast<QVBehavior*>(object)) {
            wellSetImage(_behaviorImage);
        } else if (dynamic_cast<QVAudioTrackBase*>(node) ||
                   (footage && footage->getLayers() == 0 && footage->getAudioTracks() != 0)) {
            wellSetImage(_speakerImage);
        }
    }
    if (_pName) {
        QVAttributedLabelText text = attributedStringForNodeName(name);
        const QVAttributedLabelText* current = _pName->attributedStringValue();
        // Setting the text asks for a redraw, so an unchanged label is left alone.
        if (!current || !(*current == text))
            _pName->setAttributedStringValue(std::move(text));
    }
}

void QVChanObjectRefWithPickerController::notify(std::uint32_t flags)
{
    QVViewControllerGroup::notify(flags);
    // The mask holds two bits, 0x800000 and 0x10. A notification of 0x10 or 0x80010 therefore
    // refreshes the row, while 0x8 alone does not.
    if (flags & 0x800010)
        update();
}

void QVChanObjectRefWithPickerController::enable()
{
    QVViewControllerGroup::enable();
    wellSetEnabled(true);
    if (_pName)
        _pName->setEnabled(true);
    if (_pPopUp)
        _pPopUp->cell().setEnabled(true);
}

void QVChanObjectRefWithPickerController::disable()
{
    QVViewControllerGroup::disable();
    wellSetEnabled(false);
    if (_pName)
        _pName->setEnabled(false);
    if (_pPopUp)
        _pPopUp->cell().setEnabled(false);
}

// --- The kinds ------------------------------------------------------------------------------

bool QVChanSceneNodeRefWithPickerController::isKindOfClass(const std::string& name) const
{
    return name == "QVChanSceneNodeRefWithPickerController" || QVChanObjectRefWithPickerController::isKindOfClass(name);
}

bool QVChanFootageRefWithPickerController::isKindOfClass(const std::string& name) const
{
    return name == "QVChanFootageRefWithPickerController" || QVChanObjectRefWithPickerController::isKindOfClass(name);
}

bool QVChanCameraRefWithPickerController::isKindOfClass(const std::string& name) const
{
    return name == "QVChanCameraRefWithPickerController" || QVChanObjectRefWithPickerController::isKindOfClass(name);
}

bool QVChanAudioTrackRefWithPickerController::isKindOfClass(const std::string& name) const
{
    return name == "QVChanAudioTrackRefWithPickerController" ||
           QVChanObjectRefWithPickerController::isKindOfClass(name);
}

// Once the base has handled the change, an audio behaviour that owns the channel fetches its data
// from the track again. A null channel or another kind of owner needs nothing more.
void QVChanAudioTrackRefWithPickerController::channelChanged(QVChannelBase* channel, const CMTime& time,
                                                             std::uint32_t qualifiers)
{
    QVChanObjectRefWithPickerController::channelChanged(channel, time, qualifiers);
    if (auto* behavior = dynamic_cast<QVAudioBehavior*>(channel ? channel->getObjectManipulator() : nullptr))
        behavior->getDataFromTrack();
}

// Hands on to the scene-node kind, so this row answers to that name too and not only to the base
// row's.
bool QVChanRotoshapeRefWithPickerController::isKindOfClass(const std::string& name) const
{
    return name == "QVChanRotoshapeRefWithPickerController" ||
           QVChanSceneNodeRefWithPickerController::isKindOfClass(name);
}

// Builds the menu as the base does, title item included, and differs only in which object it
// leaves out.
void QVChanRotoshapeRefWithPickerController::buildMenu(QVChannelBase* channel)
{
    if (!_pPopUp)
        return;
    _pPopUp->cell().removeAllItems();
    const std::string title = QVLocalizedString("Channel Object Ref With Picker To").toUTF8();
    _menu = std::make_shared<WGMenu>(title);
    _menu->addItem(title, std::string());
    _pPopUp->cell().setMenu(_menu);
    _pPopUp->addItemWithTitle(title);
    _pPopUp->selectItemAtIndex(0);
    // The owner's own scene node is left out (the shape a mask or a
    // behaviour belongs to), else the current reference.
    std::uint32_t ignore = 0;
    QVObjectManipulator* object = channel ? channel->getObjectManipulator() : nullptr;
    // With an owner on node 9 and a current reference to 14, 9 is left out and 14 stays in the
    // menu. The current reference is left out only when the owner has no scene node.
    if (QVSceneNode* node = object ? object->getSceneNode() : nullptr)
        ignore = pickerRefIdOf(node);
    else if (auto* ref = dynamic_cast<QVChanObjectManipRef*>(channel))
        ignore = ref->getObjectID();
    buildObjectMenu(_menu, ignore);
}

QVChanTrackerMixedRefWithPickerController::QVChanTrackerMixedRefWithPickerController(QVChannelBase* channel,
                                                                                     YNBuildContext* context)
    : QVChanObjectRefWithPickerController(channel, context)
{
    if (_pPopUp) {
        _pPopUp->cell().removeAllItems();
        _pPopUp->cell().setImage(KWImageForResource(kButtonImage));
        _pPopUp->cell().setBordered(false);
    }
    buildDummyMenu();
}

bool QVChanTrackerMixedRefWithPickerController::isKindOfClass(const std::string& name) const
{
    return name == "QVChanTrackerMixedRefWithPickerController" ||
           QVChanObjectRefWithPickerController::isKindOfClass(name);
}

void QVChanTrackerMixedRefWithPickerController::buildDummyMenu()
{
    if (_pPopUp)
        _pPopUp->cell().removeAllItems();
    _menu = std::make_shared<WGMenu>();
    _menu->addItem(std::string(), "setChannelValue:").setImageName(kButtonImage);
    if (_pPopUp) {
        _pPopUp->cell().setMenu(_menu);
        _pPopUp->cell().setImage(KWImageForResource(kButtonImage));
    }
}

void QVChanTrackerMixedRefWithPickerController::buildMenu(QVChannelBase* channel)
{
    if (!_pPopUp)
        return;
    _pPopUp->cell().removeAllItems();
    _menu = std::make_shared<WGMenu>();
    // The first item stands for the button's face, as the title item does in the base, and its
    // empty command keeps it from linking anything.
    _menu->addItem(std::string(), std::string()).setImageName(kButtonImage);
    _pPopUp->cell().setMenu(_menu);
    auto* ref = dynamic_cast<QVChanObjectManipRef*>(channel);
    buildObjectMenu(_menu, ref ? ref->getObjectID() : 0);
}

// Offers objects from the walk over all of the document's objects. No cycle cache is switched on,
// because this kind's doesAllowLink does not read one. The document is found through the
// controller, but candidates still have to be in the scene of the channel's owner to pass that
// test.
std::shared_ptr<ui::Menu> QVChanTrackerMixedRefWithPickerController::buildObjectMenu(std::shared_ptr<ui::Menu> menu,
                                                                                    std::uint32_t ignoreObjID)
{
    if (!menu)
        menu = std::make_shared<WGMenu>();
    QVDocument* doc = QVYtViewCtlrDelegate::documentFromCtlr(this);
    QVScene* scene = doc ? doc->getScene() : nullptr;
    if (!scene)
        return menu;
    for (auto it = scene->begin_all(); it != scene->end_all(); ++it)
        addMenuItem(*it, ignoreObjID, *menu);
    return menu;
}

// Lets only behaviours through, then leaves the remaining refusals (hidden, the owner itself, the
// ignored id, the class lists) to the base.
ui::MenuItem* QVChanTrackerMixedRefWithPickerController::addMenuItem(QVObjectManipulator* object,
                                                                     std::uint32_t ignoreObjID, ui::Menu& menu)
{
    if (!dynamic_cast<QVBehavior*>(object) || !doesAllowLink(object))
        return nullptr;
    return QVChanObjectRefWithPickerController::addMenuItem(object, ignoreObjID, menu);
}

// Differs from the base in judging the object itself and not its scene node. Sharing a node with
// the owner is therefore no reason for refusal here; the channels' acceptance and the cycle test
// decide.
bool QVChanTrackerMixedRefWithPickerController::doesAllowLink(QVObjectManipulator* object)
{
    if (!object || !thisScene() || pickerRefSceneOf(object) != thisScene())
        return false;
    const std::vector<QVChannelBase*> edited = editedChannels();
    for (QVChannelBase* channel : edited) {
        auto* ref = dynamic_cast<QVChanObjectManipRef*>(channel);
        if (!ref || !ref->canReferenceObject(object))
            return false;
    }
    std::set<std::uint32_t> referenced;
    // The candidate's references are fetched once for all channels. If candidate 20 references
    // node 5, a channel whose owner sits on node 5 refuses it, unless that channel allows cyclic
    // dependencies.
    thisScene()->getReferencedNodes(pickerRefIdOf(object), &referenced);
    for (QVChannelBase* channel : edited) {
        auto* ref = dynamic_cast<QVChanObjectRefWithPicker*>(channel);
        if (ref && ref->getAllowsCyclicDependencies())
            continue;
        QVObjectManipulator* channelOwner = channel->getObjectManipulator();
        QVSceneNode* ownerNode = channelOwner ? channelOwner->getSceneNode() : nullptr;
        if (ownerNode && referenced.count(pickerRefIdOf(ownerNode)))
            return false;
    }
    return true;
}

// --- Label helpers --------------------------------------------------------------------------

QVCustomWidthLabeledParamController::QVCustomWidthLabeledParamController(QVChannelBase* channel,
                                                                         YNBuildContext* context)
    : QVLabeledParamController(channel, context)
{
    buildRow(context);
}

void QVCustomWidthLabeledParamController::resizeColumnsLabelWidth(double labelWidth, double paramWidth)
{
    // Whatever the label column gains over the width asked for is taken from the value column, so
    // the row keeps its total width until the value column reaches 0.
    const double label = std::max(labelWidth, minLabelWidth());
    QVLabeledParamController::resizeColumnsLabelWidth(label, std::max(0.0, paramWidth - (label - labelWidth)));
}

QVNonTruncatingFolderGroupController::QVNonTruncatingFolderGroupController(QVChannelBase* folder,
                                                                           YNBuildContext* context)
    : QVChanFolderController(folder, context)
{
}

// Gives the folder rows that hold to a minimum label width themselves, in step with the wider
// label column set below.
std::unique_ptr<QVLabeledParamController>
QVNonTruncatingFolderGroupController::newLabeledParamController(QVChannelBase* channel, YNBuildContext* context)
{
    return std::make_unique<QVCustomWidthLabeledParamController>(channel, context);
}

void QVNonTruncatingFolderGroupController::resizeColumnsLabelWidth(double labelWidth, double paramWidth)
{
    // The rows keep their labels whole: the label column is at least as
    // wide as a custom-width row's, the value column gives way.
    const double label = std::max(labelWidth, 150.0);
    QVChanFolderController::resizeColumnsLabelWidth(label, std::max(0.0, paramWidth - (label - labelWidth)));
}

// --- The well -------------------------------------------------------------------------------

void QVChanObjectRefWithPickerController::wellDisplay(QVRenderNode* node)
{
    // A null node empties the well.
    if (_pTarget)
        _pTarget->display(node);
}

QVRenderNode* QVChanObjectRefWithPickerController::wellRenderNode() const
{
    return _pTarget ? _pTarget->renderNode() : nullptr;
}

void QVChanObjectRefWithPickerController::wellSetImage(const ui::Image& image)
{
    if (!_pTarget || image.isNull())
        return; // a missing icon leaves the picture as it is
    // The node is let go before the icon is set. update compares a new node with wellRenderNode,
    // and one left behind would be taken as still on show.
    _pTarget->display(nullptr);
    _pTarget->setImage(image);
}

void QVChanObjectRefWithPickerController::wellSetEnabled(bool on)
{
    // The well has no disabled look; a disabled row's well takes no drops
    // (the well asks the row).
    (void)on;
    if (_pTarget)
        _pTarget->setNeedsDisplay();
}

// --- As text ------------------------------------------------------------------------------

namespace {

/// The object of the scene named by `text`: its identifier, else the first
/// object of that name in the all-objects order.
QVObjectManipulator* pickerRefObjectNamed(QVScene& scene, const std::string& text)
{
    // Text of one to ten digits is tried as an id first, so "42" finds object 42 before an object
    // named "42". The length limit keeps the number small enough to convert, and the range test
    // stops values such as 5000000000 from being cut down to 32 bits. Digits that match no id go
    // on to the name search.
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos && text.size() < 11) {
        const unsigned long id = std::stoul(text);
        if (id <= 0xffffffffUL)
            if (QVObjectManipulator* object = scene.getObject(static_cast<std::uint32_t>(id)))
                return object;
    }
    // The first match wins, so a later object of the same name can be reached only by its id.
    for (auto it = scene.begin_all(); it != scene.end_all(); ++it)
        if (*it && (*it)->getName().toUTF8() == text)
            return *it;
    return nullptr;
}

} // namespace

// Gives the value as "Logo (42)". The id in brackets tells apart objects of the same name and can
// be typed to choose one of them.
std::string QVReferenceValueText(QVScene* scene, QVChannelBase* channel, bool mixed)
{
    if (mixed)
        return QVLocalizedString("Inspector Multiple Selected").toUTF8();
    auto* ref = dynamic_cast<QVChanObjectManipRef*>(channel);
    // The id 0 is not looked up. It reads as "none", as does an id whose object is no longer in
    // the scene.
    QVObjectManipulator* object = scene && ref && ref->getObjectID() ? scene->getObject(ref->getObjectID()) : nullptr;
    if (!object)
        return QVLocalizedString("Channel Node Ref None").toUTF8();
    return object->getName().toUTF8() + " (" + std::to_string(ref->getObjectID()) + ")";
}

// Only the exact text "0" asks for the reference to be cleared, and clears is written on each
// call. A null result with clears false means that nothing was found.
QVObjectManipulator* QVReferencedObjectForText(QVScene* scene, const std::string& text, bool& clears)
{
    clears = text == "0";
    return scene && !clears ? pickerRefObjectNamed(*scene, text) : nullptr;
}

std::string QVChanObjectRefWithPickerController::displayedValue()
{
    return QVReferenceValueText(thisScene(), pChan, !areAllChannelsEqual());
}

bool QVChanObjectRefWithPickerController::setValueFromString(const std::string& text)
{
    // Typed text has to pass the link and class tests that the menu uses. No menu is being built
    // here, so doesAllowLink checks for cycles through the candidate's references and not through
    // the cache.
    return QVReferenceSteps::linkFromText(
        thisScene(), text, [this] { return doesAllowDelete(); },
        [this](QVObjectManipulator* object) { return doesAllowLink(object) && isAcceptedClass(object); },
        [this](QVObjectManipulator* object) {
            linkSceneNode(object);
            if (object)
                update();
        });
}

// Undo is recorded for each channel before its id is written; the other way round, the step would
// hold the new id and undo would change nothing.
void QVReferenceSteps::linkChannels(const std::vector<QVChannelBase*>& channels, std::uint32_t id)
{
    for (QVChannelBase* channel : channels) {
        if (QVChannelObjectRootBase* root = channel->getChannelRoot())
            root->addToUndo(channel, KWString());
        if (auto* ref = dynamic_cast<QVChanObjectManipRef*>(channel))
            ref->setObjectID(id, false);
    }
}

std::string QVReferenceSteps::labelName(QVScene* scene, QVChannelBase* channel, bool mixed, const CMTime& t,
                                        QVObjectManipulator** object)
{
    // Cleared first, so that the early return for a mixed selection also leaves the caller with
    // null and not an old pointer.
    if (object)
        *object = nullptr;
    if (mixed)
        return QVLocalizedString("Inspector Multiple Selected").toUTF8();
    auto* value = dynamic_cast<QVChannel*>(channel);
    QVObjectManipulator* found = scene && value ? scene->getObject(value->getValueAsUint(t)) : nullptr;
    if (object)
        *object = found;
    return found ? found->getName().toUTF8() : QVLocalizedString("Channel Node Ref None").toUTF8();
}

// Carries out typed text through the caller's tests and link step. Clearing asks allowsDelete and
// links null, and any other text must name an object that allows accepts. False means that nothing
// was linked and the channels are unchanged.
bool QVReferenceSteps::linkFromText(QVScene* scene, const std::string& text, const std::function<bool()>& allowsDelete,
                                    const std::function<bool(QVObjectManipulator*)>& allows,
                                    const std::function<void(QVObjectManipulator*)>& link)
{
    bool clears = false;
    QVObjectManipulator* object = QVReferencedObjectForText(scene, text, clears);
    if (clears) {
        if (!allowsDelete())
            return false;
        link(nullptr);
        return true;
    }
    if (!object || !allows(object))
        return false;
    link(object);
    return true;
}
