/*
 * Supplies the two panes that differ for text read from a file, each made by makeWithNode from the
 * node, the delegate and the inspector's own context. Both methods mark that context as root
 * first, because the pane receives it during creation.
 */
#include <Letterloom/UI/TXTextFromFileGeneratorController.h>

#include <Letterloom/UI/TXTextFromFileGeneratorFormatController.h>
#include <Letterloom/UI/TXTextFromFileGeneratorPaneController.h>

#include <paneline/YNBuildContext.h>

std::unique_ptr<QVAutoTextFormatController>
TXTextFromFileGeneratorController::newFormatControllerWithSceneNode(QVSceneNode* node)
{
    context()->setIsRoot(true);
    return QVAutoInspectorController::makeWithNode<TXTextFromFileGeneratorFormatController>(node, delegate(), context());
}

std::unique_ptr<QVAutoTextInspectorController>
TXTextFromFileGeneratorController::newGeneratorControllerWithSceneNode(QVSceneNode* node)
{
    context()->setIsRoot(true);
    return QVAutoInspectorController::makeWithNode<TXTextFromFileGeneratorPaneController>(node, delegate(), context());
}
