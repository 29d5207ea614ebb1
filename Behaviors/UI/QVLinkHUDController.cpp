/*
 * Builds the rows that edit a link in the heads-up display and keeps them in step with the link as
 * it changes. buildUIWithObjectList picks the link; until it has found one, the other methods do
 * nothing of their own and only pass events on. buildUI lays out the rows through the qvlinkpage
 * helpers and puts this controller in front of the picker's menu delegate. From then on notify
 * decides whether the source chooser's menu is refilled or the page is asked to rebuild, and menu
 * events drive the canvas highlight.
 */
#include "QVLinkHUDController.h"

#include "QVLinkChanController.h"
#include "QVLinkSourceObjectController.h"
#include "detail/QVLinkPageRows.h"

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Behaviors/QVLinkBehavior.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/Document/QVDocument.h>

#include <paneline/QVChanParamControllers.h>
#include <paneline/QVViewCtlrRoot.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>

#include <widgetry/WGMenu.h>

QVLinkHUDController::QVLinkHUDController(const std::vector<QVObjectManipulator*>& objects)
    : QVAutoBehaviorHUDController(objects)
{
}

QVLinkHUDController::~QVLinkHUDController()
{
    // The picker holds a plain pointer to this object, so the earlier delegate goes back before
    // this one disappears. The comparison leaves alone a delegate set by someone else after
    // buildUI.
    if (_pSrcObjectCtrl && _pSrcObjectCtrl->menuDelegate() == this)
        _pSrcObjectCtrl->setMenuDelegate(_secondSourceMenuDelegate);
}

void QVLinkHUDController::buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects, QVViewCtlrRoot& root,
                                                YNBuildContext& context)
{
    _pBehavior = objects.empty() ? nullptr : dynamic_cast<QVLinkBehavior*>(objects.front());
    if (_pBehavior)
        buildUI(root, context);
}

void QVLinkHUDController::buildUI(QVViewCtlrRoot& root, YNBuildContext& context)
{
    QVLinkBehavior* b = _pBehavior;
    if (!b)
        return;
    const qvlinkpage::ChooserRows choosers = qvlinkpage::addChooserRows(root, b, &context);
    _pSrcObjectCtrl = choosers.picker;
    _pSrcChanCtrl = choosers.source;
    _pDestChanCtrl = choosers.target;
    // Read before it is replaced: in the other order the saved delegate would be this object, and
    // each menu event would call itself without end.
    _secondSourceMenuDelegate = _pSrcObjectCtrl->menuDelegate();
    _pSrcObjectCtrl->setMenuDelegate(this);

    qvlinkpage::addRow(root, b->getApplyModeChannel(), false, &context);
    qvlinkpage::addRow(root, b->getMixModeChannel(), false, &context);
    // Passing true leaves the row out when its channel is hidden at this moment. Nothing adds it
    // later, so showing it takes another build.
    qvlinkpage::addRow(root, b->getCustomMixChannel(), true, &context);
    qvlinkpage::addRow(root, b->getEaseRangeChannel(), true, &context);
    qvlinkpage::addRow(root, b->getScaleChannel(), false, &context);
    auto when = std::make_unique<QVChanEnumController>(b->getApplyLinkWhenChannel(), &context);
    _pApplyLinkWhenCtrl = when.get();
    // The pop-up's row carries the channel's own label ("Link Behavior Apply
    // Link When").
    root.addController(std::move(when), true);
    qvlinkpage::addRow(root, b->getClampChannel(), true, &context);
    _dynamicChanControllers.clear();
    std::vector<QVViewController*> made;
    qvlinkpage::addExpressionRows(root, b, &context, made);
    for (QVViewController* row : made)
        addDynamicChanController(row);
    buildSourceChannelMenu();
    // Taken once the rows exist, so the first check compares against the link they were built for.
    _lastChannelHash = b->getChannelHash();
}

void QVLinkHUDController::addDynamicChanController(QVViewController* controller)
{
    if (controller)
        _dynamicChanControllers.push_back(controller);
}

void QVLinkHUDController::validateDynamicControllers()
{
    if (!_pBehavior)
        return;
    const KWHash128 now = _pBehavior->getChannelHash();
    if (now == _lastChannelHash)
        return;
    // The rows stay in the list, detached, until the next buildUI clears it.
    for (QVViewController* row : _dynamicChanControllers)
        row->resetAssociatedChannel(nullptr);
    _lastChannelHash = now;
}

void QVLinkHUDController::buildSourceChannelMenu()
{
    if (!_pSrcChanCtrl || !_pBehavior)
        return;
    if (_pBehavior->getSourceObject())
        _pSrcChanCtrl->buildMenu();
    else
        _pSrcChanCtrl->buildDummyMenu();
}

void QVLinkHUDController::notify(std::uint32_t flags)
{
    QVLinkBehavior* b = _pBehavior;
    QVDocument* document = b ? b->getDocument() : nullptr;
    if (b && document) {
        QVNotificationManager* manager = document->getNotificationManager();
        // These flags win over the channel checks below. With no source object, 0x14 takes this
        // branch for its 0x10 bit and its 0x4 bit is not looked at; with a source object, the same
        // 0x14 goes on to the channel checks.
        if ((flags & (0x8000000 | 0x20)) || ((flags & 0x10) && !b->getSourceObject())) {
            validateDynamicControllers();
            document->postNotification(0x80000);
        } else if ((flags & (0x4 | 0x8)) && manager) {
            if (manager->wasChannelModified(b->getSourceObjectChannel()) && _pSrcChanCtrl)
                _pSrcChanCtrl->buildMenu();
            if (manager->wasChannelModified(b->getApplyLinkWhenChannel()) ||
                manager->wasChannelModified(b->getApplyModeChannel())) {
                // Rows are detached only if the hash moved, but the notification is posted either
                // way.
                validateDynamicControllers();
                document->postNotification(0x80000);
            }
        }
    }
    QVAutoBehaviorHUDController::notify(flags);
}

void QVLinkHUDController::menuWillOpen(ui::Menu& menu)
{
    if (_pBehavior && _pSrcObjectCtrl && &menu == _pSrcObjectCtrl->menu() &&
        _pSrcObjectCtrl->menuContainsExposeableObjects())
        qvlinkpage::setCanvasHighlighting(_pBehavior->getDocument(), true);
    if (_secondSourceMenuDelegate)
        _secondSourceMenuDelegate->menuWillOpen(menu);
}

void QVLinkHUDController::menuWillHighlightItem(ui::Menu& menu, ui::MenuItem* item)
{
    // The item's tag is used as the object's ID. The menu is not compared here, so items of
    // submenus count too; a null item changes no highlight but is still passed on.
    if (_pBehavior && item)
        qvlinkpage::highlightObject(_pBehavior->getDocument(), static_cast<std::uint32_t>(item->tag()));
    if (_secondSourceMenuDelegate)
        _secondSourceMenuDelegate->menuWillHighlightItem(menu, item);
}

void QVLinkHUDController::menuDidClose(ui::Menu& menu)
{
    if (_pBehavior && _pSrcObjectCtrl && &menu == _pSrcObjectCtrl->menu())
        qvlinkpage::setCanvasHighlighting(_pBehavior->getDocument(), false);
    if (_secondSourceMenuDelegate)
        _secondSourceMenuDelegate->menuDidClose(menu);
}
