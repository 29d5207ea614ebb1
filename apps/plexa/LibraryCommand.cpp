// plexa library categories|list|search|info|thumbnail: the library's content
// tree, headless.

#include "Commands.h"
#include "HeadlessSession.h"

#include <Talvex/Library/QVFileSystemLibEntry.h>
#include <Talvex/Library/QVLibThumbnail.h>
#include <Talvex/Library/QVLibraryText.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/UI/QVLibraryTopPaneController.h>

#include <imageio/KWImageIO.h>
#include <imageio/KWLoadBitmap.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>
#include <runtime/FileSystem.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace plexa {

namespace {

struct Options {
    bool json = false;
    bool all = false;
    bool descending = false;
    bool overwrite = false;
    std::string sort = "name";
    std::string category;
    std::string theme;
    std::string output;
    std::string root;
    std::vector<std::string> operands;
};

// The category named by its shown name, its name key or its folder, or null.
QVLibraryTopPaneEntry* findCategory(QVLibraryTopPaneController& pane, const std::string& name)
{
    for (std::size_t i = 0; i < pane.numberOfCategories(); ++i) {
        QVLibraryTopPaneEntry* category = pane.getCategory(i);
        if (QVLibraryText::equalsIgnoringCase(category->getDisplayName(), name) || category->getName() == name ||
            category->getPath() == name)
            return category;
    }
    return nullptr;
}

std::string kindOf(QVLibraryEntry& entry)
{
    const std::uint32_t flags = entry.getFlags();
    if (flags & QVLibraryEntry::kSequence)
        return "sequence";
    if (flags & QVLibraryEntry::kXML)
        return "library object";
    if (!entry.isLeaf())
        return "folder";
    if (entry.isFileSystemEntry())
        return "file";
    return "item";
}

QVLibraryEntry::SortOrder sortOrder(const std::string& key, bool descending, bool& ok)
{
    using S = QVLibraryEntry::SortOrder;
    ok = true;
    if (key == "name")
        return descending ? S::nameDescending : S::name;
    if (key == "date")
        return descending ? S::dateDescending : S::date;
    if (key == "size")
        return descending ? S::sizeDescending : S::size;
    if (key == "duration")
        return descending ? S::durationDescending : S::duration;
    ok = false;
    return S::name;
}

void printEntries(const std::vector<QVLibraryEntry*>& entries, bool json, const char* what)
{
    if (json) {
        std::printf("{\"%s\": [", what);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            QVLibraryEntry& e = *entries[i];
            std::printf("%s\n  {\"name\": %s, \"path\": %s, \"kind\": %s, \"size\": %s, \"duration\": %s}",
                        i ? "," : "", jsonText(e.getDisplayName()).c_str(), jsonText(e.getDisplayPath()).c_str(),
                        jsonText(kindOf(e)).c_str(), jsonText(e.getFileSizeAsString()).c_str(),
                        jsonText(e.getDurationAsString()).c_str());
        }
        std::printf("%s]}\n", entries.empty() ? "" : "\n");
        return;
    }
    for (QVLibraryEntry* e : entries)
        std::printf("%-40s  %-14s  %s\n", e->getDisplayPath().c_str(), kindOf(*e).c_str(),
                    e->getFileSizeAsString().c_str());
}

void collectLeaves(QVLibraryEntry& folder, QVLibraryEntryFilter* filter, std::vector<QVLibraryEntry*>& out)
{
    const std::size_t count = folder.numberOfDescendants(filter);
    for (std::size_t i = 0; i < count; ++i) {
        QVLibraryEntry* child = folder.getDescendant(i, filter);
        if (!child)
            continue;
        if (child->isLeaf()) {
            if (!filter || filter->isAllowed(*child))
                out.push_back(child);
        } else {
            collectLeaves(*child, filter, out);
        }
    }
}

// The entry at a display path ("Content/Stills/Wide.png"), or a category.
QVLibraryEntry* resolve(QVLibraryModule& module, const std::string& path, QVLibraryTopPaneEntry** category)
{
    if (QVLibraryTopPaneEntry* c = findCategory(module.topPane(), path)) {
        if (category)
            *category = c;
        return c->getLibraryEntryFromRoot(module.getRootEntry());
    }
    QVLibraryEntry* root = module.getRootEntry();
    if (QVLibraryEntry* e = QVLibraryModuleBase::getEntryForPath(std::optional<std::string>(path), root, true))
        return e;
    return QVLibraryModuleBase::getEntryForPath(std::optional<std::string>(path), root, false);
}

int runCategories(QVLibraryModule& module, const Options& options)
{
    QVLibraryTopPaneController& pane = module.topPane();
    if (options.json)
        std::printf("{\"categories\": [");
    for (std::size_t i = 0; i < pane.numberOfCategories(); ++i) {
        QVLibraryTopPaneEntry& category = *pane.getCategory(i);
        QVLibraryEntry* folder = category.getLibraryEntryFromRoot(module.getRootEntry());
        QVLibraryEntryFilter filter(0, category.getIncludeType1(), category.getIncludeType2(),
                                    category.getExcludeType(), "", "");
        const std::size_t items = folder ? QVLibraryTopPaneController::allDirectoryItems(*folder, &filter) : 0;
        if (options.json)
            std::printf("%s\n  {\"name\": %s, \"path\": %s, \"items\": %zu}", i ? "," : "",
                        jsonText(category.getDisplayName()).c_str(), jsonText(category.getPath()).c_str(), items);
        else
            std::printf("%-20s %6zu  %s\n", category.getDisplayName().c_str(), items, category.getPath().c_str());
    }
    if (options.json)
        std::printf("\n]}\n");
    return 0;
}

int runList(QVLibraryModule& module, const Options& options)
{
    bool ok = true;
    const QVLibraryEntry::SortOrder order = sortOrder(options.sort, options.descending, ok);
    if (!ok) {
        std::fprintf(stderr, "plexa: library: unknown sort key '%s' (name, date, size or duration)\n",
                     options.sort.c_str());
        return 2;
    }
    QVLibraryTopPaneEntry* category = nullptr;
    QVLibraryEntry* folder = module.getRootEntry();
    if (!options.operands.empty()) {
        folder = resolve(module, options.operands[0], &category);
        if (!folder) {
            std::fprintf(stderr, "plexa: library: no category or library path '%s'\n", options.operands[0].c_str());
            return 2;
        }
    }
    QVLibraryEntryFilter filter;
    if (category)
        filter = QVLibraryEntryFilter(0, category->getIncludeType1(), category->getIncludeType2(),
                                      category->getExcludeType(), "", "");
    std::vector<QVLibraryEntry*> entries;
    QVLibraryEntry::Ref flat;
    if (options.all) {
        flat = QVLibraryTopPaneController::createAllDirectory(*folder, nullptr, &filter);
        flat->sort(order);
        for (const auto& child : flat->getDescendants())
            entries.push_back(child->getCloneOf() ? child->getCloneOf() : child.get());
    } else {
        folder->numberOfDescendants();
        folder->sort(order);
        const std::size_t count = folder->numberOfDescendants(&filter);
        for (std::size_t i = 0; i < count; ++i)
            if (QVLibraryEntry* child = folder->getDescendant(i, &filter))
                entries.push_back(child);
    }
    printEntries(entries, options.json, "entries");
    return 0;
}

int runSearch(QVLibraryModule& module, const Options& options)
{
    if (options.operands.size() != 1) {
        std::fprintf(stderr, "plexa: library: search takes one TEXT\n");
        return 2;
    }
    QVLibraryEntry* folder = module.getRootEntry();
    QVLibraryEntryFilter filter(0, {}, {}, {}, options.operands[0], options.theme);
    if (!options.category.empty()) {
        QVLibraryTopPaneEntry* category = findCategory(module.topPane(), options.category);
        if (!category) {
            std::fprintf(stderr, "plexa: library: no category '%s'\n", options.category.c_str());
            return 2;
        }
        folder = category->getLibraryEntryFromRoot(module.getRootEntry());
        filter.setIncludeType1(category->getIncludeType1());
        filter.setIncludeType2(category->getIncludeType2());
        filter.setExcludeType(category->getExcludeType());
    }
    std::vector<QVLibraryEntry*> entries;
    if (folder) {
        folder->forceReadOfContents();
        folder->sortByName();
        collectLeaves(*folder, &filter, entries);
    }
    printEntries(entries, options.json, "entries");
    return 0;
}

int runInfo(QVLibraryModule& module, const Options& options)
{
    if (options.operands.size() != 1) {
        std::fprintf(stderr, "plexa: library: info takes one PATH\n");
        return 2;
    }
    QVLibraryEntry* entry = resolve(module, options.operands[0], nullptr);
    if (!entry) {
        std::fprintf(stderr, "plexa: library: no library path '%s'\n", options.operands[0].c_str());
        return 2;
    }
    if (!entry->isReadable()) {
        std::fprintf(stderr, "plexa: library: '%s' cannot be read\n", options.operands[0].c_str());
        return 3;
    }
    const std::string lines[5] = {entry->getDescriptionLine1(), entry->getDescriptionLine2(),
                                  entry->getDescriptionLine3(), entry->getDescriptionLine4(),
                                  entry->getDescriptionLine5()};
    const KWUUID& type = entry->getFactoryID();
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%x", entry->getFlags());
    // Factory identifiers as the library writes them: the four words in
    // lower-case hexadecimal, separated by blanks.
    char typeWords[40];
    std::snprintf(typeWords, sizeof typeWords, "%08x %08x %08x %08x", type.w0, type.w1, type.w2, type.w3);
    const std::string typeText = type.isNull() ? std::string() : std::string(typeWords);
    if (options.json) {
        std::printf("{\"name\": %s, \"path\": %s, \"kind\": %s, \"lines\": [", jsonText(entry->getDisplayName()).c_str(),
                    jsonText(entry->getDisplayPath()).c_str(), jsonText(kindOf(*entry)).c_str());
        for (int i = 0; i < 5; ++i)
            std::printf("%s%s", i ? ", " : "", jsonText(lines[i]).c_str());
        std::printf("], \"objectType\": %s, \"flags\": %u, \"size\": %s, \"duration\": %s, \"theme\": %s}\n",
                    type.isNull() ? "null" : jsonText(typeText).c_str(), entry->getFlags(),
                    jsonText(entry->getFileSizeAsString()).c_str(), jsonText(entry->getDurationAsString()).c_str(),
                    jsonText(entry->getTheme()).c_str());
        return 0;
    }
    for (const auto& line : lines)
        std::printf("%s\n", line.c_str());
    std::printf("type: %s\nflags: %s\nsize: %s\nduration: %s\n", typeText.empty() ? "-" : typeText.c_str(), flags,
                entry->getFileSizeAsString().c_str(), entry->getDurationAsString().c_str());
    return 0;
}

int runThumbnail(QVLibraryModule& module, const Options& options)
{
    if (options.operands.size() != 1 || options.output.empty()) {
        std::fprintf(stderr, "plexa: library: thumbnail takes one PATH and -o PNG\n");
        return 2;
    }
    QVLibraryEntry* entry = resolve(module, options.operands[0], nullptr);
    if (!entry) {
        std::fprintf(stderr, "plexa: library: no library path '%s'\n", options.operands[0].c_str());
        return 2;
    }
    if (!options.overwrite && rt::FileSystem::exists(options.output)) {
        std::fprintf(stderr, "plexa: %s: exists (use --overwrite)\n", options.output.c_str());
        return 4;
    }
    const auto path = entry->getThumbnailPath();
    std::shared_ptr<KWBitmap> picture;
    if (path && entry->isLeaf() && !entry->isSequence()) {
        try {
            picture = KWLoadBitmap(KWURL(KWString(*path)));
        } catch (const std::exception&) {
            picture = nullptr;
        }
    }
    if (!picture) {
        std::fprintf(stderr, "plexa: library: '%s' has no picture to show\n", options.operands[0].c_str());
        return 3;
    }
    // The thumbnail: the picture fitted to the library's thumbnail box.
    const auto [boxWidth, boxHeight] = QVLibThumbnail::boxSize(static_cast<std::uint32_t>(picture->getWidth()),
                                                               static_cast<std::uint32_t>(picture->getHeight()));
    if (auto thumbnail = QVLibThumbnail::scaled(*picture, boxWidth, boxHeight))
        picture = thumbnail;
    std::string why;
    try {
        const std::vector<unsigned char> png = KWImageIO::encodePNG(*picture);
        const auto written = rt::FileSystem::writeFileAtomically(
            options.output, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
        why = written.reason;
    } catch (const std::exception& error) {
        why = error.what();
    }
    if (!why.empty()) {
        std::fprintf(stderr, "plexa: %s: %s\n", options.output.c_str(), why.c_str());
        return 4;
    }
    if (options.json)
        std::printf("{\"output\": %s, \"width\": %d, \"height\": %d}\n", jsonText(options.output).c_str(),
                    picture->getWidth(), picture->getHeight());
    else
        std::printf("%s\n", options.output.c_str());
    return 0;
}

} // namespace

void libraryUsage()
{
    std::printf(
        "Usage: plexa library categories [--json]\n"
        "       plexa library list [CATEGORY|PATH] [--all] [--sort name|date|size|duration] [--descending] [--json]\n"
        "       plexa library search TEXT [--category C] [--theme T] [--json]\n"
        "       plexa library info PATH [--json]\n"
        "       plexa library thumbnail PATH -o PNG [--overwrite] [--json]\n"
        "\n"
        "Builds the library's tree (the library folders of the user, the machine and\n"
        "the application, and the built-in content) and lists, searches or describes\n"
        "it. PATH is a path of shown names from the library's top (\"Content/Stills\").\n"
        "\n"
        "Options:\n"
        "  --library-root DIR  the user's library folder (default: the data home's)\n"
        "  --all               every item below the folder, flattened\n"
        "  --json              one JSON object\n");
}

int libraryCommand(int argc, char** argv)
{
    if (argc < 1) {
        libraryUsage();
        return 2;
    }
    const std::string verb = argv[0];
    if (verb == "--help" || verb == "-h") {
        libraryUsage();
        return 0;
    }
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        bool ok = true;
        if (arg == "--json")
            options.json = true;
        else if (arg == "--all")
            options.all = true;
        else if (arg == "--descending")
            options.descending = true;
        else if (arg == "--overwrite")
            options.overwrite = true;
        else if (arg == "--sort")
            ok = value(options.sort);
        else if (arg == "--category")
            ok = value(options.category);
        else if (arg == "--theme")
            ok = value(options.theme);
        else if (arg == "-o")
            ok = value(options.output);
        else if (arg == "--library-root")
            ok = value(options.root);
        else if (arg == "--help" || arg == "-h") {
            libraryUsage();
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "plexa: library: unknown option '%s'\n", arg.c_str());
            libraryUsage();
            return 2;
        } else
            options.operands.push_back(arg);
        if (!ok) {
            std::fprintf(stderr, "plexa: library: %s needs a value\n", arg.c_str());
            return 2;
        }
    }
    if (verb != "categories" && verb != "list" && verb != "search" && verb != "info" && verb != "thumbnail") {
        std::fprintf(stderr, "plexa: library: unknown command '%s'\n", verb.c_str());
        libraryUsage();
        return 2;
    }

    HeadlessSession session(HeadlessSession::Application::headless);
    if (!options.root.empty()) {
        const std::string resolved = rt::FileSystem::resolvePath(options.root);
        if (resolved.empty() || !rt::FileSystem::isDirectory(resolved)) {
            std::fprintf(stderr, "plexa: %s: no such folder\n", options.root.c_str());
            return 2;
        }
        QVLibraryEntry::kUserRootPath = resolved + "/";
    }
    int result = 2;
    {
        QVLibraryModule module;
        module.buildTree();
        if (verb == "categories")
            result = runCategories(module, options);
        else if (verb == "list")
            result = runList(module, options);
        else if (verb == "search")
            result = runSearch(module, options);
        else if (verb == "info")
            result = runInfo(module, options);
        else
            result = runThumbnail(module, options);
    }
    cleanupLibrary();
    return result;
}

} // namespace plexa
