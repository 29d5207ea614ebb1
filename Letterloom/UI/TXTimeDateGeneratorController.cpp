#include <Letterloom/UI/TXTimeDateGeneratorController.h>

#include <Letterloom/UI/QVAutoTextGeneratorController.h>

#include <paneline/YNBuildContext.h>

std::unique_ptr<QVAutoTextInspectorController> TXTimeDateGeneratorController::newGeneratorControllerWithSceneNode(QVSceneNode* node)
{
    context()->setIsRoot(true);
    return QVAutoInspectorController::makeWithNode<QVAutoTextGeneratorController>(node, delegate(), context());
}
