#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <Talvex/UI/QVTypefacePopUpController.h>

/// The text framework's typeface pop-up: the typefaces of the style's
/// family; a choice sets the style's font to that typeface by its font ID.
class TXUI_EXPORT TXTypefacePopUpController : public QVTypefacePopUpController {
public:
    using QVTypefacePopUpController::QVTypefacePopUpController;

    std::string nibName() const override { return "TXTypefacePopUp"; }
    QVFontCollection* getCurrentCollection() override;
    /// The style's family; without one the family of the text catalogue's
    /// default face; null without a channel.
    QVFontFamily* getCurrentFamily() override;
    void setChannel(QVChannelBase* channel, int value, const CMTime& time) override;
    void _saveDefaultFont(int position) override;
    void setChannelValue(WGPopUpButton* sender) override;
    void menuWillOpen(ui::Menu& menu) override;
    void menuDidClose(ui::Menu& menu) override;
    void setupNotifications() override;
    void removeNotifications() override;
    bool isKindOfClass(const std::string& name) const override;

protected:
    bool loadNib() override;
};
