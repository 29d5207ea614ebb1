#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <paneline/QVViewController.h>

#include <memory>
#include <string>

class QVChannelEnum;
class TXTextLayout;
class WGPopUpButton;

/// The pop-up of a text style's font collection ("Text Format Collection"):
/// one item per collection of the text catalogue. Choosing one sets the
/// channel (and the associated ones), posts kNtfyFontCollectionChanged so
/// the family and typeface pop-ups rebuild, and logs the use. In a HUD it
/// has no pop-up of its own.
class TXUI_EXPORT TXCollectionPopUpController : public QVViewController {
public:
    TXCollectionPopUpController(QVChannelBase* channel, YNBuildContext* context);
    ~TXCollectionPopUpController() override;

    WGPopUpButton* popUpButton() const { return _popUpButton.get(); }
    void setPopUpButton(std::shared_ptr<WGPopUpButton> button) { _popUpButton = std::move(button); }
    /// Fills the menu and selects p (clamped to the last, and then written).
    void updatePopUpMenu(int position);
    void update() override;
    void enable() override;
    void disable() override;
    void setChannelValue(WGPopUpButton* sender);
    bool isKindOfClass(const std::string& name) const override;

private:
    std::shared_ptr<WGPopUpButton> _popUpButton;
    TXTextLayout* _text = nullptr;
    QVChannelEnum* _collectionChan = nullptr;
};
