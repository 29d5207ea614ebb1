/*
 * Gives the interface one place to ask for its fixed colours, fonts and text attributes, all
 * through static calls, so no instance is needed. The fonts are the base layer: the attribute sets
 * are built from them together with colours, and a change to a font reaches each set that names
 * it. A set travels as QVTextAttributeSet, in which an empty optional means the key is absent.
 * Code that draws turns the set into ui::TextAttributes with textAttributes(), which starts from
 * the drawing defaults and overwrites just what the set holds.
 */
#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/Color.h>
#include <ui/TextStyle.h>

#include <optional>

#include <string>
#include <utility>
#include <vector>

/// A set of text attributes as the interface's fixed sets hold them: each
/// member is a key that is there or not.
struct QV_EXPORT QVTextAttributeSet {
    /// Where the colour is kept: the older font-colour key or the
    /// foreground-colour key (both colour the text).
    enum class ColorKey { fontColor, foregroundColor };
    // Alignment and line break count as a single key: they are present or absent together, and
    // keyCount() adds one for the pair. Setting the style for the sake of one member therefore
    // also puts the other member's default from here in place of the drawing default.
    struct ParagraphStyle {
        // Applies as soon as a paragraph style exists, even if the caller sets only the line
        // break. A style made with just truncateTail draws left-aligned.
        ui::TextAlignment alignment = ui::TextAlignment::left;
        // Clipping is likewise what a style with only an alignment draws with. The pop-up label
        // sets replace both members, with right alignment and tail truncation.
        ui::LineBreak lineBreak = ui::LineBreak::clip;
        // Compares both members, and also gives the != operator. It lets two optional paragraph
        // styles be compared directly, where two empty ones are equal and an empty one differs
        // from a default-constructed style.
        bool operator==(const ParagraphStyle&) const = default;
    };

    // Each set built by this class holds a font. A set that a caller makes from scratch starts
    // without one and draws with the default font of ui::TextAttributes.
    std::optional<ui::Font> font;
    // Left empty in the drop-menu sets, so those draw in the default colour until a caller fills
    // it in.
    std::optional<ui::Color> color;
    // Means something only while color holds a value. It records which key the colour belongs to
    // and changes neither keyCount() nor the result of textAttributes(), so two sets that differ
    // only here draw alike.
    ColorKey colorKey = ColorKey::foregroundColor;
    // An explicit 0 is not the same as an empty value: 0 counts as a key and is passed on to the
    // drawing attributes, while an empty value leaves their default kern alone.
    std::optional<float> kern;
    // Copied as a whole by textAttributes(). When it is empty, both the alignment and the line
    // break keep their drawing defaults.
    std::optional<ParagraphStyle> paragraphStyle;
    /// Whether a caller may set keys into it (the time-bar and drop-menu sets).
    bool isMutable = false;

    /// The number of keys present.
    int keyCount() const;
    /// The attributes to draw with; absent keys keep the drawing defaults.
    ui::TextAttributes textAttributes() const;
};

/// The palette of the interface: every piece that draws with a fixed colour
/// asks for it here by where it is used. Nothing is cached; each call makes
/// its colour anew, and a derived colour follows its source. Colours given
/// in the calibrated (generic) RGB space answer their sRGB equivalents.
class QV_EXPORT ContextSpecificAdditions {
public:
    /// An sRGB grey: red, green and blue all white.
    static ui::Color sRGBColorWithWhite(double white, double alpha);

    // The colour calls from here down to the fonts take no arguments and return by value, which is
    // the shape of the function pointers in allColors(). Adding a parameter, even one with a
    // default, changes the function's type, and it can then no longer be stored in that list.
    // Because the list follows the order of this class and carries names as text, adding, moving
    // or renaming a colour here means making the same change there.
    static ui::Color qvLayerListCellEditTextDefaultColor();
    static ui::Color qvCustomCellDefaultColor();
    static ui::Color qvLibraryBrowserEditFieldColor();
    static ui::Color qvInspectorHeadingTextColor();
    static ui::Color qvImagePreviewBackgroundColor();
    static ui::Color qvRulerOutsideLinesColor();
    static ui::Color qvTimelineBarDefaultTextColor();
    static ui::Color qvTimelineForegroundSnappedLineColor();
    static ui::Color qvTimelineDropBarColor();
    static ui::Color qvTimelineRowImageBackgroundColor();
    static ui::Color qvDefaultPreviewBackgroundColor();
    static ui::Color qvTXParagraphRulerTextColor();
    static ui::Color qvTXParagraphRulerHashColor();
    static ui::Color qvInsetViewBackgroundColor();
    static ui::Color qvDropZoneOverlayTextShadowColor();
    static ui::Color qvExpose3DOverlayBackgroundColor();
    static ui::Color qvRamCacheProgressTimeRemainingColor();
    static ui::Color qvRamCacheDefaultBackgroundColor();
    static ui::Color qvGLViewerInvertedAlphaColor();
    static ui::Color qvGLViewerDefaultShadowColor();
    static ui::Color qvGLOSCDefaultShadowColor();
    static ui::Color qvPSEmitterOSCColor();
    static ui::Color qvTXGlyphOSCRotateHandleShadowColor();
    static ui::Color qvRotoshapeOSCOuterArcColor();
    static ui::Color qvTransformOSCOuterArcColor();
    static ui::Color qvFontPreviewTextColor();
    static ui::Color qvFontIconTextColor();
    static ui::Color qvPSShapePresetsPreviewDefaultColor();
    static ui::Color qvTimelineRowImageSelectedTextColor();
    static ui::Color qvTimelineRowImageSelectedOutlineColor();
    static ui::Color qvTimebarViewSnapColor();
    static ui::Color qvHUDViewTitleColor();
    static ui::Color qvPSEmissionHUD2DBoundsColor();
    static ui::Color qvNavigatorWhiteColor();
    static ui::Color qvTXParagraphScrollWhiteColor();
    static ui::Color qvInsetViewCameraColor();
    static ui::Color qvCompassOverlayTextColor();
    static ui::Color qvObjectHighlightOverlayTextColor();
    static ui::Color qvDropZoneOverlayTextColor();
    static ui::Color qvCameraOptionsOverlayTextColor();
    static ui::Color qvExposeOverlayOutlineColor();
    static ui::Color qvExpose3DOverlayColor();
    static ui::Color qvMotionPathSelectionCurveColor();
    static ui::Color qvTXOldSequenceOSCSelectionColor();
    static ui::Color qvTXSequenceOSCSelectionColor();
    static ui::Color qvSplineToolDefaultColor();
    static ui::Color qvTextToolIBeamColor();
    static ui::Color qvGLViewerDefaultLineColor();
    static ui::Color qvOnScreenControlDefaultColor();
    static ui::Color qvGLOSCDefaultLineColor();
    static ui::Color qvPSEmitterOSCActivePartColor();
    static ui::Color qvClassicTrackerSelectionCurveColor();
    static ui::Color qvTXGlyphOSCRotateHandleColor();
    static ui::Color qvTXGlyphOSCFocusedTextColor();
    static ui::Color qvRotoshapeOSCArcColor();
    static ui::Color qvTransformOSCArcColor();
    static ui::Color qvTransformOSCOutlineColor();
    static ui::Color qvCropOSCOutlineColor();
    static ui::Color qvSelectedOSCColor();
    static ui::Color qvFramingOSCHandleFilledColor();
    static ui::Color qvFramingOSCCornerHandleLineColor();
    static ui::Color qvFramingOSCFramedAreaColor();
    static ui::Color qvLibraryThumbnailDragBackgroundColor();
    static ui::Color qvLibraryBadgeBackgroundColor();
    static ui::Color qvDropMenuBackgroundColor();
    static ui::Color qvHUDViewInitialBoundsColor();
    static ui::Color qvHUDRovingClearBGColor();
    static ui::Color qvInsetViewGradientColor();
    static ui::Color qvOpticalFlowProgressImageBGColor();
    static ui::Color qvFramingOSCHandleClearColor();
    static ui::Color qvInspectorObjectLabel1Color();
    static ui::Color qvTrackPreviewOutlineColor();
    static ui::Color qvRamCacheProgressFailedColor();
    static ui::Color qvQuenvarTrackerMaskColor();
    static ui::Color qvQuenvarTrackerRenderOutlineColor();
    static ui::Color qvTXGlyphOSCInvalidXFormColor();
    static ui::Color qvSelectedOSCLockedColor();
    static ui::Color qvDefaultGridColor();
    static ui::Color qvCurveEditorVisableColor();
    static ui::Color qvDefaultGuidesColor();
    static ui::Color qvDefaultSmartGuidesColor();
    static ui::Color qvInspectorObjectLabel2Color();
    static ui::Color qvInvalidColor();
    static ui::Color qvFootageListDefaultBackgroundColor();
    static ui::Color qvLibraryBrowserColor();
    static ui::Color qvLayerListCellEditTextColor();
    static ui::Color qvFontMenuTextColor();
    // Row colours come in pairs, one for the layer list and one for its timeline counterpart: the
    // plain row here, and further down the layer row and the behavior and effect row. A caller
    // chooses by the list it draws in, so a change meant for both lists has to be checked against
    // both calls.
    static ui::Color qvLayerListRowColor();
    static ui::Color qvTimelineLayerListRowColor();
    static ui::Color qvTimebarViewPlayRangeColor();
    static ui::Color qvTimingMarkersBackgroundColor();
    static ui::Color qvFontPreviewBackgroundColor();
    static ui::Color qvLibraryThumbnailSelectedColor();
    static ui::Color qvLibraryThumbnailAltSelectedColor();
    static ui::Color qvGradientViewEmptyColor();
    static ui::Color qvTrackPreviewDefaultColor();
    static ui::Color qvRulerBackgroundColor();
    static ui::Color qvTimeBarBackgroundColor();
    static ui::Color qvTimingMarkersBaselineColor();
    static ui::Color qvRulerBaselineHighlightColor();
    static ui::Color qvTimeAxisBaselineHighlightColor();
    static ui::Color qvRulerHashColor();
    static ui::Color qvTimeAxisHashColor();
    static ui::Color qvTimeAxisTextColor();
    static ui::Color qvRulerHashHighlightColor();
    static ui::Color qvTimeAxisHashHighlightColor();
    static ui::Color qvHUDViewTitleShadowColor();
    static ui::Color qvAudioWaveformBackgroundColor();
    // The nine marker colours are separate functions numbered from 1, and no call takes an index.
    // Code that holds a zero-based index has to map it itself: in order, index 0 goes with
    // qvTimingMarkersColor1 and index 8 with qvTimingMarkersColor9.
    static ui::Color qvTimingMarkersColor1();
    static ui::Color qvTimingMarkersColor2();
    static ui::Color qvTimingMarkersColor3();
    static ui::Color qvTimingMarkersColor4();
    static ui::Color qvTimingMarkersColor5();
    static ui::Color qvTimingMarkersColor6();
    static ui::Color qvTimingMarkersColor7();
    static ui::Color qvTimingMarkersColor8();
    static ui::Color qvTimingMarkersColor9();
    // Filter, behavior, image, audio and mask bars each have three calls: one for the bar, one for
    // its text and one for its snap colour. They are not declared side by side, so look for all
    // three when changing how one kind of bar looks. Filter, for example, has this one,
    // qvTimelineBarFilterTextColor and qvTimelineBarFilterSnapColor.
    static ui::Color qvTimelineBarFilterColor();
    static ui::Color qvTimelineBarFilterTextColor();
    static ui::Color qvTimelineBarGroupTextColor();
    static ui::Color qvTemplateItemBackgroundColor();
    static ui::Color qvTimelineBarBehaviorSnapColor();
    static ui::Color qvTimelineBarFilterSnapColor();
    static ui::Color qvTimelineBarImageSnapColor();
    static ui::Color qvTimelineBarAudioSnapColor();
    static ui::Color qvTimelineBarMaskSnapColor();
    static ui::Color qvMotionPathSelectionGridColor();
    static ui::Color qvClassicTrackerSelectionGridColor();
    static ui::Color qvHistogramInOutColor();
    static ui::Color qvLayerListRelatedRowColor();
    static ui::Color qvCanvasBackgroundColor();
    static ui::Color qvCanvasRulersBackgroundColor();
    static ui::Color qvGLViewerViewBorderColor();
    static ui::Color qvGLViewerActiveViewBorderColor();
    static ui::Color qvGLViewerAlphaOverlayColor();
    static ui::Color qvPreviewFrameColor();
    static ui::Color qvMagnifyOverlayColor();
    static ui::Color qvLayerListNameTextColor();
    static ui::Color qvLayerListDisabledNameTextColor();
    static ui::Color qvLayerListNameSelectedTextColor();
    static ui::Color qvTimelineBarGroupOverlapTextColor();
    static ui::Color qvTimelineBarSelectedTextColor();
    static ui::Color qvLayerListLayerRowColor();
    static ui::Color qvTimelineLayerListLayerRowColor();
    static ui::Color qvLayerListBehaviorEffectRowColor();
    static ui::Color qvTimelineLayerListBehaviorEffectRowColor();
    static ui::Color qvLayerListSeparatorColor();
    static ui::Color qvOutlineViewDividerLineColor();
    static ui::Color qvTimelineBarBehaviorColor();
    static ui::Color qvTimelineBarImageColor();
    static ui::Color qvTimelineBarAudioColor();
    static ui::Color qvTimelineBarMaskColor();
    static ui::Color qvTimelineBarBehaviorTextColor();
    static ui::Color qvTimelineBarImageTextColor();
    static ui::Color qvTimelineBarAudioTextColor();
    static ui::Color qvTimelineBarMaskTextColor();
    static ui::Color qvTimelineBarKeyFrameColor();
    static ui::Color qvTimelineBarKeyFrameSelectedColor();
    static ui::Color qvTimelineSelectionBoxColor();
    static ui::Color qvTimelineSelectionBoxBackgroundColor();
    static ui::Color qvTimelineRowSelectedRangeColor();
    static ui::Color qvLibraryThumbnailSeparatorColor();
    static ui::Color qvTimelinePlayRangeOutsideAreasColor();
    // A call of its own and not a flag on the one above, because a bool parameter would not fit
    // the pointer type that allColors() lists.
    static ui::Color qvTimelinePlayRangeOutsideAreasColorNoAlpha();
    static ui::Color qvTimelineCurrentTimeColor();
    static ui::Color qvCircleToolOutlineColor();
    static ui::Color qvRectToolOutlineColor();
    static ui::Color qvLineToolOutlineColor();
    static ui::Color qvFreeHandSplineToolColor();
    static ui::Color qvTimelinePlayeadColor();
    static ui::Color qvTimeAxisSelectedRangeColor();
    static ui::Color qvTimeAxisSelectedRangeOutlineColor();
    static ui::Color qvTimebarViewCacheColor();
    static ui::Color qvDefaultSafeZonesColor();
    static ui::Color qvDefaultFilmZonesColor();
    static ui::Color qvCompassOverlayRightViewColor();
    static ui::Color qvCompassOverlayTopViewColor();
    static ui::Color qvCompassOverlayFrontViewColor();
    static ui::Color qvCompassOverlayActiveCameraColor();
    static ui::Color qvObjectHighlightOverlayHighlightColor();
    static ui::Color qvDropZoneOverlayHighlightColor();
    static ui::Color qvExposeOverlayHighlightColor();
    // Active and selected are two independent states, so the camera overlay has four calls for
    // their combinations: neither is this one, active alone is qvCameraOverlayActiveColor,
    // selected alone is qvCameraOverlaySelectedColor, and both together is
    // qvCameraOverlayActiveSelectedColor. A caller has to test both states before it picks one.
    static ui::Color qvCameraOverlayColor();
    static ui::Color qvCameraOverlayActiveColor();
    static ui::Color qvCameraOverlaySelectedColor();
    static ui::Color qvCameraOverlayActiveSelectedColor();
    static ui::Color qvLightOverlayColor();
    static ui::Color qvLightOverlaySelectionColor();
    static ui::Color qvMotionPathOSCColor();
    static ui::Color qvTextSequenceMotionPathOSCColor();
    static ui::Color qvMotionPathSelectedColor();
    static ui::Color qvMotionPathControlPolygonColor();
    static ui::Color qvTextMotionPathOSCColor();
    static ui::Color qvMotionPathLockedColor();
    static ui::Color qvTextMotionPathLockedColor();
    static ui::Color qvMotionPathFrameColor();
    static ui::Color qvPSOverStrokeOSCColor();
    static ui::Color qvShapeOscillateBehaviorOSCColor();
    static ui::Color qvShapeBehaviorOSCColor();
    static ui::Color qvHUDGradientDarkColor();
    static ui::Color qvHUDGradientLightColor();
    static ui::Color qvAudioWaveformChannelColor();
    // Has no Color at the end of its name, as is also true of qvRulerMajorTickMark and
    // qvRulerMinorTickMark. It is a colour call like its neighbours, but a search for names ending
    // in Color passes over it.
    static ui::Color qvTimelineAudioWaveformChannel();
    static ui::Color qvTimelineRowKeyframeEndsColor();
    static ui::Color qvTimelineStippledLineColor();
    static ui::Color qvTimelineRowDisabledColor();
    static ui::Color qvTimelineBarOverlapTextColor();
    static ui::Color qvTimelineBackgroundZeroLineColor();
    static ui::Color qvTimeAxisBaselineColor();
    static ui::Color qvTimebarViewTopLineColor();
    static ui::Color qvTimebarViewVerticalLineColor();
    static ui::Color qvTimeAxisBottomLineColor();
    static ui::Color qvTimingMarkersTextColor();
    static ui::Color qvRulerTextColor();
    static ui::Color qvRulerBaselineColor();
    static ui::Color qvRulerMajorTickMark();
    static ui::Color qvRulerMinorTickMark();
    static ui::Color qvTimelineBarAudioWaveformColor();
    static ui::Color qvTimelineBarAudioWaveformSelectedColor();
    // The graph's bar, fade, envelope and output colours each have an inspector and a HUD form.
    // The place is part of the name and not an argument, so drawing code shared by both places has
    // to be told which form to call.
    static ui::Color qvAudioBHGraphViewBarInspectorColor();
    static ui::Color qvAudioBHGraphViewBarHUDColor();
    static ui::Color qvAudioWaveformDividerColor();
    static ui::Color qvAudioWaveformRangeColor();
    static ui::Color qvAudioWaveformRangeBorderColor();
    static ui::Color qvAudioNimbrelNodeChannelColor();
    static ui::Color qvAudioBHGraphViewLCDBGColor();
    static ui::Color qvAudioBHGraphViewLensBGColor();
    static ui::Color qvAudioBHGraphViewFadeInspectorColor();
    static ui::Color qvAudioBHGraphViewFadeHUDColor();
    static ui::Color qvAudioBHGraphEnvelopeInspectorColor();
    static ui::Color qvAudioBHGraphEnvelopeHUDColor();
    static ui::Color qvAudioBHGraphOutputInspectorColor();
    static ui::Color qvAudioBHGraphOutputHUDColor();
    static ui::Color qvFileBrowserSeparatorCellColor();
    static ui::Color qvTextViewBackgroundColor();
    static ui::Color qvTemplateDescriptionBackgroundColor();
    static ui::Color qvTemplateCollectionBackgroundColor();
    static ui::Color qvTemplateBrowserBackgroundColor();
    static ui::Color qvTemplateItemSelectedColor();
    static ui::Color qvTemplateItemAlternateColor();
    static ui::Color qvInspectorBackgroundColor();
    static ui::Color qvDropMenuMainTextShadowColor();
    static ui::Color qvHUDViewTitleBoxColor();
    static ui::Color qvHUDViewMainBoxColor();
    static ui::Color qvGrowShrinkHUDArrowColor();
    static ui::Color qvGrowShrinkHUDWhiteColor();
    static ui::Color qvSpinHUD3DArrowColor();
    static ui::Color qvFadeInOutHUDRampStrokeColor();
    static ui::Color qvFadeInOutHUDInBetweenColor();
    static ui::Color qvPSEmissionHUD2DArrowColor();
    static ui::Color qvPSEmissionHUD2DRangeColor();
    static ui::Color qvPSEmissionHUD3DSphereColor();
    static ui::Color qvPSEmissionHUD3DInnerSphereColor();
    static ui::Color qvPSEmissionHUD3DOuterSphereColor();
    static ui::Color qvVelocityBackgroundCircleFillColor();
    static ui::Color qvVelocityPrimaryGridColor();
    static ui::Color qvVelocitySecondaryGridColor();
    static ui::Color qvVelocityTertiaryGridColor();
    static ui::Color qvVelocity2DArrowColor();
    static ui::Color qvVelocity3DSphereColor();
    static ui::Color qvVelocity3DArrowColor();
    static ui::Color qvHUDRovingTipDefaultTextColor();
    static ui::Color qvHUDRovingBackgroundColor();
    static ui::Color qvNavigatorBlackColor();
    static ui::Color qvRovingTipTextColor();
    static ui::Color qvTXParagraphScrollEmptySpaceColor();
    static ui::Color qvTXParagraphNonScrollSpaceColor();
    static ui::Color qvTXParagraphScrollContainerColor();
    static ui::Color qvTXParagraphScrollContainerEdgeColor();
    static ui::Color qvTXParagraphScrollFadedContainerColor();
    static ui::Color qvTXParagraphScrollPreviewContainerColor();
    static ui::Color qvTXParagraphScrollBarHoverColor();
    static ui::Color qvTXParagraphScrollBarNoHoverColor();
    static ui::Color qvTXParagraphScrollBarGapColor();
    static ui::Color qvTXParagraphScrollButtonBackgroundColor();
    static ui::Color qvTXParagraphScrollButtonArrowColor();
    static ui::Color qvTXParagraphScrollButtonSeparatorColor();
    static ui::Color qvTXParagraphScrollGreekGlyphColor();
    static ui::Color qvTXParagraphRulerColor();
    static ui::Color qvCompassOverlayOutlineColor();
    static ui::Color qvCompassOverlayViewColor();
    static ui::Color qvExposeOverlaySelectionColor();
    static ui::Color qvExpose3DOverlaySelectionColor();
    static ui::Color qvExpose3DOverlaySelectionOutlineColor();
    static ui::Color qvTXSearchOverlayColor();
    static ui::Color qvInsetViewCameraShadowColor();
    static ui::Color qvCompassOverlayTextShadowColor();
    static ui::Color qvObjectHighlightOverlayTextShadowColor();
    static ui::Color qvCameraOptionsOverlayTextShadowColor();
    static ui::Color qvTextGlyphMotionPathSelectedColor();
    static ui::Color qvTextGlyphMotionPathDeselectedColor();
    static ui::Color qvTXOldSequenceOSCSpreadColor();
    static ui::Color qvTextToolSelectionColor();
    static ui::Color qvEditToolColor();
    static ui::Color qvEditToolOutlineColor();
    static ui::Color qvFreeHandSplineToolStrokeWidthOSCColor();
    static ui::Color qvPopUpMatrixGridColor();
    static ui::Color qvPopUpMatrixMenuBackgroundColor();
    static ui::Color qvPopUpMatrixHighlightColor();
    static ui::Color qvPSEmitterOSCLineColor();
    static ui::Color qvQuenvarTrackerRenderColor();
    static ui::Color qvClassicTrackerDefaultColor();
    static ui::Color qvTXGlyphOSCBoxSelectionColor();
    static ui::Color qvTXGlyphOSCBoxSelectionOutlineColor();
    static ui::Color qvTXGlyphOSCSecondaryLineColor();
    static ui::Color qvFramingOSCHandleActiveColor();
    static ui::Color qvFramingOSCPathColor();

    /// The interface's fixed fonts.
    static ui::Font headerTextFont();
    // The same bold 13-point font as headerTextFont(), asked for separately, so either can change
    // without moving the other.
    static ui::Font dropMenuMainTextFont();
    // Bold at the 11 points of labelTextFont(), so a label that becomes selected changes weight
    // but not point size. Bold glyphs can be wider, so leave room for the text to grow.
    static ui::Font selectedLabelTextFont();
    // Equal to labelTextFont() today but not tied to it. The toolbar menu label set takes its font
    // from here.
    static ui::Font regularLabelTextFont();
    // The font of labelTextAttributes() only; the selected and italic label sets ask for their own
    // fonts, so a new size here has to be repeated in those to keep the labels matched.
    static ui::Font labelTextFont();
    // Shared by both time-bar sets and by dropMenuSubTextAttributes(), so a change made for the
    // time bar also alters the secondary text of the drop menu.
    static ui::Font timebarFont();
    // At 10 points this is the smallest of the fixed fonts. None of the attribute sets below
    // carries it, so a caller that wants it asks for it directly and adds its own colour and kern.
    static ui::Font miniLabelTextFont();
    // The 12-point step between the 11-point labels and the 13-point headers.
    // windowFooterTextFont() returns this font, so changing it also changes the window footer.
    static ui::Font qv_MediumUIFont();
    // Has no size of its own but forwards to qv_MediumUIFont(). To give the footer a different
    // size, replace the forwarding and leave the medium font as it is.
    static ui::Font windowFooterTextFont();
    /// Helvetica Neue Italic is not a font of this system: the italic
    /// 11-point system font serves.
    static ui::Font italicizedLabelFont();

    /// The fixed text-attribute sets built on them; each call answers a new set.
    static QVTextAttributeSet headerTextAttributes();
    // Three keys: the 11-point label font, white at alpha 0.297 under the font-colour key, and a
    // kern of 0.4. It is dimmer than the header set, which uses alpha 0.746.
    static QVTextAttributeSet labelTextAttributes();
    // Differs from labelTextAttributes() in two ways: the font is bold, and the colour is the
    // system white in place of the translucent calibrated one. Kern and colour key stay the same.
    static QVTextAttributeSet selectedLabelTextAttributes();
    // Matches labelTextAttributes() in colour, colour key and kern; only the font differs. The
    // alpha of 0.297 is written out in both, so change them together to keep the two alike.
    static QVTextAttributeSet italicizedLabelTextAttributes();
    // Has the header's white at alpha 0.746, but records it under the foreground-colour key and
    // uses the regular 11-point font.
    static QVTextAttributeSet toolbarMenuRegularLabelTextAttributes();
    // Black text in the 12-point footer font with the label kern of 0.4. The set is not marked
    // mutable, unlike the time-bar set that shares its colour and kern.
    static QVTextAttributeSet windowFooterLabelTextAttributes();
    // Marked mutable, so a caller may set keys such as the colour. The change stays in the
    // caller's own set, since the next call builds a fresh one.
    static QVTextAttributeSet timebarDefaultTextAttributes();
    // Answers the same values as timebarDefaultTextAttributes(), so an edit to that set shows up
    // here as well.
    static QVTextAttributeSet timebarSelectedTextAttributes();
    // Holds just the font, which makes keyCount() 1. With no colour, kern or paragraph style
    // present, textAttributes() leaves those at the drawing defaults unless the caller has set
    // them first.
    static QVTextAttributeSet dropMenuMainTextAttributes();
    // Built like the main-text set, with one key and marked mutable, but in the regular 11-point
    // time-bar font in place of bold 13.
    static QVTextAttributeSet dropMenuSubTextAttributes();
    // Two keys, font and colour. There is no kern here, so the text is spaced by the drawing
    // default and not by the 0.4 of the label sets.
    static QVTextAttributeSet canvasHeaderRegularLabelTextAttributes();
    // The same font as the active canvas header with the disabled control text colour. Only the
    // colour changes between the two, so switching state does not move the text.
    static QVTextAttributeSet canvasHeaderInactiveRegularLabelTextAttributes();
    // Three keys: a font of the small system size, the selected control text colour, and a
    // paragraph style that aligns right and truncates the tail. It has no kern.
    static QVTextAttributeSet popUpLabelTextAttributesUsingForegroundColor();
    // Shares font and paragraph style with the active pop-up set and differs in colour alone, so a
    // label keeps its width and its cut-off point when it becomes inactive.
    static QVTextAttributeSet inactiveLabelTextAttributesUsingForegroundColor();

    /// Every colour operation by name, in the order of this class.
    static std::vector<std::pair<std::string, ui::Color (*)()>> allColors();
};
