#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <Talvex/UI/QVFontController.h>

/// The font row of a text style ("TXFontController"): the core row with the
/// text pop-ups.
class TXUI_EXPORT TXFontController : public QVFontController {
public:
    using QVFontController::QVFontController;

    void createFontFamilyPopUpController(QVChannelBase* channel, YNBuildContext* context) override;
    void createTypefacePopUpController(QVChannelBase* channel, YNBuildContext* context) override;
    bool isKindOfClass(const std::string& name) const override;

    /// Registers "TXFontController" and "TXCollectionPopUpController" and
    /// names the collection channel's row.
    static void registerControllerClasses();
};
