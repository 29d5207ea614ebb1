/*
 * Copies render quality, text quality and three switches between an export settings object and the
 * controls of a window. Loading fills the controls from the settings and then recomputes the
 * custom level; storing reads the controls back. Both directions do nothing unless the settings
 * and the two pop-ups are present, while a missing check box is tolerated.
 */
#include <Talvex/UI/QVShareQualityController.h>

#include <Talvex/Document/QVExportSettings.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>

#include <ui/Menu.h>

namespace {

// A missing button reads as off, and a state other than off reads as on.
bool sqIsOn(const WGButton* button) { return button && button->state() != WGButton::kOffState; }

void sqSetOn(WGButton* button, bool on)
{
    if (button)
        button->setState(on ? WGButton::kOnState : WGButton::kOffState);
}

} // namespace

QVShareQualityController::QVShareQualityController() = default;

QVShareQualityController::QVShareQualityController(QVExportSettings* settings) : _exportSettings(settings) {}

QVShareQualityController::~QVShareQualityController() = default;

const char* QVShareQualityController::nibName() const { return "QVShareQualityController"; }

const char* QVShareQualityController::windowTitleKey() const { return "Share Render Quality Window Title"; }

void QVShareQualityController::initUIFromExportSettings()
{
    if (!_exportSettings || !_qualityPopUp || !_textQualityPopUp)
        return;
    _quality = _exportSettings->getRenderQuality();
    // The controls are filled before the custom level is worked out, since that step depends on
    // what they show.
    _updateUI(*_exportSettings);
    _updateCustomQuality();
}

void QVShareQualityController::_updateUI(const QVExportSettings& settings)
{
    if (!_qualityPopUp || !_textQualityPopUp)
        return;
    // A text quality neither pop-up lists would leave both without a
    // selection, and OK would store the tag of no item.
    addLevelItemIfMissing(settings.getTextRenderQuality());
    selectItemWithTag(*_qualityPopUp, settings.getRenderQuality());
    // The text pop-up is positioned by the index the quality pop-up has for
    // the text quality's tag.
    for (int i = 0; i < _qualityPopUp->numberOfItems(); ++i)
        if (const ui::MenuItem* item = _qualityPopUp->itemAtIndex(i);
            item && item->tag() == settings.getTextRenderQuality()) {
            // Using the index of one pop-up in the other requires both to list the same levels in
            // the same order. The first match wins.
            _textQualityPopUp->selectItemAtIndex(i);
            break;
        }
    sqSetOn(_highQualityResamplingButton.get(), settings.getUseHighQualityResampling());
    sqSetOn(_shapeAntialiasingButton.get(), settings.getUseShapeAntialiasing());
    sqSetOn(_intersectionAntialiasingButton.get(), settings.getUse3DIntersectionAntialiasing());
}

void QVShareQualityController::storeExportSettings(bool)
{
    if (!_exportSettings || !_qualityPopUp || !_textQualityPopUp)
        return;
    // A negative tag means no usable selection; its setter is then skipped and the stored level
    // stays as it was.
    const long quality = selectedTag(*_qualityPopUp);
    const long text = selectedTag(*_textQualityPopUp);
    if (quality >= 0)
        _exportSettings->setRenderQuality(static_cast<QVExportQuality>(quality));
    if (text >= 0)
        _exportSettings->setTextRenderQuality(static_cast<std::int32_t>(text));
    _exportSettings->setUseHighQualityResampling(sqIsOn(_highQualityResamplingButton.get()));
    _exportSettings->setUseShapeAntialiasing(sqIsOn(_shapeAntialiasingButton.get()));
    _exportSettings->setUse3DIntersectionAntialiasing(sqIsOn(_intersectionAntialiasingButton.get()));
}
