#pragma once

#include <Letterloom/UI/TXParagraphOverlay.h>

#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>
#include <rasterine/GL.h>
#include <ui/TextStyle.h>

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class RSDrawableTexture;
class TXTabStop;

namespace rt {
class RunLoopTimer;
}

/// The ruler along the paragraph box of the edited text layer (the top
/// edge; the right edge of vertical text) with numbered marks in the
/// layer's units and the tab stops of the current paragraph: a click adds
/// a left tab, a drag moves one (past 3 film units), a drag off the ruler
/// or outside the paragraph's extent deletes it, a double click cycles its
/// type, and the context menu creates, retypes and deletes tabs. Every
/// change is one undo step. The ruler fades with the layer's Show Rulers
/// switch.
class TXUI_EXPORT TXRulersOverlay : public TXParagraphOverlay {
public:
    TXRulersOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~TXRulersOverlay() override;

    /// Hit parts: the ruler body and tab stop i (0x20000000 + i).
    static constexpr std::int32_t kRulerPart = 0x10000000;
    static constexpr std::int32_t kTabPart = 0x20000000;
    /// The most number images kept (least recently used first out).
    static constexpr std::size_t kMaxNumberTextures = 256;
    /// Film units a press on a tab must move to become a drag.
    static constexpr double kDragThreshold = 3.0;

    void setText(TXTextLayout* layer) override;
    bool getOverlayIsOn() override;
    void draw() override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    /// The roving tip's text while a tab is dragged: its position on the
    /// ruler and that position's share of the paragraph's extent.
    static std::string dragTipText(double position, double percent);
    /// The viewer's cursor while a dragged tab is off the ruler.
    static constexpr const char* kDisappearingItemCursor = "disappearingItem";
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& e) override;
    std::string getCursorWithEvent(const ui::Event& e) override;
    /// The context menu's actions, by command name ("menuCreateLeftTab:" …).
    bool performCommand(const std::string& command);

    // --- Geometry (view space is pixels, y up) -------------------------------------------------

    /// The spacing of the numbered marks: 100 · 2^k layer units (k ≤ 6), the
    /// first whose projection spans more than 6 + 0.7 · textWidth view units.
    static double incrementFor(const KWMatrix44Tmpl<double>& objToView, const KWRect<double>& bounds, bool vertical,
                               double textWidth);
    /// 10 subdivisions when 0.7 × the increment's projection exceeds 25 × the
    /// backing scale, else 5.
    static int subdivisionsFor(const KWMatrix44Tmpl<double>& objToView, const KWRect<double>& bounds,
                               bool vertical, double increment, double backingScale);
    /// The positions along the ruler of its major marks (k · inc, k ≥ 1, up
    /// to length) and minor marks, only those within [from, to]: a ruler
    /// from a file millions of increments long draws what the view shows.
    static void markPositions(double length, double increment, int subdivisions, double from, double to,
                              std::vector<double>& major, std::vector<double>& minor);

    /// The tab being pressed, dragged or edited from the menu (−1: none).
    int selectedTabStop() const { return _selectedTabStop; }
    bool dragged() const { return _dragged; }
    bool deleteTabPending() const { return _deleteTab; }
    /// The number images made (for the cache's bound).
    std::size_t numberTextureCount() const { return _numberTextures.size(); }
    /// The image of a ruler number (made when missing, the least recently
    /// used dropped past kMaxNumberTextures); null without a drawing back-end.
    RSDrawableTexture* numberTexture(std::uint32_t value, double backingScale);
    /// The position along the ruler of an object-space point.
    double rulerPosition(double ox, double oy, const KWRect<double>& bounds) const;

    // --- The steps of a draw, in the order draw() takes them --------------------------------------

    /// Device pixels per view unit (1 without a known backing scale).
    double backingScale() const;
    /// Maps four points in place through m (z = 0) with the perspective
    /// division; a point on the camera plane becomes not a number.
    static void transformCorners(KWVector2<double>* corners, const KWMatrix44Tmpl<double>& m);
    /// The unit direction the ruler is moved off the box in the view: out
    /// of its top edge (its right edge for vertical text) along the strip's
    /// thickness, however the layer is turned or the view mirrors it; none
    /// for a box with no extent there. pb: the box's view-space corners, top
    /// left first, clockwise in the layer.
    static KWVector2<double> offsetFromBox(const KWVector2<double>* pb, bool vertical);
    /// The ruler strip's four view-space corners as one quad.
    void drawRulerBackground(Rasterine::GL& gl);
    /// The numbers and the major and minor marks, of the stretch of the
    /// ruler the view shows.
    void drawRulerNumbersAndMarks(Rasterine::GL& gl, const KWMatrix44Tmpl<double>& transform);
    /// One tab stop's image of a type index at pos on the ruler's base line
    /// (object space), or, deleted, at a view-space point at the fixed scale.
    void drawTab(Rasterine::GL& gl, int type, const KWVector2<double>& pos, bool deletedTab,
                 const KWMatrix44Tmpl<double>& transform);

    /// The image of the number i × 100, made and put first in the cache
    /// (the least recently used dropped past kMaxNumberTextures); null
    /// without a drawing back-end.
    RSDrawableTexture* createNumberTexture(unsigned i);
    /// The pixel size of the widest ruler number, "9999", in the ruler's font.
    KWVector2<double> _getMaxTextSize();
    /// The spacing of the numbered marks for the current box and font.
    double _getIncrementsForTransform(const KWMatrix44Tmpl<double>& transform);
    /// 10 or 5 subdivisions of an increment.
    int _getNumSubmarksForIncrement(double increment, const KWMatrix44Tmpl<double>& transform);
    /// The end of the ruler's base line nearer the camera (the second on a tie).
    KWVector2<double> _getReferencePointForScreenSpaceMeasurement(const KWMatrix44Tmpl<double>& transform);
    /// Drops the number images made at another backing scale and makes
    /// those of the numbers shown (multiples of 100 up to the ruler length).
    void _setupTexturesForIncrements(const std::vector<double>& shown, double rulerLength);
    /// The object-space corners of the number at a position along the ruler
    /// for an image of textureSize pixels: c3 at the ruler's outer edge, 3
    /// scaled units past the mark.
    void _setCorners(KWVector2<double>* corners, double markerPosition, const KWVector2<double>& textureSize);
    /// The fractions (along x, along y) of a number's quad that lie before
    /// the edge, each in [0, 1].
    static KWVector2<double> _clipPercentageForCorners(const KWVector2<double>* corners,
                                                       const KWVector2<double>& clipEdge);
    /// Draws a number image with its top left at the view-space corner 3.
    void _drawTexture(RSDrawableTexture& texture, const KWVector2<double>* at, const KWVector2<double>& clipAt,
                      Rasterine::GL& gl);
    /// A mark's view-space ends, rounded to the pixel grid: from its base on
    /// the ruler's base line outwards (up; right for vertical text).
    void _computeMarkTop(KWVector2<double>& markTop, KWVector2<double>& markBottom, double markPos,
                         double markHeight, const KWMatrix44Tmpl<double>& transform);
    /// Each coordinate to the nearest integer (halves up), plus offset.
    static KWVector2<double> _roundVector(const KWVector2<double>& v, double offset);

    /// The strip's and the box's corners of the last draw (view space).
    const KWVector2<double>* lastRulerCorners() const { return rulerCorners; }

private:
    void addToUndo();
    void endUndo();
    void startDragTimer();
    void stopDragTimer();
    /// The paragraph box and whether the layer is vertical.
    bool bounds(KWRect<double>& r, bool& vertical);
    bool objectPoint(const ui::Event& e, double& ox, double& oy, double& fx, double& fy);
    bool objToView(KWMatrix44Tmpl<double>& m);
    void postSelectionChange();

    /// The cursor over a tab stop and while one is dragged.
    std::string _tabCursor = "SpecialSelect";
    /// The ruler numbers' font and colour (black; 13 points at the backing
    /// scale).
    ui::TextAttributes _textAttribs;
    std::vector<TXTabStop*> _tabStops;
    int _selectedTabStop = -1;
    KWVector2<double> _movedTabStopPosition;
    double _startX = 0.0, _startY = 0.0;
    double _startFilmX = 0.0, _startFilmY = 0.0;
    double _deltaX = 0.0, _deltaY = 0.0;
    double _deltaFilmX = 0.0, _deltaFilmY = 0.0;
    double _clickX = 0.0;
    double _insertPos = 0.0;
    bool _dragged = false;
    bool _deleteTab = false;
    bool _insertTab = false;
    std::shared_ptr<rt::RunLoopTimer> _dragTimer;
    double _scaleFactor = 0.714;
    /// The ruler strip's and the paragraph box's corners (object space,
    /// then view space).
    KWVector2<double> rulerCorners[4];
    KWVector2<double> pbcorners[4];
    /// The box and direction of the draw in progress.
    KWRect<double> _drawBounds;
    bool _drawVertical = false;
    KWVector2<double> _maxTextSize{0.0, 0.0};
    double _maxTextSizeScale = 0.0;
    double _lastBackingScale = 0.0;
    struct NumberTexture {
        std::uint32_t value;
        std::unique_ptr<RSDrawableTexture> texture;
    };
    /// Most recently used first.
    std::list<NumberTexture> _numberTextures;
};
