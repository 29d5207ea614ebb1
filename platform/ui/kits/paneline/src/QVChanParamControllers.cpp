/*
 * Binds channels to panel widgets: number, check box, colour, choice, text and button rows, and
 * compound rows with several number fields. A constructor builds the row, makes its widget,
 * connects the action and lays it out; where the row shows a value, update then copies the
 * channel's value at currentTime into the widget. An edit runs the other way, from the widget's
 * action to a setter, which passes performEdit a lambda that writes one channel. Number, switch,
 * colour and choice rows also compare their channels in update and show a mixed sign when these
 * differ. displayedValue refreshes the row before reading it back as text.
 */
#include <paneline/QVChanParamControllers.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/QVInspNumberFormatter.h>
#include <paneline/QVKitViews.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelButton.h>
#include <paramlink/QVChannelColor.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDecibel.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelText.h>
#include <paramlink/QVChannelTimecode.h>
#include <paramlink/QVChannelUint32.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>

#include <ui/Menu.h>
#include <ui/Window.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGTextField.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

/// The edit order's qualifiers and flag word of a plain value change.
constexpr std::uint32_t kValuesChanged = 0x8;

// Splits at commas and accepts the list only if each piece is one finite number, with spaces
// allowed around it. "1, 0.5 ,0" gives three values, while "1,,2" and "1,2x" fail. After a failure
// the vector may still hold the numbers read before the bad piece, so callers must look at the
// result first.
bool parseNumberList(const std::string& text, std::vector<double>& values)
{
    values.clear();
    std::string item;
    std::stringstream in(text);
    while (std::getline(in, item, ',')) {
        char* end = nullptr;
        const double v = std::strtod(item.c_str(), &end);
        // strtod leaves end at the start when it converts nothing, which is how an empty piece is
        // told from a real zero.
        if (end == item.c_str())
            return false;
        while (*end == ' ')
            ++end;
        // Anything left after the trailing spaces spoils the piece. strtod also reads "inf" and
        // "nan", so the finite test is what keeps those out of a channel.
        if (*end || !std::isfinite(v))
            return false;
        values.push_back(v);
    }
    // Empty text never enters the loop, so it is refused here rather than passed on as a list of
    // no values.
    return !values.empty();
}

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF, and the bytes of UTF-8 text beyond ASCII can be negative in a plain char.
std::string lowered(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// --- Numbers ------------------------------------------------------------------------------

std::shared_ptr<QVInspNumberFormatter> QVChanDoubleController::formatterForChannel(const QVChannel* channel)
{
    std::shared_ptr<QVInspNumberFormatter> f;
    // The decibel formatter is chosen by the channel's type or by a flag, so a channel of another
    // type can ask for it too. A null channel fails both tests and gets a plain formatter with
    // nothing set on it.
    if (dynamic_cast<const QVChannelDecibel*>(channel) || (channel && channel->testFlag(0x800000)))
        f = std::make_shared<QVDecibelFormatter>();
    else
        f = std::make_shared<QVInspNumberFormatter>();
    if (!channel)
        return f;
    // Scale, offset, suffix and digits are set on the plain formatter only; the decibel one keeps
    // its own. The minimum and maximum below go to both kinds.
    if (!dynamic_cast<QVDecibelFormatter*>(f.get())) {
        f->setScale(channel->getDisplayScale());
        f->setOffset(channel->getDisplayOffset());
        f->setSuffix(channel->getUnitSuffix().toUTF8());
        const bool integral = dynamic_cast<const QVChannelUint32*>(channel) || channel->isDiscrete();
        // Whole-number channels show no decimals, angles one and the rest two. The integral test
        // wins, so a discrete angle shows none.
        f->setDigits(integral ? 0 : (dynamic_cast<const QVChannelAngle*>(channel) ? 1 : 2));
    }
    f->setMinimum(channel->getMin());
    f->setMaximum(channel->getMax());
    return f;
}

QVChanDoubleController::QVChanDoubleController(QVChannelBase* channel, YNBuildContext* context)
    : QVChanDoubleController(channel, context, true)
{
}

QVChanDoubleController::QVChanDoubleController(QVChannelBase* channel, YNBuildContext* context, bool withSlider)
    : QVLabeledParamController(channel, context)
{
    buildRow(context);
    auto* value = dynamic_cast<QVChannel*>(channel);
    _formatter = formatterForChannel(value);
    // The slider needs a QVChannel for its range. Without one the row has just its field, which is
    // why the other methods test _slider before using it.
    if (withSlider && value) {
        _slider = std::make_shared<WGSlider>();
        _slider->setRange(value->getSliderMin(), value->getSliderMax());
        _slider->setContinuous(true);
        _slider->setAction([this](WGSlider& s) { sliderMovedTo(s.doubleValue()); });
        _slider->setTrackingActions([this](WGSlider&) { beginSliderDrag(); }, [this](WGSlider&) { endSliderDrag(); });
        // A double click on the slider puts its number field in edit: what
        // is typed there, ended with Return, is the new value.
        _slider->setDoubleClickAction([this](WGSlider&) {
            if (_field && _field->window() && isEnabled())
                _field->window()->makeFirstResponder(_field.get());
        });
        pView->addSubview(_slider);
    }
    _field = std::make_shared<WGTextField>();
    _field->setFormatter(_formatter);
    _field->setAlignment(ui::TextAlignment::right);
    // The field shows the channel's value plus valueBias, so the bias comes off again before
    // storing. With a bias of 10 a stored 5 reads 15, and typing 15 stores 5. The slider works on
    // the unbiased value, so its action subtracts nothing.
    _field->setAction([this](WGTextField& f) { setChannelValue(f.doubleValue() - valueBias()); });
    if (isHUD())
        HUDifyTextField(*_field);
    pView->addSubview(_field);
    layOutValue();
    update();
}

QVChanDoubleController::~QVChanDoubleController() = default;

void QVChanDoubleController::layOutValue()
{
    const ui::Rect v = valueFrame();
    // The field takes up to 56 at the right edge and the slider gets the rest less a gap of 4: a
    // value frame 200 wide gives a slider of 140 and a field of 56. In a frame 40 wide the field
    // takes all 40 and the slider's width stops at 0 instead of going negative. Without a slider
    // the field fills the frame.
    const double fieldWidth = _slider ? std::min(56.0, v.width()) : v.width();
    if (_slider)
        _slider->setFrame(ui::Rect(v.minX(), v.minY(), std::max(0.0, v.width() - fieldWidth - 4), v.height()));
    if (_field)
        _field->setFrame(ui::Rect(v.maxX() - fieldWidth, v.minY(), fieldWidth, v.height()));
}

// Takes the unbiased channel value. Both the field and the slider end up here, so the enabled test
// covers both; a disabled row writes nothing.
void QVChanDoubleController::setChannelValue(double value)
{
    if (!pChan || !isEnabled())
        return;
    const CMTime t = currentTime();
    // The lambda refers to the local time, so performEdit must run it before it returns. The time
    // is read once, which makes all the channels of one edit change at the same moment.
    performEdit([value, &t](QVChannelBase* channel) {
        if (auto* v = dynamic_cast<QVChannel*>(channel))
            v->setValue(t, value, true);
    }, kValuesChanged);
}

// Begin and end bracket the run of sliderMovedTo calls made by one drag, so that the drag counts
// as a single undo step. Each startSliderAction needs its matching endSliderAction with the same
// widget.
void QVChanDoubleController::beginSliderDrag()
{
    startSliderAction(_slider.get());
}

void QVChanDoubleController::sliderMovedTo(double value)
{
    setChannelValue(value);
}

void QVChanDoubleController::endSliderDrag()
{
    endSliderAction(_slider.get());
}

// The slider follows the main channel even when the channels differ; only the field gives way to
// "-", since one number would be wrong for some of them. A channel that is not a QVChannel leaves
// both widgets as they were, but the base update still runs.
void QVChanDoubleController::update()
{
    if (auto* value = dynamic_cast<QVChannel*>(pChan)) {
        const double shown = value->getValueAsDouble(currentTime());
        if (_slider)
            _slider->setDoubleValue(shown);
        if (_field) {
            if (areAllChannelsEqual())
                _field->setDoubleValue(shown + valueBias());
            else
                _field->setStringValue("-");
        }
    }
    QVLabeledParamController::update();
}

void QVChanDoubleController::enable()
{
    QVLabeledParamController::enable();
    if (_slider)
        _slider->setEnabled(true);
    if (_field)
        _field->setEnabled(true);
}

void QVChanDoubleController::disable()
{
    QVLabeledParamController::disable();
    if (_slider)
        _slider->setEnabled(false);
    if (_field)
        _field->setEnabled(false);
}

std::string QVChanDoubleController::displayedValue()
{
    update();
    return _field ? _field->stringValue() : std::string();
}

bool QVChanDoubleController::setValueFromString(const std::string& text)
{
    // Passes on the field's own answer to the text, and is false when there is no field.
    return _field && _field->typeText(text);
}

// --- Switches -------------------------------------------------------------------------------

QVChanBoolController::QVChanBoolController(QVChannelBase* channel, YNBuildContext* context)
    : QVLabeledParamController(channel, context)
{
    buildRow(context);
    _box = std::make_shared<WGButton>();
    _box->setButtonType(WGButton::Type::checkBox);
    // Any state but off counts as on, so a box that reports the mixed state sets all the channels
    // to on.
    _box->setAction([this](WGButton& b) { setChannelValue(b.state() != WGButton::kOffState); });
    pView->addSubview(_box);
    layOutValue();
    update();
}

QVChanBoolController::~QVChanBoolController() = default;

void QVChanBoolController::layOutValue()
{
    const ui::Rect v = valueFrame();
    _box->setFrame(ui::Rect(v.minX(), v.minY(), std::min(18.0, v.width()), v.height()));
}

void QVChanBoolController::setChannelValue(bool on)
{
    if (!pChan || !isEnabled())
        return;
    const CMTime t = currentTime();
    performEdit([on, &t](QVChannelBase* channel) {
        if (auto* v = dynamic_cast<QVChannel*>(channel))
            v->setValue(t, on ? 1.0 : 0.0, true);
    }, kValuesChanged);
}

// Any nonzero value shows as on, so a channel at 0.5 looks checked, although an edit writes just
// 1.0 or 0.0. The mixed state is allowed only while the channels differ; once they agree the box
// offers on and off alone.
void QVChanBoolController::update()
{
    if (auto* value = dynamic_cast<QVChannel*>(pChan)) {
        const bool equal = areAllChannelsEqual();
        _box->setAllowsMixedState(!equal);
        _box->setState(equal ? (value->getValueAsDouble(currentTime()) != 0 ? WGButton::kOnState : WGButton::kOffState)
                             : WGButton::kMixedState);
    }
    QVLabeledParamController::update();
}

void QVChanBoolController::enable()
{
    QVLabeledParamController::enable();
    _box->setEnabled(true);
}

void QVChanBoolController::disable()
{
    QVLabeledParamController::disable();
    _box->setEnabled(false);
}

std::string QVChanBoolController::displayedValue()
{
    update();
    return _box->state() == WGButton::kMixedState ? "mixed" : (_box->state() == WGButton::kOnState ? "on" : "off");
}

// Case is ignored, so "ON" and "Yes" work. The result says whether the word was understood, and an
// unknown word leaves the channel untouched.
bool QVChanBoolController::setValueFromString(const std::string& text)
{
    const std::string t = lowered(text);
    if (t == "1" || t == "on" || t == "true" || t == "yes")
        setChannelValue(true);
    else if (t == "0" || t == "off" || t == "false" || t == "no")
        setChannelValue(false);
    else
        return false;
    return true;
}

// --- Colours ---------------------------------------------------------------------------------

namespace {

/// The colour space of an identifier, none for an identifier outside the cache.
KWColorSpaceHandle colorSpaceOrNone(int id)
{
    // The interface space is tested apart from the range, so it is accepted wherever its
    // identifier lies. Other identifiers reach the cache only from the first to the last, both
    // included.
    if (id != KWColorSpaceCache::kInterfaceColorSpace &&
        (id < KWColorSpaceCache::kFirstColorSpaceID || id > KWColorSpaceCache::kLastColorSpaceID))
        return KWColorSpaceHandle();
    return KWColorSpaceCache::getColorSpaceByID(id);
}

} // namespace

int QVColorWellSpaceIDForChannel(const QVChannelColorNoAlpha& channel)
{
    // The root's default parameter space takes precedence; the channel's own space serves only a
    // channel without a root.
    if (const QVChannelObjectRootBase* root = channel.getChannelRoot())
        return static_cast<int>(root->getDefaultParameterColorSpaceID());
    return channel.getColorSpaceID();
}

// Model to well. When either space is missing there is nothing to convert between, so the
// components keep their numbers and are only labelled with the well's space.
KWColor QVColorWellColorOfChannel(const QVChannelColorNoAlpha& channel, const CMTime& t, int wellSpaceID)
{
    const KWColorSpaceHandle space = colorSpaceOrNone(wellSpaceID);
    if (space.isNull() || channel.getColorSpace().isNull()) {
        const KWColor own = channel.getColor(t);
        return KWColor(own.getRed(), own.getGreen(), own.getBlue(), own.getAlpha(), space);
    }
    return channel.getColorInColorSpace(t, space);
}

// Well to model, the reverse of QVColorWellColorOfChannel. Here too a missing space leaves the
// numbers alone, so a colour with no known space comes back from the well unchanged instead of
// drifting with each edit. The result is labelled with the channel's space.
KWColor QVColorWellColorForChannel(const ui::Color& c, int wellSpaceID, const QVChannelColorNoAlpha& channel)
{
    const KWColorSpaceHandle to = channel.getColorSpace();
    const KWColorSpaceHandle from = colorSpaceOrNone(wellSpaceID);
    const auto red = static_cast<float>(c.red), green = static_cast<float>(c.green);
    const auto blue = static_cast<float>(c.blue), alpha = static_cast<float>(c.alpha);
    if (to.isNull() || from.isNull())
        return KWColor(red, green, blue, alpha, to);
    float r = 0, g = 0, b = 0, a = 0;
    KWColor(red, green, blue, alpha, from).getRGBA(to, r, g, b, a);
    return KWColor(r, g, b, a, to);
}

QVChanColorController::QVChanColorController(QVChannelBase* channel, YNBuildContext* context)
    : QVLabeledParamController(channel, context)
{
    buildRow(context, true, false);
    _well = std::make_shared<QVColorWell>();
    // The space must be set before the first update below, because update converts the channel's
    // colour into whatever space the well names.
    if (auto* colour = dynamic_cast<QVChannelColorNoAlpha*>(channel))
        _well->setColorSpaceID(QVColorWellSpaceIDForChannel(*colour));
    _well->setShowsAlpha(dynamic_cast<QVChannelColor*>(channel) != nullptr);
    _well->setAction([this](WGColorWell& w) {
        // The well's colour, in its own space, carried into the channel's.
        const ui::Color c = w.color();
        auto* colour = dynamic_cast<QVChannelColorNoAlpha*>(pChan);
        if (!colour) {
            setChannelColor(c.red, c.green, c.blue, c.alpha);
            return;
        }
        const KWColor k = QVColorWellColorForChannel(c, w.colorSpaceID(), *colour);
        setChannelColor(k.getRed(), k.getGreen(), k.getBlue(), k.getAlpha());
    });
    // A drag in the colour panel is one undo step, as a slider's drag.
    _well->setTrackingActions([this](WGColorWell& w) { startSliderAction(&w); },
                              [this](WGColorWell& w) { endSliderAction(&w); });
    pView->addSubview(_well);
    layOutValue();
    update();
}

QVChanColorController::~QVChanColorController()
{
    // The colour panel must not go on editing a row that is gone.
    if (_well)
        _well->deactivate();
}

void QVChanColorController::layOutValue()
{
    const ui::Rect v = valueFrame();
    _well->setFrame(ui::Rect(v.minX(), v.minY(), std::min(44.0, v.width()), v.height()));
}

// The components must already be in the channel's space. They are written as they stand, each
// channel's colour being labelled with that channel's own space, so a caller holding a well colour
// converts it first.
void QVChanColorController::setChannelColor(double red, double green, double blue, double alpha)
{
    auto* main = dynamic_cast<QVChannelColorNoAlpha*>(pChan);
    if (!main || !isEnabled())
        return;
    const CMTime t = currentTime();
    performEdit([&](QVChannelBase* channel) {
        if (auto* colour = dynamic_cast<QVChannelColorNoAlpha*>(channel)) {
            KWColor c(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue),
                      static_cast<float>(alpha), colour->getColorSpace());
            colour->setColor(t, c, true);
        }
    }, kValuesChanged);
}

void QVChanColorController::update()
{
    if (auto* colour = dynamic_cast<QVChannelColorNoAlpha*>(pChan)) {
        const KWColor c = colour->getColor(currentTime());
        bool equal = true;
        for (QVChannelBase* other : pChanList)
            if (auto* o = dynamic_cast<QVChannelColorNoAlpha*>(other)) {
                const KWColor oc = o->getColor(currentTime());
                // The comparison is exact and uses the stored components, before any conversion
                // for the well. A difference in alpha alone is enough to mark the row as mixed.
                equal = equal && oc.getRed() == c.getRed() && oc.getGreen() == c.getGreen() &&
                        oc.getBlue() == c.getBlue() && oc.getAlpha() == c.getAlpha();
            }
        // The conversion serves the display only: the well is given the colour in its own space
        // while the channel keeps its stored components.
        const KWColor shown = QVColorWellColorOfChannel(*colour, currentTime(), _well->colorSpaceID());
        _well->setColor(ui::Color::rgb(shown.getRed(), shown.getGreen(), shown.getBlue(), shown.getAlpha()));
        _well->setMixed(!equal);
    }
    QVLabeledParamController::update();
}

void QVChanColorController::enable()
{
    QVLabeledParamController::enable();
    _well->setEnabled(true);
}

void QVChanColorController::disable()
{
    QVLabeledParamController::disable();
    _well->setEnabled(false);
}

std::string QVChanColorController::displayedValue()
{
    update();
    if (_well->isMixed())
        return "mixed";
    // These are the well's components, in the well's space, with three decimals; alpha appears
    // only if the well shows it, as in "1.000, 0.500, 0.000".
    const ui::Color& c = _well->color();
    char text[96];
    if (_well->showsAlpha())
        std::snprintf(text, sizeof text, "%.3f, %.3f, %.3f, %.3f", c.red, c.green, c.blue, c.alpha);
    else
        std::snprintf(text, sizeof text, "%.3f, %.3f, %.3f", c.red, c.green, c.blue);
    return text;
}

// The numbers go to setChannelColor without the conversion a pick in the well gets, so they count
// as channel-space components. Three or four are accepted. "1, 0.5, 0" gets alpha 1, and so does
// "1, 0.5, 0, 0.2" when the well shows no alpha, its fourth number being dropped.
bool QVChanColorController::setValueFromString(const std::string& text)
{
    std::vector<double> v;
    if (!parseNumberList(text, v) || (v.size() != 3 && v.size() != 4))
        return false;
    setChannelColor(v[0], v[1], v[2], v.size() == 4 && _well->showsAlpha() ? v[3] : 1.0);
    return true;
}

// --- Choices ----------------------------------------------------------------------------------

QVChanEnumController::QVChanEnumController(QVChannelBase* channel, YNBuildContext* context)
    : QVLabeledParamController(channel, context)
{
    buildRow(context);
    _popUp = std::make_shared<WGPopUpButton>();
    _popUp->setAction([this](WGPopUpButton& p) { selectItem(p.indexOfSelectedItem()); });
    // A press pops the choices up (without a menu it would step to the next).
    _popUp->setMenu(std::make_shared<ui::Menu>());
    pView->addSubview(_popUp);
    rebuildItems(false);
    layOutValue();
    update();
}

QVChanEnumController::~QVChanEnumController() = default;

void QVChanEnumController::layOutValue()
{
    _popUp->setFrame(valueFrame());
}

std::vector<std::string> QVChanEnumController::choiceTitles() const
{
    std::vector<std::string> titles;
    if (auto* e = dynamic_cast<QVChannelEnum*>(pChan))
        for (const KWString& s : e->getStringList())
            titles.push_back(s.toUTF8());
    return titles;
}

// Builds the pop-up in one of two layouts and notes which in _mixed. With equal channels item 0 is
// choice 0; with unequal ones a heading and an empty item come first, so choice 0 is item 2. The
// value map is keyed by choice, not by item, and therefore has the same keys in both layouts.
void QVChanEnumController::rebuildItems(bool mixed)
{
    _mixed = mixed;
    _pDisplayValueMap.clear();
    _popUp->removeAllItems(); // the menu's items too, when there is one
    if (mixed) {
        _popUp->addItemWithTitle(YNBuildContext::localizedString("Enum Unequal Multiselection").toUTF8());
        _popUp->addItemWithTitle("");
    }
    auto* e = dynamic_cast<QVChannelEnum*>(pChan);
    const std::vector<std::string> titles = choiceTitles();
    for (std::size_t i = 0; i < titles.size(); ++i) {
        _popUp->addItemWithTitle(titles[i]);
        // The stored value is the choice's tag, which need not equal its position: with tags 10
        // and 20, choice 1 maps to 20.
        _pDisplayValueMap[static_cast<int>(i)] = e ? e->getTag(static_cast<std::uint32_t>(i)) : static_cast<double>(i);
    }
}

void QVChanEnumController::selectItem(int index)
{
    // In the mixed layout items 0 and 1 become -2 and -1, which are never keys of the map, so
    // picking the heading or the empty item edits nothing. Item 2 becomes choice 0. A disabled row
    // also falls back to the model's value.
    const int choice = _mixed ? index - 2 : index;
    const auto found = _pDisplayValueMap.find(choice);
    if (found == _pDisplayValueMap.end() || !isEnabled()) {
        update(); // an item that names no choice: the pop-up shows the model again
        return;
    }
    const double value = found->second;
    const CMTime t = currentTime();
    performEdit([this, value, &t](QVChannelBase* channel) { setValue(value, channel, t); }, kValuesChanged);
}

// Writes one channel; selectItem has performEdit call it for the channels of the edit.
void QVChanEnumController::setValue(double value, QVChannelBase* channel, const CMTime& time)
{
    if (auto* v = dynamic_cast<QVChannel*>(channel))
        v->setValue(time, value, true);
}

void QVChanEnumController::update()
{
    if (auto* e = dynamic_cast<QVChannelEnum*>(pChan)) {
        const bool equal = areAllChannelsEqual();
        // The items follow the channel's strings: another list of as many
        // choices (a layer's subtypes after its type changed) rebuilds too.
        const std::vector<std::string> titles = choiceTitles();
        const int first = _mixed ? 2 : 0;
        // equal == _mixed means the wrong layout is up: equal channels under the mixed one, or
        // unequal channels under the plain one. The count includes the leading items, so three
        // choices need 3 items when plain and 5 when mixed. Titles are compared only after both
        // tests pass, which keeps the index within the list.
        bool stale = equal == _mixed ||
                     static_cast<std::size_t>(_popUp->cell().numberOfItems()) != titles.size() + first;
        for (std::size_t i = 0; i < titles.size() && !stale; ++i)
            stale = _popUp->cell().itemTitleAtIndex(first + static_cast<int>(i)) != titles[i];
        if (stale)
            rebuildItems(!equal);
        if (!equal) {
            _popUp->selectItemAtIndex(0);
        } else {
            // No offset is needed, since the check above has put the plain layout in place
            // whenever the channels are equal. A value that matches no choice gives a negative
            // index and leaves the selection alone.
            const std::int32_t index = e->getIndexForValue(e->getValueAsDouble(currentTime()));
            if (index >= 0)
                _popUp->selectItemAtIndex(index);
        }
    }
    QVLabeledParamController::update();
}

void QVChanEnumController::enable()
{
    QVLabeledParamController::enable();
}

void QVChanEnumController::disable()
{
    QVLabeledParamController::disable();
}

std::string QVChanEnumController::displayedValue()
{
    update();
    return _popUp->titleOfSelectedItem();
}

// Titles are tried first, ignoring case, and only then a position counted from 0. A choice titled
// "2" is therefore found by its title even if it stands elsewhere. Both routes add the two leading
// items of the mixed layout, because selectItem expects an item index.
bool QVChanEnumController::setValueFromString(const std::string& text)
{
    const std::vector<std::string> titles = choiceTitles();
    for (std::size_t i = 0; i < titles.size(); ++i)
        if (lowered(titles[i]) == lowered(text)) {
            selectItem(static_cast<int>(i) + (_mixed ? 2 : 0));
            return true;
        }
    char* end = nullptr;
    const long index = std::strtol(text.c_str(), &end, 10);
    // strtol gives 0 for empty text and leaves nothing behind, so without the empty test "" would
    // pick the first choice. Trailing characters, negative numbers and positions past the last
    // choice are refused.
    if (text.empty() || *end || index < 0 || static_cast<std::size_t>(index) >= titles.size())
        return false;
    selectItem(static_cast<int>(index) + (_mixed ? 2 : 0));
    return true;
}

// --- Text and buttons -------------------------------------------------------------------------

QVChanTextController::QVChanTextController(QVChannelBase* channel, YNBuildContext* context)
    : QVLabeledParamController(channel, context)
{
    buildRow(context, true, false);
    _field = std::make_shared<WGTextField>();
    _field->setAction([this](WGTextField& f) { setChannelString(f.stringValue()); });
    pView->addSubview(_field);
    layOutValue();
    update();
}

QVChanTextController::~QVChanTextController() = default;

void QVChanTextController::layOutValue()
{
    _field->setFrame(valueFrame());
}

// The string is captured by reference, so it has to outlive the performEdit call. Each text
// channel gets the same string, with no time, unlike the values of the other rows.
void QVChanTextController::setChannelString(const std::string& text)
{
    if (!pChan || !isEnabled())
        return;
    performEdit([&text](QVChannelBase* channel) {
        if (auto* t = dynamic_cast<QVChannelText*>(channel))
            t->setString(KWString(text), true);
    }, kValuesChanged);
}

void QVChanTextController::update()
{
    if (auto* t = dynamic_cast<QVChannelText*>(pChan))
        _field->setStringValue(t->getString().toUTF8());
    QVLabeledParamController::update();
}

std::string QVChanTextController::displayedValue()
{
    update();
    return _field->stringValue();
}

bool QVChanTextController::setValueFromString(const std::string& text)
{
    return _field->typeText(text);
}

QVChanButtonController::QVChanButtonController(QVChannelBase* channel, YNBuildContext* context)
    : QVLabeledParamController(channel, context)
{
    buildRow(context, true, false);
    _button = std::make_shared<WGButton>();
    // A button channel without a title of its own shows its name instead.
    if (auto* b = dynamic_cast<QVChannelButton*>(channel))
        _button->setTitle(b->getTitle().empty() ? b->getName().toUTF8() : b->getTitle().toUTF8());
    _button->setAction([this](WGButton&) { press(); });
    pView->addSubview(_button);
    layOutValue();
}

QVChanButtonController::~QVChanButtonController() = default;

void QVChanButtonController::layOutValue()
{
    _button->setFrame(valueFrame());
}

// A press stores no value through performEdit, so the change notice is posted here, once, after
// all the button channels have been pressed.
void QVChanButtonController::press()
{
    if (!isEnabled())
        return;
    for (QVChannelBase* channel : allChannels())
        if (auto* b = dynamic_cast<QVChannelButton*>(channel))
            b->press();
    postNotification(kValuesChanged);
}

bool QVChanButtonController::setValueFromString(const std::string& text)
{
    const std::string t = lowered(text);
    if (t != "press" && t != "1")
        return false;
    press();
    return true;
}

// With no slider, the inherited layout gives the field the whole value frame.
QVChanTimecodeController::QVChanTimecodeController(QVChannelBase* channel, YNBuildContext* context)
    : QVChanDoubleController(channel, context, false)
{
}

// --- Compound channels -------------------------------------------------------------------------

namespace {

/// The heading of a compound row: the folder label in the label column and
/// one number field per sub-channel in the value column.
class CompoundHeading : public QVLabeledParamController {
public:
    CompoundHeading(QVChannelBase* channel, YNBuildContext* context) : QVLabeledParamController(channel, context)
    {
        pView->setFrame(ui::Rect(0, 0, YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth, kRowHeight));
        auto label = std::make_unique<QVFolderLabelController>(channel, context);
        // The view is added before the controller is moved, since the pointer is empty after the
        // move. The fields below follow the same order.
        pView->addSubview(label->sharedView());
        addController(std::move(label), false);
        auto* folder = dynamic_cast<QVChannelFolder*>(channel);
        if (!folder)
            return;
        std::vector<QVChannel*> parts;
        // Children that are not value channels, such as nested folders, get no field, and neither
        // do those for which the flag test holds.
        for (QVChannelBase* child : folder->getChildren())
            if (auto* v = dynamic_cast<QVChannel*>(child); v && !v->testFlag(0x2 | 0x400000))
                parts.push_back(v);
        const double x0 = YNBuildContext::kLabelWidth;
        // The fields share the value column less 24 kept free at its right end: a column of 204
        // with three parts gives 60 each. The empty case avoids a division by zero.
        const double width = parts.empty() ? 0 : (YNBuildContext::kParamWidth - 24) / parts.size();
        for (std::size_t i = 0; i < parts.size(); ++i) {
            auto field = std::make_unique<QVChanDoubleController>(parts[i], context, false);
            field->setIsLabelHidden(true);
            field->view()->setFrame(ui::Rect(x0 + i * width, 0, width, kRowHeight));
            // The field fills its own narrow view (laid out for a whole row
            // it would stick out of it, and the window clips it away).
            field->resizeColumnsLabelWidth(0, width);
            pView->addSubview(field->sharedView());
            addController(std::move(field), false);
        }
    }

    // Lays the heading out again for new column widths. The fields are gathered first because each
    // one's width depends on how many there are now, which can be fewer than at construction once
    // editOnlyAngle has removed some. The label keeps its place and height, and its text is fitted
    // to the new width.
    void resizeColumnsLabelWidth(double labelWidth, double paramWidth) override
    {
        const ui::Rect f = pView->frame();
        pView->setFrame(ui::Rect(f.minX(), f.minY(), labelWidth + paramWidth, f.height()));
        std::vector<QVChanDoubleController*> fields;
        for (const auto& child : controllers())
            if (auto* field = dynamic_cast<QVChanDoubleController*>(child.get()))
                fields.push_back(field);
            else if (auto* label = dynamic_cast<QVChanLabelController*>(child.get())) {
                const ui::Rect l = label->view()->frame();
                label->view()->setFrame(ui::Rect(l.minX(), l.minY(), labelWidth, l.height()));
                label->fitLabelText(labelWidth);
            }
        const double width = fields.empty() ? 0 : (paramWidth - 24) / fields.size();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            fields[i]->view()->setFrame(ui::Rect(labelWidth + i * width, 0, width, kRowHeight));
            // The frame alone is not enough: the field's contents are laid out by this call, with
            // no label column and the full narrow width for the value.
            fields[i]->resizeColumnsLabelWidth(0, width);
        }
    }
};

} // namespace

QVChanCompoundController::QVChanCompoundController(QVChannelBase* channel, YNBuildContext* context)
    : QVChanFolderController(channel, context, std::make_unique<CompoundHeading>(channel, context))
{
    // _fields holds plain pointers to controllers the heading owns, in the heading's order.
    // Whoever removes a controller from the heading must drop its pointer here too.
    if (heading())
        for (const auto& child : heading()->controllers())
            if (auto* field = dynamic_cast<QVChanDoubleController*>(child.get()))
                _fields.push_back(field);
}

QVChanCompoundController::~QVChanCompoundController() = default;

// The reference size is 100 by 100 whatever the time. Either pointer may be null when only the
// other measure is wanted.
void QVChanPositionPercentController::imageWidthAndHeight(float* width, float* height, const CMTime*)
{
    if (width)
        *width = 100.0f;
    if (height)
        *height = 100.0f;
}

void QVChanPositionPercentController::referenceSize(double& width, double& height)
{
    // The starting values stand if imageWidthAndHeight leaves one of them unset.
    float w = 100.0f;
    float h = 100.0f;
    const CMTime t = currentTime();
    imageWidthAndHeight(&w, &h, &t);
    // An empty bounds rectangle or a zero-size image would make every
    // conversion divide by zero or flip the sign.
    width = std::isfinite(w) && w > 0.0f ? double(w) : 100.0;
    height = std::isfinite(h) && h > 0.0f ? double(h) : 100.0;
}

// The channel holds a fraction of the reference size: 0.25 on a width of 1920 is 480 points. Axis
// 0 uses the width and any other axis the height.
double QVChanPositionPercentController::pointsForValue(int axis, double value)
{
    double width = 100.0;
    double height = 100.0;
    referenceSize(width, height);
    return value * (axis == 0 ? width : height);
}

// The inverse of pointsForValue, so 480 points on a width of 1920 give 0.25. The division is sound
// because referenceSize yields only finite sizes above zero.
double QVChanPositionPercentController::valueForPoints(int axis, double points)
{
    double width = 100.0;
    double height = 100.0;
    referenceSize(width, height);
    return points / (axis == 0 ? width : height);
}

// Reduces the row to the field of one angle. If no field belongs to that angle, or there is no
// heading, the row stays as it was. The other controllers leave the heading first, and the
// remaining field then spreads over the value column.
void QVChanAngle3DController::editOnlyAngle(QVChannelBase* angle)
{
    QVViewController* head = heading();
    std::vector<QVChanDoubleController*>& fields = mutableFields();
    QVChanDoubleController* kept = nullptr;
    for (QVChanDoubleController* field : fields)
        if (field->associatedChannel() == angle)
            kept = field;
    if (!head || !kept)
        return;
    // The loop walks a copy, so a change to the field list during removal cannot upset it.
    for (QVChanDoubleController* field : std::vector<QVChanDoubleController*>(fields))
        if (field != kept)
            head->removeController(field);
    // The list still names the removed controllers at this point, so it is cut down to the kept
    // one before anything can use the old pointers.
    fields.assign(1, kept);
    const ui::Rect f = head->view()->frame();
    // The total width stays the same; passing it through the heading's resize gives the single
    // field the space that the removed ones had.
    head->resizeColumnsLabelWidth(YNBuildContext::kLabelWidth, f.width() - YNBuildContext::kLabelWidth);
}

QVFullWidthParamController::QVFullWidthParamController(QVChannelBase* channel, YNBuildContext* context)
    : QVLabeledParamController(channel, context)
{
    buildRow(context, false, false);
}

QVBlankRowController::QVBlankRowController(YNBuildContext* context) : QVBlankRowController(context, kHeight) {}

QVBlankRowController::QVBlankRowController(YNBuildContext* context, double height) : QVViewController(nullptr, context)
{
    pView->setFrame(ui::Rect(0, 0, YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth, height));
    // The same height goes into the frame and into _viewHeight, so the two agree from the start.
    _viewHeight = height;
}
