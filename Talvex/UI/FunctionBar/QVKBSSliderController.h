#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <functional>
#include <string>

/// A slider item of the function strip: its value and range, the step of its
/// accessory buttons and how it is shown. The on-screen strip draws it and
/// reports presses, drags and releases to its controller.
struct QV_EXPORT QVKBSSliderBarItem {
    double value = 0;
    double minValue = 0;
    double maxValue = 1;
    /// The alternate increment (the accessories' step when above 0).
    double altIncrementValue = 0;
    bool enabled = true;
    /// Points; −1: no width constraint.
    double width = -1;
    std::string accessibilityTitle;
    std::string minimumValueAccessoryImage;
    std::string minimumValueAccessoryDescription;
    std::string maximumValueAccessoryImage;
    std::string maximumValueAccessoryDescription;
    /// Called when the value or enabled state changes (the view redraws).
    std::function<void()> didChange;
};

/// The value logic of one slider: quantising and clamping, the accessory
/// steps, and telling the start and end of a drag from an intermediate
/// change. The delegate gets (isStarting, isDone) for every change.
class QV_EXPORT QVKBSSliderController {
public:
    using Delegate = std::function<void(QVKBSSliderBarItem* item, bool isStarting, bool isDone)>;
    QVKBSSliderController(QVKBSSliderBarItem* item = nullptr, Delegate delegate = {}, std::uint64_t decimalDigits = 0);
    ~QVKBSSliderController();

    QVKBSSliderBarItem* sliderBarItem() const { return _item; }
    void setDelegate(Delegate delegate) { _delegate = std::move(delegate); }
    /// Rounds to the decimal digits, clamps to the slider's range, sets the
    /// slider when it differs, then takes the slider's value.
    void setDoubleValue(double value);
    double doubleValue() const { return _doubleValue; }
    std::uint64_t decimalDigits() const { return _decimalDigits; }
    bool isSliding() const { return _isSliding; }
    void setIsSliding(bool sliding) { _isSliding = sliding; }

    /// A change from the slider (its value already moved): complete when
    /// not sliding, intermediate while sliding.
    void onSliderBarItem();
    /// An accessory button: −1 step for the minimum one, +1 otherwise.
    void onSliderAccessory(bool minimumAccessory);
    /// Continuous tracking (a drag): begin, end and cancel; repeats ignored.
    void onWillBeginContinuousTracking();
    void onDidEndContinuousTracking();
    void onDidCancelContinuousTracking();
    void updateDelegateIsStarting(bool isStarting, bool isDone);

private:
    QVKBSSliderBarItem* _item;
    Delegate _delegate;
    std::uint64_t _decimalDigits;
    double _decimalFactor;
    double _doubleValue = 0;
    bool _isSliding = false;
};
