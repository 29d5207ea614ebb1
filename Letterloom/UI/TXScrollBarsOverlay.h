#pragma once

#include <Letterloom/UI/TXParagraphOverlay.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>
#include <rasterine/GL.h>

#include <array>
#include <cstdint>
#include <vector>

class QVRenderState;

/// The scroll bar beside a paragraph, scroll or crawl text layer while it
/// is edited: where the visible window lies in the whole text. A drag of
/// the bar scrolls the text (under the object's write lock), a click on
/// the track beside it pages. Paragraph and crawl layers show a thin bar in
/// a trough drawn in three slices; scroll layers show a preview of the text
/// as greeked lines with the visible window framed.
class TXUI_EXPORT TXScrollBarsOverlay : public TXParagraphOverlay {
public:
    TXScrollBarsOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~TXScrollBarsOverlay() override;

    static constexpr std::int32_t kBeforePart = 0x10000000;
    static constexpr std::int32_t kAfterPart = 0x20000000;
    static constexpr std::int32_t kBarPart = 0x30000000;
    static constexpr std::int32_t kFirstArrowPart = 0x40000000;
    static constexpr std::int32_t kSecondArrowPart = 0x50000000;

    using Quad = std::array<KWVector2<double>, 4>;

    /// The pixel sizes (at one pixel per point) of the six slices the
    /// textured form is drawn with, from which its widths and end pieces
    /// follow; these are the sizes of the images the overlay ships.
    struct SliceSizes {
        double containerMiddleWidth = 14.0, barMiddleWidth = 8.0;
        double barTopHeight = 4.0, barBottomHeight = 4.0;
        double containerTopHeight = 4.0, containerBottomHeight = 4.0;
        /// Half the difference of the trough's and the bar's widths.
        double containerGap() const { return (containerMiddleWidth - barMiddleWidth) * 0.5; }
        double containerWidth() const { return containerMiddleWidth / 0.7; }
        double minimumBarHeight() const { return barTopHeight / 0.7 + 15.0 + barBottomHeight / 0.7; }
    };
    /// The sizes of the slices loaded (the defaults above for a slice that
    /// did not load).
    static SliceSizes loadedSliceSizes();

    /// What the bar's geometry is computed from.
    struct Inputs {
        KWRect<double> bounds;       ///< the paragraph bounds (y up)
        int layoutMethod = 1;        ///< 1 paragraph, 3 scroll, 4 crawl
        bool verticalText = false;
        double scaleFactor = 1.0;    ///< object units per view unit at the bar
        double scrollableHeight = 0; ///< the whole text along the scrolling axis
        double position = 0;         ///< the scroll position, 0 to 1
        double vertScale = 1.0;      ///< preview form: the scale along the track
        double horScale = 1.0;       ///< preview form: the scale across it
        double capHeight = 1.0;      ///< device pixels per view point
        SliceSizes slices;
    };
    /// The bar's geometry, or none (drawn == false) when the text fits, the
    /// box is empty or the track is too short.
    struct Geometry {
        bool drawn = false;
        bool horizontal = false;
        bool preview = false;
        double available = 0;  ///< L
        double track = 0;      ///< T
        double percent = 1;    ///< the visible fraction
        double freeSpace = 0;  ///< F
        double barLength = 0;
        double offset = 0;
        Quad container{}, bar{}, clickBar{}, scrollable{};
        /// The preview's part of a vertical container beyond the text's end.
        Quad nonScrollable{};
        /// The textured form's end pieces of the bar and of the container.
        Quad barCapTop{}, barCapBot{}, contCapTop{}, contCapBot{};
        /// The arrow buttons' areas: no extent (the buttons are 0 high), at
        /// the container's far end.
        Quad topButtonBG{}, botButtonBG{};
        /// The preview's inside of the window frame, and its side width.
        Quad scrollBarGap{};
        double insetDistance = 0;
        /// How far, in view units (y up), the whole bar is moved away from
        /// the text: the quads above are where it is drawn and picked once
        /// carried to the view and moved by this.
        KWVector2<double> nudge{0.0, 0.0};
    };
    static Geometry computeGeometry(const Inputs& in);

    /// The move of 9 view units away from the text: out of the box's right
    /// edge for a vertical bar, out of its bottom edge for a horizontal one,
    /// as the view shows the box (however the layer is turned; to the other
    /// side when the view mirrors it); none for a box with no extent there.
    /// pbView is the paragraph box's corners in view space: top left, top
    /// right, bottom right, bottom left of the box.
    static KWVector2<double> nudgeFor(const Quad& pbView, bool horizontal);

    /// The preview scales: (vertScale, horScale), both the smaller of the
    /// two and at most 5 / the tallest line. The box's width (its height for
    /// vertical text) is taken by magnitude; a box thinner than 1e-7 gives
    /// no preview (false).
    static bool barScale(double available, double scrollableHeight, double scaleFactor, double boxAcross,
                         double tallestLine, double& vertScale, double& horScale);

    /// The bar is horizontal for crawling horizontal text and for vertical
    /// paragraph or scroll text.
    static bool isHorizontal(int layoutMethod, bool verticalText)
    {
        return (!verticalText && layoutMethod == 4) || (verticalText && (layoutMethod == 1 || layoutMethod == 3));
    }

    void setText(TXTextLayout* layer) override;
    /// On while the layer's Show Scroll Bars switch is: turned off, the
    /// bar fades out and then neither draws nor can be hit.
    bool getOverlayIsOn() override;
    void draw() override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    std::string getCursorWithEvent(const ui::Event& e) override;
    bool enablePreview();

    /// The preview scales for the render state from the layer's box, its
    /// scrollable height and its tallest line (barScale); false, the
    /// scales left as they were, when there is no preview to scale.
    bool setBarScale(QVRenderState& state);
    double getVertScale() const { return vertScale; }
    double getHorScale() const { return horScale; }

    // --- The visible pass's steps (view space set up by draw) -----------------------------------

    /// The container: in the preview form and filled, its pit first; then
    /// its background.
    void drawContainer(Rasterine::GL& gl, bool drawScrollbar, bool asOutline, bool asTicker);
    /// The container's background: the preview's frame when outlined, the
    /// textured form's trough when filled.
    void drawContainerBG(Rasterine::GL& gl, bool asOutline, bool asTicker);
    /// The preview container's pit: the part of the track standing for the
    /// whole text.
    void drawContainerPit(Rasterine::GL& gl, bool asOutline, bool asTicker);
    /// The bar, in its hover colour while the pointer is over it: the
    /// preview's window frame, the textured form's thumb.
    void drawScrollBar(Rasterine::GL& gl, bool asOutline, bool asTicker);
    /// The preview's greeked lines: each laid-out line of the text as one
    /// grey stroke from its first glyph to its last, scaled into the
    /// container (under the layer's lock).
    void drawPreview(Rasterine::GL& gl, QVRenderState& state, const KWMatrix44Tmpl<double>& worldToView);
    /// The greeked lines' segments (x0, y0, x1, y1) in the layer's space,
    /// as drawPreview draws them (tests).
    std::vector<std::array<double, 4>> greekedLines(QVRenderState& state);

    double scrollBarPosition() const { return _scrollBarPosition; }
    double scrollBarFreeSpace() const { return _scrollBarFreeSpace; }
    const Geometry& geometry() const { return _geometry; }
    /// Recomputes the geometry from the layer as a draw does (tests).
    bool updateGeometry();

private:
    bool objectPoint(const ui::Event& e, double& x, double& y);

    double _startX = 0.0, _startY = 0.0;
    double _deltaX = 0.0, _deltaY = 0.0;
    bool _dragged = false;
    double _scrollBarPosition = 0.0;
    double _scrollBarPercent = 0.0;
    double _scrollBarFreeSpace = 0.0;
    double _startScrollBarPosition = 0.0;
    double _scaleFactor = 1.0;
    double horScale = 1.0, vertScale = 1.0;
    bool _draggingScrollBar = false;
    double _insetDistance = 0.0;
    /// The arrow buttons' height and the gap between them and the track,
    /// scaled (all 0: the bar has no arrow buttons).
    double _kScaledArrowButtonHeight = 0.0, _kDoubleScaledArrowButtonHeight = 0.0;
    double _kScaledButtonScrollContainerGap = 0.0;
    /// The last draw's quads (object space; the box's corners in view space):
    /// the container and the bar, the copies drawn and picked, the hit area,
    /// the preview's parts, the end pieces and the arrow buttons' areas.
    Quad _pbcorners{}, _nonScrollableCorners{}, _scrollableCorners{}, _corners{}, _barCorners{};
    Quad _barCapTopCorners{}, _barCapBotCorners{}, _contCapTopCorners{}, _contCapBotCorners{};
    Quad _scrollSpace{}, _scrollBar{}, _scrollBarGap{}, _clickBarCorners{};
    Quad _topButtonBGCorners{}, _botButtonBGCorners{};
    KWRect<double> _paragraphBounds{0, 0, -1, -1};
    Geometry _geometry;
};
