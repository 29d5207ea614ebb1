/*
 * Draws the title of a pop-up cell, choosing text and colour anew at each draw. The custom flag
 * picks the text through titleToDraw, while enabled, highlighted and arrow-only states pick the
 * colour through titleColor.
 */
#include <Talvex/UI/QVTCMPopUpButtonCell.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <widgetry/WGTableView.h>

#include <ui/View.h>

QVTCMPopUpButtonCell::QVTCMPopUpButtonCell() = default;

QVTCMPopUpButtonCell::~QVTCMPopUpButtonCell() = default;

void QVTCMPopUpButtonCell::setDisplayCustom(bool on)
{
    if (_displayCustom == on)
        return;
    _displayCustom = on;
    // The flag is kept even when the cell has no view yet; there is then nothing to redraw.
    if (ui::View* view = controlView())
        view->setNeedsDisplay();
}

bool QVTCMPopUpButtonCell::_proDrawsArrowOnly() const
{
    return !isBordered() || dynamic_cast<WGTableView*>(controlView()) != nullptr;
}

ui::Color QVTCMPopUpButtonCell::textColor() const { return ui::Color::white(158 / 255.0); }

std::string QVTCMPopUpButtonCell::titleToDraw() const
{
    if (_displayCustom)
        return QVLocalizedString(KWString("Timeline Layer List Custom Size")).toUTF8();
    return titleOfSelectedItem();
}

ui::Color QVTCMPopUpButtonCell::titleColor() const
{
    // Disabled is tested first, so a disabled cell stays dim even while highlighted.
    if (!isEnabled())
        return ui::Color::white(1, 0.35); // the disabled control text
    if (_proDrawsArrowOnly() && isHighlighted())
        return ui::Color::white(1); // the selected control text
    return textColor();
}

void QVTCMPopUpButtonCell::drawTitleWithFrame(ui::Painter& painter, const ui::Rect& titleFrame, ui::View&)
{
    if (titleFrame.isEmpty())
        return;
    const std::string title = titleToDraw();
    if (title.empty())
        return;
    drawTitleText(painter, title, titleFrame, titleColor());
}
