/*
 * Builds the inspector rows for one link out of a list of behaviours and follows that link's
 * changes. initWithBehaviors creates the page and has buildUI fill it: choosers and settings go
 * into one group under a heading, and the last rows are picked by the link's source attribute.
 * Because that pick is made once, notify does not patch the rows but detaches the dynamic ones and
 * posts 0x80000. The page also installs itself as the picker's menu delegate and as its own
 * supervisor, and the destructor takes back both.
 */
#include "QVLinkInspectorController.h"

#include "QVLinkChanController.h"
#include "QVLinkSourceObjectController.h"
#include "detail/QVLinkPageRows.h"

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Behaviors/QVLinkBehavior.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/Document/QVDocument.h>

#include <paneline/QVChanParamControllers.h>
#include <paneline/QVFolderGroupController.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelUint32.h>

#include <widgetry/WGMenu.h>

QVLinkInspectorController::QVLinkInspectorController(const std::vector<QVBehavior*>& behaviors)
    : QVBehaviorInspectorController(behaviors, true)
{
}

QVLinkInspectorController::~QVLinkInspectorController()
{
    if (_pSrcObjectCtrl && _pSrcObjectCtrl->menuDelegate() == this)
        _pSrcObjectCtrl->setMenuDelegate(_secondSourceMenuDelegate);
    // The base part is destroyed after this body and would otherwise still hold a supervisor whose
    // overrides are already gone.
    if (supervisor() == this)
        setSupervisor(nullptr);
}

std::unique_ptr<QVLinkInspectorController>
QVLinkInspectorController::initWithBehaviors(const std::vector<QVBehavior*>& behaviors)
{
    auto* first = firstOfKind<QVLinkBehavior>(behaviors);
    // Callers get null rather than an empty page when there is no link to show.
    if (!first)
        return nullptr;
    // The constructor is protected, so std::make_unique could not call it.
    std::unique_ptr<QVLinkInspectorController> page(new QVLinkInspectorController(behaviors));
    // The page's context is read when the lambda runs, not when it is passed. The lambda captures
    // the local pointer by reference, so it must not be kept beyond this call.
    page->buildOwnRows(first, behaviors, [&] { page->buildUI(page->pageContext()); });
    return page;
}

std::unique_ptr<QVLinkInspectorController> QVLinkInspectorController::initWithBehavior(QVBehavior* behavior)
{
    return initWithBehaviors(std::vector<QVBehavior*>{behavior});
}

// The cast is made afresh on each call and can give null, which is why the callers test the result
// before using it.
QVLinkBehavior* QVLinkInspectorController::linkBH() const { return dynamic_cast<QVLinkBehavior*>(behavior()); }

QVChannelBase* QVLinkInspectorController::sourceChannel() const
{
    QVLinkBehavior* b = linkBH();
    return b ? b->getSourceChannel() : nullptr;
}

void QVLinkInspectorController::buildUI(YNBuildContext* context)
{
    QVLinkBehavior* b = linkBH();
    // The heading and the group are both made on the root channel, so without one nothing is built
    // and the chooser pointers stay null.
    if (!b || !b->getRootChannel())
        return;
    QVChannelBase* root = b->getRootChannel();
    auto heading = std::make_unique<QVLabeledParamController>(root, context);
    auto group = std::make_unique<QVViewControllerGroup>(root, context);
    group->indent();

    const qvlinkpage::ChooserRows choosers = qvlinkpage::addChooserRows(*group, b, context);
    _pSrcObjectCtrl = choosers.picker;
    _pSrcChanCtrl = choosers.source;
    _pDestChanCtrl = choosers.target;
    _secondSourceMenuDelegate = _pSrcObjectCtrl->menuDelegate();
    _pSrcObjectCtrl->setMenuDelegate(this);

    qvlinkpage::addRow(*group, b->getApplyModeChannel(), false, context);
    qvlinkpage::addRow(*group, b->getMixModeChannel(), false, context);
    qvlinkpage::addRow(*group, b->getCustomMixChannel(), true, context);
    qvlinkpage::addRow(*group, b->getEaseRangeChannel(), true, context);
    qvlinkpage::addRow(*group, b->getScaleChannel(), false, context);
    auto when = std::make_unique<QVChanEnumController>(b->getApplyLinkWhenChannel(), context);
    // Taken before the move below, which leaves the unique_ptr empty; the controller itself stays
    // at the same address.
    _pApplyLinkWhenCtrl = when.get();
    // The pop-up's row carries the channel's own label ("Link Behavior Apply
    // Link When").
    group->addController(std::move(when), true);
    qvlinkpage::addRow(*group, b->getClampChannel(), true, context);
    qvlinkpage::addRow(*group, b->getSourceFrameModeChannel(), false, context);
    qvlinkpage::addRow(*group, b->getSourceFrameChannel(), false, context);

    // The rows that depend on the source attribute.
    _dynamicChanControllers.clear();
    // Read at time zero only, so one attribute decides the rows whatever the current frame. The
    // unsigned cast turns a negative value into a huge one, which matches no case below: -1
    // becomes 4294967295 and adds no dynamic rows.
    const auto a = static_cast<std::uint32_t>(b->getSourceAttributeChannel()->getValueAsInt(kCMTimeZero));
    std::vector<QVViewController*> made;
    // Hidden channels get a row here too, since the flag is false. A channel for which the group
    // has no controller is not collected.
    auto add = [&](QVChannelBase* channel) {
        if (QVViewController* row = qvlinkpage::addRow(*group, channel, false, context))
            made.push_back(row);
    };
    // With 0 the rows come from the link's expressions; other values choose offset rows. For
    // example 8 gives X and Y, 2 gives X alone, 10 falls in 9 to 13 and gives Y alone, and 5 falls
    // in 4 to 7 and gives the edge offset. Above 13 there are none.
    if (a == 0) {
        qvlinkpage::addExpressionRows(*group, b, context, made);
    } else if (a == 1 || a == 8) {
        add(b->getSizeOffsetXChannel());
        add(b->getSizeOffsetYChannel());
    } else if (a == 2) {
        add(b->getSizeOffsetXChannel());
    } else if (a == 3 || (a >= 9 && a <= 13)) {
        add(b->getSizeOffsetYChannel());
    } else if (a >= 4 && a <= 7) {
        add(b->getEdgeOffsetChannel());
    }
    for (QVViewController* row : made)
        addDynamicChanController(row);

    // The group is handed over only once it is filled. The plain pointers kept above remain good,
    // because moving a unique_ptr does not move the object it owns.
    addController(std::make_unique<QVFolderGroupController>(std::move(heading), std::move(group), context), true);
    buildSourceChannelMenu();
    setSupervisor(this);
}

void QVLinkInspectorController::buildSourceChannelMenu()
{
    QVLinkBehavior* b = linkBH();
    if (!_pSrcChanCtrl || !b)
        return;
    if (b->getSourceObject())
        _pSrcChanCtrl->buildMenu();
    else
        _pSrcChanCtrl->buildDummyMenu();
}

void QVLinkInspectorController::addDynamicChanController(QVViewController* controller)
{
    if (controller)
        _dynamicChanControllers.push_back(controller);
}

void QVLinkInspectorController::disconnectDynamicControllers()
{
    // No null test is needed, as addDynamicChanController refuses null. The pointers do not own
    // the rows, so this must run while the rows still exist.
    for (QVViewController* row : _dynamicChanControllers)
        row->resetAssociatedChannel(nullptr);
}

void QVLinkInspectorController::notify(std::uint32_t flags)
{
    QVLinkBehavior* b = linkBH();
    QVDocument* document = b ? b->getDocument() : nullptr;
    bool rebuild = false;
    if (b && document) {
        QVNotificationManager* manager = document->getNotificationManager();
        // This test and the one after it are independent, unlike the either-or in the heads-up
        // display. Flags of 0x8080008 contain both 0x8 and 0x8000000 and so pass both, yet the
        // shared flag means a single notification is posted.
        if ((flags & (0x4 | 0x8)) && manager) {
            if (manager->wasChannelModified(b->getSourceObjectChannel()) && _pSrcChanCtrl)
                _pSrcChanCtrl->buildMenu();
            if (manager->wasChannelModified(b->getApplyLinkWhenChannel()) ||
                manager->wasChannelModified(b->getApplyModeChannel())) {
                disconnectDynamicControllers();
                rebuild = true;
            }
        }
        if ((flags & 0x8000000) || ((flags & 0x10) && !b->getSourceObject())) {
            disconnectDynamicControllers();
            rebuild = true;
        }
        // Posted after the detaching, so whoever answers it finds the dynamic rows already free of
        // their channels.
        if (rebuild)
            document->postNotification(0x80000);
    }
    // Reached for all flags, even when there is no link or document.
    QVBehaviorInspectorController::notify(flags);
}

void QVLinkInspectorController::channelChanged(QVChannelBase* channel, QVViewControllerGroup* group,
                                               const CMTime& time, std::uint32_t qualifiers)
{
    (void)channel;
    (void)group;
    (void)time;
    (void)qualifiers;
}

void QVLinkInspectorController::menuWillOpen(ui::Menu& menu)
{
    QVLinkBehavior* b = linkBH();
    // The address comparison keeps other menus from switching the highlight on. Unlike the
    // heads-up display, the page does not ask first whether the menu holds exposeable objects.
    if (b && _pSrcObjectCtrl && &menu == _pSrcObjectCtrl->menu())
        qvlinkpage::setCanvasHighlighting(b->getDocument(), true);
    if (_secondSourceMenuDelegate)
        _secondSourceMenuDelegate->menuWillOpen(menu);
}

void QVLinkInspectorController::menuWillHighlightItem(ui::Menu& menu, ui::MenuItem* item)
{
    QVLinkBehavior* b = linkBH();
    if (b && item)
        qvlinkpage::highlightObject(b->getDocument(), static_cast<std::uint32_t>(item->tag()));
    if (_secondSourceMenuDelegate)
        _secondSourceMenuDelegate->menuWillHighlightItem(menu, item);
}

void QVLinkInspectorController::menuDidClose(ui::Menu& menu)
{
    QVLinkBehavior* b = linkBH();
    if (b && _pSrcObjectCtrl && &menu == _pSrcObjectCtrl->menu())
        qvlinkpage::setCanvasHighlighting(b->getDocument(), false);
    if (_secondSourceMenuDelegate)
        _secondSourceMenuDelegate->menuDidClose(menu);
}
