/*
 * Builds named user-interface colours, one stateless method for each name, and can hand out the
 * names together with the methods. A colour comes from a system, widget or JXColor source, from
 * another named colour here, or from literal components sent through a small helper that picks
 * sRGB, the generic RGB space or device grey. Nothing is cached here, so a call builds or fetches
 * its colour afresh. allColors copies a constant table of names and function pointers into a
 * vector without calling the colour methods, so a new colour needs both a method and a table row
 * to be listed.
 */
#include <Talvex/UI/ContextSpecificAdditions.h>

#include <Talvex/UI/QVColorConversion.h>

#include <kernwell/KWColorSpaceCache.h>
#include <widgetry/WGColor.h>

#include <iterator>

namespace {

// Takes components that are already sRGB values, from 0 to 1 in the calls below, in the order red,
// green, blue, alpha. It is not interchangeable with calibrated: the same four numbers go through
// a conversion from another space there, so swapping the helpers can change the colour.
ui::Color srgb(double r, double g, double b, double a) { return getNSColorInSRGBSpace(r, g, b, a); }

// Goes through the public sRGBColorWithWhite, so the greys of the palette and those a caller asks
// for come from the same code. srgbWhite(0.35, 1.0) ends with red, green and blue all at 0.35 and
// alpha 1.
ui::Color srgbWhite(double w, double a) { return ContextSpecificAdditions::sRGBColorWithWhite(w, a); }

/// Components in the generic (calibrated) RGB space, as sRGB.
ui::Color calibrated(double r, double g, double b, double a)
{
    // The conversion gives an optional result. When it holds nothing, value_or hands back the same
    // four numbers as a plain ui::Color::rgb, so the caller still gets a colour, only an
    // unconverted one. The fallback is an ordinary argument and so is built on every call, also
    // when the conversion succeeds.
    return getNSColorInColorSpace(r, g, b, a, KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kGenericRGB))
        .value_or(ui::Color::rgb(r, g, b, a));
}

// Repeats one level for red, green and blue and then takes the same route as any calibrated
// colour, fallback included: calibratedWhite(0.18, 0.6) becomes calibrated(0.18, 0.18, 0.18, 0.6).
// The level is the one before conversion, so the components of the result need not equal it.
ui::Color calibratedWhite(double w, double a) { return calibrated(w, w, w, a); }

/// The device grey: device and sRGB are one space here.
ui::Color deviceWhite(double w, double a) { return ui::Color::white(w, a); }

/// A single-precision constant, widened.
constexpr double f32(double v) { return static_cast<double>(static_cast<float>(v)); }

// Gives the same colour at another opacity. The parameter is a copy made for this call, so the
// colour the caller passed stays as it was, and the result can be built in one expression from
// another palette method.
ui::Color withAlpha(ui::Color c, double alpha)
{
    // The alpha is replaced, not multiplied: a colour that came in at 0.8 leaves at 0.5 when 0.5
    // is asked for, not at 0.4. The value is stored unclamped, so callers keep it between 0 and 1.
    c.alpha = alpha;
    return c;
}

} // namespace

// The public way to get a neutral sRGB grey from one level, also used by the srgbWhite helper for
// many of the colours below. A change here therefore shifts all of those greys at once.
ui::Color ContextSpecificAdditions::sRGBColorWithWhite(double white, double alpha)
{
    // The one level fills the red, green and blue arguments, which is what makes the result
    // neutral. Unlike calibrated, this path has no fallback of its own; it returns what WGColor
    // gives.
    return WGColor::sRGBColorWithRed(white, white, white, alpha);
}

// From here down to qvTransformOSCOuterArcColor the methods all return the system black. Each use
// has its own name, so one of them can get another colour without touching the others or their
// callers.
ui::Color ContextSpecificAdditions::qvLayerListCellEditTextDefaultColor() { return ui::SystemColor::blackColor(); }
ui::Color ContextSpecificAdditions::qvCustomCellDefaultColor() { return ui::SystemColor::blackColor(); }
ui::Color ContextSpecificAdditions::qvLibraryBrowserEditFieldColor() { return ui::SystemColor::blackColor(); }
ui::Color ContextSpecificAdditions::qvInspectorHeadingTextColor() { return ui::SystemColor::blackColor(); }
// Shares its value with qvDefaultPreviewBackgroundColor, but through a separate call to the system
// colour and not through an alias, so changing one leaves the other as it is.
ui::Color ContextSpecificAdditions::qvImagePreviewBackgroundColor() { return ui::SystemColor::blackColor(); }
ui::Color ContextSpecificAdditions::qvRulerOutsideLinesColor() { return ui::SystemColor::blackColor(); }
ui::Color ContextSpecificAdditions::qvTimelineBarDefaultTextColor() { return ui::SystemColor::blackColor(); }
ui::Color ContextSpecificAdditions::qvTimelineForegroundSnappedLineColor() { return ui::SystemColor::blackColor(); }
ui::Color ContextSpecificAdditions::qvTimelineDropBarColor() { return ui::SystemColor::blackColor(); }
ui::Color ContextSpecificAdditions::qvTimelineRowImageBackgroundColor() { return ui::SystemColor::blackColor(); }
ui::Color ContextSpecificAdditions::qvDefaultPreviewBackgroundColor() { return ui::SystemColor::blackColor(); }
ui::Color ContextSpecificAdditions::qvTXParagraphRulerTextColor() { return ui::SystemColor::blackColor(); }
ui::Color ContextSpecificAdditions::qvTXParagraphRulerHashColor() { return ui::SystemColor::blackColor(); }
// The background, the camera and the gradient of this group are set independently: black here,
// white for qvInsetViewCameraColor and fully transparent for qvInsetViewGradientColor. A change to
// this one should be checked against the white camera drawing.
ui::Color ContextSpecificAdditions::qvInsetViewBackgroundColor() { return ui::SystemColor::blackColor(); }
// Opaque black, whereas the shadow colours for the other overlay texts further down are black at
// 0.65 or 0.75 alpha. Code that treats the overlay shadows alike must not assume they share one
// opacity.
ui::Color ContextSpecificAdditions::qvDropZoneOverlayTextShadowColor() { return ui::SystemColor::blackColor(); }
ui::Color ContextSpecificAdditions::qvExpose3DOverlayBackgroundColor() { return ui::SystemColor::blackColor(); }
ui::Color ContextSpecificAdditions::qvRamCacheProgressTimeRemainingColor() { return ui::SystemColor::blackColor(); }
ui::Color ContextSpecificAdditions::qvRamCacheDefaultBackgroundColor() { return ui::SystemColor::blackColor(); }
ui::Color ContextSpecificAdditions::qvGLViewerInvertedAlphaColor() { return ui::SystemColor::blackColor(); }
// Forms a pair with qvGLViewerDefaultLineColor, which is white, so a line and its shadow stay at
// opposite ends of the scale. qvGLOSCDefaultShadowColor and qvGLOSCDefaultLineColor are paired in
// the same way.
ui::Color ContextSpecificAdditions::qvGLViewerDefaultShadowColor() { return ui::SystemColor::blackColor(); }
ui::Color ContextSpecificAdditions::qvGLOSCDefaultShadowColor() { return ui::SystemColor::blackColor(); }
ui::Color ContextSpecificAdditions::qvPSEmitterOSCColor() { return ui::SystemColor::blackColor(); }
ui::Color ContextSpecificAdditions::qvTXGlyphOSCRotateHandleShadowColor() { return ui::SystemColor::blackColor(); }
// The outer arc is black and the matching qvRotoshapeOSCArcColor is white. The transform arcs
// below use the same split, so changing only one colour of a pair alters the contrast between the
// two arcs.
ui::Color ContextSpecificAdditions::qvRotoshapeOSCOuterArcColor() { return ui::SystemColor::blackColor(); }
ui::Color ContextSpecificAdditions::qvTransformOSCOuterArcColor() { return ui::SystemColor::blackColor(); }
// From here down to qvFramingOSCFramedAreaColor the methods all return the system white at the
// opacity the system colour has. Translucent whites are built separately, with withAlpha or with
// one of the helpers.
ui::Color ContextSpecificAdditions::qvFontPreviewTextColor() { return ui::SystemColor::whiteColor(); }
ui::Color ContextSpecificAdditions::qvFontIconTextColor() { return ui::SystemColor::whiteColor(); }
ui::Color ContextSpecificAdditions::qvPSShapePresetsPreviewDefaultColor() { return ui::SystemColor::whiteColor(); }
ui::Color ContextSpecificAdditions::qvTimelineRowImageSelectedTextColor() { return ui::SystemColor::whiteColor(); }
ui::Color ContextSpecificAdditions::qvTimelineRowImageSelectedOutlineColor() { return ui::SystemColor::whiteColor(); }
ui::Color ContextSpecificAdditions::qvTimebarViewSnapColor() { return ui::SystemColor::whiteColor(); }
ui::Color ContextSpecificAdditions::qvHUDViewTitleColor() { return ui::SystemColor::whiteColor(); }
ui::Color ContextSpecificAdditions::qvPSEmissionHUD2DBoundsColor() { return ui::SystemColor::whiteColor(); }
// Taken from the system colour, while its counterpart qvNavigatorBlackColor is a calibrated grey
// of level 0. The two ends therefore come by different routes, and a change to the calibrated
// conversion touches only the black one.
ui::Color ContextSpecificAdditions::qvNavigatorWhiteColor() { return ui::SystemColor::whiteColor(); }
ui::Color ContextSpecificAdditions::qvTXParagraphScrollWhiteColor() { return ui::SystemColor::whiteColor(); }
ui::Color ContextSpecificAdditions::qvInsetViewCameraColor() { return ui::SystemColor::whiteColor(); }
ui::Color ContextSpecificAdditions::qvCompassOverlayTextColor() { return ui::SystemColor::whiteColor(); }
ui::Color ContextSpecificAdditions::qvObjectHighlightOverlayTextColor() { return ui::SystemColor::whiteColor(); }
ui::Color ContextSpecificAdditions::qvDropZoneOverlayTextColor() { return ui::SystemColor::whiteColor(); }
ui::Color ContextSpecificAdditions::qvCameraOptionsOverlayTextColor() { return ui::SystemColor::whiteColor(); }
ui::Color ContextSpecificAdditions::qvExposeOverlayOutlineColor() { return ui::SystemColor::whiteColor(); }
ui::Color ContextSpecificAdditions::qvExpose3DOverlayColor() { return ui::SystemColor::whiteColor(); }
// The curve is plain white; qvMotionPathSelectionGridColor is the same system white with its alpha
// set to 0.25. The two are not linked in code, so a new colour for the curve has to be carried
// over to the grid by hand.
ui::Color ContextSpecificAdditions::qvMotionPathSelectionCurveColor() { return ui::SystemColor::whiteColor(); }
ui::Color ContextSpecificAdditions::qvTXOldSequenceOSCSelectionColor() { return ui::SystemColor::whiteColor(); }
ui::Color ContextSpecificAdditions::qvTXSequenceOSCSelectionColor() { return ui::SystemColor::whiteColor(); }
ui::Color ContextSpecificAdditions::qvSplineToolDefaultColor() { return ui::SystemColor::whiteColor(); }
ui::Color ContextSpecificAdditions::qvTextToolIBeamColor() { return ui::SystemColor::whiteColor(); }
ui::Color ContextSpecificAdditions::qvGLViewerDefaultLineColor() { return ui::SystemColor::whiteColor(); }
ui::Color ContextSpecificAdditions::qvOnScreenControlDefaultColor() { return ui::SystemColor::whiteColor(); }
ui::Color ContextSpecificAdditions::qvGLOSCDefaultLineColor() { return ui::SystemColor::whiteColor(); }
ui::Color ContextSpecificAdditions::qvPSEmitterOSCActivePartColor() { return ui::SystemColor::whiteColor(); }
ui::Color ContextSpecificAdditions::qvClassicTrackerSelectionCurveColor() { return ui::SystemColor::whiteColor(); }
ui::Color ContextSpecificAdditions::qvTXGlyphOSCRotateHandleColor() { return ui::SystemColor::whiteColor(); }
ui::Color ContextSpecificAdditions::qvTXGlyphOSCFocusedTextColor() { return ui::SystemColor::whiteColor(); }
ui::Color ContextSpecificAdditions::qvRotoshapeOSCArcColor() { return ui::SystemColor::whiteColor(); }
ui::Color ContextSpecificAdditions::qvTransformOSCArcColor() { return ui::SystemColor::whiteColor(); }
ui::Color ContextSpecificAdditions::qvTransformOSCOutlineColor() { return ui::SystemColor::whiteColor(); }
ui::Color ContextSpecificAdditions::qvCropOSCOutlineColor() { return ui::SystemColor::whiteColor(); }
// White for the normal case and red, in qvSelectedOSCLockedColor, for the locked one. This method
// does not look at any lock state; the caller chooses which of the two to ask for.
ui::Color ContextSpecificAdditions::qvSelectedOSCColor() { return ui::SystemColor::whiteColor(); }
// The filled handle is white and qvFramingOSCHandleClearColor is fully transparent, so a caller
// can draw both kinds of handle with the same code and change only the fill colour it asks for.
ui::Color ContextSpecificAdditions::qvFramingOSCHandleFilledColor() { return ui::SystemColor::whiteColor(); }
ui::Color ContextSpecificAdditions::qvFramingOSCCornerHandleLineColor() { return ui::SystemColor::whiteColor(); }
ui::Color ContextSpecificAdditions::qvFramingOSCFramedAreaColor() { return ui::SystemColor::whiteColor(); }
// From here down to qvFramingOSCHandleClearColor the methods return the transparent system colour.
// It is still a real colour value, so callers need no special case for having no background; what
// is behind simply shows through.
ui::Color ContextSpecificAdditions::qvLibraryThumbnailDragBackgroundColor() { return ui::SystemColor::clearColor(); }
ui::Color ContextSpecificAdditions::qvLibraryBadgeBackgroundColor() { return ui::SystemColor::clearColor(); }
ui::Color ContextSpecificAdditions::qvDropMenuBackgroundColor() { return ui::SystemColor::clearColor(); }
ui::Color ContextSpecificAdditions::qvHUDViewInitialBoundsColor() { return ui::SystemColor::clearColor(); }
ui::Color ContextSpecificAdditions::qvHUDRovingClearBGColor() { return ui::SystemColor::clearColor(); }
ui::Color ContextSpecificAdditions::qvInsetViewGradientColor() { return ui::SystemColor::clearColor(); }
ui::Color ContextSpecificAdditions::qvOpticalFlowProgressImageBGColor() { return ui::SystemColor::clearColor(); }
ui::Color ContextSpecificAdditions::qvFramingOSCHandleClearColor() { return ui::SystemColor::clearColor(); }
// From here down to qvSelectedOSCLockedColor the methods return the system red. It is the platform
// layer's red and not a literal, so it need not equal srgb(1.0, 0.0, 0.0, 1.0).
ui::Color ContextSpecificAdditions::qvInspectorObjectLabel1Color() { return ui::SystemColor::redColor(); }
ui::Color ContextSpecificAdditions::qvTrackPreviewOutlineColor() { return ui::SystemColor::redColor(); }
ui::Color ContextSpecificAdditions::qvRamCacheProgressFailedColor() { return ui::SystemColor::redColor(); }
ui::Color ContextSpecificAdditions::qvQuenvarTrackerMaskColor() { return ui::SystemColor::redColor(); }
// The outline uses the system red, while qvQuenvarTrackerRenderColor is a literal sRGB red at
// alpha 0.1. The outline is not derived from the fill, so a new hue must be set in both places.
ui::Color ContextSpecificAdditions::qvQuenvarTrackerRenderOutlineColor() { return ui::SystemColor::redColor(); }
ui::Color ContextSpecificAdditions::qvTXGlyphOSCInvalidXFormColor() { return ui::SystemColor::redColor(); }
ui::Color ContextSpecificAdditions::qvSelectedOSCLockedColor() { return ui::SystemColor::redColor(); }
// The grid is grey while both guide colours below are yellow, so the three can be told apart when
// they are drawn together.
ui::Color ContextSpecificAdditions::qvDefaultGridColor() { return ui::SystemColor::grayColor(); }
ui::Color ContextSpecificAdditions::qvCurveEditorVisableColor() { return ui::SystemColor::grayColor(); }
ui::Color ContextSpecificAdditions::qvDefaultGuidesColor() { return ui::SystemColor::yellowColor(); }
ui::Color ContextSpecificAdditions::qvDefaultSmartGuidesColor() { return ui::SystemColor::yellowColor(); }
// The second of two object label colours; the first is the system red. The number in the name is
// all that ties a label to its colour, so exchanging the two values would exchange the labels'
// colours for every caller.
ui::Color ContextSpecificAdditions::qvInspectorObjectLabel2Color() { return ui::SystemColor::blueColor(); }
ui::Color ContextSpecificAdditions::qvInvalidColor() { return ui::SystemColor::magentaColor(); }
// Asks the system layer for a role, the window background, and not for a fixed colour. The value
// is thus decided outside this code, and drawing on top of it should not assume a particular
// brightness.
ui::Color ContextSpecificAdditions::qvFootageListDefaultBackgroundColor() { return ui::SystemColor::windowBackgroundColor(); }
// This text colour comes from ui::SystemColor, while the next two methods ask WGColor for a colour
// of the same name. They are separate sources, so do not merge them without comparing what each
// returns.
ui::Color ContextSpecificAdditions::qvLibraryBrowserColor() { return ui::SystemColor::controlTextColor(); }
// The colour for edited text, distinct from qvLayerListCellEditTextDefaultColor, which is always
// the system black. Only this one follows WGColor's control text colour.
ui::Color ContextSpecificAdditions::qvLayerListCellEditTextColor() { return WGColor::controlTextColor(); }
ui::Color ContextSpecificAdditions::qvFontMenuTextColor() { return WGColor::controlTextColor(); }
// Also the base that qvLayerListRelatedRowColor is mixed from, so replacing the pane background
// here changes the related rows as well. The three methods after it ask WGColor directly and would
// not follow.
ui::Color ContextSpecificAdditions::qvLayerListRowColor() { return WGColor::paneBackgroundColor(); }
ui::Color ContextSpecificAdditions::qvTimelineLayerListRowColor() { return WGColor::paneBackgroundColor(); }
ui::Color ContextSpecificAdditions::qvTimebarViewPlayRangeColor() { return WGColor::paneBackgroundColor(); }
ui::Color ContextSpecificAdditions::qvTimingMarkersBackgroundColor() { return WGColor::paneBackgroundColor(); }
ui::Color ContextSpecificAdditions::qvFontPreviewBackgroundColor() { return WGColor::controlBackgroundColor(); }
// The ordinary selection uses the secondary selected control colour, and the alternate one below
// uses WGColor's alternate selected control colour. Which of them applies is decided by the
// caller.
ui::Color ContextSpecificAdditions::qvLibraryThumbnailSelectedColor() { return WGColor::secondarySelectedControlColor(); }
ui::Color ContextSpecificAdditions::qvLibraryThumbnailAltSelectedColor() { return WGColor::alternateSelectedControlColor(); }
// Both this method and qvTrackPreviewDefaultColor return the inspector's light alternating row
// colour, so a change in WGColor moves the two together along with whatever else uses that colour.
ui::Color ContextSpecificAdditions::qvGradientViewEmptyColor() { return WGColor::inspectorLightAlternatingRowColor(); }
ui::Color ContextSpecificAdditions::qvTrackPreviewDefaultColor() { return WGColor::inspectorLightAlternatingRowColor(); }
// The ruler and the time bar share this background. The canvas rulers do not:
// qvCanvasRulersBackgroundColor is a literal grey of 31 out of 255.
ui::Color ContextSpecificAdditions::qvRulerBackgroundColor() { return WGColor::rulerBackgroundColor(); }
ui::Color ContextSpecificAdditions::qvTimeBarBackgroundColor() { return WGColor::rulerBackgroundColor(); }
// Uses WGColor's ruler baseline, whereas qvRulerBaselineColor further down is a literal sRGB grey
// of 0.35. Changing the WGColor value therefore moves the timing markers' baseline but not the
// ruler's own.
ui::Color ContextSpecificAdditions::qvTimingMarkersBaselineColor() { return WGColor::rulerBaselineColor(); }
// Shared with the time axis through two separate calls to WGColor. Only the highlight comes from
// there; the baselines it goes with are the literal greys in qvRulerBaselineColor and
// qvTimeAxisBaselineColor.
ui::Color ContextSpecificAdditions::qvRulerBaselineHighlightColor() { return WGColor::rulerBaselineHighlightColor(); }
ui::Color ContextSpecificAdditions::qvTimeAxisBaselineHighlightColor() { return WGColor::rulerBaselineHighlightColor(); }
ui::Color ContextSpecificAdditions::qvRulerHashColor() { return WGColor::rulerHashColor(); }
ui::Color ContextSpecificAdditions::qvTimeAxisHashColor() { return WGColor::rulerHashColor(); }
// The text of the time axis deliberately resolves to the same source as its hash marks, so labels
// and marks stay the same colour. The ruler differs: qvRulerTextColor is a grey of its own.
ui::Color ContextSpecificAdditions::qvTimeAxisTextColor() { return WGColor::rulerHashColor(); }
ui::Color ContextSpecificAdditions::qvRulerHashHighlightColor() { return WGColor::rulerHashHighlightColor(); }
ui::Color ContextSpecificAdditions::qvTimeAxisHashHighlightColor() { return WGColor::rulerHashHighlightColor(); }
// The title is the system white and its shadow is WGColor's control text shadow, so the two come
// from different sources and the shadow can change without the title.
ui::Color ContextSpecificAdditions::qvHUDViewTitleShadowColor() { return WGColor::controlTextShadowColor(); }
// JXColor has no include of its own above; it arrives through one of the listed headers. Removing
// an include that looks idle can therefore stop this method and the nine marker colours below from
// compiling.
ui::Color ContextSpecificAdditions::qvAudioWaveformBackgroundColor() { return JXColor::RBPaneDarkBackground(); }
// The nine marker colours are numbered from 1, not 0, in the order red, green, blue, purple,
// orange, yellow, grey, teal, pink. Code that picks a marker colour by number relies on this
// order, so exchanging two bodies would recolour existing markers.
ui::Color ContextSpecificAdditions::qvTimingMarkersColor1() { return JXColor::markerLineRed(); }
ui::Color ContextSpecificAdditions::qvTimingMarkersColor2() { return JXColor::markerLineGreen(); }
ui::Color ContextSpecificAdditions::qvTimingMarkersColor3() { return JXColor::markerLineBlue(); }
ui::Color ContextSpecificAdditions::qvTimingMarkersColor4() { return JXColor::markerLinePurple(); }
ui::Color ContextSpecificAdditions::qvTimingMarkersColor5() { return JXColor::markerLineOrange(); }
ui::Color ContextSpecificAdditions::qvTimingMarkersColor6() { return JXColor::markerLineYellow(); }
ui::Color ContextSpecificAdditions::qvTimingMarkersColor7() { return JXColor::markerLineGrey(); }
ui::Color ContextSpecificAdditions::qvTimingMarkersColor8() { return JXColor::markerLineTeal(); }
ui::Color ContextSpecificAdditions::qvTimingMarkersColor9() { return JXColor::markerLinePink(); }
// An alias and not a copy: it calls qvTimelineBarBehaviorColor each time, so filters and
// behaviours keep the same bar colour when that one changes. To give filters their own colour,
// replace this call with a literal.
ui::Color ContextSpecificAdditions::qvTimelineBarFilterColor() { return qvTimelineBarBehaviorColor(); }
// Keeps the text in step with the bar alias above it. If only one of the two aliases were broken,
// filter text would keep a colour chosen for the other bar colour.
ui::Color ContextSpecificAdditions::qvTimelineBarFilterTextColor() { return qvTimelineBarBehaviorTextColor(); }
// Group bars borrow the text colour of image bars, srgb of 130, 154 and 186 out of 255. A change
// to the image text colour is therefore also a change to the group text colour.
ui::Color ContextSpecificAdditions::qvTimelineBarGroupTextColor() { return qvTimelineBarImageTextColor(); }
// An unselected item has the background of the browser around it, calibrated grey 0.12, so it does
// not stand out as a box. The selected and the alternate item colours are separate values and do
// not follow.
ui::Color ContextSpecificAdditions::qvTemplateItemBackgroundColor() { return qvTemplateBrowserBackgroundColor(); }
// The snap colours are the bar colours at half opacity, derived on each call so that they follow
// the bar. Here the opaque behaviour colour, from 129, 115 and 255 out of 255, keeps its converted
// components and only its alpha goes from 1.0 to 0.5.
ui::Color ContextSpecificAdditions::qvTimelineBarBehaviorSnapColor() { return withAlpha(qvTimelineBarBehaviorColor(), 0.5); }
// Reaches its value in two steps: the filter colour asks for the behaviour colour, and withAlpha
// then sets 0.5. The result equals qvTimelineBarBehaviorSnapColor as long as the filter alias
// stands.
ui::Color ContextSpecificAdditions::qvTimelineBarFilterSnapColor() { return withAlpha(qvTimelineBarFilterColor(), 0.5); }
// Starts from the image bar colour, so it keeps following that colour. The alpha is set after the
// conversion from generic RGB, which means the conversion itself never sees the 0.5.
ui::Color ContextSpecificAdditions::qvTimelineBarImageSnapColor() { return withAlpha(qvTimelineBarImageColor(), 0.5); }
ui::Color ContextSpecificAdditions::qvTimelineBarAudioSnapColor() { return withAlpha(qvTimelineBarAudioColor(), 0.5); }
// The mask bar is opaque, so replacing its alpha with 0.5 halves it. Should the bar colour ever
// become translucent, this would still give exactly 0.5 and could then be the more opaque of the
// two.
ui::Color ContextSpecificAdditions::qvTimelineBarMaskSnapColor() { return withAlpha(qvTimelineBarMaskColor(), 0.5); }
// The system white at a quarter of full opacity, one step fainter than the curve colour it goes
// with. Setting the alpha on the system colour keeps its components and avoids a second literal
// white.
ui::Color ContextSpecificAdditions::qvMotionPathSelectionGridColor() { return withAlpha(ui::SystemColor::whiteColor(), 0.25); }
ui::Color ContextSpecificAdditions::qvClassicTrackerSelectionGridColor() { return withAlpha(ui::SystemColor::whiteColor(), 0.25); }
// The system yellow at alpha 0.5, so whatever lies under the mark stays visible. The guides use
// the same yellow at the system colour's own opacity.
ui::Color ContextSpecificAdditions::qvHistogramInOutColor() { return withAlpha(ui::SystemColor::yellowColor(), 0.5); }
// Mixes the system yellow into the current row colour with a fraction of 0.2, so the tint follows
// the pane background instead of being a fixed colour. Going through qvLayerListRowColor matters:
// calling WGColor here would cut the link between plain and related rows.
ui::Color ContextSpecificAdditions::qvLayerListRelatedRowColor() { return qvLayerListRowColor().blendedColorWithFraction(0.2, ui::SystemColor::yellowColor()); }
// 31 out of 255 is about 0.1216. The divisions are written with decimal points because 31 / 255 in
// whole numbers would give 0 and turn the colour black. The canvas rulers and the viewer border
// repeat the same three components, so all three surfaces match.
ui::Color ContextSpecificAdditions::qvCanvasBackgroundColor() { return srgb(31.0 / 255.0, 31.0 / 255.0, 31.0 / 255.0, 1.0); }
ui::Color ContextSpecificAdditions::qvCanvasRulersBackgroundColor() { return srgb(31.0 / 255.0, 31.0 / 255.0, 31.0 / 255.0, 1.0); }
// Same grey as the canvas, so the border of an inactive view blends into it. The active view gets
// the strong yellow of the next method instead, which makes the difference visible without
// changing the border's geometry.
ui::Color ContextSpecificAdditions::qvGLViewerViewBorderColor() { return srgb(31.0 / 255.0, 31.0 / 255.0, 31.0 / 255.0, 1.0); }
// Full red, green at 228 out of 255, which is about 0.894, and no blue.
// qvFramingOSCHandleActiveColor writes nearly the same yellow as a decimal, so a new highlight
// colour has to be entered in both.
ui::Color ContextSpecificAdditions::qvGLViewerActiveViewBorderColor() { return srgb(1.0, 228.0 / 255.0, 0.0, 1.0); }
// A dark red, 172 out of 255 or about 0.675, at full alpha. The colour itself carries no
// transparency, so any blending of the overlay with the picture has to come from the drawing code.
ui::Color ContextSpecificAdditions::qvGLViewerAlphaOverlayColor() { return srgb(172.0 / 255.0, 0.0, 0.0, 1.0); }
// White at alpha 0.25; the next method doubles that to 0.5. Both are literals and not derived from
// the system white, so they do not change with it.
ui::Color ContextSpecificAdditions::qvPreviewFrameColor() { return srgb(1.0, 1.0, 1.0, 0.25); }
ui::Color ContextSpecificAdditions::qvMagnifyOverlayColor() { return srgb(1.0, 1.0, 1.0, 0.5); }
// A light grey, 192 out of 255 or about 0.753. Enabled, disabled and selected names form one set:
// this grey, the same grey at lower alpha, and white.
ui::Color ContextSpecificAdditions::qvLayerListNameTextColor() { return srgb(192.0 / 255.0, 192.0 / 255.0, 192.0 / 255.0, 1.0); }
// Repeats the components of the enabled name and lowers only the alpha to 0.4, so the row colour
// shows through and dims the text. It is not computed from qvLayerListNameTextColor, so a change
// there must be repeated here.
ui::Color ContextSpecificAdditions::qvLayerListDisabledNameTextColor() { return srgb(192.0 / 255.0, 192.0 / 255.0, 192.0 / 255.0, 0.4); }
// Opaque white as a literal, the same value as the two timeline bar text colours below. It is
// separate from ui::SystemColor's white, which other selected text colours use.
ui::Color ContextSpecificAdditions::qvLayerListNameSelectedTextColor() { return srgb(1.0, 1.0, 1.0, 1.0); }
ui::Color ContextSpecificAdditions::qvTimelineBarGroupOverlapTextColor() { return srgb(1.0, 1.0, 1.0, 1.0); }
ui::Color ContextSpecificAdditions::qvTimelineBarSelectedTextColor() { return srgb(1.0, 1.0, 1.0, 1.0); }
// Given in the generic RGB space, unlike the separators and text of the same list, which are sRGB.
// Its 204, 210 and 222 out of 255 are the numbers before conversion and should not be compared
// directly with an sRGB value.
ui::Color ContextSpecificAdditions::qvLayerListLayerRowColor() { return calibrated(204.0 / 255.0, 210.0 / 255.0, 222.0 / 255.0, 1.0); }
// The timeline's version is darker than the one above: red falls from 204 to 162, green from 210
// to 167 and blue from 222 to 179. The falls are 42 or 43 steps, so the slight blue cast is kept.
ui::Color ContextSpecificAdditions::qvTimelineLayerListLayerRowColor() { return calibrated(162.0 / 255.0, 167.0 / 255.0, 179.0 / 255.0, 1.0); }
// 38 out of 255 is about 0.149, twice the 19 out of 255 of the separators below, so a separator
// still shows as a darker line between these rows. The timeline list repeats the value.
ui::Color ContextSpecificAdditions::qvLayerListBehaviorEffectRowColor() { return srgbWhite(38.0 / 255.0, 1.0); }
ui::Color ContextSpecificAdditions::qvTimelineLayerListBehaviorEffectRowColor() { return srgbWhite(38.0 / 255.0, 1.0); }
// About 0.0745 in each component, darker than the 0.149 of the effect rows and the 0.1216 of the
// canvas. If those backgrounds are darkened, check that the line can still be seen.
ui::Color ContextSpecificAdditions::qvLayerListSeparatorColor() { return srgb(19.0 / 255.0, 19.0 / 255.0, 19.0 / 255.0, 1.0); }
ui::Color ContextSpecificAdditions::qvOutlineViewDividerLineColor() { return srgb(19.0 / 255.0, 19.0 / 255.0, 19.0 / 255.0, 1.0); }
// The base of a small family: the filter bar is an alias of it and both snap colours take their
// components from it. Blue is at full strength, 1.0, beside red at about 0.506 and green at about
// 0.451.
ui::Color ContextSpecificAdditions::qvTimelineBarBehaviorColor() { return calibrated(129.0 / 255.0, 115.0 / 255.0, 1.0, 1.0); }
// Opaque, with components of about 0.231, 0.435 and 0.706 before the conversion to sRGB.
// qvTimelineBarImageSnapColor calls this method, so the snap state needs no edit when the bar
// colour changes.
ui::Color ContextSpecificAdditions::qvTimelineBarImageColor() { return calibrated(59.0 / 255.0, 111.0 / 255.0, 180.0 / 255.0, 1.0); }
// The audio bar; its snap colour follows automatically, but the waveform colours drawn for audio
// bars are literals further down. After a change here, look at the contrast with those as well.
ui::Color ContextSpecificAdditions::qvTimelineBarAudioColor() { return calibrated(97.0 / 255.0, 147.0 / 255.0, 106.0 / 255.0, 1.0); }
ui::Color ContextSpecificAdditions::qvTimelineBarMaskColor() { return calibrated(157.0 / 255.0, 123.0 / 255.0, 91.0 / 255.0, 1.0); }
// The bar texts are sRGB values while the bars themselves are given in generic RGB. Comparing the
// raw numbers of a text with those of its bar is therefore misleading; compare the results after
// conversion.
ui::Color ContextSpecificAdditions::qvTimelineBarBehaviorTextColor() { return srgb(196.0 / 255.0, 190.0 / 255.0, 235.0 / 255.0, 1.0); }
// Also used for group bars through qvTimelineBarGroupTextColor, so it has to stay readable on the
// group bar as well as on the image bar.
ui::Color ContextSpecificAdditions::qvTimelineBarImageTextColor() { return srgb(130.0 / 255.0, 154.0 / 255.0, 186.0 / 255.0, 1.0); }
ui::Color ContextSpecificAdditions::qvTimelineBarAudioTextColor() { return srgb(114.0 / 255.0, 166.0 / 255.0, 128.0 / 255.0, 1.0); }
// A dark neutral grey, 52 out of 255 or about 0.204, where the other three bar texts are lighter
// and tinted. It depends on the mask bar staying light enough for dark text.
ui::Color ContextSpecificAdditions::qvTimelineBarMaskTextColor() { return srgbWhite(52.0 / 255.0, 1.0); }
// Nearly black with a blue cast, red 0, green about 0.102 and blue about 0.302, at alpha 0.6, so
// the bar's own colour still comes through a key frame mark.
ui::Color ContextSpecificAdditions::qvTimelineBarKeyFrameColor() { return calibrated(0.0, 26.0 / 255.0, 77.0 / 255.0, 0.6); }
// The selected mark turns from the dark blue above to white, and the alpha drops from 0.6 to 0.5.
// Only the alpha is close between the two states; the hue is not derived.
ui::Color ContextSpecificAdditions::qvTimelineBarKeyFrameSelectedColor() { return calibratedWhite(1.0, 0.5); }
// Outline and fill of the selection box share the white level and differ in alpha: 0.5 here and
// 0.15 for the background. Keep the outline the stronger one, or the edge disappears into the
// fill.
ui::Color ContextSpecificAdditions::qvTimelineSelectionBoxColor() { return calibratedWhite(1.0, 0.5); }
ui::Color ContextSpecificAdditions::qvTimelineSelectionBoxBackgroundColor() { return calibratedWhite(1.0, 0.15); }
// The same level and alpha as the selection box background, but stated in sRGB, so no conversion
// takes place. The library thumbnail separator repeats it.
ui::Color ContextSpecificAdditions::qvTimelineRowSelectedRangeColor() { return srgbWhite(1.0, 0.15); }
ui::Color ContextSpecificAdditions::qvLibraryThumbnailSeparatorColor() { return srgbWhite(1.0, 0.15); }
// A translucent shade, 20 out of 255 at alpha 0.5, which darkens what is under it. Where nothing
// may show through, the next method gives an opaque colour instead.
ui::Color ContextSpecificAdditions::qvTimelinePlayRangeOutsideAreasColor() { return srgbWhite(20.0 / 255.0, 0.5); }
// Not simply the colour above at full alpha: the level is 25 out of 255, about 0.098, against 20
// out of 255, about 0.078. Building it with withAlpha from the other method would therefore give a
// darker result.
ui::Color ContextSpecificAdditions::qvTimelinePlayRangeOutsideAreasColorNoAlpha() { return srgbWhite(25.0 / 255.0, 1.0); }
// Pure green at alpha 0.75. The circle, rectangle, line and freehand tool colours below repeat the
// literal, so they match the current time mark only as long as all five are edited together.
ui::Color ContextSpecificAdditions::qvTimelineCurrentTimeColor() { return srgb(0.0, 1.0, 0.0, 0.75); }
ui::Color ContextSpecificAdditions::qvCircleToolOutlineColor() { return srgb(0.0, 1.0, 0.0, 0.75); }
ui::Color ContextSpecificAdditions::qvRectToolOutlineColor() { return srgb(0.0, 1.0, 0.0, 0.75); }
ui::Color ContextSpecificAdditions::qvLineToolOutlineColor() { return srgb(0.0, 1.0, 0.0, 0.75); }
// Goes with qvFreeHandSplineToolStrokeWidthOSCColor, which is the same green at alpha 0.35. The
// path stays the stronger of the two when both are drawn.
ui::Color ContextSpecificAdditions::qvFreeHandSplineToolColor() { return srgb(0.0, 1.0, 0.0, 0.75); }
// A light neutral grey; 0.8 equals 204 out of 255. It is opaque, so the line looks the same over
// any part of the timeline, unlike the translucent green of the current time.
ui::Color ContextSpecificAdditions::qvTimelinePlayeadColor() { return srgb(0.8, 0.8, 0.8, 1.0); }
// The fill of the selected range is light blue at alpha 0.36, low enough for the hash marks and
// the text of the axis to stay readable under it.
ui::Color ContextSpecificAdditions::qvTimeAxisSelectedRangeColor() { return calibrated(78.0 / 255.0, 137.0 / 255.0, 1.0, 0.36); }
// The outline of the same range uses a darker blue and a much higher alpha, 0.84 against 0.36. The
// edge stays clear even though its hue is close to that of the fill.
ui::Color ContextSpecificAdditions::qvTimeAxisSelectedRangeOutlineColor() { return calibrated(41.0 / 255.0, 64.0 / 255.0, 178.0 / 255.0, 0.84); }
// A green with 128 out of 255, about 0.502, at an alpha of only 0.2. It works as a tint over the
// bar, so its final look depends on the background it is drawn on.
ui::Color ContextSpecificAdditions::qvTimebarViewCacheColor() { return calibrated(0.0, 128.0 / 255.0, 30.0 / 255.0, 0.2); }
// Full blue with green at 192 out of 255, about 0.753. The film zones below use an orange, so the
// two kinds of zone can be told apart when both are shown.
ui::Color ContextSpecificAdditions::qvDefaultSafeZonesColor() { return srgb(0.0, 192.0 / 255.0, 1.0, 1.0); }
ui::Color ContextSpecificAdditions::qvDefaultFilmZonesColor() { return srgb(1.0, 127.0 / 255.0, 0.0, 1.0); }
// The components go through f32, which rounds them to single precision and widens them again. 214
// out of 255 then differs from the plain double by less than about 3e-8: invisible on screen, but
// enough to make an exact comparison with srgb(214.0 / 255.0, ...) fail.
ui::Color ContextSpecificAdditions::qvCompassOverlayRightViewColor() { return srgb(f32(214.0 / 255.0), f32(39.0 / 255.0), f32(30.0 / 255.0), 1.0); }
// The green of a red, green and blue set for the right, top and front views. A single-precision
// source has to be compared with the rounded components, so keep the f32 calls when the numbers
// change.
ui::Color ContextSpecificAdditions::qvCompassOverlayTopViewColor() { return srgb(f32(36.0 / 255.0), f32(179.0 / 255.0), f32(71.0 / 255.0), 1.0); }
ui::Color ContextSpecificAdditions::qvCompassOverlayFrontViewColor() { return srgb(f32(61.0 / 255.0), f32(91.0 / 255.0), f32(242.0 / 255.0), 1.0); }
// Red and alpha are left without f32 because 1.0 has an exact single-precision value, so rounding
// would change nothing. 239 and 64 out of 255 do not, and are rounded like the components above.
ui::Color ContextSpecificAdditions::qvCompassOverlayActiveCameraColor() { return srgb(1.0, f32(239.0 / 255.0), f32(64.0 / 255.0), 1.0); }
// The pale yellow shared by three overlay highlights. 0.898 and 0.404 come to about 229 and 103
// out of 255, so it looks like the yellow in qvAudioNimbrelNodeChannelColor, though the decimals
// are not exactly equal to those fractions.
ui::Color ContextSpecificAdditions::qvObjectHighlightOverlayHighlightColor() { return srgb(0.898, 0.898, 0.404, 1.0); }
ui::Color ContextSpecificAdditions::qvDropZoneOverlayHighlightColor() { return srgb(0.898, 0.898, 0.404, 1.0); }
ui::Color ContextSpecificAdditions::qvExposeOverlayHighlightColor() { return srgb(0.898, 0.898, 0.404, 1.0); }
// The four camera colours combine two states. Being active lowers blue from 0.9 to 0.5, which
// turns the grey yellow; being selected lowers the alpha from 1.0 to 0.5.
ui::Color ContextSpecificAdditions::qvCameraOverlayColor() { return srgb(0.9, 0.9, 0.9, 1.0); }
ui::Color ContextSpecificAdditions::qvCameraOverlayActiveColor() { return srgb(0.9, 0.9, 0.5, 1.0); }
ui::Color ContextSpecificAdditions::qvCameraOverlaySelectedColor() { return srgb(0.9, 0.9, 0.9, 0.5); }
// Both changes at once: blue at 0.5 for active and alpha at 0.5 for selected. When the active tint
// changes, this method and qvCameraOverlayActiveColor have to change together.
ui::Color ContextSpecificAdditions::qvCameraOverlayActiveSelectedColor() { return srgb(0.9, 0.9, 0.5, 0.5); }
// Pure cyan, so lights differ in hue from the grey and yellow cameras. Selection follows the
// camera rule: the components stay and the alpha goes from 1.0 to 0.5.
ui::Color ContextSpecificAdditions::qvLightOverlayColor() { return srgb(0.0, 1.0, 1.0, 1.0); }
ui::Color ContextSpecificAdditions::qvLightOverlaySelectionColor() { return srgb(0.0, 1.0, 1.0, 0.5); }
// A muted red, about 167, 67 and 67 out of 255, written as four-digit decimals. The text sequence
// path repeats the same literal, so the two paths look alike by value and not by an alias.
ui::Color ContextSpecificAdditions::qvMotionPathOSCColor() { return srgb(0.6549, 0.2627, 0.2627, 1.0); }
ui::Color ContextSpecificAdditions::qvTextSequenceMotionPathOSCColor() { return srgb(0.6549, 0.2627, 0.2627, 1.0); }
// A light blue-grey, about 180, 187 and 200 out of 255. The control polygon, the text path and the
// selected glyph path repeat these decimals, so a new selection colour means four edits.
ui::Color ContextSpecificAdditions::qvMotionPathSelectedColor() { return srgb(0.7059, 0.7333, 0.7843, 1.0); }
ui::Color ContextSpecificAdditions::qvMotionPathControlPolygonColor() { return srgb(0.7059, 0.7333, 0.7843, 1.0); }
ui::Color ContextSpecificAdditions::qvTextMotionPathOSCColor() { return srgb(0.7059, 0.7333, 0.7843, 1.0); }
// Neutral and darker than both the normal and the selected path, so a locked path recedes. It
// stays opaque: the state is shown by brightness and not by transparency.
ui::Color ContextSpecificAdditions::qvMotionPathLockedColor() { return srgb(0.25, 0.25, 0.25, 1.0); }
ui::Color ContextSpecificAdditions::qvTextMotionPathLockedColor() { return srgb(0.25, 0.25, 0.25, 1.0); }
// Red only, 0.9607 or about 245 out of 255. It is much brighter than the muted red of the path
// itself, so frame marks stand out on the line.
ui::Color ContextSpecificAdditions::qvMotionPathFrameColor() { return srgb(0.9607, 0.0, 0.0, 1.0); }
ui::Color ContextSpecificAdditions::qvPSOverStrokeOSCColor() { return srgb(0.9607, 0.0, 0.0, 1.0); }
// The same strength, 0.9607, as the red of the frame marks, but placed in blue. The two shape
// behaviour methods share it, so they cannot be told apart by colour.
ui::Color ContextSpecificAdditions::qvShapeOscillateBehaviorOSCColor() { return srgb(0.0, 0.0, 0.9607, 1.0); }
ui::Color ContextSpecificAdditions::qvShapeBehaviorOSCColor() { return srgb(0.0, 0.0, 0.9607, 1.0); }
// Dark end of a blue gradient; the light end is the next method. Both have alpha 0.8, so the
// transparency stays even along the gradient and only the colour changes.
ui::Color ContextSpecificAdditions::qvHUDGradientDarkColor() { return calibrated(0.12175, 0.306875, 0.58825, 0.8); }
ui::Color ContextSpecificAdditions::qvHUDGradientLightColor() { return calibrated(0.20525, 0.484375, 0.908625, 0.8); }
// Opaque, unlike the timeline's version below, which has alpha 0.2. The two greens are different
// colours and not one colour at two opacities.
ui::Color ContextSpecificAdditions::qvAudioWaveformChannelColor() { return srgb(38.0 / 255.0, 136.0 / 255.0, 115.0 / 255.0, 1.0); }
// At an alpha of 0.2 even the bright green of 229 out of 255 gives only a light tint. The method
// has no Color ending, and its palette row carries the same name, so look it up in exactly that
// form.
ui::Color ContextSpecificAdditions::qvTimelineAudioWaveformChannel() { return srgb(55.0 / 255.0, 229.0 / 255.0, 101.0 / 255.0, 0.2); }
ui::Color ContextSpecificAdditions::qvTimelineRowKeyframeEndsColor() { return srgb(0.85, 0.85, 0.85, 0.6); }
ui::Color ContextSpecificAdditions::qvTimelineStippledLineColor() { return srgb(0.6, 0.6, 0.6, 0.8); }
// Dark grey 0.18 at alpha 0.6, laid over a row to dim it. The row's content stays partly visible,
// which an opaque grey would prevent.
ui::Color ContextSpecificAdditions::qvTimelineRowDisabledColor() { return calibratedWhite(0.18, 0.6); }
ui::Color ContextSpecificAdditions::qvTimelineBarOverlapTextColor() { return calibratedWhite(0.9, 1.0); }
// A middle grey in generic RGB. The baseline of the time axis just below is 0.35 in sRGB, so the
// two lines differ both in level and in colour space.
ui::Color ContextSpecificAdditions::qvTimelineBackgroundZeroLineColor() { return calibratedWhite(0.45, 1.0); }
// Equal to qvRulerBaselineColor, also sRGB grey 0.35, so the baselines of axis and ruler match.
// They are two literals; edit both to keep them equal.
ui::Color ContextSpecificAdditions::qvTimeAxisBaselineColor() { return srgbWhite(0.35, 1.0); }
// The top line is very dark, 31, 34 and 45 out of 255, and the vertical lines below are clearly
// lighter at 98, 105 and 117. Both lean slightly to blue.
ui::Color ContextSpecificAdditions::qvTimebarViewTopLineColor() { return calibrated(31.0 / 255.0, 34.0 / 255.0, 45.0 / 255.0, 1.0); }
ui::Color ContextSpecificAdditions::qvTimebarViewVerticalLineColor() { return calibrated(98.0 / 255.0, 105.0 / 255.0, 117.0 / 255.0, 1.0); }
ui::Color ContextSpecificAdditions::qvTimeAxisBottomLineColor() { return calibratedWhite(0.1, 1.0); }
// A dark text colour, about 32, 34 and 38 out of 255 before conversion. It is meant to be read on
// a light marker colour and would be lost on the dark backgrounds used elsewhere in the palette.
ui::Color ContextSpecificAdditions::qvTimingMarkersTextColor() { return calibrated(0.125, 0.133, 0.149, 1.0); }
// 135 out of 255, about 0.529, makes the numbers the brightest part of the ruler set, ahead of the
// major ticks at about 0.306 and the minor ticks at about 0.180.
ui::Color ContextSpecificAdditions::qvRulerTextColor() { return srgbWhite(135.0 / 255.0, 1.0); }
ui::Color ContextSpecificAdditions::qvRulerBaselineColor() { return srgbWhite(0.35, 1.0); }
// Major ticks stay brighter than minor ones, 78 against 46 out of 255, so the divisions can be
// read by brightness as well as by length. Keep that order when either value changes.
ui::Color ContextSpecificAdditions::qvRulerMajorTickMark() { return srgbWhite(78.0 / 255.0, 1.0); }
ui::Color ContextSpecificAdditions::qvRulerMinorTickMark() { return srgbWhite(46.0 / 255.0, 1.0); }
// The waveform of a bar that is not selected. The selected version raises all four values: red
// from 0.75 to 0.9, green from 0.9 to 1.0, blue from 0.78 to 0.92 and alpha from 0.8 to 0.9.
ui::Color ContextSpecificAdditions::qvTimelineBarAudioWaveformColor() { return srgb(0.75, 0.9, 0.78, 0.8); }
ui::Color ContextSpecificAdditions::qvTimelineBarAudioWaveformSelectedColor() { return srgb(0.9, 1.0, 0.92, 0.9); }
// The audio graph colours come in pairs, one for the inspector and one for the HUD, with the HUD
// version brighter. Here 0.35, 0.6 and 0.4 become 0.45, 0.75 and 0.5.
ui::Color ContextSpecificAdditions::qvAudioBHGraphViewBarInspectorColor() { return srgb(0.35, 0.6, 0.4, 1.0); }
ui::Color ContextSpecificAdditions::qvAudioBHGraphViewBarHUDColor() { return srgb(0.45, 0.75, 0.5, 1.0); }
ui::Color ContextSpecificAdditions::qvAudioWaveformDividerColor() { return srgbWhite(0.3, 1.0); }
// Fill and border of the range share one blue and differ only in alpha, 0.25 against 0.8. The fill
// thus leaves the waveform visible while the border marks the ends clearly.
ui::Color ContextSpecificAdditions::qvAudioWaveformRangeColor() { return srgb(0.3, 0.55, 1.0, 0.25); }
ui::Color ContextSpecificAdditions::qvAudioWaveformRangeBorderColor() { return srgb(0.3, 0.55, 1.0, 0.8); }
// 229, 229 and 103 out of 255 at alpha 0.8. The overlay highlights reach the same yellow in
// three-digit decimals; this one keeps exact fractions and is the translucent member.
ui::Color ContextSpecificAdditions::qvAudioNimbrelNodeChannelColor() { return srgb(229.0 / 255.0, 229.0 / 255.0, 103.0 / 255.0, 0.8); }
// Nearly black with a slight green cast. The lens background below is lighter by 0.04 in every
// component, so the lens can be seen against the display around it.
ui::Color ContextSpecificAdditions::qvAudioBHGraphViewLCDBGColor() { return calibrated(0.08, 0.1, 0.09, 1.0); }
ui::Color ContextSpecificAdditions::qvAudioBHGraphViewLensBGColor() { return calibrated(0.12, 0.14, 0.13, 1.0); }
// The HUD counterpart adds 0.1 to each component, from 0.4, 0.65 and 0.9 to 0.5, 0.75 and 1.0, and
// keeps the alpha of 0.8. Blue has then reached its maximum and cannot be raised further.
ui::Color ContextSpecificAdditions::qvAudioBHGraphViewFadeInspectorColor() { return calibrated(0.4, 0.65, 0.9, 0.8); }
ui::Color ContextSpecificAdditions::qvAudioBHGraphViewFadeHUDColor() { return calibrated(0.5, 0.75, 1.0, 0.8); }
ui::Color ContextSpecificAdditions::qvAudioBHGraphEnvelopeInspectorColor() { return calibrated(0.95, 0.75, 0.3, 1.0); }
ui::Color ContextSpecificAdditions::qvAudioBHGraphEnvelopeHUDColor() { return calibrated(1.0, 0.82, 0.4, 1.0); }
// The output curve is green and the envelope curve above is orange, so both can be drawn in one
// graph. The HUD version again adds 0.1 to each component.
ui::Color ContextSpecificAdditions::qvAudioBHGraphOutputInspectorColor() { return calibrated(0.4, 0.85, 0.5, 1.0); }
ui::Color ContextSpecificAdditions::qvAudioBHGraphOutputHUDColor() { return calibrated(0.5, 0.95, 0.6, 1.0); }
ui::Color ContextSpecificAdditions::qvFileBrowserSeparatorCellColor() { return srgbWhite(0.2, 1.0); }
// One of five dark greys close together: text view 0.16, description 0.14, collection 0.17,
// browser 0.12 and alternate item 0.15. The steps are small, so a change of 0.02 can make two
// neighbouring areas equal.
ui::Color ContextSpecificAdditions::qvTextViewBackgroundColor() { return calibratedWhite(0.16, 1.0); }
ui::Color ContextSpecificAdditions::qvTemplateDescriptionBackgroundColor() { return calibratedWhite(0.14, 1.0); }
ui::Color ContextSpecificAdditions::qvTemplateCollectionBackgroundColor() { return calibratedWhite(0.17, 1.0); }
// Also the background of unselected items, through the alias qvTemplateItemBackgroundColor.
// Alternate items at 0.15 are 0.03 lighter, which is the whole contrast of the striping.
ui::Color ContextSpecificAdditions::qvTemplateBrowserBackgroundColor() { return calibratedWhite(0.12, 1.0); }
// A blue among greys, so selection is shown by hue and not by a brighter grey that could be taken
// for an alternate row.
ui::Color ContextSpecificAdditions::qvTemplateItemSelectedColor() { return calibrated(0.22, 0.36, 0.6, 1.0); }
ui::Color ContextSpecificAdditions::qvTemplateItemAlternateColor() { return calibratedWhite(0.15, 1.0); }
// The only colour built with deviceWhite: the level goes to ui::Color::white without a conversion
// step. 0.121 is about 31 out of 255, very close to the canvas grey, but the same number through
// calibratedWhite need not be.
ui::Color ContextSpecificAdditions::qvInspectorBackgroundColor() { return deviceWhite(0.121, 1.0); }
// Black at alpha 0.75. With a level of 0 it is only the alpha that decides how heavy the shadow
// looks.
ui::Color ContextSpecificAdditions::qvDropMenuMainTextShadowColor() { return calibratedWhite(0.0, 0.75); }
// Title box and main box are both translucent, 0.2 at alpha 0.9 and 0.1 at alpha 0.85. The title
// is the lighter and the more opaque of the two, which sets it off from the body.
ui::Color ContextSpecificAdditions::qvHUDViewTitleBoxColor() { return calibratedWhite(0.2, 0.9); }
ui::Color ContextSpecificAdditions::qvHUDViewMainBoxColor() { return calibratedWhite(0.1, 0.85); }
// In this HUD pair the arrow, at 0.1854, is darker than the colour named white, which is a grey of
// 0.2427 and not the system white. Go by the number, not by the name.
ui::Color ContextSpecificAdditions::qvGrowShrinkHUDArrowColor() { return calibratedWhite(0.1854, 1.0); }
ui::Color ContextSpecificAdditions::qvGrowShrinkHUDWhiteColor() { return calibratedWhite(0.2427, 1.0); }
// The same blue as qvVelocity3DArrowColor, entered twice as a literal. To recolour the 3D arrows
// together, change both.
ui::Color ContextSpecificAdditions::qvSpinHUD3DArrowColor() { return calibrated(0.0845, 0.3267, 0.7041, 1.0); }
// The ramp's stroke is twice as bright as the part in between, 0.6 against 0.3, at the same alpha
// of 0.8, so the two differ by level alone.
ui::Color ContextSpecificAdditions::qvFadeInOutHUDRampStrokeColor() { return calibratedWhite(0.6, 0.8); }
ui::Color ContextSpecificAdditions::qvFadeInOutHUDInBetweenColor() { return calibratedWhite(0.3, 0.8); }
ui::Color ContextSpecificAdditions::qvPSEmissionHUD2DArrowColor() { return calibratedWhite(0.9, 1.0); }
// The range and the inner sphere use the same blue, 0.4, 0.6 and 1.0, at alpha 0.4 and 0.5. They
// are separate literals, so the match has to be kept by hand.
ui::Color ContextSpecificAdditions::qvPSEmissionHUD2DRangeColor() { return calibrated(0.4, 0.6, 1.0, 0.4); }
ui::Color ContextSpecificAdditions::qvPSEmissionHUD3DSphereColor() { return calibratedWhite(0.8, 0.5); }
ui::Color ContextSpecificAdditions::qvPSEmissionHUD3DInnerSphereColor() { return calibrated(0.4, 0.6, 1.0, 0.5); }
// The outer sphere is darker and fainter than the inner one, with alpha 0.35 against 0.5, so the
// inner sphere stays visible through it.
ui::Color ContextSpecificAdditions::qvPSEmissionHUD3DOuterSphereColor() { return calibrated(0.3, 0.45, 0.8, 0.35); }
// The darkest of the velocity greys. All three grid levels are lighter than this fill, the
// faintest by only about 0.019, so raising the fill even a little can hide the tertiary grid.
ui::Color ContextSpecificAdditions::qvVelocityBackgroundCircleFillColor() { return calibratedWhite(0.0788, 1.0); }
// The grid fades by rank: 0.2427 for primary, 0.1506 for secondary and 0.0977 for tertiary. Keep
// the three values in falling order, or the main lines no longer lead the eye.
ui::Color ContextSpecificAdditions::qvVelocityPrimaryGridColor() { return calibratedWhite(0.2427, 1.0); }
ui::Color ContextSpecificAdditions::qvVelocitySecondaryGridColor() { return calibratedWhite(0.1506, 1.0); }
ui::Color ContextSpecificAdditions::qvVelocityTertiaryGridColor() { return calibratedWhite(0.0977, 1.0); }
ui::Color ContextSpecificAdditions::qvVelocity2DArrowColor() { return calibratedWhite(0.9, 1.0); }
ui::Color ContextSpecificAdditions::qvVelocity3DSphereColor() { return calibratedWhite(0.7, 1.0); }
// Repeats the blue of qvSpinHUD3DArrowColor, which stands out against the light grey 0.7 of the
// sphere it goes with.
ui::Color ContextSpecificAdditions::qvVelocity3DArrowColor() { return calibrated(0.0845, 0.3267, 0.7041, 1.0); }
ui::Color ContextSpecificAdditions::qvHUDRovingTipDefaultTextColor() { return calibratedWhite(0.9, 1.0); }
// Almost black at alpha 0.8, behind tip text of 0.9. Where no box is wanted,
// qvHUDRovingClearBGColor gives the transparent alternative.
ui::Color ContextSpecificAdditions::qvHUDRovingBackgroundColor() { return calibratedWhite(0.05, 0.8); }
ui::Color ContextSpecificAdditions::qvNavigatorBlackColor() { return calibratedWhite(0.0, 1.0); }
ui::Color ContextSpecificAdditions::qvRovingTipTextColor() { return calibratedWhite(0.95, 1.0); }
// The empty part of the scroll area is 0.12 and the part that does not scroll is 0.14. The gap of
// 0.02 is small, so rounding either value to one decimal would make them the same.
ui::Color ContextSpecificAdditions::qvTXParagraphScrollEmptySpaceColor() { return srgbWhite(0.12, 1.0); }
ui::Color ContextSpecificAdditions::qvTXParagraphNonScrollSpaceColor() { return srgbWhite(0.14, 1.0); }
// Black at alpha 0.387: it darkens the area under the container instead of painting it. The edge
// in the next method is opaque, so the container keeps a clear outline on any background.
ui::Color ContextSpecificAdditions::qvTXParagraphScrollContainerColor() { return srgbWhite(0.0, 0.387); }
ui::Color ContextSpecificAdditions::qvTXParagraphScrollContainerEdgeColor() { return srgbWhite(0.45, 1.0); }
// The faded container has alpha 0.5 while the preview container below is an opaque 0.4, so only
// the faded one depends on what is drawn beneath it.
ui::Color ContextSpecificAdditions::qvTXParagraphScrollFadedContainerColor() { return srgbWhite(0.28, 0.5); }
ui::Color ContextSpecificAdditions::qvTXParagraphScrollPreviewContainerColor() { return srgbWhite(0.4, 1.0); }
// Under the pointer the bar rises from 0.68 to 0.938. Both are opaque, so the caller can switch
// between the two methods without clearing what was drawn before.
ui::Color ContextSpecificAdditions::qvTXParagraphScrollBarHoverColor() { return srgbWhite(0.938, 1.0); }
ui::Color ContextSpecificAdditions::qvTXParagraphScrollBarNoHoverColor() { return srgbWhite(0.68, 1.0); }
ui::Color ContextSpecificAdditions::qvTXParagraphScrollBarGapColor() { return srgbWhite(0.238, 1.0); }
// The button's three greys are spread on purpose: 0.22 for the background, 0.8 for the arrow and
// 0.1 for the separator. The separator is darker than the background and the arrow far lighter.
ui::Color ContextSpecificAdditions::qvTXParagraphScrollButtonBackgroundColor() { return srgbWhite(0.22, 1.0); }
ui::Color ContextSpecificAdditions::qvTXParagraphScrollButtonArrowColor() { return srgbWhite(0.8, 1.0); }
ui::Color ContextSpecificAdditions::qvTXParagraphScrollButtonSeparatorColor() { return srgbWhite(0.1, 1.0); }
ui::Color ContextSpecificAdditions::qvTXParagraphScrollGreekGlyphColor() { return srgbWhite(0.52, 1.0); }
// White at alpha 0.8 in the generic space, while the scroll colours above are sRGB. Its text and
// hash marks are the system black, which needs this light ground.
ui::Color ContextSpecificAdditions::qvTXParagraphRulerColor() { return calibratedWhite(1.0, 0.8); }
ui::Color ContextSpecificAdditions::qvCompassOverlayOutlineColor() { return srgbWhite(0.15, 1.0); }
ui::Color ContextSpecificAdditions::qvCompassOverlayViewColor() { return srgbWhite(0.4, 1.0); }
// A light blue, 182, 214 and 255 out of 255, at half alpha. The selection thus differs in hue from
// the yellow of qvExposeOverlayHighlightColor when both are visible.
ui::Color ContextSpecificAdditions::qvExposeOverlaySelectionColor() { return srgb(182.0 / 255.0, 214.0 / 255.0, 1.0, 0.5); }
// The fill is the highlight yellow at alpha 0.35, and the outline below is the same yellow at 1.0.
// Changing the hue means changing both literals.
ui::Color ContextSpecificAdditions::qvExpose3DOverlaySelectionColor() { return srgb(0.898, 0.898, 0.404, 0.35); }
ui::Color ContextSpecificAdditions::qvExpose3DOverlaySelectionOutlineColor() { return srgb(0.898, 0.898, 0.404, 1.0); }
ui::Color ContextSpecificAdditions::qvTXSearchOverlayColor() { return srgb(1.0, 1.0, 0.4, 0.5); }
ui::Color ContextSpecificAdditions::qvInsetViewCameraShadowColor() { return calibratedWhite(0.0, 0.75); }
// The shadows for the compass and the object highlight text use alpha 0.65, and those for the
// inset camera and the camera options use 0.75. The level is 0 in all four, so the alpha is the
// only difference.
ui::Color ContextSpecificAdditions::qvCompassOverlayTextShadowColor() { return calibratedWhite(0.0, 0.65); }
ui::Color ContextSpecificAdditions::qvObjectHighlightOverlayTextShadowColor() { return calibratedWhite(0.0, 0.65); }
ui::Color ContextSpecificAdditions::qvCameraOptionsOverlayTextShadowColor() { return calibratedWhite(0.0, 0.75); }
ui::Color ContextSpecificAdditions::qvTextGlyphMotionPathSelectedColor() { return srgb(0.7059, 0.7333, 0.7843, 1.0); }
ui::Color ContextSpecificAdditions::qvTextGlyphMotionPathDeselectedColor() { return srgb(0.45, 0.47, 0.5, 1.0); }
ui::Color ContextSpecificAdditions::qvTXOldSequenceOSCSpreadColor() { return srgbWhite(1.0, 0.3); }
ui::Color ContextSpecificAdditions::qvTextToolSelectionColor() { return srgb(0.3, 0.5, 0.9, 0.5); }
// Fill and outline are opposites: light grey at alpha 0.15 inside, black at alpha 0.8 around it.
// The outline carries the shape, because so faint a fill can vanish on a bright picture.
ui::Color ContextSpecificAdditions::qvEditToolColor() { return srgb(0.9, 0.9, 0.9, 0.15); }
ui::Color ContextSpecificAdditions::qvEditToolOutlineColor() { return srgbWhite(0.0, 0.8); }
ui::Color ContextSpecificAdditions::qvFreeHandSplineToolStrokeWidthOSCColor() { return srgb(0.0, 1.0, 0.0, 0.35); }
ui::Color ContextSpecificAdditions::qvPopUpMatrixGridColor() { return calibratedWhite(0.35, 1.0); }
ui::Color ContextSpecificAdditions::qvPopUpMatrixMenuBackgroundColor() { return calibratedWhite(0.15, 0.95); }
ui::Color ContextSpecificAdditions::qvPopUpMatrixHighlightColor() { return calibrated(0.25, 0.45, 0.85, 1.0); }
ui::Color ContextSpecificAdditions::qvPSEmitterOSCLineColor() { return srgb(0.9, 0.9, 0.9, 1.0); }
// Pure red at alpha 0.1, so the picture under the region stays readable. The region's border is
// drawn with the opaque-by-default system red of qvQuenvarTrackerRenderOutlineColor.
ui::Color ContextSpecificAdditions::qvQuenvarTrackerRenderColor() { return srgb(1.0, 0.0, 0.0, 0.1); }
// A yellow with a little less red than green; 0.964705 is 246 out of 255. It turns into the system
// white for the selection curve, so selection is shown by losing the hue.
ui::Color ContextSpecificAdditions::qvClassicTrackerDefaultColor() { return srgb(0.964705, 1.0, 0.0, 1.0); }
// 230 out of 255, about 0.902. The outline below keeps the level and doubles the alpha from 0.3 to
// 0.6, so the box edge reads as a stronger form of the same colour.
ui::Color ContextSpecificAdditions::qvTXGlyphOSCBoxSelectionColor() { return srgbWhite(230.0 / 255.0, 0.3); }
ui::Color ContextSpecificAdditions::qvTXGlyphOSCBoxSelectionOutlineColor() { return srgbWhite(230.0 / 255.0, 0.6); }
ui::Color ContextSpecificAdditions::qvTXGlyphOSCSecondaryLineColor() { return srgbWhite(0.5, 1.0); }
// 0.894 is about 228 out of 255, so this agrees with the yellow border of the active view to three
// decimals. An inactive handle uses the white or the transparent colour instead.
ui::Color ContextSpecificAdditions::qvFramingOSCHandleActiveColor() { return srgb(1.0, 0.894, 0.0, 1.0); }
ui::Color ContextSpecificAdditions::qvFramingOSCPathColor() { return srgb(0.9, 0.9, 0.9, 0.8); }

namespace {

/// One row of the palette: an operation's name and the operation.
struct PaletteColorRow {
    // The name has to be spelled exactly like the method beside it, since nothing ties the string
    // to the pointer. Renaming a method means editing both parts of its row, and a lookup by name
    // sees only this string. It points to a string literal, so the row owns no memory.
    const char* name;
    // A plain function pointer, which a class method fits only if it is static; a row with a
    // non-static method would not compile. Holding the method and not a finished colour lets the
    // table be a compile-time constant and leaves the colour to be fetched when it is asked for.
    ui::Color (*make)();
};

/// Every colour operation, in the order the class declares them.
constexpr PaletteColorRow kPaletteColorRows[] = {
    {"qvLayerListCellEditTextDefaultColor", &ContextSpecificAdditions::qvLayerListCellEditTextDefaultColor},
    {"qvCustomCellDefaultColor", &ContextSpecificAdditions::qvCustomCellDefaultColor},
    {"qvLibraryBrowserEditFieldColor", &ContextSpecificAdditions::qvLibraryBrowserEditFieldColor},
    {"qvInspectorHeadingTextColor", &ContextSpecificAdditions::qvInspectorHeadingTextColor},
    {"qvImagePreviewBackgroundColor", &ContextSpecificAdditions::qvImagePreviewBackgroundColor},
    {"qvRulerOutsideLinesColor", &ContextSpecificAdditions::qvRulerOutsideLinesColor},
    {"qvTimelineBarDefaultTextColor", &ContextSpecificAdditions::qvTimelineBarDefaultTextColor},
    {"qvTimelineForegroundSnappedLineColor", &ContextSpecificAdditions::qvTimelineForegroundSnappedLineColor},
    {"qvTimelineDropBarColor", &ContextSpecificAdditions::qvTimelineDropBarColor},
    {"qvTimelineRowImageBackgroundColor", &ContextSpecificAdditions::qvTimelineRowImageBackgroundColor},
    {"qvDefaultPreviewBackgroundColor", &ContextSpecificAdditions::qvDefaultPreviewBackgroundColor},
    {"qvTXParagraphRulerTextColor", &ContextSpecificAdditions::qvTXParagraphRulerTextColor},
    {"qvTXParagraphRulerHashColor", &ContextSpecificAdditions::qvTXParagraphRulerHashColor},
    {"qvInsetViewBackgroundColor", &ContextSpecificAdditions::qvInsetViewBackgroundColor},
    {"qvDropZoneOverlayTextShadowColor", &ContextSpecificAdditions::qvDropZoneOverlayTextShadowColor},
    {"qvExpose3DOverlayBackgroundColor", &ContextSpecificAdditions::qvExpose3DOverlayBackgroundColor},
    {"qvRamCacheProgressTimeRemainingColor", &ContextSpecificAdditions::qvRamCacheProgressTimeRemainingColor},
    {"qvRamCacheDefaultBackgroundColor", &ContextSpecificAdditions::qvRamCacheDefaultBackgroundColor},
    {"qvGLViewerInvertedAlphaColor", &ContextSpecificAdditions::qvGLViewerInvertedAlphaColor},
    {"qvGLViewerDefaultShadowColor", &ContextSpecificAdditions::qvGLViewerDefaultShadowColor},
    {"qvGLOSCDefaultShadowColor", &ContextSpecificAdditions::qvGLOSCDefaultShadowColor},
    {"qvPSEmitterOSCColor", &ContextSpecificAdditions::qvPSEmitterOSCColor},
    {"qvTXGlyphOSCRotateHandleShadowColor", &ContextSpecificAdditions::qvTXGlyphOSCRotateHandleShadowColor},
    {"qvRotoshapeOSCOuterArcColor", &ContextSpecificAdditions::qvRotoshapeOSCOuterArcColor},
    {"qvTransformOSCOuterArcColor", &ContextSpecificAdditions::qvTransformOSCOuterArcColor},
    {"qvFontPreviewTextColor", &ContextSpecificAdditions::qvFontPreviewTextColor},
    {"qvFontIconTextColor", &ContextSpecificAdditions::qvFontIconTextColor},
    {"qvPSShapePresetsPreviewDefaultColor", &ContextSpecificAdditions::qvPSShapePresetsPreviewDefaultColor},
    {"qvTimelineRowImageSelectedTextColor", &ContextSpecificAdditions::qvTimelineRowImageSelectedTextColor},
    {"qvTimelineRowImageSelectedOutlineColor", &ContextSpecificAdditions::qvTimelineRowImageSelectedOutlineColor},
    {"qvTimebarViewSnapColor", &ContextSpecificAdditions::qvTimebarViewSnapColor},
    {"qvHUDViewTitleColor", &ContextSpecificAdditions::qvHUDViewTitleColor},
    {"qvPSEmissionHUD2DBoundsColor", &ContextSpecificAdditions::qvPSEmissionHUD2DBoundsColor},
    {"qvNavigatorWhiteColor", &ContextSpecificAdditions::qvNavigatorWhiteColor},
    {"qvTXParagraphScrollWhiteColor", &ContextSpecificAdditions::qvTXParagraphScrollWhiteColor},
    {"qvInsetViewCameraColor", &ContextSpecificAdditions::qvInsetViewCameraColor},
    {"qvCompassOverlayTextColor", &ContextSpecificAdditions::qvCompassOverlayTextColor},
    {"qvObjectHighlightOverlayTextColor", &ContextSpecificAdditions::qvObjectHighlightOverlayTextColor},
    {"qvDropZoneOverlayTextColor", &ContextSpecificAdditions::qvDropZoneOverlayTextColor},
    {"qvCameraOptionsOverlayTextColor", &ContextSpecificAdditions::qvCameraOptionsOverlayTextColor},
    {"qvExposeOverlayOutlineColor", &ContextSpecificAdditions::qvExposeOverlayOutlineColor},
    {"qvExpose3DOverlayColor", &ContextSpecificAdditions::qvExpose3DOverlayColor},
    {"qvMotionPathSelectionCurveColor", &ContextSpecificAdditions::qvMotionPathSelectionCurveColor},
    {"qvTXOldSequenceOSCSelectionColor", &ContextSpecificAdditions::qvTXOldSequenceOSCSelectionColor},
    {"qvTXSequenceOSCSelectionColor", &ContextSpecificAdditions::qvTXSequenceOSCSelectionColor},
    {"qvSplineToolDefaultColor", &ContextSpecificAdditions::qvSplineToolDefaultColor},
    {"qvTextToolIBeamColor", &ContextSpecificAdditions::qvTextToolIBeamColor},
    {"qvGLViewerDefaultLineColor", &ContextSpecificAdditions::qvGLViewerDefaultLineColor},
    {"qvOnScreenControlDefaultColor", &ContextSpecificAdditions::qvOnScreenControlDefaultColor},
    {"qvGLOSCDefaultLineColor", &ContextSpecificAdditions::qvGLOSCDefaultLineColor},
    {"qvPSEmitterOSCActivePartColor", &ContextSpecificAdditions::qvPSEmitterOSCActivePartColor},
    {"qvClassicTrackerSelectionCurveColor", &ContextSpecificAdditions::qvClassicTrackerSelectionCurveColor},
    {"qvTXGlyphOSCRotateHandleColor", &ContextSpecificAdditions::qvTXGlyphOSCRotateHandleColor},
    {"qvTXGlyphOSCFocusedTextColor", &ContextSpecificAdditions::qvTXGlyphOSCFocusedTextColor},
    {"qvRotoshapeOSCArcColor", &ContextSpecificAdditions::qvRotoshapeOSCArcColor},
    {"qvTransformOSCArcColor", &ContextSpecificAdditions::qvTransformOSCArcColor},
    {"qvTransformOSCOutlineColor", &ContextSpecificAdditions::qvTransformOSCOutlineColor},
    {"qvCropOSCOutlineColor", &ContextSpecificAdditions::qvCropOSCOutlineColor},
    {"qvSelectedOSCColor", &ContextSpecificAdditions::qvSelectedOSCColor},
    {"qvFramingOSCHandleFilledColor", &ContextSpecificAdditions::qvFramingOSCHandleFilledColor},
    {"qvFramingOSCCornerHandleLineColor", &ContextSpecificAdditions::qvFramingOSCCornerHandleLineColor},
    {"qvFramingOSCFramedAreaColor", &ContextSpecificAdditions::qvFramingOSCFramedAreaColor},
    {"qvLibraryThumbnailDragBackgroundColor", &ContextSpecificAdditions::qvLibraryThumbnailDragBackgroundColor},
    {"qvLibraryBadgeBackgroundColor", &ContextSpecificAdditions::qvLibraryBadgeBackgroundColor},
    {"qvDropMenuBackgroundColor", &ContextSpecificAdditions::qvDropMenuBackgroundColor},
    {"qvHUDViewInitialBoundsColor", &ContextSpecificAdditions::qvHUDViewInitialBoundsColor},
    {"qvHUDRovingClearBGColor", &ContextSpecificAdditions::qvHUDRovingClearBGColor},
    {"qvInsetViewGradientColor", &ContextSpecificAdditions::qvInsetViewGradientColor},
    {"qvOpticalFlowProgressImageBGColor", &ContextSpecificAdditions::qvOpticalFlowProgressImageBGColor},
    {"qvFramingOSCHandleClearColor", &ContextSpecificAdditions::qvFramingOSCHandleClearColor},
    {"qvInspectorObjectLabel1Color", &ContextSpecificAdditions::qvInspectorObjectLabel1Color},
    {"qvTrackPreviewOutlineColor", &ContextSpecificAdditions::qvTrackPreviewOutlineColor},
    {"qvRamCacheProgressFailedColor", &ContextSpecificAdditions::qvRamCacheProgressFailedColor},
    {"qvQuenvarTrackerMaskColor", &ContextSpecificAdditions::qvQuenvarTrackerMaskColor},
    {"qvQuenvarTrackerRenderOutlineColor", &ContextSpecificAdditions::qvQuenvarTrackerRenderOutlineColor},
    {"qvTXGlyphOSCInvalidXFormColor", &ContextSpecificAdditions::qvTXGlyphOSCInvalidXFormColor},
    {"qvSelectedOSCLockedColor", &ContextSpecificAdditions::qvSelectedOSCLockedColor},
    {"qvDefaultGridColor", &ContextSpecificAdditions::qvDefaultGridColor},
    {"qvCurveEditorVisableColor", &ContextSpecificAdditions::qvCurveEditorVisableColor},
    {"qvDefaultGuidesColor", &ContextSpecificAdditions::qvDefaultGuidesColor},
    {"qvDefaultSmartGuidesColor", &ContextSpecificAdditions::qvDefaultSmartGuidesColor},
    {"qvInspectorObjectLabel2Color", &ContextSpecificAdditions::qvInspectorObjectLabel2Color},
    {"qvInvalidColor", &ContextSpecificAdditions::qvInvalidColor},
    {"qvFootageListDefaultBackgroundColor", &ContextSpecificAdditions::qvFootageListDefaultBackgroundColor},
    {"qvLibraryBrowserColor", &ContextSpecificAdditions::qvLibraryBrowserColor},
    {"qvLayerListCellEditTextColor", &ContextSpecificAdditions::qvLayerListCellEditTextColor},
    {"qvFontMenuTextColor", &ContextSpecificAdditions::qvFontMenuTextColor},
    {"qvLayerListRowColor", &ContextSpecificAdditions::qvLayerListRowColor},
    {"qvTimelineLayerListRowColor", &ContextSpecificAdditions::qvTimelineLayerListRowColor},
    {"qvTimebarViewPlayRangeColor", &ContextSpecificAdditions::qvTimebarViewPlayRangeColor},
    {"qvTimingMarkersBackgroundColor", &ContextSpecificAdditions::qvTimingMarkersBackgroundColor},
    {"qvFontPreviewBackgroundColor", &ContextSpecificAdditions::qvFontPreviewBackgroundColor},
    {"qvLibraryThumbnailSelectedColor", &ContextSpecificAdditions::qvLibraryThumbnailSelectedColor},
    {"qvLibraryThumbnailAltSelectedColor", &ContextSpecificAdditions::qvLibraryThumbnailAltSelectedColor},
    {"qvGradientViewEmptyColor", &ContextSpecificAdditions::qvGradientViewEmptyColor},
    {"qvTrackPreviewDefaultColor", &ContextSpecificAdditions::qvTrackPreviewDefaultColor},
    {"qvRulerBackgroundColor", &ContextSpecificAdditions::qvRulerBackgroundColor},
    {"qvTimeBarBackgroundColor", &ContextSpecificAdditions::qvTimeBarBackgroundColor},
    {"qvTimingMarkersBaselineColor", &ContextSpecificAdditions::qvTimingMarkersBaselineColor},
    {"qvRulerBaselineHighlightColor", &ContextSpecificAdditions::qvRulerBaselineHighlightColor},
    {"qvTimeAxisBaselineHighlightColor", &ContextSpecificAdditions::qvTimeAxisBaselineHighlightColor},
    {"qvRulerHashColor", &ContextSpecificAdditions::qvRulerHashColor},
    {"qvTimeAxisHashColor", &ContextSpecificAdditions::qvTimeAxisHashColor},
    {"qvTimeAxisTextColor", &ContextSpecificAdditions::qvTimeAxisTextColor},
    {"qvRulerHashHighlightColor", &ContextSpecificAdditions::qvRulerHashHighlightColor},
    {"qvTimeAxisHashHighlightColor", &ContextSpecificAdditions::qvTimeAxisHashHighlightColor},
    {"qvHUDViewTitleShadowColor", &ContextSpecificAdditions::qvHUDViewTitleShadowColor},
    {"qvAudioWaveformBackgroundColor", &ContextSpecificAdditions::qvAudioWaveformBackgroundColor},
    {"qvTimingMarkersColor1", &ContextSpecificAdditions::qvTimingMarkersColor1},
    {"qvTimingMarkersColor2", &ContextSpecificAdditions::qvTimingMarkersColor2},
    {"qvTimingMarkersColor3", &ContextSpecificAdditions::qvTimingMarkersColor3},
    {"qvTimingMarkersColor4", &ContextSpecificAdditions::qvTimingMarkersColor4},
    {"qvTimingMarkersColor5", &ContextSpecificAdditions::qvTimingMarkersColor5},
    {"qvTimingMarkersColor6", &ContextSpecificAdditions::qvTimingMarkersColor6},
    {"qvTimingMarkersColor7", &ContextSpecificAdditions::qvTimingMarkersColor7},
    {"qvTimingMarkersColor8", &ContextSpecificAdditions::qvTimingMarkersColor8},
    {"qvTimingMarkersColor9", &ContextSpecificAdditions::qvTimingMarkersColor9},
    {"qvTimelineBarFilterColor", &ContextSpecificAdditions::qvTimelineBarFilterColor},
    {"qvTimelineBarFilterTextColor", &ContextSpecificAdditions::qvTimelineBarFilterTextColor},
    {"qvTimelineBarGroupTextColor", &ContextSpecificAdditions::qvTimelineBarGroupTextColor},
    {"qvTemplateItemBackgroundColor", &ContextSpecificAdditions::qvTemplateItemBackgroundColor},
    {"qvTimelineBarBehaviorSnapColor", &ContextSpecificAdditions::qvTimelineBarBehaviorSnapColor},
    {"qvTimelineBarFilterSnapColor", &ContextSpecificAdditions::qvTimelineBarFilterSnapColor},
    {"qvTimelineBarImageSnapColor", &ContextSpecificAdditions::qvTimelineBarImageSnapColor},
    {"qvTimelineBarAudioSnapColor", &ContextSpecificAdditions::qvTimelineBarAudioSnapColor},
    {"qvTimelineBarMaskSnapColor", &ContextSpecificAdditions::qvTimelineBarMaskSnapColor},
    {"qvMotionPathSelectionGridColor", &ContextSpecificAdditions::qvMotionPathSelectionGridColor},
    {"qvClassicTrackerSelectionGridColor", &ContextSpecificAdditions::qvClassicTrackerSelectionGridColor},
    {"qvHistogramInOutColor", &ContextSpecificAdditions::qvHistogramInOutColor},
    {"qvLayerListRelatedRowColor", &ContextSpecificAdditions::qvLayerListRelatedRowColor},
    {"qvCanvasBackgroundColor", &ContextSpecificAdditions::qvCanvasBackgroundColor},
    {"qvCanvasRulersBackgroundColor", &ContextSpecificAdditions::qvCanvasRulersBackgroundColor},
    {"qvGLViewerViewBorderColor", &ContextSpecificAdditions::qvGLViewerViewBorderColor},
    {"qvGLViewerActiveViewBorderColor", &ContextSpecificAdditions::qvGLViewerActiveViewBorderColor},
    {"qvGLViewerAlphaOverlayColor", &ContextSpecificAdditions::qvGLViewerAlphaOverlayColor},
    {"qvPreviewFrameColor", &ContextSpecificAdditions::qvPreviewFrameColor},
    {"qvMagnifyOverlayColor", &ContextSpecificAdditions::qvMagnifyOverlayColor},
    {"qvLayerListNameTextColor", &ContextSpecificAdditions::qvLayerListNameTextColor},
    {"qvLayerListDisabledNameTextColor", &ContextSpecificAdditions::qvLayerListDisabledNameTextColor},
    {"qvLayerListNameSelectedTextColor", &ContextSpecificAdditions::qvLayerListNameSelectedTextColor},
    {"qvTimelineBarGroupOverlapTextColor", &ContextSpecificAdditions::qvTimelineBarGroupOverlapTextColor},
    {"qvTimelineBarSelectedTextColor", &ContextSpecificAdditions::qvTimelineBarSelectedTextColor},
    {"qvLayerListLayerRowColor", &ContextSpecificAdditions::qvLayerListLayerRowColor},
    {"qvTimelineLayerListLayerRowColor", &ContextSpecificAdditions::qvTimelineLayerListLayerRowColor},
    {"qvLayerListBehaviorEffectRowColor", &ContextSpecificAdditions::qvLayerListBehaviorEffectRowColor},
    {"qvTimelineLayerListBehaviorEffectRowColor", &ContextSpecificAdditions::qvTimelineLayerListBehaviorEffectRowColor},
    {"qvLayerListSeparatorColor", &ContextSpecificAdditions::qvLayerListSeparatorColor},
    {"qvOutlineViewDividerLineColor", &ContextSpecificAdditions::qvOutlineViewDividerLineColor},
    {"qvTimelineBarBehaviorColor", &ContextSpecificAdditions::qvTimelineBarBehaviorColor},
    {"qvTimelineBarImageColor", &ContextSpecificAdditions::qvTimelineBarImageColor},
    {"qvTimelineBarAudioColor", &ContextSpecificAdditions::qvTimelineBarAudioColor},
    {"qvTimelineBarMaskColor", &ContextSpecificAdditions::qvTimelineBarMaskColor},
    {"qvTimelineBarBehaviorTextColor", &ContextSpecificAdditions::qvTimelineBarBehaviorTextColor},
    {"qvTimelineBarImageTextColor", &ContextSpecificAdditions::qvTimelineBarImageTextColor},
    {"qvTimelineBarAudioTextColor", &ContextSpecificAdditions::qvTimelineBarAudioTextColor},
    {"qvTimelineBarMaskTextColor", &ContextSpecificAdditions::qvTimelineBarMaskTextColor},
    {"qvTimelineBarKeyFrameColor", &ContextSpecificAdditions::qvTimelineBarKeyFrameColor},
    {"qvTimelineBarKeyFrameSelectedColor", &ContextSpecificAdditions::qvTimelineBarKeyFrameSelectedColor},
    {"qvTimelineSelectionBoxColor", &ContextSpecificAdditions::qvTimelineSelectionBoxColor},
    {"qvTimelineSelectionBoxBackgroundColor", &ContextSpecificAdditions::qvTimelineSelectionBoxBackgroundColor},
    {"qvTimelineRowSelectedRangeColor", &ContextSpecificAdditions::qvTimelineRowSelectedRangeColor},
    {"qvLibraryThumbnailSeparatorColor", &ContextSpecificAdditions::qvLibraryThumbnailSeparatorColor},
    {"qvTimelinePlayRangeOutsideAreasColor", &ContextSpecificAdditions::qvTimelinePlayRangeOutsideAreasColor},
    {"qvTimelinePlayRangeOutsideAreasColorNoAlpha", &ContextSpecificAdditions::qvTimelinePlayRangeOutsideAreasColorNoAlpha},
    {"qvTimelineCurrentTimeColor", &ContextSpecificAdditions::qvTimelineCurrentTimeColor},
    {"qvCircleToolOutlineColor", &ContextSpecificAdditions::qvCircleToolOutlineColor},
    {"qvRectToolOutlineColor", &ContextSpecificAdditions::qvRectToolOutlineColor},
    {"qvLineToolOutlineColor", &ContextSpecificAdditions::qvLineToolOutlineColor},
    {"qvFreeHandSplineToolColor", &ContextSpecificAdditions::qvFreeHandSplineToolColor},
    {"qvTimelinePlayeadColor", &ContextSpecificAdditions::qvTimelinePlayeadColor},
    {"qvTimeAxisSelectedRangeColor", &ContextSpecificAdditions::qvTimeAxisSelectedRangeColor},
    {"qvTimeAxisSelectedRangeOutlineColor", &ContextSpecificAdditions::qvTimeAxisSelectedRangeOutlineColor},
    {"qvTimebarViewCacheColor", &ContextSpecificAdditions::qvTimebarViewCacheColor},
    {"qvDefaultSafeZonesColor", &ContextSpecificAdditions::qvDefaultSafeZonesColor},
    {"qvDefaultFilmZonesColor", &ContextSpecificAdditions::qvDefaultFilmZonesColor},
    {"qvCompassOverlayRightViewColor", &ContextSpecificAdditions::qvCompassOverlayRightViewColor},
    {"qvCompassOverlayTopViewColor", &ContextSpecificAdditions::qvCompassOverlayTopViewColor},
    {"qvCompassOverlayFrontViewColor", &ContextSpecificAdditions::qvCompassOverlayFrontViewColor},
    {"qvCompassOverlayActiveCameraColor", &ContextSpecificAdditions::qvCompassOverlayActiveCameraColor},
    {"qvObjectHighlightOverlayHighlightColor", &ContextSpecificAdditions::qvObjectHighlightOverlayHighlightColor},
    {"qvDropZoneOverlayHighlightColor", &ContextSpecificAdditions::qvDropZoneOverlayHighlightColor},
    {"qvExposeOverlayHighlightColor", &ContextSpecificAdditions::qvExposeOverlayHighlightColor},
    {"qvCameraOverlayColor", &ContextSpecificAdditions::qvCameraOverlayColor},
    {"qvCameraOverlayActiveColor", &ContextSpecificAdditions::qvCameraOverlayActiveColor},
    {"qvCameraOverlaySelectedColor", &ContextSpecificAdditions::qvCameraOverlaySelectedColor},
    {"qvCameraOverlayActiveSelectedColor", &ContextSpecificAdditions::qvCameraOverlayActiveSelectedColor},
    {"qvLightOverlayColor", &ContextSpecificAdditions::qvLightOverlayColor},
    {"qvLightOverlaySelectionColor", &ContextSpecificAdditions::qvLightOverlaySelectionColor},
    {"qvMotionPathOSCColor", &ContextSpecificAdditions::qvMotionPathOSCColor},
    {"qvTextSequenceMotionPathOSCColor", &ContextSpecificAdditions::qvTextSequenceMotionPathOSCColor},
    {"qvMotionPathSelectedColor", &ContextSpecificAdditions::qvMotionPathSelectedColor},
    {"qvMotionPathControlPolygonColor", &ContextSpecificAdditions::qvMotionPathControlPolygonColor},
    {"qvTextMotionPathOSCColor", &ContextSpecificAdditions::qvTextMotionPathOSCColor},
    {"qvMotionPathLockedColor", &ContextSpecificAdditions::qvMotionPathLockedColor},
    {"qvTextMotionPathLockedColor", &ContextSpecificAdditions::qvTextMotionPathLockedColor},
    {"qvMotionPathFrameColor", &ContextSpecificAdditions::qvMotionPathFrameColor},
    {"qvPSOverStrokeOSCColor", &ContextSpecificAdditions::qvPSOverStrokeOSCColor},
    {"qvShapeOscillateBehaviorOSCColor", &ContextSpecificAdditions::qvShapeOscillateBehaviorOSCColor},
    {"qvShapeBehaviorOSCColor", &ContextSpecificAdditions::qvShapeBehaviorOSCColor},
    {"qvHUDGradientDarkColor", &ContextSpecificAdditions::qvHUDGradientDarkColor},
    {"qvHUDGradientLightColor", &ContextSpecificAdditions::qvHUDGradientLightColor},
    {"qvAudioWaveformChannelColor", &ContextSpecificAdditions::qvAudioWaveformChannelColor},
    {"qvTimelineAudioWaveformChannel", &ContextSpecificAdditions::qvTimelineAudioWaveformChannel},
    {"qvTimelineRowKeyframeEndsColor", &ContextSpecificAdditions::qvTimelineRowKeyframeEndsColor},
    {"qvTimelineStippledLineColor", &ContextSpecificAdditions::qvTimelineStippledLineColor},
    {"qvTimelineRowDisabledColor", &ContextSpecificAdditions::qvTimelineRowDisabledColor},
    {"qvTimelineBarOverlapTextColor", &ContextSpecificAdditions::qvTimelineBarOverlapTextColor},
    {"qvTimelineBackgroundZeroLineColor", &ContextSpecificAdditions::qvTimelineBackgroundZeroLineColor},
    {"qvTimeAxisBaselineColor", &ContextSpecificAdditions::qvTimeAxisBaselineColor},
    {"qvTimebarViewTopLineColor", &ContextSpecificAdditions::qvTimebarViewTopLineColor},
    {"qvTimebarViewVerticalLineColor", &ContextSpecificAdditions::qvTimebarViewVerticalLineColor},
    {"qvTimeAxisBottomLineColor", &ContextSpecificAdditions::qvTimeAxisBottomLineColor},
    {"qvTimingMarkersTextColor", &ContextSpecificAdditions::qvTimingMarkersTextColor},
    {"qvRulerTextColor", &ContextSpecificAdditions::qvRulerTextColor},
    {"qvRulerBaselineColor", &ContextSpecificAdditions::qvRulerBaselineColor},
    {"qvRulerMajorTickMark", &ContextSpecificAdditions::qvRulerMajorTickMark},
    {"qvRulerMinorTickMark", &ContextSpecificAdditions::qvRulerMinorTickMark},
    {"qvTimelineBarAudioWaveformColor", &ContextSpecificAdditions::qvTimelineBarAudioWaveformColor},
    {"qvTimelineBarAudioWaveformSelectedColor", &ContextSpecificAdditions::qvTimelineBarAudioWaveformSelectedColor},
    {"qvAudioBHGraphViewBarInspectorColor", &ContextSpecificAdditions::qvAudioBHGraphViewBarInspectorColor},
    {"qvAudioBHGraphViewBarHUDColor", &ContextSpecificAdditions::qvAudioBHGraphViewBarHUDColor},
    {"qvAudioWaveformDividerColor", &ContextSpecificAdditions::qvAudioWaveformDividerColor},
    {"qvAudioWaveformRangeColor", &ContextSpecificAdditions::qvAudioWaveformRangeColor},
    {"qvAudioWaveformRangeBorderColor", &ContextSpecificAdditions::qvAudioWaveformRangeBorderColor},
    {"qvAudioNimbrelNodeChannelColor", &ContextSpecificAdditions::qvAudioNimbrelNodeChannelColor},
    {"qvAudioBHGraphViewLCDBGColor", &ContextSpecificAdditions::qvAudioBHGraphViewLCDBGColor},
    {"qvAudioBHGraphViewLensBGColor", &ContextSpecificAdditions::qvAudioBHGraphViewLensBGColor},
    {"qvAudioBHGraphViewFadeInspectorColor", &ContextSpecificAdditions::qvAudioBHGraphViewFadeInspectorColor},
    {"qvAudioBHGraphViewFadeHUDColor", &ContextSpecificAdditions::qvAudioBHGraphViewFadeHUDColor},
    {"qvAudioBHGraphEnvelopeInspectorColor", &ContextSpecificAdditions::qvAudioBHGraphEnvelopeInspectorColor},
    {"qvAudioBHGraphEnvelopeHUDColor", &ContextSpecificAdditions::qvAudioBHGraphEnvelopeHUDColor},
    {"qvAudioBHGraphOutputInspectorColor", &ContextSpecificAdditions::qvAudioBHGraphOutputInspectorColor},
    {"qvAudioBHGraphOutputHUDColor", &ContextSpecificAdditions::qvAudioBHGraphOutputHUDColor},
    {"qvFileBrowserSeparatorCellColor", &ContextSpecificAdditions::qvFileBrowserSeparatorCellColor},
    {"qvTextViewBackgroundColor", &ContextSpecificAdditions::qvTextViewBackgroundColor},
    {"qvTemplateDescriptionBackgroundColor", &ContextSpecificAdditions::qvTemplateDescriptionBackgroundColor},
    {"qvTemplateCollectionBackgroundColor", &ContextSpecificAdditions::qvTemplateCollectionBackgroundColor},
    {"qvTemplateBrowserBackgroundColor", &ContextSpecificAdditions::qvTemplateBrowserBackgroundColor},
    {"qvTemplateItemSelectedColor", &ContextSpecificAdditions::qvTemplateItemSelectedColor},
    {"qvTemplateItemAlternateColor", &ContextSpecificAdditions::qvTemplateItemAlternateColor},
    {"qvInspectorBackgroundColor", &ContextSpecificAdditions::qvInspectorBackgroundColor},
    {"qvDropMenuMainTextShadowColor", &ContextSpecificAdditions::qvDropMenuMainTextShadowColor},
    {"qvHUDViewTitleBoxColor", &ContextSpecificAdditions::qvHUDViewTitleBoxColor},
    {"qvHUDViewMainBoxColor", &ContextSpecificAdditions::qvHUDViewMainBoxColor},
    {"qvGrowShrinkHUDArrowColor", &ContextSpecificAdditions::qvGrowShrinkHUDArrowColor},
    {"qvGrowShrinkHUDWhiteColor", &ContextSpecificAdditions::qvGrowShrinkHUDWhiteColor},
    {"qvSpinHUD3DArrowColor", &ContextSpecificAdditions::qvSpinHUD3DArrowColor},
    {"qvFadeInOutHUDRampStrokeColor", &ContextSpecificAdditions::qvFadeInOutHUDRampStrokeColor},
    {"qvFadeInOutHUDInBetweenColor", &ContextSpecificAdditions::qvFadeInOutHUDInBetweenColor},
    {"qvPSEmissionHUD2DArrowColor", &ContextSpecificAdditions::qvPSEmissionHUD2DArrowColor},
    {"qvPSEmissionHUD2DRangeColor", &ContextSpecificAdditions::qvPSEmissionHUD2DRangeColor},
    {"qvPSEmissionHUD3DSphereColor", &ContextSpecificAdditions::qvPSEmissionHUD3DSphereColor},
    {"qvPSEmissionHUD3DInnerSphereColor", &ContextSpecificAdditions::qvPSEmissionHUD3DInnerSphereColor},
    {"qvPSEmissionHUD3DOuterSphereColor", &ContextSpecificAdditions::qvPSEmissionHUD3DOuterSphereColor},
    {"qvVelocityBackgroundCircleFillColor", &ContextSpecificAdditions::qvVelocityBackgroundCircleFillColor},
    {"qvVelocityPrimaryGridColor", &ContextSpecificAdditions::qvVelocityPrimaryGridColor},
    {"qvVelocitySecondaryGridColor", &ContextSpecificAdditions::qvVelocitySecondaryGridColor},
    {"qvVelocityTertiaryGridColor", &ContextSpecificAdditions::qvVelocityTertiaryGridColor},
    {"qvVelocity2DArrowColor", &ContextSpecificAdditions::qvVelocity2DArrowColor},
    {"qvVelocity3DSphereColor", &ContextSpecificAdditions::qvVelocity3DSphereColor},
    {"qvVelocity3DArrowColor", &ContextSpecificAdditions::qvVelocity3DArrowColor},
    {"qvHUDRovingTipDefaultTextColor", &ContextSpecificAdditions::qvHUDRovingTipDefaultTextColor},
    {"qvHUDRovingBackgroundColor", &ContextSpecificAdditions::qvHUDRovingBackgroundColor},
    {"qvNavigatorBlackColor", &ContextSpecificAdditions::qvNavigatorBlackColor},
    {"qvRovingTipTextColor", &ContextSpecificAdditions::qvRovingTipTextColor},
    {"qvTXParagraphScrollEmptySpaceColor", &ContextSpecificAdditions::qvTXParagraphScrollEmptySpaceColor},
    {"qvTXParagraphNonScrollSpaceColor", &ContextSpecificAdditions::qvTXParagraphNonScrollSpaceColor},
    {"qvTXParagraphScrollContainerColor", &ContextSpecificAdditions::qvTXParagraphScrollContainerColor},
    {"qvTXParagraphScrollContainerEdgeColor", &ContextSpecificAdditions::qvTXParagraphScrollContainerEdgeColor},
    {"qvTXParagraphScrollFadedContainerColor", &ContextSpecificAdditions::qvTXParagraphScrollFadedContainerColor},
    {"qvTXParagraphScrollPreviewContainerColor", &ContextSpecificAdditions::qvTXParagraphScrollPreviewContainerColor},
    {"qvTXParagraphScrollBarHoverColor", &ContextSpecificAdditions::qvTXParagraphScrollBarHoverColor},
    {"qvTXParagraphScrollBarNoHoverColor", &ContextSpecificAdditions::qvTXParagraphScrollBarNoHoverColor},
    {"qvTXParagraphScrollBarGapColor", &ContextSpecificAdditions::qvTXParagraphScrollBarGapColor},
    {"qvTXParagraphScrollButtonBackgroundColor", &ContextSpecificAdditions::qvTXParagraphScrollButtonBackgroundColor},
    {"qvTXParagraphScrollButtonArrowColor", &ContextSpecificAdditions::qvTXParagraphScrollButtonArrowColor},
    {"qvTXParagraphScrollButtonSeparatorColor", &ContextSpecificAdditions::qvTXParagraphScrollButtonSeparatorColor},
    {"qvTXParagraphScrollGreekGlyphColor", &ContextSpecificAdditions::qvTXParagraphScrollGreekGlyphColor},
    {"qvTXParagraphRulerColor", &ContextSpecificAdditions::qvTXParagraphRulerColor},
    {"qvCompassOverlayOutlineColor", &ContextSpecificAdditions::qvCompassOverlayOutlineColor},
    {"qvCompassOverlayViewColor", &ContextSpecificAdditions::qvCompassOverlayViewColor},
    {"qvExposeOverlaySelectionColor", &ContextSpecificAdditions::qvExposeOverlaySelectionColor},
    {"qvExpose3DOverlaySelectionColor", &ContextSpecificAdditions::qvExpose3DOverlaySelectionColor},
    {"qvExpose3DOverlaySelectionOutlineColor", &ContextSpecificAdditions::qvExpose3DOverlaySelectionOutlineColor},
    {"qvTXSearchOverlayColor", &ContextSpecificAdditions::qvTXSearchOverlayColor},
    {"qvInsetViewCameraShadowColor", &ContextSpecificAdditions::qvInsetViewCameraShadowColor},
    {"qvCompassOverlayTextShadowColor", &ContextSpecificAdditions::qvCompassOverlayTextShadowColor},
    {"qvObjectHighlightOverlayTextShadowColor", &ContextSpecificAdditions::qvObjectHighlightOverlayTextShadowColor},
    {"qvCameraOptionsOverlayTextShadowColor", &ContextSpecificAdditions::qvCameraOptionsOverlayTextShadowColor},
    {"qvTextGlyphMotionPathSelectedColor", &ContextSpecificAdditions::qvTextGlyphMotionPathSelectedColor},
    {"qvTextGlyphMotionPathDeselectedColor", &ContextSpecificAdditions::qvTextGlyphMotionPathDeselectedColor},
    {"qvTXOldSequenceOSCSpreadColor", &ContextSpecificAdditions::qvTXOldSequenceOSCSpreadColor},
    {"qvTextToolSelectionColor", &ContextSpecificAdditions::qvTextToolSelectionColor},
    {"qvEditToolColor", &ContextSpecificAdditions::qvEditToolColor},
    {"qvEditToolOutlineColor", &ContextSpecificAdditions::qvEditToolOutlineColor},
    {"qvFreeHandSplineToolStrokeWidthOSCColor", &ContextSpecificAdditions::qvFreeHandSplineToolStrokeWidthOSCColor},
    {"qvPopUpMatrixGridColor", &ContextSpecificAdditions::qvPopUpMatrixGridColor},
    {"qvPopUpMatrixMenuBackgroundColor", &ContextSpecificAdditions::qvPopUpMatrixMenuBackgroundColor},
    {"qvPopUpMatrixHighlightColor", &ContextSpecificAdditions::qvPopUpMatrixHighlightColor},
    {"qvPSEmitterOSCLineColor", &ContextSpecificAdditions::qvPSEmitterOSCLineColor},
    {"qvQuenvarTrackerRenderColor", &ContextSpecificAdditions::qvQuenvarTrackerRenderColor},
    {"qvClassicTrackerDefaultColor", &ContextSpecificAdditions::qvClassicTrackerDefaultColor},
    {"qvTXGlyphOSCBoxSelectionColor", &ContextSpecificAdditions::qvTXGlyphOSCBoxSelectionColor},
    {"qvTXGlyphOSCBoxSelectionOutlineColor", &ContextSpecificAdditions::qvTXGlyphOSCBoxSelectionOutlineColor},
    {"qvTXGlyphOSCSecondaryLineColor", &ContextSpecificAdditions::qvTXGlyphOSCSecondaryLineColor},
    {"qvFramingOSCHandleActiveColor", &ContextSpecificAdditions::qvFramingOSCHandleActiveColor},
    {"qvFramingOSCPathColor", &ContextSpecificAdditions::qvFramingOSCPathColor},
};

} // namespace

// Lists the palette as pairs of name and method, in table order. No colour is made here: the
// caller calls the second part of a pair to get the value, and may do so again later to get a
// fresh one.
std::vector<std::pair<std::string, ui::Color (*)()>> ContextSpecificAdditions::allColors()
{
    std::vector<std::pair<std::string, ui::Color (*)()>> colors;
    // std::size takes the count from the array itself, so adding or removing a row needs no number
    // changed here. Reserving that many places up front spares the vector from growing and moving
    // its strings while it is filled.
    colors.reserve(std::size(kPaletteColorRows));
    // Each name is copied from its literal into a std::string owned by the vector, while the
    // method pointer is copied as it is. Rows are taken as they stand, without sorting or a check
    // for duplicates, so the table must hold each name once.
    for (const PaletteColorRow& row : kPaletteColorRows)
        colors.emplace_back(row.name, row.make);
    // Every call builds a new vector and the caller owns it, so changing the result does not
    // affect the table or another caller. Code that looks up many names can fetch the list once
    // and keep it.
    return colors;
}
