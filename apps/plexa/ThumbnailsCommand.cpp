// plexa thumbnails FILE --layer ID|NAME [--frames A-B] [--size S] -o PATTERN.png: the pictures
// the image timeline shows of a layer, rendered at the timeline's thumbnail size.

#include "ErrorText.h"
#include "CommandOptions.h"
#include "Commands.h"
#include "FrameSelection.h"
#include "HeadlessSession.h"
#include "RenderFrame.h"
#include "RenderOutput.h"
#include "RenderPattern.h"

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVTimelineViewImage.h>

#include <Vantrix/VxRenderingTechnology.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWRect.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace plexa {

namespace {

// Values of one run, filled by the option table from thumbnailsOptions(). An unset `frames` stands
// for the layer's first frame, while an empty `layer` or a null `out` is how thumbnailsCommand()
// notices that a required option was left out.
struct ThumbnailsArguments {
    const char* file = nullptr;
    const char* out = nullptr;
    std::string layer;
    std::optional<FrameSelection::Range> frames;
    // The help in thumbnailsOptions() spells out 56 in two places, so a new default has to be
    // changed there too.
    double size = 56;
    bool json = false, cpu = false, overwrite = false;
};

// The table is tied to the fields of `a`, and the --frames callback keeps a reference to it, so
// `a` must outlive the returned object. Help and parsing share this one table, which lets
// thumbnailsUsage() print from a struct that was never filled.
CommandOptions thumbnailsOptions(ThumbnailsArguments& a)
{
    return CommandOptions("thumbnails",
                          {"FILE --layer ID|NAME [--frames A-B] [--size S] [--cpu] [--overwrite] [--json] -o PATTERN.png"},
                          "Writes the pictures the image timeline shows of a layer: the layer alone, framed by\n"
                          "its own bounds, S pixels on its longer side (default 56, the timeline's size), at\n"
                          "the scene frames A to B (default the layer's first frame). PATTERN holds one frame\n"
                          "number (\"%04d\") unless one frame is written.",
                          "Exit codes: 0 written, 1 a render failed, 2 usage or unknown layer, 3 FILE unreadable,\n"
                          "4 an output exists (without --overwrite) or cannot be written.")
        .text("--layer", "ID|NAME", "the layer, by identifier or name", a.layer)
        .custom("--frames", "A-B", "the scene frames drawn (default the layer's first)",
                [&a](const char* v) {
                    std::string why;
                    // Stores and tests the range in one step. A failed parse leaves `frames` unset
                    // and returns the expected form, followed by the parser's reason if it gave
                    // one; an empty string means the value was accepted.
                    if (!(a.frames = FrameSelection::parseRange(v, &why)))
                        return "A-B" + (why.empty() ? std::string() : ": " + why);
                    return std::string();
                })
        .number("--size", "S", "pixels on the longer side (default 56)", a.size, 1, 4096)
        .text("-o|--output", "PATTERN.png", "the PNG files written", a.out)
        .flag("--cpu", "render on the processor instead of the graphics processor", a.cpu)
        .flag("--overwrite", "replace files that exist", a.overwrite)
        .flag("--json", "one JSON object on standard output", a.json)
        .operand("FILE", a.file);
}

} // namespace

void thumbnailsUsage()
{
    ThumbnailsArguments a;
    thumbnailsOptions(a).printUsage();
}

int thumbnailsCommand(int argc, char** argv)
{
    ThumbnailsArguments a;
    const CommandOptions options = thumbnailsOptions(a);
    // Only a negative status lets the command go on; zero or more is the exit code to return at
    // once.
    if (const int status = options.parse(argc, argv); status >= 0)
        return status;
    if (a.layer.empty())
        return options.usageError("--layer ID|NAME is missing");
    if (!a.out)
        return options.usageError("-o PATTERN.png is missing");
    const char* file = a.file;
    const char* out = a.out;
    const std::string& layer = a.layer;
    const std::optional<FrameSelection::Range>& frames = a.frames;
    const double size = a.size;
    const bool json = a.json, cpu = a.cpu, overwrite = a.overwrite;
    std::string why;
    // The pattern is checked before the project is opened, so a malformed -o ends as a usage error
    // without any loading.
    const std::optional<RenderPattern> pattern = RenderPattern::parse(out, &why);
    if (!pattern)
        return options.usageError(why);
    // The comparison is exact: shot.%04d.png passes, shot.PNG does not.
    if (std::filesystem::path(out).extension() != ".png")
        return options.usageError("the pictures are written as PNG files (PATTERN.png)");
    std::error_code error;
    // With an error_code, exists() does not throw; a path that cannot be queried gives false and
    // ends in exit code 3 as well.
    if (!std::filesystem::exists(file, error)) {
        std::fprintf(stderr, "plexa: %s: no such file\n", file);
        return 3;
    }

    // Locals are destroyed in reverse order, so the session outlives the document opened with it.
    HeadlessSession session(HeadlessSession::Application::headless);
    QVDocument document(false);
    QVObjectManipulator* object = nullptr;
    if (const int failed = openSceneObject(document, session, file, layer, &object))
        return failed;
    // The lookup can find an object that is no QVElement; the cast then gives null, which counts
    // as a wrong argument, not as a failed render.
    auto* element = dynamic_cast<QVElement*>(object);
    if (!element) {
        std::fprintf(stderr, "plexa: %s: \"%s\" is not a layer with pictures\n", file, layer.c_str());
        return 2;
    }
    QVScene* scene = document.getScene();
    const QVSceneSettings& settings = scene->getSettings();
    std::vector<long long> numbers;
    if (frames) {
        numbers = FrameSelection::framesOf(*frames);
    } else {
        const CMTime start = element->getTimeExtent().start;
        const double fd = CMTimeGetSeconds(settings.getFrameDuration());
        // The added 1e-9 absorbs rounding in the division: a quotient of 59.9999999999 gives frame
        // 60 instead of 59. A layer that starts before time zero is clamped to frame 0, and a
        // frame duration that is not positive also gives 0.
        numbers.push_back(fd > 0 ? static_cast<long long>(std::max(0.0, std::floor(CMTimeGetSeconds(start) / fd + 1e-9)))
                                 : 0);
    }
    // This has to wait until the range is expanded, because a pattern without a number is fine for
    // a single frame.
    if (numbers.size() > 1 && !pattern->hasNumber())
        return options.usageError("several frames need a frame number in PATTERN (\"%04d\")");
    std::vector<std::string> files;
    for (long long f : numbers)
        files.push_back(pattern->fileFor(f));
    // All names are checked before the first render, so a conflict at the last frame ends the run
    // with no picture written.
    for (const std::string& name : files)
        if (const int refused = refuseOutput(file, name.c_str(), overwrite))
            return refused;
    RenderOutput::removeStaleTemporaries(files);

    VxRenderingTechnology technology = QVPreferenceManager::Instance()->getRenderingTechnology();
    technology.setIsCPU(cpu);
    std::string list;
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        const CMTime t = settings.getTimeForFrame(static_cast<double>(numbers[k]));
        QVRenderState state;
        state.time = t;
        state._isPreview = true;
        state.setUseNodeBounds(true);
        KWRect<double> bounds(0, 0, -1, -1);
        element->getBounds(&bounds, state);
        // Bounds are measured anew at each frame's time, so a layer whose bounds change can get
        // another scale, and other pixel dimensions, from one picture to the next.
        const auto renderSize = QVTimelineViewImage::thumbnailRenderSize(bounds.width, bounds.height, size);
        // A frame without a picture ends the whole run. Files of earlier frames stay on disk, but
        // with --json nothing reaches standard output, since the object is printed only after the
        // loop.
        if (!renderSize) {
            std::fprintf(stderr, "plexa: %s: \"%s\" has no picture at frame %lld\n", file, layer.c_str(), numbers[k]);
            return 1;
        }
        // The scale is fixed when the renderer is constructed, so each frame needs its own.
        RenderFrame renderer(document, technology, renderSize->scale, std::nullopt);
        const std::shared_ptr<KWBitmap> bitmap = renderer.renderNode(element, t, &why);
        if (!bitmap) {
            std::fprintf(stderr, "plexa: %s: frame %lld did not render: %s\n", file, numbers[k], why.c_str());
            return 1;
        }
        // Encoding and writing both report failure by throwing, and either one ends in exit code
        // 4.
        try {
            RenderOutput::writeAtomically(files[k], RenderOutput::encodeFrame(*bitmap, RenderOutput::kRGBA));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "plexa: %s: %s\n", files[k].c_str(), errorText(e, files[k]).c_str());
            return 4;
        }
        if (json) {
            // The std::string operand makes this a concatenation; two bare literals could not be
            // added. The separator precedes each entry but the first.
            list += (k ? ", " : "") + std::string("{\"frame\": ") + std::to_string(numbers[k]) +
                    ", \"file\": " + jsonText(files[k]) + ", \"width\": " + std::to_string(bitmap->getWidth()) +
                    ", \"height\": " + std::to_string(bitmap->getHeight()) + "}";
        } else {
            std::printf("%s: frame %lld, %d x %d\n", files[k].c_str(), numbers[k], bitmap->getWidth(),
                        bitmap->getHeight());
        }
    }
    if (json)
        std::printf("{\"file\": %s, \"layer\": %u, \"renderer\": \"%s\", \"size\": %g, \"pictures\": [%s]}\n",
                    jsonText(file).c_str(), element->getObjectID(), cpu ? "cpu" : "gpu", size, list.c_str());
    return 0;
}

} // namespace plexa
