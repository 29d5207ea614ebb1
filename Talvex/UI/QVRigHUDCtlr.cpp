/*
 * Fills a rig's HUD with a row for each widget among the rig's descendants. Building records the
 * rig and the context; a later notification with the rebuild flag empties the root and appends the
 * rows again from those two pointers.
 */
#include <Talvex/UI/QVRigHUDCtlr.h>

#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/UI/QVRigWidgetInspectorCtlr.h>

#include <paneline/QVViewCtlrRoot.h>

#include <algorithm>

namespace {

/// Widgets came or went, or edit mode ended.
constexpr std::uint32_t kRigHUDRebuildFlag = 0x80000;

} // namespace

void QVRigHUDCtlr::buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects, QVViewCtlrRoot& root,
                                         YNBuildContext& context)
{
    if (objects.empty())
        return;
    // An object that is not a rig gives null here, and appendWidgetRows then adds nothing.
    _pRig = dynamic_cast<QVRig*>(objects.front());
    _pContext = &context;
    appendWidgetRows(root);
}

void QVRigHUDCtlr::appendWidgetRows(QVViewCtlrRoot& root)
{
    if (!_pRig || !_pContext)
        return;
    for (auto it = _pRig->begin_descendants(); it != _pRig->end_descendants(); ++it)
        if (auto* widget = dynamic_cast<QVRigWidget*>(*it))
            root.addController(QVRigWidgetInspectorCtlr::initHUDWithWidget(widget, _pContext), true);
}

void QVRigHUDCtlr::notify(std::uint32_t flags)
{
    QVAutoHUDController::notify(flags);
    QVViewCtlrRoot* root = viewController();
    if (!(flags & kRigHUDRebuildFlag) || !root || !representedObjectsExist())
        return;
    willUpdateHideShowState();
    // Taking from the back until none is left needs no iterator into the shrinking list.
    while (!root->controllers().empty())
        root->removeController(root->controllers().back().get());
    // Rows come before the measuring below, because the suggested widths depend on them.
    appendWidgetRows(*root);
    // Each column is as wide as its widest row asks, the default at least.
    const double label = std::max(root->suggestedMinLabelWidth(), defaultLabelWidth());
    const double param = std::max(root->suggestedMinParamWidth(), defaultParamWidth());
    root->resizeColumnsLabelWidth(label, param);
    root->restack();
    root->update();
    root->updateEnableState();
    didUpdateHideShowState();
}
