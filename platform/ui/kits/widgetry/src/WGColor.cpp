#include <widgetry/WGColor.h>

#include <algorithm>
#include <cmath>

ui::Color WGColor::sRGBColorWithRed(double red, double green, double blue, double alpha)
{
    return ui::Color::rgb(red, green, blue, alpha);
}

ui::Color WGColor::genericGamma22GrayWithWhite(double white, double alpha)
{
    const double w = std::clamp(white, 0.0, 1.0);
    const double linear = std::pow(w, 2.2);
    const double encoded = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return ui::Color::white(encoded, std::clamp(alpha, 0.0, 1.0));
}

ui::Color WGColor::controlTextColor() { return ui::Color::white(0.88); }

ui::Color WGColor::controlTextHUDColor() { return ui::Color::white(0.9); }
ui::Color WGColor::controlTextShadowColor() { return ui::Color::white(0, 0.6); }
ui::Color WGColor::controlBackgroundColor() { return ui::Color::white(0.2); }
ui::Color WGColor::paneBackgroundColor() { return ui::Color::white(0.15); }
ui::Color WGColor::windowBackgroundColor() { return ui::Color::white(0.22); }
ui::Color WGColor::secondarySelectedControlColor() { return ui::Color::white(0.35); }
ui::Color WGColor::alternateSelectedControlColor() { return ui::Color::rgb(0.2, 0.4, 0.75); }
ui::Color WGColor::inspectorLightAlternatingRowColor() { return ui::Color::white(0.19); }
ui::Color WGColor::rulerBackgroundColor() { return ui::Color::white(0.13); }
ui::Color WGColor::rulerBaselineColor() { return ui::Color::white(0.3); }
ui::Color WGColor::rulerBaselineHighlightColor() { return ui::Color::white(0.55); }
ui::Color WGColor::rulerHashColor() { return ui::Color::white(0.5); }
ui::Color WGColor::rulerHashHighlightColor() { return ui::Color::white(0.8); }

ui::Color JXColor::markerLineRed() { return ui::Color::bytes(230, 70, 60); }
ui::Color JXColor::markerLineGreen() { return ui::Color::bytes(90, 200, 90); }
ui::Color JXColor::markerLineBlue() { return ui::Color::bytes(70, 130, 240); }
ui::Color JXColor::markerLinePurple() { return ui::Color::bytes(170, 100, 220); }
ui::Color JXColor::markerLineOrange() { return ui::Color::bytes(245, 150, 40); }
ui::Color JXColor::markerLineYellow() { return ui::Color::bytes(240, 220, 60); }
ui::Color JXColor::markerLineGrey() { return ui::Color::bytes(150, 150, 150); }
ui::Color JXColor::markerLineTeal() { return ui::Color::bytes(60, 190, 190); }
ui::Color JXColor::markerLinePink() { return ui::Color::bytes(240, 120, 180); }
ui::Color JXColor::rulerCycleRegionGuideline() { return ui::Color::rgb(0.95, 0.8, 0.2, 0.8); }
ui::Color JXColor::timelineOverlapOutline() { return ui::Color::white(1, 0.55); }
ui::Color JXColor::timelineOverlapFill() { return ui::Color::white(1, 0.18); }
ui::Color JXColor::timelineClipTextSelectedEngrave() { return ui::Color::white(0, 0.45); }
ui::Color JXColor::timelineClipTextGrey() { return ui::Color::white(52.0 / 255.0); }
ui::Color JXColor::RBPaneDarkBackground() { return ui::Color::white(0.09); }
ui::Color JXColor::inspectorPreviewBackground() { return ui::Color::white(0.121); }
ui::Color JXColor::playerStatusText() { return ui::Color::white(0.85); }
ui::Color JXColor::playerStatusTextLocked() { return ui::Color::bytes(240, 190, 60); }
ui::Color JXColor::playerStatusTextUnit() { return ui::Color::white(0.55); }
ui::Color JXColor::playerStatusTextDeltaUnmodified() { return ui::Color::white(0.85); }
ui::Color JXColor::playerStatusTextDeltaGreater() { return ui::Color::bytes(110, 210, 110); }
ui::Color JXColor::playerStatusTextDeltaGreaterUnit() { return ui::Color::bytes(80, 150, 80); }
ui::Color JXColor::playerStatusTextDeltaLess() { return ui::Color::bytes(235, 100, 90); }
ui::Color JXColor::playerStatusTextDeltaLessUnit() { return ui::Color::bytes(165, 75, 70); }
