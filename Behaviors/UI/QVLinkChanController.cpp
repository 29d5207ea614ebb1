/*
 * Lets the user pick the two ends of a link behaviour from a pop-up menu and shows the current
 * choice as a path in a text field. The flag given at construction decides whether the controller
 * handles the target channel or the source, which may be a channel or an attribute of the source
 * object. An attribute choice is applied at once by setAttribute, while setChannelCB puts a
 * channel choice off to the main loop before setChannel applies it. On the source side the two
 * exclude each other: storing one clears the other, and update relies on this to decide what to
 * show.
 */
#include "QVLinkChanController.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVLinkBehavior.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Contourkit/QVShape.h>

#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelCurve.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelRef.h>
#include <paramlink/QVChannelScale3D.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVCompoundChannel.h>
#include <paramlink/QVFactory.h>

#include <runtime/Log.h>
#include <runtime/MainLoop.h>

#include <ui/Menu.h>
#include <ui/NibRegistry.h>
#include <ui/View.h>

#include <widgetry/WGMenu.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGTextField.h>

#include <iterator>
#include <list>
#include <memory>

namespace {

constexpr const char* linkChooserKSetChannelCB = "setChannelCB:";
constexpr const char* linkChooserKSetAttribute = "setAttribute:";
constexpr KWUUID kLinkChooserTextFactoryID{0x3E59CF3Au, 0x534547BCu, 0xA4EB6C6Fu, 0x794D294Eu};

std::string linkChooserText(const char* key) { return QVLocalizedString(key).toUTF8(); }

/// The localised format of `key` with its two "%@" replaced in order.
std::string linkChooserJoin(const std::string& folder, const std::string& rest)
{
    const std::string format = linkChooserText("Set Chan Controller Separator Format");
    std::string out;
    int used = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // The first "%@" takes the folder and a later one the rest, so a format of "%@ > %@" with
        // Position and X gives "Position > X". A "%" at the very end, or before another character,
        // is copied as it stands.
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '@') {
            out += used++ == 0 ? folder : rest;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

bool linkChooserIsSceneNodeRoot(const QVChannelBase* channel)
{
    // Both tests must hold. The path in the text field stops at such a channel, which keeps the
    // scene node's root out of the path.
    return channel && (channel->getFlags() & kQVChannelFlagObjectRoot) &&
           dynamic_cast<const QVChannelSceneNode*>(channel) != nullptr;
}

void linkChooserRegisterNib()
{
    // Each controller calls this when it is constructed, and the check keeps it to one
    // registration. The builder fills the view and the text field of whichever controller loads
    // the nib.
    if (ui::NibRegistry::contains(QVLinkChanController::kNib))
        return;
    ui::NibRegistry::registerBuilder<QVLinkChanController>(QVLinkChanController::kNib, [](QVLinkChanController& owner) {
        owner._pNibView = std::make_shared<ui::View>(ui::Rect(0, 0, 300, 22));
        owner._pTF = std::make_shared<QVChooserPathField>(ui::Rect(0, 2, 146, 18));
        owner._pNibView->addSubview(owner._pTF);
    });
}

ui::MenuItem& linkChooserAttributeItem(ui::Menu& menu, const char* key, long tag)
{
    ui::MenuItem& item = menu.addItem(linkChooserText(key), linkChooserKSetAttribute);
    item.setTag(tag);
    return item;
}

} // namespace

QVLinkChanController::QVLinkChanController(QVBehavior* behavior, bool forDestChan, YNBuildContext* context)
    : QVChooseChanController(context), _bForDestChan(forDestChan)
{
    _pChanBH = dynamic_cast<QVChannelBehavior*>(behavior);
    linkChooserRegisterNib();
    std::shared_ptr<WGPopUpButton> popUp = _pPopUp;
    if (ui::NibRegistry::load(kNib, *this) && _pNibView && _pTF) {
        if (popUp) {
            popUp->removeFromSuperview();
            // The base class's pop-up leaves its former superview and joins the path field in the
            // nib's view, so that setView below installs both together.
            _pNibView->addSubview(popUp);
        }
        setView(_pNibView);
        encloseViewInBox();
        setMinWidth(150);
    } else {
        rt::Log::error("Unable to load nib.");
    }
    // The title item carries the pop-up's title.
    if (_pPopUp) {
        _pPopUp->removeAllItems();
        _pPopUp->addItemWithTitle(linkChooserText(forDestChan ? "Link Behavior Target Chan Picker"
                                                              : "Link Behavior Source Chan Picker"));
        _pPopUp->selectItemAtIndex(0);
    }
    buildDummyMenu();
    // Only the target side fills its menu during construction; the source side starts with the
    // dummy menu.
    if (_bForDestChan)
        buildMenu();
    if (_pTF) {
        _pTF->setAlignment(ui::TextAlignment::right);
        _pTF->setEditable(false);
        if (context && context->isHUD())
            _pTF->setHUDLook(true);
    }
    update();
}

QVLinkChanController::~QVLinkChanController() = default;

bool QVLinkChanController::isKindOfClass(const std::string& name) const
{
    return name == "QVLinkChanController" || QVChooseChanController::isKindOfClass(name);
}

QVLinkBehavior* QVLinkChanController::linkBH() const { return dynamic_cast<QVLinkBehavior*>(_pChanBH); }

QVObjectManipulator* QVLinkChanController::appliedToObject() const
{
    QVLinkBehavior* b = linkBH();
    return b ? b->getSceneNode() : nullptr;
}

QVDocument* QVLinkChanController::document() const
{
    QVLinkBehavior* b = linkBH();
    return b ? b->getDocument() : nullptr;
}

const std::string& QVLinkChanController::text() const
{
    static const std::string none;
    return _pTF ? _pTF->stringValue() : none;
}

void QVLinkChanController::update()
{
    QVLinkBehavior* b = linkBH();
    if (!_pTF)
        return;
    // Zero means that no attribute is chosen, and also stands in when there is no link behaviour
    // or no attribute channel.
    const std::uint32_t a = b && b->getSourceAttributeChannel()
                                ? static_cast<std::uint32_t>(b->getSourceAttributeChannel()->getValueAsInt(kCMTimeZero))
                                : 0;
    std::string shown;
    // The target side has no attributes, so it shows its channel whatever number the source
    // attribute holds.
    if (_bForDestChan || a == 0) {
        QVChannelBase* chosen = !b ? nullptr : _bForDestChan ? b->getChanBase() : b->getSourceChannel();
        if (!chosen) {
            shown = linkChooserText("Set Chan Controller None");
        } else {
            shown = chosen->getName().toUTF8();
            // The path grows from the channel upwards, each parent being put in front. For X
            // inside Position inside Transform the text is first X, then Position joined with X,
            // then Transform joined with that.
            for (QVChannelBase* parent = chosen->getParent(); parent && !linkChooserIsSceneNodeRoot(parent);
                 parent = parent->getParent())
                shown = linkChooserJoin(parent->getName().toUTF8(), shown);
        }
    } else {
        // The index is the attribute number, which is also the tag of the menu items built further
        // down: 1 is the size, 4 the left edge, 13 the typographic height. A change to the order
        // here or to a tag there must be made in both. Entry 0 is never read, since 0 takes the
        // branch above.
        static const char* const titles[] = {
            nullptr,
            "Set Chan Controller Object Size",
            "Set Chan Controller Object Width",
            "Set Chan Controller Object Height",
            "Set Chan Controller Object Left Edge",
            "Set Chan Controller Object Right Edge",
            "Set Chan Controller Object Bottom Edge",
            "Set Chan Controller Object Top Edge",
            "Set Chan Controller Object Cap Height Size",
            "Set Chan Controller Object Cap-Height",
            "Set Chan Controller Object X-Height",
            "Set Chan Controller Object Ascent",
            "Set Chan Controller Object Descent",
            "Set Chan Controller Object Typographic Height",
        };
        // The number was converted to unsigned, so the one comparison covers both ends: 14 is past
        // the table, and a stored -1 becomes a huge value and also shows the text for none.
        shown = linkChooserText(a < std::size(titles) ? titles[a] : "Set Chan Controller None");
    }
    if (_pTF->stringValue() != shown)
        _pTF->setStringValue(shown);
}

void QVLinkChanController::buildDummyMenu()
{
    QVChooseChanController::buildDummyMenu();
    update();
}

void QVLinkChanController::buildMenu()
{
    if (!_menu)
        return;
    // The item at index 0 is the pop-up's title and stays. Removing index 1 moves the rest up, so
    // a menu of four items is cut to one in three passes.
    while (_menu->items().size() > 1)
        _menu->removeItemAt(1);
    QVLinkBehavior* b = linkBH();
    // The target side lists the channels of the object the behaviour is applied to. The source
    // side lists the attributes first and then the channels, and without a source object it leaves
    // just the title.
    if (_bForDestChan) {
        if (QVObjectManipulator* object = appliedToObject())
            buildChannelMenu(object->getRootChannel(), 0, nullptr, _menu);
    } else if (QVObjectManipulator* source = b ? b->getSourceObject() : nullptr) {
        buildAttributesMenu(*_menu);
        QVSceneNode* node = source->getSceneNode();
        // The scene node's root is preferred to the source object's own, and setChannel makes its
        // reference relative to a root chosen in the same way.
        buildChannelMenu(node ? static_cast<QVChannelBase*>(node->getRootChannel()) : source->getRootChannel(), 0,
                         nullptr, _menu);
    }
    _didBuildMenu = true;
    hookChoices(*_menu);
}

void QVLinkChanController::menuNeedsUpdate(ui::Menu& menu) { (void)menu; }

void QVLinkChanController::chooseItem(const ui::MenuItem& item)
{
    if (item.command() == linkChooserKSetAttribute)
        setAttribute(item);
    else
        QVChooseChanController::chooseItem(item);
}

bool QVLinkChanController::shouldIgnoreChannel(QVChannelBase* channel)
{
    QVLinkBehavior* b = linkBH();
    // Curves and the behaviour's own channels are left out for both ends of the link. The target
    // side accepts everything else.
    if (!channel || dynamic_cast<QVChannelCurve*>(channel) || (b && channel->getObjectManipulator() == b))
        return true;
    if (_bForDestChan || !b)
        return false;
    if (sourceChanCreatesCircularDependency(channel))
        return true;
    QVChannelBase* target = b->getChanBase();
    if (b->areChannelsCompatible(channel, target, nullptr))
        return false;
    // A channel that is not compatible itself is kept when it contains one that is; otherwise a
    // folder would vanish from the menu together with the usable channels inside it.
    return !b->containsCompatibleChannel(channel, target);
}

bool QVLinkChanController::shouldIgnoreSubchannels(QVChannelBase* folder)
{
    (void)folder;
    return false;
}

void QVLinkChanController::addToMenu(ui::Menu& menu, QVChannelBase* compound)
{
    QVLinkBehavior* b = linkBH();
    // On the source side shouldIgnoreChannel may have kept a compound just for what it contains.
    // Here the compound would become a choice of its own, so it must be compatible itself.
    if (!_bForDestChan &&
        (!b || !b->areChannelsCompatible(compound, b->getChanBase(), nullptr) ||
         sourceChanCreatesCircularDependency(compound)))
        return;
    QVChooseChanController::addToMenu(menu, compound);
}

bool QVLinkChanController::sourceChanCreatesCircularDependency(QVChannelBase* channel)
{
    QVLinkBehavior* b = linkBH();
    // All three conditions must hold, and only the last depends on the channel asked about. Other
    // channels of the same source can therefore stay in the menu when one is refused.
    return b && b->hasCyclicDependencyWithSource() && b->destChanAffectsSourceTransform() &&
           b->sourceChanAffectsTargetTransform(channel);
}

// --- Attributes ---------------------------------------------------------------------------------

void QVLinkChanController::buildAttributesMenu(ui::Menu& menu)
{
    QVLinkBehavior* b = linkBH();
    QVChannelBase* target = b ? b->getChanBase() : nullptr;
    if (!target)
        return;
    // Attribute 2, the width, is the probe for single values and attribute 1, the size, the probe
    // for compound ones. A target that accepts only 1 can get the size submenu but neither edges
    // nor text, and one that accepts neither gets no attributes menu.
    const bool plain = b->isAttributeCompatibleToDestChannel(2, target);
    if (!plain && !b->isAttributeCompatibleToDestChannel(1, target))
        return;
    auto attributes = std::make_shared<WGMenu>(linkChooserText("Link Behavior Object Attributes"));
    if (!shouldIgnoreSizeAttributes()) {
        auto size = std::make_shared<WGMenu>(linkChooserText("Link Behavior Object Size"));
        buildSizeAttributesSubmenu(*size, target, 1, 2, 3);
        attributes->addItem(size->title(), std::string()).setSubmenu(size);
    }
    if (plain && !shouldIgnoreEdgeAttributes()) {
        auto edges = std::make_shared<WGMenu>(linkChooserText("Link Behavior Object Edges"));
        buildEdgeAttributesSubmenu(*edges, target);
        attributes->addItem(edges->title(), std::string()).setSubmenu(edges);
    }
    QVObjectManipulator* source = b->getSourceObject();
    auto* sourceNode = dynamic_cast<QVSceneNode*>(source);
    const QVFactory* factory = sourceNode ? sourceNode->getFactory() : nullptr;
    // The text submenu needs a source that is itself a scene node and whose factory is of the text
    // kind.
    if (plain && factory && factory->isKindOfClass(kLinkChooserTextFactoryID)) {
        auto text = std::make_shared<WGMenu>(linkChooserText("Link Behavior Text"));
        buildTextAttributesSubmenu(*text, target);
        attributes->addItem(text->title(), std::string()).setSubmenu(text);
    }
    // If every submenu was left out, the parent item is not added either, so the user never opens
    // an empty menu.
    if (!attributes->items().empty())
        menu.addItem(attributes->title(), std::string()).setSubmenu(attributes);
}

bool QVLinkChanController::shouldIgnoreSizeAttributes()
{
    QVLinkBehavior* b = linkBH();
    if (!b)
        return true;
    auto* shape = dynamic_cast<QVRotoshape*>(appliedToObject());
    auto* source = b->getSourceObject() ? b->getSourceObject()->getSceneNode() : nullptr;
    // Size attributes are withheld in one arrangement only: the behaviour is applied to a shape
    // that lies below the source in the scene tree, and the target is that shape's ellipse radius.
    // An object that is no shape, or that is the source itself, keeps them.
    if (!shape || !source || shape == source)
        return false;
    bool inside = false;
    // The climb starts at the shape's parent and ends at the source or above the top node, so the
    // source is found at any depth.
    for (QVSceneNode* up = shape->getParent(); up && !inside; up = up->getParent())
        inside = up == source;
    return inside && b->getChanBase() == shape->getShape().getEllipseRadiusChannel();
}

bool QVLinkChanController::shouldIgnoreEdgeAttributes()
{
    QVLinkBehavior* b = linkBH();
    // These are the first two conditions of sourceChanCreatesCircularDependency. An edge is no
    // channel, so the third, which asks about a particular channel, has nothing to test.
    return b && b->hasCyclicDependencyWithSource() && b->destChanAffectsSourceTransform();
}

void QVLinkChanController::buildSizeAttributesSubmenu(ui::Menu& menu, QVChannelBase* target, long sizeTag,
                                                      long widthTag, long heightTag)
{
    QVLinkBehavior* b = linkBH();
    if (!b || !target)
        return;
    // A target that accepts the compound size gets that item, and only a 3D scale gets width and
    // height as well. A target that accepts just single values gets width and height alone.
    if (b->isAttributeCompatibleToDestChannel(1, target)) {
        linkChooserAttributeItem(menu, "Parameter Compound Item", sizeTag);
        if (!dynamic_cast<QVChannelScale3D*>(target))
            return;
    } else if (!b->isAttributeCompatibleToDestChannel(2, target)) {
        return;
    }
    linkChooserAttributeItem(menu, "Link Behavior Object Width", widthTag);
    linkChooserAttributeItem(menu, "Link Behavior Object Height", heightTag);
}

void QVLinkChanController::buildEdgeAttributesSubmenu(ui::Menu& menu, QVChannelBase* target)
{
    (void)target;
    linkChooserAttributeItem(menu, "Link Behavior Object Left Edge", 4);
    linkChooserAttributeItem(menu, "Link Behavior Object Right Edge", 5);
    linkChooserAttributeItem(menu, "Link Behavior Object Bottom Edge", 6);
    linkChooserAttributeItem(menu, "Link Behavior Object Top Edge", 7);
}

void QVLinkChanController::buildTextAttributesSubmenu(ui::Menu& menu, QVChannelBase* target)
{
    (void)target;
    struct Row {
        const char* key;
        long tag;
        const char* image;
    };
    // The rows stand in menu order, not in order of number: tags 11, 12, 9, 10, 13. The tag alone
    // ties a row to its attribute, so rows can be moved freely as long as each keeps its tag.
    static const Row rows[] = {
        {"Link Behavior Text Ascent", 11, "M_Inspector_LinkBehaviorMenuLabel-Ascent"},
        {"Link Behavior Text Descent", 12, "M_Inspector_LinkBehaviorMenuLabel-Descent"},
        {"Link Behavior Text Cap-Height", 9, "M_Inspector_LinkBehaviorMenuLabel-CapHeight"},
        {"Link Behavior Text X-Height", 10, "M_Inspector_LinkBehaviorMenuLabel-XHeight"},
        {"Link Behavior Text Typographic Height", 13, "M_Inspector_LinkBehaviorMenuLabel-TypographicHeight"},
    };
    for (const Row& r : rows) {
        ui::MenuItem& item = linkChooserAttributeItem(menu, r.key, r.tag);
        item.setImageName(r.image);
        // The picture of the framework's bundle; an item whose picture
        // cannot be read shows its title alone.
        ui::Image picture = KWImageForResource(r.image);
        if (!picture.isNull() && !KWImageIsPlaceholder(picture)) {
            item.setImage(std::make_shared<const ui::Image>(std::move(picture)));
            item.setShowsTitleWithImage(true);
        }
    }
}

// --- Choices ------------------------------------------------------------------------------------

void QVLinkChanController::setChannelCB(const ui::MenuItem& item)
{
    auto* channel = static_cast<QVChannelBase*>(item.representedObject());
    QVLinkBehavior* b = linkBH();
    QVObjectManipulator* owner = channel ? channel->getObjectManipulator() : nullptr;
    // A channel without an owning object is dropped, because there would be no object ID by which
    // to find it again.
    if (!b || !owner)
        return;
    // The choice is made once the menu has closed. By then the inspector may
    // have been rebuilt or the parameter deleted: the parameter is kept as
    // its object's ID and its path, the chooser as a weak token.
    const std::uint32_t objectID = owner->getObjectID();
    const QVChannelRef path(channel, owner->getRootChannel());
    const auto flags = static_cast<std::uint32_t>(item.tag());
    auto perform = [this, alive = std::weak_ptr<int>(_alive), objectID, path, flags] {
        // The token is tested before any member is used, since the captured this may point to a
        // destroyed controller by now.
        if (alive.expired())
            return;
        // Behaviour, scene, object and channel are all looked up afresh. If one of them is gone
        // the choice is dropped silently.
        QVLinkBehavior* link = linkBH();
        auto* scene = link ? dynamic_cast<QVScene*>(link->getScene()) : nullptr;
        QVObjectManipulator* object = scene ? scene->getObject(objectID) : nullptr;
        QVChannelBase* found = object ? path.getChannel(object->getRootChannel()) : nullptr;
        if (found)
            setChannel(found, flags);
    };
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->post(std::move(perform));
    else
        perform();
}

void QVLinkChanController::setChannel(QVChannelBase* channel, std::uint32_t excludeFlags)
{
    QVLinkBehavior* b = linkBH();
    if (!b || !channel)
        return;
    auto* scene = dynamic_cast<QVScene*>(b->getScene());
    // Running renders are aborted before the behaviour is touched, so the link does not change
    // underneath them.
    if (QVRenderManager* renders = scene ? scene->getRenderManager() : nullptr)
        renders->abort(true);
    if (_bForDestChan) {
        QVSceneNode* node = b->getSceneNode();
        // The undo step is recorded first, while the behaviour still holds its old target. The
        // change itself is framed by willRemove and didInsert, as if the behaviour were taken off
        // its node and put back with the new channel.
        b->addToUndo(QVLocalizedString("Object Applied To"), 0);
        b->willRemove();
        b->setChannelRef(channel, excludeFlags);
        QVBehavior* next = nullptr;
        if (node) {
            const auto& list = node->getBehaviors();
            for (auto it = list.begin(); it != list.end(); ++it)
                if (*it == b) {
                    // didInsert is told which behaviour follows this one, so that its place is
                    // known: in a list A, b, C that is C, and for the last entry it is null.
                    // Without a node both arguments are null.
                    const auto after = std::next(it);
                    next = after == list.end() ? nullptr : *after;
                    break;
                }
        }
        b->didInsert(node, next);
    } else {
        // The menu was filtered when it was built, but the choice arrives later, so compatibility
        // is tested again. An incompatible channel returns here, before an undo step is recorded.
        if (!b->areChannelsCompatible(channel, b->getChanBase(), nullptr))
            return;
        QVObjectManipulator* owner = channel->getObjectManipulator();
        QVSceneNode* node = owner ? owner->getSceneNode() : nullptr;
        const QVChannelRef ref(channel, node ? static_cast<QVChannelBase*>(node->getRootChannel())
                                             : owner ? owner->getRootChannel() : nullptr);
        b->addToUndo(QVLocalizedString("Link Source Channel Selection"), 0);
        b->setSourceChannelRef(ref, true);
        // A number left from an earlier attribute choice would make update show that attribute
        // instead of the new channel.
        b->setSourceAttribute(0);
    }
    update();
    if (QVDocument* doc = document())
        doc->postNotification(0x8080008);
}

void QVLinkChanController::setAttribute(const ui::MenuItem& item)
{
    QVLinkBehavior* b = linkBH();
    if (!b)
        return;
    // The tag is stored as the attribute number: the Left Edge item carries 4, and update then
    // shows title 4. The empty reference that follows clears the source channel, the reverse of
    // what setChannel does.
    b->setSourceAttribute(static_cast<int>(item.tag()));
    b->setSourceChannelRef(QVChannelRef(), true);
    update();
    if (QVDocument* doc = document())
        doc->postNotification(0x8080008);
}
