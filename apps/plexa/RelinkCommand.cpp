// plexa relink IN OUT: finds the media a project misses and writes the
// project again, pointing at where they were found.

#include "CommandOptions.h"
#include "Commands.h"
#include "ErrorText.h"
#include "HeadlessSession.h"

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVMissingFootageSearch.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

#include <runtime/MainLoop.h>
#include <runtime/PollLoop.h>

#include <kernwell/KWURL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace plexa {

namespace {

struct RelinkArguments {
    bool json = false, deep = false, overwrite = false, quiet = false;
    // Made absolute as they are read, so the text comparison before the deep pass can match them
    // against the other directories.
    std::vector<std::string> searchFolders;
    const char* in = nullptr;
    const char* out = nullptr;
};

CommandOptions relinkOptions(RelinkArguments& a)
{
    return CommandOptions("relink", {"[--search DIR]... [--deep] [--overwrite] [--json] [--quiet] IN OUT"},
                          "Reads the project IN, looks for the media files it misses and writes the\n"
                          "project to OUT pointing at the files found. Files are matched by name,\n"
                          "letter case counting. The search looks in IN's folder and the content\n"
                          "folders, then in each --search folder, each two folder levels deep;\n"
                          "--deep then also searches every missing file's old folder and the\n"
                          "library folders, all levels deep, with a progress line on standard error\n"
                          "when it is a terminal (--quiet: none). Symbolic links to folders are not\n"
                          "followed. IN is never changed; an existing OUT is replaced only with\n"
                          "--overwrite.",
                          "Exit status: 0 every file found, 1 some still missing (OUT is written),\n"
                          "2 usage error, 3 IN unreadable or refused, 4 refused or the write failed\n"
                          "(nothing changed).")
        .custom("--search", "DIR", "a folder searched two levels deep (repeatable)",
                [&a](const char* v) {
                    a.searchFolders.push_back(absolutePath(v));
                    return std::string();
                })
        .flag("--deep", "also search the old folders and the library folders, all levels deep", a.deep)
        .flag("--quiet", "no progress line", a.quiet)
        .flag("--overwrite", "replace OUT if it exists", a.overwrite)
        .flag("--json", "one JSON object on standard output", a.json)
        .operand("IN", a.in)
        .operand("OUT", a.out);
}

} // namespace

void relinkUsage()
{
    RelinkArguments a;
    relinkOptions(a).printUsage();
}

int relinkCommand(int argc, char** argv)
{
    RelinkArguments a;
    if (const int status = relinkOptions(a).parse(argc, argv); status >= 0)
        return status;
    const bool json = a.json, deep = a.deep, overwrite = a.overwrite, quiet = a.quiet;
    const std::vector<std::string>& searchFolders = a.searchFolders;
    const char* operands[2] = {a.in, a.out};
    const std::string in = absolutePath(operands[0]);
    const std::string out = absolutePath(operands[1]);
    // Checked before anything is opened or written. stat follows links, so a link to a folder
    // passes, while a file or a missing path ends the run with 2.
    for (const std::string& folder : searchFolders) {
        struct stat info{};
        if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            std::fprintf(stderr, "plexa: %s: not a folder\n", folder.c_str());
            return 2;
        }
    }
    if (const int refused = refuseOutput(in.c_str(), out.c_str(), overwrite))
        return refused;
    // A progress line needs all three: the deep pass, no --quiet, and a terminal on standard
    // error, since its control characters would clutter a log file.
    const bool progress = deep && !quiet && ::isatty(STDERR_FILENO);

    HeadlessSession session(HeadlessSession::Application::headless);
    rt::PollLoop loop;
    rt::MainLoop::install(&loop);
    QVMissingFootageSearch& search = QVMissingFootageSearch::sharedInstance();
    // Undoes the two global settings on each way out, early returns included. It is declared after
    // the loop and before the document, so the document is destroyed first, then this clears the
    // installed loop pointer, and only then does the loop itself go. The search is shared and
    // outlives the command, so its handler must not stay behind.
    struct Restore {
        QVMissingFootageSearch& search;
        ~Restore()
        {
            search.setProgressHandler({});
            rt::MainLoop::install(nullptr);
        }
    } restore{search};

    QVDocument document(false);
    document.setLocalizesContent(false);
    const bool opened = document.open(KWURL(KWString(in)));
    session.endInteraction();
    if (!opened) {
        reportReadError(in.c_str(), document);
        return 3;
    }

    // Every item missing after opening, with where it was.
    struct Item {
        // Borrowed from the scene, so it is valid only while the document lives.
        QVFootage* footage;
        std::string name, oldLocation;
    };
    // The searches work on this list and the later passes run only while it holds something; items
    // keeps the full record for the report.
    std::vector<QVFootage*> missing = QVMissingFootageSearch::missingFootageOf(document.getScene());
    std::vector<Item> items;
    // The old location is copied before the searches, because a found item points somewhere else
    // afterwards.
    for (QVFootage* footage : missing)
        items.push_back({footage, footage->getName().toUTF8(), footage->getMissingFileURL().toUTF8()});

    // The silent pass over IN's folder and the content folders, then the
    // folders given, two levels deep; --deep searches on.
    std::vector<std::string> directories = QVMissingFootageSearch::silentSearchDirectories(KWURL(KWString(in)));
    if (!missing.empty())
        search.findMissingFootage(missing, directories, QVMissingFootageSearch::kSilentDepth, document.getScene(),
                                  false);
    // Takes only what the first pass left, so a match in IN's folder or a content folder wins over
    // one of the same name in a --search folder.
    if (!missing.empty() && !searchFolders.empty())
        search.findMissingFootage(missing, searchFolders, QVMissingFootageSearch::kSilentDepth, document.getScene(),
                                  false);
    if (!missing.empty() && deep) {
        // Folders already listed are not added twice: with /p and /media listed, --search /media
        // --search /new adds only /new. The comparison is by text.
        for (const std::string& folder : searchFolders)
            if (std::find(directories.begin(), directories.end(), folder) == directories.end())
                directories.push_back(folder);
        search.addDeepSearchDirectories(missing, directories);
        if (progress)
            search.setProgressHandler([](const QVMissingFootageSearch::ProgressStatus* status) {
                // A status redraws the line in place: the carriage return goes back to its start
                // and the escape sequence erases what a longer earlier line left. A null status
                // ends the line.
                if (status)
                    std::fprintf(stderr, "\rSearching %s: %u of %u missing\033[K", status->directoryName.c_str(),
                                 status->remaining, status->totalMissing);
                else
                    std::fprintf(stderr, "\n");
                std::fflush(stderr);
            });
        search.setStartDelay(0);
        search.findMissingFootage(missing, directories, QVMissingFootageSearch::kDeepDepth, document.getScene(),
                                  true);
        // The shared search keeps its delay after this command, so the 0 set for this pass is
        // replaced by 1.0.
        search.setStartDelay(1.0);
    }

    // OUT is written even when some media are still missing; that shows in the exit status. A
    // failed save returns before anything is reported on standard output.
    if (const int saved = saveProjectTo(document, out.c_str()); saved != 0)
        return saved;

    std::size_t stillMissing = 0;
    // Each item is asked again, whichever pass may have found it. With 5 items of which 2 still
    // miss their file, the report says 3 found and the exit status is 1.
    for (const Item& item : items)
        stillMissing += item.footage->getIsFileMissing() ? 1 : 0;
    if (json) {
        std::printf("{\n  \"input\": %s,\n  \"output\": %s,\n  \"missingCount\": %zu,\n  \"foundCount\": %zu,\n"
                    "  \"items\": [",
                    jsonText(in).c_str(), jsonText(out).c_str(), stillMissing, items.size() - stillMissing);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Item& item = items[i];
            // Already JSON text, either the bare word null or a quoted path, so it is printed
            // below without further quoting.
            const std::string found = item.footage->getIsFileMissing()
                                          ? std::string("null")
                                          : jsonText(item.footage->getURL().getPath().toUTF8());
            std::printf("%s\n    {\"name\": %s, \"oldLocation\": %s, \"newLocation\": %s}", i ? "," : "",
                        jsonText(item.name).c_str(), jsonText(item.oldLocation).c_str(), found.c_str());
        }
        // An empty list closes as [] on one line; otherwise the bracket goes on a line of its own.
        std::printf("%s]\n}\n", items.empty() ? "" : "\n  ");
    } else {
        std::printf("Project:  %s\n", out.c_str());
        std::printf("Missing:  %zu of %zu found\n", items.size() - stillMissing, items.size());
        for (const Item& item : items)
            std::printf("  %s -> %s\n", item.oldLocation.c_str(),
                        item.footage->getIsFileMissing() ? "(not found)"
                                                         : item.footage->getURL().getPath().toUTF8().c_str());
    }
    return stillMissing == 0 ? 0 : 1;
}

} // namespace plexa
