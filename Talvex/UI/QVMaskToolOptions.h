#pragma once

#include <Talvex/UI/QVHUDController.h>

#include <memory>
#include <string>

class WGPopUpButton;
class WGSlider;
class WGTextField;

namespace ui {
class View;
}

/// The options panel of the mask tools: the blend mode, the feather and the
/// mask colour of new masks, each a preference.
class QV_EXPORT QVMaskToolOptions : public QVToolOptionsHUDCtlr {
public:
    explicit QVMaskToolOptions(void* tool = nullptr);
    ~QVMaskToolOptions() override;

    virtual std::string optionsNibName() const { return "QVMaskToolOptions"; }
    std::shared_ptr<ui::View> contentView() override;

    void setFeather(WGSlider& sender);
    void setBlendMode(WGPopUpButton& sender);
    void setMaskColor(WGPopUpButton& sender);

    std::shared_ptr<ui::View> _pOptionsView;
    std::shared_ptr<WGPopUpButton> _pBlendModePopUp;
    std::shared_ptr<WGSlider> _pFeatherSlider;
    std::shared_ptr<WGTextField> _pFeatherTF;
    /// The eight mask colours in index order.
    std::shared_ptr<WGPopUpButton> _pMaskColorPopUp;
};
