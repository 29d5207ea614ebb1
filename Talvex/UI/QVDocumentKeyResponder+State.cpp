// The document key responder's object state commands (enable, mute, solo,
// lock, freeze, 2D/3D groups, image masks) and the blend-mode menu over the
// selection.

#include <Talvex/UI/QVDocumentKeyResponder.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVRotoMask.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <kernwell/KWBlend.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <runtime/Interaction.h>
#include <ui/Menu.h>

#include <set>
#include <vector>

namespace {

std::vector<QVObjectManipulator*> selectedObjects(QVScene& scene)
{
    std::vector<QVObjectManipulator*> out;
    for (auto it = scene.begin_all_sel(); it != scene.end_all_sel(); ++it)
        if (*it)
            out.push_back(*it);
    return out;
}

std::vector<QVSceneNode*> selectedNodes(QVScene& scene)
{
    std::vector<QVSceneNode*> out;
    for (QVObjectManipulator* o : selectedObjects(scene))
        if (auto* n = dynamic_cast<QVSceneNode*>(o))
            out.push_back(n);
    return out;
}

/// Every root whose state a command may change is kept as it stands, so
/// that the command is undone in one step with its flags.
void keepRoots(const std::vector<QVObjectManipulator*>& objects, const KWString& name)
{
    for (QVObjectManipulator* o : objects)
        if (QVChannelObjectRootBase* root = o ? o->getRootChannel() : nullptr)
            root->addToUndo(root, name);
}

template <class T>
std::vector<QVObjectManipulator*> asObjects(const std::vector<T*>& list)
{
    return std::vector<QVObjectManipulator*>(list.begin(), list.end());
}

/// A command's capture: begun with its name, ended with the notification.
class Capture {
public:
    Capture(QVScene& scene, const char* key, std::uint32_t notification)
        : _scene(scene), _name(QVLocalizedString(key)), _notification(notification)
    {
        _scene.startCaptureModifiedChannels(_name);
    }
    ~Capture()
    {
        _scene.endCaptureModifiedChannels();
        if (QVDocument* document = _scene.getDocument())
            document->postNotification(_notification);
    }
    const KWString& name() const { return _name; }

private:
    QVScene& _scene;
    KWString _name;
    std::uint32_t _notification;
};

bool isMaskObject(QVObjectManipulator* o)
{
    if (dynamic_cast<QVImageMask*>(o))
        return true;
    auto* e = dynamic_cast<QVElement*>(o);
    return e && e->isMask();
}

/// The mask blend-mode channel of a shape used as a mask (a shape mask, or
/// a shape with the mask flag), or null for any other object.
QVChannelEnum* shapeMaskModeChannel(QVObjectManipulator* o)
{
    auto* shape = dynamic_cast<QVRotoshape*>(o);
    if (!shape || (!dynamic_cast<QVRotoMask*>(o) && !shape->isMask()))
        return nullptr;
    return shape->getShape().getMaskBlendModeChannel();
}

bool isShapeMask(QVObjectManipulator* o)
{
    if (dynamic_cast<QVRotoMask*>(o))
        return true;
    auto* shape = dynamic_cast<QVRotoshape*>(o);
    return shape && shape->isMask();
}

} // namespace

// --- State of the selection -------------------------------------------------------------------

int QVDocumentKeyResponder::toggleState(std::size_t count, std::size_t withState)
{
    if (count == 0 || withState == 0)
        return 0;
    return withState == count ? 1 : -1;
}

int QVDocumentKeyResponder::objectState(const std::string& command) const
{
    QVScene* s = scene();
    if (!s)
        return 0;
    if (command == "enableObjects:") {
        const auto objects = selectedObjects(*s);
        std::size_t on = 0;
        for (QVObjectManipulator* o : objects)
            on += o->isEnabled(false, true) ? 1 : 0;
        return toggleState(objects.size(), on);
    }
    if (command == "lockObjects:") {
        const auto objects = selectedObjects(*s);
        std::size_t on = 0;
        for (QVObjectManipulator* o : objects)
            on += o->isLocked(false) ? 1 : 0;
        return toggleState(objects.size(), on);
    }
    if (command == "muteObjects:") {
        std::size_t count = 0, on = 0;
        for (QVSceneNode* n : selectedNodes(*s)) {
            if (auto* t = dynamic_cast<QVAudioTrack*>(n)) {
                ++count;
                on += t->getMute() ? 1 : 0;
            } else if (auto* m = dynamic_cast<QVAudioMasterTrack*>(n)) {
                ++count;
                on += m->getMute() ? 1 : 0;
            }
        }
        return toggleState(count, on);
    }
    if (command == "soloObjects:") {
        const auto nodes = selectedNodes(*s);
        std::size_t on = 0;
        for (QVSceneNode* n : nodes)
            on += n->getSolo() ? 1 : 0;
        return toggleState(nodes.size(), on);
    }
    if (command == "change3DGroupState:") {
        std::size_t count = 0, on = 0;
        for (QVSceneNode* n : selectedNodes(*s))
            if (auto* g = dynamic_cast<QVGroup*>(n)) {
                ++count;
                on += g->getDimensionType() == 1 ? 1 : 0;
            }
        return toggleState(count, on);
    }
    if (command == "freezeSelected:") {
        const auto nodes = selectedNodes(*s);
        std::size_t on = 0;
        for (QVSceneNode* n : nodes)
            on += n->isFrozen() && !n->testNodeFlag(0x10) ? 1 : 0;
        return toggleState(nodes.size(), on);
    }
    return 0;
}

// --- Commands ---------------------------------------------------------------------------------

void QVDocumentKeyResponder::enableObjects(void*)
{
    QVScene* s = scene();
    if (!s)
        return;
    const auto objects = selectedObjects(*s);
    std::size_t disabled = 0;
    for (QVObjectManipulator* o : objects)
        disabled += o->isEnabled(false, true) ? 0 : 1;
    Capture capture(*s, "Undo Enable State Change", 0x8);
    keepRoots(objects, capture.name());
    for (QVObjectManipulator* o : objects) {
        if (disabled == 0)
            o->disable(false);
        else
            o->enable(false);
    }
}

void QVDocumentKeyResponder::muteObjects(void*)
{
    QVScene* s = scene();
    if (!s)
        return;
    std::vector<QVAudioTrack*> tracks;
    std::vector<QVAudioMasterTrack*> masters;
    for (QVSceneNode* n : selectedNodes(*s)) {
        if (auto* t = dynamic_cast<QVAudioTrack*>(n))
            tracks.push_back(t);
        else if (auto* m = dynamic_cast<QVAudioMasterTrack*>(n))
            masters.push_back(m);
    }
    std::size_t unmuted = 0;
    for (QVAudioTrack* t : tracks)
        unmuted += t->getMute() ? 0 : 1;
    for (QVAudioMasterTrack* m : masters)
        unmuted += m->getMute() ? 0 : 1;
    Capture capture(*s, "Undo Mute State Change", 0x8);
    keepRoots(asObjects(tracks), capture.name());
    keepRoots(asObjects(masters), capture.name());
    for (QVAudioTrack* t : tracks)
        t->setMute(unmuted != 0);
    for (QVAudioMasterTrack* m : masters)
        m->setMute(unmuted != 0);
}

void QVDocumentKeyResponder::soloObjects(void*)
{
    QVScene* s = scene();
    if (!s)
        return;
    std::vector<QVSceneNode*> all;
    for (auto it = s->begin_t<QVSceneNode>(); it != s->end_t<QVSceneNode>(); ++it)
        if (*it)
            all.push_back(*it);
    bool differs = false;
    for (QVSceneNode* n : all)
        differs = differs || n->isSelected() != n->getSolo();
    Capture capture(*s, "Undo Solo State Change", 0x8);
    keepRoots(asObjects(all), capture.name());
    for (QVSceneNode* n : all)
        n->setSolo(differs && n->isSelected());
    s->updateSoloFlag();
}

void QVDocumentKeyResponder::unsolo(int which)
{
    QVScene* s = scene();
    if (!s)
        return;
    std::vector<QVSceneNode*> soloed;
    for (auto it = s->begin_t<QVSceneNode>(); it != s->end_t<QVSceneNode>(); ++it) {
        QVSceneNode* n = *it;
        if (!n || !n->getSolo())
            continue;
        const bool video = dynamic_cast<QVElement*>(n) != nullptr;
        const bool audio = dynamic_cast<QVAudioTrack*>(n) != nullptr;
        if (which == 2 || (which == 0 && video) || (which == 1 && audio))
            soloed.push_back(n);
    }
    Capture capture(*s, "Undo Solo State Change", 0x8);
    keepRoots(asObjects(soloed), capture.name());
    for (QVSceneNode* n : soloed)
        n->setSolo(false);
    s->updateSoloFlag();
}

void QVDocumentKeyResponder::lockObjects(void*)
{
    QVScene* s = scene();
    if (!s)
        return;
    const auto objects = selectedObjects(*s);
    std::size_t unlocked = 0;
    for (QVObjectManipulator* o : objects)
        unlocked += o->isLocked(false) ? 0 : 1;
    Capture capture(*s, "Undo Lock State Change", 0x80);
    keepRoots(objects, capture.name());
    for (QVObjectManipulator* o : objects) {
        // A frozen node stays locked.
        if (auto* n = dynamic_cast<QVSceneNode*>(o); n && n->isFrozen())
            continue;
        if (unlocked == 0)
            o->unlock();
        else
            o->lock();
    }
}

bool QVDocumentKeyResponder::canFreeze() const
{
    QVScene* s = scene();
    if (!s)
        return false;
    for (QVObjectManipulator* o : selectedObjects(*s)) {
        if (auto* n = dynamic_cast<QVSceneNode*>(o)) {
            if (!n->isFreezable() || n->isAnyParentSelected())
                return false;
        } else if (QVSceneNode* owner = o->getSceneNode(); owner && !owner->isSelected()) {
            return false;
        }
    }
    return true;
}

void QVDocumentKeyResponder::freezeSelected(void*)
{
    QVScene* s = scene();
    if (!s || !canFreeze())
        return;
    const auto nodes = selectedNodes(*s);
    std::size_t notFrozen = 0, live = 0;
    for (QVSceneNode* n : nodes) {
        notFrozen += n->isFrozen() ? 0 : 1;
        live += n->testNodeFlag(0x10) ? 1 : 0;
    }
    std::set<std::uint32_t> toFreeze;
    for (QVSceneNode* n : nodes) {
        if (notFrozen == 0 && live == 0) {
            // Every node frozen and in use: they render live, keeping the
            // frozen footage.
            n->setFlags(n->getFlags() | 0x10);
            n->dirty();
        } else if (n->isFrozen() && n->testNodeFlag(0x10)) {
            n->setFlags(n->getFlags() & ~0x10u);
            n->dirty();
        } else if (!n->isFrozen()) {
            toFreeze.insert(n->getObjectID());
        }
    }
    if (!toFreeze.empty())
        s->freeze(&toFreeze);
    if (QVDocument* document = s->getDocument())
        document->postNotification(0x88);
}

bool QVDocumentKeyResponder::alertUnfreeze(bool all) const
{
    rt::Alert alert;
    alert.style = rt::Alert::Style::warning;
    alert.title = QVLocalizedString(all ? "Unfreeze All Confirmation Title" : "Unfreeze Selected Confirmation Title")
                      .toUTF8();
    alert.informativeText =
        QVLocalizedString(all ? "Unfreeze All Confirmation Text" : "Unfreeze Selected Confirmation Text").toUTF8();
    alert.buttons = {QVLocalizedString("Unfreeze Unfreeze").toUTF8(), QVLocalizedString("Unfreeze Cancel").toUTF8()};
    return rt::Interaction::current().runAlert(alert) == rt::kAlertFirstButton;
}

void QVDocumentKeyResponder::unfreeze(bool all)
{
    QVScene* s = scene();
    if (!s || !alertUnfreeze(all))
        return;
    std::set<std::uint32_t> frozen;
    if (all) {
        for (auto it = s->begin_t<QVElement>(); it != s->end_t<QVElement>(); ++it)
            if (*it && (*it)->isFrozen())
                frozen.insert((*it)->getObjectID());
    } else {
        for (QVSceneNode* n : selectedNodes(*s))
            if (n->isFrozen())
                frozen.insert(n->getObjectID());
    }
    if (!frozen.empty())
        s->unfreeze(&frozen, true);
    if (QVDocument* document = s->getDocument())
        document->postNotification(0x80);
}

void QVDocumentKeyResponder::change3DGroupState(void*)
{
    QVScene* s = scene();
    if (!s)
        return;
    std::vector<QVGroup*> groups;
    for (QVSceneNode* n : selectedNodes(*s))
        if (auto* g = dynamic_cast<QVGroup*>(n))
            groups.push_back(g);
    std::size_t flat = 0;
    for (QVGroup* g : groups)
        flat += g->getDimensionType() == 0 ? 1 : 0;
    Capture capture(*s, "Undo 3D Group State Change", 0xC);
    keepRoots(asObjects(groups), capture.name());
    for (QVGroup* g : groups) {
        if (g->isFrozen() || g->is360Group())
            continue;
        g->setDimensionType(flat == 0 ? 0 : 1, true);
    }
}

void QVDocumentKeyResponder::addImageMask(void*)
{
    QVScene* s = scene();
    if (!s || !theApp)
        return;
    static const KWUUID kImageMaskClass{0x0DCC884Cu, 0x286F11D8u, 0xAB08000Au, 0x9598188Au};
    std::vector<QVSceneNode*> added;
    for (QVSceneNode* n : selectedNodes(*s)) {
        auto* element = dynamic_cast<QVElement*>(n);
        if (!element || element->testNodeFlag(0x8) || element->isLocked(true))
            continue;
        QVSceneNode* mask = theApp->createSceneNode(kImageMaskClass, QVLocalizedString("Image Mask Name"), 0);
        if (!mask)
            continue;
        const KWTimeRange extent = element->getRootChannel()->getTimeExtent();
        mask->getRootChannel()->setTimeExtent(extent);
        element->addMaskAfter(mask, nullptr);
        mask->addToUndo(QVLocalizedString("Undo Add Image Mask"), kQVUndoAddition);
        added.push_back(mask);
    }
    if (added.size() == 1)
        s->setCurrentObject(added.front());
    if (QVDocument* document = s->getDocument())
        document->postNotification(0x30);
}

// --- The blend-mode menu ----------------------------------------------------------------------

namespace {

struct BlendSelection {
    std::vector<QVObjectManipulator*> layers;
    std::vector<QVObjectManipulator*> masks;
    bool allGroups = true;
};

BlendSelection blendSelection(QVScene* s)
{
    BlendSelection out;
    if (!s)
        return out;
    for (QVObjectManipulator* o : selectedObjects(*s)) {
        if (!dynamic_cast<QVGroup*>(o))
            out.allGroups = false;
        if (isMaskObject(o))
            out.masks.push_back(o);
        else if (dynamic_cast<QVElement*>(o))
            out.layers.push_back(o);
    }
    return out;
}

int currentIndex(QVObjectManipulator* o, bool forLayer, const CMTime& now)
{
    if (auto* mask = dynamic_cast<QVImageMask*>(o))
        return mask->getMaskBlendMode();
    if (isShapeMask(o)) {
        QVChannelEnum* channel = shapeMaskModeChannel(o);
        return channel ? channel->getValueAsInt(kCMTimeZero) : -1;
    }
    if (auto* e = dynamic_cast<QVElement*>(o))
        return KWBlend::blendModeToIndex(static_cast<KWBlendMode>(e->getBlendMode(now)), forLayer);
    return -1;
}

} // namespace

void QVDocumentKeyResponder::buildBlendMenu(ui::Menu& menu, bool forLayer, const std::string& command)
{
    QVScene* s = scene();
    const BlendSelection sel = blendSelection(s);
    const std::size_t L = sel.layers.size(), M = sel.masks.size();
    int count = 0;
    const bool modes = M == 0 && L > 0;
    const bool maskModes = L == 0 && M > 0;
    if (modes)
        count = KWBlend::modeCount(forLayer);
    else if (maskModes)
        count = KWBlend::maskModeCount();
    else
        return;
    std::set<int> marked;
    const CMTime now = s->getCurrentTime();
    for (QVObjectManipulator* o : modes ? sel.layers : sel.masks) {
        const int index = currentIndex(o, forLayer, now);
        if (index >= 0 && index < count)
            marked.insert(index);
    }
    const ui::ControlState check = marked.size() < 2 ? ui::ControlState::on : ui::ControlState::mixed;
    for (int i = 0; i < count; ++i) {
        const std::string title = (modes ? KWBlend::modeName(i, forLayer) : KWBlend::maskModeName(i)).toUTF8();
        if (title == "-") {
            menu.addItem(ui::MenuItem::separator());
            continue;
        }
        ui::MenuItem& item = menu.addItem(title, command);
        item.setTag(modes ? static_cast<int>(KWBlend::indexToBlendMode(i, forLayer)) : i);
        if (marked.count(i))
            item.setState(check);
    }
}

void QVDocumentKeyResponder::blendMenuNeedsUpdate(ui::Menu& menu)
{
    const BlendSelection sel = blendSelection(scene());
    menu.removeAllItems();
    buildBlendMenu(menu, sel.allGroups, "blendMode:");
}

void QVDocumentKeyResponder::blendMenuNeedsEnabledUpdate(ui::Menu& menu)
{
    blendMenuNeedsUpdate(menu);
    const BlendSelection sel = blendSelection(scene());
    if ((sel.layers.empty() && sel.masks.empty()) || (!sel.layers.empty() && !sel.masks.empty()))
        for (const auto& item : menu.items())
            item->setEnabled(false);
}

bool QVDocumentKeyResponder::blendMode(int mode)
{
    QVScene* s = scene();
    const BlendSelection sel = blendSelection(s);
    if ((sel.layers.empty() && sel.masks.empty()) || (!sel.layers.empty() && !sel.masks.empty()))
        return false;
    const CMTime now = s->getCurrentTime();
    // The mode every selected object already has changes nothing and
    // leaves no undo step.
    bool differs = false;
    for (QVObjectManipulator* o : selectedObjects(*s)) {
        if (auto* mask = dynamic_cast<QVImageMask*>(o))
            differs = differs || mask->getMaskBlendMode() != mode;
        else if (isShapeMask(o)) {
            QVChannelEnum* channel = shapeMaskModeChannel(o);
            differs = differs || (channel && channel->getValueAsInt(kCMTimeZero) != mode);
        } else if (auto* e = dynamic_cast<QVElement*>(o))
            differs = differs || e->getBlendMode(now) != mode;
    }
    if (!differs)
        return false;
    const KWString name = QVLocalizedString("Undo Blend Mode Change");
    s->startCaptureModifiedChannels(name);
    bool changed = false;
    for (QVObjectManipulator* o : selectedObjects(*s)) {
        if (auto* mask = dynamic_cast<QVImageMask*>(o)) {
            if (mask->getMaskBlendMode() != mode) {
                mask->getBlendModeChannel().setValue(kCMTimeZero, mode, true);
                changed = true;
            }
        } else if (isShapeMask(o)) {
            QVChannelEnum* channel = shapeMaskModeChannel(o);
            if (channel && channel->getValueAsInt(kCMTimeZero) != mode) {
                channel->setValue(kCMTimeZero, mode, true);
                changed = true;
            }
        } else if (auto* e = dynamic_cast<QVElement*>(o)) {
            if (e->getBlendMode(now) != mode) {
                e->setBlendMode(mode, now);
                changed = true;
            }
        }
    }
    s->endCaptureModifiedChannels();
    if (changed)
        if (QVDocument* document = s->getDocument())
            document->postNotification(0x8);
    return changed;
}

void QVDocumentKeyResponder::addStateCommands()
{
    struct Command {
        const char* name;
        void (QVDocumentKeyResponder::*perform)(void*);
    };
    static const Command commands[] = {
        {"enableObjects:", &QVDocumentKeyResponder::enableObjects},
        {"muteObjects:", &QVDocumentKeyResponder::muteObjects},
        {"soloObjects:", &QVDocumentKeyResponder::soloObjects},
        {"lockObjects:", &QVDocumentKeyResponder::lockObjects},
        {"freezeSelected:", &QVDocumentKeyResponder::freezeSelected},
        {"change3DGroupState:", &QVDocumentKeyResponder::change3DGroupState},
        {"addImageMask:", &QVDocumentKeyResponder::addImageMask},
    };
    for (const Command& command : commands) {
        auto perform = command.perform;
        const std::string name = command.name;
        addCommand(
            name, [this, perform](void* sender) { (this->*perform)(sender); },
            [this, name](ui::MenuItem* item) {
                QVScene* s = scene();
                if (!s || s->begin_all_sel() == s->end_all_sel())
                    return false;
                if (name == "freezeSelected:" && !canFreeze())
                    return false;
                if (item) {
                    const int state = objectState(name);
                    item->setState(state == 1 ? ui::ControlState::on
                                   : state == -1 ? ui::ControlState::mixed
                                                 : ui::ControlState::off);
                }
                return true;
            });
    }
    addCommand("unsoloAllVideo:", [this](void*) { unsolo(0); });
    addCommand("unsoloAllAudio:", [this](void*) { unsolo(1); });
    addCommand("unsoloAll:", [this](void*) { unsolo(2); });
    addCommand("unfreezeSelected:", [this](void*) { unfreeze(false); });
    addCommand("unfreezeAll:", [this](void*) { unfreeze(true); });
    // The context menus of the lists and the canvas hand their blend
    // submenu here before they open (the menu is the sender).
    addCommand("blendMenuNeedsUpdate:", [this](void* sender) {
        if (sender)
            blendMenuNeedsUpdate(*static_cast<ui::Menu*>(sender));
    });
    addCommand(
        "blendMenuNeedsEnabledUpdate:",
        [this](void* sender) {
            if (sender)
                blendMenuNeedsEnabledUpdate(*static_cast<ui::Menu*>(sender));
        },
        // The menu bar's blend-mode submenu hangs from an item with this
        // command: validating the item makes the submenu again from the
        // selection, each mode validated by its own rule, and the item is
        // enabled while one mode is.
        [this](ui::MenuItem* item) {
            if (!item || !item->submenu())
                return true;
            ui::Menu& menu = *item->submenu();
            blendMenuNeedsEnabledUpdate(menu);
            bool any = false;
            for (const auto& mode : menu.items()) {
                if (mode->isSeparator() || !mode->isEnabled())
                    continue;
                mode->setEnabled(validateUserInterfaceItem(mode->command(), mode.get()));
                any = any || mode->isEnabled();
            }
            return any;
        });
    addCommand(
        "blendMode:",
        [this](void* sender) {
            if (auto* item = static_cast<ui::MenuItem*>(sender))
                blendMode(item->tag());
        },
        [this](ui::MenuItem*) {
            const BlendSelection sel = blendSelection(scene());
            return sel.layers.empty() != sel.masks.empty();
        });
}
