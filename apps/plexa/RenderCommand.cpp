// plexa render FILE -o PATTERN: renders frames of a project into still files
// (PNG, TIFF, OpenEXR by the name's extension).
//
// Every machine renders alike: the engine starts without its interface and
// with the preference store's registered defaults only (the user's settings
// are never read), frames are the project's own 0-based numbers, and the
// names of a run are all checked before the first frame renders.

#include "CommandOptions.h"
#include "Commands.h"
#include "ErrorText.h"
#include "FrameSelection.h"
#include "RenderFrame.h"
#include "RenderJobs.h"
#include "RenderMovie.h"
#include "OutputFolder.h"
#include "RenderGraph.h"
#include "RenderInterruption.h"
#include "RenderOutput.h"
#include "RenderPattern.h"
#include "RenderView.h"
#include "HeadlessSession.h"
#include "MediaProblems.h"

#include <extenda/ADNPlugInService.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Application/QVPerfController.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVRenderNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderReport.h>
#include <Talvex/Document/QVExportSettings.h>
#include <Talvex/Document/QVTextLayerDescriber.h>
#include <Talvex/RenderEngine/Host/QVXRenderInterface.h>
#include <Talvex/RenderEngine/Host/QVXRenderInterfaceTyped.h>
#include <Talvex/RenderEngine/Host/QVXValue.h>
#include <Talvex/RenderEngine/Host/QVXDocumentRef.h>

#include <Vantrix/VxMaterial.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/KWBitDepth.h>
#include <kernwell/KWException.h>
#include <kernwell/KWFramePhases.h>
#include <kernwell/KWInfo.h>
#include <kernwell/KWURL.h>
#include <paramlink/QVFactories.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace plexa {

namespace {

/// Names on standard error, once each, the fonts of the scene's text layers
/// that no installed face answers (they render with the fallback face);
/// answers whether there was one.
bool reportMissingFonts(const char* file, QVScene& scene)
{
    const QVTextLayerDescriber describe = QVGetTextLayerDescriber();
    if (!describe)
        return false;
    std::vector<std::string> named;
    for (auto it = scene.begin_t<QVSceneNode>(); it != scene.end_t<QVSceneNode>(); ++it) {
        QVTextLayerDescription layer;
        if (!describe(**it, layer))
            continue;
        for (const auto& style : layer.styles) {
            if ((style.match != "fallback" && style.match != "none") ||
                std::find(named.begin(), named.end(), style.fontAsked) != named.end())
                continue;
            named.push_back(style.fontAsked);
            std::fprintf(stderr, "plexa: %s: font \"%s\" not installed, using \"%s\"\n", file,
                         style.fontAsked.c_str(), style.faceFound.c_str());
        }
    }
    return !named.empty();
}

struct RenderOptions {
    const char* file = nullptr;
    const char* pattern = nullptr;
    const char* frames = nullptr;
    const char* chunk = nullptr;
    bool overwrite = false;
    bool skipExisting = false;
    double scale = 1.0;
    std::optional<int> quality; // the QVXRenderQuality value
    std::optional<int> depth;   // bits per channel
    std::optional<int> outputBits; // --output-bits: bits per sample of the files
    bool cpu = false; // --cpu, or chosen where OpenGL is a software rasterizer
    bool gl = false;  // --gl
    bool quiet = false;
    bool json = false;
    const char* node = nullptr; // --node: the object's ID
    bool graph = false; // print the render graph of the first frame
    int threads = 0; // --threads: 0 for the engine's own count
    int jobs = 0;    // --jobs: frames in flight; 0 for the processors this process may use
    bool stats = false; // --stats: the phase times of each frame
    RenderOutput::Compression compression = RenderOutput::Compression::fast;
    std::optional<int> view; // --view: the canvas view mode
    double thumbnail = 0.0;  // --thumbnail: the list thumbnail's edge in pixels
    std::vector<std::string> sets;  // --set NAME=VALUE, in order
    std::optional<double> duration; // --duration: seconds
    std::optional<double> pluginTimeout; // --plugin-timeout: seconds a plug-in process may take for a render
    std::vector<std::string> dropZones; // --drop-zone INDEX=MEDIA, in order
    const char* codec = nullptr; // --codec: a movie's
    bool noAudio = false;        // --no-audio: a movie without its sound
    bool beyondEnd = false;      // --beyond-end: frames after the project's last one are asked for
    bool allowMissingMedia = false; // --allow-missing-media: media drawn as offline leaves the status 0
    std::vector<std::string> plugins; // taken before the table reads the rest
};

// Reads a number that must be finite, all of the text.
bool readRenderNumber(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && !*end && std::isfinite(value);
}

/// Reads 8, 16 or 32 into the target (the --depth and --output-bits rows).
CommandOptions::Reader renderBitsReader(std::optional<int>& target)
{
    return [&target](const char* v) {
        if (std::strcmp(v, "8") != 0 && std::strcmp(v, "16") != 0 && std::strcmp(v, "32") != 0)
            return std::string("8, 16 or 32");
        target = std::atoi(v);
        return std::string();
    };
}

/// The output pattern and which of the project's frames it receives.
void addRenderFrameRows(CommandOptions& table, RenderOptions& o)
{
    table
        .text("-o|--output", "PATTERN", "the output files", o.pattern)
        .text("--frames", "A-B[:K]",
              "frames A to B (inclusive), every K-th; default the\n"
              "project's play range",
              o.frames)
        .flag("--beyond-end",
              "also render frames after the project's last frame\n"
              "(without it, --frames reaching past the end is\n"
              "refused with exit status 2)",
              o.beyondEnd)
        .text("--chunk", "I/N",
              "only the I-th (from 0) of N contiguous slices of the\n"
              "frames (for job arrays: the slices cover them once)",
              o.chunk);
}

/// A movie's encoding, and what a run accepts or replaces among the files.
void addRenderFileRows(CommandOptions& table, RenderOptions& o)
{
    table
        .text("--codec", "C",
              "a movie's codec: prores4444 (.mov default),\n"
              "prores422hq, prores422, png (lossless, with alpha)\n"
              "or h264 (.mp4 default; .mp4 holds H.264 only)",
              o.codec)
        .flag("--no-audio", "a movie without the project's sound", o.noAudio)
        .flag("--allow-missing-media",
              "media drawn as offline (missing, empty, unreadable)\n"
              "are still listed but leave the exit status 0",
              o.allowMissingMedia)
        .flag("--overwrite", "replace existing files", o.overwrite)
        .flag("--skip-existing", "leave frames whose file exists (not with --overwrite)", o.skipExisting);
}

/// How each picture is drawn: its size, quality, depths and renderer.
void addRenderPictureRows(CommandOptions& table, RenderOptions& o)
{
    table
        .custom("--scale", "S", "render at S times the project's size",
                [&o](const char* v) {
                    if (!readRenderNumber(v, o.scale) || o.scale <= 0.0 || o.scale > 16.0)
                        return std::string("a number above 0 and at most 16");
                    return std::string();
                })
        .custom("--quality", "Q", "draft, normal or best; default the export settings",
                [&o](const char* v) {
                    if (std::strcmp(v, "draft") == 0)
                        o.quality = 0;
                    else if (std::strcmp(v, "normal") == 0)
                        o.quality = 1;
                    else if (std::strcmp(v, "best") == 0)
                        o.quality = 2;
                    else
                        return std::string("draft, normal or best");
                    return std::string();
                })
        .custom("--depth", "8|16|32",
                "bits per channel while rendering; default the render\n"
                "settings (16, or PLEXA_BITDEPTH)\n"
                "(unless given, at least 32 for 16-bit PNG or TIFF\n"
                "and any 32-bit file, 16 for half OpenEXR)",
                renderBitsReader(o.depth))
        .custom("--output-bits", "N",
                "bits per sample of the files: PNG 8 (default) or 16;\n"
                "TIFF 8 (default), 16 or 32 (float); OpenEXR 16\n"
                "(half, default) or 32 (float). PNG and TIFF hold\n"
                "sRGB with straight alpha, OpenEXR linear light,\n"
                "premultiplied",
                renderBitsReader(o.outputBits))
        .flag("--cpu", "render on the processor (the default where OpenGL\nis a software rasterizer)", o.cpu)
        .flag("--gl", "render with OpenGL (the default where OpenGL runs\non a graphics processor)", o.gl);
}

/// The engine's threads and the frames in flight.
void addRenderWorkerRows(CommandOptions& table, RenderOptions& o)
{
    table
        .custom("--threads", "N",
                "worker threads of the engine (1 to 1024); default\n"
                "PLEXA_THREADS, else the processors this process may\n"
                "use (its CPU affinity: taskset, the scheduler)",
                [&o](const char* v) {
                    char* end = nullptr;
                    errno = 0;
                    const long n = std::strtol(v, &end, 10);
                    if (end == v || *end || errno || v[0] == '+' || n < 1 || n > KWInfo::kMaxWorkerCount)
                        return "a whole number from 1 to " + std::to_string(KWInfo::kMaxWorkerCount);
                    o.threads = static_cast<int>(n);
                    return std::string();
                })
        .custom("--jobs", "N",
                "frames rendered at once (1 to 1024); default 2 (1 on a\n"
                "single processor), with --cpu as with OpenGL unless\n"
                "PLEXA_CPU_EXECUTOR=plain (then one per processor);\n"
                "on the processor each frame gets an equal share of\n"
                "the threads. Any N writes the same files",
                [&o](const char* v) {
                    const std::optional<int> jobs = RenderJobs::parseJobCount(v);
                    if (!jobs)
                        return "a whole number from 1 to " + std::to_string(KWInfo::kMaxWorkerCount);
                    o.jobs = *jobs;
                    return std::string();
                });
}

/// What the run reports, and how hard PNG files are compressed.
void addRenderReportRows(CommandOptions& table, RenderOptions& o)
{
    table
        .flag("-q|--quiet", "no progress line", o.quiet)
        .flag("--json", "report the frames as one JSON object", o.json)
        .flag("--stats",
              "time each frame's phases (decode, build, draw,\n"
              "readBack, encode, write; seconds): with --json in\n"
              "each frame and \"loadSeconds\", else a line of\n"
              "averages on standard error; both with the number\n"
              "of shading programs built (\"programsBuilt\")",
              o.stats)
        .custom("--compression", "fast|small",
                "how hard PNG files are compressed: fast (default)\n"
                "or smaller files, slower; the same pixels",
                [&o](const char* v) {
                    if (std::strcmp(v, "fast") == 0)
                        o.compression = RenderOutput::Compression::fast;
                    else if (std::strcmp(v, "small") == 0)
                        o.compression = RenderOutput::Compression::small;
                    else
                        return std::string("fast or small");
                    return std::string();
                });
}

/// One object alone, or the canvas's view of each frame.
void addRenderObjectRows(CommandOptions& table, RenderOptions& o)
{
    table
        .text("--node", "ID",
              "render the object with this ID alone, framed by its\n"
              "own bounds (ceil(bounds x scale) pixels, over\n"
              "nothing); one file at the first frame unless\n"
              "--frames or a frame number in PATTERN asks for more",
              o.node)
        .custom("--view", "MODE",
                "each frame as the canvas shows it in the view mode:\n"
                "normal, checker, overlay, straight, red, green,\n"
                "blue, alpha, alpha-inverted, overexposure or gamut",
                [&o](const char* v) {
                    if (!(o.view = parseViewMode(v)))
                        return "one of " + viewModeNames();
                    return std::string();
                })
        .custom("--thumbnail", "EDGE",
                "with --node: the object's list thumbnail, EDGE pixels\n"
                "on its longer side (the lists use 56)",
                [&o](const char* v) {
                    char* end = nullptr;
                    const long edge = std::strtol(v, &end, 10);
                    if (end == v || *end || v[0] == '+' || edge < 1 || edge > 4096)
                        return std::string("a whole number of pixels from 1 to 4096");
                    o.thumbnail = static_cast<double>(edge);
                    return std::string();
                });
}

/// What is changed in the project before the first frame, as a host would.
void addRenderProjectRows(CommandOptions& table, RenderOptions& o)
{
    table
        .custom("--set", "NAME=VALUE",
                "set the published parameter NAME before rendering\n"
                "(repeatable), as a host would: 0 or 1 for a\n"
                "checkbox, an item index for a pop-up, text, \"r,g,b\"\n"
                "for a colour, else a number",
                [&o](const char* v) {
                    const char* equals = std::strchr(v, '=');
                    if (!equals || equals == v)
                        return std::string("NAME=VALUE");
                    o.sets.emplace_back(v);
                    return std::string();
                })
        .custom("--drop-zone", "INDEX=MEDIA",
                "fill drop zone INDEX (0 first, in scene order)\n"
                "with the media file before rendering (repeatable),\n"
                "as a host would",
                [&o](const char* v) {
                    const char* equals = std::strchr(v, '=');
                    if (!equals || equals == v || !equals[1])
                        return std::string("INDEX=MEDIA");
                    o.dropZones.emplace_back(v);
                    return std::string();
                })
        .custom("--duration", "SECONDS",
                "make the project this long first (what ended at its\n"
                "end is stretched or trimmed to the new end); the\n"
                "default frames become the whole new length",
                [&o](const char* v) {
                    double seconds = 0.0;
                    if (!readRenderNumber(v, seconds) || seconds <= 0.0)
                        return std::string("a number of seconds above 0");
                    o.duration = seconds;
                    return std::string();
                });
}

/// Where plug-ins are found and how long one may take.
void addRenderPlugInRows(CommandOptions& table, RenderOptions& o)
{
    table
        .texts("--plugins", "DIR",
               "also search DIR for effects plug-in bundles\n"
               "(repeatable; see plexa plugins)",
               o.plugins)
        .custom("--plugin-timeout", "S",
                "seconds an out-of-process plug-in may take for a\n"
                "frame (default the preference, 30; its other calls\n"
                "5, or S when less) before its process is killed\n"
                "and started again; the frame fails. A plug-in\n"
                "whose process is lost three times within 10 s is\n"
                "turned off: later frames render without it\n"
                "(listed with --json)",
                [&o](const char* v) {
                    double seconds = 0.0;
                    if (!readRenderNumber(v, seconds) || seconds <= 0.0 || seconds > 86400.0)
                        return std::string("a number of seconds above 0 and at most 86400");
                    o.pluginTimeout = seconds;
                    return std::string();
                });
}

CommandOptions renderOptions(RenderOptions& o)
{
    CommandOptions table("render", {"FILE -o PATTERN [options]"},
                         "Renders frames of a project into still files. PATTERN ends in \".png\",\n"
                         "\".tif\", \".tiff\" or \".exr\" and holds one frame number, \"%d\" or \"%0Nd\"\n"
                         "(padded to N digits; \"%%\" writes \"%\"); without one it names a single\n"
                         "frame. Frames are the project's own numbers from 0. The engine uses the\n"
                         "registered default preferences only, so every machine renders the same\n"
                         "bytes.\n"
                         "A PATTERN ending in \".mov\" or \".mp4\" names one movie of the frames (no\n"
                         "frame number), encoded in the export settings' colour space, with the\n"
                         "project's sound when it has audio tracks.",
                         "Missing folders of PATTERN are made. Each file appears whole or not at\n"
                         "all (written to a hidden \".NAME.XXXXXX\" beside it, then renamed); a run\n"
                         "removes such files that a killed run left beside the frames it names.\n"
                         "SIGTERM or SIGINT stops the run: the frame in flight is abandoned, what\n"
                         "was written is reported (also with --json), and the exit status is 143\n"
                         "or 130; a second signal ends it at once. Rerun with --skip-existing to\n"
                         "render the rest.\n"
                         "A frame drawn without some of its media (a footage or sequence-frame\n"
                         "file missing, empty or unreadable: its offline picture, or nothing, was\n"
                         "drawn) is written and listed as \"plexa: MEDIA: frames A-B: REASON\" (with\n"
                         "--json in the frame's \"mediaProblems\" and the run's).\n"
                         "Exit status: 0 done; 1 some frames failed or lacked media (listed;\n"
                         "media alone not with --allow-missing-media); 2\n"
                         "usage error; 3 the project is unreadable; 4 refused (a file exists, a\n"
                         "folder cannot be made; nothing written) or a write failed; 130/143\n"
                         "stopped by SIGINT/SIGTERM.");
    addRenderFrameRows(table, o);
    addRenderFileRows(table, o);
    addRenderPictureRows(table, o);
    addRenderWorkerRows(table, o);
    addRenderReportRows(table, o);
    addRenderObjectRows(table, o);
    addRenderProjectRows(table, o);
    addRenderPlugInRows(table, o);
    table
        .flag("--graph",
              "print the renderer's scene of the first chosen frame\n"
              "instead of rendering (-o not needed; with --json as\n"
              "a JSON tree)",
              o.graph)
        .operand("FILE", o.file);
    return table;
}

/// A usage error found after the arguments were read, in the table's one
/// form.
int renderUsageError(const std::string& message)
{
    RenderOptions unused;
    return renderOptions(unused).usageError(message);
}

/// -1 to go on; otherwise the exit code.
int readRenderOptions(int argc, char** argv, RenderOptions& o)
{
    if (const int status = renderOptions(o).parse(argc, argv); status >= 0)
        return status;
    if (!o.pattern && !o.graph)
        return renderUsageError("no output name given (-o PATTERN)");
    if (o.graph && o.node)
        return renderUsageError("--graph and --node exclude each other");
    if (o.overwrite && o.skipExisting)
        return renderUsageError("--skip-existing and --overwrite exclude each other");
    if (o.thumbnail > 0.0 && !o.node)
        return renderUsageError("--thumbnail needs --node ID");
    if (o.thumbnail > 0.0 && o.view)
        return renderUsageError("--thumbnail and --view exclude each other");
    return -1;
}

/// A whole number from text; nothing when it is not one.
std::optional<long long> wholeNumber(const std::string& text)
{
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || end != text.c_str() + text.size() || errno)
        return std::nullopt;
    return n;
}

/// A finite number from text; nothing when it is not one.
std::optional<double> realNumber(const std::string& text)
{
    char* end = nullptr;
    const double n = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(n))
        return std::nullopt;
    return n;
}

/// One --set through the host calls, its value read by the published
/// parameter's type. -1 when set, else the exit code (2, reported).
int applyPublishedSetting(QVXDocumentRef& handle, const QVXValue& published, const std::string& assignment)
{
    const std::size_t equals = assignment.find('=');
    const std::string name = assignment.substr(0, equals);
    const std::string text = assignment.substr(equals + 1);
    const QVXValue* entry = nullptr;
    for (const QVXValue& item : published.items()) {
        const QVXValue* key = item.find("GQEffectParam_NameKey");
        if (key && key->asString() == name) {
            entry = &item;
            break;
        }
    }
    if (!entry)
        return renderUsageError("--set: the project publishes no parameter \"" + name + "\"");
    const std::string type = entry->find("GQEffectParam_TypeKey") ? entry->find("GQEffectParam_TypeKey")->asString()
                                                                   : std::string();
    const auto badValue = [&](const char* wanted) {
        return renderUsageError("--set: \"" + name + "\" wants " + wanted + ", not \"" + text + "\"");
    };
    const KWString publishedName(name);
    int result = QVX_NOT_DONE;
    if (type == "effect.param.bool") {
        if (text != "0" && text != "1")
            return badValue("0 or 1");
        result = QVXSetPublishedCheckBox(&handle, publishedName, text == "1");
    } else if (type == "effect.param.enum") {
        const std::optional<long long> index = wholeNumber(text);
        if (!index || *index < 0 || *index > 0xFFFFFFFFll)
            return badValue("an item index");
        result = QVXSetPublishedPopup(&handle, publishedName, static_cast<std::uint32_t>(*index));
        if (result == QVX_NOT_DONE)
            return renderUsageError("--set: \"" + name + "\" has no item " + text);
    } else if (type == "effect.param.string") {
        result = QVXSetPublishedTextString(&handle, publishedName, KWString(text));
    } else if (type == "effect.param.color") {
        double rgb[3] = {0, 0, 0};
        std::size_t from = 0;
        for (int c = 0; c < 3; ++c) {
            const std::size_t comma = c < 2 ? text.find(',', from) : text.size();
            if (comma == std::string::npos)
                return badValue("\"r,g,b\"");
            const std::optional<double> component = realNumber(text.substr(from, comma - from));
            if (!component)
                return badValue("\"r,g,b\"");
            rgb[c] = *component;
            from = comma + 1;
        }
        result = QVXSetPublishedRGBColor(&handle, publishedName, rgb[0], rgb[1], rgb[2]);
    } else {
        const std::optional<double> number = realNumber(text);
        if (!number || (type == "effect.param.uint" && *number < 0))
            return badValue("a number");
        QVXValue settings = QVXValue::dictionary();
        settings.set(name, QVXValue::real(*number));
        result = QVXSetPublishedSettings(&handle, settings);
    }
    if (result != QVX_SUCCESS)
        return renderUsageError("--set: \"" + name + "\" could not be set");
    return -1;
}

/// One --drop-zone through the host calls: the media checked first (the
/// fill reports media that do not open as success). -1 when filled, else
/// the exit code (2 for an index, 3 for media; reported).
int applyDropZone(QVXDocumentRef& handle, const std::string& assignment)
{
    const std::size_t equals = assignment.find('=');
    const std::string indexText = assignment.substr(0, equals);
    std::string media = assignment.substr(equals + 1);
    const std::optional<long long> index = wholeNumber(indexText);
    const int count = QVXDropZoneCount(&handle);
    if (!index || *index < 0 || *index >= count)
        return renderUsageError("--drop-zone: the project has no drop zone " + indexText + " (it has " +
                          std::to_string(count) + ")");
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(media, error);
    if (!error)
        media = absolute.string();
    if (QVXIsValidFootage(&handle, media.c_str()) != QVX_SUCCESS) {
        std::fprintf(stderr, "plexa: %s: the media do not open\n", assignment.substr(equals + 1).c_str());
        return 3;
    }
    std::uint32_t id = 0;
    if (QVXGetDropZone(&handle, static_cast<std::uint32_t>(*index), &id) != QVX_SUCCESS ||
        QVXSetDropZoneFootage(&handle, id, media.c_str(), -1, 0.0, 0.0) != QVX_SUCCESS) {
        std::fprintf(stderr, "plexa: %s: drop zone %s could not take the media\n",
                     assignment.substr(equals + 1).c_str(), indexText.c_str());
        return 3;
    }
    return -1;
}

/// --drop-zone, --set and --duration through the host calls, before the
/// first frame. -1 to go on, else the exit code.
int applyHostSettings(const RenderOptions& o, QVDocument& document)
{
    if (o.sets.empty() && !o.duration && o.dropZones.empty())
        return -1;
    QVXDocumentRef handle;
    handle.document = &document;
    int code = -1;
    for (const std::string& assignment : o.dropZones) {
        code = applyDropZone(handle, assignment);
        if (code >= 0)
            break;
    }
    if (code < 0 && !o.sets.empty()) {
        const std::unique_ptr<QVXValue> published = QVXGetPublishedSettings(&handle);
        for (const std::string& assignment : o.sets) {
            code = published ? applyPublishedSetting(handle, *published, assignment)
                             : renderUsageError("--set: the project's published parameters cannot be read");
            if (code >= 0)
                break;
        }
    }
    if (code < 0 && o.duration) {
        QVScene& scene = *document.getScene();
        const CMTime frame = scene.getFrameDuration();
        const double frameSeconds = CMTimeGetSeconds(frame);
        const double frames = frameSeconds > 0 ? std::llround(*o.duration / frameSeconds) : 0.0;
        if (frames < 1 || frames > 2147483647.0)
            code = renderUsageError("--duration: " + std::to_string(*o.duration) + " seconds is not a duration of the project");
        else if (QVXSetDuration(&handle, CMTimeMultiply(frame, static_cast<std::int32_t>(frames))) != QVX_SUCCESS)
            code = renderUsageError("--duration: the project's duration could not be set");
    }
    // The handle never owns the document.
    handle.document = nullptr;
    return code;
}

/// The project's last frame: the one before its time range's end.
long long lastProjectFrame(const QVScene& scene)
{
    const KWTimeRange& whole = scene.getTimeRange();
    return std::max(frameAt(scene, whole.start), frameAt(scene, CMTimeAdd(whole.start, whole.duration)) - 1);
}

std::string timeJSON(const CMTime& t)
{
    char text[128];
    std::snprintf(text, sizeof text, "{\"seconds\": %.17g, \"value\": \"%lld/%d\"}", CMTimeGetSeconds(t),
                  static_cast<long long>(t.value), t.timescale);
    return text;
}

struct FrameReport {
    long long frame = 0;
    CMTime time = kCMTimeZero;
    std::string file;
    double seconds = 0.0;
    std::string error; // empty: written
    bool skipped = false;
    bool notRendered = false; // the run stopped before writing it
    KWFramePhases phases;
    // Plug-ins whose render failed (their failed-render picture is in the
    // frame, or their process was lost during it), and those the frame was
    // drawn without (missing, or turned off as misbehaving).
    std::vector<std::string> failedPlugins;
    std::vector<std::string> skippedPlugins;
    // Media the frame was drawn without (missing, empty, unreadable).
    std::vector<MediaProblem> mediaProblems;
};

/// The plug-in lists of a frame as JSON members (nothing when both are empty).
std::string plugInsJSON(const FrameReport& r)
{
    auto list = [](const std::vector<std::string>& names) {
        std::string text = "[";
        for (std::size_t i = 0; i < names.size(); ++i)
            text += (i ? ", " : "") + jsonText(names[i]);
        return text + "]";
    };
    std::string text;
    if (!r.failedPlugins.empty())
        text += ", \"failedPlugins\": " + list(r.failedPlugins);
    if (!r.skippedPlugins.empty())
        text += ", \"skippedPlugins\": " + list(r.skippedPlugins);
    return text;
}

/// How a run ended besides its frames.
struct RunReport {
    int depth = 0;
    const char* format = "png"; // the files' format and bits per sample
    int bits = 8;
    int threads = 0;
    const char* renderer = "gl"; // "cpu" or "gl": which one ran
    int interruptedBy = 0; // the signal that stopped the run, or 0
    std::vector<std::string> removedTemporaries;
    bool stats = false;
    double loadSeconds = 0.0; // opening the project
    std::uint64_t programsBuilt = 0; // shading programs the render built
};

/// A frame's phase times as a JSON object.
std::string phasesJSON(const KWFramePhases& phases)
{
    std::string text = "{";
    for (int p = 0; p < KWFramePhases::kPhaseCount; ++p) {
        const auto phase = static_cast<KWFramePhases::Phase>(p);
        char item[64];
        std::snprintf(item, sizeof item, "%s\"%s\": %.6f", p ? ", " : "", KWFramePhases::nameOf(phase),
                      phases.get(phase));
        text += item;
    }
    return text + "}";
}

/// --stats without --json: the phases of the frames written, summed and
/// per frame, on standard error.
void printStats(const std::vector<FrameReport>& reports, const RunReport& run)
{
    KWFramePhases sum;
    std::size_t count = 0;
    double seconds = 0.0;
    for (const FrameReport& r : reports) {
        if (r.skipped || r.notRendered || !r.error.empty())
            continue;
        ++count;
        seconds += r.seconds;
        for (int p = 0; p < KWFramePhases::kPhaseCount; ++p)
            sum.add(static_cast<KWFramePhases::Phase>(p), r.phases.get(static_cast<KWFramePhases::Phase>(p)));
    }
    std::fprintf(stderr, "plexa: render: %s; load %.3f s; %zu frames", run.renderer, run.loadSeconds, count);
    if (count) {
        const double n = static_cast<double>(count);
        std::fprintf(stderr, ", per frame %.3f s:", seconds / n);
        for (int p = 0; p < KWFramePhases::kPhaseCount; ++p) {
            const auto phase = static_cast<KWFramePhases::Phase>(p);
            std::fprintf(stderr, " %s %.3f", KWFramePhases::nameOf(phase), sum.get(phase) / n);
        }
    }
    std::fprintf(stderr, "; %llu shading programs built", static_cast<unsigned long long>(run.programsBuilt));
    std::fprintf(stderr, "\n");
}

void printJSON(const std::vector<FrameReport>& reports, const RunReport& run, const char* file, const char* node = nullptr)
{
    std::printf("{\n  \"file\": %s,\n  \"renderer\": \"%s\",\n  \"depth\": %d,\n  \"format\": \"%s\",\n  \"bits\": %d,\n  \"threads\": %d,\n",
                jsonText(file).c_str(), run.renderer, run.depth, run.format, run.bits, run.threads);
    std::printf("  \"interrupted\": %s,\n",
                run.interruptedBy ? jsonText(RenderInterruption::nameOf(run.interruptedBy)).c_str() : "null");
    if (run.stats)
        std::printf("  \"loadSeconds\": %.6f,\n  \"programsBuilt\": %llu,\n", run.loadSeconds,
                    static_cast<unsigned long long>(run.programsBuilt));
    std::printf("  \"removedTemporaries\": [");
    for (std::size_t i = 0; i < run.removedTemporaries.size(); ++i)
        std::printf("%s%s", i ? ", " : "", jsonText(run.removedTemporaries[i]).c_str());
    std::printf("],\n");
    if (node)
        std::printf("  \"node\": %s,\n", node);
    std::printf("  \"frames\": [");
    bool first = true;
    for (const FrameReport& r : reports) {
        if (r.skipped || r.notRendered || !r.error.empty())
            continue;
        std::printf("%s\n    {\"frame\": %lld, \"time\": %s, \"file\": %s", first ? "" : ",", r.frame,
                    timeJSON(r.time).c_str(), jsonText(r.file).c_str());
        for (const auto* list : {&r.failedPlugins, &r.skippedPlugins}) {
            std::printf(", \"%s\": [", list == &r.failedPlugins ? "failedPlugins" : "skippedPlugins");
            for (std::size_t i = 0; i < list->size(); ++i)
                std::printf("%s%s", i ? ", " : "", jsonText((*list)[i]).c_str());
            std::printf("]");
        }
        std::printf(", \"mediaProblems\": %s", mediaProblemsJSON(r.mediaProblems).c_str());
        std::printf(", \"seconds\": %.6f", r.seconds);
        if (run.stats)
            std::printf(", \"phases\": %s", phasesJSON(r.phases).c_str());
        std::printf("}");
        first = false;
    }
    std::printf("%s],\n  \"skipped\": [", first ? "" : "\n  ");
    first = true;
    for (const FrameReport& r : reports) {
        if (!r.skipped)
            continue;
        std::printf("%s\n    {\"frame\": %lld, \"file\": %s}", first ? "" : ",", r.frame, jsonText(r.file).c_str());
        first = false;
    }
    std::printf("%s],\n  \"failed\": [", first ? "" : "\n  ");
    first = true;
    for (const FrameReport& r : reports) {
        if (r.error.empty())
            continue;
        std::printf("%s\n    {\"frame\": %lld, \"time\": %s, \"file\": %s, \"error\": %s%s, \"mediaProblems\": %s}",
                    first ? "" : ",", r.frame, timeJSON(r.time).c_str(), jsonText(r.file).c_str(),
                    jsonText(r.error).c_str(), plugInsJSON(r).c_str(), mediaProblemsJSON(r.mediaProblems).c_str());
        first = false;
    }
    std::printf("%s],\n  \"notRendered\": [", first ? "" : "\n  ");
    first = true;
    for (const FrameReport& r : reports) {
        if (!r.notRendered)
            continue;
        std::printf("%s\n    {\"frame\": %lld, \"file\": %s}", first ? "" : ",", r.frame, jsonText(r.file).c_str());
        first = false;
    }
    // The media with problems, with the frames drawn without them.
    std::vector<FrameMediaProblems> media;
    for (const FrameReport& r : reports)
        if (!r.mediaProblems.empty())
            media.push_back({r.frame, r.mediaProblems});
    std::printf("%s],\n  \"mediaProblems\": %s\n}\n", first ? "" : "\n  ", problemMediaJSON(media).c_str());
}

/// --graph: the render graph of the first chosen frame, nothing rendered.
int renderGraphCommand(const RenderOptions& o, QVDocument& document, QVScene& scene, const std::vector<long long>& chosen)
{
    const long long frame = chosen.empty() ? 0 : chosen.front();
    VxRenderingTechnology technology = QVPreferenceManager::Instance()->getRenderingTechnology();
    if (o.depth)
        technology.setBitDepth(*o.depth == 8 ? KWBitDepth::k8Bit : *o.depth == 16 ? KWBitDepth::k16Bit : KWBitDepth::k32Bit);
    technology.setIsCPU(o.cpu);
    return printRenderGraph(document, scene.getTimeForFrame(static_cast<double>(frame)), technology, o.scale,
                            o.quality, o.json);
}

// ---- One object alone (--node) ----------------------------------------------------------------

/// The render node of the scene with the ID; exits 2 naming it when there is
/// no such object or it is no render node. -1 to go on.
int findRenderNode(QVScene& scene, const char* id, QVRenderNode** node)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(id, &end, 10);
    if (end == id || *end || errno || value > 0xffffffffull || id[0] == '-' || id[0] == '+')
        return renderUsageError(std::string("--node wants an object ID, not \"") + id + "\"");
    const auto objectID = static_cast<std::uint32_t>(value);
    QVSceneNode* sceneNode = scene.getNode(objectID);
    QVObjectManipulator* object = sceneNode ? static_cast<QVObjectManipulator*>(sceneNode) : scene.getObject(objectID);
    if (!object) {
        std::fprintf(stderr, "plexa: render: no object with ID %s\n", id);
        return 2;
    }
    *node = dynamic_cast<QVRenderNode*>(object);
    if (!*node) {
        std::fprintf(stderr, "plexa: render: object %s (%s) is not something that renders\n", id,
                     object->getName().toUTF8().c_str());
        return 2;
    }
    return -1;
}

/// The frames of one object: the chosen ones when --frames is given or the
/// output names a frame number each; otherwise the first frame alone.
void firstFrameOnlyUnlessAsked(const RenderOptions& o, const RenderPattern& pattern, FrameSelection::Range& range)
{
    if (!o.frames && !pattern.hasNumber())
        range.last = range.first;
}

} // namespace

void renderUsage()
{
    RenderOptions o;
    renderOptions(o).printUsage();
}

namespace {

/// The frames a run renders when --frames is not given: the play range (with
/// --duration the project's new length), at least one frame.
FrameSelection::Range renderDefaultRange(const RenderOptions& o, QVScene& scene)
{
    const KWTimeRange& play = o.duration ? scene.getTimeRange() : scene.getPlayRange();
    FrameSelection::Range r;
    r.first = frameAt(scene, play.start);
    r.last = frameAt(scene, CMTimeAdd(play.start, play.duration)) - 1;
    if (r.last < r.first)
        r.last = r.first;
    return r;
}

/// The render settings for --depth and --cpu over the registered defaults
/// (PLEXA_BITDEPTH applies as in the application).
VxRenderingTechnology renderTechnologyOf(const RenderOptions& o)
{
    VxRenderingTechnology technology = QVPreferenceManager::Instance()->getRenderingTechnology();
    if (o.depth)
        technology.setBitDepth(*o.depth == 8 ? KWBitDepth::k8Bit : *o.depth == 16 ? KWBitDepth::k16Bit : KWBitDepth::k32Bit);
    technology.setIsCPU(o.cpu);
    return technology;
}

/// The whole range as one movie.
int renderMovieOfRange(const RenderOptions& o, QVDocument& document, const FrameSelection::Range& range,
                       FLMovieWriter::Codec codec, bool fontsMissing)
{
    if (range.step != 1)
        return renderUsageError("a movie takes every frame of its range: --frames A-B without a step");
    MovieOptions movie;
    movie.file = o.file;
    movie.output = o.pattern;
    movie.codec = codec;
    movie.noAudio = o.noAudio;
    movie.overwrite = o.overwrite;
    movie.json = o.json;
    movie.quiet = o.quiet;
    movie.scale = o.scale;
    movie.quality = o.quality;
    movie.technology = renderTechnologyOf(o);
    movie.first = range.first;
    movie.last = range.last;
    movie.allowMissingMedia = o.allowMissingMedia;
    const int code = renderMovie(movie, document);
    return code == 0 && fontsMissing ? 1 : code;
}

/// A stop that came while the names were checked: nothing rendered, every
/// frame not skipped is one not written (with --json each is listed, the
/// names not yet checked made for the list). The exit code for the signal.
int renderStoppedWhileChecking(const RenderOptions& o, QVScene& scene, const RenderPattern& pattern,
                               const std::vector<long long>& frames, std::vector<FrameReport>& reports,
                               RunReport& run)
{
    const std::size_t checked = reports.size();
    std::size_t notWritten = frames.size() - checked;
    for (FrameReport& r : reports)
        if (!r.skipped) {
            r.notRendered = true;
            ++notWritten;
        }
    run.interruptedBy = RenderInterruption::requested();
    std::fprintf(stderr, "plexa: render: stopped by %s: 0 frames written, %zu not written\n",
                 RenderInterruption::nameOf(run.interruptedBy), notWritten);
    if (o.json) {
        for (std::size_t i = checked; i < frames.size(); ++i) {
            FrameReport r;
            r.frame = frames[i];
            r.time = scene.getTimeForFrame(static_cast<double>(frames[i]));
            r.file = pattern.fileFor(frames[i]);
            r.notRendered = true;
            reports.push_back(std::move(r));
        }
        printJSON(reports, run, o.file, o.node);
    }
    return RenderInterruption::exitCodeFor(run.interruptedBy);
}

/// Every frame's name, checked before anything is rendered (nothing is
/// rendered when one would be refused), the names' folders made once each,
/// then what killed runs left beside these frames removed. -1, or the exit
/// code (4) when a name is refused or a folder cannot be made. A stop
/// request ends the checks at once (the exit code for the signal, the run
/// reported as stopped).
int renderNameFrames(const RenderOptions& o, QVScene& scene, const RenderPattern& pattern,
                     const std::vector<long long>& frames, RenderInterruption& interruption,
                     std::vector<FrameReport>& reports, RunReport& run)
{
    bool refused = false;
    for (const long long frame : frames) {
        interruption.testPoint(frame, RenderInterruption::Stage::checking);
        if (RenderInterruption::requested())
            return renderStoppedWhileChecking(o, scene, pattern, frames, reports, run);
        FrameReport r;
        r.frame = frame;
        r.time = scene.getTimeForFrame(static_cast<double>(frame));
        r.file = pattern.fileFor(frame);
        struct stat info{};
        if (::lstat(r.file.c_str(), &info) == 0) {
            if (o.skipExisting) {
                r.skipped = true;
            } else if (!o.overwrite || S_ISDIR(info.st_mode)) {
                std::fprintf(stderr, "plexa: %s: %s\n", r.file.c_str(),
                             S_ISDIR(info.st_mode) ? "is a folder" : "exists (use --overwrite or --skip-existing)");
                refused = true;
            }
        }
        reports.push_back(std::move(r));
    }
    if (refused)
        return 4;
    std::string lastFolder;
    for (const FrameReport& r : reports) {
        if (RenderInterruption::requested())
            return renderStoppedWhileChecking(o, scene, pattern, frames, reports, run);
        const std::string folder = std::filesystem::path(r.file).parent_path().string();
        if (folder != lastFolder && !OutputFolder::prepareFor(r.file))
            return 4;
        lastFolder = folder;
    }
    if (RenderInterruption::requested())
        return renderStoppedWhileChecking(o, scene, pattern, frames, reports, run);
    std::vector<std::string> names;
    for (const FrameReport& r : reports)
        names.push_back(r.file);
    run.removedTemporaries = RenderOutput::removeStaleTemporaries(names, true);
    return -1;
}

/// How long an out-of-process plug-in may take for a frame: the option,
/// else the preference; its other calls 5 s, or that when less.
void renderLimitPlugInCalls(const RenderOptions& o)
{
    const double pluginSeconds = o.pluginTimeout.value_or(QVPreferenceManager::Instance()->getPlugInRenderTimeout());
    if (pluginSeconds > 0.0 && std::isfinite(pluginSeconds)) {
        const auto limit = std::chrono::milliseconds(static_cast<long long>(std::min(pluginSeconds, 86400.0) * 1000.0 + 0.5));
        ADNPlugInService::setCallLimits(limit, std::min<std::chrono::milliseconds>(limit, std::chrono::seconds(5)));
    }
}

/// What rendering the named frames needs and counts as it goes.
struct RenderFramesPass {
    const RenderOptions& o;
    QVDocument& document;
    const VxRenderingTechnology& technology;
    const RenderOutput::Encoding& encoding;
    QVRenderNode* node;
    unsigned colorMode;
    bool progress;
    RenderInterruption& interruption;
    std::vector<FrameReport>& reports;
    std::size_t toRender = 0;
    std::size_t done = 0;   // frames written or failed
    std::size_t failed = 0; // frames failed
};

/// Whole frames: several in flight at once, each written where it was
/// rendered; reported in frame order. -1, or 4 when a file could not be
/// written.
int renderWholeFrames(RenderFramesPass& pass)
{
    const RenderOptions& o = pass.o;
    RenderJobs renderJobs(pass.document, pass.technology, o.scale, o.quality, pass.colorMode,
                          o.jobs  ? o.jobs
                          : o.cpu ? RenderJobs::defaultCPUJobCount()
                                  : RenderJobs::defaultGLJobCount());
    renderJobs.setEncoding(pass.encoding);
    std::vector<JobFrame> jobFrames;
    for (const FrameReport& r : pass.reports) {
        JobFrame f;
        f.frame = r.frame;
        f.time = r.time;
        f.file = r.file;
        f.skipped = r.skipped;
        jobFrames.push_back(std::move(f));
    }
    std::size_t ended = 0;
    const bool wrote = renderJobs.run(jobFrames, pass.interruption, [&](const JobFrame& f) {
        ++ended;
        if (!f.error.empty()) {
            if (pass.progress)
                std::fputc('\n', stderr);
            std::fprintf(stderr, "plexa: frame %lld: not rendered: %s\n", f.frame, f.error.c_str());
        } else if (pass.progress && f.written) {
            std::fprintf(stderr, "\rplexa: rendered frame %lld (%zu of %zu)", f.frame, ended, pass.toRender);
        }
    });
    for (std::size_t i = 0; i < pass.reports.size(); ++i) {
        FrameReport& r = pass.reports[i];
        const JobFrame& f = jobFrames[i];
        if (r.skipped)
            continue;
        r.seconds = f.seconds;
        r.phases = f.phases;
        r.notRendered = f.notRendered;
        r.error = f.notRendered ? std::string() : f.error;
        r.failedPlugins = f.lostPlugIns;
        r.skippedPlugins = f.skippedPlugIns;
        if (f.written || !r.error.empty())
            ++pass.done;
        if (!r.error.empty())
            ++pass.failed;
    }
    if (!wrote) {
        if (pass.progress)
            std::fputc('\n', stderr);
        for (const JobFrame& f : jobFrames)
            if (!f.writeError.empty())
                std::fprintf(stderr, "plexa: %s: %s\n", f.file.c_str(), errorText(f.writeError, f.file).c_str());
        return 4;
    }
    return -1;
}

/// One frame of a node, a view or a thumbnail, rendered and encoded; its
/// error in r.error.
std::vector<unsigned char> renderEncodeOneFrame(RenderFramesPass& pass, RenderFrame& renderer, FrameReport& r)
{
    const RenderOptions& o = pass.o;
    std::vector<unsigned char> png;
    try {
        std::shared_ptr<KWBitmap> image;
        if (o.thumbnail > 0.0)
            png = renderThumbnail(pass.document, dynamic_cast<QVSceneNode*>(pass.node), r.time, o.thumbnail,
                                  pass.technology, &r.error);
        else
            image = pass.node ? renderer.renderNode(pass.node, r.time, &r.error) : renderer.render(r.time, &r.error);
        if (image && o.view)
            image = renderViewed(pass.document, image, *o.view, pass.technology, &r.error);
        const KWFramePhases::Scope encoding(KWFramePhases::kEncode);
        if (image)
            png = RenderOutput::encodeFrame(*image, pass.colorMode, pass.encoding);
        else if (png.empty() && r.error.empty())
            r.error = "nothing was rendered";
    } catch (const std::exception& error) {
        r.error = errorText(error);
    }
    return png;
}

/// A node, a view or thumbnails: one frame after the other. -1, or 4 when a
/// file could not be written.
int renderFramesOneByOne(RenderFramesPass& pass, RenderFrame& renderer)
{
    for (FrameReport& r : pass.reports) {
        if (r.skipped)
            continue;
        if (RenderInterruption::requested()) {
            r.notRendered = true;
            continue;
        }
        if (pass.progress)
            std::fprintf(stderr, "\rplexa: rendering frame %lld (%zu of %zu)", r.frame, pass.done + 1, pass.toRender);
        const auto start = std::chrono::steady_clock::now();
        const KWFramePhases::Bind phases(&r.phases);
        const std::vector<unsigned char> png = renderEncodeOneFrame(pass, renderer, r);
        if (RenderInterruption::requested()) {
            // The frame in flight is abandoned, rendered or not.
            r.error.clear();
            r.notRendered = true;
            continue;
        }
        if (!r.error.empty()) {
            // A failed frame writes nothing.
            if (pass.progress)
                std::fputc('\n', stderr);
            std::fprintf(stderr, "plexa: frame %lld: not rendered: %s\n", r.frame, r.error.c_str());
            ++pass.failed;
            ++pass.done;
            continue;
        }
        try {
            const KWFramePhases::Scope writing(KWFramePhases::kWrite);
            const bool written = RenderOutput::writeAtomically(r.file, png, [&] {
                pass.interruption.testPoint(r.frame, RenderInterruption::Stage::writing);
                return RenderInterruption::requested() == 0;
            });
            if (!written) {
                r.notRendered = true;
                continue;
            }
        } catch (const std::exception& error) {
            if (pass.progress)
                std::fputc('\n', stderr);
            std::fprintf(stderr, "plexa: %s: %s\n", r.file.c_str(), errorText(error, r.file).c_str());
            return 4;
        }
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++pass.done;
        pass.interruption.testPoint(r.frame, RenderInterruption::Stage::written);
    }
    return -1;
}

/// The run's last progress line, or what stopped it.
void renderReportEnd(const RenderFramesPass& pass, int interruptedBy)
{
    const std::string failedText = pass.failed ? ", " + std::to_string(pass.failed) + " failed" : std::string();
    if (interruptedBy) {
        const std::size_t left = static_cast<std::size_t>(std::count_if(
            pass.reports.begin(), pass.reports.end(), [](const FrameReport& r) { return r.notRendered; }));
        if (pass.progress)
            std::fputc('\n', stderr);
        std::fprintf(stderr, "plexa: render: stopped by %s: %zu frames written%s, %zu not written\n",
                     RenderInterruption::nameOf(interruptedBy), pass.done - pass.failed, failedText.c_str(), left);
    } else if (pass.progress) {
        std::fprintf(stderr, "\rplexa: %zu frames rendered%s\n", pass.done - pass.failed, failedText.c_str());
    }
}

/// What each frame's plug-ins did (notes at the frame's times up to the next
/// frame) and the media it was drawn without, into its report; the frames
/// lacking media are printed. Whether any frame lacked media.
bool renderCollectFrameNotes(QVScene& scene, std::vector<FrameReport>& reports)
{
    const CMTime frameDuration = scene.getFrameDuration();
    std::vector<FrameMediaProblems> framesLacking;
    // Added to what the frame's render job found (lost plug-in processes).
    auto add = [](std::vector<std::string>& names, std::vector<std::string> more) {
        for (std::string& name : more)
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(std::move(name));
    };
    for (FrameReport& r : reports) {
        if (r.skipped)
            continue;
        const CMTime end = CMTimeAdd(r.time, frameDuration);
        // The effects name their plug-ins by class; a lost process the frame's
        // job found (by the plug-in's display name) counts only when no
        // effect of the frame said which plug-in failed.
        std::vector<std::string> failed = QVExtendaRenderReport::take(r.time, end, QVExtendaRenderReport::kFailed);
        if (!failed.empty())
            r.failedPlugins.clear();
        add(r.failedPlugins, std::move(failed));
        add(r.skippedPlugins, QVExtendaRenderReport::take(r.time, end, QVExtendaRenderReport::kSkipped));
        // The media the frame was drawn without, each with its reason.
        r.mediaProblems = takeFrameMediaProblems(scene, r.frame);
        if (!r.mediaProblems.empty())
            framesLacking.push_back({r.frame, r.mediaProblems});
    }
    printFrameMediaProblems(framesLacking);
    return !framesLacking.empty();
}

} // namespace

int renderCommand(int argc, char** argv)
{
    RenderOptions o;
    if (const int code = readRenderOptions(argc, argv, o); code >= 0)
        return code;
    FLMovieWriter::Codec movieCodec = FLMovieWriter::Codec::ProRes4444;
    if (const int code = checkMovieOptions(o.pattern, o.codec, o.chunk, o.skipExisting, o.node,
                                           o.view || o.thumbnail > 0.0, o.graph, movieCodec);
        code >= 0)
        return code;
    if (o.noAudio && !isMovieOutput(o.pattern))
        return renderUsageError("--no-audio goes with a .mov or .mp4 movie");
    if (o.cpu && o.gl)
        return renderUsageError("--cpu and --gl choose one renderer each: give one");
    // Before the engine starts any pool.
    if (o.threads)
        KWInfo::setWorkerCount(o.threads);

    std::string why;
    const bool movie = isMovieOutput(o.pattern);
    const std::optional<RenderPattern> pattern =
        o.pattern && !movie ? RenderPattern::parse(o.pattern, &why) : std::optional<RenderPattern>();
    if (o.pattern && !movie && !pattern) {
        // render writes movies as well as frames: every ending it takes.
        if (why.rfind("the output name must end in", 0) == 0)
            why = "the output name must end in \".png\", \".tif\", \".tiff\" or \".exr\" (frames), or \".mov\" or "
                  "\".mp4\" (a movie)";
        return renderUsageError(why);
    }
    if (movie && o.outputBits)
        return renderUsageError("--output-bits goes with still files; a movie's samples are its codec's");
    std::optional<RenderOutput::Encoding> fileEncoding;
    if (o.pattern && !movie && !(fileEncoding = RenderOutput::encodingFor(o.pattern, o.outputBits, &why)))
        return renderUsageError(why);
    if (fileEncoding) {
        fileEncoding->compression = o.compression;
        if (o.thumbnail > 0.0 && (fileEncoding->format != KWImageFormat::kPNG || fileEncoding->bits != 8))
            return renderUsageError("--thumbnail writes 8-bit PNG only");
    }
    std::optional<FrameSelection::Range> range;
    if (o.frames && !(range = FrameSelection::parseRange(o.frames, &why)))
        return renderUsageError(why);
    FrameSelection::Chunk chunk;
    if (o.chunk) {
        const std::optional<FrameSelection::Chunk> parsed = FrameSelection::parseChunk(o.chunk, &why);
        if (!parsed)
            return renderUsageError(why);
        chunk = *parsed;
    }

    HeadlessSession session(HeadlessSession::Application::headless);

    QVDocument document(false);
    const auto loadStart = std::chrono::steady_clock::now();
    QVScene* scene = openProjectScene(o.file, document);
    if (!scene)
        return 3;

    if (const int code = applyHostSettings(o, document); code >= 0)
        return code;

    o.cpu = renderOnProcessor(o.cpu, o.gl);
    RunReport run;
    run.renderer = rendererName(o.cpu);
    run.stats = o.stats;
    run.loadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - loadStart).count();

    QVRenderNode* node = nullptr;
    if (o.node) {
        if (const int code = findRenderNode(*scene, o.node, &node); code >= 0)
            return code;
    }

    if (!range)
        range = renderDefaultRange(o, *scene);
    if (node)
        firstFrameOnlyUnlessAsked(o, *pattern, *range);
    // Frames after the project's end show nothing of it: asked for by
    // mistake more often than not, so only on request.
    if (const long long last = lastProjectFrame(*scene); o.frames && range->last > last && !o.beyondEnd) {
        std::fprintf(stderr,
                     "plexa: %s: --frames %s goes past the project's last frame, %lld "
                     "(--beyond-end renders frames after the end)\n",
                     o.file, o.frames, last);
        return 2;
    }
    const std::vector<long long> chosen = FrameSelection::framesOf(*range);
    const bool fontsMissing = reportMissingFonts(o.file, *scene);
    if (o.graph)
        return renderGraphCommand(o, document, *scene, chosen);
    if (movie)
        return renderMovieOfRange(o, document, *range, movieCodec, fontsMissing);
    if (!pattern->hasNumber() && chosen.size() > 1)
        return renderUsageError(std::string("\"") + o.pattern + "\" has no frame number (%d), so it can name one frame, not " +
                          std::to_string(chosen.size()));
    const std::vector<long long> frames = FrameSelection::chunkOf(chosen, chunk);

    VxRenderingTechnology technology = renderTechnologyOf(o);
    // Unless --depth says, frames render deep enough for the files: 16-bit
    // integer samples need float (half carries 11 bits), half files half.
    if (!o.depth && fileEncoding) {
        const int needed = RenderOutput::renderBitsFor(*fileEncoding);
        if (needed > technology.getBitsPerChannel())
            technology.setBitDepth(needed == 16 ? KWBitDepth::k16Bit : KWBitDepth::k32Bit);
    }
    run.depth = technology.getBitsPerChannel();
    if (fileEncoding) {
        run.format = RenderOutput::formatName(fileEncoding->format);
        run.bits = fileEncoding->bits;
    }
    run.threads = technology.getNumberOfCoresToUse();

    // From here a stop request ends the run: during the checks nothing is
    // rendered, the frames in flight later are given up (their renders ask
    // the abort test while they draw), and no file is left half written.
    RenderInterruption interruption;
    std::vector<FrameReport> reports;
    if (const int code = renderNameFrames(o, *scene, *pattern, frames, interruption, reports, run); code >= 0)
        return code;
    renderLimitPlugInCalls(o);

    RenderFrame renderer(document, technology, o.scale, o.quality);
    renderer.setAbortTest(&RenderInterruption::abortTest);
    QVExportSettings exportSettings;
    scene->getExportSettings(exportSettings);

    QVExtendaRenderReport::setCollecting(true);
    const MediaProblemCollection mediaReport;
    RenderFramesPass pass{o,        document, technology, *fileEncoding, node, exportSettings.getColorMode(),
                          !o.quiet && ::isatty(STDERR_FILENO), interruption, reports};
    pass.toRender = static_cast<std::size_t>(
        std::count_if(reports.begin(), reports.end(), [](const FrameReport& r) { return !r.skipped; }));
    if (const int code = !node && !o.view ? renderWholeFrames(pass) : renderFramesOneByOne(pass, renderer); code >= 0)
        return code;
    run.interruptedBy = RenderInterruption::requested();
    renderReportEnd(pass, run.interruptedBy);
    const bool mediaMissing = renderCollectFrameNotes(*scene, reports);
    QVExtendaRenderReport::setCollecting(false);
    std::vector<std::pair<long long, std::vector<std::string>>> skipped, failedInWritten;
    for (const FrameReport& r : reports) {
        skipped.emplace_back(r.frame, r.skippedPlugins);
        // A frame that failed as a whole is listed already.
        if (!r.skipped && !r.notRendered && r.error.empty())
            failedInWritten.emplace_back(r.frame, r.failedPlugins);
    }
    const bool effectsFailed = reportFailedEffects(o.file, failedInWritten);
    const bool effectsDropped = reportDroppedEffects(o.file, skipped);
    run.programsBuilt = VxMaterial::programsBuilt();
    if (o.json)
        printJSON(reports, run, o.file, node ? o.node : nullptr);
    else if (o.stats)
        printStats(reports, run);
    if (run.interruptedBy)
        return RenderInterruption::exitCodeFor(run.interruptedBy);
    return pass.failed || fontsMissing || effectsFailed || effectsDropped || (mediaMissing && !o.allowMissingMedia)
               ? 1
               : 0;
}

} // namespace plexa
