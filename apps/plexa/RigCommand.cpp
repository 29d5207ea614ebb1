// plexa rig FILE: lists a project's rigs, their widgets, snapshots and rigged
// channels; with --set, --snapshot or --add-widget, changes them and writes
// a new project.

#include "CommandOptions.h"
#include "Commands.h"
#include "ErrorText.h"
#include "HeadlessSession.h"
#include "OutputFolder.h"

#include <Talvex/Behaviors/QVRigBehavior.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVRigSnapshot.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVRigWidgetAspectRatio.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVRigAspectRatioListCtlr.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWURL.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelRef.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace plexa {

namespace {

// Accepts the text only when strtod consumes all of it, so "12" and "1.5e2" pass while "12x"
// fails. An empty string is refused first because strtod would stop at once on the terminator and
// look like a full parse. The caller's value may already be overwritten when false comes back.
bool readRigNumber(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    // strtod reports a range error only through errno and does not clear it on success, so a value
    // left by an earlier call has to be reset here.
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // The finite test is needed because strtod also accepts "inf" and "nan" as complete numbers.
    return errno == 0 && end && *end == '\0' && std::isfinite(value);
}

// Reads a decimal identifier with the same whole-text rule as readRigNumber. It also tells findRig
// and findWidget whether a key can be an identifier at all.
bool readRigWhole(const std::string& text, unsigned long long& value)
{
    // strtoull accepts a minus sign and wraps the result, so "-1" would otherwise come back as the
    // largest unsigned value.
    if (text.empty() || text[0] == '-')
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoull(text.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}

// These words serve both directions: printRigs shows them and readKind compares its input against
// them, so changing one changes what --add-widget accepts.
const char* widgetKindName(std::uint32_t kind)
{
    switch (kind) {
    case QVRigWidget::kCheckbox: return "checkbox";
    case QVRigWidget::kPopUp: return "popup";
    case QVRigWidget::kSlider: return "slider";
    case QVRigWidget::kAspectRatio: return "aspect-ratio";
    default: return "unknown";
    }
}

// Takes a kind by its word or by its number. kind is written only on success.
bool readKind(const std::string& text, std::uint32_t& kind)
{
    // The loop runs over the consecutive kinds from checkbox to slider. The aspect-ratio kind is
    // outside it, so --add-widget refuses "aspect-ratio" although a listing can print that word.
    for (std::uint32_t k = QVRigWidget::kCheckbox; k <= QVRigWidget::kSlider; ++k)
        if (text == widgetKindName(k) || text == std::to_string(k)) {
            kind = k;
            return true;
        }
    return false;
}

// Looks at the scene's root nodes only and keeps their order, which is the order of the listing
// and of name lookups. The pointers are borrowed from the scene.
std::vector<QVRig*> rigsOf(QVScene& scene)
{
    std::vector<QVRig*> rigs;
    for (QVSceneNode* node : scene.getRootNodes())
        if (auto* rig = dynamic_cast<QVRig*>(node))
            rigs.push_back(rig);
    return rigs;
}

// Goes through the rig's descendants by index and keeps those that are widgets, since the cast
// gives null for other kinds of object.
std::vector<QVRigWidget*> widgetsOf(QVRig& rig)
{
    std::vector<QVRigWidget*> widgets;
    for (std::uint32_t i = 0; i < rig.numberOfDescendants(); ++i)
        if (auto* widget = dynamic_cast<QVRigWidget*>(rig.getDescendantAtIndex(i)))
            widgets.push_back(widget);
    return widgets;
}

/// A rig by identifier or name.
QVRig* findRig(QVScene& scene, const std::string& key)
{
    unsigned long long id = 0;
    // A key that is not a whole number leaves numeric false, so the zero in id is not compared
    // with any object's identifier.
    const bool numeric = readRigWhole(key, id);
    // One pass tests both identifier and name, so the first rig in scene order that matches either
    // way wins.
    for (QVRig* rig : rigsOf(scene))
        if ((numeric && rig->getObjectID() == id) || rig->getName().toUTF8() == key)
            return rig;
    return nullptr;
}

/// A widget of any rig by identifier or name.
QVRigWidget* findWidget(QVScene& scene, const std::string& key)
{
    unsigned long long id = 0;
    const bool numeric = readRigWhole(key, id);
    // Identifiers are tried across all rigs before names are. With the key "12", a widget whose
    // identifier is 12 is found even if a widget named "12" comes earlier.
    for (QVRig* rig : rigsOf(scene))
        for (QVRigWidget* widget : widgetsOf(*rig))
            if (numeric && widget->getObjectID() == id)
                return widget;
    // Names are compared exactly, and among widgets that share a name the first in rig order is
    // returned.
    for (QVRig* rig : rigsOf(scene))
        for (QVRigWidget* widget : widgetsOf(*rig))
            if (widget->getName().toUTF8() == key)
                return widget;
    return nullptr;
}

/// The path `plexa values` takes for a channel: channel IDs below the
/// object's root.
std::string valuesPath(const QVChannelBase* channel, const QVObjectManipulator* object)
{
    if (!channel || !object)
        return std::string();
    // The reference is taken relative to the object's root channel. A leading "./" is then cut
    // off, so "./1/2" is printed as "1/2".
    std::string path = QVChannelRef(channel, object->getRootChannel()).toString();
    if (path.rfind("./", 0) == 0)
        path.erase(0, 2);
    return path;
}

// Prints the whole listing by walking rigs, widgets, snapshots and rigged channels. The JSON is
// written piece by piece, so every opening bracket needs its closing print further down in the
// same loop level. An empty output means nothing was written, and the output line is left out.
void printRigs(QVScene& scene, bool json, const std::string& output, double at)
{
    // The frame is converted through the scene's own settings, so the values are read at the same
    // time that rigCommand uses for --set with an equal frame.
    const CMTime t = scene.getSettings().getTimeForFrame(at);
    const std::vector<QVRig*> rigs = rigsOf(scene);
    if (json) {
        std::printf("{\n");
        if (!output.empty())
            std::printf("  \"output\": %s,\n", jsonText(output).c_str());
        std::printf("  \"frame\": %s,\n  \"rigs\": [", jsonExactNumber(at).c_str());
    } else if (!output.empty()) {
        std::printf("Project: %s\n", output.c_str());
    }
    for (std::size_t r = 0; r < rigs.size(); ++r) {
        QVRig* rig = rigs[r];
        const std::vector<QVRigWidget*> widgets = widgetsOf(*rig);
        // The comma goes before each entry except the first, so no trailing comma is left whatever
        // the number of rigs. Widgets and snapshots below follow the same scheme.
        if (json)
            std::printf("%s\n    {\"id\": %u, \"name\": %s, \"widgets\": [", r ? "," : "", rig->getObjectID(),
                        jsonText(rig->getName().toUTF8()).c_str());
        else
            std::printf("%u  %s\n", rig->getObjectID(), rig->getName().toUTF8().c_str());
        for (std::size_t w = 0; w < widgets.size(); ++w) {
            QVRigWidget* widget = widgets[w];
            // The displayed and the stored value are separate readings: for a slider the displayed
            // one lies on its range. JSON gives both, the text form only the displayed one.
            const double value = widget->getDisplayedValue(t);
            const QVChannel* channel = widget->getValueChannel();
            // A widget without a value channel is still listed, with 0 as its stored value.
            const double stored = channel ? channel->getValueAsDouble(t) : 0.0;
            if (json) {
                std::printf("%s\n      {\"id\": %u, \"name\": %s, \"kind\": %u, \"kindName\": \"%s\", "
                            "\"value\": %s, \"storedValue\": %s, \"activeSnapshot\": %u,\n       \"snapshots\": [",
                            w ? "," : "", widget->getObjectID(), jsonText(widget->getName().toUTF8()).c_str(),
                            widget->getWidgetType(), widgetKindName(widget->getWidgetType()),
                            jsonExactNumber(value).c_str(), jsonExactNumber(stored).c_str(),
                            widget->getActiveSnapshotID());
            } else {
                std::printf("  %u  %s  (%s, value %g, active snapshot %u)\n", widget->getObjectID(),
                            widget->getName().toUTF8().c_str(), widgetKindName(widget->getWidgetType()), value,
                            widget->getActiveSnapshotID());
            }
            const auto& snapshots = widget->getSnapshots();
            for (std::size_t i = 0; i < snapshots.size(); ++i) {
                const QVRigSnapshot& snapshot = *snapshots[i];
                if (json)
                    std::printf("%s{\"id\": %u, \"position\": %s, \"interpolation\": %d}", i ? ", " : "",
                                snapshot.getID(), jsonExactNumber(snapshot.getPosition()).c_str(),
                                snapshot.getInterpolationChannel().getValueAsInt(kCMTimeZero));
                else
                    std::printf("    snapshot %u at %g\n", snapshot.getID(), snapshot.getPosition());
            }
            if (json)
                std::printf("],\n       \"rigged\": [");
            const std::vector<QVRigBehavior*> behaviors = widget->getRigBehaviors();
            // A flag is used instead of the loop index because behaviors can be skipped. If the
            // first one is skipped, an index test would put a comma before the first printed
            // entry.
            bool first = true;
            for (QVRigBehavior* behavior : behaviors) {
                QVObjectManipulator* object = behavior->getAffectedObject();
                const QVChannelBase* target = behavior->getChanBase();
                // A behavior without an affected object or a target channel has no path to show,
                // so it is left out of the listing.
                if (!object || !target)
                    continue;
                const std::string path = valuesPath(target, object);
                if (json)
                    std::printf("%s{\"object\": %u, \"objectName\": %s, \"channel\": %s, \"channelName\": %s}",
                                first ? "" : ", ", object->getObjectID(), jsonText(object->getName().toUTF8()).c_str(),
                                jsonText(path).c_str(), jsonText(target->getName().toUTF8()).c_str());
                else
                    std::printf("    rigs %u %s (%s \"%s\")\n", object->getObjectID(), path.c_str(),
                                object->getName().toUTF8().c_str(), target->getName().toUTF8().c_str());
                first = false;
            }
            if (json)
                std::printf("]}");
        }
        // The line break before the bracket is printed only when there were entries, so a rig
        // without widgets ends as "[]" on one line.
        if (json)
            std::printf("%s]}", widgets.empty() ? "" : "\n    ");
    }
    if (json)
        std::printf("%s]\n}\n", rigs.empty() ? "" : "\n  ");
}

/// "KEY=VALUE" split at the last "=".
bool splitAssignment(const char* text, std::string& key, std::string& value)
{
    const std::string all = text ? text : "";
    // The last "=" is used so that a widget name may contain one: "a=b=0.5" gives the key "a=b"
    // and the value "0.5".
    const std::size_t at = all.rfind('=');
    // Both sides must be non-empty, so "=1" and "name=" are refused, and key and value stay
    // untouched.
    if (at == std::string::npos || at == 0 || at + 1 == all.size())
        return false;
    key = all.substr(0, at);
    value = all.substr(at + 1);
    return true;
}

/// "KEY:REST" split at the first ":".
bool splitColon(const char* text, std::string& key, std::string& rest)
{
    const std::string all = text ? text : "";
    // Splitting at the first colon leaves later ones in the rest. "Box:a:b" gives the key "Box"
    // and the rest "a:b", so an object or rig name with a colon cannot be given here, but its
    // identifier can.
    const std::size_t at = all.find(':');
    if (at == std::string::npos || at == 0 || at + 1 == all.size())
        return false;
    key = all.substr(0, at);
    rest = all.substr(at + 1);
    return true;
}

// Takes the widget from the first project node among the scene's root nodes. The result is null
// without such a node and may also be null with one, so callers have to check it.
QVRigWidgetAspectRatio* rigDarWidgetOf(QVScene& scene)
{
    for (QVSceneNode* node : scene.getRootNodes())
        if (auto* project = dynamic_cast<QVProjectNode*>(node))
            return project->getAspectRatioWidget();
    return nullptr;
}

/// R (a number) or W:H (two positive numbers).
bool rigDarReadRatio(const std::string& text, double& ratio)
{
    const std::size_t colon = text.find(':');
    // Without a colon the text is the ratio itself, such as "2.35".
    if (colon == std::string::npos)
        return readFiniteNumber(text.c_str(), ratio);
    double w = 0.0, h = 0.0;
    if (!readFiniteNumber(text.substr(0, colon).c_str(), w) || !readFiniteNumber(text.substr(colon + 1).c_str(), h))
        return false;
    // "16:9" gives 1.777... here. The sign and size are not checked at this point: "16:0" divides
    // to infinity, which rigDarRefusal then turns away as not finite.
    ratio = w / h;
    return true;
}

/// Why the list would refuse ratio, or "" when it takes it.
std::string rigDarRefusal(const QVRigWidgetAspectRatio& widget, double ratio)
{
    // This comes first so that the lookup and the range test below work on an ordinary positive
    // number.
    if (!std::isfinite(ratio) || !(ratio > 0))
        return "the ratio is not a finite positive number";
    // The message names the snapshot that already holds the ratio, so the user can find it in the
    // --aspect-ratios listing in JSON.
    if (const QVRigSnapshot* held = widget.getSnapshotForValue(ratio, 1e-7))
        return "the project has that ratio already (snapshot " + std::to_string(held->getID()) + ")";
    // The bounds themselves are allowed, since only values strictly outside them are refused.
    // Without a value channel there is no range to test.
    if (const QVChannel* value = widget.getValueChannel())
        if (ratio < value->getMin() || ratio > value->getMax())
            return "the ratio is outside " + shortNumber(value->getMin()) + " .. " + shortNumber(value->getMax());
    return {};
}

// Prints one row for each snapshot, matching the controller's labels to the widget's snapshots by
// index. The two must therefore be in step, which is why rigDarCommand calls update() on the list
// after adding a ratio and before printing.
void rigDarPrint(QVScene& scene, QVRigAspectRatioListCtlr& list, bool json, const std::string& output)
{
    QVRigWidgetAspectRatio* widget = list.widget();
    const QVRigSnapshot* current = widget ? widget->getCurrentSnapshot() : nullptr;
    const double base = list.baseRatio();
    const QVSceneSettings& settings = scene.getSettings();
    const std::vector<std::string>& labels = list.snapshotNames();
    const std::size_t count = widget ? widget->numberOfSnapshots() : 0;
    if (json) {
        std::printf("{\n");
        if (!output.empty())
            std::printf("  \"output\": %s,\n", jsonText(output).c_str());
        std::printf("  \"width\": %d,\n  \"height\": %d,\n  \"pixelAspectRatio\": %s,\n", settings.width,
                    settings.height, jsonExactNumber(settings.pixelAspectRatio).c_str());
        std::printf("  \"current\": %s,\n  \"base\": %s,\n  \"aspectRatios\": [",
                    jsonExactNumber(list.currentRatio()).c_str(), jsonExactNumber(base).c_str());
    } else {
        if (!output.empty())
            std::printf("Project: %s\n", output.c_str());
        std::printf("Size: %d x %d, pixel aspect %s, display aspect %s\n", settings.width, settings.height,
                    shortNumber(settings.pixelAspectRatio).c_str(), shortNumber(list.currentRatio()).c_str());
    }
    // A list without snapshots still gets one row. It shows the base ratio, has snapshot
    // identifier 0 and is marked as both current and default.
    const std::size_t rows = count > 0 ? count : 1;
    for (std::size_t i = 0; i < rows; ++i) {
        const QVRigSnapshot* snapshot = count > 0 ? widget->getSnapshots()[i].get() : nullptr;
        const double ratio = snapshot ? snapshot->getPosition() : base;
        // Current is decided by comparing snapshot pointers, not ratios, so only the widget's
        // current snapshot gets the mark.
        const bool isCurrent = snapshot ? snapshot == current : true;
        // The tolerance absorbs rounding. With a base of 16/9, a ratio of 1.7777778 differs by
        // about 2e-8 and counts as the default, while 1.778 differs by about 2e-4 and does not.
        const bool isDefault = std::fabs(ratio - base) <= 1e-7;
        // A row without a matching label is printed with an empty one instead of reading past the
        // end of the labels.
        const std::string label = i < labels.size() ? labels[i] : std::string();
        if (json) {
            std::printf("%s\n    {\"label\": %s, \"name\": %s, \"ratio\": %s, \"snapshot\": %u, \"current\": %s, "
                        "\"default\": %s}",
                        i ? "," : "", jsonText(label).c_str(),
                        jsonText(QVRigAspectRatioListCtlr::stringForAspectRatio(ratio)).c_str(),
                        jsonExactNumber(ratio).c_str(), snapshot ? snapshot->getID() : 0u,
                        isCurrent ? "true" : "false", isDefault ? "true" : "false");
        } else {
            std::printf("%s %-20s %s\n", isCurrent ? "*" : " ", label.c_str(), shortNumber(ratio).c_str());
        }
    }
    if (json)
        std::printf("%s]\n}\n", rows ? "\n  " : "");
}

// Runs both aspect-ratio modes: with addArg null it lists and returns, otherwise it adds the ratio
// and writes to out. It returns the process exit status. The arguments and the output are checked
// before the project is opened, so a bad call ends early.
int rigDarCommand(const char* file, const char* addArg, bool set, const char* out, bool overwrite, bool json)
{
    double ratio = 0.0;
    if (addArg && !rigDarReadRatio(addArg, ratio)) {
        std::fprintf(stderr, "plexa: rig: --add-aspect-ratio needs R or W:H with numbers, not '%s'\n", addArg);
        return 2;
    }
    if (addArg) {
        if (!out) {
            std::fprintf(stderr, "plexa: rig: --add-aspect-ratio needs -o OUT\n");
            return 2;
        }
        // refuseOutput returns 0 when writing may go ahead. Any other result is already the exit
        // status.
        if (const int refused = refuseOutput(file, out, overwrite))
            return refused;
    }
    HeadlessSession session(HeadlessSession::Application::headless);
    QVDocument document(false);
    QVScene* scene = openHeadlessProject(document, session, file);
    if (!scene)
        return 3;
    QVRigWidgetAspectRatio* widget = rigDarWidgetOf(*scene);
    if (!widget) {
        std::fprintf(stderr, "plexa: %s: the project has no aspect-ratio widget\n", file);
        return 2;
    }
    QVRigAspectRatioListCtlr list(widget, nullptr);
    // The listing ends here, before anything changes the document, and passes an empty output so
    // that no "Project" line appears.
    if (!addArg) {
        rigDarPrint(*scene, list, json, std::string());
        return 0;
    }
    // The order of the two tests matters: addDARSnapshot changes the list and runs only when
    // rigDarRefusal gave no reason. An empty reason inside the block therefore means that the list
    // itself declined the ratio.
    if (const std::string why = rigDarRefusal(*widget, ratio); !why.empty() || !list.addDARSnapshot(ratio)) {
        std::fprintf(stderr, "plexa: %s: aspect ratio %s refused: %s\n", file, addArg,
                     why.empty() ? "the list did not take it" : why.c_str());
        return 2;
    }
    // Choosing the ratio comes after adding it, so the new snapshot is already in the list when
    // the width is changed to reach it.
    if (set)
        list.setAspectRatio(ratio);
    list.update();
    if (const int failed = saveProjectTo(document, out))
        return failed;
    rigDarPrint(*scene, list, json, out);
    return 0;
}

} // namespace

namespace {

// Holds the parsed command line. The initial values are what the command sees for options that
// were not given: null for a missing text and frame 0 for --at.
struct RigArguments {
    bool json = false, overwrite = false;
    const char* file = nullptr;
    const char* out = nullptr;
    const char* setArg = nullptr;
    const char* snapshotArg = nullptr;
    const char* addWidgetArg = nullptr;
    std::vector<std::string> rigArgs;
    bool listAspectRatios = false, setAspectRatio = false;
    const char* addAspectRatioArg = nullptr;
    double at = 0.0;
};

// With --add-aspect-ratio, --set is a switch (choose the new ratio);
// otherwise it gives a widget a value.
CommandOptions rigOptions(RigArguments& a, bool addsAspectRatio)
{
    // The options are bound to the members of a, and the --at handler captures a by reference. The
    // argument struct must therefore outlive the returned object, as it does in rigCommand and
    // rigUsage.
    CommandOptions options(
        "rig",
        {"FILE [--at FRAME] [--json]", "FILE (--set WIDGET=VALUE [--at FRAME] | --snapshot WIDGET=ID) -o OUT [--overwrite] [--json]",
         "FILE --add-widget RIG:KIND --rig OBJECT:CHANNEL [--rig ...] -o OUT [--overwrite] [--json]",
         "FILE --aspect-ratios [--json]", "FILE --add-aspect-ratio R|W:H [--set] -o OUT [--overwrite] [--json]"},
        "Lists the rigs of the project FILE: each widget with its kind, its value at\n"
        "FRAME (default 0; a slider's on its range), its snapshots (identifier and\n"
        "position) with the active one, and the channels it rigs as paths that\n"
        "`plexa values FILE OBJECT CHANNEL` takes.\n"
        "\n"
        "--set gives a widget (identifier or name) a value at FRAME; when the value\n"
        "is a snapshot's position that snapshot becomes active. --snapshot makes a\n"
        "snapshot active, loading its stored states into the rigged channels.\n"
        "--add-widget makes a widget of KIND (checkbox, popup, slider or 1 to 3) at\n"
        "the front of RIG rigging each --rig channel (OBJECT an identifier or name,\n"
        "CHANNEL a path of identifiers or names joined by '/'). Each change is one\n"
        "undo step; the project is written to OUT. FILE is never changed; an\n"
        "existing OUT is replaced only with --overwrite.\n"
        "\n"
        "--aspect-ratios lists the project's display aspect ratios as its aspect-ratio\n"
        "list shows them (the base ratio marked default, * the current one).\n"
        "--add-aspect-ratio adds one (a number or W:H), the current ratio first when\n"
        "the list is empty; --set also changes the project's width to reach it.\n"
        "A ratio already held, outside the widget's range, or not finite and\n"
        "positive is refused (exit 2).",
        "Exit status: 0 done, 2 usage error (also an unknown rig, widget, snapshot\n"
        "or channel, or a channel that cannot be rigged), 3 FILE unreadable or\n"
        "refused, 4 the output exists, is the input, or could not be written.");
    // The form of --set has to be settled before parsing, because it decides whether the next word
    // is its value. In "--add-aspect-ratio 16:9 --set -o OUT", a --set that takes text would be
    // followed by "-o".
    if (addsAspectRatio)
        options.flag("--set", "also change the project's width to reach the new ratio", a.setAspectRatio);
    else
        options.text("--set", "WIDGET=VALUE", "give a widget a value at FRAME (with --add-aspect-ratio a switch:\n"
                     "also change the project's width to reach the new ratio)", a.setArg);
    // The --at handler returns an empty string when the number was read, and otherwise a phrase
    // for what was expected.
    return options.text("--snapshot", "WIDGET=ID", "make a snapshot active", a.snapshotArg)
        .text("--add-widget", "RIG:KIND", "make a widget of KIND at the front of RIG", a.addWidgetArg)
        .texts("--rig", "OBJECT:CHANNEL", "a channel the new widget rigs (repeatable)", a.rigArgs)
        .flag("--aspect-ratios", "list the project's display aspect ratios", a.listAspectRatios)
        .text("--add-aspect-ratio", "R|W:H", "add a display aspect ratio", a.addAspectRatioArg)
        .custom("--at", "FRAME", "the frame of values listed or set (default 0)",
                [&a](const char* v) { return readRigNumber(v, a.at) ? std::string() : std::string("a frame number"); })
        .text("-o|--output", "OUT", "the project written", a.out)
        .flag("--overwrite", "replace OUT if it exists", a.overwrite)
        .flag("--json", "one JSON object on standard output", a.json)
        .operand("FILE", a.file);
}

} // namespace

void rigUsage()
{
    // The arguments are only there to bind the options to. Usage is printed with the form of --set
    // that takes WIDGET=VALUE.
    RigArguments a;
    rigOptions(a, false).printUsage();
}

// Works in stages: parse, reject combinations that do not belong together, read the texts into
// numbers and keys, check the output, open the project, then list or change it. Usage errors are
// found before the project is loaded, while unknown names can only be found after it.
int rigCommand(int argc, char** argv)
{
    bool addsAspectRatio = false;
    // This search runs ahead of the real parse because rigOptions needs the answer to build the
    // options that do the parsing.
    for (int i = 0; i < argc; ++i)
        if (std::strcmp(argv[i], "--add-aspect-ratio") == 0)
            addsAspectRatio = true;
    RigArguments a;
    const CommandOptions options = rigOptions(a, addsAspectRatio);
    // A status of zero or more ends the command with that exit status. A negative one means that
    // parsing succeeded and work goes on.
    if (const int status = options.parse(argc, argv); status >= 0)
        return status;
    const bool json = a.json, overwrite = a.overwrite;
    const char* file = a.file;
    const char* out = a.out;
    const char* setArg = a.setArg;
    const char* snapshotArg = a.snapshotArg;
    const char* addWidgetArg = a.addWidgetArg;
    std::vector<const char*> rigArgs;
    // The pointers refer to the strings in a.rigArgs, so that vector must not be changed while
    // rigArgs is in use.
    for (const std::string& r : a.rigArgs)
        rigArgs.push_back(r.c_str());
    const bool listAspectRatios = a.listAspectRatios, setAspectRatio = a.setAspectRatio;
    const char* addAspectRatioArg = a.addAspectRatioArg;
    const double at = a.at;
    // Counts the kinds of change asked for: 0 is a plain listing, 1 is a change that needs an
    // output, and more than 1 is refused.
    const int changes = (setArg ? 1 : 0) + (snapshotArg ? 1 : 0) + (addWidgetArg ? 1 : 0);
    // The aspect-ratio modes branch off here with their own rules and do not reach the checks
    // below.
    if (listAspectRatios || addAspectRatioArg || setAspectRatio) {
        if (changes > 0 || !rigArgs.empty() || (listAspectRatios && addAspectRatioArg) ||
            (setAspectRatio && !addAspectRatioArg) || (listAspectRatios && (out || overwrite))) {
            return options.usageError("--aspect-ratios and --add-aspect-ratio [--set] go alone "
                                  "(--add-aspect-ratio with -o OUT)");
        }
        return rigDarCommand(file, addAspectRatioArg, setAspectRatio, out, overwrite, json);
    }
    if (changes > 1) {
        return options.usageError("give one of --set, --snapshot and --add-widget");
    }
    if (changes == 1 && !out) {
        return options.usageError("a change needs -o OUT");
    }
    // A listing writes no project, so an output option without a change is reported instead of
    // being ignored.
    if (changes == 0 && (out || overwrite)) {
        return options.usageError("-o and --overwrite go with --set, --snapshot or --add-widget");
    }
    if (!rigArgs.empty() && !addWidgetArg) {
        return options.usageError("--rig goes with --add-widget");
    }
    if (addWidgetArg && rigArgs.empty()) {
        return options.usageError("--add-widget needs at least one --rig OBJECT:CHANNEL");
    }
    std::string setKey, setValue, snapshotKey, snapshotValue, rigKey, kindText;
    double value = 0.0;
    unsigned long long snapshotID = 0;
    std::uint32_t kind = 0;
    if (setArg && (!splitAssignment(setArg, setKey, setValue) || !readRigNumber(setValue, value))) {
        std::fprintf(stderr, "plexa: rig: --set needs WIDGET=VALUE with a number, not '%s'\n", setArg);
        return 2;
    }
    // Zero and anything above 32 bits are refused here, so the later casts to a 32-bit identifier
    // lose nothing. Otherwise 4294967297 would be cut down to 1 and select a different snapshot.
    if (snapshotArg && (!splitAssignment(snapshotArg, snapshotKey, snapshotValue) ||
                        !readRigWhole(snapshotValue, snapshotID) || snapshotID == 0 || snapshotID > 0xFFFFFFFFull)) {
        std::fprintf(stderr, "plexa: rig: --snapshot needs WIDGET=ID with a snapshot identifier, not '%s'\n",
                     snapshotArg);
        return 2;
    }
    if (addWidgetArg && (!splitColon(addWidgetArg, rigKey, kindText) || !readKind(kindText, kind))) {
        std::fprintf(stderr, "plexa: rig: --add-widget needs RIG:KIND with a kind of checkbox, popup or slider, "
                             "not '%s'\n", addWidgetArg);
        return 2;
    }
    // The output is checked before the project is loaded. A plain listing has no output to check.
    if (changes == 1) {
        if (const int refused = refuseOutput(file, out, overwrite))
            return refused;
    }

    // The session is declared before the document, so on every return the document is destroyed
    // first, while the session still exists.
    HeadlessSession session(HeadlessSession::Application::headless);
    QVDocument document(false);
    QVScene* scene = openHeadlessProject(document, session, file);
    if (!scene)
        return 3;
    if (changes == 0) {
        printRigs(*scene, json, std::string(), at);
        return 0;
    }

    const CMTime t = scene->getSettings().getTimeForFrame(at);
    if (setArg || snapshotArg) {
        const std::string& key = setArg ? setKey : snapshotKey;
        QVRigWidget* widget = findWidget(*scene, key);
        // A widget without a value channel is treated as not found. The code below relies on this
        // when it reads the stored value through the channel without another test.
        if (!widget || !widget->getValueChannel()) {
            std::fprintf(stderr, "plexa: %s: no rig widget \"%s\"\n", file, key.c_str());
            return 2;
        }
        // The identifier is checked before the undo group is opened, so an unknown snapshot ends
        // the command with the document unchanged.
        if (snapshotArg && !widget->getSnapshotWithID(static_cast<std::uint32_t>(snapshotID))) {
            std::fprintf(stderr, "plexa: %s: widget \"%s\" has no snapshot %llu\n", file, key.c_str(), snapshotID);
            return 2;
        }
        // Setting the value and activating a snapshot are two calls, and the group makes them a
        // single undo step. No path leaves the function before endUndoGroup.
        document.beginUndoGroup(KWString("Set Rig Widget"));
        if (setArg) {
            widget->setDisplayedValue(t, value);
            // The active snapshot follows the value onto a snapshot.
            const double stored = widget->getValueChannel()->getValueAsDouble(t);
            // The lookup uses the stored value read back from the channel, not the number the user
            // typed, since a slider's displayed value is on its own range. When no snapshot
            // matches, the active one is not set here.
            if (QVRigSnapshot* snapshot = widget->getSnapshotForValue(stored, 1e-7))
                widget->setActiveSnapshot(snapshot->getID(), true);
        } else {
            widget->setActiveSnapshot(static_cast<std::uint32_t>(snapshotID), true);
        }
        document.endUndoGroup();
    } else {
        QVRig* rig = findRig(*scene, rigKey);
        if (!rig) {
            std::fprintf(stderr, "plexa: %s: no rig \"%s\"\n", file, rigKey.c_str());
            return 2;
        }
        // All channels are resolved and tested before the widget is made. If the third --rig is
        // wrong, the command ends without a widget that rigs only the first two.
        std::vector<QVChannelBase*> channels;
        for (const char* text : rigArgs) {
            std::string objectKey, path;
            QVObjectManipulator* object = nullptr;
            QVChannelBase* channel = nullptr;
            // A missing colon, an unknown object and an unknown path all leave channel null, so
            // one message covers the three cases. The object is assigned inside the condition and
            // used only when it was found.
            if (splitColon(text, objectKey, path) && (object = findObject(*scene, objectKey)))
                channel = findChannel(object->getRootChannel(), path);
            if (!channel) {
                std::fprintf(stderr, "plexa: %s: no channel \"%s\" (OBJECT:CHANNEL)\n", file, text);
                return 2;
            }
            // This rejects a channel that is rigged already or is of a kind that a rig does not
            // drive, before any change is made.
            if (!QVRigWidget::CanRigChannel(channel)) {
                std::fprintf(stderr, "plexa: %s: channel \"%s\" cannot be rigged (rigged already, or of a kind "
                                     "a rig does not drive)\n", file, text);
                return 2;
            }
            channels.push_back(channel);
        }
        document.beginUndoGroup(KWString("Add Widget to Rig"));
        // The result may be null. In that case no channels are added, but the undo group is still
        // closed before the error is reported below.
        QVRigWidget* widget = rig->createWidget(kind);
        if (widget)
            for (QVChannelBase* channel : channels)
                widget->addChannel(channel, nullptr);
        rig->dirty();
        document.endUndoGroup();
        if (!widget) {
            std::fprintf(stderr, "plexa: %s: the widget could not be made\n", file);
            return 4;
        }
    }

    // Both kinds of change meet here. A nonzero result is the exit status, and the listing is then
    // not printed.
    if (const int failed = saveProjectTo(document, out))
        return failed;
    // Lists the changed document at the same frame, so the output shows the new value, the active
    // snapshot or the new widget along with the path written.
    printRigs(*scene, json, out, at);
    return 0;
}

} // namespace plexa
