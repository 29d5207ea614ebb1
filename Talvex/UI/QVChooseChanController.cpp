#include <Talvex/UI/QVChooseChanController.h>

#include <Talvex/Application/QVBehaviorFactory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVChannelBehavior.h>
#include <Talvex/Behaviors/QVSingleChannelBehavior.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/UI/state/detail/QVPresetText.h>
#include <Talvex/UI/detail/QVPullDownButton.h>

#include <Contourkit/QVChannelShape.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/QVControllerClasses.h>
#include <paneline/QVFolderGroupController.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVCompoundChannel.h>
#include <paramlink/QVFactory.h>

#include <runtime/Log.h>
#include <runtime/MainLoop.h>

#include <ui/Menu.h>
#include <ui/Painter.h>
#include <ui/View.h>

#include <widgetry/WGMenu.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGTextField.h>

#include <algorithm>
#include <iterator>

namespace {

// Marks the items that stand for a choice; chooseItem compares against it, so an item added
// without it only opens its submenu.
constexpr const char* chooserKSetChannelCB = "setChannelCB:";
constexpr double chooserKChooserRowHeight = 22;

QVDocument* chooserDocumentOfObject(const QVObjectManipulator* object)
{
    auto* scene = object ? dynamic_cast<QVScene*>(object->getScene()) : nullptr;
    return scene ? scene->getDocument() : nullptr;
}

bool chooserIsObjectRootOfAnotherNode(const QVChannelBase* folder)
{
    // Both the flag and the type must match, so a folder that carries the flag alone is still
    // treated as an ordinary folder.
    return folder && (folder->getFlags() & kQVChannelFlagObjectRoot) &&
           dynamic_cast<const QVChannelObjectRootBase*>(folder) != nullptr;
}

} // namespace

// --- The chooser -----------------------------------------------------------------------------

QVChooseChanController::QVChooseChanController(YNBuildContext* context)
    : QVViewController(nullptr, context), _context(context)
{
    auto row = std::make_shared<ui::View>(ui::Rect(0, 0, 300, chooserKChooserRowHeight));
    auto pullDown = std::make_shared<qvpulldown::PullDownButton>(ui::Rect(150, 2, 140, 18));
    // Runs just before the pop-up opens: fill the menu if needed, hand it to the pop-up, then hook
    // the handlers, since submenus may have just been created.
    pullDown->willPopUp = [this] {
        if (_menu) {
            menuNeedsUpdate(*_menu);
            _pPopUp->setMenu(_menu);
            hookChoices(*_menu);
        }
    };
    _pPopUp = pullDown;
    row->addSubview(_pPopUp);
    setView(row);
}

QVChooseChanController::~QVChooseChanController() = default;

bool QVChooseChanController::isKindOfClass(const std::string& name) const
{
    return name == "QVChooseChanController" || QVViewController::isKindOfClass(name);
}

void QVChooseChanController::layOutControls(double width)
{
    // A negative width is treated as 0, so no control gets a negative size.
    width = std::max(0.0, width);
    if (pView) {
        const ui::Rect f = pView->frame();
        pView->setFrame(ui::Rect(f.minX(), f.minY(), width, f.height()));
    }
    // The controls sit in the view a nib (or the constructor) made, inside
    // the box when the view was enclosed in one.
    ui::View* content = _pPopUp ? _pPopUp->superview() : nullptr;
    // When the view was enclosed in a box, the controls' parent is not pView itself and has to be
    // widened separately.
    if (content && content != pView.get()) {
        const ui::Rect c = content->frame();
        content->setFrame(ui::Rect(0, c.minY(), width, c.height()));
    }
    WGTextField* field = pathField();
    // A path field that sits in some other view is not laid out here, and the pop-up then takes
    // the whole width.
    if (field && field->superview() != content)
        field = nullptr;
    if (_pPopUp) {
        const ui::Rect p = _pPopUp->frame();
        // With a field the pop-up keeps its fixed width at the right end, but never more than the
        // row has, so its left edge does not go below 0.
        const double popUpWidth = field ? std::min(kPopUpWidth, width) : width;
        _pPopUp->setFrame(ui::Rect(width - popUpWidth, p.minY(), popUpWidth, p.height()));
    }
    if (field) {
        const ui::Rect t = field->frame();
        // The field gets what the pop-up and the gap leave over, down to 0 in a narrow row.
        field->setFrame(ui::Rect(0, t.minY(), std::max(0.0, width - kPopUpWidth - kControlGap), t.height()));
    }
    if (pView)
        pView->setNeedsDisplay();
}

void QVChooseChanController::resizeColumnsLabelWidth(double labelWidth, double paramWidth)
{
    QVViewController::resizeColumnsLabelWidth(labelWidth, paramWidth);
    layOutControls(labelWidth + paramWidth);
}

std::unique_ptr<QVLabeledParamController>
QVChooseChanController::labelledRow(const KWString& label, std::unique_ptr<QVChooseChanController> chooser,
                                    YNBuildContext* context)
{
    return std::make_unique<QVLabeledChooserRow>(label, std::move(chooser), context);
}

void QVChooseChanController::enable()
{
    QVViewController::enable();
    if (_pPopUp)
        _pPopUp->cell().setEnabled(true);
}

void QVChooseChanController::disable()
{
    QVViewController::disable();
    if (_pPopUp)
        _pPopUp->cell().setEnabled(false);
}

QVDocument* QVChooseChanController::document() const { return chooserDocumentOfObject(appliedToObject()); }

bool QVChooseChanController::shouldIgnoreChannel(QVChannelBase* channel)
{
    return dynamic_cast<QVChannelShape*>(channel) != nullptr;
}

void QVChooseChanController::addToMenu(ui::Menu& menu, QVChannelBase* compound)
{
    ui::MenuItem& item = menu.addItem(QVLocalizedString("Parameter Compound Item").toUTF8(), chooserKSetChannelCB);
    // setChannelCB reads these two back: the represented object as the channel and tag 0 as no
    // excluded axes.
    item.setRepresentedObject(compound);
    item.setTag(0);
}

// Walks the folder tree recursively, one submenu per folder. The filters shouldIgnoreChannel,
// shouldIgnoreSubchannels, canAddChannelItem and addToMenu are asked at each level, so a subclass
// shapes the menu without repeating the walk.
std::shared_ptr<ui::Menu> QVChooseChanController::buildChannelMenu(QVChannelBase* folderChannel, int depth,
                                                                   QVChannelBase* ignore,
                                                                   std::shared_ptr<ui::Menu> menu)
{
    auto* folder = dynamic_cast<QVChannelFolder*>(folderChannel);
    // The top call passes the existing menu and its items are appended there; the recursive calls
    // pass null and get a new menu titled with the folder's name.
    if (!menu)
        menu = std::make_shared<WGMenu>(folderChannel ? folderChannel->getName().toUTF8() : std::string());
    if (!folder)
        return menu;
    // A compound can be chosen as a whole, so it gets an item of its own ahead of its children.
    if (dynamic_cast<QVCompoundChannel*>(folder))
        addToMenu(*menu, folder);
    for (QVChannelBase* c : folder->getChildren()) {
        // Hidden children are dropped from depth 1 down but kept directly under the starting
        // folder. The ignored channel is skipped with everything below it.
        if (!c || c == ignore || shouldIgnoreChannel(c) || (depth > 0 && (c->getFlags() & kQVChannelFlagHidden)))
            continue;
        auto* value = dynamic_cast<QVChannel*>(c);
        auto* sub = dynamic_cast<QVChannelFolder*>(c);
        if (value && !value->isKeyframable())
            continue;
        if (!sub) {
            if (!canAddChannelItem(c))
                continue;
            ui::MenuItem& item = menu->addItem(c->getName().toUTF8(), chooserKSetChannelCB);
            item.setRepresentedObject(c);
            continue;
        }
        // Another object's root folder is not entered, so the menu stays within the object it was
        // built for; empty folders are skipped too.
        if (chooserIsObjectRootOfAnotherNode(c) || sub->getNumberOfChildren() == 0)
            continue;
        // When the subchannels are ignored the submenu is null: a compound below still gets its
        // item, while a plain folder disappears.
        std::shared_ptr<ui::Menu> submenu = shouldIgnoreSubchannels(c) ? nullptr : buildChannelMenu(c, depth + 1, ignore, nullptr);
        // A compound's entry does both jobs: it carries the command and channel, and it also opens
        // its parts as a submenu.
        if (dynamic_cast<QVCompoundChannel*>(c)) {
            ui::MenuItem& item = menu->addItem(c->getName().toUTF8(), chooserKSetChannelCB);
            item.setRepresentedObject(c);
            if (submenu)
                item.setSubmenu(submenu);
        } else if (submenu && !submenu->items().empty()) {
            // A plain folder's entry has no command, as it cannot be a target itself. It is added
            // only if something inside passed the filters, so no submenu leads nowhere.
            menu->addItem(submenu->title(), std::string()).setSubmenu(submenu);
        }
    }
    return menu;
}

void QVChooseChanController::buildMenu(QVChannelBehavior* behavior)
{
    // Leaving here keeps _didBuildMenu false, so the next opening tries again once there is an
    // object.
    QVObjectManipulator* object = appliedToObject();
    if (!object || !_menu)
        return;
    // The behaviour's own root channel is passed as the one to ignore, which keeps its own
    // parameters out of the list. The items are appended after the one buildDummyMenu put in.
    buildChannelMenu(object->getRootChannel(), 0, behavior ? behavior->getRootChannel() : nullptr, _menu);
    _didBuildMenu = true;
    hookChoices(*_menu);
}

void QVChooseChanController::buildDummyMenu()
{
    // Read before the items are removed, as it becomes the title of the new menu and of its single
    // item.
    const std::string title = _pPopUp ? _pPopUp->titleOfSelectedItem() : std::string();
    if (_pPopUp)
        _pPopUp->removeAllItems();
    _menu = std::make_shared<WGMenu>(title);
    // This item has no represented object, so chooseItem ignores it even though it carries the
    // command.
    _menu->addItem(title, chooserKSetChannelCB);
    _menu->setOpenHandler([this](ui::Menu& m) { menuNeedsUpdate(m); });
    // Makes the next opening fill the new menu; once filled, a menu stays as it is until this
    // method runs again.
    _didBuildMenu = false;
    if (_pPopUp) {
        _pPopUp->setMenu(_menu);
        _pPopUp->cell().setBordered(false);
        _pPopUp->selectItemAtIndex(0);
    }
    hookChoices(*_menu);
}

void QVChooseChanController::menuNeedsUpdate(ui::Menu& menu)
{
    // Submenus are filled together with the top menu, so only the top menu counts, and only the
    // first time.
    if (&menu == _menu.get() && !_didBuildMenu)
        buildMenu(_pChanBH);
}

void QVChooseChanController::chooseItem(const ui::MenuItem& item)
{
    if (item.command() == chooserKSetChannelCB && item.representedObject())
        setChannelCB(item);
}

void QVChooseChanController::hookChoices(ui::Menu& menu)
{
    // Sets the handler on this menu and on each nested one, so a choice at any depth reaches
    // chooseItem. It must run again after items are added, or new submenus would have no handler.
    menu.setChooseHandler([this](ui::Menu&, ui::MenuItem* item) {
        if (item)
            chooseItem(*item);
    });
    for (const auto& item : menu.items())
        if (item->submenu())
            hookChoices(*item->submenu());
}

// --- The path field and the labelled row -------------------------------------------------------

ui::TextAttributes QVChooserPathField::shownAttributes() const
{
    // The field's own look (WGTextField::draw), one line, never clipped.
    ui::TextAttributes attrs;
    attrs.font = font();
    if (hasHUDLook())
        attrs.font.size = 10;
    attrs.color = isEnabled() ? ui::Color::white(hasHUDLook() ? 0.9 : 0.8) : ui::Color::white(0.8, 0.4);
    attrs.alignment = alignment();
    attrs.lineBreak = ui::LineBreak::clip;
    return attrs;
}

std::string QVChooserPathField::shownText(ui::Painter& painter) const
{
    const ui::TextAttributes attrs = shownAttributes();
    // Leaves out the 3 units that draw keeps free on each side: a field 146 wide gives the text
    // 140. The two must agree, or the shortened text would not fit its rectangle.
    const double room = std::max(0.0, bounds().width() - 6);
    return QVLibraryModule::truncatedInMiddle(
        stringValue(), room, [&](const std::string& text) { return painter.measureText(text, attrs).width; });
}

void QVChooserPathField::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    // The base draws a field that is being edited or wraps; the shortening in the middle is for a
    // fixed single line.
    if (isEditable() || isEditing() || wraps()) {
        WGTextField::draw(painter, dirty);
        return;
    }
    const ui::Rect b = bounds();
    painter.drawText(shownText(painter), ui::Rect(b.minX() + 3, b.minY(), std::max(0.0, b.width() - 6), b.height()),
                     shownAttributes());
}

// The row keeps a plain pointer to the chooser, taken before ownership moves to the row's list of
// controllers. That pointer serves the later layout, enable and disable calls.
QVLabeledChooserRow::QVLabeledChooserRow(const KWString& label, std::unique_ptr<QVChooseChanController> chooser,
                                         YNBuildContext* context)
    : QVLabeledParamController(nullptr, context), _chooser(chooser.get())
{
    buildRow(context, true, false);
    if (QVChanLabelController* l = labelController()) {
        // The row has no channel to take a name from, so the label is given by hand.
        l->setCustomLabelString(label);
        l->update();
    }
    if (chooser) {
        // A chooser taller than a standard row makes the row grow to its height; one without a
        // view counts as standard height, and a lower one leaves the row unchanged.
        const double height = chooser->view() ? chooser->view()->frame().height() : kRowHeight;
        if (height > kRowHeight) {
            const ui::Rect f = pView->frame();
            pView->setFrame(ui::Rect(f.minX(), f.minY(), f.width(), height));
            _viewHeight = height;
        }
        // Fetched before the move below, after which chooser is null.
        std::shared_ptr<ui::View> shown = chooser->sharedView();
        addController(std::move(chooser), false);
        if (shown)
            pView->addSubview(shown);
    }
    // Comes last, since it places the chooser's view, which must already be inside the row.
    layOutValue();
}

double QVLabeledChooserRow::suggestedMinParamWidth()
{
    return std::max(QVLabeledParamController::suggestedMinParamWidth(),
                    _chooser ? _chooser->suggestedMinParamWidth() : 0.0);
}

void QVLabeledChooserRow::enable()
{
    QVLabeledParamController::enable();
    if (_chooser)
        _chooser->enable();
}

void QVLabeledChooserRow::disable()
{
    QVLabeledParamController::disable();
    if (_chooser)
        _chooser->disable();
}

void QVLabeledChooserRow::layOutValue()
{
    ui::View* shown = _chooser ? _chooser->view() : nullptr;
    if (!shown)
        return;
    // The value column (the row has no animation control): the chooser's
    // view from the column's left edge, as tall as it is, at the row's top.
    const ui::Rect value = valueFrame();
    const ui::Rect f = shown->frame();
    // Only the position is set here; layOutControls then sets the width and keeps the position. A
    // value column at 120 that is 200 wide gives a view at 120, 0 with width 200.
    shown->setFrame(ui::Rect(value.minX(), 0, f.width(), f.height()));
    _chooser->layOutControls(value.width());
}

// --- Setting the applied-to channel ------------------------------------------------------------

QVSetChanController::QVSetChanController(const std::vector<QVBehavior*>& behaviors, YNBuildContext* context)
    : QVChooseChanController(context)
{
    // Behaviours of other kinds are dropped and the order is kept. The first one left supplies the
    // path text, the object and the menu's filters; a choice is applied to them all.
    for (QVBehavior* b : behaviors)
        if (auto* single = dynamic_cast<QVSingleChannelBehavior*>(b))
            _pSingleChanBHs.push_back(single);
    _pTF = std::make_shared<QVChooserPathField>(ui::Rect(0, 2, 146, 18));
    _pTF->setEditable(false);
    if (ui::View* row = view())
        row->addSubview(_pTF);
    encloseViewInBox();
    setMinWidth(150);
    // Taken from the full list, not the filtered one, so it is null when the first behaviour is no
    // channel behaviour.
    _pChanBH = behaviors.empty() ? nullptr : dynamic_cast<QVChannelBehavior*>(behaviors.front());
    buildDummyMenu();
    if (context && context->isHUD()) {
        const ui::Rect f = _pTF->frame();
        _pTF->setFrame(ui::Rect(f.minX() - 1, f.minY(), 117, f.height()));
        const ui::Rect p = _pPopUp->frame();
        // f still holds the field's frame from before it was narrowed: with the width of 146 set
        // above, the pop-up moves left by 146 - 111 = 35.
        _pPopUp->setFrame(ui::Rect(p.minX() - (f.width() - 111), p.minY(), p.width(), p.height() - 1));
    }
    update();
}

QVSetChanController::~QVSetChanController() = default;

bool QVSetChanController::isKindOfClass(const std::string& name) const
{
    return name == "QVSetChanController" || QVChooseChanController::isKindOfClass(name);
}

const std::string& QVSetChanController::pathText() const { return _pTF->stringValue(); }

// Names the plane that remains when one axis is excluded: 1 leaves YZ, 2 leaves XZ and 4 leaves
// XY. Other values, 0 and combinations such as 3 included, give an empty string.
std::string QVSetChanController::getStringForExcludeFlags(std::uint32_t flags)
{
    switch (flags) {
    case 1: return QVLocalizedString("Parameter Compound Item 3D YZ").toUTF8();
    case 2: return QVLocalizedString("Parameter Compound Item 3D XZ").toUTF8();
    case 4: return QVLocalizedString("Parameter Compound Item 3D XY").toUTF8();
    default: return std::string();
    }
}

void QVSetChanController::update()
{
    if (_pSingleChanBHs.empty() || !_pTF)
        return;
    QVSingleChannelBehavior* b = _pSingleChanBHs.front();
    QVChannelBase* channel = b->getChanBase();
    std::string text;
    if (!channel) {
        text = QVLocalizedString("Set Chan Controller None").toUTF8();
    } else {
        // The path grows from the inside out: first the channel's name, then its axes if some are
        // excluded, then each parent put in front. For X inside Position inside Transform, the
        // format is applied to Position and X, then to Transform and that result.
        text = channel->getName().toUTF8();
        if (const std::uint32_t flags = b->getExcludeFlags())
            text = qvpreset::localizedFormat("Set Chan Controller Separator Format", {text, getStringForExcludeFlags(flags)});
        for (QVChannelBase* parent = channel->getParent(); parent; parent = parent->getParent()) {
            // The object's root folder ends the path and is not part of the text itself.
            if ((parent->getFlags() & kQVChannelFlagObjectRoot) && dynamic_cast<QVChannelObjectRootBase*>(parent))
                break;
            text = qvpreset::localizedFormat("Set Chan Controller Separator Format", {parent->getName().toUTF8(), text});
        }
    }
    // An unchanged text is not set again.
    if (_pTF->stringValue() != text)
        _pTF->setStringValue(text);
}

QVDocument* QVSetChanController::document() const
{
    // Goes through the behaviour rather than the object it is applied to, so the document can be
    // found even when the behaviour has no scene node.
    return _pSingleChanBHs.empty() ? nullptr : chooserDocumentOfObject(_pSingleChanBHs.front());
}

QVObjectManipulator* QVSetChanController::appliedToObject() const
{
    return _pSingleChanBHs.empty() ? nullptr : _pSingleChanBHs.front()->getSceneNode();
}

bool QVSetChanController::shouldIgnoreSubchannels(QVChannelBase* folder)
{
    // Concerns only the root folder of a channel behaviour; other folders are always entered. If
    // that behaviour affects at least one of those being edited, its parameters are not offered as
    // targets.
    auto* owner = folder ? dynamic_cast<QVChannelBehavior*>(folder->getObjectManipulator()) : nullptr;
    if (!owner || folder != owner->getRootChannel())
        return false;
    for (QVSingleChannelBehavior* b : _pSingleChanBHs)
        if (owner->affectsBehavior(b))
            return true;
    return false;
}

bool QVSetChanController::shouldIgnoreChannel(QVChannelBase* channel)
{
    bool ignore = QVChooseChanController::shouldIgnoreChannel(channel);
    if (!channel || _pSingleChanBHs.empty())
        return ignore;
    // A plain folder is never a target, so it gets just the base's answer; testing it as a target
    // could hide usable channels inside it.
    if (!dynamic_cast<QVCompoundChannel*>(channel) && !dynamic_cast<QVChannel*>(channel))
        return ignore;
    QVSingleChannelBehavior* first = _pSingleChanBHs.front();
    // Two separate refusals count: the factory's, for the kind of channel, and the behaviour's own
    // below. Both are asked of the first behaviour alone, on behalf of the whole selection.
    if (auto* factory = dynamic_cast<QVBehaviorFactory*>(first->getFactory()); factory && !factory->canApplyToChannel(channel))
        ignore = true;
    if (!first->canAddToChannel(channel))
        return true;
    return ignore;
}

void QVSetChanController::addToMenu(ui::Menu& menu, QVChannelBase* compound)
{
    if (_pSingleChanBHs.empty())
        return;
    if (auto* factory = dynamic_cast<QVBehaviorFactory*>(_pSingleChanBHs.front()->getFactory());
        factory && !factory->canApplyToChannel(compound))
        return;
    QVChooseChanController::addToMenu(menu, compound);
    // A 3D compound ends up with four items on the same channel, told apart by tag: 0 for the
    // whole, then 4 for XY, 2 for XZ and 1 for YZ.
    if (QVSingleChannelBehavior::Is3DCompoundChannel(compound))
        for (std::uint32_t flags : {4u, 2u, 1u}) {
            ui::MenuItem& item = menu.addItem(getStringForExcludeFlags(flags), chooserKSetChannelCB);
            item.setRepresentedObject(compound);
            item.setTag(static_cast<long>(flags));
        }
}

void QVSetChanController::setChannelCB(const ui::MenuItem& item)
{
    // The menu items store a QVChannelBase pointer, which is the type this cast relies on; code
    // that adds items must store the same type.
    auto* channel = static_cast<QVChannelBase*>(item.representedObject());
    const auto flags = static_cast<std::uint32_t>(item.tag());
    // Applied on the next pass of the run loop, outside the menu's tracking:
    // the behaviours are taken out and put back.
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->post([this, channel, flags] { delayedAction(channel, flags); });
    else
        delayedAction(channel, flags);
}

void QVSetChanController::delayedAction(QVChannelBase* channel, std::uint32_t excludeFlags)
{
    if (_pSingleChanBHs.empty())
        return;
    // Rendering is aborted before the first behaviour is touched, as the loop below changes what
    // the scene's behaviours act on.
    auto* scene = dynamic_cast<QVScene*>(_pSingleChanBHs.front()->getScene());
    if (scene && scene->getRenderManager())
        scene->getRenderManager()->abort(false);
    for (QVSingleChannelBehavior* b : _pSingleChanBHs) {
        // Read before the channel changes, so the behaviour goes back to the node it had.
        QVSceneNode* node = b->getSceneNode();
        // The order matters: the undo record is taken while the old target is still set,
        // willRemove runs against that old target, and didInsert follows once the new one is in
        // place.
        b->addToUndo(QVLocalizedString("Object Applied To"), 0);
        b->willRemove();
        b->setChannelRef(channel, excludeFlags);
        QVBehavior* next = nullptr;
        if (node) {
            auto& list = node->getBehaviors();
            // Finds the behaviour that follows b, so didInsert is told the same place in the
            // order. In a list A, B, C, B gets C; the last one gets null, as does a behaviour
            // without a node.
            for (auto it = list.begin(); it != list.end(); ++it)
                if (*it == b) {
                    auto after = std::next(it);
                    next = after == list.end() ? nullptr : *after;
                    break;
                }
        }
        b->didInsert(node, next);
    }
    // Sent once after the loop, when all the behaviours have their new target.
    if (QVDocument* doc = document())
        doc->postNotification(0x80008);
    update();
}

bool QVSingleChanApplyToCtlr::isKindOfClass(const std::string& name) const
{
    return name == "QVSingleChanApplyToCtlr" || QVSetChanController::isKindOfClass(name);
}

bool QVSingleChanApplyToCtlr::shouldIgnoreChannel(QVChannelBase* channel)
{
    if (QVSetChanController::shouldIgnoreChannel(channel))
        return true;
    // A folder that is no compound stays in the menu at this point, so that its children are
    // judged one by one.
    if (channel && (channel->getFlags() & kQVChannelFlagFolder) && !dynamic_cast<QVCompoundChannel*>(channel))
        return false;
    if (!_pChanBH || !channel)
        return false;
    // The path starts empty for each channel asked about, so one query's visits do not carry over
    // to the next.
    QVManipulatorPath visited;
    return _pChanBH->isUltimatelyAffectedBy(channel, visited);
}

// --- The single-channel behaviour page ----------------------------------------------------------

QVSingleChanBHController::QVSingleChanBHController(const std::vector<QVBehavior*>& behaviors)
    : QVBehaviorInspectorController(behaviors, true)
{
}

// Gives null for an empty selection, for a behaviour that is not single-channel, for targets that
// do not match, and when a further behaviour cannot join the rows. Otherwise the rows are made
// from the first behaviour, the others are attached to them, and the chooser is added for the
// whole selection.
std::unique_ptr<QVSingleChanBHController>
QVSingleChanBHController::initWithBehaviors(const std::vector<QVBehavior*>& behaviors)
{
    if (behaviors.empty())
        return nullptr;
    auto* first = dynamic_cast<QVSingleChannelBehavior*>(behaviors.front());
    if (!first)
        return nullptr;
    // Behaviours applied to channels must be applied to the same one.
    const QVChannelBase* target = nullptr;
    for (QVBehavior* b : behaviors) {
        auto* single = dynamic_cast<QVSingleChannelBehavior*>(b);
        if (!single)
            return nullptr;
        QVChannelBase* channel = single->getChanBase();
        // A behaviour without a channel fits with any target, so it does not prevent a shared
        // page.
        if (!channel)
            continue;
        // The first channel found sets the standard. Different channel objects still match when
        // factory, ID and root ID agree: ID 3 on two objects whose roots share an ID passes, while
        // ID 3 against ID 4 ends in null.
        if (!target)
            target = channel;
        else if (channel != target && (channel->getFactory() != target->getFactory() ||
                                       channel->getID() != target->getID() ||
                                       !channel->getChannelRoot() || !target->getChannelRoot() ||
                                       channel->getChannelRoot()->getID() != target->getChannelRoot()->getID()))
            return nullptr;
    }
    std::unique_ptr<QVSingleChanBHController> page(new QVSingleChanBHController(behaviors));
    YNBuildContext* context = page->pageContext();
    page->setPageBehavior(first);
    QVChannelBase* folder = first->getRootChannel();
    QVBehaviorPtrList all(behaviors.begin(), behaviors.end());
    // Brings the hidden flags up to date for the whole selection before any row is made from the
    // folder.
    first->updateHiddenFlags(all);
    auto* rootFolder = dynamic_cast<QVChannelFolder*>(folder);
    // Fold flag 4 is cleared while the rows are made and put back straight after, so the folder's
    // saved state does not change. A folder without the flag is not touched.
    const bool collapsed = rootFolder && (rootFolder->getFoldFlags() & 4);
    if (collapsed)
        rootFolder->setFoldFlag(4, false);
    // The behaviour's rows: its channel component's, else the kit's folder.
    std::unique_ptr<QVViewController> rows = QVControllerClasses::controllerForChan(folder, context);
    // Restored before the result is checked, so a failed build also leaves the folder as it was.
    if (collapsed)
        rootFolder->setFoldFlag(4, true);
    if (!rows) {
        // The caller then gets a page without rows or chooser, not null; the log entry names the
        // channel.
        rt::Log::error("Unable to create UI for chan: " + (folder ? folder->getName().toUTF8() : std::string()) + "\n");
        return page;
    }
    // Starts at 1 because the rows already stand for the first behaviour's folder.
    for (std::size_t i = 1; i < behaviors.size(); ++i)
        if (!rows->addOrResetAssociatedChannel(behaviors[i]->getRootChannel(), true, false, true))
            return nullptr;
    auto chooser = std::make_unique<QVSingleChanApplyToCtlr>(behaviors, context);
    // Kept as a plain pointer before the chooser is moved into its labelled row, which owns it
    // from then on.
    page->_chooser = chooser.get();
    QVViewController* holder = rows.get();
    // If the rows form a folder with a group, the chooser goes into that group beside the
    // behaviour's parameters; otherwise it goes under the row itself.
    if (auto* folderRow = dynamic_cast<QVFolderGroupController*>(rows.get()); folderRow && folderRow->group())
        holder = folderRow->group();
    holder->addController(
        QVChooseChanController::labelledRow(QVLocalizedString("Object Applied To"), std::move(chooser), context), true);
    // The rows join the page with the chooser already inside, and didBuildUI is called when
    // everything is in place.
    page->addController(std::move(rows), true);
    page->didBuildUI();
    return page;
}
