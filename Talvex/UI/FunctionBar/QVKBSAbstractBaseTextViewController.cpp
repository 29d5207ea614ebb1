/*
 * Reports channel changes made from the function bar to the text info delegate of the node being
 * edited. The will and did calls bracket the change and take the same undo string; a null node or
 * one without a delegate is ignored.
 */
#include <Talvex/UI/FunctionBar/QVKBSAbstractBaseTextViewController.h>

#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVTextInfoDelegate.h>
#include <Talvex/UI/FunctionBar/QVKBSDocumentFunctionBarManager.h>

QVTextInfoDelegate* QVKBSAbstractBaseTextViewController::textInfoDelegate()
{
    return QVKBSDocumentFunctionBarManager::getTextInfoDelegateForCurrentlySelectedObjectInDocumentOwner(
        &documentOwnerController());
}

void QVKBSAbstractBaseTextViewController::willChangeChannel(QVSceneNode* node)
{
    QVTextInfoDelegate* delegate = node ? node->getTextInfoDelegate() : nullptr;
    if (!delegate)
        return;
    // The node is set before the notification so that the delegate already points at it during the
    // call.
    delegate->currentNode = node;
    delegate->willChangeChannel(localizedUndoString());
}

void QVKBSAbstractBaseTextViewController::didChangeChannel(QVSceneNode* node)
{
    QVTextInfoDelegate* delegate = node ? node->getTextInfoDelegate() : nullptr;
    if (!delegate)
        return;
    delegate->currentNode = node;
    delegate->didChangeChannel(localizedUndoString(), didChangeChannelAdditionalNotificationFlags());
}
