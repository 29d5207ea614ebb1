/*
 * Makes the two panes of the inspector for a given node, passing on the inspector's own delegate
 * and build context.
 */
#include <Letterloom/UI/TXTimeDateGeneratorController.h>

#include <Letterloom/UI/TXTimeDateGeneratorFormatController.h>
#include <Letterloom/UI/TXTimeDateGeneratorPaneController.h>

#include <paneline/YNBuildContext.h>

std::unique_ptr<QVAutoTextInspectorController> TXTimeDateGeneratorController::newGeneratorControllerWithSceneNode(QVSceneNode* node)
{
    // Set before the pane is made, since the pane receives this same context. The context must not
    // be null.
    context()->setIsRoot(true);
    return QVAutoInspectorController::makeWithNode<TXTimeDateGeneratorPaneController>(node, delegate(), context());
}

std::unique_ptr<QVAutoTextFormatController> TXTimeDateGeneratorController::newFormatControllerWithSceneNode(QVSceneNode* node)
{
    context()->setIsRoot(true);
    return QVAutoInspectorController::makeWithNode<TXTimeDateGeneratorFormatController>(node, delegate(), context());
}
