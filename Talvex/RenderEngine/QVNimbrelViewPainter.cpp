/*
 * Draws a viewer's current frame by building a fresh node graph and rendering it into a GL
 * texture. The frame, a texture or else a bitmap, is brought to the working colour space, placed
 * in view pixels, passed through the view mode, laid on the canvas, clipped to the gamut,
 * converted to the window's colour space and dithered. getTransform supplies the placement, and
 * wholePixelShift decides whether a plain offset can stand in for resampling. draw calls
 * buildGraph, clears to the canvas colour when there is no graph, and otherwise keeps the output
 * texture and its handle until the next draw.
 */
#include <Talvex/RenderEngine/QVNimbrelViewPainter.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/addNimbrelViewMode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVAddGamutClip.h>
#include <Talvex/RenderEngine/QVNbCanvas.h>
#include <Talvex/RenderEngine/QVViewPainterViewer.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <Vantrix/VxCamera.h>
#include <Vantrix/VxNimbrel.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWColorGamut.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWRenderModel.h>
#include <kernwell/KWWorkingColor.h>

#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/core/NBOptions.h>
#include <nimbrel/fx/Effectry.h>
#include <nimbrel/fx/HFatPixel.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBColorConform.h>
#include <nimbrel/nodes/NBEquirectProject.h>
#include <nimbrel/region/NBTransform.h>

#include <pictora/RSNimbrel.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/RSTexture.h>

#include <cmath>
#include <optional>
#include <rasterine/GLConstants.h>

namespace {

// Matrix entries this close to the wanted value count as equal to it, which absorbs the rounding
// left by the inverse and the product in getTransform.
constexpr double kWholePixelTolerance = 0.0000001;
constexpr unsigned kGLColorBufferBit = Rasterine::GLenums::kColorBufferBit;
constexpr unsigned kGLBlend = Rasterine::GLenums::kBlend;

/// A colour of the interface (sRGB) in the working space.
KWWorkingColor interfaceColor(const ui::Color& c, const KWColorSpaceHandle& space)
{
    return KWWorkingColor(KWColor(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                                  static_cast<float>(c.alpha), KWColorSpaceCache::sRGB()),
                          space);
}

} // namespace

QVViewPainterViewer::~QVViewPainterViewer() = default;

QVNimbrelViewPainter::QVNimbrelViewPainter(QVViewPainterViewer* viewer)
    : _viewer(viewer), _renderer(NBMakeRef<NBGLRenderer>())
{
    _renderer->SetOption(kNBOptionSoftwareMode, 1);
}

QVNimbrelViewPainter::~QVNimbrelViewPainter() = default;

// Multiplies the quaternions with a on the left and returns the rotation as three rows of three.
// Scaling by 2 / n makes normalising unnecessary: a product with w = 1 and z = 1 has n = 2 and s =
// 1, so the first row is 0, -1, 0, a quarter turn about z. A zero product gives s = 0 and so the
// identity.
std::array<float, 9> QVNimbrelViewPainter::headsetRotation(const KWQuat<double>& a, const KWQuat<double>& b)
{
    const KWQuat<double> q = a * b;
    const double n = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
    const double s = n > 0.0 ? 2.0 / n : 0.0;
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    const double m[9] = {1 - s * (y * y + z * z), s * (x * y - w * z),     s * (x * z + w * y),
                         s * (x * y + w * z),     1 - s * (x * x + z * z), s * (y * z - w * x),
                         s * (x * z - w * y),     s * (y * z + w * x),     1 - s * (x * x + y * y)};
    std::array<float, 9> out{};
    for (int i = 0; i < 9; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<float>(m[i]);
    return out;
}

KWMatrix44Tmpl<double> QVNimbrelViewPainter::getTransform() const
{
    const KWRect<int> roi = _viewer->roi();
    const KWMatrix44Tmpl<double> pixel = _viewer->renderPixelTransform();
    KWMatrix44Tmpl<double> view;
    _viewer->getImageToViewTransform(view);
    KWMatrix44Tmpl<double> inverse;
    // A pixel transform that can't be inverted is replaced by a default-constructed matrix, so
    // drawing goes on.
    if (!inverse.invert(pixel, 0.0))
        inverse = KWMatrix44Tmpl<double>();
    // The right-hand factor acts first: it undoes the scale and offset the frame was rendered
    // with, then the view transform is applied. A frame rendered at half scale for a view at half
    // scale comes out at scale 1, the case wholePixelShift looks for.
    KWMatrix44Tmpl<double> r = view * inverse;

    // When an axis is neither scaled nor sheared, its offset is rounded to a whole pixel, so 12.4
    // becomes 12 and the frame's pixels line up with the view's. The x test also accepts a
    // mirrored axis. Scaled views keep their fractional offsets.
    if (std::fabs(std::fabs(r(0, 0)) - r(3, 3)) < kWholePixelTolerance && std::fabs(r(0, 1)) < kWholePixelTolerance)
        r(0, 3) = std::nearbyint(r(0, 3));
    if (std::fabs(r(1, 0)) < kWholePixelTolerance && std::fabs(r(1, 1) - r(3, 3)) < kWholePixelTolerance)
        r(1, 3) = std::nearbyint(r(1, 3));

    // A texture stored upside down (negative height in its coordinates) is
    // flipped about its own rows first: y becomes n − y.
    if (const std::shared_ptr<RSTexture> texture = _viewer->getRenderTexture()) {
        float coords[4] = {0, 0, 0, 0};
        texture->getTexCoords(coords);
        if (coords[3] < 0.0f) {
            // With roi.y = 10 and a height of 100, n is 120, so row 10 goes to 110 and row 110 to
            // 10. The offset has to be added while column 1 still has its old sign; negating first
            // would move the frame the wrong way.
            const double n = 2.0 * roi.y + roi.height;
            if (n != 0.0)
                for (int row = 0; row < 4; ++row)
                    r(row, 3) += n * r(row, 1);
            for (int row = 0; row < 4; ++row)
                r(row, 1) = -r(row, 1);
        }
    }
    return r;
}

// Answers the offset when the x and y part of the matrix is a pure translation, and nothing
// otherwise. A flipped texture has -1 at (1, 1) and so takes the resampling path. An entry that is
// not a number fails the comparisons and gives nothing as well.
std::optional<KWVector2<int>> QVNimbrelViewPainter::wholePixelShift(const KWMatrix44Tmpl<double>& m)
{
    const auto is = [](double value, double wanted) { return std::fabs(value - wanted) < kWholePixelTolerance; };
    if (!is(m(0, 0), 1.0) || !is(m(1, 1), 1.0) || !is(m(0, 1), 0.0) || !is(m(1, 0), 0.0) || !is(m(3, 0), 0.0) ||
        !is(m(3, 1), 0.0) || !is(m(3, 3), 1.0))
        return std::nullopt;
    // An offset of 30.4 is refused here, but getTransform has already rounded such offsets at
    // scale 1. The limit of 1.0e9 keeps the casts below within the range of a 32-bit int.
    const double x = std::nearbyint(m(0, 3)), y = std::nearbyint(m(1, 3));
    if (!is(m(0, 3), x) || !is(m(1, 3), y) || std::fabs(x) > 1.0e9 || std::fabs(y) > 1.0e9)
        return std::nullopt;
    return KWVector2<int>{static_cast<int>(x), static_cast<int>(y)};
}

// Answers an empty reference when there is no frame, scene or viewer state, which draw takes as
// the signal to clear. A texture is preferred, and the bitmap is asked for only without one.
NBRef<NBNode> QVNimbrelViewPainter::buildGraph() const
{
    const std::shared_ptr<RSTexture> texture = _viewer->getRenderTexture();
    const std::shared_ptr<KWBitmap> bitmap = texture ? nullptr : _viewer->getRenderBitmap();
    if (!texture && !bitmap)
        return {};
    QVDocument* document = _viewer->getDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    const QVViewerState* state = _viewer->getViewerState();
    if (!scene || !state)
        return {};
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    const KWColorSpaceHandle working = scene->getWorkingColorSpace();
    const KWColorSpaceHandle display = _viewer->windowColorSpace();
    const KWRect<int> roi = _viewer->roi();
    const KWRect<double> bounds = _viewer->getPixelBounds();
    const KWRect<int> pixelBounds(static_cast<int>(bounds.x), static_cast<int>(bounds.y),
                                  static_cast<int>(bounds.width), static_cast<int>(bounds.height));

    // The frame to the view's pixels. A frame rendered at the view's own
    // scale (the canvas's requests, and so its RAM preview) lands on whole
    // pixels: the frame is placed where it goes, and the resampling pass, a
    // copy then, is left out (it took about a third of the painter's time
    // on a software rasterizer while playing).
    const KWMatrix44Tmpl<double> placement = getTransform();
    // The headset mirror never takes the shortcut: its projection has to read the frame at its own
    // position, and the transform is applied to the projected picture afterwards.
    const std::optional<KWVector2<int>> shift = state->getMirrorHMD() ? std::nullopt : wholePixelShift(placement);

    NBRef<NBNode> node;
    // With expose enabled no frame node is made and node stays empty; the test on node further
    // down then still builds the placement step, and the canvas is drawn around it.
    if (!_viewer->isExposeEnabled()) {
        // A whole-pixel shift is added straight to the frame's corner: a roi at (100, 50) with a
        // shift of (20, -10) puts the frame at (120, 40).
        const KWVector2<int> origin{roi.x + (shift ? shift->x : 0), roi.y + (shift ? shift->y : 0)};
        KWColorSpaceHandle frameSpace = working;
        if (texture) {
            node = RSNimbrel::createTextureNode(texture->getHandle(), _renderer.get(), origin, true);
        } else {
            node = RSNimbrel::createBitmapNode(bitmap, origin, true);
            // A bitmap may carry its own colour space, which then replaces the working space as
            // the source of the conversion; a texture is taken to be in the working space.
            if (bitmap->getColorSpace())
                frameSpace = bitmap->getColorSpace();
        }
        if (node)
            node = VxNimbrel::createColorConformNode(node, frameSpace, true, working, true);
    }

    if (state->getMirrorHMD()) {
        NBEquirectProjectParams p;
        const std::array<float, 9> rotation =
            headsetRotation(_viewer->getHMDDefaultRotation(), _viewer->getCurrentHMDRotation());
        for (int i = 0; i < 9; ++i)
            p.rotation[i] = rotation[static_cast<std::size_t>(i)];
        // Without a camera the headset mirror looks through 90 degrees, as
        // the 360 source does.
        const VxCamera* camera = _viewer->getCamera();
        p.angles[0] = camera ? static_cast<float>(camera->getAngleOfView()) : 90.0f;
        p.angles[1] = 45.0f;
        p.flipY = false;
        const int w = texture ? texture->getWidth() : bitmap->getWidth();
        const int h = texture ? texture->getHeight() : bitmap->getHeight();
        p.texWidth = p.width = w;
        p.texHeight = p.height = h;
        p.wrap = false;
        const float groups[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
        for (int g = 0; g < 4; ++g)
            for (int i = 0; i < 4; ++i)
                p.groups[g][i] = groups[g][i];
        NBRef<NBNode> project(new NBEquirectProject(p));
        project->SetInput(0, node);
        node = project;
    }

    // Resampling is needed unless the origin above already contains the shift; applying both would
    // move the frame twice.
    if (!shift || !node) {
        const KWMatrix44Tmpl<double>& m = placement;
        // Filled column by column, so the x offset m(0, 3) lands in columns[12] and the y offset
        // m(1, 3) in columns[13].
        double columns[16];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                columns[4 * c + r] = m(r, c);
        NBTransform t;
        t.LoadMatrixd(columns);
        NBRef<NBNode> place(new HFatPixel(t, false));
        place->SetInput(0, node);
        node = place;
    }

    const int viewMode = static_cast<int>(state->getViewMode());
    const KWColorGamutValue gamut = scene->getSanitizedViewGamut();
    node = addNimbrelViewMode(node, viewMode, gamut, working);

    const QVSceneSettings& settings = scene->getSettings();
    KWWorkingColor background = settings.backgroundMode > 0 ? KWWorkingColor(0, 0, 0, 0, working)
                                                            : KWWorkingColor(settings.backgroundColor, working);
    // Laying the background over opaque black makes it solid. The transparent colour chosen for a
    // backgroundMode above 0 therefore becomes black, and a half-transparent white becomes a mid
    // grey in the working space.
    background = background.over(KWWorkingColor(0, 0, 0, 1, working));
    if (viewMode == kQVViewModeOverlay)
        background = interfaceColor(ContextSpecificAdditions::qvGLViewerAlphaOverlayColor(), working);

    NBRef<QVNbCanvas> canvas = NBMakeRef<QVNbCanvas>();
    canvas->SetInput(0, node);
    // Equal colours in parameters 0 and 1 give a plain background, while the checker mode sets
    // white and a light grey. In other view modes neither parameter is touched.
    if (viewMode == kQVViewModeNormal || viewMode == kQVViewModeOverlay) {
        float r = 0, g = 0, b = 0;
        background.getRGB(r, g, b);
        canvas->SetParameter(0, r, g, b, 1.0f);
        canvas->SetParameter(1, r, g, b, 1.0f);
    } else if (viewMode == kQVViewModeChecker) {
        const KWColorSpaceHandle checkerSpace = KWColorSpaceCache::getCGColorSpaceByID(3);
        float r = 0, g = 0, b = 0;
        KWWorkingColor(KWColor(1, 1, 1, 1, checkerSpace), working).getRGB(r, g, b);
        canvas->SetParameter(0, r, g, b, 1.0f);
        KWWorkingColor(KWColor(0.75f, 0.75f, 0.75f, 1, checkerSpace), working).getRGB(r, g, b);
        canvas->SetParameter(1, r, g, b, 1.0f);
    }
    const VxCamera* camera = _viewer->getCamera();
    canvas->SetParameter(5, camera ? static_cast<float>(camera->getCropFraction()) : 0.0f, 0, 0, 0);
    {
        float r = 0, g = 0, b = 0;
        interfaceColor(ContextSpecificAdditions::qvCanvasBackgroundColor(), working).getRGB(r, g, b);
        canvas->SetParameter(2, r, g, b, preferences ? preferences->getFullViewOpacity() : 1.0f);
    }
    // Without a preference manager the checker size falls back to 16, as the opacity above falls
    // back to 1.
    canvas->SetParameter(3, static_cast<float>(preferences ? preferences->getCheckerSize() : 16u), 0, 0, 0);
    const KWRect<double> gate = _viewer->getViewGate();
    canvas->SetBound(KWRect<int>(static_cast<int>(gate.x), static_cast<int>(gate.y), static_cast<int>(gate.width),
                                 static_cast<int>(gate.height)));
    canvas->SetRect(pixelBounds);
    canvas->SetParameter(6, _viewer->fullView() ? 1.0f : 0.0f, 0, 0, 0);
    node = canvas;

    // The clip is given the working space, so it has to come before the conversion to the window's
    // colour space.
    node = QVAddGamutClip(node, working, KWGetGamutColorSpace(gamut));

    NBRef<NBColorConform> conform = NBMakeRef<NBColorConform>();
    // If the window has no colour space, or the conversion can't be set up, this step is left out
    // and the working-space values go on to the dither as they are.
    if (display && conform->SetConversion(working, display)) {
        conform->SetInput(0, node);
        if (scene->getRenderModel().getType() == 1)
            conform->SetToneQuality(2);
        node = conform;
    }
    // Dithering comes last so that it acts on the final values; a colour conversion after it would
    // alter the dither pattern.
    return makeDither(node.get());
}

void QVNimbrelViewPainter::draw()
{
    NBRef<NBNode> graph = buildGraph();
    Rasterine::GL gl;
    if (!graph) {
        // Dropping the previous output keeps an old frame from being taken for the result of this
        // draw.
        _lastOutput = NBRef<NBGLTexture>();
        _lastOutputHandle = Rasterine::TextureHandle();
        float r = 0, g = 0, b = 0;
        const KWColorSpaceHandle display = _viewer->windowColorSpace();
        const ui::Color c = ContextSpecificAdditions::qvCanvasBackgroundColor();
        // The clear bypasses the graph and its colour conversion, so the colour is converted to
        // the window's space here. Without such a space its components are used unchanged.
        if (display)
            interfaceColor(c, display).getRGB(r, g, b);
        else
            r = static_cast<float>(c.red), g = static_cast<float>(c.green), b = static_cast<float>(c.blue);
        gl.clearColor(r, g, b, 1.0f);
        gl.clear(kGLColorBufferBit);
        return;
    }
    const KWRect<double> bounds = _viewer->getPixelBounds();
    const int x = static_cast<int>(bounds.x), y = static_cast<int>(bounds.y);
    NBRendererOutput out;
    out.node = graph;
    // The rectangle wants corners, not a size: bounds at (10, 20) measuring 300 by 200 give (10,
    // 20, 310, 220).
    out.rect = NBRectMake4i(x, y, x + static_cast<int>(bounds.width), y + static_cast<int>(bounds.height));
    out.location = kNBBufferGLTexture;
    // Blending left on by earlier GL drawing would mix the graph's output with what the target
    // already holds.
    gl.disable(kGLBlend);
    _renderer->SetOption(kNBOptionGraphFileLogging, 0);
    _renderer->RenderNode(out);
    _lastOutput = out.texture;
    // The texture handed out is ours to delete: one a frame, otherwise.
    _lastOutputHandle = _lastOutput ? RSNimbrel::adoptOutputTexture(*_lastOutput) : Rasterine::TextureHandle();
}
