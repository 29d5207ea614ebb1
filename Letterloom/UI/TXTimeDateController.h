#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <paneline/QVLabeledParamController.h>

#include <runtime/NotificationCenter.h>

#include <memory>
#include <string>

class WGDatePicker;

/// The row of a time/date generator's date channel (seconds since
/// 1 January 2001, 00:00 UTC): a date picker that shows the channel's value
/// at the current time in the generator's locale and writes a chosen date
/// into the channel and every associated channel, as one edit. It follows
/// the region menu's "TXUseCurrentLocaleController::LocaleChanged" (the
/// picker takes its generator's locale again) and
/// "TXSetCurrentTimeDateController::SetCurrentTime" (it shows the value
/// again).
class TXUI_EXPORT TXTimeDateController : public QVLabeledParamController {
public:
    static const char* const kNtfySetCurrentTime;

    TXTimeDateController(QVChannelBase* channel, YNBuildContext* context);
    ~TXTimeDateController() override;
    bool isKindOfClass(const std::string& name) const override;

    WGDatePicker* datePicker() const { return _picker.get(); }
    /// The base's step, then the picker shows the value at the current time.
    void update() override;
    /// The picker's date goes into every channel the row edits.
    void setTimeDate(WGDatePicker& sender);
    /// The date (seconds since the reference date) into one channel, at the
    /// current time for that channel.
    void setTimeDateValue(double value, QVChannelBase* channel);
    void setCurrentTime() { update(); }
    /// The picker takes the generator's locale (a time/date generator's
    /// channel only).
    void setLocale();
    /// The date as the picker shows it (ISO 8601 in UTC).
    std::string displayedValue() override;
    /// A date typed as ISO 8601 ("2025-01-31T12:00:00Z"), as one edit.
    bool setValueFromString(const std::string& text) override;
    void enable() override;
    void disable() override;

protected:
    void layOutValue() override;

private:
    std::shared_ptr<WGDatePicker> _picker;
    rt::NotificationCenter::ObserverToken _localeToken = 0;
    rt::NotificationCenter::ObserverToken _timeToken = 0;
};
