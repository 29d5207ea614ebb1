/*
 * Makes the two panes of the number generator's inspector for a scene node. Both are given this
 * controller's delegate and build context, and the context is marked as root first, so each pane
 * is made with the mark already set.
 */
#include <Letterloom/UI/TXNumberGeneratorController.h>

#include <Letterloom/UI/TXNumberGeneratorFormatController.h>
#include <Letterloom/UI/TXNumberGeneratorPaneController.h>

#include <paneline/YNBuildContext.h>

std::unique_ptr<QVAutoTextInspectorController> TXNumberGeneratorController::newGeneratorControllerWithSceneNode(QVSceneNode* node)
{
    context()->setIsRoot(true);
    return QVAutoInspectorController::makeWithNode<TXNumberGeneratorPaneController>(node, delegate(), context());
}

std::unique_ptr<QVAutoTextFormatController> TXNumberGeneratorController::newFormatControllerWithSceneNode(QVSceneNode* node)
{
    context()->setIsRoot(true);
    return QVAutoInspectorController::makeWithNode<TXNumberGeneratorFormatController>(node, delegate(), context());
}
