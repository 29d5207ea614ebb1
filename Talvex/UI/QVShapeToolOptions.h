#pragma once

#include <Talvex/UI/QVHUDController.h>

#include <memory>
#include <string>

class WGButton;
class WGColorWell;
class WGSlider;
class WGTextField;

namespace ui {
class View;
}

/// The options panel of the shape tools: the fill and outline switches,
/// their colours and the outline width. Every control writes a preference
/// from which the next shape takes its style; the panel never touches an
/// existing shape. Its view comes from the interface file optionsNibName
/// names, loaded on the first contentView; the controls are refreshed from
/// the preferences at every contentView.
class QV_EXPORT QVShapeToolOptions : public QVToolOptionsHUDCtlr {
public:
    explicit QVShapeToolOptions(void* tool = nullptr);
    ~QVShapeToolOptions() override;

    virtual std::string optionsNibName() const { return "QVShapeToolOptions"; }
    std::shared_ptr<ui::View> contentView() override;

    void toggleFill(WGButton& sender);
    void setFillColor(WGColorWell& sender);
    void toggleOutline(WGButton& sender);
    void setOutlineColor(WGColorWell& sender);
    void setOutlineWidth(WGSlider& sender);

    /// Widths and feathers are whole numbers: the integer part of
    /// floor(x + 0.5 + 0.0000001).
    static double roundWidth(double value);

    // Outlets, set by the interface file's builder.
    std::shared_ptr<ui::View> _pOptionsView;
    std::shared_ptr<WGButton> _pFillButton;
    std::shared_ptr<WGButton> _pOutlineButton;
    std::shared_ptr<WGColorWell> _pFillColorWell;
    std::shared_ptr<WGColorWell> _pOutlineColorWell;
    std::shared_ptr<WGSlider> _pOutlineWidthSlider;
    std::shared_ptr<WGTextField> _pOutlineWidthTF;
};
