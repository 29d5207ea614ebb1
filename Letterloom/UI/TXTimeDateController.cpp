/*
 * Keeps a date picker and a date channel in step in both directions. A picked date runs from the
 * picker's action through setTimeDate and performEdit to setTimeDateValue, which writes one
 * channel. The way back is update, which reads the channel at the current time and hands the value
 * to the picker. Two notification observers, held by token from construction to destruction,
 * refresh the locale and the value when either is changed elsewhere.
 */
#include "TXTimeDateController.h"

#include "TXUseCurrentLocaleController.h"

#include <Letterloom/TXTimeDateGenerator.h>

#include <paneline/QVViewCtlrDelegate.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannel.h>

#include <typeset/TSLocale.h>

#include <ui/View.h>

#include <widgetry/WGDatePicker.h>

const char* const TXTimeDateController::kNtfySetCurrentTime = "TXSetCurrentTimeDateController::SetCurrentTime";

TXTimeDateController::TXTimeDateController(QVChannelBase* channel, YNBuildContext* context)
    : QVLabeledParamController(channel, context)
{
    // A null context is allowed at this point and simply means no animation indicator.
    buildRow(context, true, context && context->shouldDisplayAnimIndicator());
    _picker = std::make_shared<WGDatePicker>(valueFrame());
    _picker->setBordered(false);
    _picker->setAlignment(ui::TextAlignment::centre);
    ui::Font font;
    font.size = 11;
    _picker->setFont(font);
    _picker->setTextColor(ui::Color::white(215.0 / 255.0));
    _picker->setAction([this](WGDatePicker& sender) { setTimeDate(sender); });
    if (view())
        view()->addSubview(_picker);
    auto& centre = rt::NotificationCenter::defaultCenter();
    _localeToken = centre.addObserver(TXUseCurrentLocaleController::kNtfyLocaleChanged, nullptr,
                                      [this](const rt::Notification&) { setLocale(); });
    _timeToken = centre.addObserver(kNtfySetCurrentTime, nullptr, [this](const rt::Notification&) { setCurrentTime(); });
    // The observers report later changes only, so locale and value are filled in once here.
    setLocale();
    update();
}

TXTimeDateController::~TXTimeDateController()
{
    // Both observer callbacks capture this, so they must be removed before the object goes. The
    // picker is shared with the view and may outlive the controller, which is why its action is
    // cleared as well.
    auto& centre = rt::NotificationCenter::defaultCenter();
    centre.removeObserver(_localeToken);
    centre.removeObserver(_timeToken);
    if (_picker)
        _picker->setAction(nullptr);
}

bool TXTimeDateController::isKindOfClass(const std::string& name) const
{
    return name == "TXTimeDateController" || QVLabeledParamController::isKindOfClass(name);
}

void TXTimeDateController::layOutValue()
{
    if (_picker)
        _picker->setFrame(valueFrame());
}

void TXTimeDateController::update()
{
    QVLabeledParamController::update();
    // The cast gives null for a missing channel or one that is not a QVChannel; the picker then
    // keeps the date it has.
    auto* date = dynamic_cast<QVChannel*>(associatedChannel());
    if (_picker && date)
        _picker->setDateValue(date->getValueAsDouble(currentTime()));
}

void TXTimeDateController::setTimeDate(WGDatePicker& sender)
{
    // The date is read once, before the edit starts, so every channel the edit reaches gets the
    // same value even if the picker is refreshed meanwhile.
    const double value = sender.dateValue();
    performEdit([&](QVChannelBase* c) { setTimeDateValue(value, c); });
}

void TXTimeDateController::setTimeDateValue(double value, QVChannelBase* channel)
{
    auto* date = dynamic_cast<QVChannel*>(channel);
    if (!date)
        return;
    QVViewCtlrDelegate* d = delegate();
    // The time is asked for per channel, not once for the row. Without a delegate the value is
    // written at time zero.
    date->setValue(d ? d->currentTimeForChannel(channel) : kCMTimeZero, value, true);
}

void TXTimeDateController::setLocale()
{
    QVChannelBase* c = associatedChannel();
    auto* generator = c ? dynamic_cast<TXTimeDateGenerator*>(c->getObjectManipulator()) : nullptr;
    // With another kind of generator, or no locale to be had, the picker keeps its present locale.
    if (!generator || !_picker)
        return;
    if (TSLocaleRef locale = generator->getLocale())
        _picker->setLocaleIdentifier(locale->identifier());
}

std::string TXTimeDateController::displayedValue()
{
    auto* date = dynamic_cast<QVChannel*>(associatedChannel());
    // Read from the channel, not from the picker, so it needs no picker; without a date channel
    // the text is empty.
    return date ? WGDatePicker::isoText(date->getValueAsDouble(currentTime())) : std::string();
}

bool TXTimeDateController::setValueFromString(const std::string& text)
{
    // A missing or disabled picker refuses the text before it is parsed, and the result is false.
    return _picker && _picker->isEnabled() && _picker->setStringValue(text);
}

void TXTimeDateController::enable()
{
    QVLabeledParamController::enable();
    if (_picker)
        _picker->setEnabled(true);
}

void TXTimeDateController::disable()
{
    QVLabeledParamController::disable();
    if (_picker)
        _picker->setEnabled(false);
}
