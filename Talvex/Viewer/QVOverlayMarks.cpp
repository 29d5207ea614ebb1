/*
 * Turns points of the scene into whole view pixels and paints an outline or a centred name there.
 * Callers take the matrix from worldToFilmOf, multiply it by an object's own, and pass it to
 * viewPixel for each point. The two drawing functions take the resulting pixels and need no
 * viewer.
 */
#include <Talvex/Viewer/QVOverlayMarks.h>

#include <Talvex/Viewer/QVGLViewer.h>

#include <Vantrix/VxCamera.h>
#include <Vantrix/VxOverlayDrawing.h>

#include <handlewick/HKTextTexture.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/RSDrawableTexture.h>

#include <ui/TextStyle.h>

#include <kernwell/KWArray.h>
#include <kernwell/KWManagedColorTemplate.h>
#include <kernwell/KWVector4.h>

#include <cmath>

namespace QVOverlayMarks {

void worldToFilmOf(QVGLViewer& viewer, KWMatrix44Tmpl<double>& out)
{
    const KWPtr<VxCamera> camera = viewer.QVGLViewerBase::getCamera();
    out = camera ? camera->worldToFilmMatrix() : KWMatrix44Tmpl<double>();
}

KWVector2<double> viewPixel(QVGLViewer& viewer, const KWMatrix44Tmpl<double>& toFilm, double x, double y, double z)
{
    const KWVector3<double> film = toFilm.transform(KWVector3<double>(x, y, z));
    const KWVector2<float> view =
        viewer.filmToViewCoords(KWVector2<float>(static_cast<float>(film.x), static_cast<float>(film.y)));
    return KWVector2<double>(roundToPixel(view.x), roundToPixel(view.y));
}

// The 1e-7 lifts values a hair below a half: 12.49999999 gives 13. Halves go up for negative
// values too, -2.5 to -2.
double roundToPixel(double v) { return std::floor(v + 0.5 + 1e-7); }

void drawHighlightOutline(const KWVector2<double> corners[4], const ui::Color& color)
{
    // The renderer's soft highlight, each corner a window point at z = 1.
    KWArray<KWVector4<double>> outline(4, 4);
    for (int i = 0; i < 4; ++i)
        outline[i] = KWVector4<double>(corners[i].x, corners[i].y, 1.0, 1.0);
    vxHighlightOutline(outline, KWManagedColorTemplate<0>(static_cast<float>(color.red), static_cast<float>(color.green),
                                                          static_cast<float>(color.blue), static_cast<float>(color.alpha)));
}

void drawName(RSDrawableTexture& texture, const std::string& name, const KWVector2<double>& at, double scale,
              const ui::Color& textColor, const ui::Color& shadowColor)
{
    if (name.empty())
        return;
    ui::TextAttributes attrs;
    attrs.color = textColor;
    attrs.shadowColor = shadowColor;
    attrs.shadowOffset = ui::Size{0, -1};
    attrs.shadowBlur = 3;
    HKDrawStringIntoTexture(texture, name, attrs, scale);
    // The used size depends on the text, so it is read after the text has been drawn.
    const int w = texture.usedWidth(), h = texture.usedHeight();
    if (w <= 0 || h <= 0)
        return;
    // Truncating keeps the texture on whole pixels, so its texels are not smeared over two: at.x =
    // 100 and w = 31 give 84.5, hence 84.
    texture.drawAtOrigin(std::trunc(at.x - w * 0.5), std::trunc(at.y - h * 0.5));
}

} // namespace QVOverlayMarks
