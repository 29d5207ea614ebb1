// plexa flow info FILE.mv: what an optical-flow cache file holds (its
// header, present fields and their maximum displacements).
// plexa flow remap ... TIME: a template's time for a host clip's time, or
// back, as QFTimeRemap maps it.
// plexa flow analyze FILE [--object ID|NAME]: the optical-flow analysis of
// the project's optical-flow elements, written to their cache files.

#include "CommandOptions.h"
#include "Commands.h"
#include "HeadlessSession.h"

#include <Talvex/Application/QFTimeRemap.h>
#include <Talvex/OpticalFlow/QVOpticalFlowCacheFile.h>
#include <Talvex/OpticalFlow/QVOpticalFlowCacheFileImpl.h>
#include <Talvex/OpticalFlow/QVOpticalFlowAnalyzerImpl.h>
#include <Talvex/OpticalFlow/QVOpticalFlowFrameSets.h>
#include <Talvex/OpticalFlow/QVOpticalFlowNaming.h>

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <pictora/RSNBRenderQueue.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWURL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

namespace plexa {

namespace {

// Words for the non-zero codes that opening a cache file and checking a field return. 0 is success
// and is not passed in; it would read "failed".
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

// The table binds the caller's variables by reference, so they have to live until parsing is done.
CommandOptions flowInfoOptions(bool& json, const char*& file)
{
    return CommandOptions("flow info", {"[--json] FILE.mv"},
                          "What an optical-flow cache file holds: its version and byte order, the\n"
                          "clip's size, the number of fields its table has room for, field or frame mode,\n"
                          "the resolution and size of its vector grids, the fields present and the largest\n"
                          "horizontal and vertical displacement of each.",
                          "Exit status: 0 done, 2 usage error or a file that cannot be opened,\n"
                          "4 a damaged cache file or unreadable fields.")
        .flag("--json", "one JSON object on standard output", json)
        .operand("FILE.mv", file);
}

// Opens the file, copies out its header data, then walks the present fields once, building the
// JSON and the plain text side by side. Unreadable fields are counted and reported rather than
// ending the walk.
int flowInfo(int argc, char** argv)
{
    bool json = false;
    const char* file = nullptr;
    if (const int status = flowInfoOptions(json, file).parse(argc, argv); status >= 0)
        return status;
    using QVOpticalFlow::CacheFile;
    CacheFile cache;
    const int opened = CacheFile::openForReading(KWURL(KWString(file)), cache);
    if (opened != 0) {
        std::fprintf(stderr, "plexa: %s: %s\n", file, cacheResultText(opened));
        // A bad header means the file was reached but is damaged, which has its own exit code; all
        // other failures to open count as usage errors.
        return opened == CacheFile::kBadHeader ? 4 : 2;
    }
    QVOpticalFlow::CacheFileInfo info;
    cache.getInfo(info);
    int version = 0;
    bool swapped = false;
    {
        // Version and byte order are taken from the implementation's header, under its mutex. The
        // block ends the lock before the cache is used again.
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
        // The end is not part of the range: [0, 3] stands for fields 0, 1 and 2, as the loop below
        // walks them. The same text serves as JSON and in the plain report.
        ranges += "[" + std::to_string(interval.begin) + ", " + std::to_string(interval.end) + "]";
        for (std::uint32_t i = interval.begin; i < interval.end; ++i) {
            // The check comes before reading, and its code is what explains an unreadable field in
            // the plain report.
            const int check = cache.checkField(i);
            float x = 0, y = 0;
            if (check == 0) {
                // The buffer has to match the file's vector grid, whose size comes from getInfo.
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
    // Comes after the full report, so the readable fields are still shown when the command ends
    // with 4.
    if (problems) {
        std::fprintf(stderr, "plexa: %s: %d field%s cannot be read\n", file, problems, problems == 1 ? "" : "s");
        return 4;
    }
    return 0;
}

/// Seconds ("2.5") or an exact value/timescale ("5/2").
bool readTime(const char* text, CMTime& time)
{
    // A missing or empty text is refused. On every refusal time is left as it was, since it is
    // assigned only just before a true return.
    if (!text || !*text)
        return false;
    char* end = nullptr;
    if (const char* slash = std::strchr(text, '/')) {
        const long long value = std::strtoll(text, &end, 10);
        // The digits must run right up to the slash: "5/2" gives value 5 and scale 2, while
        // "5.0/2" stops at the dot and is refused.
        if (end != slash)
            return false;
        const long long scale = std::strtoll(slash + 1, &end, 10);
        // The scale must be positive and fit the 32 bits of a CMTimeScale. An empty scale, as in
        // "5/", converts to 0 and is refused here as well.
        if (*end != '\0' || scale <= 0 || scale > 0x7fffffff)
            return false;
        time = CMTimeMake(value, static_cast<CMTimeScale>(scale));
        return true;
    }
    const double seconds = std::strtod(text, &end);
    // The limit keeps seconds times 600 well within the 64-bit value of a CMTime.
    if (*end != '\0' || !std::isfinite(seconds) || std::fabs(seconds) > 1e12)
        return false;
    // Exact for whole frames at 24, 25, 30, 50 and 60 per second.
    time = CMTimeMakeWithSeconds(seconds, 600);
    return true;
}

// The duration options write straight into remap while the arguments are parsed; the three section
// flags wait here until flowRemap applies them. haveClip records that --clip was given, because a
// zero clip is a legal value and cannot stand for a missing one.
struct FlowRemapArguments {
    QFTimeRemap remap;
    bool json = false, back = false, haveClip = false;
    bool loop = false, introOptional = false, outroOptional = false;
    CMTimeRange clip = kCMTimeRangeZero;
    const char* time = nullptr;
};

// One reader serves the three durations: the setter to call comes in as a member pointer. It
// captures the arguments by reference, so they must outlive the options. The setter runs only
// after the text has been read in full, so a refused value changes nothing.
CommandOptions::Reader flowRemapDuration(FlowRemapArguments& a, void (QFTimeRemap::*set)(const CMTime&))
{
    return [&a, set](const char* v) {
        CMTime t = kCMTimeZero;
        if (!readTime(v, t))
            return std::string("a time (seconds or value/timescale)");
        (a.remap.*set)(t);
        return std::string();
    };
}

CommandOptions flowRemapOptions(FlowRemapArguments& a)
{
    return CommandOptions("flow remap",
                          {"[--json] [--intro T] [--scalable T] [--outro T] [--loop] [--intro-optional]\n"
                           "                        [--outro-optional] [--back] --clip START,DURATION TIME"},
                          "The template time shown at TIME of a host clip (START, DURATION) that\n"
                          "shows a template of an intro, a scalable middle and an outro: the intro and\n"
                          "outro play at their own speed, the middle stretches to fill the clip (or\n"
                          "repeats, with --loop; the pass is the number of finished repeats); optional\n"
                          "sections are hidden. With --back, TIME is a template time and the answer the\n"
                          "clip's time. Times are seconds (2.5) or value/timescale (5/2).",
                          "Exit status: 0 done, 2 usage error.")
        .custom("--intro", "T", "the intro's duration", flowRemapDuration(a, &QFTimeRemap::setIntroDuration))
        .custom("--scalable", "T", "the scalable middle's duration",
                flowRemapDuration(a, &QFTimeRemap::setScaleableDuration))
        .custom("--outro", "T", "the outro's duration", flowRemapDuration(a, &QFTimeRemap::setOutroDuration))
        .flag("--loop", "repeat the middle instead of stretching it", a.loop)
        .flag("--intro-optional", "the intro is hidden", a.introOptional)
        .flag("--outro-optional", "the outro is hidden", a.outroOptional)
        .flag("--back", "TIME is a template time; answer the clip's time", a.back)
        .custom("--clip", "START,DURATION", "the host clip",
                [&a](const char* v) {
                    const std::string spec = v;
                    // The first comma splits the text: "1,5/2" is a start of 1 second and a
                    // duration of 5/2. A negative duration is refused, but the start may lie
                    // before zero.
                    const std::size_t comma = spec.find(',');
                    CMTime start, duration;
                    if (comma == std::string::npos || !readTime(spec.substr(0, comma).c_str(), start) ||
                        !readTime(spec.substr(comma + 1).c_str(), duration) ||
                        CMTimeCompare(duration, kCMTimeZero) < 0)
                        return std::string("START,DURATION (a duration not below 0)");
                    a.clip = CMTimeRangeMake(start, duration);
                    a.haveClip = true;
                    return std::string();
                })
        .flag("--json", "one JSON object on standard output", a.json)
        .operand("TIME", a.time);
}

// Applies the parsed settings to the remap, then maps one time in the direction asked for and
// prints it along with the template's valid range.
int flowRemap(int argc, char** argv)
{
    FlowRemapArguments a;
    const CommandOptions options = flowRemapOptions(a);
    if (const int status = options.parse(argc, argv); status >= 0)
        return status;
    // --clip is written as an option but is required, so its absence has to be caught here, after
    // parsing.
    if (!a.haveClip)
        return options.usageError("--clip START,DURATION is missing");
    CMTime time;
    if (!readTime(a.time, time))
        return options.usageError(std::string("TIME wants seconds or value/timescale, not '") + a.time + "'");
    // The setters are called only for flags that were given, so otherwise the remap's own defaults
    // stand.
    if (a.loop)
        a.remap.setIsLoop(true);
    if (a.introOptional)
        a.remap.setIsIntroOptional(true);
    if (a.outroOptional)
        a.remap.setIsOutroOptional(true);
    QFTimeRemap& remap = a.remap;
    const bool json = a.json, back = a.back;
    const CMTimeRange clip = a.clip;
    // Asked after the durations and flags are in place, so it describes the template as
    // configured.
    const CMTimeRange valid = remap.getValidPlexaRange();
    if (back) {
        // The reverse direction answers with a time alone; pass, ratio and the hidden sections are
        // reported only for the forward one.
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
    // Handed to the mapping as an output. It is a plain number carried in a CMTime, so it is
    // printed through CMTimeGetSeconds without being a time.
    CMTime ratio = kCMTimeInvalid;
    // The epoch of the answer carries the number of finished repeats and is printed as the pass.
    // Two template times with equal value but different pass are thus different moments of the
    // clip.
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


// object stays null unless --object is given, and null selects every optical-flow element of the
// scene.
struct FlowAnalyzeArguments {
    bool json = false;
    const char* file = nullptr;
    const char* object = nullptr;
};

CommandOptions flowAnalyzeOptions(FlowAnalyzeArguments& a)
{
    return CommandOptions("flow analyze", {"[--object ID|NAME] [--json] FILE"},
                          "Analyses the motion of the clips the project's optical-flow elements show (every\n"
                          "element whose frame blending is optical flow, or the one given) and writes their\n"
                          "cache files, where the image elements read them when they render.",
                          "Exit status: 0 done, 2 usage error, a project that cannot be read or an unknown\n"
                          "object, 3 nothing to analyse, 4 a cache file that cannot be written or an\n"
                          "estimation that failed.")
        .flag("--json", "one JSON object on standard output", a.json)
        .text("--object", "ID|NAME", "only this element", a.object)
        .operand("FILE", a.file);
}

/// The optical-flow elements of the scene, depth first, roots in order.
std::vector<QVImageElement*> opticalFlowElements(QVScene& scene)
{
    std::vector<QVImageElement*> elements;
    // The vector is used as a stack, taken from the back, so the roots go in reversed to come out
    // in order. With root A holding B and C, and a second root D, the visits run A, B, C, D.
    std::vector<QVSceneNode*> pending(scene.getRootNodes().rbegin(), scene.getRootNodes().rend());
    while (!pending.empty()) {
        QVSceneNode* node = pending.back();
        pending.pop_back();
        if (!node)
            continue;
        // A match does not end the descent: the children of an optical-flow element are searched
        // too.
        if (auto* element = dynamic_cast<QVImageElement*>(node); element && element->isUsingOpticalFlow())
            elements.push_back(element);
        // Gathered forwards first, then pushed in reverse, so that the first child is the next one
        // taken.
        std::vector<QVSceneNode*> children;
        for (QVSceneNode* child : *node)
            children.push_back(child);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return elements;
}

// Writes the ranges with the end left out. Fields 0 to 4 read "[0, 5]" in JSON, where it has to be
// an array, and "[0, 5)" in the plain report, which shows that 5 is not included.
std::string presentText(const Chronalg::IntervalSet<std::uint32_t>& set, bool json)
{
    std::string text;
    for (const auto& interval : set.getIntervals()) {
        if (!text.empty())
            text += ", ";
        text += json ? "[" + std::to_string(interval.begin) + ", " + std::to_string(interval.end) + "]"
                     : "[" + std::to_string(interval.begin) + ", " + std::to_string(interval.end) + ")";
    }
    return text;
}

// Runs in four steps: open the project, pick the elements, queue their analysis and wait for it,
// then read each cache file back and judge the result from what it holds. All the early returns
// come before the analyzer is first used, so the shutdown at the end covers each run that started
// it.
int flowAnalyze(int argc, char** argv)
{
    FlowAnalyzeArguments a;
    if (const int status = flowAnalyzeOptions(a).parse(argc, argv); status >= 0)
        return status;
    // Declared before the document, so it is destroyed after it.
    HeadlessSession session(HeadlessSession::Application::headless);
    QVDocument document(false);
    QVScene* scene = openHeadlessProject(document, session, a.file);
    if (!scene)
        return 2;
    std::vector<QVImageElement*> elements;
    if (a.object) {
        QVObjectManipulator* found = findObject(*scene, a.object);
        // An unknown object is a usage error and gives 2; a known one that does not use optical
        // flow gives 3, as there is nothing to analyse.
        if (!found) {
            std::fprintf(stderr, "plexa: %s: no object '%s'\n", a.file, a.object);
            return 2;
        }
        auto* element = dynamic_cast<QVImageElement*>(found);
        if (!element || !element->isUsingOpticalFlow()) {
            std::fprintf(stderr, "plexa: %s: '%s' is not an image element retimed by optical flow\n", a.file,
                         a.object);
            return 3;
        }
        elements.push_back(element);
    } else {
        elements = opticalFlowElements(*scene);
    }
    std::vector<QVImageElement*> analysable;
    // Keeps only elements that have footage with a clip. The report loop below dereferences
    // getFootage() without asking again and depends on this filter.
    for (QVImageElement* element : elements)
        if (element->getFootage() && element->getFootage()->getClip())
            analysable.push_back(element);
    if (analysable.empty()) {
        std::fprintf(stderr, "plexa: %s: nothing to analyse (no optical-flow element shows a clip)\n", a.file);
        return 3;
    }

    auto& analyzer = QVOpticalFlow::Private::AnalyzerImpl::instance();
    // Progress is drawn only on a terminal, which keeps the control characters out of a redirected
    // error stream.
    const bool terminal = isatty(fileno(stderr)) != 0;
    // Guards lastLine against listener calls that overlap.
    std::mutex progressLock;
    std::string lastLine;
    if (terminal)
        analyzer.setProgressListener([&analyzer, &progressLock, &lastLine] {
            std::vector<QVOpticalFlow::Job> jobs;
            analyzer.getJobStatus(jobs);
            std::string line;
            // With several jobs running, the last one in the list is the one shown.
            for (const QVOpticalFlow::Job& job : jobs)
                if (job.getState() == QVOpticalFlow::Job::kRunning)
                    line = job.getFootageName().toUTF8() + ": " + std::to_string(job.getCompletedFrames()) + " of " +
                           std::to_string(job.getTotalFrames()) + " fields";
            std::lock_guard<std::mutex> lock(progressLock);
            // Writes only when the text has changed. The carriage return goes back to the start of
            // the line and the escape sequence clears the rest of it, so a shorter text leaves no
            // old characters behind.
            if (!line.empty() && line != lastLine) {
                std::fprintf(stderr, "\r%s\033[K", line.c_str());
                lastLine = line;
            }
        });
    // All the elements are handed over before the wait begins, so the loop below waits for the
    // whole set.
    for (QVImageElement* element : analysable)
        analyzer.analyze(element);
    NBRenderQueue* queue = RSNBRenderQueue::getQueue();
    // Each step posts the next before it ends: the queue is idle once the
    // analysis has nothing left to do.
    do
        queue->WaitUntilIdle();
    while (analyzer.isAnalyzing());
    // Removing the listener comes first, since lastLine is read next without the lock.
    analyzer.setProgressListener({});
    // Ends the progress line, so that an error message below starts on a line of its own.
    if (terminal && !lastLine.empty())
        std::fprintf(stderr, "\n");

    int status = 0;
    std::string json;
    for (QVImageElement* element : analysable) {
        QVFootage& footage = *element->getFootage();
        // The path is derived from the footage, not from the element, and so is the recorded error
        // looked up further down.
        const std::string path = QVOpticalFlow::GetMotionVectorFileForClip(footage).getPath().toUTF8();
        QVOpticalFlow::CacheFile file;
        Chronalg::IntervalSet<std::uint32_t> present;
        // Opened afresh for reading, so the report tells what the file holds and not what the
        // analyzer meant to write.
        const int opened = QVOpticalFlow::CacheFile::openForReading(KWURL(KWString(path)), file);
        // If the file did not open, present stays empty and all the needed fields count as
        // missing.
        if (opened == 0)
            file.getVectorFieldSet(present);
        Chronalg::IntervalSet<std::uint32_t> frames, needed;
        // The element gives the frames it needs, and these are translated into field numbers, the
        // unit the cache file counts in.
        QVOpticalFlow::Private::getFrameSetForAnalysis(element, frames);
        QVOpticalFlow::Private::frameSetToVectorFieldSet(frames, needed);
        Chronalg::IntervalSet<std::uint32_t> missing = needed;
        // Takes the present fields away from the needed ones, with missing as both input and
        // output. Needed [0, 10) less present [0, 6) leaves [6, 10).
        Chronalg::IntervalSet<std::uint32_t>::doDifference(missing.getIntervals(), present.getIntervals(),
                                                            missing.getIntervals());
        const QVOpticalFlow::ErrorCode error = analyzer.getRecordedError(&footage);
        // Three separate signs of failure: a file that does not open, an error recorded during the
        // analysis, and fields that are absent although no error was recorded. The message below
        // names the first that applies, in this order.
        const bool failed = opened != 0 || error != QVOpticalFlow::kErrorNone || !missing.isEmpty();
        if (failed) {
            // Remembered while the loop goes on, so one failed element does not hide the results
            // of the others.
            status = 4;
            std::fprintf(stderr, "plexa: %s: %s: the analysis failed (%s)\n", a.file,
                         element->getName().toUTF8().c_str(),
                         opened != 0 ? cacheResultText(opened)
                         : error == QVOpticalFlow::kErrorDiskFull ? "disk full"
                         : error == QVOpticalFlow::kErrorEstimation ? "the motion could not be estimated"
                         : error != QVOpticalFlow::kErrorNone ? "the cache file could not be written"
                                                              : "fields are missing");
        }
        if (!json.empty())
            json += ",\n    ";
        // Built in both modes but printed only with --json. A failed element is listed too, with
        // "complete" false and the fields it does have.
        json += "{\"object\": " + std::to_string(element->getObjectID()) + ", \"name\": " +
                jsonText(element->getName().toUTF8()) + ", \"cache\": " + jsonText(path) +
                ", \"fields\": " + std::to_string(QVOpticalFlow::count(present)) + ", \"presentFields\": [" +
                presentText(present, true) + "], \"complete\": " + (failed ? "false" : "true") + "}";
        if (!a.json)
            std::printf("%s (%u): %s\n  fields %s\n", element->getName().toUTF8().c_str(), element->getObjectID(),
                        path.c_str(), presentText(present, false).c_str());
    }
    if (a.json)
        std::printf("{\n  \"file\": %s,\n  \"caches\": [\n    %s\n  ]\n}\n", jsonText(a.file).c_str(), json.c_str());
    // Comes after the last use of analyzer, whose recorded errors the loop above still reads.
    QVOpticalFlow::Analyzer::shutDownAnalyzer();
    return status;
}

} // namespace

// The three tables are built over throwaway variables, which are bound but hold nothing worth
// reading afterwards.
void flowUsage()
{
    bool json = false;
    const char* file = nullptr;
    flowInfoOptions(json, file).printUsage();
    std::printf("\n");
    FlowRemapArguments remap;
    flowRemapOptions(remap).printUsage();
    std::printf("\n");
    FlowAnalyzeArguments analyze;
    flowAnalyzeOptions(analyze).printUsage();
}

// argv starts at the action's name, not at the program's. Each action gets the arguments after its
// own name, so its table sees nothing but its own options and operands.
int flowCommand(int argc, char** argv)
{
    if (argc >= 1 && (std::strcmp(argv[0], "--help") == 0 || std::strcmp(argv[0], "-h") == 0)) {
        flowUsage();
        return 0;
    }
    if (argc >= 1 && std::strcmp(argv[0], "info") == 0)
        return flowInfo(argc - 1, argv + 1);
    if (argc >= 1 && std::strcmp(argv[0], "remap") == 0)
        return flowRemap(argc - 1, argv + 1);
    if (argc >= 1 && std::strcmp(argv[0], "analyze") == 0)
        return flowAnalyze(argc - 1, argv + 1);
    // The actions' tables read everything after the action's name.
    const char* action = nullptr;
    // Reached when the first argument is no known action, or when there is none. The small table
    // lets the common parser deal with stray options and a missing action; what passes it is a
    // word that is not an action, named in the error below.
    const CommandOptions options = CommandOptions("flow", {"info|remap|analyze ..."}, "", "").operand("ACTION", action);
    if (const int status = options.parse(argc, argv); status >= 0)
        return status;
    return options.usageError(std::string("unknown action '") + action + "' (info, remap or analyze)");
}

} // namespace plexa
