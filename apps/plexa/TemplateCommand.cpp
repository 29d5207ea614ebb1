// plexa template FILE --collection NAME ...: saves a project as a template
// into the template browser, as the save-as-template sheet does;
// plexa template --regenerate TEMPLATE remakes a template's posters and movie.

#include "CommandOptions.h"
#include "Commands.h"
#include "HeadlessSession.h"
#include "RenderFrame.h"

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Document/QVSaveManager.h>
#include <Talvex/Library/TMCollection.h>
#include <Talvex/Library/TMManager.h>
#include <Talvex/Library/TMTheme.h>
#include <Talvex/UI/QVSaveAsTemplateController.h>

#include <Vantrix/VxRenderingTechnology.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGTextField.h>
#include <ui/Menu.h>

#include <runtime/FileSystem.h>
#include <runtime/Interaction.h>
#include <runtime/MainLoop.h>
#include <runtime/PollLoop.h>

#include <kernwell/KWBitmap.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace plexa {

namespace {

// Holds the parsed command line. templateOptions binds the fields to the options, templateCommand
// checks them, and templateCommandSave or templateCommandRegenerate then reads them without
// changing them. An empty string stands for an option that was not given.
struct TemplateCommandChoices {
    std::string file;
    std::string collection;
    // Consulted only when the search for the collection finds nothing, so giving it for a
    // collection that exists just picks that collection.
    bool newCollection = false;
    std::string theme;
    std::string name;
    bool includeUnused = false;
    bool previewMovie = false;
    bool generator = false;
    bool overwrite = false;
    bool json = false;
    std::string regenerate;
};

// A type other than transition, effect or title falls to the project identifier, so a path of no
// special kind is read as a project.
const char* templateCommandIdentifier(QVDocumentType type)
{
    return type == kQVDocumentTypeTransition ? kQVTransitionTypeIdentifier
           : type == kQVDocumentTypeEffect   ? kQVEffectTypeIdentifier
           : type == kQVDocumentTypeTitle    ? kQVTitleTypeIdentifier
                                             : kQVProjectTypeIdentifier;
}

/// Puts the bitmap's rows in the opposite order, the last one first.
void templateCommandTurnRowsOver(KWBitmap& bitmap)
{
    // Counts the bytes of the pixels alone, so padding at a row's end, if the bitmap has any,
    // stays where it is.
    const std::size_t length = static_cast<std::size_t>(bitmap.getWidth()) * bitmap.getPixelFormat().getBytesPerPixel();
    // Swaps pairs from the outside in and needs no second bitmap. With 5 rows it swaps 0 with 4
    // and 1 with 3 and leaves row 2 alone. A height of 0 makes bottom -1, and the loop does not
    // start.
    for (int top = 0, bottom = bitmap.getHeight() - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(bitmap.getRowAddress(top), bitmap.getRowAddress(top) + length, bitmap.getRowAddress(bottom));
}

/// The document's frames as the export renders them, at the project's size
/// and its current time, in 8-bit samples.
void templateCommandProvideFrames(QVObjCDocument& objc, std::shared_ptr<RenderFrame>& renderer)
{
    // The lambda refers to the caller's variable, which has to exist for as long as the provider
    // may be called. Both callers therefore keep it in the function that does the remaking or
    // saving.
    objc.renderedImageProvider = [&renderer](QVObjCDocument& doc, double* aspect) -> std::shared_ptr<KWBitmap> {
        QVDocument* core = doc.getDocument();
        QVScene* scene = core ? core->getScene() : nullptr;
        if (!scene)
            return nullptr;
        if (aspect)
            *aspect = scene->getPixelAspectRatio();
        // Built on the first request and kept in the caller's variable, so later requests reuse
        // it.
        if (!renderer) {
            VxRenderingTechnology technology = QVPreferenceManager::Instance()->getRenderingTechnology();
            technology.setBitDepth(KWBitDepth::k8Bit);
            renderer = std::make_shared<RenderFrame>(*core, technology, 1.0, std::nullopt);
        }
        std::string why;
        const std::shared_ptr<KWBitmap> frame = renderer->render(scene->getCurrentTime(), &why);
        // A rendered frame's first row is its bottom; a poster, like the
        // canvas's picture, starts at its top.
        if (frame)
            templateCommandTurnRowsOver(*frame);
        return frame;
    };
}

// Reads file into objc and prints the reason when that fails; both callers then end with status 3.
// On true the document and its scene are both there, so later code can use them without asking
// again.
bool templateCommandOpen(HeadlessSession& session, QVObjCDocument& objc, const std::string& file)
{
    std::string why;
    const bool opened =
        objc.readFromURL(file, templateCommandIdentifier(QVDocument::documentTypeForPath(file)), &why);
    // Sits ahead of the test so that a failed read ends the interaction too.
    session.endInteraction();
    // A read that reports success but leaves no document or scene counts as failed. why may be
    // empty in that case, and the general text takes its place.
    if (!opened || !objc.getDocument() || !objc.getDocument()->getScene()) {
        std::fprintf(stderr, "plexa: %s: %s\n", file.c_str(), why.empty() ? "cannot be read" : why.c_str());
        return false;
    }
    return true;
}

// Goes by what is on disk: a file that does not exist is left out, so the result holds from none
// to three paths, posters first.
std::vector<std::string> templateCommandPosters(const std::string& folder, const std::string& movie)
{
    std::vector<std::string> made;
    for (const std::string& file : {rt::FileSystem::join(folder, "small.png"), rt::FileSystem::join(folder, "large.png"),
                                    movie})
        if (rt::FileSystem::exists(file))
            made.push_back(file);
    return made;
}

int templateCommandRegenerate(const TemplateCommandChoices& c)
{
    HeadlessSession session(HeadlessSession::Application::headless);
    QVObjCDocument objc;
    if (!templateCommandOpen(session, objc, c.regenerate))
        return 3;
    // Declared after objc, so it is destroyed before the document it is built from.
    std::shared_ptr<RenderFrame> renderer;
    templateCommandProvideFrames(objc, renderer);
    QVSaveAsTemplateController remake;
    // The provider is set before this call, so that a picture asked of objc comes from the
    // headless renderer.
    remake.generatePosterFramesAndQTPreviewForDocument(&objc, c.regenerate, false);
    const std::string folder = rt::FileSystem::parentFolder(c.regenerate);
    const std::vector<std::string> made = templateCommandPosters(
        folder, QVSaveAsTemplateController::baseWithoutTemplateExtension(c.regenerate) + ".mov");
    if (c.json) {
        std::printf("{\"template\": %s, \"files\": [", jsonText(c.regenerate).c_str());
        for (std::size_t i = 0; i < made.size(); ++i)
            std::printf("%s%s", i ? ", " : "", jsonText(made[i]).c_str());
        std::printf("]}\n");
    } else {
        for (const std::string& file : made)
            std::printf("%s\n", file.c_str());
    }
    // An empty list means that neither a poster nor a movie exists, which is reported as a
    // failure.
    return made.empty() ? 4 : 0;
}

int templateCommandSave(const TemplateCommandChoices& c)
{
    HeadlessSession session(HeadlessSession::Application::headless);
    // Collecting the media runs the copier's modal run, on a main loop.
    rt::PollLoop loop;
    // The loop is a local, so it has to be uninstalled before it is destroyed. Restore does that
    // on each return path: being declared after the loop, it is destroyed first.
    rt::MainLoop::install(&loop);
    struct Restore {
        ~Restore() { rt::MainLoop::install(nullptr); }
    } restore;
    QVObjCDocument objc;
    if (!templateCommandOpen(session, objc, c.file))
        return 3;
    std::shared_ptr<RenderFrame> renderer;
    templateCommandProvideFrames(objc, renderer);
    // "New Category…" makes the collection of the given name.
    QVSaveAsTemplateController::setNewCollectionPanel([&c](std::int32_t type) -> std::shared_ptr<TMCollection> {
        // Takes the place of a panel that would ask for a name: the collection is made with the
        // name from the command line, under the header of the type that is passed in.
        TMManager& manager = TMManager::sharedManager();
        return manager.newCollectionWithName(c.collection, manager.collectionHeaderOfType(type));
    });
    QVSaveAsTemplateController sheet(&objc);
    // The controls used below are dereferenced without a further test, so the run stops here if
    // the sheet has no view.
    if (!sheet.contentView()) {
        std::fprintf(stderr, "plexa: template: the save-as-template sheet is not available\n");
        return 4;
    }
    if (c.generator) {
        // The sheet's own rule decides: a hidden button means that this kind of project cannot
        // become a generator, which counts as a usage error.
        if (sheet._publishRLTGeneratorButton->isHidden()) {
            std::fprintf(stderr, "plexa: template: --generator is for compositions only\n");
            return 2;
        }
        // The handler is called by hand, so the button's state is set first, as a click would
        // leave it. This comes ahead of the category search, which then sees the menu as it is
        // after the switch.
        sheet._publishRLTGeneratorButton->setState(WGButton::kOnState);
        sheet.didSelectPublishAsRLTGenButton();
    }
    WGPopUpButton& categories = *sheet._categoryPopUp;
    int found = -1;
    // The title alone is not enough, since the menu also holds other commands, such as the one
    // that makes a new collection. Items may be null, and if two collections share a title the
    // last one is taken.
    for (int i = 0; i < categories.numberOfItems(); ++i)
        if (const ui::MenuItem* item = categories.itemAtIndex(i);
            item && item->command() == "selectCollection:" && item->title() == c.collection)
            found = i;
    if (found < 0 && c.newCollection) {
        for (int i = 0; i < categories.numberOfItems(); ++i)
            if (const ui::MenuItem* item = categories.itemAtIndex(i); item && item->command() == "createNewCollection:")
                found = i;
        categories.selectItemAtIndex(found);
        categories.sendAction();
        QVSaveAsTemplateController::setNewCollectionPanel(nullptr);
        // The outcome is read from the sheet: its current category must exist and bear the
        // requested name.
        if (!sheet._category || sheet._category->title() != c.collection) {
            std::fprintf(stderr, "plexa: template: the collection '%s' could not be made\n", c.collection.c_str());
            return 4;
        }
    } else if (found < 0) {
        std::fprintf(stderr, "plexa: template: no collection '%s' for this kind of project (see plexa templates)\n",
                     c.collection.c_str());
        return 2;
    } else {
        // The two calls go together: the first moves the pop-up, the second sends the action that
        // lets the sheet react to the choice.
        categories.selectItemAtIndex(found);
        categories.sendAction();
        // A collection may be listed and yet disabled. That is refused with 4, while a name that
        // is not in the menu ends with 2.
        const ui::MenuItem* chosen = categories.itemAtIndex(found);
        if (chosen && !chosen->isEnabled()) {
            std::fprintf(stderr, "plexa: template: the collection '%s' cannot be written\n", c.collection.c_str());
            return 4;
        }
    }
    QVSaveAsTemplateController::setNewCollectionPanel(nullptr);
    WGPopUpButton& themes = *sheet._themePopUp;
    if (!c.theme.empty()) {
        int theme = -1;
        for (int i = 0; i < themes.numberOfItems(); ++i)
            if (const ui::MenuItem* item = themes.itemAtIndex(i);
                item && item->command() == "selectTheme:" && item->title() == c.theme)
                theme = i;
        if (theme < 0) {
            std::fprintf(stderr, "plexa: template: unknown theme '%s' (see plexa templates themes)\n", c.theme.c_str());
            return 2;
        }
        themes.selectItemAtIndex(theme);
    } else {
        // With no theme asked for, the first entry is chosen explicitly and the action is sent all
        // the same, so the outcome does not depend on what was selected before.
        themes.selectItemAtIndex(0);
    }
    themes.sendAction();
    // An empty name leaves the sheet's default in the field, which is why the name is read back
    // from the field further down.
    if (!c.name.empty())
        sheet._nameTextField->setStringValue(c.name);
    // Without the option this button keeps the state the sheet gave it. The movie button below is
    // set both ways, so its starting state does not matter.
    if (c.includeUnused)
        sheet._includeUnusedButton->setState(WGButton::kOnState);
    sheet._savePreviewMovieButton->setState(c.previewMovie ? WGButton::kOnState : WGButton::kOffState);

    // The replace question is answered by --overwrite.
    const std::shared_ptr<TMCollection> collection = sheet._category;
    // The destination is worked out before the save so that an existing one can be refused. With
    // the path /u/Looks, the theme Nature and the name Glow, the folder is /u/Looks/Nature/Glow
    // and the movie is looked for at /u/Looks/Nature/Glow/Glow.mov.
    std::string folder = collection->isSystemCollection() ? collection->userPathFromSystemPath()
                                                          : collection->resolvedPath();
    if (!c.theme.empty())
        folder = rt::FileSystem::join(folder, c.theme);
    const std::string name = sheet._nameTextField->stringValue();
    const std::string templateFolder = rt::FileSystem::join(folder, name);
    if (rt::FileSystem::exists(templateFolder) && !c.overwrite) {
        std::fprintf(stderr, "plexa: template: %s exists (use --overwrite to replace it)\n", templateFolder.c_str());
        return 4;
    }
    // Answers alerts in the user's place and records them. The one queued answer is the first
    // button; by now replacing has either been allowed or is not needed.
    rt::ScriptedInteraction answers;
    rt::Interaction::install(&answers);
    answers.queueAnswer(rt::kAlertFirstButton);
    // As File ▸ Save as Template does, the media are collected for this document.
    QVSaveManager::sharedInstance().setDoc(&objc);
    const bool saved = sheet.didEndSheet(1);
    // The save manager and the interaction both point at locals of this function, so they are
    // cleared straight after the save, before the result is tested and a return can happen.
    QVSaveManager::sharedInstance().setDoc(nullptr);
    rt::Interaction::install(nullptr);
    if (!saved) {
        // The last alert carries the reason, so its two texts are joined. answers has only been
        // uninstalled and can still be read.
        const std::string why = answers.alerts().empty() ? std::string("the template was not saved")
                                                         : answers.alerts().back().message + " " +
                                                               answers.alerts().back().informativeText;
        std::fprintf(stderr, "plexa: template: %s\n", why.c_str());
        return 4;
    }
    const std::vector<std::string> made = templateCommandPosters(
        templateFolder, rt::FileSystem::join(templateFolder, name) + ".mov");
    if (c.json) {
        std::printf("{\"template\": %s, \"collection\": %s, \"theme\": %s, \"files\": [", jsonText(objc.fileURL()).c_str(),
                    jsonText(collection->title()).c_str(), c.theme.empty() ? "null" : jsonText(c.theme).c_str());
        for (std::size_t i = 0; i < made.size(); ++i)
            std::printf("%s%s", i ? ", " : "", jsonText(made[i]).c_str());
        std::printf("]}\n");
    } else {
        std::printf("%s\n", objc.fileURL().c_str());
        for (const std::string& file : made)
            std::printf("%s\n", file.c_str());
    }
    return 0;
}

} // namespace

namespace {

// Binds the options to the fields of c and the operand to file, so both must exist until parsing
// is done. FILE is not required here because --regenerate works without it; templateCommand checks
// for it.
CommandOptions templateOptions(TemplateCommandChoices& c, const char*& file)
{
    return CommandOptions("template",
                          {"FILE --collection NAME [--new-collection] [--theme T] [--name N] [--include-unused]\n"
                           "                      [--preview-movie] [--generator] [--overwrite] [--json]",
                           "--regenerate TEMPLATE [--json]"},
                          "Saves the project FILE as a template into the template browser, as File >\n"
                          "Save as Template does: into <collection>[/<theme>]/<name>/ with the project\n"
                          "file, its collected media, the posters small.png (192 x 108) and large.png\n"
                          "(640 x 360) and, with --preview-movie, <name>.mov. A system collection is\n"
                          "saved into the user folder that mirrors it. FILE is not changed.",
                          "Exit status: 0 saved, 2 usage error or unknown collection or theme, 3 FILE\n"
                          "unreadable, 4 refused (an invalid name, an existing template without\n"
                          "--overwrite, a collection that cannot be written) or the save failed.")
        .text("--collection", "NAME", "the collection (see plexa templates) of the project's kind", c.collection)
        .flag("--new-collection", "make a user collection NAME first (when there is none)", c.newCollection)
        .text("--theme", "T", "file the template under the theme T", c.theme)
        .text("--name", "N", "the template's name (default \"New Template\")", c.name)
        .flag("--include-unused", "also collect media no layer uses", c.includeUnused)
        .flag("--preview-movie", "make the preview movie", c.previewMovie)
        .flag("--generator", "save a composition as a generator", c.generator)
        .flag("--overwrite", "replace a template of that name", c.overwrite)
        .text("--regenerate", "T", "remake the posters (and movie) of the template file T", c.regenerate)
        .flag("--json", "report the files as JSON", c.json)
        .operand("FILE", file, false);
}

} // namespace

void templateUsage()
{
    TemplateCommandChoices c;
    const char* file = nullptr;
    templateOptions(c, file).printUsage();
}

int templateCommand(int argc, char** argv)
{
    TemplateCommandChoices c;
    const char* file = nullptr;
    const CommandOptions options = templateOptions(c, file);
    // A status of zero or more means the run is over and is the exit status; a negative one means
    // the command goes on.
    if (const int status = options.parse(argc, argv); status >= 0)
        return status;
    if (file)
        c.file = file;
    // Tested ahead of the checks for missing arguments, because this path needs neither FILE nor
    // --collection.
    if (!c.regenerate.empty()) {
        if (!c.file.empty())
            return options.usageError("--regenerate takes no FILE");
        return templateCommandRegenerate(c);
    }
    if (c.file.empty())
        return options.usageError("FILE is missing");
    if (c.collection.empty())
        return options.usageError("--collection NAME is missing");
    return templateCommandSave(c);
}

} // namespace plexa
