/*
 * Draws a horizontal and a vertical ruler with ticks, numbers and guide marks beside the canvas
 * image, and lets the user drag guides. A draw first refreshes the sizes for the screen scale,
 * then asks for the image box, from which rulers, ticks and labels are placed. While selecting,
 * the same draw emits named rectangles in place of ticks and labels; the mouse handlers and the
 * cursor go by the picked part in _activePart. A drag lives in _drag from mouseDown to mouseUp.
 * The ruler thickness is one value shared by all rulers overlays.
 */
#include <Talvex/Viewer/QVRulersOverlay.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVGuide.h>
#include <Talvex/CompositorObject/QVGuideSet.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVHUDRovingTip.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/QVGridOverlay.h>

#include <Vantrix/VxCamera.h>

#include <handlewick/HKPoof.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWMatrix44Tmpl.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

using namespace QVRulerGeometry;

namespace {

constexpr unsigned kRulerGLLineSmooth = Rasterine::GLenums::kLineSmooth;
constexpr unsigned kRulerGLEnableBit = Rasterine::GLenums::kEnableBit;
constexpr unsigned kRulerGLLineBit = Rasterine::GLenums::kLineBit;
constexpr unsigned kRulerGLCurrentBit = Rasterine::GLenums::kCurrentBit;
constexpr unsigned kRulerGLColorBufferBit = Rasterine::GLenums::kColorBufferBit;
constexpr unsigned kRulerGLTextureBit = Rasterine::GLenums::kTextureBit;
constexpr unsigned kRulerGLOne = Rasterine::GLenums::kOne;

// Ruler thickness in view pixels, 16 times the backing scale, so 32 at scale 2. An overlay
// rewrites it when it sees its own scale change.
double gRulerSize = 16.0;

std::vector<QVRulersOverlay*>& liveRulers()
{
    // Allocated once and not deleted, so an overlay destroyed during program exit can still take
    // itself off the list.
    static auto* live = new std::vector<QVRulersOverlay*>; // main thread only
    return *live;
}

// The rulers' opaque sRGB greys come from the interface's colour category;
// each component is the same, so one stands for the colour.
float rulerGrey(const ui::Color& colour) { return static_cast<float>(colour.red); }

// A 5 × 7 pixel font of the label characters, rows top first, bit 4 the
// left column.
const std::array<std::uint8_t, 7>* rulerGlyph(char c)
{
    static const std::array<std::uint8_t, 7> digits[10] = {
        {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
        {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
        {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
        {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
        {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
    };
    static const std::array<std::uint8_t, 7> minus = {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00};
    if (c >= '0' && c <= '9')
        return &digits[c - '0'];
    if (c == '-')
        return &minus;
    // A character without a glyph is not drawn, but the text functions still advance past it,
    // which leaves a blank of one character's width.
    return nullptr;
}

// An RGBA buffer, row 0 at the bottom (as GL textures hold it).
struct QVRulerLabelImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    // Scales a component of 0 to 1 up to a byte, rounded: 0.5 gives 127.5 and so 128.
    std::uint8_t grey = static_cast<std::uint8_t>(std::lround(rulerGrey(ContextSpecificAdditions::qvRulerTextColor()) * 255));
    // Members are initialised in the order of their declaration, so width and height are ready
    // when pixels is sized from them. A size of 0 or less becomes 1, which leaves at least one
    // texel to upload.
    QVRulerLabelImage(int w, int h) : width(std::max(w, 1)), height(std::max(h, 1)), pixels(4u * width * height, 0) {}
    void set(int x, int y)
    {
        // Points outside the image are dropped, so text that starts before an edge or runs past it
        // is clipped here and the callers need no test of their own.
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        // Four bytes for each pixel, row after row: in an image 100 wide, (3, 2) starts at 4 * (2
        // * 100 + 3) = 812.
        std::uint8_t* p = &pixels[4u * (static_cast<std::size_t>(y) * width + x)];
        p[0] = p[1] = p[2] = grey;
        p[3] = 255;
    }
    void block(int x, int y, int k)
    {
        for (int dy = 0; dy < k; ++dy)
            for (int dx = 0; dx < k; ++dx)
                set(x + dx, y + dy);
    }
};

// Text left to right with its bottom edge at row y (pixel size k).
void drawRulerUpright(QVRulerLabelImage& image, const char* text, int x, int y, int k)
{
    // A character takes six font pixels, five of glyph and one of gap, so at k = 2 the text moves
    // on by 12 texels.
    for (const char* c = text; *c; ++c, x += 6 * k) {
        const std::array<std::uint8_t, 7>* g = rulerGlyph(*c);
        if (!g)
            continue;
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if ((*g)[row] & (0x10 >> col))
                    image.block(x + col * k, y + (6 - row) * k, k);
    }
}

// Text reading downwards from row yTop (characters turned a quarter turn
// clockwise), its glyphs' feet at column x.
void drawRulerDownwards(QVRulerLabelImage& image, const char* text, int x, int yTop, int k)
{
    int top = yTop;
    // The text runs down the image, so the position falls where the upright version's rises.
    for (const char* c = text; *c; ++c, top -= 6 * k) {
        const std::array<std::uint8_t, 7>* g = rulerGlyph(*c);
        if (!g)
            continue;
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if ((*g)[row] & (0x10 >> col))
                    image.block(x + (6 - row) * k, top - (col + 1) * k, k);
    }
}

// Makes a texture when given the name 0 and refills the given one otherwise. The caller has to
// store the returned name, or the next upload would make another texture.
unsigned uploadRulerLabels(unsigned texture, const QVRulerLabelImage& image)
{
    Rasterine::GL gl;
    if (!texture)
        gl.genTextures(1, &texture);
    gl.bindTexture(Rasterine::GLenums::kTexture2D, texture);
    // GL's default minifying filter expects mipmaps, and a texture without them would not be
    // drawn. Nearest suits labels that are drawn one texel to a pixel.
    gl.texParameteri(Rasterine::GLenums::kTexture2D, Rasterine::GLenums::kTextureMinFilter,
                     static_cast<int>(Rasterine::GLenums::kNearest));
    gl.texParameteri(Rasterine::GLenums::kTexture2D, Rasterine::GLenums::kTextureMagFilter,
                     static_cast<int>(Rasterine::GLenums::kNearest));
    gl.pixelStorei(Rasterine::GLenums::kUnpackAlignment, 1);
    gl.texImage2D(Rasterine::GLenums::kTexture2D, 0, static_cast<int>(Rasterine::GLenums::kRGBA8), image.width,
                  image.height, 0, Rasterine::GLenums::kRGBA, Rasterine::GLenums::kUnsignedByte, image.pixels.data());
    gl.bindTexture(Rasterine::GLenums::kTexture2D, 0);
    return texture;
}

void drawRulerTexture(unsigned texture, double x, double y, int w, int h)
{
    // The name is 0 until labels have been uploaded for the first time.
    if (!texture)
        return;
    Rasterine::GL gl;
    gl.pushAttrib(kRulerGLTextureBit | kRulerGLEnableBit | kRulerGLCurrentBit);
    gl.enable(Rasterine::GLenums::kTexture2D);
    gl.bindTexture(Rasterine::GLenums::kTexture2D, texture);
    // GL's default texture mode multiplies the texel by the current colour, so without white the
    // labels would take on the grey of the last tick.
    gl.color4f(1, 1, 1, 1);
    gl.begin(Rasterine::GLenums::kQuads);
    gl.texCoord2f(0, 0);
    gl.vertex2d(x, y);
    gl.texCoord2f(1, 0);
    gl.vertex2d(x + w, y);
    gl.texCoord2f(1, 1);
    gl.vertex2d(x + w, y + h);
    gl.texCoord2f(0, 1);
    gl.vertex2d(x, y + h);
    gl.end();
    gl.bindTexture(Rasterine::GLenums::kTexture2D, 0);
    gl.popAttrib();
}

void rulerRect(Rasterine::GL& gl, double xa, double ya, double xb, double yb)
{
    gl.begin(Rasterine::GLenums::kQuads);
    gl.vertex2d(xa, ya);
    gl.vertex2d(xb, ya);
    gl.vertex2d(xb, yb);
    gl.vertex2d(xa, yb);
    gl.end();
}

void rulerLine(Rasterine::GL& gl, double xa, double ya, double xb, double yb)
{
    gl.begin(Rasterine::GLenums::kLines);
    gl.vertex2d(xa, ya);
    gl.vertex2d(xb, yb);
    gl.end();
}

// A dashed line of one-pixel dashes one pixel apart (the stipple 0xAAAA).
void rulerDashed(Rasterine::GL& gl, double xa, double ya, double xb, double yb)
{
    const double length = std::hypot(xb - xa, yb - ya);
    // Written as a negated test so that a NaN length returns as well as 0, before the division.
    if (!(length > 0))
        return;
    const double ux = (xb - xa) / length, uy = (yb - ya) / length;
    gl.begin(Rasterine::GLenums::kLines);
    for (double d = 0; d < length; d += 2.0) {
        // The last dash is cut at the end of the line: a length of 4.5 gives dashes 0 to 1, 2 to 3
        // and 4 to 4.5.
        const double e = std::min(d + 1.0, length);
        gl.vertex2d(xa + ux * d, ya + uy * d);
        gl.vertex2d(xa + ux * e, ya + uy * e);
    }
    gl.end();
}

} // namespace

QVRulersOverlay::QVRulersOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                 QVChannelBase* channel)
    : QVOverlay(host, view, object, channel)
{
    _drawInFilmSpace = false;
    // The static lookups find an overlay through this list, so its destructor must take it off
    // again, or they would use a freed pointer.
    liveRulers().push_back(this);
}

QVRulersOverlay::~QVRulersOverlay()
{
    std::vector<QVRulersOverlay*>& live = liveRulers();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    QVHUDRovingTip::endTip(this);
    // Texture names can be deleted only while a GL context is current. GL ignores a 0 among the
    // names, so having one of the two textures is enough.
    if ((_horizontalTextTexture || _verticalTextTexture) && Rasterine::currentContext()) {
        Rasterine::GL gl;
        const unsigned names[2] = {_horizontalTextTexture, _verticalTextTexture};
        gl.deleteTextures(2, names);
    }
}

double QVRulersOverlay::rulerSize() { return gRulerSize; }

QVRulersOverlay* QVRulersOverlay::of(const QVGLViewer* viewer)
{
    // The viewer is asked for at each lookup rather than stored. If a viewer had several rulers
    // overlays, the one constructed first would answer.
    for (QVRulersOverlay* rulers : liveRulers())
        if (viewer && rulers->viewer() == viewer)
            return rulers;
    return nullptr;
}

Rect QVRulersOverlay::availableBoundsOf(QVGLViewer* viewer)
{
    if (!viewer)
        return {};
    if (QVRulersOverlay* rulers = of(viewer))
        return rulers->getAvailableViewBounds();
    // With no rulers overlay on the viewer nothing is taken off its pixel bounds, so callers need
    // not tell the two cases apart.
    const KWRect<double> b = viewer->getPixelBounds();
    return {b.x, b.y, b.width, b.height};
}

void QVRulersOverlay::poofAtEvent(HKHostDelegate* host, HKViewDelegate* view, const ui::Event& e)
{
    QVGLViewer* viewer = QVOverlaySupport::viewerOf(view);
    if (!host || !viewer)
        return;
    // The host answers GL pixels (y up); the puff takes the view's points.
    const KWVector2<float> p = host->viewCoords2DForEvent(&e);
    const double scale = viewer->backingScaleFactor() > 0 ? viewer->backingScaleFactor() : 1.0;
    const double height = viewer->getPixelBounds().height;
    // Divides by the scale and turns y over: at scale 2 in a view 600 pixels high, p = (100, 500)
    // becomes (50, 50).
    HKPoofAtViewLocation(p.x / scale, (height - p.y) / scale, viewer, true);
}

int QVRulersOverlay::getDrawingOrder() { return 200; }

QVGLViewer* QVRulersOverlay::viewer() const { return QVOverlaySupport::viewerOf(_viewDelegate); }

QVScene* QVRulersOverlay::scene() const
{
    QVGLViewer* v = viewer();
    return v ? v->getScene() : nullptr;
}

unsigned QVRulersOverlay::location() const
{
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    return prefs ? prefs->getRulerLocation() : 33u;
}

int QVRulersOverlay::layout() const
{
    QVGLViewer* v = viewer();
    QVCanvasModule* module = v ? v->canvasModule() : nullptr;
    // Layouts outside 2–7 (0 among them, what a project file may hold) show
    // the single view, as layout 1 does: no split-pane margins.
    const int l = module ? module->getSubViewLayout() : 1;
    return l >= 2 && l <= 7 ? l : 1;
}

void QVRulersOverlay::setRulerAndMarkSizes()
{
    QVGLViewer* v = viewer();
    const float s = static_cast<float>(v && v->backingScaleFactor() > 0 ? v->backingScaleFactor() : 1.0);
    // The sizes depend on the scale alone, so an unchanged scale leaves them, and the labels
    // already rendered, as they are.
    if (s == _lastScale)
        return;
    _lastScale = s;
    gRulerSize = 16.0 * s;
    _smallTickHeight = _largeTickHeight = 12.0 * s;
    _minimumTickDistance = _largeTickSkip = _fontHeight = 10.0 * s;
    // No location with a side bit set equals 0, so the next draw finds the side changed and
    // renders the labels at the new size even if the transform stayed the same.
    _previousSide = 0;
}

Rect QVRulersOverlay::getAvailableViewBounds()
{
    QVGLViewer* v = viewer();
    if (!v)
        return {};
    const KWRect<double> b = v->getPixelBounds();
    return availableViewBounds({b.x, b.y, b.width, b.height}, location(), layout(), gRulerSize);
}

// False means there is no usable box. With a viewer the corners are written in either case.
bool QVRulersOverlay::imageBoxX1(double& x1, double& y1, double& x2, double& y2)
{
    QVGLViewer* v = viewer();
    if (!v)
        return false;
    const KWRect<double> b = v->getPixelBounds();
    Box box;
    const bool ok = QVRulerGeometry::imageBox({b.x, b.y, b.width, b.height}, location(), layout(), gRulerSize, box);
    x1 = box.x1;
    y1 = box.y1;
    x2 = box.x2;
    y2 = box.y2;
    return ok;
}

void QVRulersOverlay::draw()
{
    // Comes first because the image box and everything placed from it depend on the ruler size and
    // scale set here.
    setRulerAndMarkSizes();
    QVGLViewer* v = viewer();
    if (!v || !QVOverlaySupport::overlaysShown(_viewDelegate))
        return;
    // The rulers are left out while the camera moves, which also spares a new rendering of the
    // labels for each step of the animation.
    if (const VxCamera* camera = v->getCamera(); camera && camera->isAnimating())
        return;
    double x1, y1, x2, y2;
    if (!imageBoxX1(x1, y1, x2, y2))
        return;
    KWMatrix44Tmpl<double> M;
    v->getFilmToViewTransform(M);
    // Maps a film point at z = 0, so the matrix's third column is not needed. The division by w
    // makes it right under perspective: 300 with w = 2 gives 150. A w of 0 is taken as 1 to avoid
    // dividing by zero.
    auto toView = [&M](double x, double y, double& vx, double& vy) {
        const double w = M(3, 0) * x + M(3, 1) * y + M(3, 3);
        const double d = w != 0 ? w : 1.0;
        vx = (M(0, 0) * x + M(0, 1) * y + M(0, 3)) / d;
        vy = (M(1, 0) * x + M(1, 1) * y + M(1, 3)) / d;
    };
    const double R = gRulerSize;
    const double s = _lastScale;
    const unsigned loc = location();
    const bool left = (loc & kLocationLeft) != 0;
    const bool bottom = (loc & kLocationBottom) != 0;
    // xi and yi are the edges next to the image, xo and yo the outer ones. With x1 = 32 and R = 16
    // a ruler on the left spans 16 to 32; one on the right spans x2 to x2 + 16. Which of the two
    // is smaller depends on the side, hence the min and max below.
    const double xi = left ? x1 : x2;
    const double xo = left ? x1 - R : x2 + R;
    const double yi = bottom ? y1 : y2;
    const double yo = bottom ? y1 - R : y2 + R;

    Rasterine::GL gl;
    // The attributes and the modelview matrix saved here are restored at the end of the function,
    // so an early return in between would leave the stacks unbalanced.
    gl.pushAttrib(kRulerGLEnableBit | kRulerGLLineBit | kRulerGLCurrentBit | kRulerGLColorBufferBit);
    gl.lineWidth(1.0f);
    gl.disable(kRulerGLLineSmooth);
    gl.enable(Rasterine::GLenums::kBlend);
    gl.blendFunc(Rasterine::GLenums::kSrcAlpha, Rasterine::GLenums::kOneMinusSrcAlpha);
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.pushMatrix();
    const float background = rulerGrey(ContextSpecificAdditions::qvCanvasRulersBackgroundColor());
    const float majorTick = rulerGrey(ContextSpecificAdditions::qvRulerMajorTickMark());
    const float minorTick = rulerGrey(ContextSpecificAdditions::qvRulerMinorTickMark());
    gl.color4f(background, background, background, 1.0f);
    // Each area is drawn under the name of its part, so a pick can tell the two rulers and the
    // corner apart. The name goes back to 0 afterwards, so that later drawing does not count as
    // the corner.
    loadName(kPartHorizontalRuler);
    rulerRect(gl, x1, std::min(yi, yo), x2, std::max(yi, yo));
    loadName(kPartVerticalRuler);
    rulerRect(gl, std::min(xo, xi), y1, std::max(xo, xi), y2);
    loadName(kPartCorner);
    rulerRect(gl, std::min(xo, xi), std::min(yo, yi), std::max(xo, xi), std::max(yo, yi));
    loadName(0);

    // A pick needs just the named areas. Skipping this block also leaves the stored ticks and
    // label textures as the last visible draw made them.
    if (!HKIsSelecting()) {
        gl.color4f(majorTick, majorTick, majorTick, 1.0f);
        gl.lineWidth(static_cast<float>(s));
        const double ys = bottom ? yi - 1 : yi;
        rulerLine(gl, xo, ys, xi, ys);
        const double vx = left ? xi - 1 : xi;
        rulerLine(gl, vx, yo, vx, yo + (bottom ? (R - 1) : -(R - 1)));

        // Horizontal ticks.
        double ox, oy, ux, uy;
        // The images of film 0 and film 1 give the length of one film unit in view pixels, from
        // which the tick steps are chosen: with a plain scaling by 2, ux - ox is 2.
        toView(0, 0, ox, oy);
        toView(1, 1, ux, uy);
        const KWVector2<float> startPoint = v->viewToFilmCoords(static_cast<float>(x1), 0.0f);
        const Steps hs = computeSkip(ux - ox, s);
        // Ticks are spaced evenly in film units and mapped one by one with the other coordinate
        // held at this value, so under perspective their view distances may differ.
        const double filmY = startPoint.y;
        auto viewX = [&](double t) {
            double a, b;
            toView(t, filmY, a, b);
            return a;
        };
        _hTicks = marksAlong(firstTickAfter(startPoint.x, hs.minor), hs.minor, x1, x2, viewX);
        gl.begin(Rasterine::GLenums::kLines);
        for (const Mark& m : _hTicks) {
            const float c = isMajorTick(m.film, hs.major) ? majorTick : minorTick;
            gl.color4f(c, c, c, 1.0f);
            // Major and minor ticks are equally long and differ in colour alone. At scale 1 a tick
            // runs from 2 to 14 pixels off the inner edge of the 16-pixel ruler.
            const double from = bottom ? yi - 2 * s : yi + 2 * s;
            const double to = bottom ? yi - 14 * s : yi + 14 * s;
            gl.vertex2d(m.view, from);
            gl.vertex2d(m.view, to);
        }
        gl.end();

        // Vertical ticks.
        const KWVector2<float> vStart = v->viewToFilmCoords(0.0f, static_cast<float>(y1));
        const Steps vs = computeSkip(uy - oy, s);
        const double filmX = vStart.x;
        auto viewY = [&](double t) {
            double a, b;
            toView(filmX, t, a, b);
            return b;
        };
        _vTicks = marksAlong(firstTickAfter(vStart.y, vs.minor), vs.minor, y1, y2, viewY);
        gl.begin(Rasterine::GLenums::kLines);
        for (const Mark& m : _vTicks) {
            const float c = isMajorTick(m.film, vs.major) ? majorTick : minorTick;
            gl.color4f(c, c, c, 1.0f);
            const double from = left ? xi - 2 * s : xi + 2 * s;
            const double to = left ? xi - R + 2 * s : xi + R - 2 * s;
            gl.vertex2d(from, m.view);
            gl.vertex2d(to, m.view);
        }
        gl.end();

        // Labels, rendered again only when the side or the transform changed.
        bool changed = static_cast<int>(loc) != _previousSide;
        for (int i = 0; i < 16 && !changed; ++i)
            changed = std::fabs(M.data()[i] - _previousTransformation[i]) >= 1e-7;
        if (changed) {
            _previousSide = static_cast<int>(loc);
            std::copy(M.data(), M.data() + 16, _previousTransformation);
            ++_labelRenderCount;
            // The font grows by whole pixels and has a size of at least 1: a scale of 1.5 gives 2.
            const int k = std::max(1, static_cast<int>(std::lround(s)));
            char text[64];
            // Horizontal labels.
            QVRulerLabelImage h(static_cast<int>(std::ceil(x2 - x1) * s), static_cast<int>(16 * s));
            // A number is drawn to the right of its tick, so one whose tick lies before the edge
            // can still reach into view. Labels therefore start two major steps early, at 50 for a
            // first tick at 150 and a step of 50; the image clips what falls outside.
            for (const Mark& m : marksAlong(firstTickAfter(startPoint.x, hs.major) - 2 * hs.major, hs.major, x1, x2,
                                            viewX, true)) {
                std::snprintf(text, sizeof text, "%.0f", m.film);
                // The texture starts at x1, so the tick's rounded position is taken relative to
                // it, plus 5 for a gap: m.view = 140.2 and x1 = 32 give column 113.
                drawRulerUpright(h, text, static_cast<int>(std::floor(m.view + 0.5 + 1e-7) - x1 + 5), 3 * k, k);
            }
            // Taken from the image and not from the requested size, which the constructor may have
            // raised to 1.
            _hTexWidth = h.width;
            _hTexHeight = h.height;
            _horizontalTextTexture = uploadRulerLabels(_horizontalTextTexture, h);
            // Vertical labels, reading downwards from each tick.
            QVRulerLabelImage vt(static_cast<int>(16 * s), static_cast<int>(std::ceil(y2 - y1)));
            for (const Mark& m : marksAlong(firstTickAfter(vStart.y, vs.major) - 2 * vs.major, vs.major, y1, y2,
                                            viewY, true)) {
                std::snprintf(text, sizeof text, "%.0f", m.film);
                // Starts the text 3 * k below its tick: m.view = 200, y1 = 16 and k = 1 give row
                // 181.
                drawRulerDownwards(vt, text, 3 * k, static_cast<int>(std::floor(m.view + 0.5 + 1e-7) - y1) - 3 * k, k);
            }
            _vTexWidth = vt.width;
            _vTexHeight = vt.height;
            _verticalTextTexture = uploadRulerLabels(_verticalTextTexture, vt);
        }
        // Runs in every visible draw; an unchanged view just draws the stored textures again.
        drawLabels(x1, y1, y2, xi, xo, yi, yo, !bottom, left, s);
        gl.lineWidth(1.0f);
    }

    // Guide marks.
    QVScene* sc = scene();
    // Guide marks are drawn for the screen and for a pick alike, so this part stands outside the
    // test above.
    if (sc && !sc->getGuides().empty()) {
        QVPreferenceManager* prefs = QVPreferenceManager::Instance();
        // Yellow, used when the preferences hold no guide colour.
        float r = 1, g = 1, b = 0, a = 1;
        if (std::shared_ptr<const KWColor> color = prefs->getGuidesColor())
            color->getRGBA(KWColorSpaceCache::sRGB(), r, g, b, a);
        gl.pushAttrib(kRulerGLLineBit | kRulerGLEnableBit | kRulerGLCurrentBit);
        gl.enable(Rasterine::GLenums::kBlend);
        // The attribute group saved just above does not cover the blend function; the outer
        // popAttrib at the end restores it.
        gl.blendFunc(kRulerGLOne, Rasterine::GLenums::kOneMinusSrcAlpha);
        gl.lineWidth(HKGetBackingScaleFactor());
        gl.color4f(r, g, b, a);
        const bool selecting = HKIsSelecting();
        int i = 1;
        for (const QVGuide& guide : sc->getGuides()) {
            // Counts from 1 and moves on even for a guide that is skipped, so a name matches the
            // guide's place in the list.
            const int index = i++;
            // On screen a guide at 49.6 is marked at 50, while the pick area is placed from the
            // exact location.
            const double rounded = std::floor(static_cast<double>(guide.location) + 0.5 + 1e-7);
            if (!guide.vertical) {
                double gx, vy;
                toView(0, selecting ? guide.location : rounded, gx, vy);
                if (selecting) {
                    const unsigned name = guideMarkName(index, true);
                    // Without a name the guide gets no pick area, though the visible draw still
                    // shows its mark.
                    if (!name)
                        continue;
                    // The pick area is 11 by 9 pixels, larger than the thin dash and so easier to
                    // hit. On the left, x1 = 32 and vy = 100 give 19 to 30 across and 95 to 104
                    // up.
                    const double xs = left ? x1 - 13 : x2 + 3;
                    const double ys = std::floor(vy - 5 + 1e-7);
                    loadName(name);
                    rulerRect(gl, xs, ys, xs + 11, ys + 9);
                } else {
                    const double from = left ? x1 - R : x2;
                    rulerDashed(gl, from, vy, from + R, vy);
                }
            } else {
                double vx, gy;
                toView(selecting ? guide.location : rounded, 0, vx, gy);
                if (selecting) {
                    const unsigned name = guideMarkName(index, false);
                    if (!name)
                        continue;
                    // Puts the area around the guide's x: vx = 100 gives 95 to 106.
                    const double xs = std::floor(vx - 4.5 + 1e-7);
                    const double ys = bottom ? y1 - 11 : y2 + 3;
                    loadName(name);
                    rulerRect(gl, xs, ys, xs + 11, ys + 9);
                } else {
                    const double from = bottom ? y1 - R : y2;
                    rulerDashed(gl, vx, from, vx, from + R);
                }
            }
        }
        loadName(0);
        gl.popAttrib();
    }
    gl.popMatrix();
    gl.popAttrib();
}

void QVRulersOverlay::drawLabels(double x1, double y1, double, double xi, double, double yi, double yo, bool top,
                                 bool left, double s)
{
    // The texture's lower edge goes 2 * s above the ruler's lower edge, which is the inner edge yi
    // for a ruler at the top and the outer edge yo for one at the bottom.
    drawRulerTexture(_horizontalTextTexture, x1, top ? yi + 2 * s : yo + 2 * s, _hTexWidth, _hTexHeight);
    // The ruler's left edge: on the left side one ruler width out from the image, on the right the
    // inner edge itself.
    const double vx = left ? xi - gRulerSize : xi;
    drawRulerTexture(_verticalTextTexture, vx, y1, _vTexWidth, _vTexHeight);
}

// Takes two opposite corners of the image box to film space, where the drag also gets the pointer,
// so the two can be compared directly.
bool QVRulersOverlay::filmBox(double boxMin[2], double boxMax[2])
{
    QVGLViewer* v = viewer();
    double x1, y1, x2, y2;
    const bool ok = imageBoxX1(x1, y1, x2, y2);
    if (!v)
        return false;
    const KWVector2<float> A = v->viewToFilmCoords(static_cast<float>(x1), static_cast<float>(y1));
    const KWVector2<float> B = v->viewToFilmCoords(static_cast<float>(x2), static_cast<float>(y2));
    boxMin[0] = A.x;
    boxMin[1] = A.y;
    boxMax[0] = B.x;
    boxMax[1] = B.y;
    return ok;
}

void QVRulersOverlay::mouseDown(const ui::Event& e)
{
    QVScene* sc = scene();
    // A press refused here makes no drag, and without one mouseDragged and mouseUp return at once.
    if (!QVOverlaySupport::overlaysShown(_viewDelegate) || !sc || !_delegate)
        return;
    const KWVector2<float> p = _delegate->filmCoords2DForEvent(&e);
    _drag = std::make_unique<QVRulerGuideDrag>(sc->getGuides());
    // The lock is read at the press and passed on once; the later events of the drag do not read
    // it again.
    const bool locked = (sc->getFlags() & QVScene::kFlagGuidesLocked) != 0;
    _drag->begin(static_cast<unsigned>(_activePart), p.x, p.y, locked);
    updateTip();
    if (QVGLViewer* v = viewer())
        v->postRedisplay();
}

void QVRulersOverlay::mouseDragged(const ui::Event& e)
{
    if (!_drag || !_delegate)
        return;
    const KWVector2<float> p = _delegate->filmCoords2DForEvent(&e);
    double boxMin[2], boxMax[2];
    // Worked out anew for each move, so a view that scrolls or zooms during the drag is judged by
    // its present edges. hasBox tells the drag whether the corners can be used.
    const bool hasBox = filmBox(boxMin, boxMax);
    _drag->drag(p.x, p.y, boxMin, boxMax, hasBox);
    updateTip();
    if (QVGLViewer* v = viewer())
        v->postRedisplay();
}

void QVRulersOverlay::mouseUp(const ui::Event& e)
{
    if (!_drag || !_delegate)
        return;
    const KWVector2<float> p = _delegate->filmCoords2DForEvent(&e);
    double boxMin[2], boxMax[2];
    filmBox(boxMin, boxMax);
    if (_drag->finish(p.x, p.y, boxMin, boxMax))
        poofAtEvent(_delegate, _viewDelegate, e);
    // Has to wait until finish has given its answer. With the drag gone, further drag events are
    // ignored until the next press.
    _drag.reset();
    _tipText.clear();
    _tipPlacement = 0;
    QVHUDRovingTip::endTip(this);
    if (QVGLViewer* v = viewer())
        v->postRedisplay();
}

std::string QVRulersOverlay::getCursorWithEvent(const ui::Event&)
{
    if (!QVOverlaySupport::overlaysShown(_viewDelegate))
        return {};
    QVScene* sc = scene();
    const bool locked = sc && (sc->getFlags() & QVScene::kFlagGuidesLocked) != 0;
    // The lock takes the cursor away for codes 3 and 4 alone; codes 0 to 2 keep theirs while the
    // guides are locked.
    switch (partCode(static_cast<unsigned>(_activePart))) {
    case 0:
        return _verticalCursor;
    case 1:
        return _horizontalCursor;
    case 2:
        return _bothCursor;
    case 3:
        return locked ? std::string() : _verticalCursor;
    case 4:
        return locked ? std::string() : _horizontalCursor;
    default:
        return {};
    }
}

void QVRulersOverlay::updateTip()
{
    // There is nothing to show without a drag, before a guide moves, or when both coordinates are
    // undisplayed. Text and placement are cleared with the tip, so they do not go on describing
    // one that has ended.
    if (!_drag || !_drag->moving() || (_drag->undisplayed()[0] && _drag->undisplayed()[1])) {
        _tipText.clear();
        _tipPlacement = 0;
        QVHUDRovingTip::endTip(this);
        return;
    }
    _tipPlacement = QVRulerGeometry::tipPlacement(partCode(_drag->moving()), location());
    _tipText = QVRulerGeometry::tipText(_drag->location(), _drag->undisplayed());
    // A tip of another owner counts as none, so this overlay starts its own. Once it owns the tip,
    // further moves just replace the text.
    if (!QVHUDRovingTip::isTipUp() || QVHUDRovingTip::owner() != this)
        QVHUDRovingTip::startTip(static_cast<int>(_tipPlacement), this);
    QVHUDRovingTip::updateTip(_tipText);
}

QV_REGISTER_CANVAS_CLASS(QVRulersOverlay);
