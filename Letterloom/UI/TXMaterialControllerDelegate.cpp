/*
 * Walks up from a controller through its parents and yields the first object that implements the
 * delegate protocol, or null at the root.
 */
#include <Letterloom/UI/TXMaterialControllerDelegate.h>

#include <paneline/QVViewController.h>

TXMaterialControllerDelegate::~TXMaterialControllerDelegate() = default;

TXMaterialControllerDelegate* TXMaterialControllerDelegate::find(QVViewController* controller)
{
    for (QVViewController* at = controller; at; at = at->parentController())
        if (auto* found = dynamic_cast<TXMaterialControllerDelegate*>(at))
            return found;
    return nullptr;
}
