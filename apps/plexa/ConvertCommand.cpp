// plexa convert IN OUT: reads a project and writes it again in the current
// format.

#include "CommandOptions.h"
#include "Commands.h"
#include "ErrorText.h"
#include "HeadlessSession.h"
#include "OutputFolder.h"
#include "RenderInterruption.h"
#include "RenderOutput.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVConvertProjectToXController.h>

#include <widgetry/WGPopUpButton.h>
#include <ui/Menu.h>

#include <paramlink/QVFactories.h>

#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <kernwell/KWException.h>
#include <kernwell/KWURL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace plexa {

namespace {

// Decides which load problems count as loss. convertCommand prints only these and refuses to write
// because of them; problems of other kinds pass without a message.
bool dropsContent(const QVLoadProblem& problem)
{
    return problem.kind == QVLoadProblem::unknownElement || problem.kind == QVLoadProblem::unknownFactory ||
           problem.kind == QVLoadProblem::skippedElement || problem.kind == QVLoadProblem::other;
}

/// A choice of --source, --a or --b: "new", "none", an object ID or a name.
/// Selects the pop-up's item; false when nothing matches.
bool chooseSource(WGPopUpButton& popUp, const std::string& choice, QVScene& scene, std::string& why)
{
    // The tag carries the choice to the final selection: a positive one is a node ID, -1 and -2
    // are the special items, and 0 means that no title matched.
    long tag = 0;
    if (choice == "new") {
        // The new item: -1, or -2 in the title pop-up (where -1 is none).
        tag = QVConvertProjectToXControllerBase::selectTag(popUp, -2) ? -2 : -1;
    } else if (choice == "none") {
        tag = -1;
        // -2 exists only in the title pop-up, so trying it tells the pop-ups apart. In the others
        // -1 is the new item, and without this test "none" would quietly choose a new placeholder.
        if (!QVConvertProjectToXControllerBase::selectTag(popUp, -2)) {
            why = "'none' is only a title's choice";
            return false;
        }
    } else {
        char* end = nullptr;
        const unsigned long long id = std::strtoull(choice.c_str(), &end, 10);
        // The whole text must be a number that fits 32 bits and names a node of the scene. "12abc"
        // fails the first part, and "-1" wraps to a huge value and fails the range. What fails
        // here is still tried as a title, so an element titled "2024" can be chosen by that name
        // when no node has the ID 2024.
        if (end && *end == '\0' && !choice.empty() && id <= 0xFFFFFFFFull && scene.getNode(std::uint32_t(id))) {
            tag = static_cast<long>(id);
        } else {
            // The first item with exactly this title wins when several share it. Items with
            // negative tags are passed over, so the entries for new and none cannot be picked by
            // their displayed titles.
            tag = 0;
            for (int i = 0; i < popUp.numberOfItems(); ++i)
                if (const ui::MenuItem* item = popUp.itemAtIndex(i); item && item->tag() >= 0 && item->title() == choice) {
                    tag = item->tag();
                    break;
                }
            if (tag == 0) {
                why = "no image element '" + choice + "'";
                return false;
            }
        }
    }
    // A node found by ID can exist in the scene without being offered by this pop-up, so only a
    // successful selection makes the choice valid.
    if (!QVConvertProjectToXControllerBase::selectTag(popUp, tag)) {
        why = "'" + choice + "' is not among the sheet's choices";
        return false;
    }
    return true;
}

/// plexa convert IN OUT --to TYPE: the conversion sheet's road without the
/// sheet. Choices left out keep the sheet's preselection.
int convertType(const char* in, const char* out, const std::string& to, const std::string& source,
                const std::string& a, const std::string& b)
{
    int target = 0;
    const char* identifier = nullptr;
    if (to == "transition")
        target = kQVDocumentTypeTransition, identifier = kQVTransitionTypeIdentifier;
    else if (to == "effect")
        target = kQVDocumentTypeEffect, identifier = kQVEffectTypeIdentifier;
    else if (to == "title")
        target = kQVDocumentTypeTitle, identifier = kQVTitleTypeIdentifier;
    else {
        std::fprintf(stderr, "plexa: convert: --to takes transition, effect or title, not '%s'\n", to.c_str());
        return 2;
    }
    // OUT's extension has to agree with --to. For example, --to title with an OUT named as an
    // effect ends here with 2, before IN is opened.
    if (static_cast<int>(QVDocument::documentTypeForPath(out)) != target) {
        std::fprintf(stderr, "plexa: %s: the file name's extension is not that of a %s\n", out, to.c_str());
        return 2;
    }
    HeadlessSession session(HeadlessSession::Application::headless);
    QVObjCDocument objc;
    std::string why;
    const QVDocumentType inType = QVDocument::documentTypeForPath(in);
    // The reading type comes from IN's extension, and whatever is not a transition, effect or
    // title is read as a project.
    const char* inIdentifier = inType == kQVDocumentTypeTransition ? kQVTransitionTypeIdentifier
                               : inType == kQVDocumentTypeEffect   ? kQVEffectTypeIdentifier
                               : inType == kQVDocumentTypeTitle    ? kQVTitleTypeIdentifier
                                                                   : kQVProjectTypeIdentifier;
    const bool opened = objc.readFromURL(in, inIdentifier, &why);
    // The interaction is ended before the result is looked at, so it is closed on the failure path
    // as well.
    session.endInteraction();
    // The scene is dereferenced below, so a reading that reports success but leaves no document or
    // scene is turned away too. The fallback text covers a failure that gave no reason.
    if (!opened || !objc.getDocument() || !objc.getDocument()->getScene()) {
        std::fprintf(stderr, "plexa: %s: %s\n", in, why.empty() ? "cannot be read" : why.c_str());
        return 3;
    }
    if (static_cast<int>(objc.getDocument()->getDocumentType()) == target) {
        std::fprintf(stderr, "plexa: %s: already a %s\n", in, to.c_str());
        return 2;
    }
    QVScene& scene = *objc.getDocument()->getScene();
    // Set by the callback below, which captures it and why by reference. The test after the
    // conversion calls relies on the callback having finished by the time they return.
    int failed = 0;
    // Takes the place of showing the sheet: the matching controller is built for its pop-ups and
    // preselection, the given choices are applied, and the document's sheet-ended method is called
    // with the result. A rejected choice returns before that call, leaving only failed and why
    // behind.
    objc.showConversionSheet = [&](QVObjCDocument& doc, int type) {
        if (type == kQVDocumentTypeTransition) {
            QVConvertProjectToTransitionController sheet(&doc);
            // contentView is asked first because the pop-ups are used only once it has answered
            // with a view. An empty a or b skips chooseSource, which leaves the controller's
            // preselection in place.
            if (!sheet.contentView() || (!a.empty() && !chooseSource(*sheet._transitionAPopUpBtn, a, scene, why)) ||
                (!b.empty() && !chooseSource(*sheet._transitionBPopUpBtn, b, scene, why))) {
                failed = 2;
                return;
            }
            // Only two existing elements can clash. Two new placeholders are accepted, so the node
            // IDs are compared only when neither side is one. The test runs after both choices, so
            // it also covers a preselection that equals the side given by hand.
            if (!sheet.selectedTransitionAIsNewPlaceholder() && !sheet.selectedTransitionBIsNewPlaceholder() &&
                sheet.selectedTransitionANodeID() == sheet.selectedTransitionBNodeID()) {
                why = "transition A and B are the same element";
                failed = 2;
                return;
            }
            doc.convertToTransitionSheetDidEnd(1, sheet.selectedTransitionAIsNewPlaceholder(),
                                               sheet.selectedTransitionANodeID(),
                                               sheet.selectedTransitionBIsNewPlaceholder(),
                                               sheet.selectedTransitionBNodeID());
        } else if (type == kQVDocumentTypeEffect) {
            QVConvertProjectToEffectController sheet(&doc);
            if (!sheet.contentView() || (!source.empty() && !chooseSource(*sheet._effectSourcePopUpBtn, source, scene, why))) {
                failed = 2;
                return;
            }
            doc.convertToEffectSheetDidEnd(1, sheet.selectedEffectSourceIsNewPlaceholder(),
                                           sheet.selectedEffectSourceNodeID());
        } else {
            QVConvertProjectToTitleController sheet(&doc);
            if (!sheet.contentView() || (!source.empty() && !chooseSource(*sheet._titleSourcePopUpBtn, source, scene, why))) {
                failed = 2;
                return;
            }
            // Titles pass one flag more than effects, because a title may have no source at all,
            // and that must be told apart from a new placeholder.
            doc.convertToTitleSheetDidEnd(1, sheet.selectedTitleSourceIsNewPlaceholder(),
                                          sheet.selectedTitleSourceIsNone(), sheet.selectedTitleSourceNodeID());
        }
    };
    if (target == kQVDocumentTypeTransition)
        objc.convertProjectToTransition();
    else if (target == kQVDocumentTypeEffect)
        objc.convertProjectToEffect();
    else
        objc.convertProjectToTitle();
    // Checked before the document type, so a rejected choice is reported with its own reason
    // instead of as a conversion that did not take place.
    if (failed) {
        std::fprintf(stderr, "plexa: convert: %s\n", why.c_str());
        return failed;
    }
    // The conversion calls' results are not used here, so the document's type is read again as
    // proof. Nothing is saved unless it now matches the target.
    if (static_cast<int>(objc.getDocument()->getDocumentType()) != target) {
        std::fprintf(stderr, "plexa: %s: the conversion did not take place\n", in);
        return 4;
    }
    (void)identifier;
    if (const int failed = saveProjectTo(*objc.getDocument(), out))
        return failed;
    return 0;
}

} // namespace

// Holds what the option table fills in. An empty string means the option was left out, which
// convertCommand and convertType both rely on.
struct ConvertArguments {
    bool overwrite = false;
    bool allowLoss = false;
    std::vector<std::string> plugins; // taken before the table reads the rest
    std::string to, source, sourceA, sourceB;
    const char* in = nullptr;
    const char* out = nullptr;
};

// Builds the one table that serves both the usage text and the parsing, so an option added here
// appears in both. The entries are tied to the fields of a, which must therefore outlive the
// returned table's use.
CommandOptions convertOptions(ConvertArguments& a)
{
    return CommandOptions("convert",
                          {"[--overwrite] [--allow-loss] [--plugins DIR]... IN OUT",
                           "IN OUT --to transition|effect|title [--source ID|NAME|new|none]\n"
                           "                     [--a ID|NAME|new] [--b ID|NAME|new] [--overwrite]"},
                          "Reads the project IN and writes it to OUT in the current format. IN is\n"
                          "never changed. An existing OUT is replaced only with --overwrite (never\n"
                          "when it is IN itself); a reading that dropped anything is written only\n"
                          "with --allow-loss. Footage keeps its media's absolute location and its\n"
                          "location relative to OUT.",
                          "Exit status: 0 written, 2 usage error, 3 IN unreadable or refused, 4\n"
                          "refused because data would be lost or the write failed (nothing changed).")
        .flag("--overwrite", "replace an existing OUT", a.overwrite)
        .flag("--allow-loss", "write even when the reading dropped something", a.allowLoss)
        .texts("--plugins", "DIR", "also search DIR for effects plug-in bundles\n(repeatable; see plexa plugins)",
               a.plugins)
        .text("--to", "TYPE",
              "convert the project into a transition, an effect or\n"
              "a title (OUT's extension names the type), as the\n"
              "conversion sheets do; --source (effect, title),\n"
              "--a and --b (transition) choose the image elements\n"
              "by ID or name, 'new' for a new placeholder, 'none'\n"
              "for a title without background; a choice left out\n"
              "keeps the sheet's preselection",
              a.to)
        .text("--source", "ID|NAME|new|none", "the effect's or title's source image element\n(with --to)", a.source)
        .text("--a", "ID|NAME|new", "the transition's first image element (with --to)", a.sourceA)
        .text("--b", "ID|NAME|new", "the transition's second image element (with --to)", a.sourceB)
        .operand("IN", a.in)
        .operand("OUT", a.out);
}

void convertUsage()
{
    // The table needs fields to be tied to even when it only prints; nothing reads these
    // afterwards.
    ConvertArguments a;
    convertOptions(a).printUsage();
}

int convertCommand(int argc, char** argv)
{
    ConvertArguments a;
    const CommandOptions options = convertOptions(a);
    // A negative status means the command should go on. Zero or more is an exit code to return as
    // it is, so 0 also ends the run here.
    if (const int status = options.parse(argc, argv); status >= 0)
        return status;
    const char* in = a.in;
    const char* out = a.out;
    const bool allowLoss = a.allowLoss;

    // Runs before the split between the two kinds of conversion, so both get the same protection
    // of IN and of an existing OUT.
    if (const int refused = refuseOutput(in, out, a.overwrite))
        return refused;
    if (!a.to.empty())
        return convertType(in, out, a.to, a.source, a.sourceA, a.sourceB);
    // Without --to these choices would have no effect, so they are refused rather than silently
    // ignored.
    if (!a.source.empty() || !a.sourceA.empty() || !a.sourceB.empty())
        return options.usageError("--source, --a and --b go with --to");
    // Rewriting keeps the document type, so IN and OUT must have extensions of the same type; a
    // project written under a title's extension would be mislabelled.
    if (QVDocument::documentTypeForPath(in) != QVDocument::documentTypeForPath(out)) {
        std::fprintf(stderr, "plexa: %s: another document type: convert with --to transition|effect|title\n", out);
        return 4;
    }

    HeadlessSession session(HeadlessSession::Application::headless);

    QVDocument document(false);
    document.setLocalizesContent(false);
    const bool opened = document.open(KWURL(KWString(in)));
    session.endInteraction();
    if (!opened) {
        reportReadError(in, document);
        return 3;
    }
    // The loop goes through the whole report before anything is decided, so the user sees every
    // loss at once. The messages are printed with --allow-loss too.
    bool lossy = false;
    for (const QVLoadProblem& problem : document.getLoadReport())
        if (dropsContent(problem)) {
            lossy = true;
            if (problem.line)
                std::fprintf(stderr, "plexa: %s:%llu: %s\n", in, (unsigned long long)problem.line,
                             problem.text.toUTF8().c_str());
            else
                std::fprintf(stderr, "plexa: %s: %s\n", in, problem.text.toUTF8().c_str());
        }
    if (lossy && !allowLoss) {
        std::fprintf(stderr, "plexa: %s: not written: the reading dropped what is listed above "
                             "(use --allow-loss to write anyway)\n",
                     out);
        return 4;
    }
    // Comes after the loss check, so a refused conversion does not reach the preparation of OUT's
    // folder.
    if (!OutputFolder::prepareFor(out))
        return 4;
    // From here SIGTERM and SIGINT stop the run as they stop a render: the
    // temporary file being written goes and OUT stays as it was. (Before,
    // they end the process at once: nothing is written yet.)
    RenderInterruption interruption;
    interruption.stopFileWrites();
    // What a killed run left beside OUT.
    RenderOutput::removeStaleTemporaries({OutputFolder::absolute(out)}, true);
    // The copy keeps the interface settings the file holds (its curve sets),
    // which a run without interface leaves out of what it writes.
    session.application()->noUI = false;
    // noUI is off only for the duration of the save. Each way out below switches it on again, and
    // a new return added here has to do the same.
    try {
        const KWURL saved{KWString(OutputFolder::absolute(out))};
        document.save(saved, saved);
    } catch (const std::exception& error) {
        session.application()->noUI = true;
        // A stop request can surface as an exception from the save, so it is tested first;
        // otherwise the user's own interruption would be reported as a write error.
        if (RenderInterruption::requested())
            return RenderInterruption::reportStop("convert", out, false);
        std::fprintf(stderr, "plexa: %s: %s\n", out, errorText(error, out).c_str());
        return 4;
    }
    // The signal may also arrive when the save is already through. The run is still reported as
    // stopped, but with true as the last argument, where the exception path passes false.
    if (RenderInterruption::requested()) {
        session.application()->noUI = true;
        return RenderInterruption::reportStop("convert", out, true);
    }
    session.application()->noUI = true;
    return 0;
}

} // namespace plexa
