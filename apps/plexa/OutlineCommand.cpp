// plexa outline FILE OBJECT [--frames A-B[:K]] [--sampling contour|arc|natural|rounded] [--json]:
// a shape's sampled outline frame by frame, as the shapes framework builds it.

#include "Commands.h"
#include "FrameSelection.h"
#include "HeadlessSession.h"

#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>

#include <Contourkit/QVChannelShape.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelFolder.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWURL.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace plexa {

namespace {

enum class Sampling { Contour, Arc, Natural, Rounded };

struct OutlineFrame {
    long long frame = 0;
    CMTime time = kCMTimeZero;
    std::vector<double> params, xs, ys;
    std::vector<KWVector2<double>> polygon;
    KWRect<double> bounds;
    bool closed = false, convex = false, selfIntersecting = false, counterClockwise = true;
    double area = 0;
    double length = 0;
};

OutlineFrame sampleOutline(QVShape& shape, const CMTime& t, Sampling sampling)
{
    OutlineFrame out;
    out.time = t;
    std::lock_guard<KWRecursiveMutex> lock(shape.getLock());
    const QVShapeRenderState state(t);
    QVShapeRenderParams& params = shape.getCurrentRenderParams(state);
    shape.validateChannels(state, params, false, true);
    const QVShapeContour* contour = shape.getContour(state, params);
    const QVShapeReparametrizedContour* arc = shape.getReparametrizedContour(state, params);
    out.polygon = contour->points;
    out.closed = params.closed != 0;
    out.convex = contour->convex;
    out.selfIntersecting = contour->selfIntersecting;
    out.counterClockwise = contour->counterClockwise;
    out.area = shape.calculatePolygonArea(state, params, nullptr);
    out.length = arc->length;
    switch (sampling) {
    case Sampling::Contour:
        out.params = contour->params;
        out.xs = contour->xs;
        out.ys = contour->ys;
        break;
    case Sampling::Arc:
        out.params = arc->params;
        out.xs = arc->xs;
        out.ys = arc->ys;
        break;
    case Sampling::Natural:
        out.params = arc->naturalParams;
        out.xs = arc->naturalXs;
        out.ys = arc->naturalYs;
        break;
    case Sampling::Rounded: {
        const QVShapeContour* rounded = shape.getRenderContourWithRoundness(state, params, nullptr);
        out.params = rounded->params;
        out.xs = rounded->xs;
        out.ys = rounded->ys;
        break;
    }
    }
    for (std::size_t i = 0; i < out.xs.size(); ++i)
        out.bounds |= KWVector2<double>(out.xs[i], out.ys[i]);
    return out;
}

} // namespace

void outlineUsage()
{
    std::printf("usage: plexa outline FILE OBJECT [--frames A-B[:K]] [--sampling contour|arc|natural|rounded] [--json]\n"
                "  OBJECT      a shape's identifier or name\n"
                "  --frames    the frames to sample (default: 0)\n"
                "  --sampling  contour: the outline as the curve samples it (the default);\n"
                "              arc: resampled every 2 units of length; natural: every 0.05 of the\n"
                "              curve's parameter; rounded: with the shape's roundness applied\n"
                "  Prints, per frame, the samples (x, y, parameter), their bounds, the control polygon,\n"
                "  the closed, convex, self-intersecting and winding flags, the signed area and the length.\n");
}

int outlineCommand(int argc, char** argv)
{
    bool json = false;
    std::vector<const char*> operands;
    FrameSelection::Range range;
    Sampling sampling = Sampling::Contour;
    const char* samplingName = "contour";
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--json") == 0) {
            json = true;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            outlineUsage();
            return 0;
        } else if (std::strcmp(arg, "--frames") == 0) {
            std::string why;
            const std::optional<FrameSelection::Range> parsed =
                i + 1 < argc ? FrameSelection::parseRange(argv[i + 1], &why) : std::nullopt;
            if (!parsed) {
                std::fprintf(stderr, "plexa: outline: --frames needs A-B[:K]%s%s\n", why.empty() ? "" : ": ",
                             why.c_str());
                return 2;
            }
            range = *parsed;
            ++i;
        } else if (std::strcmp(arg, "--sampling") == 0) {
            const char* name = i + 1 < argc ? argv[i + 1] : "";
            if (std::strcmp(name, "contour") == 0)
                sampling = Sampling::Contour;
            else if (std::strcmp(name, "arc") == 0)
                sampling = Sampling::Arc;
            else if (std::strcmp(name, "natural") == 0)
                sampling = Sampling::Natural;
            else if (std::strcmp(name, "rounded") == 0)
                sampling = Sampling::Rounded;
            else {
                std::fprintf(stderr, "plexa: outline: --sampling takes contour, arc, natural or rounded\n");
                return 2;
            }
            samplingName = name;
            ++i;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            std::fprintf(stderr, "plexa: outline: unexpected argument '%s'\n", arg);
            outlineUsage();
            return 2;
        } else {
            operands.push_back(arg);
        }
    }
    if (operands.size() != 2) {
        outlineUsage();
        return 2;
    }
    const std::vector<long long> frames = FrameSelection::framesOf(range);
    if (frames.size() > 100000) {
        std::fprintf(stderr, "plexa: outline: at most 100000 frames at a time\n");
        return 2;
    }
    const char* file = operands[0];

    HeadlessSession session(HeadlessSession::Application::headless);
    QVDocument document(false);
    QVObjectManipulator* object = nullptr;
    if (const int failed = openSceneObject(document, session, file, operands[1], &object))
        return failed;
    QVScene* scene = document.getScene();
    auto* rotoshape = dynamic_cast<QVRotoshape*>(object);
    if (!rotoshape) {
        std::fprintf(stderr, "plexa: %s: \"%s\" is not a shape\n", file, operands[1]);
        return 2;
    }
    QVYtShape& shape = rotoshape->getShape();
    // The natural table is built for shapes whose stroke follows the
    // parameter; the document is only read, so switching it on is safe.
    if (sampling == Sampling::Natural)
        shape.getStrokeNaturalChannel()->setValue(kCMTimeZero, 1.0);

    const QVSceneSettings& settings = scene->getSettings();
    if (json)
        std::printf("{\n  \"file\": %s,\n  \"object\": %u,\n  \"objectName\": %s,\n  \"sampling\": %s,\n  \"frames\": [",
                    jsonText(file).c_str(), object->getInstanceID(), jsonText(object->getName().toUTF8()).c_str(),
                    jsonText(samplingName).c_str());
    else
        std::printf("Object:   %u \"%s\"\nSampling: %s\n", object->getInstanceID(),
                    object->getName().toUTF8().c_str(), samplingName);
    bool first = true;
    for (long long frame : frames) {
        const CMTime global = settings.getTimeForFrame(static_cast<double>(frame));
        OutlineFrame o = sampleOutline(shape, shape.getRootFolder()->globalToLocalTime(global), sampling);
        o.frame = frame;
        if (json) {
            std::printf("%s\n    {\"frame\": %lld, \"time\": %s, \"closed\": %s, \"convex\": %s, "
                        "\"selfIntersecting\": %s, \"counterClockwise\": %s, \"area\": %s, \"length\": %s,\n",
                        first ? "" : ",", frame, jsonTime(global).c_str(), o.closed ? "true" : "false",
                        o.convex ? "true" : "false", o.selfIntersecting ? "true" : "false",
                        o.counterClockwise ? "true" : "false", jsonExactNumber(o.area).c_str(),
                        jsonExactNumber(o.length).c_str());
            std::printf("     \"bounds\": {\"x\": %s, \"y\": %s, \"width\": %s, \"height\": %s},\n",
                        jsonExactNumber(o.bounds.x).c_str(), jsonExactNumber(o.bounds.y).c_str(),
                        jsonExactNumber(o.bounds.width).c_str(), jsonExactNumber(o.bounds.height).c_str());
            std::printf("     \"controlPolygon\": [");
            for (std::size_t i = 0; i < o.polygon.size(); ++i)
                std::printf("%s[%s, %s]", i ? ", " : "", jsonExactNumber(o.polygon[i].x).c_str(),
                            jsonExactNumber(o.polygon[i].y).c_str());
            std::printf("],\n     \"samples\": [");
            for (std::size_t i = 0; i < o.xs.size(); ++i)
                std::printf("%s[%s, %s, %s]", i ? ", " : "", jsonExactNumber(o.xs[i]).c_str(),
                            jsonExactNumber(o.ys[i]).c_str(), jsonExactNumber(o.params[i]).c_str());
            std::printf("]}");
        } else {
            std::printf("Frame %lld: %s%s%s, %s, area %.17g, length %.17g, %zu samples, bounds %.17g %.17g %.17g "
                        "%.17g\n",
                        frame, o.closed ? "closed" : "open", o.convex ? ", convex" : "",
                        o.selfIntersecting ? ", self-intersecting" : "",
                        o.counterClockwise ? "counter-clockwise" : "clockwise", o.area, o.length, o.xs.size(),
                        o.bounds.x, o.bounds.y, o.bounds.width, o.bounds.height);
            std::printf("  control polygon:");
            for (const KWVector2<double>& p : o.polygon)
                std::printf(" (%.17g, %.17g)", p.x, p.y);
            std::printf("\n%24s %24s %24s\n", "x", "y", "parameter");
            for (std::size_t i = 0; i < o.xs.size(); ++i)
                std::printf("%24.17g %24.17g %24.17g\n", o.xs[i], o.ys[i], o.params[i]);
        }
        first = false;
    }
    if (json)
        std::printf("\n  ]\n}\n");
    return 0;
}

} // namespace plexa
