/*
 * Runs the timing move panel as a modal dialogue and hands back the typed number. open() creates
 * the panel, places it under the parent rectangle, gives the field a formatter that suits the
 * document, fills in the typed characters and waits; afterwards it reads the results and takes
 * everything down again, so the shared controller keeps no document between uses.
 */
#include <Talvex/UI/QVYtTimingMoveController.h>

#include <Talvex/UI/QVFieldFormatters.h>
#include <Talvex/UI/QVTimecodeFormatter.h>

#include <widgetry/WGTextField.h>

#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Window.h>

#include <cmath>
#include <optional>
#include <string>

namespace {

// Halves go up, for negative values too: 2.5 gives 3 and -2.5 gives -2. The small addend lets a
// value just short of a half through rounding error count as a half.
double nearest(double v) { return std::floor(v + 0.5 + 1e-7); }

/// Without a document: plain numbers only (signed ones count as relative).
class PlainFormatter : public WGFormatter {
public:
    std::string stringForValue(double value) const override { return std::to_string(value); }
    bool valueForString(const std::string& text, double& value) const override
    {
        if (text.empty())
            return false;
        std::size_t used = 0;
        try {
            // The number is stored before the whole text is checked, so value may have changed
            // even when the answer is false. Text that is no number or is out of range throws and
            // is refused.
            value = std::stod(text, &used);
        } catch (...) {
            return false;
        }
        // Refuses trailing characters, as in "12abc", and the words for infinity and NaN, which
        // stod accepts.
        return used == text.size() && std::isfinite(value);
    }
};

} // namespace

QVYtTimingMoveController::QVYtTimingMoveController() = default;
QVYtTimingMoveController::~QVYtTimingMoveController() = default;

QVYtTimingMoveController* QVYtTimingMoveController::shared()
{
    static QVYtTimingMoveController controller;
    return &controller;
}

bool QVYtTimingMoveController::openWithEvent(const ui::Event& event, const ui::Rect& parentRect, QVDocument* document,
                                             double* timeValue, bool* timeIsDelta)
{
    return shared()->open(event, parentRect, document, timeValue, timeIsDelta);
}

ui::Point QVYtTimingMoveController::panelOrigin(const ui::Rect& parentRect, double panelWidth)
{
    // For a parent at x 100 with width 301 and a panel of width 200, this gives 100 + 151 - 100 =
    // 151.
    double x = parentRect.origin.x;
    if (parentRect.size.width > 0)
        x = parentRect.origin.x + nearest(parentRect.size.width * 0.5) - nearest(panelWidth * 0.5);
    return ui::Point{x, parentRect.origin.y + parentRect.size.height};
}

bool QVYtTimingMoveController::open(const ui::Event& event, const ui::Rect& parentRect, QVDocument* document,
                                    double* value, bool* isDelta)
{
    // The panel lives while it is open, in the application of the moment.
    if (!init(ui::Application::shared()))
        return false;
    _pDocument = document;
    ui::Rect frame = _pPanel->frame();
    frame.origin = panelOrigin(parentRect, frame.size.width);
    _pPanel->setFrame(frame);

    _formatter.reset();
    if (document) {
        _formatter = std::make_shared<QVTimecodeFormatter>();
        _formatter->setMinimum(kMinimum);
        _formatter->setMaximum(kMaximum);
        _pValueField->setFormatter(std::make_shared<QVTimecodeFieldFormatter>(_formatter));
    } else {
        _pValueField->setFormatter(std::make_shared<PlainFormatter>());
    }
    setText(event.characters);

    const int code = runModal();
    if (code != 0) {
        if (isDelta)
            *isDelta = _formatter && _formatter->wasDelta();
        if (value)
            *value = _pValueField->doubleValue();
    }
    // The results must be read before this point, since the field, its formatter and the panel are
    // given up here on confirmation and on cancelling alike.
    _pValueField->setFormatter(nullptr);
    _formatter.reset();
    _pDocument = nullptr;
    releasePanel();
    return code != 0;
}
