// plexa flow info FILE.mv: what an optical-flow cache file holds (its
// header, present fields and their maximum displacements).
// plexa flow remap ... TIME: a template's time for a host clip's time, or
// back, as QFTimeRemap maps it.

#include "Commands.h"

#include <Talvex/Application/QFTimeRemap.h>
#include <Talvex/OpticalFlow/QVOpticalFlowCacheFile.h>
#include <Talvex/OpticalFlow/QVOpticalFlowCacheFileImpl.h>
#include <Talvex/OpticalFlow/QVOpticalFlowFrameSets.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWURL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace plexa {

namespace {

const char* cacheResultText(int code)
{
    switch (code) {
    case 1: return "cannot be opened";
    case 2: return "no such file";
    case 3: return "access denied";
    case 4: return "read-only";
    case 5: return "open with another header";
    case 6: return "not open";
    case 7: return "not an optical-flow cache file, or a damaged one (bad header)";
    case 8: return "read error";
    case 9: return "write error";
    case 10: return "flush error";
    case 11: return "disk full";
    case 12: return "field absent";
    case 13: return "field index out of range";
    default: return "failed";
    }
}

int flowInfo(int argc, char** argv)
{
    bool json = false;
    const char* file = nullptr;
    const int status = readJsonAndOperand("flow info", argc, argv, &flowUsage, json, file);
    if (status >= 0)
        return status;
    if (!file) {
        flowUsage();
        return 2;
    }
    using QVOpticalFlow::CacheFile;
    CacheFile cache;
    const int opened = CacheFile::openForReading(KWURL(KWString(file)), cache);
    if (opened != 0) {
        std::fprintf(stderr, "plexa: %s: %s\n", file, cacheResultText(opened));
        return opened == CacheFile::kBadHeader ? 4 : 2;
    }
    QVOpticalFlow::CacheFileInfo info;
    cache.getInfo(info);
    int version = 0;
    bool swapped = false;
    {
        const auto& impl = cache.getImpl();
        std::lock_guard<std::recursive_mutex> lock(impl->mutex);
        version = impl->header.version;
        swapped = impl->header.swap;
    }
    Chronalg::IntervalSet<std::uint32_t> present;
    cache.getVectorFieldSet(present);

    std::string fields, ranges;
    std::string text;
    int problems = 0;
    for (const auto& interval : present.getIntervals()) {
        if (!ranges.empty())
            ranges += ", ";
        ranges += "[" + std::to_string(interval.begin) + ", " + std::to_string(interval.end) + "]";
        for (std::uint32_t i = interval.begin; i < interval.end; ++i) {
            const int check = cache.checkField(i);
            float x = 0, y = 0;
            if (check == 0) {
                QVOpticalFlow::VectorField field(info.vectorsWidth, info.vectorsHeight);
                if (cache.readField(i, field) == 0)
                    field.getMaxDisplacement(x, y);
                else
                    ++problems;
            } else {
                ++problems;
            }
            const bool ok = check == 0;
            if (!fields.empty())
                fields += ", ";
            fields += "{\"field\": " + std::to_string(i) + ", \"readable\": " + (ok ? "true" : "false") +
                      ", \"maxDisplacement\": [" + jsonExactNumber(x) + ", " + jsonExactNumber(y) + "]}";
            char line[160];
            if (ok)
                std::snprintf(line, sizeof line, "  field %u: max displacement %g, %g\n", i, double(x), double(y));
            else
                std::snprintf(line, sizeof line, "  field %u: unreadable (%s)\n", i, cacheResultText(check));
            text += line;
        }
    }
    if (json) {
        std::printf("{\"file\": %s, \"version\": %d, \"byteOrder\": \"%s\", \"sourceWidth\": %u, "
                    "\"sourceHeight\": %u, \"totalFields\": %u, \"fieldMode\": %s, \"resolution\": \"%s\", "
                    "\"vectorsWidth\": %u, \"vectorsHeight\": %u, \"presentFields\": [%s], \"fields\": [%s]}\n",
                    jsonText(file).c_str(), version, swapped ? "swapped" : "native", info.sourceWidth,
                    info.sourceHeight, info.totalFields, info.fieldMode ? "true" : "false",
                    info.resolution ? "half" : "full", info.vectorsWidth, info.vectorsHeight, ranges.c_str(),
                    fields.c_str());
    } else {
        std::printf("%s: version %d (%s byte order), %u x %u source, %s, %s resolution, %u x %u vectors\n", file,
                    version, swapped ? "swapped" : "native", info.sourceWidth, info.sourceHeight,
                    info.fieldMode ? "field mode" : "frame mode", info.resolution ? "half" : "full",
                    info.vectorsWidth, info.vectorsHeight);
        std::printf("%llu of %u fields present%s%s\n", static_cast<unsigned long long>(QVOpticalFlow::count(present)),
                    info.totalFields, ranges.empty() ? "" : ": ", ranges.c_str());
        std::fputs(text.c_str(), stdout);
    }
    if (problems) {
        std::fprintf(stderr, "plexa: %s: %d field%s cannot be read\n", file, problems, problems == 1 ? "" : "s");
        return 4;
    }
    return 0;
}

/// Seconds ("2.5") or an exact value/timescale ("5/2").
bool readTime(const char* text, CMTime& time)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    if (const char* slash = std::strchr(text, '/')) {
        const long long value = std::strtoll(text, &end, 10);
        if (end != slash)
            return false;
        const long long scale = std::strtoll(slash + 1, &end, 10);
        if (*end != '\0' || scale <= 0 || scale > 0x7fffffff)
            return false;
        time = CMTimeMake(value, static_cast<CMTimeScale>(scale));
        return true;
    }
    const double seconds = std::strtod(text, &end);
    if (*end != '\0' || !std::isfinite(seconds) || std::fabs(seconds) > 1e12)
        return false;
    // Exact for whole frames at 24, 25, 30, 50 and 60 per second.
    time = CMTimeMakeWithSeconds(seconds, 600);
    return true;
}

int flowRemap(int argc, char** argv)
{
    QFTimeRemap remap;
    bool json = false, back = false, haveClip = false;
    CMTimeRange clip = kCMTimeRangeZero;
    const char* timeText = nullptr;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](CMTime& t) {
            if (i + 1 >= argc || !readTime(argv[i + 1], t)) {
                std::fprintf(stderr, "plexa: flow remap: %s needs a time (seconds or value/timescale)\n", arg.c_str());
                return false;
            }
            ++i;
            return true;
        };
        CMTime t = kCMTimeZero;
        if (arg == "--json") {
            json = true;
        } else if (arg == "--help" || arg == "-h") {
            flowUsage();
            return 0;
        } else if (arg == "--intro" || arg == "--scalable" || arg == "--outro") {
            if (!value(t))
                return 2;
            if (arg == "--intro")
                remap.setIntroDuration(t);
            else if (arg == "--scalable")
                remap.setScaleableDuration(t);
            else
                remap.setOutroDuration(t);
        } else if (arg == "--loop") {
            remap.setIsLoop(true);
        } else if (arg == "--intro-optional") {
            remap.setIsIntroOptional(true);
        } else if (arg == "--outro-optional") {
            remap.setIsOutroOptional(true);
        } else if (arg == "--back") {
            back = true;
        } else if (arg == "--clip") {
            const std::string spec = i + 1 < argc ? argv[i + 1] : "";
            const std::size_t comma = spec.find(',');
            CMTime start, duration;
            if (comma == std::string::npos || !readTime(spec.substr(0, comma).c_str(), start) ||
                !readTime(spec.substr(comma + 1).c_str(), duration) || CMTimeCompare(duration, kCMTimeZero) < 0) {
                std::fprintf(stderr, "plexa: flow remap: --clip needs START,DURATION (a duration not below 0)\n");
                return 2;
            }
            clip = CMTimeRangeMake(start, duration);
            haveClip = true;
            ++i;
        } else if (arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9') && arg[1] != '.') {
            std::fprintf(stderr, "plexa: flow remap: unexpected argument '%s'\n", arg.c_str());
            flowUsage();
            return 2;
        } else if (!timeText) {
            timeText = argv[i];
        } else {
            std::fprintf(stderr, "plexa: flow remap: unexpected argument '%s'\n", argv[i]);
            return 2;
        }
    }
    CMTime time;
    if (!haveClip || !timeText || !readTime(timeText, time)) {
        std::fprintf(stderr, "plexa: flow remap: needs --clip START,DURATION and a TIME\n");
        flowUsage();
        return 2;
    }
    const CMTimeRange valid = remap.getValidPlexaRange();
    if (back) {
        const CMTime component = remap.componentTimeFromPlexaTime(time, clip);
        if (json)
            std::printf("{\"templateTime\": %s, \"componentTime\": %s, \"validRange\": {\"start\": %s, \"duration\": %s}}\n",
                        jsonTime(time).c_str(), jsonTime(component).c_str(), jsonTime(valid.start).c_str(),
                        jsonTime(valid.duration).c_str());
        else
            std::printf("component time %g s (%lld/%d)\n", CMTimeGetSeconds(component),
                        static_cast<long long>(component.value), component.timescale);
        return 0;
    }
    CMTime ratio = kCMTimeInvalid;
    const CMTime plexaTime = remap.plexaTimeFromComponentTime(time, clip, &ratio);
    if (json) {
        std::printf("{\"componentTime\": %s, \"templateTime\": %s, \"pass\": %lld, \"ratio\": %s, "
                    "\"showsIntro\": %s, \"showsOutro\": %s, \"validRange\": {\"start\": %s, \"duration\": %s}}\n",
                    jsonTime(time).c_str(), jsonTime(plexaTime).c_str(), static_cast<long long>(plexaTime.epoch),
                    jsonExactNumber(CMTimeGetSeconds(ratio)).c_str(), remap.shouldShowIntro() ? "true" : "false",
                    remap.shouldShowOutro() ? "true" : "false", jsonTime(valid.start).c_str(),
                    jsonTime(valid.duration).c_str());
    } else {
        std::printf("template time %g s (%lld/%d), pass %lld, ratio %g\n", CMTimeGetSeconds(plexaTime),
                    static_cast<long long>(plexaTime.value), plexaTime.timescale,
                    static_cast<long long>(plexaTime.epoch), CMTimeGetSeconds(ratio));
    }
    return 0;
}

} // namespace

void flowUsage()
{
    std::printf("Usage: plexa flow info [--json] FILE.mv\n"
                "       plexa flow remap [--json] [--intro T] [--scalable T] [--outro T] [--loop]\n"
                "                        [--intro-optional] [--outro-optional] [--back] --clip START,DURATION TIME\n"
                "\n"
                "info: what an optical-flow cache file holds: its version and byte order, the\n"
                "clip's size, the number of fields its table has room for, field or frame mode,\n"
                "the resolution and size of its vector grids, the fields present and the largest\n"
                "horizontal and vertical displacement of each.\n"
                "\n"
                "remap: the template time shown at TIME of a host clip (START, DURATION) that\n"
                "shows a template of an intro, a scalable middle and an outro: the intro and\n"
                "outro play at their own speed, the middle stretches to fill the clip (or\n"
                "repeats, with --loop; the pass is the number of finished repeats); optional\n"
                "sections are hidden. With --back, TIME is a template time and the answer the\n"
                "clip's time. Times are seconds (2.5) or value/timescale (5/2).\n"
                "\n"
                "Exit status: 0 done, 2 usage error or a file that cannot be opened,\n"
                "4 a damaged cache file or unreadable fields.\n");
}

int flowCommand(int argc, char** argv)
{
    if (argc < 1 || std::strcmp(argv[0], "--help") == 0 || std::strcmp(argv[0], "-h") == 0) {
        flowUsage();
        return argc < 1 ? 2 : 0;
    }
    if (std::strcmp(argv[0], "info") == 0)
        return flowInfo(argc - 1, argv + 1);
    if (std::strcmp(argv[0], "remap") == 0)
        return flowRemap(argc - 1, argv + 1);
    std::fprintf(stderr, "plexa: flow: unknown action '%s'\n", argv[0]);
    flowUsage();
    return 2;
}

} // namespace plexa
