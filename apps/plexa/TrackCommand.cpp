// plexa track IN -o OUT [BEHAVIOR...] [--frames N] [--overwrite] [--json]: the
// trackers of a project's tracking behaviours analysed without a window,
// frame by frame over each tracker's range, and the project written with
// the results.

#include "Commands.h"
#include "ErrorText.h"
#include "HeadlessSession.h"
#include "OutputFolder.h"

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVTrackingAnalysis.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWURL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace plexa {

namespace {

struct TrackedBehavior {
    QVBehavior* behavior = nullptr;
    QVSceneNode* node = nullptr;
    QVTrackingAnalysisResult result;
    bool ran = false;
};

void collectTracking(QVSceneNode* node, std::vector<TrackedBehavior>& out)
{
    if (!node)
        return;
    for (QVBehavior* behavior : node->getBehaviors())
        if (QVTrackingAnalysis::isTrackingBehavior(behavior))
            out.push_back({behavior, node, {}, false});
    for (auto it = node->begin_descendants(); it != node->end_descendants(); ++it)
        collectTracking(*it, out);
}

bool namedBy(const TrackedBehavior& t, const std::string& key)
{
    return std::to_string(t.behavior->getInstanceID()) == key || t.behavior->getName().toUTF8() == key;
}

} // namespace

void trackUsage()
{
    std::printf("usage: plexa track IN -o OUT [BEHAVIOR...] [--frames N] [--overwrite] [--json]\n"
                "  Analyses the trackers of the project's tracking behaviours (Analyze Motion, Match Move,\n"
                "  Stabilize, Match Move Position), each over its tracker's range from its start, and\n"
                "  writes the project with the results to OUT.\n"
                "  BEHAVIOR   a behaviour's identifier or name (default: every tracking behaviour)\n"
                "  --frames N at most N frames a behaviour\n");
}

int trackCommand(int argc, char** argv)
{
    bool json = false, overwrite = false;
    const char* file = nullptr;
    const char* out = nullptr;
    long frameLimit = 0;
    std::vector<std::string> keys;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--json") == 0) {
            json = true;
        } else if (std::strcmp(arg, "--overwrite") == 0) {
            overwrite = true;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            trackUsage();
            return 0;
        } else if (std::strcmp(arg, "-o") == 0 || std::strcmp(arg, "--output") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "plexa: track: %s needs a file\n", arg);
                return 2;
            }
            out = argv[++i];
        } else if (std::strcmp(arg, "--frames") == 0) {
            char* end = nullptr;
            errno = 0;
            frameLimit = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
            if (i + 1 >= argc || errno != 0 || !end || *end != '\0' || frameLimit < 1 || frameLimit > 10000000) {
                std::fprintf(stderr, "plexa: track: --frames needs a whole number from 1 to 10000000\n");
                return 2;
            }
            ++i;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            std::fprintf(stderr, "plexa: track: unexpected argument '%s'\n", arg);
            trackUsage();
            return 2;
        } else if (!file) {
            file = arg;
        } else {
            keys.emplace_back(arg);
        }
    }
    if (!file || !out) {
        if (file)
            std::fprintf(stderr, "plexa: track: -o OUT is needed\n");
        trackUsage();
        return 2;
    }
    if (const int refused = refuseOutput(file, out, overwrite))
        return refused;

    HeadlessSession session(HeadlessSession::Application::headless);
    QVDocument document(false);
    if (!openHeadlessProject(document, session, file))
        return 3;
    std::vector<TrackedBehavior> all;
    for (QVSceneNode* node : document.getScene()->getRootNodes())
        collectTracking(node, all);
    std::vector<TrackedBehavior> chosen;
    if (keys.empty()) {
        chosen = all;
    } else {
        for (const std::string& key : keys) {
            bool found = false;
            for (const TrackedBehavior& t : all)
                if (namedBy(t, key)) {
                    chosen.push_back(t);
                    found = true;
                }
            if (!found) {
                std::fprintf(stderr, "plexa: %s: no tracking behaviour \"%s\"\n", file, key.c_str());
                return 2;
            }
        }
    }
    if (chosen.empty()) {
        std::fprintf(stderr, "plexa: %s: no tracking behaviour to analyse\n", file);
        return 2;
    }
    bool problems = false;
    for (TrackedBehavior& t : chosen) {
        t.ran = QVTrackingAnalysis::analyse(t.behavior, int(frameLimit), t.result);
        if (!t.ran) {
            problems = true;
            std::fprintf(stderr, "plexa: %s: %s: %s\n", file, t.behavior->getName().toUTF8().c_str(),
                         t.result.problem.c_str());
        }
    }
    if (const int failed = saveProjectTo(document, out))
        return failed;
    if (json) {
        std::printf("{\n  \"input\": %s,\n  \"output\": %s,\n  \"behaviors\": [", jsonText(file).c_str(),
                    jsonText(out).c_str());
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            const TrackedBehavior& t = chosen[i];
            std::printf("%s\n    {\"id\": %u, \"name\": %s, \"object\": %s, \"method\": %s, \"tracks\": %d, "
                        "\"frames\": %d, \"analysed\": %s, \"start\": %s, \"end\": %s, \"problem\": %s}",
                        i ? "," : "", t.behavior->getInstanceID(), jsonText(t.behavior->getName().toUTF8()).c_str(),
                        jsonText(t.node->getName().toUTF8()).c_str(), jsonText(t.result.method).c_str(),
                        t.result.tracks, t.result.frames, t.ran ? "true" : "false", jsonTime(t.result.start).c_str(),
                        jsonTime(t.result.end).c_str(), t.ran ? "null" : jsonText(t.result.problem).c_str());
        }
        std::printf("\n  ]\n}\n");
    } else {
        std::printf("Project: %s\n", out);
        for (const TrackedBehavior& t : chosen)
            std::printf("%u \"%s\" on \"%s\": %s, %d track%s, %d frame%s%s\n", t.behavior->getInstanceID(),
                        t.behavior->getName().toUTF8().c_str(), t.node->getName().toUTF8().c_str(),
                        t.result.method.c_str(), t.result.tracks, t.result.tracks == 1 ? "" : "s", t.result.frames,
                        t.result.frames == 1 ? "" : "s", t.ran ? "" : " (not analysed)");
    }
    return problems ? 1 : 0;
}

} // namespace plexa
