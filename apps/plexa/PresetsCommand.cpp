// plexa presets [list | create | duplicate N | rename N NEW | delete N |
// default [N]]: the project presets, built-in and the user's.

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

const char* const kFieldNames[] = {"none", "upper", "lower"};

std::string fieldName(int mode)
{
    return mode >= 0 && mode < 3 ? kFieldNames[mode] : std::to_string(mode);
}

std::string presetJSON(const QVProjectPresetManager& presets, const QVProjectPreset& preset, int place,
                       const std::string& indent)
{
    const std::string numbers = "\"width\": " + std::to_string(preset.width()) +
                                ", \"height\": " + std::to_string(preset.height()) +
                                ", \"frameRate\": " + jsonNumber(preset.frameRate()) +
                                ", \"pixelAspectRatio\": " + jsonNumber(preset.pixelAspectRatio()) +
                                ", \"fieldRenderingMode\": " + std::to_string(preset.fieldRenderingMode()) +
                                ", \"projection360\": " + std::to_string(preset.get360ProjectMode());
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
    const auto preset = std::dynamic_pointer_cast<QVProjectPreset>(any);
    if (!preset)
        return 4;
    if (json)
        std::printf("{\n  \"action\": %s,\n  \"preset\": %s\n}\n", jsonText(action).c_str(),
                    presetJSON(presets, *preset, presets.indexOfPreset(preset.get()) + 1, "").c_str());
    else
        std::printf("%s: %s (%s)\n", action, preset->name().c_str(), preset->path().c_str());
    return 0;
}

int list(const QVProjectPresetManager& presets, bool all, bool json)
{
    const QVPresetRef current = presets.defaultPreset();
    if (json) {
        std::printf("{\n  \"userFolder\": %s,\n  \"builtInFolder\": %s,\n  \"default\": %s,\n  \"presets\": [",
                    jsonText(presets.userPresetPath()).c_str(),
                    presets.locPresetPath().empty() ? "null" : jsonText(presets.locPresetPath()).c_str(),
                    current ? jsonText(current->name()).c_str() : "null");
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

bool readWhole(const char* text, long low, long high, long& value)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return errno == 0 && end && *end == '\0' && value >= low && value <= high;
}

int presetsUsageError(const char* message, const std::string& detail = std::string())
{
    std::fprintf(stderr, "plexa: presets: %s%s\n", message, detail.c_str());
    presetsUsage();
    return 2;
}

/// Renames, mapping the manager's refusals to exit codes.
int renameTo(QVProjectPresetManager& presets, const QVPresetRef& preset, const std::string& newName)
{
    if (!QVPresetManager::isAcceptableName(QVPresetManager::trimmedName(newName))) {
        std::fprintf(stderr, "plexa: presets: '%s' cannot name a preset (empty, \"/\" or control characters)\n",
                     newName.c_str());
        return 2;
    }
    std::string why;
    if (!presets.rename(preset, newName, &why)) {
        std::fprintf(stderr, "plexa: presets: %s: not renamed: %s\n", preset->path().c_str(), why.c_str());
        return 4;
    }
    return 0;
}

int create(QVProjectPresetManager& presets, int argc, char** argv, bool json)
{
    const char* name = nullptr;
    const char* description = nullptr;
    long width = 0, height = 0, field = 0;
    double rate = 0.0, aspect = 1.0;
    bool haveWidth = false, haveHeight = false, haveRate = false, projection = false;
    for (int i = 0; i < argc; ++i) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (option == "--width") {
            if (!readWhole(value, 1, 65536, width))
                return presetsUsageError("--width takes a whole number from 1 to 65536");
            haveWidth = true;
            ++i;
        } else if (option == "--height") {
            if (!readWhole(value, 1, 65536, height))
                return presetsUsageError("--height takes a whole number from 1 to 65536");
            haveHeight = true;
            ++i;
        } else if (option == "--rate") {
            if (!readFiniteNumber(value, rate) || rate <= 0.0 || rate > 1000.0)
                return presetsUsageError("--rate takes frames per second above 0 (at most 1000)");
            haveRate = true;
            ++i;
        } else if (option == "--pixel-aspect") {
            if (!readFiniteNumber(value, aspect) || aspect < 0.1 || aspect > 5.0)
                return presetsUsageError("--pixel-aspect takes a ratio from 0.1 to 5");
            ++i;
        } else if (option == "--fields") {
            const std::string mode = value ? value : "";
            field = mode == "none" ? 0 : mode == "upper" ? 1 : mode == "lower" ? 2 : -1;
            if (field < 0)
                return presetsUsageError("--fields takes none, upper or lower");
            ++i;
        } else if (option == "--description") {
            if (!value)
                return presetsUsageError("--description takes a text");
            description = value;
            ++i;
        } else if (option == "--360") {
            projection = true;
        } else if (option[0] == '-' || name) {
            return presetsUsageError("unexpected argument ", "'" + option + "'");
        } else {
            name = argv[i];
        }
    }
    if (!name || !haveWidth || !haveHeight || !haveRate)
        return presetsUsageError("create needs NAME, --width, --height and --rate");
    if (!QVPresetManager::isAcceptableName(QVPresetManager::trimmedName(name)))
        return presetsUsageError("a preset name cannot be empty or hold \"/\" or control characters: ",
                          "'" + std::string(name) + "'");

    const QVPresetRef made = presets.createPreset();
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
    preset->setWidth(std::uint32_t(width));
    preset->setHeight(std::uint32_t(height));
    preset->setFrameRate(rate);
    preset->setPixelAspectRatio(projection ? 1.0 : aspect);
    preset->setFieldRenderingMode(projection ? 0u : std::uint32_t(field));
    preset->set360ProjectMode(projection ? 1u : 0u);
    preset->setDescription(description ? description : "");
    if (!preset->save()) {
        std::fprintf(stderr, "plexa: presets: %s: the preset could not be written\n", preset->path().c_str());
        presets.deletePresetAtIndex(presets.indexOfPreset(made.get()));
        return 4;
    }
    presets.sort();
    return reportPreset(presets, "created", made, json);
}

/// plexa presets edit: the preset dialog's controls set from the options
/// (in the order given) and its Done pressed.
int editPreset(QVProjectPresetManager& presets, const QVPresetRef& any, const std::vector<char*>& options, bool json)
{
    const auto preset = std::dynamic_pointer_cast<QVProjectPreset>(any);
    if (!preset)
        return presetsUsageError("not a project preset");
    rt::ScriptedInteraction interaction;
    rt::Interaction::install(&interaction);
    struct Uninstall {
        ~Uninstall() { rt::Interaction::install(nullptr); }
    } uninstall;
    QVProjectPresetController dialog;
    dialog.setPreset(preset);
    if (!dialog.contentView()) {
        std::fprintf(stderr, "plexa: presets: the preset dialog could not be built\n");
        return 4;
    }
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
    for (std::size_t i = 0; i < options.size(); i += 2) {
        const std::string option = options[i];
        if (i + 1 >= options.size())
            return presetsUsageError("a value is missing after ", option);
        const std::string value = options[i + 1];
        if (option == "--name") {
            dialog._pNameTF->setStringValue(value);
        } else if (option == "--description") {
            dialog._pDescTV->setStringValue(value);
        } else if (option == "--width" || option == "--height") {
            WGTextField& field = option == "--width" ? *dialog._pWidthTF : *dialog._pHeightTF;
            if (!field.typeText(value))
                return presetsUsageError("a size is a whole number of pixels, not ", "'" + value + "'");
        } else if (option == "--pixel-aspect") {
            if (!dialog._pPixelARTF->typeText(value))
                return presetsUsageError("--pixel-aspect takes a number, not ", "'" + value + "'");
        } else if (option == "--fields") {
            if (!choose(*dialog._pFieldDominancePopUp, value, {"none", "upper", "lower"}))
                return presetsUsageError("--fields takes none, upper or lower, not ", "'" + value + "'");
        } else if (option == "--projection") {
            if (!choose(*dialog._pProjectionModePopUp, value, {"none", "equirectangular", "cube"}))
                return presetsUsageError("--projection takes none, equirectangular or cube, not ", "'" + value + "'");
        } else if (option == "--rate") {
            double rate = 0;
            int found = -1;
            if (readFiniteNumber(value.c_str(), rate))
                for (std::size_t k = 0; k < dialog.frameRates().size(); ++k)
                    if (std::fabs(dialog.frameRates()[k] - rate) < 0.0005) {
                        found = static_cast<int>(k);
                        break;
                    }
            if (found < 0)
                return presetsUsageError("--rate takes one of 10, 15, 23.98, 24, 25, 29.97, 30, 50, 59.94, 60, 90, 100, "
                                  "120 or the preset's own rate, not ",
                                  "'" + value + "'");
            dialog._pFrameRatePopUp->selectItemAtIndex(found);
        } else {
            return presetsUsageError("edit does not take ", "'" + option + "'");
        }
    }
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
    std::printf("Usage: plexa presets [list [--all]] [--json]\n"
                "       plexa presets create NAME --width W --height H --rate R\n"
                "                     [--pixel-aspect P] [--fields none|upper|lower]\n"
                "                     [--360] [--description TEXT] [--json]\n"
                "       plexa presets duplicate N [--json]\n"
                "       plexa presets rename N NEW [--json]\n"
                "       plexa presets delete N\n"
                "       plexa presets default [N | --clear] [--json]\n"
                "       plexa presets edit N [--name NEW] [--description TEXT] [--width W]\n"
                "                     [--height H] [--pixel-aspect P] [--fields none|upper|lower]\n"
                "                     [--rate R] [--projection none|equirectangular|cube] [--json]\n"
                "\n"
                "Lists and changes the project presets. N is a preset's name (its file\n"
                "name), its shown name, its tag, or its place in the list. Built-in\n"
                "presets come with the application and cannot be deleted; new, copied\n"
                "and renamed presets are kept in the user folder\n"
                "($XDG_DATA_HOME/plexa/Presets/Project). The default preset is the one\n"
                "plexa new uses when no preset is named. --360 makes an equirectangular\n"
                "360 project (square pixels, no fields). list --all also shows hidden\n"
                "presets. edit changes a preset as its dialog does: sizes clamp to\n"
                "2-65536, the pixel aspect to 0.1-5, a 360 projection resets the field order\n"
                "and the pixel aspect; the preset is renamed first, then written.\n"
                "\n"
                "Exit status: 0 done, 2 usage error or no such preset, 4 refused (a name\n"
                "already taken, a built-in preset to delete) or a write failed (nothing\n"
                "changed).\n");
}

int presetsCommand(int argc, char** argv)
{
    bool json = false;
    bool all = false;
    bool clear = false;
    std::vector<char*> words;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0)
            json = true;
        else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            presetsUsage();
            return 0;
        } else if (std::strcmp(argv[i], "--all") == 0)
            all = true;
        else if (std::strcmp(argv[i], "--clear") == 0)
            clear = true;
        else
            words.push_back(argv[i]);
    }
    const std::string action = words.empty() ? "list" : words[0];
    const auto operand = [&](std::size_t k) { return k < words.size() ? std::string(words[k]) : std::string(); };

    rt::Log::setSink([](rt::LogLevel, const std::string&) {});
    QVProjectPresetManager& presets = QVProjectPresetManager::sharedInstance();

    if (action == "list") {
        if (words.size() > 1 || clear)
            return presetsUsageError("list takes no operand");
        return list(presets, all, json);
    }
    if (all && action != "list")
        return presetsUsageError("--all goes with list");
    if (action == "create")
        return create(presets, int(words.size() - 1), words.data() + 1, json);
    if (clear && action != "default")
        return presetsUsageError("--clear goes with default");

    const auto findIndex = [&](const std::string& name, int& index) {
        index = findVisiblePresetIndex(presets, name);
        if (index < 0)
            std::fprintf(stderr, "plexa: presets: no preset named '%s' (see plexa presets list)\n", name.c_str());
        return index >= 0;
    };
    int index = -1;
    if (action == "duplicate") {
        if (words.size() != 2)
            return presetsUsageError("duplicate takes one preset");
        if (!findIndex(operand(1), index))
            return 2;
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
            return presetsUsageError("rename takes a preset and its new name");
        if (!findIndex(operand(1), index))
            return 2;
        const QVPresetRef preset = presets.presetAtIndex(index);
        if (const int renamed = renameTo(presets, preset, operand(2)); renamed != 0)
            return renamed;
        return reportPreset(presets, "renamed", preset, json);
    }
    if (action == "edit") {
        if (words.size() < 2)
            return presetsUsageError("edit takes a preset");
        if (!findIndex(operand(1), index))
            return 2;
        return editPreset(presets, presets.presetAtIndex(index), std::vector<char*>(words.begin() + 2, words.end()),
                          json);
    }
    if (action == "delete") {
        if (words.size() != 2)
            return presetsUsageError("delete takes one preset");
        if (!findIndex(operand(1), index))
            return 2;
        const QVPresetRef preset = presets.presetAtIndex(index);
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
        if (words.size() > 2 || (clear && words.size() > 1))
            return presetsUsageError("default takes one preset or --clear");
        if (clear) {
            presets.setIndexOfDefaultPreset(-1);
        } else if (words.size() == 2) {
            if (!findIndex(operand(1), index))
                return 2;
            presets.setIndexOfDefaultPreset(index);
        }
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
    return presetsUsageError("unknown action ", "'" + action + "'");
}

} // namespace plexa
