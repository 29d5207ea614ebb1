// plexa presets [list | create | duplicate N | rename N NEW | delete N |
// default [N]]: the project presets, built-in and the user's.

#include "CommandOptions.h"
#include "Commands.h"
#include "PresetLookup.h"

#include <Talvex/UI/QVProjectPresetController.h>
#include <Talvex/UI/state/QVProjectPresetManager.h>

#include <runtime/Interaction.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGTextField.h>

#include <runtime/Log.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace plexa {

namespace {

// Turns the words after "plexa presets" into one call on the shared preset manager and prints the
// outcome as text or JSON. presetsCommand first looks for the action, because presetsOptions
// builds a different option table for it, and then parses into a PresetsArguments that the table's
// readers fill by reference. Create and edit have functions of their own, and the shorter actions
// are handled in place. A preset is looked up by name to an index, changed through the manager,
// and reported by reportPreset, which reads its place again after the change. Failures print to
// standard error and return a non-zero exit status.
const char* const kFieldNames[] = {"none", "upper", "lower"};

// The table index is the stored mode, the same 0, 1, 2 that the --fields reader produces. A mode
// outside the table is shown as its number, so 5 gives "5" and nothing is read past the array's
// end.
std::string fieldName(int mode)
{
    return mode >= 0 && mode < 3 ? kFieldNames[mode] : std::to_string(mode);
}

// Builds one JSON object on a single line. The place is counted from 1, and callers pass an index
// plus one, so an index of -1 arrives as 0 and the "place" key is left out.
std::string presetJSON(const QVProjectPresetManager& presets, const QVProjectPreset& preset, int place,
                       const std::string& indent)
{
    const std::string numbers = "\"width\": " + std::to_string(preset.width()) +
                                ", \"height\": " + std::to_string(preset.height()) +
                                ", \"frameRate\": " + jsonNumber(preset.frameRate()) +
                                ", \"pixelAspectRatio\": " + jsonNumber(preset.pixelAspectRatio()) +
                                ", \"fieldRenderingMode\": " + std::to_string(preset.fieldRenderingMode()) +
                                ", \"projection360\": " + std::to_string(preset.get360ProjectMode());
    // The default is recognised by object identity, not by name, so two presets with the same
    // shown name cannot both be marked. The reference is held for the whole function to keep the
    // compared pointer valid.
    const QVPresetRef current = presets.defaultPreset();
    std::string out = indent + "{";
    if (place > 0)
        out += "\"place\": " + std::to_string(place) + ", ";
    out += "\"name\": " + jsonText(preset.name()) + ", \"displayName\": " + jsonText(preset.displayName()) +
           ", \"description\": " + jsonText(preset.description()) + ", " + numbers +
           ", \"hidden\": " + (preset.isHidden() ? "true" : "false") +
           ", \"builtIn\": " + (preset.isUserCreated() ? "false" : "true") +
           ", \"writable\": " + (preset.isWritable() ? "true" : "false") +
           ", \"regionalDefault\": " + (preset.isRegionalDefault() ? "true" : "false") +
           ", \"default\": " + (current.get() == &preset ? "true" : "false") + ", \"tag\": " + jsonText(preset.tag()) +
           ", \"path\": " + jsonText(preset.path()) + "}";
    return out;
}

// Formats one row of the text list, with a star before the default preset. The columns are padded
// to fixed widths, so 29.97 prints as " 29.970", and a row longer than the buffer is cut rather
// than overrunning it.
std::string presetLine(const QVProjectPresetManager& presets, const QVProjectPreset& preset, int place)
{
    char line[1024];
    std::snprintf(line, sizeof line, "%3d  %s%-28s %5d x %-5d %7.3f fps  aspect %-6.4g  fields %-5s%s  %s\n", place,
                  presets.defaultPreset().get() == &preset ? "*" : " ", preset.name().c_str(), preset.width(),
                  preset.height(), preset.frameRate(), preset.pixelAspectRatio(),
                  fieldName(preset.fieldRenderingMode()).c_str(), preset.get360ProjectMode() ? "  360" : "     ",
                  preset.isUserCreated() ? "user" : "built-in");
    return line;
}

/// One preset as the answer of a change.
int reportPreset(const QVProjectPresetManager& presets, const char* action, const QVPresetRef& any, bool json)
{
    // The manager hands out the base type. A null reference and a preset of another kind both end
    // up null here and give status 4, so callers may pass a result on without a cast of their own.
    const auto preset = std::dynamic_pointer_cast<QVProjectPreset>(any);
    if (!preset)
        return 4;
    // The place is looked up at this point, after the change, so a caller that reorders the list
    // must do so before reporting.
    if (json)
        std::printf("{\n  \"action\": %s,\n  \"preset\": %s\n}\n", jsonText(action).c_str(),
                    presetJSON(presets, *preset, presets.indexOfPreset(preset.get()) + 1, "").c_str());
    else
        std::printf("%s: %s (%s)\n", action, preset->name().c_str(), preset->path().c_str());
    return 0;
}

// Prints the folders, the default and then the presets. Hidden presets are included only when all
// is set, and the same flag must go to both the count and the index lookup, since i counts within
// that choice. The printed place comes from indexOfPreset instead, so it can differ from i.
int list(const QVProjectPresetManager& presets, bool all, bool json)
{
    const QVPresetRef current = presets.defaultPreset();
    if (json) {
        // The temporary strings behind these c_str() pointers live until the printf call has
        // ended, so they may be passed directly but must not be stored as pointers first.
        std::printf("{\n  \"userFolder\": %s,\n  \"builtInFolder\": %s,\n  \"default\": %s,\n  \"presets\": [",
                    jsonText(presets.userPresetPath()).c_str(),
                    presets.locPresetPath().empty() ? "null" : jsonText(presets.locPresetPath()).c_str(),
                    current ? jsonText(current->name()).c_str() : "null");
        // Tracks whether an entry has been printed, not whether i is 0. If the first preset is
        // skipped by the cast, the next one still starts without a comma.
        bool first = true;
        const unsigned count = presets.numPresetsIncludeHidden(all);
        for (unsigned i = 0; i < count; ++i) {
            const auto preset = std::dynamic_pointer_cast<QVProjectPreset>(presets.presetAtIndex(int(i), all));
            if (!preset)
                continue;
            std::printf("%s\n%s", first ? "" : ",",
                        presetJSON(presets, *preset, presets.indexOfPreset(preset.get()) + 1, "    ").c_str());
            first = false;
        }
        // With no entries the bracket closes at once and gives "[]"; otherwise it goes on a line
        // of its own.
        std::printf("%s]\n}\n", first ? "" : "\n  ");
        return 0;
    }
    std::printf("User presets:     %s\n", presets.userPresetPath().c_str());
    std::printf("Built-in presets: %s\n", presets.locPresetPath().empty() ? "none" : presets.locPresetPath().c_str());
    std::printf("Default:          %s\n\n", current ? current->name().c_str() : "none");
    const unsigned count = presets.numPresetsIncludeHidden(all);
    for (unsigned i = 0; i < count; ++i) {
        const auto preset = std::dynamic_pointer_cast<QVProjectPreset>(presets.presetAtIndex(int(i), all));
        if (preset)
            std::fputs(presetLine(presets, *preset, presets.indexOfPreset(preset.get()) + 1).c_str(), stdout);
    }
    return 0;
}

// Accepts text only if the whole of it is a decimal number within low and high, both included.
// With 1 to 65536, "1920" passes, "1920px" stops at the p and fails, and "70000" is out of range.
// The value is written even on failure, so callers must go by the result.
bool readWhole(const char* text, long low, long high, long& value)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    // strtol reports overflow only through errno and never resets it, so an old error would
    // otherwise make a good number fail.
    errno = 0;
    value = std::strtol(text, &end, 10);
    return errno == 0 && end && *end == '\0' && value >= low && value <= high;
}

// Selects which options the table offers, not what is run. Actions without value options of their
// own, such as rename or delete, share other; help gathers the options of both create and edit.
enum class PresetsAction { help, list, create, edit, other };

// Receives the parsed command line. The option table's readers keep references into this object,
// so it must stay in place and outlive the CommandOptions built from it.
struct PresetsArguments {
    bool json = false, all = false, clear = false;
    std::vector<std::string> words; // the action, then its operands
    // create
    long width = 0, height = 0, field = 0;
    double rate = 0.0, aspect = 1.0;
    // Width, height and rate are required by create, and their zero defaults alone would not tell
    // it whether the option was given. The pixel aspect and the field order need no such mark,
    // because their defaults are usable.
    bool haveWidth = false, haveHeight = false, haveRate = false, projection = false;
    // The pointer is kept as the reader receives it, without a copy of the text; null means the
    // option was not given.
    const char* description = nullptr;
    // edit: each option with its value, in the order given
    std::vector<std::pair<std::string, std::string>> edits;
};

/// The table of one action; the help's table (PresetsAction::help) lists
/// the options of every action.
CommandOptions presetsOptions(PresetsArguments& a, PresetsAction action)
{
    CommandOptions options(
        "presets",
        {"[list [--all]] [--json]",
         "create NAME --width W --height H --rate R\n"
         "                     [--pixel-aspect P] [--fields none|upper|lower]\n"
         "                     [--360] [--description TEXT] [--json]",
         "duplicate N [--json]", "rename N NEW [--json]", "delete N", "default [N | --clear] [--json]",
         "edit N [--name NEW] [--description TEXT] [--width W]\n"
         "                     [--height H] [--pixel-aspect P] [--fields none|upper|lower]\n"
         "                     [--rate R] [--projection none|equirectangular|cube] [--json]"},
        "Lists and changes the project presets. N is a preset's name (its file\n"
        "name), its shown name, its tag, or its place in the list. Built-in\n"
        "presets come with the application and cannot be deleted; new, copied\n"
        "and renamed presets are kept in the user folder\n"
        "($XDG_DATA_HOME/plexa/Presets/Project). The default preset is the one\n"
        "plexa new uses when no preset is named. --360 makes an equirectangular\n"
        "360 project (square pixels, no fields). list --all also shows hidden\n"
        "presets. edit changes a preset as its dialog does: sizes clamp to\n"
        "2-65536, the pixel aspect to 0.1-5, a 360 projection resets the field order\n"
        "and the pixel aspect; the preset is renamed first, then written.",
        "Exit status: 0 done, 2 usage error or no such preset, 4 refused (a name\n"
        "already taken, a built-in preset to delete) or a write failed (nothing\n"
        "changed).");
    options.flag("--json", "one JSON object on standard output", a.json)
        .flag("--all", "list: the hidden presets too", a.all)
        .flag("--clear", "default: no preset is the default", a.clear);
    const bool edit = action == PresetsAction::edit;
    // Help counts as create here, so the readers for create also bring their options into the
    // help's table.
    const bool create = action == PresetsAction::create || action == PresetsAction::help;
    // An option of edit is kept with its value, in order, for the dialog.
    const auto row = [&](const char* name, const char* value, const char* help, CommandOptions::Reader forCreate) {
        if (edit)
            options.custom(name, value, help, [&a, name](const char* v) {
                a.edits.emplace_back(name, v);
                return std::string();
            });
        else if (create && forCreate)
            options.custom(name, value, help, std::move(forCreate));
        else if (action == PresetsAction::help)
            options.custom(name, value, help, [](const char*) { return std::string(); });
    };
    // Makes a reader for a size. The captured references lead to fields of the arguments object,
    // not to locals, so the reader stays usable after this helper returns. Like the other readers
    // it answers with an empty string for an accepted value and with a description of what is
    // expected for a refused one.
    const auto whole = [](long& target, bool& have) {
        return [&target, &have](const char* v) {
            if (!readWhole(v, 1, 65536, target))
                return std::string("a whole number from 1 to 65536");
            have = true;
            return std::string();
        };
    };
    if (edit || action == PresetsAction::help)
        row("--name", "NEW", "edit: the new name", nullptr);
    row("--width", "W", "the width in pixels", whole(a.width, a.haveWidth));
    row("--height", "H", "the height in pixels", whole(a.height, a.haveHeight));
    row("--rate", "R", "frames per second (create: above 0, at most 1000;\nedit: one of the dialog's rates)",
        [&a](const char* v) {
            // The number is stored before its range is tested; haveRate is set only after both
            // tests, so it marks a usable rate.
            if (!readFiniteNumber(v, a.rate) || a.rate <= 0.0 || a.rate > 1000.0)
                return std::string("frames per second above 0 (at most 1000)");
            a.haveRate = true;
            return std::string();
        });
    row("--pixel-aspect", "P", "the pixel aspect ratio, 0.1 to 5", [&a](const char* v) {
        // Both ends of the range are allowed. The test is written as a refusal, so an aspect of
        // exactly 0.1 or 5 passes.
        if (!readFiniteNumber(v, a.aspect) || a.aspect < 0.1 || a.aspect > 5.0)
            return std::string("a ratio from 0.1 to 5");
        return std::string();
    });
    row("--fields", "none|upper|lower", "the field order", [&a](const char* v) {
        const std::string mode = v;
        // The -1 stands for an unknown word and is refused on the next line, so a field value
        // reaching create is 0, 1 or 2 and fits the unsigned cast there.
        a.field = mode == "none" ? 0 : mode == "upper" ? 1 : mode == "lower" ? 2 : -1;
        if (a.field < 0)
            return std::string("none, upper or lower");
        return std::string();
    });
    if (edit || action == PresetsAction::help)
        row("--projection", "none|equirectangular|cube", "edit: the 360 projection", nullptr);
    row("--description", "TEXT", "the preset's description", [&a](const char* v) {
        a.description = v;
        return std::string();
    });
    if (create)
        options.flag("--360", "create: an equirectangular 360 project", a.projection);
    options.operands("ACTION", a.words);
    return options;
}

/// Renames, mapping the manager's refusals to exit codes.
int renameTo(QVProjectPresetManager& presets, const QVPresetRef& preset, const std::string& newName)
{
    // The trimmed form is tested, so a name of spaces alone counts as empty. Testing before the
    // manager is asked keeps a badly formed name (status 2) apart from a refused rename such as a
    // name already taken (status 4).
    if (!QVPresetManager::isAcceptableName(QVPresetManager::trimmedName(newName))) {
        std::fprintf(stderr, "plexa: presets: '%s' cannot name a preset (empty, \"/\" or control characters)\n",
                     newName.c_str());
        return 2;
    }
    // The manager fills in the reason, which is only read when the rename fails.
    std::string why;
    if (!presets.rename(preset, newName, &why)) {
        std::fprintf(stderr, "plexa: presets: %s: not renamed: %s\n", preset->path().c_str(), why.c_str());
        return 4;
    }
    return 0;
}

// Makes a preset in three stages: the manager creates one under a name of its own, it is renamed,
// and then its values are set and saved. Everything the user can get wrong on the command line is
// tested before the first stage, so a usage error creates no file. A failure in a later stage
// deletes the new preset again.
int create(QVProjectPresetManager& presets, const CommandOptions& options, const PresetsArguments& a)
{
    const bool json = a.json;
    const long width = a.width, height = a.height, field = a.field;
    const double rate = a.rate, aspect = a.aspect;
    const bool projection = a.projection;
    const char* description = a.description;
    if (a.words.size() > 2)
        return options.usageError("unexpected argument '" + a.words[2] + "'");
    if (a.words.size() < 2 || !a.haveWidth || !a.haveHeight || !a.haveRate)
        return options.usageError("create needs NAME, --width, --height and --rate");
    const std::string name = a.words[1];
    // renameTo makes the same test, but only once the preset exists. Testing here as well refuses
    // the name before anything is written.
    if (!QVPresetManager::isAcceptableName(QVPresetManager::trimmedName(name)))
        return options.usageError("a preset name cannot be empty or hold \"/\" or control characters: '" + name +
                                  "'");

    const QVPresetRef made = presets.createPreset();
    // Both references lead to the same object: made is what the manager's calls take, preset gives
    // access to the project settings. If creation failed, made is null and so is the cast.
    const auto preset = std::dynamic_pointer_cast<QVProjectPreset>(made);
    if (!preset) {
        std::fprintf(stderr, "plexa: presets: %s: the preset could not be written\n", presets.userPresetPath().c_str());
        return 4;
    }
    if (const int renamed = renameTo(presets, made, name); renamed != 0) {
        // Leave nothing behind: the new file goes again.
        presets.deletePresetAtIndex(presets.indexOfPreset(made.get()));
        return renamed;
    }
    // The readers have limited both sizes to 1 to 65536, so the casts to 32 bits lose nothing.
    preset->setWidth(std::uint32_t(width));
    preset->setHeight(std::uint32_t(height));
    preset->setFrameRate(rate);
    // A 360 project overrides the options it conflicts with: "--360 --pixel-aspect 2 --fields
    // upper" stores an aspect of 1.0 and field mode 0, without an error.
    preset->setPixelAspectRatio(projection ? 1.0 : aspect);
    preset->setFieldRenderingMode(projection ? 0u : std::uint32_t(field));
    preset->set360ProjectMode(projection ? 1u : 0u);
    // The description is set even when none was given, so text the new preset may already carry
    // does not stay in it.
    preset->setDescription(description ? description : "");
    if (!preset->save()) {
        std::fprintf(stderr, "plexa: presets: %s: the preset could not be written\n", preset->path().c_str());
        // The index is looked up at the moment of deletion instead of being remembered from
        // creation, since the rename lies in between.
        presets.deletePresetAtIndex(presets.indexOfPreset(made.get()));
        return 4;
    }
    // Sorting comes before the report, so the printed place is the one a later list shows. A
    // preset that sorts to index 2 is reported as place 3.
    presets.sort();
    return reportPreset(presets, "created", made, json);
}

/// plexa presets edit: the preset dialog's controls set from the options
/// (in the order given) and its Done pressed.
int editPreset(QVProjectPresetManager& presets, const QVPresetRef& any, const CommandOptions& options,
               const PresetsArguments& a)
{
    const auto preset = std::dynamic_pointer_cast<QVProjectPreset>(any);
    if (!preset)
        return options.usageError("not a project preset");
    // Stands in for the user while the dialog runs and collects its alerts, which are read below
    // if the edit is refused.
    rt::ScriptedInteraction interaction;
    rt::Interaction::install(&interaction);
    // Takes the interaction out again on every return path, including the usage errors in the
    // loop. Locals are destroyed in reverse order, so the dialog goes first, then this guard, and
    // the interaction last; moving the declarations could leave a pointer to a dead object
    // installed.
    struct Uninstall {
        ~Uninstall() { rt::Interaction::install(nullptr); }
    } uninstall;
    QVProjectPresetController dialog;
    dialog.setPreset(preset);
    // The controls dereferenced in the loop belong to the dialog's view, so the edit stops here if
    // there is none.
    if (!dialog.contentView()) {
        std::fprintf(stderr, "plexa: presets: the preset dialog could not be built\n");
        return 4;
    }
    // Selects the item whose position equals the word's position in names, so the list must follow
    // the order of the pop-up's items: "lower" in {"none", "upper", "lower"} selects item 2. The
    // action is sent as well, so that the dialog reacts to the choice. An unknown word leaves the
    // pop-up alone and returns false.
    const auto choose = [](WGPopUpButton& popUp, const std::string& value, std::initializer_list<const char*> names) {
        int i = 0;
        for (const char* name : names) {
            if (value == name) {
                popUp.selectItemAtIndex(i);
                popUp.sendAction();
                return true;
            }
            ++i;
        }
        return false;
    };
    const bool json = a.json;
    // The order of the options matters. A 360 projection resets the field order and the pixel
    // aspect, so "--projection cube --pixel-aspect 2" enters the 2 after the reset, while the
    // reverse order lets the reset come last. A usage error inside the loop returns before
    // doneEdit is called.
    for (const auto& [option, value] : a.edits) {
        if (option == "--name") {
            dialog._pNameTF->setStringValue(value);
        } else if (option == "--description") {
            dialog._pDescTV->setStringValue(value);
        } else if (option == "--width" || option == "--height") {
            WGTextField& field = option == "--width" ? *dialog._pWidthTF : *dialog._pHeightTF;
            if (!field.typeText(value))
                return options.usageError("a size is a whole number of pixels, not '" + value + "'");
        } else if (option == "--pixel-aspect") {
            if (!dialog._pPixelARTF->typeText(value))
                return options.usageError("--pixel-aspect takes a number, not '" + value + "'");
        } else if (option == "--fields") {
            if (!choose(*dialog._pFieldDominancePopUp, value, {"none", "upper", "lower"}))
                return options.usageError("--fields takes none, upper or lower, not '" + value + "'");
        } else if (option == "--projection") {
            if (!choose(*dialog._pProjectionModePopUp, value, {"none", "equirectangular", "cube"}))
                return options.usageError("--projection takes none, equirectangular or cube, not '" + value + "'");
        } else if (option == "--rate") {
            double rate = 0;
            int found = -1;
            // Text that is no number skips the search and leaves found at -1, so it gets the same
            // message as a rate the dialog does not offer.
            if (readFiniteNumber(value.c_str(), rate))
                for (std::size_t k = 0; k < dialog.frameRates().size(); ++k)
                    if (std::fabs(dialog.frameRates()[k] - rate) < 0.0005) {
                        found = static_cast<int>(k);
                        break;
                    }
            if (found < 0)
                return options.usageError("--rate takes one of 10, 15, 23.98, 24, 25, 29.97, 30, 50, 59.94, 60, 90, "
                                          "100, 120 or the preset's own rate, not '" +
                                          value + "'");
            // The index found in frameRates() is used as the item number, which relies on the
            // pop-up listing the rates in that same order.
            dialog._pFrameRatePopUp->selectItemAtIndex(found);
        }
    }
    // A refused edit is explained by the last alert the dialog raised. The colon appears only when
    // there is further text, so the output is "message: details", "message" alone, or "not saved"
    // when no alert was recorded.
    if (!dialog.doneEdit()) {
        const std::vector<rt::Alert>& alerts = interaction.alerts();
        std::fprintf(stderr, "plexa: presets: %s%s%s\n", alerts.empty() ? "not saved" : alerts.back().message.c_str(),
                     alerts.empty() || alerts.back().informativeText.empty() ? "" : ": ",
                     alerts.empty() ? "" : alerts.back().informativeText.c_str());
        return 4;
    }
    return reportPreset(presets, "edited", preset, json);
}

} // namespace

void presetsUsage()
{
    // The arguments are needed only because the table's readers bind to them; nothing is parsed
    // into them here.
    PresetsArguments a;
    presetsOptions(a, PresetsAction::help).printUsage();
}

int presetsCommand(int argc, char** argv)
{
    // The action is the first argument that is no option; --help, wherever
    // it stands, prints the help of every action.
    std::string first = "list";
    for (int i = 0; i < argc; ++i) {
        const std::string argument = argv[i];
        // What follows "--" is an operand, so a "--help" after it does not ask for help.
        if (argument == "--")
            break;
        if (argument == "--help" || argument == "-h") {
            presetsUsage();
            return 0;
        }
    }
    for (int i = 0; i < argc; ++i)
        if (argv[i][0] != '-' || argv[i][1] == '\0') {
            first = argv[i];
            break;
        }
    PresetsArguments a;
    // An action that is not named here gets the table without value options. Whether it exists at
    // all is decided at the end of the function, once parsing has succeeded.
    const CommandOptions options = presetsOptions(a, first == "list"     ? PresetsAction::list
                                                     : first == "create" ? PresetsAction::create
                                                     : first == "edit"   ? PresetsAction::edit
                                                                         : PresetsAction::other);
    // A status of zero or more means that parsing has already settled the command and is its exit
    // status; a negative one means carry on.
    if (const int status = options.parse(argc, argv); status >= 0)
        return status;
    const bool json = a.json, all = a.all, clear = a.clear;
    const std::vector<std::string>& words = a.words;
    const std::string action = words.empty() ? "list" : words[0];
    // Gives an empty string past the last word, so asking for a missing operand is harmless.
    const auto operand = [&](std::size_t k) { return k < words.size() ? words[k] : std::string(); };

    // The empty sink drops the libraries' log messages. It is set before the manager is fetched,
    // so messages from that step are covered too.
    rt::Log::setSink([](rt::LogLevel, const std::string&) {});
    QVProjectPresetManager& presets = QVProjectPresetManager::sharedInstance();

    if (action == "list") {
        if (words.size() > 1 || clear)
            return options.usageError("list takes no operand");
        return list(presets, all, json);
    }
    if (all && action != "list")
        return options.usageError("--all goes with list");
    if (action == "create")
        return create(presets, options, a);
    if (clear && action != "default")
        return options.usageError("--clear goes with default");

    // Resolves what the user typed to an index and prints the message itself on failure, so
    // callers only return 2. On failure index is negative and must not be used.
    const auto findIndex = [&](const std::string& name, int& index) {
        index = findVisiblePresetIndex(presets, name);
        if (index < 0)
            std::fprintf(stderr, "plexa: presets: no preset named '%s' (see plexa presets list)\n", name.c_str());
        return index >= 0;
    };
    int index = -1;
    if (action == "duplicate") {
        if (words.size() != 2)
            return options.usageError("duplicate takes one preset");
        if (!findIndex(operand(1), index))
            return 2;
        // A null result means nothing was copied; it is caught here so that the message can name
        // the user folder.
        const QVPresetRef copy = presets.duplicatePresetAtIndex(index);
        if (!copy) {
            std::fprintf(stderr, "plexa: presets: %s: the copy could not be written\n",
                         presets.userPresetPath().c_str());
            return 4;
        }
        return reportPreset(presets, "duplicated", copy, json);
    }
    if (action == "rename") {
        if (words.size() != 3)
            return options.usageError("rename takes a preset and its new name");
        if (!findIndex(operand(1), index))
            return 2;
        // The reference is taken before the rename and reported afterwards. It keeps naming the
        // same preset even if the rename moves it to another index.
        const QVPresetRef preset = presets.presetAtIndex(index);
        if (const int renamed = renameTo(presets, preset, operand(2)); renamed != 0)
            return renamed;
        return reportPreset(presets, "renamed", preset, json);
    }
    if (action == "edit") {
        if (words.size() < 2)
            return options.usageError("edit takes a preset");
        if (!findIndex(operand(1), index))
            return 2;
        return editPreset(presets, presets.presetAtIndex(index), options, a);
    }
    if (action == "delete") {
        if (words.size() != 2)
            return options.usageError("delete takes one preset");
        if (!findIndex(operand(1), index))
            return 2;
        // This reference keeps the preset alive past its removal from the manager, because its
        // name and path are still printed after the deletion.
        const QVPresetRef preset = presets.presetAtIndex(index);
        // Tested first so that a protected preset gets its own explanation; a deletion that fails
        // for another reason is reported separately below.
        if (!preset->isWritable()) {
            std::fprintf(stderr, "plexa: presets: %s: a built-in or read-only preset cannot be deleted\n",
                         preset->path().c_str());
            return 4;
        }
        if (!presets.deletePresetAtIndex(index)) {
            std::fprintf(stderr, "plexa: presets: %s: not deleted\n", preset->path().c_str());
            return 4;
        }
        if (json)
            std::printf("{\n  \"action\": \"deleted\",\n  \"name\": %s,\n  \"path\": %s\n}\n",
                        jsonText(preset->name()).c_str(), jsonText(preset->path()).c_str());
        else
            std::printf("deleted: %s (%s)\n", preset->name().c_str(), preset->path().c_str());
        return 0;
    }
    if (action == "default") {
        // A preset and --clear exclude each other. With neither, the action changes nothing and
        // just shows the current default.
        if (words.size() > 2 || (clear && words.size() > 1))
            return options.usageError("default takes one preset or --clear");
        if (clear) {
            // An index of -1 stands for no default.
            presets.setIndexOfDefaultPreset(-1);
        } else if (words.size() == 2) {
            if (!findIndex(operand(1), index))
                return 2;
            presets.setIndexOfDefaultPreset(index);
        }
        // The answer is read back from the manager instead of repeating the request, so it shows
        // the default that is really in force.
        const QVPresetRef current = presets.defaultPreset();
        if (json) {
            const auto preset = std::dynamic_pointer_cast<QVProjectPreset>(current);
            std::printf("{\n  \"action\": \"default\",\n  \"preset\": %s\n}\n",
                        preset ? presetJSON(presets, *preset, presets.indexOfPreset(preset.get()) + 1, "").c_str()
                               : "null");
        } else {
            std::printf("default: %s\n", current ? current->name().c_str() : "none");
        }
        return 0;
    }
    return options.usageError("unknown action '" + action + "'");
}

} // namespace plexa
