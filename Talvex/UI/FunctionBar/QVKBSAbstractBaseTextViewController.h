#pragma once

#include <Talvex/UI/FunctionBar/QVKBSAbstractBaseViewController.h>

class QVTextInfoDelegate;

/// The base of the text items' controllers: every change is wrapped in the
/// text-info delegate's will/did pair, one undo step each.
class QV_EXPORT QVKBSAbstractBaseTextViewController : public QVKBSAbstractBaseViewController {
public:
    using QVKBSAbstractBaseViewController::QVKBSAbstractBaseViewController;
    /// The delegate of the object being worked on, or null.
    QVTextInfoDelegate* textInfoDelegate();
    void willChangeChannel(QVSceneNode* node) override;
    void didChangeChannel(QVSceneNode* node) override;
};
