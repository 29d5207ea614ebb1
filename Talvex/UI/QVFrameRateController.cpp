/*
 * Builds and runs rows that edit one number through a preset pop-up and a text field. The nib
 * builders make the views and fill the outlets, then the base constructor adds the label and wires
 * both controls to virtual methods. A choice or typed number passes through setPreset(),
 * setCustom() or setFromFile() to the channel or its footage, while update() brings the stored
 * value back to both controls. The order of the preset list ties it all together, since a pop-up
 * index is also an index into that list.
 */
#include <Talvex/UI/QVFrameRateController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVFootage.h>

#include <ui/TextStyle.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBase.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>
#include <widgetry/WGTextField.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWString.h>
#include <runtime/Log.h>
#include <ui/Menu.h>
#include <ui/NibRegistry.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr double kPresetMinWidth = 150;

std::string presetNumber(double v)
{
    // Six significant digits without trailing zeros: 30 gives "30" and 0.909090909090909 gives
    // "0.909091". The titles are for display; a choice is looked up in the preset list by index,
    // so this rounding never reaches the stored value.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

std::vector<double> presetValuesOf(std::initializer_list<const char*> strings)
{
    std::vector<double> values;
    for (const char* s : strings)
        values.push_back(std::strtod(s, nullptr));
    return values;
}

/// The row: the pop-up in the value column, the field after it. Items: the
/// presets, then `filler` items up to the custom item, the custom item and,
/// with `fromFile`, the from-file item.
void buildPresetNib(QVPresetValueController& owner, int fillers, bool fromFile)
{
    const double width = YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth;
    owner._pNibView = std::make_shared<ui::View>(ui::Rect(0, 0, width, 22));
    owner._pPopUp = std::make_shared<WGPopUpButton>(ui::Rect(YNBuildContext::kLabelWidth, 2, 100, 18));
    owner._pTF = std::make_shared<WGTextField>(ui::Rect(YNBuildContext::kLabelWidth + 104, 2, 60, 18));
    // A menu, so that a press lists the presets to choose from.
    auto menu = std::make_shared<ui::Menu>();
    for (double preset : owner.presets())
        menu->addItem(presetNumber(preset), "");
    // Fillers keep the custom item at the index the constructor was given. The items made here and
    // the customIndex and fromFileIndex passed by each subclass must change together.
    for (int i = 0; i < fillers; ++i)
        menu->addItem("-", "");
    menu->addItem(QVLocalizedUTF8("Preset Pop-Up Custom"), "");
    if (fromFile)
        menu->addItem(QVLocalizedUTF8("Preset Pop-Up From File"), "");
    owner._pPopUp->setMenu(std::move(menu));
    owner._pNibView->addSubview(owner._pPopUp);
    owner._pNibView->addSubview(owner._pTF);
}

} // namespace

void QVRegisterPresetValueNibs()
{
    // The four names are registered together, so finding the first one is enough to make a
    // repeated call do nothing.
    if (ui::NibRegistry::contains("FrameRate"))
        return;
    ui::NibRegistry::registerBuilder<QVPresetValueController>(
        "FrameRate", [](QVPresetValueController& o) { buildPresetNib(o, 0, true); });
    // Ten presets take indexes 0 to 9 and the one filler takes 10, which puts the custom item at
    // 11 as QVPixelAspectController expects.
    ui::NibRegistry::registerBuilder<QVPresetValueController>(
        "PixelAspect", [](QVPresetValueController& o) { buildPresetNib(o, 1, false); });
    ui::NibRegistry::registerBuilder<QVPresetValueController>(
        "PixelAspectFootage", [](QVPresetValueController& o) { buildPresetNib(o, 0, true); });
    ui::NibRegistry::registerBuilder<QVPresetValueController>(
        "QVChanGammaFootageController", [](QVPresetValueController& o) { buildPresetNib(o, 0, true); });
}

// ---- the family -----------------------------------------------------------------------------

QVPresetValueController::QVPresetValueController(QVChannelBase* channel, YNBuildContext* context, const char* nib,
                                                 const std::vector<double>& presets, double tolerance,
                                                 int customIndex, int fromFileIndex)
    : QVViewController(channel, context), _presets(&presets), _tolerance(tolerance), _customIndex(customIndex),
      _fromFileIndex(fromFileIndex)
{
    QVRegisterPresetValueNibs();
    // Loading runs the builder, which reads presets(), so _presets has to be set before this
    // point. On failure the row gets no label, view or actions, which is why later methods check
    // the outlets before using them.
    if (!ui::NibRegistry::load(nib, static_cast<QVPresetValueController&>(*this)) || !_pPopUp || !_pTF) {
        rt::Log::error("Unable to load nib");
        return;
    }
    // The nib leaves the label column to the row: the channel's label.
    addController(std::make_unique<QVChanLabelController>(channel, context), false);
    if (ui::View* label = controllers().back()->view()) {
        label->setFrame(ui::Rect(0, 0, YNBuildContext::kLabelWidth, _pNibView->frame().height()));
        _pNibView->addSubview(controllers().back()->sharedView());
    }
    setView(_pNibView);
    encloseViewInBox();
    setMinWidth(kPresetMinWidth);
    // The actions run after construction, so the virtual calls they lead to reach the overrides of
    // the finished subclass.
    _pPopUp->setAction([this](WGPopUpButton& popUp) { popUpChose(popUp.indexOfSelectedItem()); });
    _pTF->setAction([this](WGTextField&) { setCustom(); });
}

QVPresetValueController::~QVPresetValueController() = default;

QVFootage* QVPresetValueController::footage() const
{
    // Null when there is no channel or when its owner is not footage; the from-file and frame rate
    // paths stop there.
    QVChannelBase* channel = associatedChannel();
    return channel ? dynamic_cast<QVFootage*>(channel->getObjectManipulator()) : nullptr;
}

double QVPresetValueController::storedValue() const
{
    auto* channel = dynamic_cast<QVChannel*>(associatedChannel());
    return channel ? channel->getValueAsDouble(kCMTimeZero) : 0.0;
}

void QVPresetValueController::showValue(double x)
{
    if (_pTF)
        _pTF->setDoubleValue(x);
}

void QVPresetValueController::update()
{
    const double v = storedValue();
    showValue(v);
    updatePopUp(v);
}

void QVPresetValueController::updatePopUp(double value)
{
    if (!_pPopUp)
        return;
    const std::vector<double>& list = presets();
    // The comparison is strict and the first match wins. With the frame rate tolerance of 0.0001,
    // 23.976 is 0.004 away from 23.98 and so selects the custom item, whereas the 0.01 of
    // QVPixelAspectController lets 1.33 select 1.3333.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (std::fabs(list[i] - value) < _tolerance) {
            _pPopUp->selectItemAtIndex(static_cast<int>(i));
            return;
        }
    _pPopUp->selectItemAtIndex(_customIndex);
}

void QVPresetValueController::popUpChose(int index)
{
    // Choosing the custom item or a filler matches neither branch and writes nothing: the value
    // stays until a number is entered in the field.
    if (index >= 0 && index < static_cast<int>(presets().size()))
        setPreset(index);
    else if (index == _fromFileIndex)
        setFromFile();
}

void QVPresetValueController::writeValue(double x)
{
    // The edit is applied to each channel performEdit() hands over; one that is not a QVChannel is
    // skipped.
    performEdit([x](QVChannelBase* channel) {
        if (auto* c = dynamic_cast<QVChannel*>(channel))
            c->setValue(kCMTimeZero, x, false);
    });
}

void QVPresetValueController::setPreset(int index)
{
    // Subclasses and callers can reach this without going through popUpChose(), so the range is
    // checked again before indexing.
    if (index < 0 || index >= static_cast<int>(presets().size()))
        return;
    const double x = presets()[static_cast<std::size_t>(index)];
    showValue(x);
    writeValue(x);
}

void QVPresetValueController::setCustom()
{
    if (!_pTF)
        return;
    const double x = _pTF->doubleValue();
    // Typing a preset's number selects that preset: 2 in a pixel aspect row selects index 5, while
    // 2.5 selects the custom item.
    updatePopUp(x);
    writeValue(x);
}

// ---- frame rate ---------------------------------------------------------------------------

const std::vector<double>& QVFrameRateController::presetFrameRates()
{
    // The base class keeps a pointer to this list, so it must outlive the controllers; a function
    // static does.
    static const std::vector<double> rates{10, 15, 20, 23.98, 24, 25, 29.97, 30, 50, 59.94, 60, 90, 100, 120};
    return rates;
}

// Derived from the list, so adding a rate moves the custom and from-file items along with it. With
// 14 rates they are at 14 and 15. The other rows pass fixed indexes that must be adjusted by hand.
int QVFrameRateController::customFrameRateIndex() { return static_cast<int>(presetFrameRates().size()); }

QVFrameRateController::QVFrameRateController(QVChannelBase* channel, YNBuildContext* context)
    : QVPresetValueController(channel, context, "FrameRate", presetFrameRates(), 0.0001, customFrameRateIndex(),
                              customFrameRateIndex() + 1)
{
    if (_pPopUp)
        _pPopUp->cell().setBordered(false);
}

QVFrameRateController::~QVFrameRateController() = default;

double QVFrameRateController::storedValue() const
{
    const double v = QVPresetValueController::storedValue();
    // An unset or negative rate is shown as 1, and so is one that is not a number, since the
    // comparison fails for it.
    return v > 0 ? v : 1.0;
}

void QVFrameRateController::showValue(double x)
{
    // Uses the same formatting as the menu titles, so a preset reads alike in the field and in the
    // pop-up.
    if (_pTF)
        _pTF->setStringValue(presetNumber(x));
}

void QVFrameRateController::update() { QVPresetValueController::update(); }

void QVFrameRateController::writeValue(double x)
{
    // Without footage there is nothing to write, and leaving here avoids starting an empty edit.
    if (!footage())
        return;
    performEdit([x](QVChannelBase* channel) {
        // Each channel's own footage is looked up, so associated footage items receive the rate
        // too. It goes through the footage's setter rather than the channel's value.
        if (auto* f = channel ? dynamic_cast<QVFootage*>(channel->getObjectManipulator()) : nullptr)
            f->setUserFrameRate(x, false);
    });
}

void QVFrameRateController::setCustom()
{
    if (!_pTF)
        return;
    // Parsing stops at the first character that does not fit: "24 fps" gives 24 and "abc" gives 0,
    // which becomes 1 below. Writing the test as !(x > 0) also catches a value that is not a
    // number.
    double x = std::strtod(_pTF->stringValue().c_str(), nullptr);
    // A rate of nothing or less cannot play: it stands for 1.
    if (!(x > 0) || !std::isfinite(x))
        x = 1.0;
    showValue(x);
    updatePopUp(x);
    writeValue(x);
}

void QVFrameRateController::setFromFile()
{
    QVFootage* f = footage();
    if (!f)
        return;
    const double x = f->getFrameRate();
    // Set on this footage directly rather than through performEdit(), so the notification is
    // posted here by hand.
    f->setUserFrameRate(x, false);
    postNotification(0x8);
    showValue(x);
    updatePopUp(x);
}

// ---- pixel aspect ---------------------------------------------------------------------------

const std::vector<double>& QVPixelAspectController::presetPixelAspects()
{
    // The order fixes the pop-up indexes, and two rows share this list. Adding an entry means
    // changing the 11 of QVPixelAspectController and the 10 and 11 of
    // QVPixelAspectFootageController.
    static const std::vector<double> aspects =
        presetValuesOf({"1.0", "0.909090909090909", "1.212121212121212", "1.092592592592593", "1.45679012345679", "2.0",
                     "0.95", "1.9", "1.3333", "1.5"});
    return aspects;
}

QVPixelAspectController::QVPixelAspectController(QVChannelBase* channel, YNBuildContext* context)
    : QVPresetValueController(channel, context, "PixelAspect", presetPixelAspects(), 0.01, 11, -1)
{
    if (_pPopUp)
        _pPopUp->cell().setBordered(false);
    if (_pTF)
        _pTF->setAlignment(ui::TextAlignment::right);
    // Called from a constructor, this uses the versions of storedValue() and showValue() known to
    // this class; overrides in a further subclass would not run yet.
    update();
}

QVPixelAspectController::~QVPixelAspectController() = default;

QVPixelAspectFootageController::QVPixelAspectFootageController(QVChannelBase* channel, YNBuildContext* context)
    : QVPresetValueController(channel, context, "PixelAspectFootage", QVPixelAspectController::presetPixelAspects(),
                              0.0000001, 10, 11)
{
    if (_pTF && isHUD())
        _pTF->setHUDLook(true);
    update();
    if (_pPopUp)
        _pPopUp->cell().setBordered(false);
}

QVPixelAspectFootageController::~QVPixelAspectFootageController() = default;

void QVPixelAspectFootageController::setFromFile()
{
    QVFootage* f = footage();
    if (!f)
        return;
    // The footage must take the file's ratio first, because the value read back next is the one
    // written. writeValue() then gives this one ratio to the associated channels as well.
    f->setPixelAspectRatioFromFile(false);
    const double x = f->getPixelAspectRatio();
    updatePopUp(x);
    writeValue(x);
}

// ---- gamma ------------------------------------------------------------------------------------

const std::vector<double>& QVGammaFootageController::presetGammas()
{
    static const std::vector<double> gammas = presetValuesOf({"1.8", "2.2", "2.22"});
    return gammas;
}

// Three gammas take indexes 0 to 2, custom is 3 and from-file 4. The narrow tolerance keeps near
// values apart: 2.21 selects custom, not 2.2 or 2.22.
QVGammaFootageController::QVGammaFootageController(QVChannelBase* channel, YNBuildContext* context)
    : QVPresetValueController(channel, context, "QVChanGammaFootageController", presetGammas(), 0.0000001, 3, 4)
{
    if (_pTF && isHUD())
        _pTF->setHUDLook(true);
    update();
}

QVGammaFootageController::~QVGammaFootageController() = default;

void QVGammaFootageController::setFromFile()
{
    if (!footage())
        return;
    performEdit([](QVChannelBase* channel) {
        // Each footage reads the gamma of its own file, so associated items can end up with
        // different values, unlike the pixel aspect row, which writes one value to all.
        if (auto* f = channel ? dynamic_cast<QVFootage*>(channel->getObjectManipulator()) : nullptr)
            f->setGammaFromFile(false);
    });
}

// ---- QVTruncatingFormatter ----------------------------------------------------------------------

bool QVTruncatingFormatter::getObjectValue(std::string* value, const std::string& string) const
{
    // A null pointer is accepted for callers that just ask whether the text is valid.
    if (value)
        *value = string;
    return true;
}
