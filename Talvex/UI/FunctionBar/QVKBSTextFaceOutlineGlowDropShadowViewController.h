#pragma once

#include <Talvex/UI/FunctionBar/QVKBSTextAppearanceViewController.h>

/// The face, outline, glow and drop-shadow row of the appearance panel (a
/// view of its own; the logic is the appearance controller's).
class QV_EXPORT QVKBSTextFaceOutlineGlowDropShadowViewController : public QVKBSTextAppearanceViewController {
public:
    using QVKBSTextAppearanceViewController::QVKBSTextAppearanceViewController;
};
