#include <Talvex/UI/QVAudioListPrototypeView.h>

#include <Talvex/UI/KWImageForResource.h>

#include <widgetry/WGBox.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGImageView.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGScrubber.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGTextField.h>
#include <ui/Window.h>

#include <Talvex/UI/ContextSpecificAdditions.h>

#include <Talvex/UI/QVAudioBalanceTransformer.h>
#include <Talvex/UI/QVAudioNodeWrapper.h>

#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Painter.h>
#include <runtime/MainLoop.h>
#include <widgetry/WGColor.h>
#include <widgetry/WGFont.h>

#include <paneline/QVInspNumberFormatter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

bool gApplicationActive = true;

ui::Color windowBackground() { return ui::SystemColor::windowBackgroundColor(); }

/// The item's two-state buttons: the off picture, or the alternate
/// picture while the state is on, with no ground of their own.
std::shared_ptr<WGButton> makeToggle(const char* offImage, const char* onImage)
{
    auto button = std::make_shared<WGButton>();
    button->setButtonType(WGButton::Type::toggle);
    button->setBordered(false);
    button->setHighlightsBy(WGButton::kContentsCellMask);
    button->setImage(KWImageForResource(offImage));
    button->setAlternateImage(KWImageForResource(onImage));
    return button;
}

/// The enable check box: a frame, its centre filled while on.
class ItemCheckbox : public WGButton {
public:
    ItemCheckbox() { setButtonType(Type::checkBox); }
    void draw(ui::Painter& painter, const ui::Rect&) override
    {
        const ui::Rect box = bounds();
        painter.setStrokeColor(ui::Color::white(0.55));
        painter.setLineWidth(1);
        painter.strokeRect(ui::Rect(box.minX() + 0.5, box.minY() + 0.5, box.width() - 1, box.height() - 1));
        if (state() == kOnState) {
            painter.setFillColor(ui::Color::white(0.75));
            painter.fillRect(ui::Rect(box.minX() + 3, box.minY() + 3, box.width() - 6, box.height() - 6));
        }
    }
};

/// The level slider: a thin track 3 points in from both ends with its knob
/// at the level's place between the ends (0 to 2, unity in the middle).
class ItemLevelSlider : public WGSlider {
public:
    ItemLevelSlider() { setContinuous(true); }
    static ui::Rect trackIn(const ui::Rect& b) { return ui::Rect(b.minX() + 3, b.minY() + 6, b.width() - 6, 3); }
    void draw(ui::Painter& painter, const ui::Rect&) override
    {
        const ui::Rect track = trackIn(bounds());
        painter.setFillColor(ui::Color::white(0.3));
        painter.fillRect(track);
        const double knob = track.minX() + std::clamp(doubleValue() / 2.0, 0.0, 1.0) * track.width();
        painter.setFillColor(ui::Color::white(0.7));
        painter.fillRect(ui::Rect(knob - 2, track.minY() - 3, 4, 9));
    }
};

/// The balance dial: a ring with its pointer at the value, an angle
/// clockwise from the top.
class ItemDial : public WGSlider {
public:
    ItemDial()
    {
        setRange(0, 360);
        setContinuous(true);
    }
    void draw(ui::Painter& painter, const ui::Rect&) override
    {
        const ui::Rect b = bounds();
        const ui::Point centre{b.minX() + b.width() / 2, b.minY() + b.height() / 2};
        painter.setStrokeColor(ui::Color::white(0.55));
        painter.setLineWidth(1);
        painter.stroke(ui::Path::oval(ui::Rect(centre.x - 6, centre.y - 6, 12, 12)));
        const double radians = doubleValue() * M_PI / 180.0;
        painter.strokeLine(centre, {centre.x + 5 * std::sin(radians), centre.y - 5 * std::cos(radians)});
    }
};

/// The level and balance fields: the value's text in the small light
/// system font, on no ground. The level field holds the level itself, an
/// amplitude factor, and shows it in decibels with two digits and no unit.
class ItemScrubber : public WGScrubber {
public:
    explicit ItemScrubber(bool decibels)
    {
        setScrubberStyle(3);
        setDrawsBackground(false);
        setSensitivities(QVAudioListPrototypeView::kScrubStep, QVAudioListPrototypeView::kCoarseScrubStep,
                         QVAudioListPrototypeView::kFineScrubStep);
        ui::Font light = WGFont::systemFontOfSize(11);
        light.weight = 300;
        setFont(light);
        if (decibels) {
            auto formatter = std::make_shared<QVDecibelFormatter>();
            formatter->setSuffix("");
            formatter->setMinimum(0);
            formatter->setMaximum(2);
            formatter->setDigits(2);
            setFormatter(formatter);
        }
    }
    std::string text() const
    {
        if (formatter())
            return stringValue();
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.0f", doubleValue());
        return buffer;
    }
    void draw(ui::Painter& painter, const ui::Rect&) override
    {
        ui::TextAttributes small;
        small.font = font();
        small.color = ui::Color::white(0.6);
        painter.drawText(isEditing() ? editText() : text(), bounds(), small);
    }
};

/// The output-bus pop-up: the chosen bus's title, small.
class ItemBusPopUp : public WGPopUpButton {
public:
    void draw(ui::Painter& painter, const ui::Rect&) override
    {
        if (indexOfSelectedItem() < 0)
            return;
        ui::TextAttributes small;
        small.font.size = 9;
        small.color = ui::Color::white(0.6);
        painter.drawText(titleOfSelectedItem(), bounds(), small);
    }
};

} // namespace

QVAudioListPrototypeView::QVAudioListPrototypeView(const ui::Rect& frame, bool master)
    : ui::View(frame), _master(master)
{
    makeControls();
    layoutControls();
}

void QVAudioListPrototypeView::makeControls()
{
    _enabledCheckbox = std::make_shared<ItemCheckbox>();
    _enabledCheckbox->setAction([this](WGButton& b) {
        if (QVAudioNodeWrapper* row = editedRow())
            row->setEnabled(b.state() == WGButton::kOnState);
    });
    _gainSlider = std::make_shared<ItemLevelSlider>();
    _gainSlider->setRange(0, 2);
    _gainSlider->setAction([this](WGSlider& s) { applyGain(s.doubleValue()); });
    _gainSegmentedScrubber = std::make_shared<ItemScrubber>(true);
    _gainSegmentedScrubber->setAction([this](WGScrubber& s) {
        if (s.objectValue())
            applyGain(*s.objectValue());
    });
    // The level slider's quiet and loud ends.
    _minimumGainImage = std::make_shared<WGImageView>();
    _minimumGainImage->setImage(KWImageForResource("M_AudioList_AudioLevelSliderLabel-MinVolume"));
    _maximumGainImage = std::make_shared<WGImageView>();
    _maximumGainImage->setImage(KWImageForResource("M_AudioList_AudioLevelSliderLabel-MaxVolume"));
    _balanceDial = std::make_shared<ItemDial>();
    _balanceDial->setAction(
        [this](WGSlider& s) { applyBalance(QVAudioBalanceTransformer::reverseTransformedValue(s.doubleValue())); });
    _balanceSegmentedScrubber = std::make_shared<ItemScrubber>(false);
    _balanceSegmentedScrubber->setAction([this](WGScrubber& s) { applyBalance(s.doubleValue()); });
    auto toggle = [this](const char* offImage, const char* onImage, void (QVAudioNodeWrapper::*set)(bool)) {
        std::shared_ptr<WGButton> button = makeToggle(offImage, onImage);
        button->setAction([this, set](WGButton& b) {
            if (QVAudioNodeWrapper* row = editedRow())
                (row->*set)(b.state() == WGButton::kOnState);
        });
        return button;
    };
    _muteButton = toggle("M_LayersList_Mute-Off", "M_LayersList_Mute-On", &QVAudioNodeWrapper::setMute);
    if (!_master)
        _soloButton = toggle("M_AudioList_Solo-Off", "M_AudioList_Solo-On", &QVAudioNodeWrapper::setSolo);
    // The row's "linked" is true while the track is unlinked: the on state
    // shows the broken link.
    _linkButton = toggle("M_LayersList_Linked-On", "M_LayersList_Linked-Off", &QVAudioNodeWrapper::setLinked);
    _lockButton = toggle("M_LayersList_Lock-Unlocked", "M_LayersList_Lock-On", &QVAudioNodeWrapper::setLocked);
    _outputBusPopUpButton = std::make_shared<ItemBusPopUp>();
    _outputBusPopUpButton->setAction([this](WGPopUpButton& p) {
        QVAudioNodeWrapper* row = editedRow();
        const ui::MenuItem* item = p.itemAtIndex(p.indexOfSelectedItem());
        if (row && item && row->outputBus() != item->tag())
            row->setOutputBus(item->tag());
    });
    for (std::shared_ptr<WGBox>* sep : {&_verticalSep1, &_verticalSep2}) {
        *sep = std::make_shared<WGBox>();
        (*sep)->setBoxType(WGBox::kBoxCustom);
        (*sep)->setBorderType(WGBox::kLineBorder);
        (*sep)->setBorderColor(ContextSpecificAdditions::qvLayerListSeparatorColor());
    }
    addSubview(_enabledCheckbox);
    addSubview(_minimumGainImage);
    addSubview(_gainSlider);
    addSubview(_maximumGainImage);
    addSubview(_gainSegmentedScrubber);
    addSubview(_verticalSep1);
    addSubview(_balanceDial);
    addSubview(_balanceSegmentedScrubber);
    addSubview(_verticalSep2);
    addSubview(_muteButton);
    if (_soloButton)
        addSubview(_soloButton);
    addSubview(_linkButton);
    addSubview(_lockButton);
    addSubview(_outputBusPopUpButton);
    refreshControls();
}

ui::View* QVAudioListPrototypeView::viewOfControl(Control control) const
{
    switch (control) {
    case Control::enable:
        return _enabledCheckbox.get();
    case Control::mute:
        return _muteButton.get();
    case Control::solo:
        return _soloButton.get();
    case Control::link:
        return _linkButton.get();
    case Control::lock:
        return _lockButton.get();
    case Control::gainSlider:
        return _gainSlider.get();
    case Control::gainScrubber:
        return _gainSegmentedScrubber.get();
    case Control::balanceDial:
        return _balanceDial.get();
    case Control::balanceScrubber:
        return _balanceSegmentedScrubber.get();
    case Control::outputBus:
        return _outputBusPopUpButton.get();
    case Control::none:
        break;
    }
    return nullptr;
}

ui::Rect QVAudioListPrototypeView::rectOfSeparator(int which) const
{
    const ui::Rect b = bounds();
    const double top = b.minY() + 22, height = std::max(0.0, b.height() - 26);
    if (which == 1)
        return ui::Rect(levelTrack().maxX() + 69, top, 1, height);
    const ui::Rect bus = rectOfControl(Control::outputBus);
    return ui::Rect(bus.minX() - 3, top, 1, height);
}

void QVAudioListPrototypeView::layoutControls()
{
    for (Control c : {Control::enable, Control::mute, Control::solo, Control::link, Control::lock,
                      Control::gainSlider, Control::gainScrubber, Control::balanceDial, Control::balanceScrubber,
                      Control::outputBus})
        if (ui::View* v = viewOfControl(c))
            v->setFrame(rectOfControl(c));
    const ui::Rect track = levelTrack();
    _minimumGainImage->setFrame(ui::Rect(track.minX() - 17, track.minY() - 5, 12, 12));
    _maximumGainImage->setFrame(ui::Rect(track.maxX() + 5, track.minY() - 5, 12, 12));
    _verticalSep1->setFrame(rectOfSeparator(1));
    _verticalSep2->setFrame(rectOfSeparator(2));
}

void QVAudioListPrototypeView::frameDidChange(const ui::Rect&) { layoutControls(); }

void QVAudioListPrototypeView::refreshControls()
{
    const QVAudioNodeWrapper* row = _representedObject.get();
    const bool shown = row != nullptr;
    for (ui::View* v : std::initializer_list<ui::View*>{
             _enabledCheckbox.get(), _gainSlider.get(), _gainSegmentedScrubber.get(), _balanceDial.get(),
             _balanceSegmentedScrubber.get(), _muteButton.get(), _soloButton.get(), _linkButton.get(),
             _lockButton.get(), _outputBusPopUpButton.get()})
        if (v)
            v->setHidden(!shown);
    if (!row)
        return;
    auto state = [](bool on) { return on ? WGButton::kOnState : WGButton::kOffState; };
    _enabledCheckbox->setState(state(row->enabled()));
    _muteButton->setState(state(row->mute()));
    if (_soloButton)
        _soloButton->setState(state(row->solo()));
    _linkButton->setState(state(row->linked()));
    _lockButton->setState(state(row->locked()));
    const double gain = row->gain();
    const auto [low, high] = row->gainLimits();
    _gainSlider->setRange(std::min(low, 0.0), std::max(high, 2.0));
    _gainSlider->setDoubleValue(gain);
    _gainSegmentedScrubber->setObjectValue(gain);
    _balanceDial->setDoubleValue(QVAudioBalanceTransformer::transformedValue(row->balance()));
    _balanceSegmentedScrubber->setObjectValue(row->balance());
    // The pop-up lists the row's buses and shows its own.
    _outputBusPopUpButton->removeAllItems();
    const std::optional<std::int64_t> current = row->outputBus();
    int selected = -1;
    int index = 0;
    for (const QVAudioNodeWrapper::OutputBus& bus : row->outputBuses()) {
        auto item = std::make_shared<ui::MenuItem>(bus.title, std::string());
        item->setTag(static_cast<long>(bus.value));
        _outputBusPopUpButton->addMenuItem(item);
        if (current && static_cast<std::uint64_t>(*current) == bus.value)
            selected = index;
        ++index;
    }
    if (selected >= 0)
        _outputBusPopUpButton->selectItemAtIndex(selected);
    for (const std::shared_ptr<ui::View>& v : subviews())
        v->setNeedsDisplay();
}

QVAudioNodeWrapper* QVAudioListPrototypeView::editedRow() const
{
    return _trackedRow ? _trackedRow.get() : _representedObject.get();
}

void QVAudioListPrototypeView::applyGain(double gain)
{
    QVAudioNodeWrapper* row = editedRow();
    if (!row)
        return;
    // Only a value that differs is set, and a drag's undo step opens with
    // the first: a press that changes nothing leaves nothing to undo.
    const auto [low, high] = row->gainLimits();
    gain = std::clamp(gain, low, high);
    if (gain != row->gain() && row->beginChange("Undo Gain Change"))
        row->setGain(gain);
    // A change outside a drag (a typed or chosen value) is a step of its own.
    if (!_trackedRow)
        row->endChange();
}

void QVAudioListPrototypeView::applyBalance(double balance)
{
    QVAudioNodeWrapper* row = editedRow();
    if (!row)
        return;
    const auto [low, high] = row->balanceLimits();
    balance = std::clamp(balance, low, high);
    if (balance != row->balance() && row->beginChange("Undo Balance Change"))
        row->setBalance(balance);
    if (!_trackedRow)
        row->endChange();
}

/// The item's name field: Return, Enter and Escape end the edit (through
/// the item), and so does giving up the keyboard.
class QVAudioListNameField : public WGTextField {
public:
    using WGTextField::WGTextField;
    QVAudioListPrototypeView* item = nullptr;
    bool active = false;

    void keyDown(const ui::Event& e) override
    {
        const std::string& c = e.characters;
        const unsigned char first = c.empty() ? 0 : static_cast<unsigned char>(c[0]);
        if (active && item && (first == ui::kReturnCharacter || first == 3 || c == "\n")) {
            item->endEditingName(true);
            return;
        }
        if (active && item && first == ui::kEscapeCharacter) {
            item->endEditingName(false);
            return;
        }
        WGTextField::keyDown(e);
    }
    /// Drops the text typed so far (as Escape does in a plain field).
    void dropEdit()
    {
        ui::Event escape;
        escape.type = ui::EventType::keyDown;
        escape.characters = "\x1b";
        escape.charactersIgnoringModifiers = escape.characters;
        WGTextField::keyDown(escape);
    }
    bool resignFirstResponder() override
    {
        if (active && item)
            item->endEditingName(true);
        return true;
    }
};

QVAudioListPrototypeView::~QVAudioListPrototypeView()
{
    endTracking();
    stopObserving();
    // An edit still open is dropped untold (the list goes with its items).
    if (_nameField) {
        _nameField->item = nullptr;
        _nameField->active = false;
    }
}

void QVAudioListPrototypeView::setApplicationActive(bool active) { gApplicationActive = active; }

bool QVAudioListPrototypeView::applicationActive() { return gApplicationActive; }

void QVAudioListPrototypeView::stopObserving()
{
    if (_representedObject && _observerToken)
        _representedObject->removeObserver(_observerToken);
    _observerToken = 0;
}

void QVAudioListPrototypeView::setRepresentedObject(std::shared_ptr<QVAudioNodeWrapper> row)
{
    if (row == _representedObject)
        return;
    stopObserving();
    _representedObject = std::move(row);
    setHidden(_representedObject && _representedObject->classID() == QVAudioNodeWrapper::kPlaceholder);
    if (_representedObject)
        _observerToken = _representedObject->addObserver([this](const std::string& key) {
            ++_refreshes[key];
            refreshControls();
            setNeedsDisplay();
        });
    refreshControls();
    setNeedsDisplay();
}

void QVAudioListPrototypeView::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    setNeedsDisplay();
}

void QVAudioListPrototypeView::setDropHighlight(DropHighlight highlight)
{
    if (highlight == _dropHighlight)
        return;
    _dropHighlight = highlight;
    setNeedsDisplay();
}

int QVAudioListPrototypeView::refreshCount(const std::string& key) const
{
    auto found = _refreshes.find(key);
    return found == _refreshes.end() ? 0 : found->second;
}

ui::View* QVAudioListPrototypeView::hitTest(ui::Point) { return nullptr; }

ui::Rect QVAudioListPrototypeView::levelTrack() const
{
    const ui::Rect b = bounds();
    // About a third of the item, short enough that the dial and the pan field
    // (its centre 80 points past the track's end, the field 10 to 40 points
    // past the centre) end before the output-bus pop-up's separator.
    const double buttonsWidth = _master ? 3 * 16 : 4 * 16;
    const double separator = b.maxX() - buttonsWidth - 4 - 3;
    const double room = separator - (b.minX() + 22) - (80 + 40);
    return ui::Rect(b.minX() + 22, b.minY() + 28, std::max(20.0, std::min(b.width() * 0.35, room)), 3);
}

ui::Point QVAudioListPrototypeView::dialCentre() const { return {levelTrack().maxX() + 80, bounds().minY() + 30}; }

ui::Rect QVAudioListPrototypeView::rectOfControl(Control control) const
{
    const ui::Rect b = bounds();
    const double buttonsWidth = _master ? 3 * 16 : 4 * 16;
    const double first = b.maxX() - buttonsWidth - 4;
    // Each button holds its 16-point picture.
    auto button = [&](int slot) { return ui::Rect(first + 16 * slot, b.minY() + 4, 16, 16); };
    const ui::Rect track = levelTrack();
    const ui::Point centre = dialCentre();
    switch (control) {
    case Control::enable:
        return ui::Rect(b.minX() + 6, b.minY() + 6, 11, 11);
    case Control::mute:
        return button(0);
    case Control::solo:
        return _master ? ui::Rect() : button(1);
    case Control::link:
        return button(_master ? 1 : 2);
    case Control::lock:
        return button(_master ? 2 : 3);
    case Control::gainSlider:
        // The knob reaches past the track's ends.
        return ui::Rect(track.minX() - 3, track.minY() - 6, track.width() + 6, 15);
    case Control::gainScrubber:
        return ui::Rect(track.maxX() + 20, b.minY() + 24, 46, 12);
    case Control::balanceDial:
        return ui::Rect(centre.x - 7, centre.y - 7, 14, 14);
    case Control::balanceScrubber:
        return ui::Rect(centre.x + 10, b.minY() + 24, 30, 12);
    case Control::outputBus:
        return ui::Rect(b.maxX() - buttonsWidth - 4, b.minY() + 24, buttonsWidth, 12);
    case Control::none:
        break;
    }
    return ui::Rect();
}

QVAudioListPrototypeView::Control QVAudioListPrototypeView::controlAtPoint(ui::Point p) const
{
    if (isHidden() || !_representedObject)
        return Control::none;
    for (Control c : {Control::enable, Control::mute, Control::solo, Control::link, Control::lock,
                      Control::gainSlider, Control::gainScrubber, Control::balanceDial, Control::balanceScrubber,
                      Control::outputBus}) {
        const ui::Rect r = rectOfControl(c);
        if (!r.isEmpty() && r.contains(p))
            return c;
    }
    return Control::none;
}

bool QVAudioListPrototypeView::clickAtPoint(ui::Point p)
{
    // The buttons and the box: the button's own click moves its state on
    // and its action sets the row. The row is held across the edit: its
    // observers may replace this view's row while the value changes.
    const std::shared_ptr<QVAudioNodeWrapper> row = _representedObject;
    switch (const Control control = controlAtPoint(p)) {
    case Control::enable:
    case Control::mute:
    case Control::solo:
    case Control::link:
    case Control::lock:
        if (auto* button = dynamic_cast<WGButton*>(viewOfControl(control))) {
            refreshControls();
            button->performClick();
            return true;
        }
        break;
    case Control::gainSlider:
    case Control::gainScrubber:
    case Control::balanceDial:
    case Control::balanceScrubber:
    case Control::outputBus:
    case Control::none:
        break;
    }
    return false;
}

QVAudioListPrototypeView::Press QVAudioListPrototypeView::pressAtPoint(ui::Point p, unsigned modifierFlags)
{
    endTracking();
    const Control control = controlAtPoint(p);
    switch (control) {
    case Control::none:
        return Press::none;
    case Control::enable:
    case Control::mute:
    case Control::solo:
    case Control::link:
    case Control::lock:
        return clickAtPoint(p) ? Press::done : Press::none;
    case Control::outputBus:
        return popUpOutputBuses() ? Press::done : Press::none;
    case Control::gainSlider:
    case Control::gainScrubber:
    case Control::balanceDial:
    case Control::balanceScrubber:
        break;
    }
    if (!_representedObject->node()) {
        // Nothing to change (the track is gone): the press is taken all
        // the same, so it does not select.
        return Press::done;
    }
    _trackedRow = _representedObject;
    _tracked = control;
    _downX = p.x;
    _scrubStep = (modifierFlags & ui::kShiftKeyMask)    ? kCoarseScrubStep
                 : (modifierFlags & ui::kOptionKeyMask) ? kFineScrubStep
                                                        : kScrubStep;
    if (control == Control::gainScrubber) {
        const double gain = _trackedRow->gain();
        _scrubStart = gain > 0 ? 20 * std::log10(gain) : kScrubFloorDecibels;
    } else {
        _scrubStart = _trackedRow->balance();
    }
    // The slider and the dial jump to the press.
    if (control == Control::gainSlider || control == Control::balanceDial)
        valueAtPoint(control, p);
    return Press::tracking;
}

void QVAudioListPrototypeView::valueAtPoint(Control control, ui::Point p)
{
    // The value under the pointer goes into the control, whose action sets
    // the row (applyGain, applyBalance).
    QVAudioNodeWrapper& row = *_trackedRow;
    switch (control) {
    case Control::gainSlider: {
        const ui::Rect track = levelTrack();
        const auto [low, high] = row.gainLimits();
        const double fraction = std::clamp((p.x - track.minX()) / track.width(), 0.0, 1.0);
        _gainSlider->setDoubleValue(low + fraction * (high - low));
        _gainSlider->sendAction();
        break;
    }
    case Control::balanceDial: {
        // The dial's angle runs clockwise from the top, as it is drawn.
        const ui::Point centre = dialCentre();
        const double dx = p.x - centre.x, dy = p.y - centre.y;
        if (dx == 0 && dy == 0)
            break;
        double degrees = std::atan2(dx, -dy) * 180.0 / M_PI;
        if (degrees < 0)
            degrees += 360;
        _balanceDial->setDoubleValue(degrees);
        _balanceDial->sendAction();
        break;
    }
    case Control::gainScrubber:
    case Control::balanceScrubber: {
        const double steps = std::trunc((p.x - _downX) / kScrubPointsPerStep);
        const double value = _scrubStart + steps * _scrubStep;
        // The level is scrubbed in decibels.
        if (control == Control::balanceScrubber)
            _balanceSegmentedScrubber->enterValue(value);
        else if (steps != 0)
            _gainSegmentedScrubber->enterValue(std::pow(10.0, value / 20));
        break;
    }
    default:
        break;
    }
}

void QVAudioListPrototypeView::trackTo(ui::Point p)
{
    if (_tracked != Control::none && _trackedRow)
        valueAtPoint(_tracked, p);
}

void QVAudioListPrototypeView::endTracking()
{
    if (_trackedRow)
        _trackedRow->endChange();
    _trackedRow.reset();
    _tracked = Control::none;
}

bool QVAudioListPrototypeView::popUpOutputBuses()
{
    const std::shared_ptr<QVAudioNodeWrapper> row = _representedObject;
    const std::vector<QVAudioNodeWrapper::OutputBus>& buses = row->outputBuses();
    if (buses.empty())
        return false;
    auto menu = std::make_shared<ui::Menu>();
    const std::optional<std::int64_t> current = row->outputBus();
    for (const QVAudioNodeWrapper::OutputBus& bus : buses) {
        ui::MenuItem& item = menu->addItem(bus.title, std::string());
        item.setTag(static_cast<long>(bus.value));
        if (current && static_cast<std::uint64_t>(*current) == bus.value)
            item.setState(ui::ControlState::on);
    }
    // The choice goes to the row the menu was made for, whatever this view
    // shows by then.
    menu->setChooseHandler([row](ui::Menu&, ui::MenuItem* chosen) {
        if (!chosen)
            return;
        const std::int64_t bus = chosen->tag();
        if (row->outputBus() != bus)
            row->setOutputBus(bus);
    });
    menu->setCloseHandler([this](ui::Menu&) {
        // Let go once the menu's own calls have returned.
        std::shared_ptr<ui::Menu> done = std::move(_busMenu);
        if (ui::Application* app = ui::Application::shared())
            app->loop().post([done] {});
    });
    _busMenu = menu;
    const int selected = current ? static_cast<int>(*current) : -1;
    if (ui::Application* app = ui::Application::shared())
        app->backend().popUpMenu(*menu, *this, rectOfControl(Control::outputBus), selected);
    else
        menu->opened();
    return true;
}

void QVAudioListPrototypeView::draw(ui::Painter& painter, const ui::Rect&)
{
    if (isHidden())
        return;
    const ui::Rect b = bounds();
    if (_selected)
        painter.setFillColor(gApplicationActive ? WGColor::sRGBColorWithRed(56 / 255.0, 64 / 255.0, 129 / 255.0, 1)
                                                : WGColor::sRGBColorWithRed(80 / 255.0, 80 / 255.0, 80 / 255.0, 1));
    else
        painter.setFillColor(windowBackground());
    painter.fillRect(b);
    // The separator under the item.
    painter.setStrokeColor(ui::Color::white(0.2));
    painter.setLineWidth(1);
    painter.strokeLine({b.minX(), b.maxY() - 0.5}, {b.maxX(), b.maxY() - 0.5});

    // The name; the controls draw themselves over the item.
    const QVAudioNodeWrapper* row = _representedObject.get();
    if (!row)
        return;
    ui::TextAttributes name;
    name.font.size = 11;
    name.color = ui::Color::white(row->enabled() ? 0.85 : 0.5);
    name.lineBreak = ui::LineBreak::truncateTail;
    if (!_editingName)
        painter.drawText(row->name(), nameRect(), name);
    // The drop highlight, over everything else.
    if (_dropHighlight != DropHighlight::none) {
        painter.setStrokeColor(WGColor::alternateSelectedControlColor());
        painter.setLineWidth(2);
        if (_dropHighlight == DropHighlight::frame) {
            painter.strokeRect(ui::Rect(b.minX() + 1, b.minY() + 1, b.width() - 2, b.height() - 2));
        } else {
            const double y = _dropHighlight == DropHighlight::lineAbove ? b.minY() + 1 : b.maxY() - 1;
            painter.strokeLine({b.minX() + 4, y}, {b.maxX() - 4, y});
        }
    }
}

// --- The name field ----------------------------------------------------------------------------

WGTextField* QVAudioListPrototypeView::nameField() const { return _editingName ? _nameField.get() : nullptr; }

ui::Rect QVAudioListPrototypeView::nameRect() const
{
    const ui::Rect b = bounds();
    const double buttonsWidth = _master ? 3 * 16 : 4 * 16;
    return ui::Rect(b.minX() + 22, b.minY() + 4, b.width() - 30 - buttonsWidth, 16);
}

bool QVAudioListPrototypeView::beginEditingName(std::function<void()> began, std::function<void()> ended)
{
    if (_editingName)
        return true;
    if (!_representedObject || !_representedObject->node())
        return false;
    if (!_nameField) {
        _nameField = std::make_shared<QVAudioListNameField>();
        _nameField->item = this;
        ui::Font font;
        font.size = 11;
        _nameField->setFont(font);
    }
    _nameField->setFrame(nameRect());
    _nameField->setStringValue(_representedObject->name());
    _nameField->active = true;
    _editingName = true;
    _nameEditEnded = std::move(ended);
    addSubview(_nameField);
    if (began)
        began();
    if (ui::Window* w = window())
        w->makeFirstResponder(_nameField.get());
    setNeedsDisplay();
    return true;
}

void QVAudioListPrototypeView::endEditingName(bool commit)
{
    if (!_editingName || !_nameField)
        return;
    // What was typed, else the name as it stood.
    const std::string typed = _nameField->isEditing() ? _nameField->editText() : _nameField->stringValue();
    _editingName = false;
    _nameField->active = false;
    _nameField->dropEdit();
    if (commit && _representedObject && typed != _representedObject->name())
        _representedObject->setName(typed);
    // The keyboard goes back to the list (the field keeps it otherwise).
    ui::Window* w = window();
    ui::View* list = superview();
    if (w && w->firstResponder() == _nameField.get())
        w->makeFirstResponder(list && list->acceptsFirstResponder() ? list : nullptr);
    _nameField->removeFromSuperview();
    _nameField->setStringValue(std::string());
    if (std::function<void()> ended = std::move(_nameEditEnded))
        ended();
    setNeedsDisplay();
}
