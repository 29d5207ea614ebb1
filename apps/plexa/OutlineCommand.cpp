// plexa outline FILE OBJECT [--frames A-B[:K]] [--sampling contour|arc|natural|rounded] [--json]:
// a shape's sampled outline frame by frame, as the shapes framework builds it.

#include "CommandOptions.h"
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

// Selects which table of samples is printed. The flags, the area and the length do not depend on
// it.
enum class Sampling { Contour, Arc, Natural, Rounded };

// One frame's outline as copies, so it stays valid after the shape's lock is released and when the
// shape is sampled at the next time.
struct OutlineFrame {
    // Filled in by the caller, since sampleOutline knows only the time.
    long long frame = 0;
    CMTime time = kCMTimeZero;
    // Parallel lists: entry i of each belongs to the same sample. The loops over them run to the
    // size of xs and index the others unchecked.
    std::vector<double> params, xs, ys;
    std::vector<KWVector2<double>> polygon;
    // Encloses the chosen samples and not the control polygon, so it can differ between samplings
    // of the same frame.
    KWRect<double> bounds;
    bool closed = false, convex = false, selfIntersecting = false, counterClockwise = true;
    double area = 0;
    double length = 0;
};

// Evaluates the shape at t, which is in the shape's local time, and copies out the control
// polygon, the flags, the measures and the one sample table asked for.
OutlineFrame sampleOutline(QVShape& shape, const CMTime& t, Sampling sampling)
{
    OutlineFrame out;
    out.time = t;
    // Held until the return, because the contour pointers obtained below belong to the shape and
    // are read right up to the last copy.
    std::lock_guard<KWRecursiveMutex> lock(shape.getLock());
    const QVShapeRenderState state(t);
    // The same state and params go into every call below, so that all the results describe one
    // moment of the shape.
    QVShapeRenderParams& params = shape.getCurrentRenderParams(state);
    shape.validateChannels(state, params, false, true);
    const QVShapeContour* contour = shape.getContour(state, params);
    // Fetched for every sampling, not just arc and natural, because the length comes from it.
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
    // Only the samples and their bounds take the roundness from this contour. The polygon, flags,
    // area and length set above still describe the outline without it.
    case Sampling::Rounded: {
        const QVShapeContour* rounded = shape.getRenderContourWithRoundness(state, params, nullptr);
        out.params = rounded->params;
        out.xs = rounded->xs;
        out.ys = rounded->ys;
        break;
    }
    }
    // Grows the rectangle point by point. With no samples it keeps its default value.
    for (std::size_t i = 0; i < out.xs.size(); ++i)
        out.bounds |= KWVector2<double>(out.xs[i], out.ys[i]);
    return out;
}

} // namespace

namespace {

// Receives the parsed command line. The handlers made by outlineOptions hold a reference to it, so
// it has to outlive the CommandOptions built from it.
struct OutlineArguments {
    bool json = false;
    const char* file = nullptr;
    const char* object = nullptr;
    FrameSelection::Range range;
    Sampling sampling = Sampling::Contour;
    const char* samplingName = "contour";
};

// Describes the command once for both parsing and help. Each custom handler answers an empty
// string when it accepts a value, else the text that says what was wanted.
CommandOptions outlineOptions(OutlineArguments& a)
{
    return CommandOptions("outline", {"FILE OBJECT [--frames A-B[:K]] [--sampling contour|arc|natural|rounded] [--json]"},
                          "Prints, per frame, the samples (x, y, parameter) of the outline of the shape OBJECT\n"
                          "(its identifier or name), their bounds, the control polygon, the closed, convex,\n"
                          "self-intersecting and winding flags, the signed area and the length.",
                          "Exit codes: 0 done, 2 usage or no such shape, 3 FILE unreadable.")
        .custom("--frames", "A-B[:K]", "the frames to sample (default: 0)",
                [&a](const char* v) {
                    std::string why;
                    const std::optional<FrameSelection::Range> parsed = FrameSelection::parseRange(v, &why);
                    // The range in a is replaced only after a successful parse. The reason, when
                    // there is one, follows the expected form, as in "A-B[:K]: reason".
                    if (!parsed)
                        return "A-B[:K]" + (why.empty() ? std::string() : ": " + why);
                    a.range = *parsed;
                    return std::string();
                })
        .custom("--sampling", "contour|arc|natural|rounded",
                "contour: the outline as the curve samples it (the default);\n"
                "arc: resampled every 2 units of length; natural: every 0.05 of the\n"
                "curve's parameter; rounded: with the shape's roundness applied",
                [&a](const char* name) {
                    // The names are matched exactly, so "Arc" is refused. The table's texts are
                    // literals, so samplingName can keep pointing at one after the handler
                    // returns.
                    static const std::pair<const char*, Sampling> names[] = {{"contour", Sampling::Contour},
                                                                             {"arc", Sampling::Arc},
                                                                             {"natural", Sampling::Natural},
                                                                             {"rounded", Sampling::Rounded}};
                    for (const auto& [text, sampling] : names)
                        if (std::strcmp(name, text) == 0) {
                            a.sampling = sampling;
                            a.samplingName = text;
                            return std::string();
                        }
                    return std::string("contour, arc, natural or rounded");
                })
        .flag("--json", "one JSON object on standard output", a.json)
        .operand("FILE", a.file)
        .operand("OBJECT", a.object);
}

} // namespace

void outlineUsage()
{
    // Nothing is parsed here; the options merely need an object to refer to.
    OutlineArguments a;
    outlineOptions(a).printUsage();
}

// Parses and checks the request, opens the project, finds the shape and prints frame after frame
// as it is sampled. Results go to standard output, and the message about an object of the wrong
// kind to standard error.
int outlineCommand(int argc, char** argv)
{
    OutlineArguments a;
    const CommandOptions options = outlineOptions(a);
    // A status of 0 or more ends the command with that exit code; a negative one means go on.
    if (const int status = options.parse(argc, argv); status >= 0)
        return status;
    const bool json = a.json;
    const FrameSelection::Range& range = a.range;
    const Sampling sampling = a.sampling;
    const char* samplingName = a.samplingName;
    const std::vector<const char*> operands{a.file, a.object};
    const std::vector<long long> frames = FrameSelection::framesOf(range);
    // Checked before the project is opened, so an oversized request fails without loading it.
    // Frames 0-99999 are exactly 100000 and pass; 0-100000 is one too many.
    if (frames.size() > 100000) {
        return options.usageError("at most 100000 frames at a time");
    }
    const char* file = operands[0];

    // Declared before the document so that it is destroyed after it.
    HeadlessSession session(HeadlessSession::Application::headless);
    QVDocument document(false);
    QVObjectManipulator* object = nullptr;
    if (const int failed = openSceneObject(document, session, file, operands[1], &object))
        return failed;
    QVScene* scene = document.getScene();
    // The lookup can find an object of another kind, which has no outline to sample; the cast then
    // gives null and the command exits with 2.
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
    // The JSON header leaves the "frames" array open. The loop adds its elements, and the end of
    // the function closes the array and the object.
    if (json)
        std::printf("{\n  \"file\": %s,\n  \"object\": %u,\n  \"objectName\": %s,\n  \"sampling\": %s,\n  \"frames\": [",
                    jsonText(file).c_str(), object->getInstanceID(), jsonText(object->getName().toUTF8()).c_str(),
                    jsonText(samplingName).c_str());
    else
        std::printf("Object:   %u \"%s\"\nSampling: %s\n", object->getInstanceID(),
                    object->getName().toUTF8().c_str(), samplingName);
    // Puts the comma before every element but the first, so none trails the last.
    bool first = true;
    for (long long frame : frames) {
        // The time in the scene. It is the one reported in the JSON, while the shape is sampled at
        // the same moment converted to its own local time, which may differ.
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
            // 17 significant digits are enough to read back the same double, at the price of 0.1
            // showing as 0.10000000000000001.
            std::printf("Frame %lld: %s%s%s, %s, area %.17g, length %.17g, %zu samples, bounds %.17g %.17g %.17g "
                        "%.17g\n",
                        frame, o.closed ? "closed" : "open", o.convex ? ", convex" : "",
                        o.selfIntersecting ? ", self-intersecting" : "",
                        o.counterClockwise ? "counter-clockwise" : "clockwise", o.area, o.length, o.xs.size(),
                        o.bounds.x, o.bounds.y, o.bounds.width, o.bounds.height);
            std::printf("  control polygon:");
            for (const KWVector2<double>& p : o.polygon)
                std::printf(" (%.17g, %.17g)", p.x, p.y);
            // 24 columns hold the longest value %.17g gives for a finite double: a sign, 17
            // digits, the point and an exponent such as e-308 add up to 24, so the table stays
            // aligned.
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
