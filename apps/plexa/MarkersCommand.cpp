// plexa markers FILE [--add FRAME[:NAME]]... [--delete FRAME]... [-o OUT [--overwrite]] [--json]:
// the project's markers and each object's, listed; markers added and deleted
// through the marker set's own operations, one undo step each, and the
// project written to OUT.

#include "CommandOptions.h"
#include "Commands.h"
#include "HeadlessSession.h"
#include "OutputFolder.h"
#include "ErrorText.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/state/QVTimeMarker.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/Undo/QVMarkersUndo.h>

#include <cmtime/CMTimeHelpers.h>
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

struct MarkerEdit {
    bool add = true;
    long long frame = 0;
    std::string name;
};

bool readFrame(const std::string& text, long long& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < 0 || v > 100000000)
        return false;
    out = v;
    return true;
}

long long frameOf(const CMTime& t, const CMTime& frame)
{
    return static_cast<long long>(std::llround(KW_CMTimeDivideToFloat64(t, frame)));
}

void printSet(const char* owner, std::uint32_t id, const QVTimeMarkerSet& set, const CMTime& frame, bool json,
              bool& first)
{
    for (const QVTimeMarker& m : set) {
        const long long start = frameOf(m.range.start, frame);
        const long long duration = frameOf(m.range.duration, frame);
        if (json) {
            std::printf("%s\n    {\"owner\": %s, \"object\": %u, \"frame\": %lld, \"duration\": %lld, \"name\": %s, "
                        "\"comment\": %s, \"color\": %d, \"kind\": %d}",
                        first ? "" : ",", jsonText(owner).c_str(), id, start, duration,
                        jsonText(m.label.toUTF8()).c_str(), jsonText(m.comment.toUTF8()).c_str(), m.color, m.type);
        } else {
            std::printf("%-10s %6lld  %4lld  %s\n", owner, start, duration, m.getLabel().toUTF8().c_str());
        }
        first = false;
    }
}

struct MarkersArguments {
    const char* file = nullptr;
    const char* out = nullptr;
    bool overwrite = false;
    bool json = false;
    std::vector<MarkerEdit> edits;
};

CommandOptions markersOptions(MarkersArguments& a)
{
    const auto edit = [&a](bool add) {
        return [&a, add](const char* given) {
            MarkerEdit e;
            e.add = add;
            std::string value = given;
            if (add)
                if (const std::size_t colon = value.find(':'); colon != std::string::npos) {
                    e.name = value.substr(colon + 1);
                    value.resize(colon);
                }
            if (!readFrame(value, e.frame))
                return std::string("a frame number");
            a.edits.push_back(e);
            return std::string();
        };
    };
    return CommandOptions("markers", {"FILE [--json]", "FILE [--add FRAME[:NAME]]... [--delete FRAME]... -o OUT [--overwrite] [--json]"},
                          "Lists the project's markers (the scene's own) and each object's markers: owner,\n"
                          "start frame, duration in frames and name. --add puts a project marker at a\n"
                          "frame (nothing when one starts there), --delete removes the project marker\n"
                          "starting at a frame; each is one undo step, and the project is written to OUT.",
                          "Exit codes: 0 done, 2 usage, bad frame or no marker to delete, 3 unreadable\n"
                          "FILE, 4 OUT cannot be written (exists without --overwrite).")
        .custom("--add", "FRAME[:NAME]", "put a project marker at FRAME, named NAME (repeatable)", edit(true))
        .custom("--delete", "FRAME", "remove the project marker starting at FRAME (repeatable)", edit(false))
        .text("-o", "OUT", "write the edited project to OUT", a.out)
        .flag("--overwrite", "replace OUT when it exists", a.overwrite)
        .flag("--json", "one JSON object on standard output", a.json)
        .operand("FILE", a.file);
}

} // namespace

void markersUsage()
{
    MarkersArguments a;
    markersOptions(a).printUsage();
}

int markersCommand(int argc, char** argv)
{
    MarkersArguments a;
    const CommandOptions options = markersOptions(a);
    if (const int status = options.parse(argc, argv); status >= 0)
        return status;
    if (!a.edits.empty() && !a.out)
        return options.usageError("--add and --delete write the project: give -o OUT");
    const char* file = a.file;
    const char* out = a.out;
    const bool overwrite = a.overwrite;
    const bool json = a.json;
    const std::vector<MarkerEdit>& edits = a.edits;
    if (out)
        if (const int refused = refuseOutput(file, out, overwrite))
            return refused;

    HeadlessSession session(HeadlessSession::Application::headless);
    QVDocument document(false);
    if (!openHeadlessProject(document, session, file))
        return 3;
    QVScene& scene = *document.getScene();
    const CMTime frame = scene.getFrameDuration();
    QVChannelObjectRoot* root = scene.getRootChannel();
    if (!root->getTimeMarkers())
        root->setTimeMarkers(new QVTimeMarkerSet());
    QVTimeMarkerSet& markers = *root->getTimeMarkers();
    for (const MarkerEdit& edit : edits) {
        const CMTime t = CMTimeMultiply(frame, static_cast<std::int32_t>(edit.frame));
        auto it = markers.find(QVTimeMarker(t));
        if (!edit.add && it == markers.end()) {
            std::fprintf(stderr, "plexa: %s: no project marker starts at frame %lld\n", file, edit.frame);
            return 2;
        }
        document.beginUndoGroup(QVLocalizedString(edit.add ? "Undo Marker Add" : "Undo Marker Delete"));
        document.addToUndo(new QVMarkersUndo(*root),
                           QVLocalizedString(edit.add ? "Undo Marker Add" : "Undo Marker Delete"));
        if (edit.add) {
            QVTimeMarker marker(t);
            marker.label = KWString(edit.name);
            markers.insert(marker);
        } else {
            markers.erase(it);
        }
        document.endUndoGroup();
        document.postNotification(0x400);
    }
    if (out) {
        if (const int failed = saveProjectTo(document, out))
            return failed;
    }
    bool first = true;
    if (json)
        std::printf("{\n  \"file\": %s,\n  \"frameRate\": %s,\n  \"markers\": [", jsonText(out ? out : file).c_str(),
                    jsonExactNumber(1.0 / CMTimeGetSeconds(frame)).c_str());
    printSet("project", 0, markers, frame, json, first);
    std::vector<QVSceneNode*> pending(scene.getRootNodes().rbegin(), scene.getRootNodes().rend());
    while (!pending.empty()) {
        QVSceneNode* node = pending.back();
        pending.pop_back();
        if (!node)
            continue;
        if (auto* objectRoot = dynamic_cast<QVChannelObjectRoot*>(node->getRootChannel()))
            if (const QVTimeMarkerSet* set = objectRoot->getTimeMarkers())
                printSet(node->getName().toUTF8().c_str(), node->getObjectID(), *set, frame, json, first);
        std::vector<QVSceneNode*> children;
        for (QVSceneNode* child : *node)
            children.push_back(child);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    if (json)
        std::printf("%s]\n}\n", first ? "" : "\n  ");
    return 0;
}

} // namespace plexa
