/*
 * Readies a text layer for an inspector edit just before the channel changes. The override runs
 * the base step, starts a capture and aborts rendering in the channel's scene. If this layer has a
 * selection and the text tool is current, it then splits the style runs of every listed text layer
 * at the selection edges and makes the collected styles the targets of the edit.
 */
#include <Letterloom/UI/TXInputController.h>

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/Viewer/Tools/QVTool.h>

#include <paramlink/QVChannelBase.h>

void TXInputController::aboutToChangeChannel(QVChannelBase* channel)
{
    QVViewCtlrRoot::aboutToChangeChannel(channel);
    if (!channel)
        return;
    QVChannelBase* own = this->channel();
    QVObjectManipulator* ownObject = own ? own->getObjectManipulator() : nullptr;
    startCapture(channel, ownObject ? dynamic_cast<QVScene*>(ownObject->getScene()) : nullptr);
    if (QVObjectManipulator* object = channel->getObjectManipulator()) {
        object->dirty();
        auto* scene = dynamic_cast<QVScene*>(object->getScene());
        if (scene && scene->getRenderManager())
            scene->getRenderManager()->abort(true);
    }
    TXTextLayout* layer = text();
    if (!layer || layer->getSelectionRange().empty())
        return;
    // With no document or no open window the tool check is skipped and the split goes ahead. Once
    // a window exists, a missing canvas or tool ends the method just as another tool does.
    if (QVDocument* doc = document(); doc && doc->getObjCDocument()) {
        const auto windows = QVProjectWindowController::controllersOfDocument(doc->getObjCDocument());
        if (!windows.empty()) {
            QVCanvasModule* canvas = windows.front()->mainCanvasModule();
            const QVTool* tool = canvas ? canvas->getCurrentTool() : nullptr;
            if (!tool || tool->getClassID() != kTextToolClassID)
                return;
        }
    }
    // Every selected layer's selected characters get styles of their own,
    // and the edit goes on to reach all of them (not only this layer's).
    std::vector<std::shared_ptr<TXTextStyle>> styles;
    for (QVSceneNode* node : textList()) {
        auto* each = dynamic_cast<TXTextLayout*>(node);
        if (!each)
            continue;
        const TXSelectionRange& selection = each->getSelectionRange();
        // KWRange takes a start and a length, so a selection from 3 to 7 becomes {3, 4}. A bare
        // caret gives length 0: nothing is split, yet getStylesInRange is still asked.
        const KWRange range{selection.min(), selection.max() - selection.min()};
        if (range.length > 0)
            each->splitStyleRunsInRange(range);
        each->getStylesInRange(styles, range);
    }
    setAssociatedStyles(styles, false);
    postTextSelection(this);
}
