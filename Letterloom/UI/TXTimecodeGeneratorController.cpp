/*
 * Makes the two panes of a timecode generator's inspector on the inspector's own delegate and
 * build context.
 */
#include <Letterloom/UI/TXTimecodeGeneratorController.h>

#include <Letterloom/UI/TXTimecodeGeneratorFormatController.h>
#include <Letterloom/UI/TXTimecodeGeneratorPaneController.h>

#include <paneline/YNBuildContext.h>

std::unique_ptr<QVAutoTextInspectorController> TXTimecodeGeneratorController::newGeneratorControllerWithSceneNode(QVSceneNode* node)
{
    // The context is shared with the pane made on the next line, so root is set first, and it
    // stays set afterwards.
    context()->setIsRoot(true);
    return QVAutoInspectorController::makeWithNode<TXTimecodeGeneratorPaneController>(node, delegate(), context());
}

std::unique_ptr<QVAutoTextFormatController> TXTimecodeGeneratorController::newFormatControllerWithSceneNode(QVSceneNode* node)
{
    context()->setIsRoot(true);
    return QVAutoInspectorController::makeWithNode<TXTimecodeGeneratorFormatController>(node, delegate(), context());
}
