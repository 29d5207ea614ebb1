/*
 * Extends the shape tool options with a roundness slider and text field, shared outlets that the
 * methods test for null before use, and names the nib that describes them.
 */
#pragma once

#include <Talvex/UI/QVShapeToolOptions.h>

/// The rectangle tool's panel: the shape options and the roundness.
class QV_EXPORT QVRectToolOptions : public QVShapeToolOptions {
public:
    using QVShapeToolOptions::QVShapeToolOptions;
    ~QVRectToolOptions() override;

    std::string optionsNibName() const override { return "QVRectToolOptions"; }
    std::string title() const override;
    std::shared_ptr<ui::View> contentView() override;
    void setRoundness(WGSlider& sender);

    std::shared_ptr<WGSlider> _pRoundnessSlider;
    std::shared_ptr<WGTextField> _pRoundnessTF;
};
