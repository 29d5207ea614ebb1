#pragma once

#include <Talvex/UI/FunctionBar/QVKBSAbstractBaseTextViewController.h>

#include <functional>

/// The 2D/3D toggle of the selected text.
class QV_EXPORT QVKBSTextToggle3DViewController : public QVKBSAbstractBaseTextViewController {
public:
    explicit QVKBSTextToggle3DViewController(QVDocument* document);
    /// The button's state (on: 3D text) and title.
    bool buttonState() const { return _state; }
    const std::string& accessibilityTitle() const { return _title; }
    void toggle3d();
    /// Reads the state again, then tells stateChanged.
    void updateToCurrentDocumentState();
    /// Called after every update of the state: the view showing it sets its
    /// button from it.
    std::function<void()> stateChanged;
    void viewWillAppear() override { updateToCurrentDocumentState(); }
    void updateWithNotificationFlags(std::uint32_t flags) override;
    std::uint32_t didChangeChannelAdditionalNotificationFlags() const override;
    KWString localizedUndoString() const override;

private:
    bool _state = false;
    std::string _title;
};
