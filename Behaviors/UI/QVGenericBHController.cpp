/*
 * Builds the inspector page of a single QVGenericBehavior from the controller made for its root
 * folder, then appends a row for adding and a row for removing a property. Both factory methods
 * end in the same place: the list form accepts exactly one behaviour and passes it on, and
 * buildOwnRows receives buildUI as a callback. The folder's display flag is changed for the time
 * of the build and put back afterwards.
 */
#include "QVGenericBHController.h"

#include "QVAddChanController.h"
#include "QVRemoveChanController.h"
#include "detail/QVLinkPageRows.h"

#include <Behaviors/Parameter/QVGenericBehavior.h>

#include <Talvex/UI/QVUIComponentFamilies.h>

#include <paneline/QVChanFolderController.h>
#include <paneline/QVFolderGroupController.h>
#include <paneline/QVUIComponents.h>
#include <paneline/QVViewControllerGroup.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>

#include <runtime/Log.h>
#include <ui/View.h>

QVGenericBHController::QVGenericBHController(const std::vector<QVBehavior*>& behaviors)
    : QVBehaviorInspectorController(behaviors, true)
{
}

std::unique_ptr<QVGenericBHController>
QVGenericBHController::initWithBehaviors(const std::vector<QVBehavior*>& behaviors)
{
    if (behaviors.size() != 1)
        return nullptr;
    return initWithBehavior(behaviors.front());
}

std::unique_ptr<QVGenericBHController> QVGenericBHController::initWithBehavior(QVBehavior* behavior)
{
    auto* custom = dynamic_cast<QVGenericBehavior*>(behavior);
    if (!custom)
        return nullptr;
    const std::vector<QVBehavior*> list{behavior};
    std::unique_ptr<QVGenericBHController> page(new QVGenericBHController(list));
    page->buildOwnRows(custom, list, [&] { page->buildUI(); });
    return page;
}

void QVGenericBHController::buildUI()
{
    auto* b = dynamic_cast<QVGenericBehavior*>(behavior());
    auto* folder = b ? dynamic_cast<QVChannelFolder*>(b->getRootChannel()) : nullptr;
    if (!folder)
        return;
    const std::string name = folder->getName().toUTF8();
    auto* component = QVUIComponents::getInstance().findAlongFactoryChain<QVChannelInspectorComponent>(
        static_cast<const QVFactoryBase*>(folder));
    // A collapsed folder is built open, then closed again.
    const bool collapsed = folder->testFoldFlag(kQVFoldFlagDisplayState);
    if (collapsed)
        folder->resetFoldFlag(kQVFoldFlagDisplayState);
    // Without a component of its own the folder gets the kit's folder row,
    // as every folder of the inspector does.
    std::unique_ptr<QVUIObject> made = component ? component->create(folder, pageContext())
                                                 : std::make_unique<QVChanFolderController>(folder, pageContext());
    // The flag is put back before the error return below, so a folder for which no controller
    // could be made is still left collapsed.
    if (collapsed)
        folder->setFoldFlag(kQVFoldFlagDisplayState);
    // Until the release below, both pointers refer to one object. If the cast fails, controller is
    // null and made still destroys the object; if it succeeds, made must let go or the object
    // would be deleted twice.
    std::unique_ptr<QVViewController> controller(dynamic_cast<QVViewController*>(made.get()));
    if (!controller) {
        rt::Log::error("Unable to create UI for chan: " + name);
        return;
    }
    (void)made.release();
    QVViewControllerGroup* rows = nullptr;
    // A folder group keeps its rows in an inner group, which is tried first; otherwise the
    // controller itself must be a group. If neither holds, the folder is shown without the two
    // rows, and the add and remove choosers stay null.
    if (auto* brick = dynamic_cast<QVFolderGroupController*>(controller.get()))
        rows = brick->group();
    if (!rows)
        rows = dynamic_cast<QVViewControllerGroup*>(controller.get());
    if (rows) {
        // The two rows go below the folder's own: the folder row grows
        // with its group, or they would lie outside it, never shown.
        const double before = rows->view() ? rows->view()->frame().height() : 0;
        auto add = std::make_unique<QVAddChanController>(b, pageContext());
        _add = add.get();
        rows->addController(qvlinkpage::labelledRow("Generic Behavior Add Property", std::move(add), pageContext()),
                            true);
        auto remove = std::make_unique<QVRemoveChanController>(b, pageContext());
        _remove = remove.get();
        rows->addController(
            qvlinkpage::labelledRow("Generic Behavior Remove Property", std::move(remove), pageContext()), true);
        // Only the difference in height is passed on: a group that was 60 high and is now 104
        // reports 44 to its parent. A group without a view counts as 0 both times and reports
        // nothing.
        const double grown = (rows->view() ? rows->view()->frame().height() : 0) - before;
        if (grown != 0 && rows->parentController())
            rows->parentController()->resizedSubview(rows, grown);
    }
    addController(std::move(controller), true);
}
