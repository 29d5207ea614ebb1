/*
 * Keeps a controller in step with its document: the owner's flag words reach the virtual update
 * hook through a delegate that the destructor takes off again, and commands go out through the
 * item factory.
 */
#include <Talvex/UI/FunctionBar/QVKBSAbstractBaseViewController.h>

#include <Talvex/UI/FunctionBar/QVKBSItemFactory.h>

QVKBSAbstractBaseViewController::QVKBSAbstractBaseViewController(QVDocument* document) : _owner(document)
{
    _owner.setDelegate([this](std::uint32_t flags) { updateWithNotificationFlags(flags); });
}

QVKBSAbstractBaseViewController::~QVKBSAbstractBaseViewController() { _owner.setDelegate({}); }

void QVKBSAbstractBaseViewController::dismiss()
{
    if (popoverDismiss)
        popoverDismiss();
}

bool QVKBSAbstractBaseViewController::callSelectorWithShortIdentifier(const std::string& shortIdentifier)
{
    return QVKBSItemFactory::callSelectorWithShortIdentifier(shortIdentifier);
}
