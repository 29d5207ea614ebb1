/*
 * Builds the fixed fonts and attribute sets from the platform's system fonts. Four small builders
 * each fix one pattern of keys, and the public calls supply the font, colour and colour key that
 * vary. Every set is assembled on the spot and returned by value, so there is no shared state and
 * no order of calls to keep. An edit to a builder reaches every set made with it.
 */
#include <Talvex/UI/ContextSpecificAdditions.h>

#include <Talvex/UI/QVColorConversion.h>

#include <kernwell/KWColorSpaceCache.h>
#include <widgetry/WGColor.h>
#include <widgetry/WGFont.h>

namespace {

using Set = QVTextAttributeSet;

/// Calibrated white 1 at the alpha given.
ui::Color calibratedWhiteAlpha(double alpha)
{
    // The conversion returns an optional. If it yields nothing, white with the same alpha is made
    // directly, so callers get a colour in either case.
    return getNSColorInColorSpace(1, 1, 1, alpha, KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kGenericRGB))
        .value_or(ui::Color::white(1, alpha));
}

// Sets font, colour and kern but no paragraph style, so each label set has three keys. Mutability
// is off unless asked for.
Set labelSet(const ui::Font& font, const ui::Color& color, Set::ColorKey key, bool isMutable = false)
{
    Set s;
    s.font = font;
    s.color = color;
    s.colorKey = key;
    // One spacing for all label sets, the time-bar sets included; changing it alters their text
    // widths together.
    s.kern = 0.4f;
    s.isMutable = isMutable;
    return s;
}

// Leaves the colour empty for the caller to fill in, hence the mutable mark.
Set fontOnly(const ui::Font& font)
{
    Set s;
    s.font = font;
    s.isMutable = true;
    return s;
}

// Does not touch colorKey, so the colour stays under the default foreground-colour key.
Set canvasHeader(const ui::Color& color)
{
    Set s;
    // The size is asked for on each call, unlike the fixed point sizes of the label fonts.
    s.font = WGFont::systemFontOfSize(WGFont::systemFontSize());
    s.color = color;
    return s;
}

Set popUpLabel(const ui::Color& color)
{
    Set s;
    s.font = WGFont::systemFontOfSize(WGFont::smallSystemFontSize());
    s.color = color;
    // Right alignment keeps the text against its right edge, and text too long for its space loses
    // its end.
    s.paragraphStyle = Set::ParagraphStyle{ui::TextAlignment::right, ui::LineBreak::truncateTail};
    return s;
}

} // namespace

int QVTextAttributeSet::keyCount() const
{
    // Each has_value() converts to 0 or 1. A header set gives 1 + 1 + 1 + 0 = 3, a drop-menu set
    // 1.
    return int(font.has_value()) + int(color.has_value()) + int(kern.has_value()) + int(paragraphStyle.has_value());
}

ui::TextAttributes QVTextAttributeSet::textAttributes() const
{
    ui::TextAttributes a;
    if (font)
        a.font = *font;
    if (color)
        a.color = *color;
    if (kern)
        a.kern = *kern;
    // Skipped when no style is present, so ParagraphStyle's own defaults do not replace the
    // drawing ones.
    if (paragraphStyle) {
        a.alignment = paragraphStyle->alignment;
        a.lineBreak = paragraphStyle->lineBreak;
    }
    return a;
}

ui::Font ContextSpecificAdditions::headerTextFont() { return WGFont::boldSystemFontOfSize(13); }
ui::Font ContextSpecificAdditions::dropMenuMainTextFont() { return WGFont::boldSystemFontOfSize(13); }
ui::Font ContextSpecificAdditions::selectedLabelTextFont() { return WGFont::boldSystemFontOfSize(11); }
ui::Font ContextSpecificAdditions::regularLabelTextFont() { return WGFont::systemFontOfSize(11); }
ui::Font ContextSpecificAdditions::labelTextFont() { return WGFont::systemFontOfSize(11); }
ui::Font ContextSpecificAdditions::timebarFont() { return WGFont::systemFontOfSize(11); }
ui::Font ContextSpecificAdditions::miniLabelTextFont() { return WGFont::systemFontOfSize(10); }
ui::Font ContextSpecificAdditions::qv_MediumUIFont() { return WGFont::systemFontOfSize(12); }
ui::Font ContextSpecificAdditions::windowFooterTextFont() { return qv_MediumUIFont(); }
ui::Font ContextSpecificAdditions::italicizedLabelFont() { return WGFont::italicSystemFontOfSize(11); }

Set ContextSpecificAdditions::headerTextAttributes()
{
    return labelSet(headerTextFont(), calibratedWhiteAlpha(0.746), Set::ColorKey::fontColor);
}
Set ContextSpecificAdditions::labelTextAttributes()
{
    return labelSet(labelTextFont(), calibratedWhiteAlpha(0.297), Set::ColorKey::fontColor);
}
Set ContextSpecificAdditions::selectedLabelTextAttributes()
{
    return labelSet(selectedLabelTextFont(), ui::SystemColor::whiteColor(), Set::ColorKey::fontColor);
}
Set ContextSpecificAdditions::italicizedLabelTextAttributes()
{
    return labelSet(italicizedLabelFont(), calibratedWhiteAlpha(0.297), Set::ColorKey::fontColor);
}
Set ContextSpecificAdditions::toolbarMenuRegularLabelTextAttributes()
{
    return labelSet(regularLabelTextFont(), calibratedWhiteAlpha(0.746), Set::ColorKey::foregroundColor);
}
Set ContextSpecificAdditions::windowFooterLabelTextAttributes()
{
    return labelSet(windowFooterTextFont(), ui::SystemColor::blackColor(), Set::ColorKey::foregroundColor);
}
Set ContextSpecificAdditions::timebarDefaultTextAttributes()
{
    // The last argument makes this the one label set that callers may change.
    return labelSet(timebarFont(), ui::SystemColor::blackColor(), Set::ColorKey::foregroundColor, true);
}
Set ContextSpecificAdditions::timebarSelectedTextAttributes() { return timebarDefaultTextAttributes(); }
Set ContextSpecificAdditions::dropMenuMainTextAttributes() { return fontOnly(dropMenuMainTextFont()); }
Set ContextSpecificAdditions::dropMenuSubTextAttributes() { return fontOnly(timebarFont()); }
Set ContextSpecificAdditions::canvasHeaderRegularLabelTextAttributes()
{
    return canvasHeader(ui::SystemColor::selectedControlTextColor());
}
Set ContextSpecificAdditions::canvasHeaderInactiveRegularLabelTextAttributes()
{
    return canvasHeader(ui::SystemColor::disabledControlTextColor());
}
Set ContextSpecificAdditions::popUpLabelTextAttributesUsingForegroundColor()
{
    return popUpLabel(ui::SystemColor::selectedControlTextColor());
}
Set ContextSpecificAdditions::inactiveLabelTextAttributesUsingForegroundColor()
{
    return popUpLabel(ui::SystemColor::disabledControlTextColor());
}
