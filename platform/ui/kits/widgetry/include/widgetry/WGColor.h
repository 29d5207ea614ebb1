#pragma once

#include <widgetry/WidgetryExport.h>

#include <ui/Color.h>

/// The widget kit's named colours of its dark interface (panes, rulers,
/// controls) and its sRGB constructor.
class WG_EXPORT WGColor {
public:
    static ui::Color sRGBColorWithRed(double red, double green, double blue, double alpha);
    /// A grey given in a gamma-2.2 grey space (white 0 … 1), as the sRGB
    /// grey that shows the same light.
    static ui::Color genericGamma22GrayWithWhite(double white, double alpha);

    static ui::Color controlTextColor();
    static ui::Color controlTextShadowColor();
    /// The text of controls and labels in a heads-up display.
    static ui::Color controlTextHUDColor();
    static ui::Color controlBackgroundColor();
    static ui::Color paneBackgroundColor();
    /// The background of sheets and panels.
    static ui::Color windowBackgroundColor();
    static ui::Color secondarySelectedControlColor();
    static ui::Color alternateSelectedControlColor();
    static ui::Color inspectorLightAlternatingRowColor();
    static ui::Color rulerBackgroundColor();
    static ui::Color rulerBaselineColor();
    static ui::Color rulerBaselineHighlightColor();
    static ui::Color rulerHashColor();
    static ui::Color rulerHashHighlightColor();
};

/// The kit's second colour set: the marker lines of the timing views, the
/// cycle-region guide of the rulers and the dark pane background.
class WG_EXPORT JXColor {
public:
    static ui::Color markerLineRed();
    static ui::Color markerLineGreen();
    static ui::Color markerLineBlue();
    static ui::Color markerLinePurple();
    static ui::Color markerLineOrange();
    static ui::Color markerLineYellow();
    static ui::Color markerLineGrey();
    static ui::Color markerLineTeal();
    static ui::Color markerLinePink();
    static ui::Color rulerCycleRegionGuideline();
    // The timeline's clips: the outline and fill of overlapping spans, the
    // engraved shadow under a selected clip's name, and the dark grey of the
    // names on grey (mask) clips.
    static ui::Color timelineOverlapOutline();
    static ui::Color timelineOverlapFill();
    static ui::Color timelineClipTextSelectedEngrave();
    static ui::Color timelineClipTextGrey();
    static ui::Color RBPaneDarkBackground();
    /// The strip behind the inspector's header (its preview and name).
    static ui::Color inspectorPreviewBackground();
    // The canvas's info bar: its status text, a locked share of it, units,
    // and the deltas (unchanged, grown, shrunk) with their units.
    static ui::Color playerStatusText();
    static ui::Color playerStatusTextLocked();
    static ui::Color playerStatusTextUnit();
    static ui::Color playerStatusTextDeltaUnmodified();
    static ui::Color playerStatusTextDeltaGreater();
    static ui::Color playerStatusTextDeltaGreaterUnit();
    static ui::Color playerStatusTextDeltaLess();
    static ui::Color playerStatusTextDeltaLessUnit();
};
