/*
 * Declares the kerning variant of the base slider controller. The public overrides describe the
 * slider and its range, while the protected ones move the value to and from a text delegate and
 * forward change notices.
 */
#pragma once

#include <Talvex/UI/FunctionBar/QVKBSSliderBarItemBaseController.h>

/// The kerning slider (−100 … 100).
class QV_EXPORT QVKBSKerningSliderBarItemController final : public QVKBSSliderBarItemBaseController {
public:
    QVKBSKerningSliderBarItemController(std::string shortIdentifier, QVDocument* document, QVKBSSliderBarItem* item);
    void updateWithNotificationFlags(std::uint32_t flags) override;
    KWString localizedUndoString() const override;
    double sliderWidth() const override;
    double sliderMinValue() const override { return -100; }
    double sliderMaxValue() const override { return 100; }
    std::string sliderAccessibilityTitle() const override;
    std::pair<std::string, std::string> sliderMinimumValueAccessory() const override;
    std::pair<std::string, std::string> sliderMaximumValueAccessory() const override;

protected:
    // `enabled` is an output: it turns false, with a value of 0, when there is no delegate or
    // kerning cannot be applied.
    double valueFromDelegate(QVTextInfoDelegate* delegate, bool& enabled) const override;
    void applyValueToDelegate(QVTextInfoDelegate& delegate, double value) override;
    void willChangeWithDelegate(QVTextInfoDelegate& delegate, const KWString& undo) override;
    void didChangeWithDelegate(QVTextInfoDelegate& delegate, const KWString& undo, std::uint32_t flags) override;
    // Returned by reference so that the caller can store a new time through it.
    double& lastUpdateTime() override;
};
