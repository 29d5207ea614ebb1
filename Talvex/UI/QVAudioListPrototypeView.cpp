#include <Talvex/UI/QVAudioListPrototypeView.h>

#include <Talvex/UI/QVAudioBalanceTransformer.h>
#include <Talvex/UI/QVAudioNodeWrapper.h>

#include <ui/Painter.h>
#include <widgetry/WGColor.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

bool gApplicationActive = true;

ui::Color windowBackground() { return ui::SystemColor::windowBackground(); }

std::string decibels(double gain)
{
    if (!(gain > 0))
        return "-inf dB";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f dB", 20 * std::log10(gain));
    return buffer;
}

/// A small two-state button: a frame, filled when on, with its letter.
void drawToggle(ui::Painter& painter, const ui::Rect& r, const char* letter, bool on)
{
    painter.setStrokeColor(ui::Color::white(0.55));
    painter.setLineWidth(1);
    if (on) {
        painter.setFillColor(ui::Color::white(0.75));
        painter.fillRect(r);
    }
    painter.strokeRect(ui::Rect(r.minX() + 0.5, r.minY() + 0.5, r.width() - 1, r.height() - 1));
    ui::TextAttributes text;
    text.font.size = 9;
    text.alignment = ui::TextAlignment::centre;
    text.color = on ? ui::Color::white(0.1) : ui::Color::white(0.55);
    painter.drawText(letter, ui::Rect(r.minX(), r.minY() + 1, r.width(), r.height()), text);
}

} // namespace

QVAudioListPrototypeView::QVAudioListPrototypeView(const ui::Rect& frame, bool master)
    : ui::View(frame), _master(master)
{
}

QVAudioListPrototypeView::~QVAudioListPrototypeView() { stopObserving(); }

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
            setNeedsDisplay();
        });
    setNeedsDisplay();
}

void QVAudioListPrototypeView::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    setNeedsDisplay();
}

int QVAudioListPrototypeView::refreshCount(const std::string& key) const
{
    auto found = _refreshes.find(key);
    return found == _refreshes.end() ? 0 : found->second;
}

ui::View* QVAudioListPrototypeView::hitTest(ui::Point) { return nullptr; }

ui::Rect QVAudioListPrototypeView::rectOfControl(Control control) const
{
    const ui::Rect b = bounds();
    const double buttonsWidth = _master ? 3 * 16 : 4 * 16;
    const double first = b.maxX() - buttonsWidth - 4;
    auto button = [&](int slot) { return ui::Rect(first + 16 * slot, b.minY() + 5, 14, 13); };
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
    case Control::none:
        break;
    }
    return ui::Rect();
}

QVAudioListPrototypeView::Control QVAudioListPrototypeView::controlAtPoint(ui::Point p) const
{
    if (isHidden() || !_representedObject)
        return Control::none;
    for (Control c : {Control::enable, Control::mute, Control::solo, Control::link, Control::lock}) {
        const ui::Rect r = rectOfControl(c);
        if (!r.isEmpty() && r.contains(p))
            return c;
    }
    return Control::none;
}

bool QVAudioListPrototypeView::clickAtPoint(ui::Point p)
{
    // The row is held across the edit: its observers may replace this
    // view's row while the value changes.
    const std::shared_ptr<QVAudioNodeWrapper> row = _representedObject;
    switch (controlAtPoint(p)) {
    case Control::enable:
        row->setEnabled(!row->enabled());
        return true;
    case Control::mute:
        row->setMute(!row->mute());
        return true;
    case Control::solo:
        row->setSolo(!row->solo());
        return true;
    case Control::link:
        row->setLinked(!row->linked());
        return true;
    case Control::lock:
        row->setLocked(!row->locked());
        return true;
    case Control::none:
        break;
    }
    return false;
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

    const QVAudioNodeWrapper* row = _representedObject.get();
    if (!row)
        return;
    // The controls show their values, disabled: drawn in dimmed colours.
    const bool enabled = row->enabled();
    painter.setStrokeColor(ui::Color::white(0.55));
    const ui::Rect box = rectOfControl(Control::enable);
    painter.strokeRect(ui::Rect(box.minX() + 0.5, box.minY() + 0.5, box.width() - 1, box.height() - 1));
    if (enabled) {
        painter.setFillColor(ui::Color::white(0.75));
        painter.fillRect(ui::Rect(box.minX() + 3, box.minY() + 3, box.width() - 6, box.height() - 6));
    }
    ui::TextAttributes name;
    name.font.size = 11;
    name.color = ui::Color::white(enabled ? 0.85 : 0.5);
    name.lineBreak = ui::LineBreak::truncateTail;
    const double buttonsWidth = _master ? 3 * 16 : 4 * 16;
    painter.drawText(row->name(), ui::Rect(b.minX() + 22, b.minY() + 4, b.width() - 30 - buttonsWidth, 16), name);

    ui::TextAttributes small;
    small.font.size = 9;
    small.color = ui::Color::white(0.6);
    // Level: a slider track with its knob at gain / 2, and the value in dB.
    const double gain = row->gain();
    const ui::Rect track(b.minX() + 22, b.minY() + 28, std::max(20.0, b.width() * 0.35), 3);
    painter.setFillColor(ui::Color::white(0.3));
    painter.fillRect(track);
    const double knob = track.minX() + std::clamp(gain / 2.0, 0.0, 1.0) * track.width();
    painter.setFillColor(ui::Color::white(0.7));
    painter.fillRect(ui::Rect(knob - 2, track.minY() - 3, 4, 9));
    painter.drawText(decibels(gain), ui::Rect(track.maxX() + 6, b.minY() + 24, 60, 12), small);
    // Balance: a dial with its pointer at the dial's angle.
    const double angle = QVAudioBalanceTransformer::transformedValue(row->balance());
    const ui::Point centre{track.maxX() + 80, b.minY() + 30};
    painter.setStrokeColor(ui::Color::white(0.55));
    painter.stroke(ui::Path::oval(ui::Rect(centre.x - 6, centre.y - 6, 12, 12)));
    const double radians = angle * M_PI / 180.0;
    painter.strokeLine(centre, {centre.x + 5 * std::sin(radians), centre.y - 5 * std::cos(radians)});
    char balanceText[32];
    std::snprintf(balanceText, sizeof balanceText, "%.0f", row->balance());
    painter.drawText(balanceText, ui::Rect(centre.x + 10, b.minY() + 24, 30, 12), small);

    // Mute, solo (tracks only), link and lock.
    drawToggle(painter, rectOfControl(Control::mute), "M", row->mute());
    if (!_master)
        drawToggle(painter, rectOfControl(Control::solo), "S", row->solo());
    drawToggle(painter, rectOfControl(Control::link), "L", !row->linked());
    drawToggle(painter, rectOfControl(Control::lock), "K", row->locked());
    // The output bus's title.
    if (std::optional<std::int64_t> bus = row->outputBus())
        if (const QVAudioNodeWrapper::OutputBus* item = row->objectInOutputBusesAtIndex(static_cast<std::size_t>(*bus)))
            painter.drawText(item->title, ui::Rect(b.maxX() - buttonsWidth - 4, b.minY() + 24, buttonsWidth, 12), small);
}
