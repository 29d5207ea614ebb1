/*
 * Maps a subcommand's name to the functions that run it, and holds small helpers that subcommands
 * share. A static table pairs names with summaries, entry points and usage printers, and
 * findCommand walks it up to the closing null name. The helpers format numbers, times and text for
 * reports, decide whether an output path may be written, and turn times into frame numbers. None
 * of them keeps state between calls, so no order of calls is needed. Pointers handed out refer to
 * the constant table itself and stay valid for the whole run.
 */
#include "Commands.h"

#include <Talvex/CompositorObject/QVScene.h>

#include <cmtime/CMTime.h>
#include <runtime/Json.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>

namespace plexa {

namespace {

// The all-null entry must stay last: findCommand stops at the first null name, so an entry placed
// after it would never be found, and without it the walk would run past the array.
const Command kCommands[] = {
    {"types", "list the registered object types", &typesCommand, &typesUsage},
    {"gl-info", "report the OpenGL renderer, versions, limits and extensions", &glInfoCommand, &glInfoUsage},
    {"info", "report what a project file holds, without changing it", &infoCommand, &infoUsage},
    {"convert", "read a project and write it again in the current format", &convertCommand, &convertUsage},
    {"describe", "report the channels and file element of a new object of a type", &describeCommand,
     &describeUsage},
    {"import", "make a new project holding the given media files", &importCommand, &importUsage},
    {"render", "render frames of a project into PNG, TIFF or OpenEXR files, or a .mov or .mp4 movie",
     &renderCommand, &renderUsage},
    {"values", "report a channel's values frame by frame, keyframed and with behaviours", &valuesCommand,
     &valuesUsage},
    {"inspect", "list an object's inspector rows, or change them and write a new project", &inspectCommand,
     &inspectUsage},
    {"new", "write a new empty project with a project preset's settings", &newCommand, &newUsage},
    {"presets", "list, create, copy, rename and delete project presets; choose the default", &presetsCommand,
     &presetsUsage},
    {"vault", "list the autosave vault's projects and copies, or restore a copy", &vaultCommand, &vaultUsage},
    {"collect", "save a project with copies of its media in a folder named after it", &collectCommand,
     &collectUsage},
    {"outline", "report a shape's sampled outline frame by frame", &outlineCommand, &outlineUsage},
    {"probe", "report what media files hold: kind, format, size, frames, rate, layers, sound", &probeCommand,
     &probeUsage},
    {"fonts", "list the installed font families and typefaces as the font pickers show them", &fontsCommand,
     &fontsUsage},
    {"glyph", "report the outline loops of a font's glyphs and the triangles they are drawn with, or draw them",
     &glyphCommand, &glyphUsage},
    {"extrude", "report the bevelled meshes 3D text is built of, or write them as OBJ or a shaded PNG",
     &extrudeCommand, &extrudeUsage},
    {"open", "open a project in its window (needs a display)", &openCommand, &openUsage},
    {"relink", "find the media a project misses and write it pointing at them", &relinkCommand, &relinkUsage},
    {"play", "play a project without a window and report the frame rate achieved", &playCommand, &playUsage},
    {"audio", "mix a project's sound into a WAV, AIFF or FLAC file, or play it", &audioCommand, &audioUsage},
    {"plugins", "list the effects plug-ins the host finds and the bundles it refuses", &pluginsCommand,
     &pluginsUsage},
    {"text", "list the text layers a host may edit, replace one's text, or find and replace in every layer", &textCommand,
     &textUsage},
    {"share", "export a project with a share setting: image sequence, sound or movie", &shareCommand, &shareUsage},
    {"rig", "list a project's rigs and widgets, or set a widget's value or snapshot, or add a widget",
     &rigCommand, &rigUsage},
    {"library",
     "list, search and describe the library's items; apply one to a project, save objects into it, list its "
     "presets, write an item's thumbnail or preview",
     &libraryCommand, &libraryUsage},
    {"edit",
     "change objects' timing (speed, duration, loop, shift, trim, split), delete, duplicate, rename, "
     "reorder or set their states, edit the project's time, and write a new project",
     &editCommand, &editUsage},
    {"flow", "analyse optical flow, report what a cache file holds, or map a template's time in a host clip",
     &flowCommand, &flowUsage},
    {"templates", "list the template browser's templates, collections and themes", &templatesCommand,
     &templatesUsage},
    {"sample", "report the colour of a point of a frame as the canvas shows it, with the info bar's readouts",
     &sampleCommand, &sampleUsage},
    {"markers", "list a project's markers; add and delete project markers", &markersCommand, &markersUsage},
    {"curves", "draw the curve editor's view of an object's channels into a PNG file", &curvesCommand,
     &curvesUsage},
    {"track", "analyse the trackers of a project's tracking behaviours and write the results", &trackCommand,
     &trackUsage},
    {"material", "list the materials of a project's 3D text styles with their layers", &materialCommand,
     &materialUsage},
    {"quality", "report or set the render quality of a project's exports, as the Render Quality window does",
     &qualityCommand, &qualityUsage},
    {"thumbnails", "write the pictures the image timeline shows of a layer as PNG files", &thumbnailsCommand,
     &thumbnailsUsage},
    {"waveform", "write the waveform strip of an audio track as the audio timeline draws it", &waveformCommand,
     &waveformUsage},
    {"template", "save a project as a template into the template browser, or remake a template's posters",
     &templateCommand, &templateUsage},
    {nullptr, nullptr, nullptr, nullptr},
};

} // namespace

const Command* commands()
{
    return kCommands;
}

// The match is exact and case-sensitive, so "Render" does not find "render". name must not be
// null, because strcmp reads it.
const Command* findCommand(const char* name)
{
    for (const Command* command = kCommands; command->name; ++command)
        if (std::strcmp(command->name, name) == 0)
            return command;
    return nullptr;
}

std::string jsonExactNumber(double value)
{
    // JSON has no spelling for infinity or NaN, and printf would write bare words such as "inf"
    // that break the report.
    if (!std::isfinite(value))
        return "null";
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The fraction is kept as text beside the seconds because the double may be rounded: a value of 3
// with timescale 2 gives {"seconds": 1.5, "value": "3/2"}. Infinite times are not numeric either
// and also give null.
std::string jsonTime(const CMTime& t)
{
    if (!CMTIME_IS_NUMERIC(t))
        return "null";
    char text[128];
    std::snprintf(text, sizeof text, "{\"seconds\": %.17g, \"value\": \"%lld/%d\"}", CMTimeGetSeconds(t),
                  (long long)t.value, t.timescale);
    return text;
}

std::string jsonText(const std::string& text)
{
    return rt::Json::quoted(text);
}

int refuseOutput(const char* in, const char* out, bool overwrite)
{
    // lstat looks at the entry itself, so a dangling link counts as existing, while stat follows
    // links to the file behind them.
    struct stat inInfo{}, outInfo{}, entry{};
    // Any entry of that name is replaced, a link too (dangling or not).
    const bool outExists = ::lstat(out, &entry) == 0;
    // Device and inode are compared rather than the paths, so a hard link or symbolic link to the
    // input is caught too. This comes before the overwrite test so that --overwrite cannot replace
    // the input. When the input cannot be examined, the comparison is skipped.
    if (outExists && ::stat(out, &outInfo) == 0 && ::stat(in, &inInfo) == 0 && inInfo.st_dev == outInfo.st_dev &&
        inInfo.st_ino == outInfo.st_ino) {
        std::fprintf(stderr, "plexa: %s: the output is the input; write to another file\n", out);
        return 4;
    }
    if (outExists && !overwrite) {
        std::fprintf(stderr, "plexa: %s: exists (use --overwrite to replace it)\n", out);
        return 4;
    }
    return 0;
}

// Normalising works on the text alone and resolves no links: in the working directory /w,
// "x/../y.mov" becomes "/w/y.mov", whether or not x exists.
std::string absolutePath(const char* path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? std::string(path) : absolute.lexically_normal().string();
}

long long frameAt(const QVScene& scene, const CMTime& time)
{
    const double duration = CMTimeGetSeconds(scene.getFrameDuration());
    // Written as a negated comparison so that a NaN duration is caught as well as zero and
    // negative ones, before the division.
    if (!(duration > 0.0))
        return 0;
    // The small addition keeps a time on a frame boundary in its own frame when the division
    // rounds down: 2.9999999999 becomes frame 3, while 2.9 stays in frame 2. Times before zero
    // give negative frames, since floor rounds downwards.
    return static_cast<long long>(std::floor(CMTimeGetSeconds(time) / duration + 1e-6));
}

// 8 gives 0 and 16 gives 1; every other value, not just 32, gives 2.
int depthCode(int bitsPerChannel)
{
    return bitsPerChannel == 8 ? 0 : bitsPerChannel == 16 ? 1 : 2;
}

// 1234567 comes out as "1.23457e+06". Infinity and NaN are not filtered here, unlike in
// jsonExactNumber, so the result is not fit for a JSON number.
std::string shortNumber(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6g", v);
    return buffer;
}

bool readFiniteNumber(const char* text, double& value)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an older error would
    // otherwise reject a good number.
    errno = 0;
    value = std::strtod(text, &end);
    // "12px" fails on the leftover text, "1e999" on errno, and "nan" or "inf" on the finite test.
    // value has been overwritten by then even when the answer is false, so callers must not count
    // on its old content.
    return errno == 0 && end && *end == '\0' && std::isfinite(value);
}

} // namespace plexa
