// plexa convert IN OUT: reads a project and writes it again in the current
// format.

#include "Commands.h"
#include "ErrorText.h"
#include "HeadlessSession.h"
#include "OutputFolder.h"
#include "RenderInterruption.h"
#include "RenderOutput.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Document/QVDocument.h>

#include <paramlink/QVFactories.h>

#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <kernwell/KWException.h>
#include <kernwell/KWURL.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <sys/stat.h>

namespace plexa {

namespace {

bool dropsContent(const QVLoadProblem& problem)
{
    return problem.kind == QVLoadProblem::unknownElement || problem.kind == QVLoadProblem::unknownFactory ||
           problem.kind == QVLoadProblem::skippedElement || problem.kind == QVLoadProblem::other;
}

} // namespace

void convertUsage()
{
    std::printf("Usage: plexa convert [--overwrite] [--allow-loss] [--plugins DIR]... IN OUT\n"
                "\n"
                "Reads the project IN and writes it to OUT in the current format. IN is\n"
                "never changed. An existing OUT is replaced only with --overwrite (never\n"
                "when it is IN itself); a reading that dropped anything is written only\n"
                "with --allow-loss. Footage keeps its media's absolute location and its\n"
                "location relative to OUT.\n"
                "\n"
                "Options:\n"
                "  --overwrite     replace an existing OUT\n"
                "  --allow-loss    write even when the reading dropped something\n"
                "  --plugins DIR   also search DIR for effects plug-in bundles (repeatable;\n"
                "                  see plexa plugins)\n"
                "\n"
                "Exit status: 0 written, 2 usage error, 3 IN unreadable or refused, 4\n"
                "refused because data would be lost or the write failed (nothing changed).\n");
}

int convertCommand(int argc, char** argv)
{
    bool overwrite = false, allowLoss = false;
    const char* paths[2] = {nullptr, nullptr};
    int count = 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--overwrite") == 0) {
            overwrite = true;
        } else if (std::strcmp(argv[i], "--allow-loss") == 0) {
            allowLoss = true;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            convertUsage();
            return 0;
        } else if (argv[i][0] == '-' || count == 2) {
            std::fprintf(stderr, "plexa: convert: unexpected argument '%s'\n", argv[i]);
            convertUsage();
            return 2;
        } else {
            paths[count++] = argv[i];
        }
    }
    if (count != 2) {
        convertUsage();
        return 2;
    }
    const char* in = paths[0];
    const char* out = paths[1];

    if (const int refused = refuseOutput(in, out, overwrite))
        return refused;
    if (QVDocument::documentTypeForPath(in) != QVDocument::documentTypeForPath(out)) {
        std::fprintf(stderr, "plexa: %s: converting between document types is not available yet\n", out);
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
    try {
        const KWURL saved{KWString(OutputFolder::absolute(out))};
        document.save(saved, saved);
    } catch (const std::exception& error) {
        session.application()->noUI = true;
        if (RenderInterruption::requested())
            return RenderInterruption::reportStop("convert", out, false);
        std::fprintf(stderr, "plexa: %s: %s\n", out, errorText(error, out).c_str());
        return 4;
    }
    if (RenderInterruption::requested()) {
        session.application()->noUI = true;
        return RenderInterruption::reportStop("convert", out, true);
    }
    session.application()->noUI = true;
    return 0;
}

} // namespace plexa
