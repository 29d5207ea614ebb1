/*
 * Makes the rows and canvas effects shared by the link's heads-up display and its inspector page.
 * The row functions put controllers into the caller's group and hand back plain pointers for later
 * use, while ownership stays with the group. The highlighting functions look up the document's
 * viewers on each call, so no state is kept here between calls.
 */
#include "detail/QVLinkPageRows.h"

#include "QVLinkChanController.h"
#include "QVLinkSourceObjectController.h"

#include <Behaviors/Tracking/UI/detail/QVTrackerPageRows.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVLinkBehavior.h>
#include <Talvex/Behaviors/QVLinkChannelExpression.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVChooseChanController.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/QVObjectHighlightOverlay.h>

#include <paneline/QVChanParamControllers.h>
#include <paneline/QVViewControllerGroup.h>
#include <paramlink/QVChannelDouble.h>

namespace qvlinkpage {

namespace {

std::vector<QVGLViewer*> linkPageViewers(QVDocument* document)
{
    // A missing document, window, controller or canvas gives an empty list, so the callers' loops
    // simply do not run. Only the first controller's main canvas is used.
    QVObjCDocument* window = document ? document->getObjCDocument() : nullptr;
    if (!window)
        return {};
    const auto controllers = QVProjectWindowController::controllersOfDocument(window);
    QVCanvasModule* canvas = controllers.empty() ? nullptr : controllers.front()->mainCanvasModule();
    return canvas ? canvas->viewers() : std::vector<QVGLViewer*>{};
}

} // namespace

std::unique_ptr<QVViewController> labelledRow(const char* key, std::unique_ptr<QVViewController> control,
                                                  YNBuildContext* context)
{
    // A chooser lays its label out beside it, as the inspector's other rows.
    if (auto* chooser = dynamic_cast<QVChooseChanController*>(control.get())) {
        // Both pointers name the same object, so the first owner must let go before the second
        // takes over; otherwise it would be deleted twice.
        control.release();
        return QVChooseChanController::labelledRow(QVLocalizedString(KWString(key)),
                                                   std::unique_ptr<QVChooseChanController>(chooser), context);
    }
    return qvtrackerpage::labelledRow(key, std::move(control), context);
}

ChooserRows addChooserRows(QVViewControllerGroup& group, QVLinkBehavior* b, YNBuildContext* context)
{
    // The link is used without a test, so callers must pass a non-null one.
    ChooserRows rows;
    auto picker = std::make_unique<QVLinkSourceObjectController>(b->getSourceObjectChannel(), b, context);
    picker->allowSelfReference(true);
    rows.picker = picker.get();
    group.addController(labelledRow("Link Behavior Source Object", std::move(picker), context), true);
    // False makes the source chooser, which starts with its title item only; callers fill it
    // afterwards through buildSourceChannelMenu. The target chooser below builds its full menu at
    // once.
    auto source = std::make_unique<QVLinkChanController>(b, false, context);
    rows.source = source.get();
    group.addController(labelledRow("Link Behavior Source Parameter", std::move(source), context), true);
    auto target = std::make_unique<QVLinkChanController>(b, true, context);
    rows.target = target.get();
    group.addController(labelledRow("Object Applied To", std::move(target), context), true);
    return rows;
}

QVViewController* addRow(QVViewControllerGroup& group, QVChannelBase* channel, bool unlessHidden,
                         YNBuildContext* context)
{
    // Any one of the hidden bits is enough to skip the row, but only when unlessHidden is set.
    if (!channel || (unlessHidden && (channel->getFlags() & kHiddenFlags)))
        return nullptr;
    group.augmentUIWithChan(channel, context);
    // The row is looked up by its channel after being added, and the result may be null, so
    // callers test it.
    return group.getControllerForChan(channel);
}

void addExpressionRows(QVViewControllerGroup& group, QVLinkBehavior* b, YNBuildContext* context,
                       std::vector<QVViewController*>& rows)
{
    for (const auto& [id, expression] : b->getExpressions())
        if (expression) {
            // A fresh list for each expression keeps the parameters of earlier ones from being
            // added again.
            std::vector<QVChannelDouble*> parameters;
            expression->getParamChannels(parameters);
            for (QVChannelDouble* parameter : parameters)
                if (QVViewController* row = addRow(group, parameter, true, context))
                    rows.push_back(row);
        }
}

void setCanvasHighlighting(QVDocument* document, bool on)
{
    for (QVGLViewer* viewer : linkPageViewers(document)) {
        if (on)
            viewer->enableObjectHighlight();
        else
            viewer->disableObjectHighlight();
    }
}

void highlightObject(QVDocument* document, std::uint32_t objectID)
{
    // An ID of 0 names no object and leaves the present highlight as it was.
    if (objectID == 0)
        return;
    // The cast gives null for a missing overlay or one of another kind, and that viewer is passed
    // over.
    for (QVGLViewer* viewer : linkPageViewers(document))
        if (auto* overlay = dynamic_cast<QVObjectHighlightOverlay*>(viewer->getObjectHighlightOverlay()))
            overlay->highlightObjectWithID(objectID, true);
}

} // namespace qvlinkpage
