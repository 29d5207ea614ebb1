// plexa relink IN OUT: finds the media a project misses and writes the
// project again, pointing at where they were found.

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

void relinkUsage()
{
    std::printf("Usage: plexa relink [--search DIR]... [--deep] [--overwrite] [--json] [--quiet] IN OUT\n"
                "\n"
                "Reads the project IN, looks for the media files it misses and writes the\n"
                "project to OUT pointing at the files found. Files are matched by name,\n"
                "letter case counting. The search looks in IN's folder and the content\n"
                "folders, then in each --search folder, each two folder levels deep;\n"
                "--deep then also searches every missing file's old folder and the\n"
                "library folders, all levels deep, with a progress line on standard error\n"
                "when it is a terminal (--quiet: none). Symbolic links to folders are not\n"
                "followed. IN is never changed; an existing OUT is replaced only with\n"
                "--overwrite.\n"
                "\n"
                "Exit status: 0 every file found, 1 some still missing (OUT is written),\n"
                "2 usage error, 3 IN unreadable or refused, 4 refused or the write failed\n"
                "(nothing changed).\n");
}

int relinkCommand(int argc, char** argv)
{
    bool json = false, deep = false, overwrite = false, quiet = false;
    std::vector<std::string> searchFolders;
    const char* operands[2] = {nullptr, nullptr};
    int count = 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0) {
            json = true;
        } else if (std::strcmp(argv[i], "--deep") == 0) {
            deep = true;
        } else if (std::strcmp(argv[i], "--overwrite") == 0) {
            overwrite = true;
        } else if (std::strcmp(argv[i], "--quiet") == 0) {
            quiet = true;
        } else if (std::strcmp(argv[i], "--search") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "plexa: relink: --search needs a folder\n");
                relinkUsage();
                return 2;
            }
            searchFolders.push_back(absolutePath(argv[++i]));
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            relinkUsage();
            return 0;
        } else if (argv[i][0] == '-' || count == 2) {
            std::fprintf(stderr, "plexa: relink: unexpected argument '%s'\n", argv[i]);
            relinkUsage();
            return 2;
        } else {
            operands[count++] = argv[i];
        }
    }
    if (count != 2) {
        relinkUsage();
        return 2;
    }
    const std::string in = absolutePath(operands[0]);
    const std::string out = absolutePath(operands[1]);
    for (const std::string& folder : searchFolders) {
        struct stat info{};
        if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            std::fprintf(stderr, "plexa: %s: not a folder\n", folder.c_str());
            return 2;
        }
    }
    if (const int refused = refuseOutput(in.c_str(), out.c_str(), overwrite))
        return refused;
    const bool progress = deep && !quiet && ::isatty(STDERR_FILENO);

    HeadlessSession session(HeadlessSession::Application::headless);
    rt::PollLoop loop;
    rt::MainLoop::install(&loop);
    QVMissingFootageSearch& search = QVMissingFootageSearch::sharedInstance();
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
        QVFootage* footage;
        std::string name, oldLocation;
    };
    std::vector<QVFootage*> missing = QVMissingFootageSearch::missingFootageOf(document.getScene());
    std::vector<Item> items;
    for (QVFootage* footage : missing)
        items.push_back({footage, footage->getName().toUTF8(), footage->getMissingFileURL().toUTF8()});

    // The silent pass over IN's folder and the content folders, then the
    // folders given, two levels deep; --deep searches on.
    std::vector<std::string> directories = QVMissingFootageSearch::silentSearchDirectories(KWURL(KWString(in)));
    if (!missing.empty())
        search.findMissingFootage(missing, directories, QVMissingFootageSearch::kSilentDepth, document.getScene(),
                                  false);
    if (!missing.empty() && !searchFolders.empty())
        search.findMissingFootage(missing, searchFolders, QVMissingFootageSearch::kSilentDepth, document.getScene(),
                                  false);
    if (!missing.empty() && deep) {
        for (const std::string& folder : searchFolders)
            if (std::find(directories.begin(), directories.end(), folder) == directories.end())
                directories.push_back(folder);
        search.addDeepSearchDirectories(missing, directories);
        if (progress)
            search.setProgressHandler([](const QVMissingFootageSearch::Progress* status) {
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
        search.setStartDelay(1.0);
    }

    if (const int saved = saveProjectTo(document, out.c_str()); saved != 0)
        return saved;

    std::size_t stillMissing = 0;
    for (const Item& item : items)
        stillMissing += item.footage->getIsFileMissing() ? 1 : 0;
    if (json) {
        std::printf("{\n  \"input\": %s,\n  \"output\": %s,\n  \"missingCount\": %zu,\n  \"foundCount\": %zu,\n"
                    "  \"items\": [",
                    jsonText(in).c_str(), jsonText(out).c_str(), stillMissing, items.size() - stillMissing);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Item& item = items[i];
            const std::string found = item.footage->getIsFileMissing()
                                          ? std::string("null")
                                          : jsonText(item.footage->getURL().getPath().toUTF8());
            std::printf("%s\n    {\"name\": %s, \"oldLocation\": %s, \"newLocation\": %s}", i ? "," : "",
                        jsonText(item.name).c_str(), jsonText(item.oldLocation).c_str(), found.c_str());
        }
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
