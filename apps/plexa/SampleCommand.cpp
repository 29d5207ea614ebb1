// plexa sample: the colour of one point of a frame, as the canvas shows it
// at zoom 1, with the info bar's readouts.

#include "CommandOptions.h"
#include "Commands.h"
#include "HeadlessSession.h"
#include "RenderFrame.h"
#include "ScratchPreferences.h"

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <Vantrix/VxRenderingTechnology.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColor.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <limits>
#include <string>

namespace plexa {

namespace {

// Accepts exactly two finite numbers parted by one comma. strtod skips leading white space, so
// "10, 20" passes, while "10 ,20" fails on the character after the first number and "10,20,30" on
// the text left after the second. x and y may already be overwritten when it answers false.
bool parsePoint(const char* text, double& x, double& y)
{
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // fail a good point.
    errno = 0;
    x = std::strtod(text, &end);
    if (end == text || *end != ',' || errno != 0)
        return false;
    const char* second = end + 1;
    y = std::strtod(second, &end);
    // strtod reads "inf" and "nan" without an error. A NaN would also pass the frame bounds test
    // in sampleCommand, where every comparison with it is false.
    return end != second && *end == '\0' && errno == 0 && std::isfinite(x) && std::isfinite(y);
}

// The defaults stand for whatever the command line leaves out; a null at is how sampleCommand
// learns that --at was not given.
struct SampleArguments {
    const char* file = nullptr;
    const char* at = nullptr;
    long long frame = 0;
    bool json = false, background = false, cpu = false;
};

CommandOptions sampleOptions(SampleArguments& a)
{
    return CommandOptions("sample", {"FILE --at X,Y [--frame N] [--background] [--cpu] [--json]"},
                          "Renders frame N (default 0) of the project FILE as the canvas shows it at zoom 1 and\n"
                          "reports the colour at the film point X,Y (project pixels, origin at the frame's\n"
                          "centre, y up): red, green, blue and alpha from 0 to 1, as percentages and as HSV,\n"
                          "and whether it is outside the view gamut.",
                          "Exit codes: 0 sampled, 1 the render failed, 2 a bad argument or point, 3 FILE unreadable.")
        .text("--at", "X,Y", "the film point sampled", a.at)
        .integer("--frame", "N", "the frame rendered (default 0)", a.frame, 0, std::numeric_limits<long long>::max())
        .flag("--background", "composite the project's background under a transparent project", a.background)
        .flag("--cpu", "render on the processor instead of the graphics processor", a.cpu)
        .flag("--json", "one JSON object on standard output", a.json)
        .operand("FILE", a.file);
}

} // namespace

void sampleUsage()
{
    SampleArguments a;
    sampleOptions(a).printUsage();
}

int sampleCommand(int argc, char** argv)
{
    SampleArguments given;
    const CommandOptions options = sampleOptions(given);
    // A negative status means go on; zero or more is the exit code to return at once.
    if (const int status = options.parse(argc, argv); status >= 0)
        return status;
    const char* file = given.file;
    const char* at = given.at;
    const long long frame = given.frame;
    const bool json = given.json, background = given.background, cpu = given.cpu;
    double x = 0.0, y = 0.0;
    if (!at)
        return options.usageError("--at X,Y is missing");
    if (!parsePoint(at, x, y))
        return options.usageError(std::string("\"") + at + "\" is not a point X,Y");
    std::error_code error;
    // With an error_code the test does not throw; a path that cannot be examined answers false too
    // and exits 3.
    if (!std::filesystem::exists(file, error)) {
        std::fprintf(stderr, "plexa: %s: no such file\n", file);
        return 3;
    }

    // Declared before the document and the renderer, so it is destroyed after both.
    HeadlessSession session(HeadlessSession::Application::headless);
    QVDocument document(false);
    QVScene* scene = openProjectScene(file, document);
    if (!scene)
        return 3;
    VxRenderingTechnology technology = QVPreferenceManager::Instance()->getRenderingTechnology();
    // Changes only this local copy. Without --cpu it sets false, whatever the preference held.
    technology.setIsCPU(cpu);
    RenderFrame renderer(document, technology, 1.0, std::nullopt);
    std::string why;
    const std::shared_ptr<KWBitmap> bitmap = renderer.render(scene->getTimeForFrame(static_cast<double>(frame)), &why);
    if (!bitmap) {
        std::fprintf(stderr, "plexa: %s: the frame did not render: %s\n", file, why.c_str());
        return 1;
    }
    // Film (x, y) to the pixel of the picture: origin at the centre, y up; the
    // picture's first row is the top, the rendered bitmap's the bottom.
    // Outside the frame is outside the picture.
    const QVSceneSettings& settings = scene->getSettings();
    // A ratio of zero or less, or NaN, counts as square pixels, which keeps the division below
    // valid.
    const double par = settings.pixelAspectRatio > 0.0 ? settings.pixelAspectRatio : 1.0;
    // In a 1920 by 1080 picture with square pixels, (0, 0) lands on 960, 540 and (-960, 540) on 0,
    // 0. With a ratio of 2, x = 100 is 50 pixels right of the centre.
    const double px = x / par + bitmap->getWidth() / 2.0, py = bitmap->getHeight() / 2.0 - y;
    // Tested before the casts to int, which would turn -0.5 into pixel 0. The right and bottom
    // edges are outside: x = 960 gives px = 1920 in that picture.
    if (px < 0 || py < 0 || px >= bitmap->getWidth() || py >= bitmap->getHeight())
        return options.usageError("the point lies outside the frame");
    KWColor c;
    // Flips the row: at height 1080, py = 0 reads row 1079 and py = 540 reads row 539.
    const int row = bitmap->getHeight() - 1 - static_cast<int>(py);
    if (!QVGLViewer::getBitmapPixel(*bitmap, static_cast<int>(px), row, c)) {
        std::fprintf(stderr, "plexa: %s: the frame's pixel format cannot be sampled\n", file);
        return 1;
    }
    float r = c.getRed(), g = c.getGreen(), b = c.getBlue(), a = c.getAlpha();
    // Both colour spaces must be there, because the background is converted into the pixel's
    // before the two are mixed.
    if (background && settings.backgroundMode < 1 && settings.backgroundColor.getColorSpace() && c.getColorSpace()) {
        float R, G, B, A;
        settings.backgroundColor.getRGBA(c.getColorSpace(), R, G, B, A);
        // The pixel is premultiplied, the background is not, hence the factor A. Alpha must change
        // last, as the other sums need the old one: r = 0.2, a = 0.5 over an opaque R = 1 gives r
        // = 0.7, a = 1.
        r += R * A * (1 - a), g += G * A * (1 - a), b += B * A * (1 - a), a += A * (1 - a);
    }
    // The info bar's readouts: straight colour, percentages and HSV.
    const float sr = a > 0 ? r / a : r, sg = a > 0 ? g / a : g, sb = a > 0 ? b / a : b;
    int h = 0, s = 0, v = 0;
    QVCanvasModule::infoBarHSV(sr, sg, sb, h, s, v);
    // Judged on the straight colour with a little slack, so -0.004 still counts as inside. Values
    // above 1 are not reported.
    const bool outOfGamut = sr < -0.005f || sg < -0.005f || sb < -0.005f;
    // The casts cut toward zero: 0.999 reads as 99.
    const int pr = static_cast<int>(sr * 100), pg = static_cast<int>(sg * 100), pb = static_cast<int>(sb * 100),
              pa = static_cast<int>(a * 100);
    if (json) {
        // "rgba" stays premultiplied while "percent" and "hsv" come from the straight colour, so
        // the two differ where alpha is below 1. "pixel" counts rows from the top.
        std::printf("{\"file\": \"%s\", \"frame\": %lld, \"at\": [%g, %g], \"pixel\": [%d, %d], \"renderer\": \"%s\", "
                    "\"background\": %s, \"rgba\": [%.6f, %.6f, %.6f, %.6f], \"percent\": [%d, %d, %d, %d], "
                    "\"hsv\": [%d, %d, %d], \"outOfGamut\": %s}\n",
                    std::filesystem::path(file).filename().string().c_str(), frame, x, y, static_cast<int>(px),
                    static_cast<int>(py), cpu ? "cpu" : "gpu", background ? "true" : "false", r, g, b, a, pr, pg,
                    pb, pa, h, s, v, outOfGamut ? "true" : "false");
    } else {
        std::printf("%s frame %lld at %g,%g (pixel %d,%d): rgba %.4f %.4f %.4f %.4f; %d%% %d%% %d%% %d%%; "
                    "hsv %d %d %d%s\n",
                    file, frame, x, y, static_cast<int>(px), static_cast<int>(py), r, g, b, a, pr, pg, pb, pa, h, s,
                    v, outOfGamut ? "; out of gamut" : "");
    }
    return 0;
}

} // namespace plexa
