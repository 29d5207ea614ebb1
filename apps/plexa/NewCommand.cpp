// plexa new OUT [--preset NAME] [--kind K]: a new empty project with the
// settings of a project preset (the default one unless named), written to
// OUT; plexa new OUT --template TEMPLATE: a project made from a template.

#include "CommandOptions.h"
#include "Commands.h"
#include "ErrorText.h"
#include "OutputFolder.h"
#include "PresetLookup.h"
#include "RenderOutput.h"
#include "HeadlessSession.h"
#include "NewProjectRange.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Document/QVNewDocumentSettings.h>
#include <Talvex/Library/TBXMLHelper.h>
#include <Talvex/Library/TMCollection.h>
#include <Talvex/Library/TMCollectionHeader.h>
#include <Talvex/Library/TMDocument.h>
#include <Talvex/Library/TMManager.h>
#include <Talvex/UI/state/QVProjectPresetManager.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWURL.h>
#include <paramlink/QVFactories.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace plexa {

namespace {

// Indexed by template type, the number that documentTypeFromTemplateType takes and that is stored
// as kNewDocumentType. The order is therefore fixed, and the loops that count to 5 in newCommand
// must follow its length.
const char* const kBlankKinds[] = {"project", "effect", "generator", "transition", "title"};

// A project file holds its document type in its name: the extension of an
// effect, transition or title, and for a generator a project file in a
// folder named "Generators.localized". The name OUT of a blank document of
// the kind (template type) `kind`: OUT with its extension made the kind's;
// empty with `why` set when the kind cannot be held there.
std::string nameForKind(const std::string& out, int kind, std::string& why)
{
    const auto type = static_cast<QVDocumentType>(TMDocument::documentTypeFromTemplateType(kind));
    // A name that already reads as the kind is kept as given, letter case included.
    if (QVDocument::documentTypeForPath(out) == type)
        return out;
    const std::string extension = QVObjCDocument::fileExtensionForDocumentType(std::uint32_t(type));
    const std::size_t slash = out.find_last_of('/');
    const std::size_t dot = out.find_last_of('.');
    std::string name = out;
    // A dot in a folder name, as in "a.b/clip", or right after the last slash, as in "dir/.plxn",
    // starts no extension.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) {
        std::string old = out.substr(dot + 1);
        for (char& c : old)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        // Only a project extension is replaced; another ending counts as part of the name. For a
        // title, "Intro.PLXN" becomes "Intro.plxi", while "intro.v2" becomes "intro.v2.plxi".
        if (old == "plxn" || old == "plxe" || old == "plxt" || old == "plxi")
            name = out.substr(0, dot);
    }
    name += "." + extension;
    // Asks again with the new name, since the folder counts too: inside Generators.localized a
    // .plxn file reads as a generator, so the kind "project" fails there, and outside it the kind
    // "generator" does.
    if (QVDocument::documentTypeForPath(name) == type)
        return name;
    if (type == kQVDocumentTypeGenerator)
        why = "a generator is a project file (.plxn) in a folder named Generators.localized, as the template "
              "browser's generators lie; " + out + " is not";
    else
        why = std::string("a ") + kBlankKinds[kind] + " cannot be written to " + out +
              " (a project file in a folder named Generators.localized is read as a generator)";
    return {};
}

// The template a name gives: a template file's path, or "Collection/Title"
// among the template browser's collections. Empty when none.
std::string findTemplate(const std::string& name)
{
    struct stat info{};
    // A regular file wins over a collection entry of the same name. A folder does not count and
    // falls through to the lookup by title.
    if (::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        return name;
    // Split at the last slash, so a collection title may hold slashes itself but a template title
    // may not: "A/B/C" looks for "C" in the collection "A/B".
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos)
        return {};
    const std::string collectionTitle = name.substr(0, slash);
    const std::string title = name.substr(slash + 1);
    TMManager& manager = TMManager::sharedManager();
    const auto& headers = manager.collections();
    // Lists before index 3 are not searched. The first document whose collection and title both
    // match is taken, so a later one with the same two titles can only be named by its path.
    for (std::size_t type = 3; type < headers.size(); ++type)
        for (const auto& collection : headers[type]->directories())
            if (collection->title() == collectionTitle)
                for (const auto& document : collection->documents())
                    if (document->title() == title)
                        return document->resolvedPath();
    return {};
}

} // namespace

namespace {

// The names are kept as bare pointers, with null for "not given". The readers made by newOnce hold
// references to these fields, so the struct must outlive the CommandOptions built on it.
struct NewArguments {
    bool json = false;
    bool overwrite = false;
    const char* out = nullptr;
    const char* presetName = nullptr;
    const char* kindName = nullptr;
    const char* templateName = nullptr;
};

// An option that names one thing, once.
CommandOptions::Reader newOnce(const char*& target, const char* what)
{
    // The text returned is the complaint, and an empty one means the value was taken. The null
    // target doubles as "not seen yet": in "--preset A --preset B" the second is refused and A
    // stays.
    return [&target, what](const char* v) {
        if (target)
            return std::string(what) + " given once";
        target = v;
        return std::string();
    };
}

// Both the help text and the parser come from this one description, through newUsage and
// newCommand, so a new option needs adding only here and in NewArguments.
CommandOptions newOptions(NewArguments& a)
{
    return CommandOptions("new", {"[--preset NAME] [--kind K] [--overwrite] [--json] OUT",
                                  "--template TEMPLATE [--overwrite] [--json] OUT"},
                          "Writes a new empty project to OUT with the frame size, pixel aspect\n"
                          "ratio, field dominance, frame rate and 360 mode of a project preset:\n"
                          "the one named NAME (its name, shown name or tag, see plexa presets),\n"
                          "else the default preset, else the regional default among the built-in\n"
                          "presets, else the engine's own defaults. An existing OUT is replaced\n"
                          "only with --overwrite. With --json, reports the settings written.",
                          "Exit status: 0 written, 2 usage error, no preset, kind or template of\n"
                          "that name, 3 the preset's settings cannot make a project or the\n"
                          "template cannot be read, 4 the write was refused or failed (nothing\n"
                          "changed).")
        .custom("--preset", "NAME", "the project preset whose settings the project takes", newOnce(a.presetName, "a preset"))
        .custom("--kind", "K", "a blank document of another kind: project (the default),\n"
                "effect, generator, transition or title; OUT takes the kind's\n"
                "extension (.plxe, .plxt, .plxi), a generator must lie in a folder\n"
                "named Generators.localized",
                newOnce(a.kindName, "a kind"))
        .custom("--template", "TEMPLATE",
                "a project made from a template, as the template browser opens it:\n"
                "a template file or \"Collection/Title\" (see plexa templates)",
                newOnce(a.templateName, "a template"))
        .flag("--overwrite", "replace OUT when it exists", a.overwrite)
        .flag("--json", "report the settings written as one JSON object", a.json)
        .operand("OUT", a.out);
}

} // namespace

void newUsage()
{
    // Nothing is parsed here; the struct only gives the options something to refer to.
    NewArguments a;
    newOptions(a).printUsage();
}

// Settles the name to write first, then refuses an existing file, and only then loads anything.
// From there the work splits in two: the template branch opens, saves, reports and returns on its
// own, and the rest builds a blank document from a preset.
int newCommand(int argc, char** argv)
{
    NewArguments a;
    const CommandOptions options = newOptions(a);
    // A status of 0 or more is a finished run whose exit code is passed on; a negative one means
    // carry on.
    if (const int status = options.parse(argc, argv); status >= 0)
        return status;
    const bool json = a.json, overwrite = a.overwrite;
    const char* out = a.out;
    const char* presetName = a.presetName;
    const char* kindName = a.kindName;
    const char* templateName = a.templateName;
    if (templateName && (presetName || kindName))
        return options.usageError("--template takes its settings from the template (no --preset or --kind)");
    int kind = 0;
    std::string written = out ? out : "";
    if (!kindName && out) {
        // Without --kind, the name says the kind: x.plxi is a blank title.
        const QVDocumentType named = QVDocument::documentTypeForPath(out);
        // A name whose type matches none of the five leaves kind at 0, a project. "x.plxi" ends
        // with kind 4, the title.
        for (int k = 0; k < 5; ++k)
            if (QVDocumentType(TMDocument::documentTypeFromTemplateType(k)) == named)
                kind = k;
    }
    if (kindName) {
        // -1 marks "no match", so an unknown word is refused instead of passing as kind 0. The
        // comparison is exact: "Title" is not "title".
        kind = -1;
        for (int k = 0; k < 5; ++k)
            if (std::strcmp(kindName, kBlankKinds[k]) == 0)
                kind = k;
        if (kind < 0) {
            return options.usageError(std::string("unknown kind '") + kindName +
                                      "' (project, effect, generator, transition, title)");
        }
        std::string why;
        // The name may change here: "--kind title movie.plxn" goes on with movie.plxi.
        written = nameForKind(out, kind, why);
        if (written.empty())
            return options.usageError(why);
    }
    // From here `out` points into `written`, which must not be changed again. The check below thus
    // looks at the file that will really be written, not at the one typed.
    out = written.c_str();
    struct stat outInfo{};
    // Anything found at that path counts as existing, a folder too.
    if (::stat(out, &outInfo) == 0 && !overwrite) {
        std::fprintf(stderr, "plexa: %s: exists (use --overwrite to replace it)\n", out);
        return 4;
    }

    // Drops the engine's log messages, which leaves the command's own lines as the account of what
    // went wrong.
    rt::Log::setSink([](rt::LogLevel, const std::string&) {});
    if (templateName) {
        const std::string file = findTemplate(templateName);
        if (file.empty()) {
            std::fprintf(stderr, "plexa: new: no template '%s' (a template file or Collection/Title, see plexa "
                                 "templates)\n",
                         templateName);
            return 2;
        }
        // A trial parse of the XML turns away an unreadable file before a session is started for
        // it.
        TBXMLHelper header(file);
        if (!header.parse()) {
            std::fprintf(stderr, "plexa: %s: the template cannot be read\n", file.c_str());
            return 3;
        }
        // Declared before the document so that it is destroyed after it; the session in the preset
        // branch is placed the same way.
        HeadlessSession session(HeadlessSession::Application::headless);
        QVDocument document(false);
        document.setLocalizesContent(false);
        const bool opened = document.open(KWURL(KWString(file)));
        // Ended before the result is looked at, so that the failing way out passes through it as
        // well.
        session.endInteraction();
        // An opened document without a scene is refused too, because the report below uses the
        // scene unchecked.
        if (!opened || !document.getScene()) {
            std::fprintf(stderr, "plexa: %s: the template cannot be read\n", file.c_str());
            return 3;
        }
        // Nothing at OUT is touched until the template has opened. The folder comes first, then
        // the clearing of leftovers, then the save; an exception from any of them becomes one line
        // on standard error and status 4.
        try {
            if (!OutputFolder::prepareFor(out))
                return 4;
            // What a killed run left beside OUT.
            RenderOutput::removeStaleTemporaries({OutputFolder::absolute(out)}, true);
            const KWURL saved{KWString(OutputFolder::absolute(out))};
            document.save(saved, saved);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "plexa: %s: %s\n", out, errorText(error, out).c_str());
            return 4;
        }
        const QVSceneSettings& settings = document.getScene()->getSettings();
        // The casts give printf the exact types its format names, whatever the types of the
        // settings are.
        if (json)
            std::printf("{\n  \"file\": %s,\n  \"template\": %s,\n  \"width\": %d,\n  \"height\": %d,\n"
                        "  \"frameRate\": %s,\n  \"durationInFrames\": %u\n}\n",
                        jsonText(out).c_str(), jsonText(file).c_str(), int(settings.width), int(settings.height),
                        jsonNumber(settings.getDisplayFrameRate()).c_str(), unsigned(settings.duration));
        else
            std::printf("Wrote %s (from the template %s)\n", out, file.c_str());
        return 0;
    }
    QVProjectPresetManager& presets = QVProjectPresetManager::sharedInstance();
    std::shared_ptr<QVProjectPreset> preset;
    if (presetName) {
        // A preset asked for by name has no fallback: if its settings are unusable the run ends
        // with status 3 below, not with another preset.
        preset = findProjectPreset(presets, presetName);
        if (!preset) {
            std::fprintf(stderr, "plexa: new: no project preset named '%s' (see plexa presets list)\n", presetName);
            return 2;
        }
    } else {
        preset = presets.defaultProjectPreset();
        // The regional preset steps in when the default is missing or unusable. The cast gives
        // null when that tag yields no QVProjectPreset, and null is allowed from here on: the
        // document then keeps the settings it was made with.
        if (!preset || !preset->hasUsableSettings())
            preset = std::dynamic_pointer_cast<QVProjectPreset>(
                presets.presetWithTag(presets.tagOfRegionalDefaultPreset()));
    }
    // Reached by a named preset or the regional one, since an unusable default has already been
    // replaced.
    if (preset && !preset->hasUsableSettings()) {
        std::fprintf(stderr, "plexa: %s: the preset '%s' has no usable frame size, rate or pixel aspect ratio\n",
                     preset->path().c_str(), preset->name().c_str());
        return 3;
    }

    HeadlessSession session(HeadlessSession::Application::headless);

    int exitCode = 0;
    // Filled inside the block and printed after it, when the document is already gone. It stays
    // empty on failure, so standard output then gets nothing.
    std::string report;
    {
        QVDocument document(false);
        QVScene* scene = document.getScene();
        if (!scene) {
            std::fprintf(stderr, "plexa: %s: no scene could be made\n", out);
            exitCode = 4;
        } else {
            // The preset must come before setNewProjectRange, which works out the length from the
            // scene's frame rate and frame duration. In the other order the range would be
            // measured at the old rate.
            if (preset)
                preset->applyToDocument(document);
            setNewProjectRange(document);
            // The kind goes through the template browser's new-document settings.
            QVApplyNewDocumentSettings(document, {{kNewDocumentType, rt::PropertyList(std::int64_t(kind))},
                                                  {kNewDocumentCreateBlankDocument, rt::PropertyList(true)}});
            // Refers into the scene, so the report has to be put together before the block ends
            // and the document goes.
            const QVSceneSettings& settings = scene->getSettings();
            try {
                if (!OutputFolder::prepareFor(out)) {
                    exitCode = 4;
                } else {
                    // What a killed run left beside OUT.
                    RenderOutput::removeStaleTemporaries({OutputFolder::absolute(out)}, true);
                    document.save(KWURL(KWString(out)), KWURL(KWString(out)));
                }
            } catch (const std::exception& error) {
                std::fprintf(stderr, "plexa: %s: %s\n", out, errorText(error, out).c_str());
                exitCode = 4;
            }
            // Checked after the save, so a report speaks only of a file that was written. Without
            // a preset, "preset" and "presetPath" are a bare null, not a quoted word.
            if (exitCode == 0 && json) {
                report = "{\n  \"file\": " + jsonText(out) +
                         ",\n  \"preset\": " + (preset ? jsonText(preset->name()) : std::string("null")) +
                         ",\n  \"presetPath\": " + (preset ? jsonText(preset->path()) : std::string("null")) +
                         ",\n  \"width\": " + std::to_string(settings.width) +
                         ",\n  \"height\": " + std::to_string(settings.height) +
                         ",\n  \"frameRate\": " + jsonNumber(settings.getDisplayFrameRate()) +
                         ",\n  \"pixelAspectRatio\": " + jsonNumber(settings.pixelAspectRatio) +
                         ",\n  \"fieldRenderingMode\": " + std::to_string(settings.fieldRenderingMode) +
                         ",\n  \"projection360\": " + std::to_string(settings.get360ProjectMode()) +
                         ",\n  \"durationInFrames\": " + std::to_string(settings.duration) +
                         ",\n  \"kind\": " + jsonText(kBlankKinds[kind]) + "\n}\n";
            } else if (exitCode == 0) {
                report = std::string("Wrote ") + out + " (" + std::to_string(settings.width) + " x " +
                         std::to_string(settings.height) + ", preset " +
                         (preset ? "\"" + preset->name() + "\"" : std::string("none")) + ")\n";
            }
        }
    }
    // Written with fputs because the text holds paths and preset names, where a "%" would be read
    // as a format by printf.
    std::fputs(report.c_str(), stdout);
    return exitCode;
}

} // namespace plexa
