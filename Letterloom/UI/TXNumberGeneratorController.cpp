#include <Letterloom/UI/TXNumberGeneratorController.h>

#include <Letterloom/UI/QVAutoTextGeneratorController.h>

#include <paneline/YNBuildContext.h>

std::unique_ptr<QVAutoTextInspectorController> TXNumberGeneratorController::newGeneratorControllerWithSceneNode(QVSceneNode* node)
{
    context()->setIsRoot(true);
    return QVAutoInspectorController::makeWithNode<QVAutoTextGeneratorController>(node, delegate(), context());
}
