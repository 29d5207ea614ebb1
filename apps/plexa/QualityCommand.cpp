// plexa quality FILE [--level draft|normal|best|custom] [--text-quality Q]
// [--resampling on|off] [--shape-antialiasing on|off]
// [--intersection-antialiasing on|off] [-o OUT [--overwrite]] [--json]:
// the render quality of the project's export settings as the Render Quality
// window shows it; the changes are made through the window's controls, in
// the order given, and OK's store is written to OUT.

#include "CommandOptions.h"
#include "Commands.h"
#include "ErrorText.h"
#include "HeadlessSession.h"
#include "OutputFolder.h"

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVExportSettings.h>
#include <Talvex/UI/QVShareQualityController.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>

#include <kernwell/KWURL.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace plexa {

namespace {

// The numbers are the window's own quality values. The names high and best-export can appear in a
// report though --level takes neither word, and a number outside the table is reported as other.
const char* levelName(long level)
{
    switch (level) {
    case 0: return "draft";
    case 2: return "normal";
    case 4: return "high";
    case 6: return "best";
    case 8: return "custom";
    case 10: return "best-export";
    default: return "other";
    }
}

// Matches the whole word, letter case counting: ON or 1 gives false and leaves the output as it
// was.
bool readSwitch(const char* text, bool& on)
{
    if (std::strcmp(text, "on") == 0)
        on = true;
    else if (std::strcmp(text, "off") == 0)
        on = false;
    else
        return false;
    return true;
}

// A missing button reads as off, and any state but kOffState reads as on.
bool isOn(const std::shared_ptr<WGButton>& button) { return button && button->state() != WGButton::kOffState; }

} // namespace

namespace {

using QualityChange = std::function<void(QVShareQualityController&)>;

// The option table's readers hold references to an instance and fill it while parsing, so it has
// to outlive the table made from it.
struct QualityArguments {
    const char* file = nullptr;
    const char* out = nullptr;
    bool overwrite = false;
    bool json = false;
    // The control changes, run on the window once it is loaded.
    std::vector<QualityChange> changes;
};

// Checks the word while the arguments are read but only queues the click, because no window exists
// yet. The reader returns an empty text when the value is accepted, otherwise the words for what
// was expected. It keeps a reference to the arguments and copies of the letter and the wanted
// state.
CommandOptions::Reader qualitySwitch(QualityArguments& a, char which)
{
    return [&a, which](const char* v) {
        bool on = false;
        if (!readSwitch(v, on))
            return std::string("on or off");
        a.changes.push_back([which, on](QVShareQualityController& w) {
            const std::shared_ptr<WGButton>& box = which == 'r'   ? w._highQualityResamplingButton
                                                   : which == 's' ? w._shapeAntialiasingButton
                                                                  : w._intersectionAntialiasingButton;
            // A click flips the box, so it is clicked only when its state differs from the one
            // asked for. The state is read when the change runs: after --level draft, --resampling
            // on compares with what draft left in the box, not with what the project had.
            if (isOn(box) != on)
                box->performClick();
        });
        return std::string();
    };
}

CommandOptions qualityOptions(QualityArguments& a)
{
    return CommandOptions("quality",
                          {"FILE [--level L] [--text-quality Q] [--resampling on|off] [--shape-antialiasing on|off]\n"
                           "                     [--intersection-antialiasing on|off] [-o OUT [--overwrite]] [--json]"},
                          "Reports the render quality of the project's export settings as the Render\n"
                          "Quality window (File > Share) shows it: the level the switches amount to\n"
                          "(custom when they match none), the text quality (0-6) and the three switches.\n"
                          "The options change the window's controls in the order given, as a click\n"
                          "would: a level sets the text quality and the switches with it, a switch or\n"
                          "text quality of its own makes the level follow. With -o the window's OK is\n"
                          "pressed and the project written to OUT.",
                          "Exit codes: 0 done, 2 usage error or bad value, 3 unreadable FILE, 4 OUT cannot\n"
                          "be written (exists without --overwrite).")
        .custom("--level", "draft|normal|best|custom", "choose a level",
                [&a](const char* given) {
                    // As a std::string the value is compared by content; == between two char
                    // pointers would compare addresses.
                    const std::string v = given;
                    // -1 marks an unknown word: best gives 6, while high gives -1 and is refused
                    // below.
                    const long level = v == "draft"    ? 0
                                       : v == "normal" ? 2
                                       : v == "best"   ? 6
                                       : v == "custom" ? long(QVRenderQualityController::kCustomQuality)
                                                       : -1;
                    if (level < 0)
                        return std::string("draft, normal, best or custom");
                    a.changes.push_back([level](QVShareQualityController& w) {
                        QVRenderQualityController::selectItemWithTag(*w._qualityPopUp, level);
                        // Selecting the item is followed by the pop-up's action, so the window
                        // responds as to a user's choice and brings the text quality and the
                        // switches along.
                        w._qualityPopUp->sendAction();
                    });
                    return std::string();
                })
        .custom("--text-quality", "Q", "choose a text quality from 0 to 6",
                [&a](const char* given) {
                    const std::string v = given;
                    // One digit exactly, so 06, +3 and an empty value are refused, and the
                    // subtraction below stays within 0 to 6.
                    if (v.size() != 1 || v[0] < '0' || v[0] > '6')
                        return std::string("a level from 0 to 6");
                    const long level = v[0] - '0';
                    a.changes.push_back([level](QVShareQualityController& w) {
                        // The pop-up need not list each level, so the item is added first; the
                        // selection by tag has to find it.
                        w.addLevelItemIfMissing(level);
                        QVRenderQualityController::selectItemWithTag(*w._textQualityPopUp, level);
                        w._textQualityPopUp->sendAction();
                    });
                    return std::string();
                })
        .custom("--resampling", "on|off", "switch high-quality resampling", qualitySwitch(a, 'r'))
        .custom("--shape-antialiasing", "on|off", "switch shape antialiasing", qualitySwitch(a, 's'))
        .custom("--intersection-antialiasing", "on|off", "switch intersection antialiasing", qualitySwitch(a, 'i'))
        .text("-o", "OUT", "press OK and write the project to OUT", a.out)
        .flag("--overwrite", "replace OUT when it exists", a.overwrite)
        .flag("--json", "one JSON object on standard output", a.json)
        .operand("FILE", a.file);
}

} // namespace

void qualityUsage()
{
    QualityArguments a;
    qualityOptions(a).printUsage();
}

int qualityCommand(int argc, char** argv)
{
    QualityArguments a;
    const CommandOptions options = qualityOptions(a);
    if (const int status = options.parse(argc, argv); status >= 0)
        return status;
    // Refused before the project is opened: --level draft without -o would end in a change that is
    // lost.
    if (!a.changes.empty() && !a.out)
        return options.usageError("a change is stored in a project: give -o OUT");
    const char* file = a.file;
    const char* out = a.out;
    const bool overwrite = a.overwrite, json = a.json;
    const std::vector<QualityChange>& changes = a.changes;
    if (out)
        if (const int refused = refuseOutput(file, out, overwrite))
            return refused;

    // Declared ahead of the document and the window, so it is destroyed after both.
    HeadlessSession session(HeadlessSession::Application::headless);
    QVDocument document(false);
    if (!openHeadlessProject(document, session, file))
        return 3;
    // A reference into the scene's own settings, not a copy: what the window stores here is what
    // the save below writes.
    QVExportSettings& settings = document.getScene()->getExportSettingsRef();
    QVShareQualityController window(&settings);
    window.setDocument(&document);
    if (!window.contentView()) {
        std::fprintf(stderr, "plexa: quality: the Render Quality window could not be built\n");
        return 4;
    }
    // The order matters: --text-quality 3 --level best ends with the text quality of best, while
    // the reverse order keeps 3 and lets the level follow.
    for (const auto& change : changes)
        change(window);
    if (out) {
        // OK moves the controls' values into the settings, so it has to come before the save;
        // otherwise OUT would get the settings as they were opened.
        window.okEdit();
        if (const int failed = saveProjectTo(document, out))
            return failed;
    }
    // Read from the controls after the changes. Without -o there are none, so the values describe
    // the project as opened.
    const long level = window.quality();
    const long text = QVRenderQualityController::selectedTag(*window._textQualityPopUp);
    const bool resampling = isOn(window._highQualityResamplingButton);
    const bool shapes = isOn(window._shapeAntialiasingButton);
    const bool intersections = isOn(window._intersectionAntialiasingButton);
    if (json) {
        // The level is read from the window, storedQuality from the settings. The file named is
        // OUT when one was written, else FILE.
        std::printf("{\n  \"file\": %s,\n  \"level\": %ld,\n  \"levelName\": %s,\n  \"storedQuality\": %d,\n"
                    "  \"textQuality\": %ld,\n  \"highQualityResampling\": %s,\n  \"shapeAntialiasing\": %s,\n"
                    "  \"intersectionAntialiasing\": %s\n}\n",
                    jsonText(out ? out : file).c_str(), level, jsonText(levelName(level)).c_str(),
                    settings.getStoredRenderQuality(), text, resampling ? "true" : "false",
                    shapes ? "true" : "false", intersections ? "true" : "false");
    } else {
        std::printf("level                      %s (%ld)\n", levelName(level), level);
        std::printf("text quality               %ld\n", text);
        std::printf("high quality resampling    %s\n", resampling ? "on" : "off");
        std::printf("shape antialiasing         %s\n", shapes ? "on" : "off");
        std::printf("intersection antialiasing  %s\n", intersections ? "on" : "off");
    }
    return 0;
}

} // namespace plexa
