#pragma once

#include <Talvex/UI/QVMaskToolOptions.h>

/// The rectangle mask tool's panel: the mask options and the mask roundness.
class QV_EXPORT QVMaskRectToolOptions : public QVMaskToolOptions {
public:
    using QVMaskToolOptions::QVMaskToolOptions;
    ~QVMaskRectToolOptions() override;

    std::string optionsNibName() const override { return "QVMaskRectToolOptions"; }
    std::string title() const override;
    std::shared_ptr<ui::View> contentView() override;
    void setRoundness(WGSlider& sender);

    std::shared_ptr<WGSlider> _pRoundnessSlider;
    std::shared_ptr<WGTextField> _pRoundnessTF;
};
