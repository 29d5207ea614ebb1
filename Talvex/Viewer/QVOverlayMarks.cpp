#include <Talvex/Viewer/QVOverlayMarks.h>

#include <Talvex/Viewer/QVGLViewer.h>

#include <Vantrix/VxCamera.h>

#include <handlewick/HKTextTexture.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/RSDrawableTexture.h>

#include <ui/TextStyle.h>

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

double roundToPixel(double v) { return std::floor(v + 0.5 + 1e-7); }

void drawHighlightOutline(const KWVector2<double> corners[4])
{
    Rasterine::GL gl;
    gl.enable(Rasterine::GLenums::kBlend);
    gl.blendFunc(Rasterine::GLenums::kSrcAlpha, Rasterine::GLenums::kOneMinusSrcAlpha);
    // A soft glow outside, then the line itself.
    const float widths[] = {5.0f, 3.0f, 1.0f};
    const float alphas[] = {0.2f, 0.4f, 1.0f};
    for (int pass = 0; pass < 3; ++pass) {
        gl.lineWidth(widths[pass]);
        gl.color4f(0.898f, 0.898f, 0.404f, alphas[pass]);
        gl.begin(Rasterine::GLenums::kLineLoop);
        for (int i = 0; i < 4; ++i)
            gl.vertex2f(static_cast<float>(corners[i].x), static_cast<float>(corners[i].y));
        gl.end();
    }
    gl.lineWidth(1.0f);
}

void drawName(RSDrawableTexture& texture, const std::string& name, const KWVector2<double>& at, double scale)
{
    if (name.empty())
        return;
    ui::TextAttributes attrs;
    attrs.color = ui::Color::white(1);
    attrs.shadowColor = ui::Color{0, 0, 0, 0.65};
    attrs.shadowOffset = ui::Size{0, -1};
    attrs.shadowBlur = 3;
    HKDrawStringIntoTexture(texture, name, attrs, scale);
    const int w = texture.usedWidth(), h = texture.usedHeight();
    if (w <= 0 || h <= 0)
        return;
    texture.drawAtOrigin(std::trunc(at.x - w * 0.5), std::trunc(at.y - h * 0.5));
}

} // namespace QVOverlayMarks
