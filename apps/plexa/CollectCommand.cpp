// plexa collect IN DIR: saves a project with its media collected beside it,
// in DIR/<name>/<name>.<ext> and DIR/<name>/Media/.

#include "CommandOptions.h"
#include "Commands.h"
#include "ErrorText.h"
#include "HeadlessSession.h"
#include "OutputFolder.h"
#include "RenderOutput.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Document/QVCopyFootage.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Document/QVSaveManager.h>

#include <paramlink/QVFactories.h>

#include <runtime/FileSystem.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>
#include <runtime/MainLoop.h>
#include <runtime/PollLoop.h>

#include <kernwell/KWURL.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace plexa {

namespace {

std::string lastComponent(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string stem(const std::string& name)
{
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

/// The names in folder (none when it cannot be read).
std::set<std::string> namesIn(const std::string& folder)
{
    const std::vector<std::string> names = rt::FileSystem::listFolder(folder);
    return std::set<std::string>(names.begin(), names.end());
}

/// What one run made on disk, so that a failing run can take it back and
/// leave DIR as it found it.
class CollectUndo {
public:
    CollectUndo(std::string dir, std::string folder, std::string media)
        : _dir(std::move(dir)), _folder(std::move(folder)), _media(std::move(media))
    {
    }

    /// Makes the project folder and its media folder as needed, noting which
    /// it made and what the media folder held before. False (with why) when
    /// one cannot be made.
    bool prepare(std::string& why)
    {
        for (const auto& [path, made] : {std::pair{&_folder, &_madeFolder}, std::pair{&_media, &_madeMedia}}) {
            if (::mkdir(path->c_str(), 0777) == 0) {
                *made = true;
            } else if (errno != EEXIST || !rt::FileSystem::isDirectory(*path)) {
                why = *path + ": " + std::strerror(errno);
                return false;
            }
        }
        _mediaBefore = namesIn(_media);
        return true;
    }

    /// Deletes what this run made: the entries of the media folder that were
    /// not there before, then the folders it made. Deletion stays inside
    /// the folders concerned and never follows a link.
    void rollBack()
    {
        if (_madeFolder) {
            report(rt::FileSystem::removeConfined(_dir, _folder));
            return;
        }
        if (_madeMedia) {
            report(rt::FileSystem::removeConfined(_folder, _media));
            return;
        }
        for (const std::string& name : namesIn(_media))
            if (!_mediaBefore.count(name))
                report(rt::FileSystem::removeConfined(_media, name));
    }

private:
    static void report(const rt::FileSystem::Result& result)
    {
        if (!result)
            std::fprintf(stderr, "plexa: collect: could not remove what this run copied: %s\n", result.reason.c_str());
    }

    std::string _dir, _folder, _media;
    bool _madeFolder = false, _madeMedia = false;
    std::set<std::string> _mediaBefore;
};

/// Why a collect into dir must not write through folder (DIR/NAME or its
/// Media folder): a symbolic link whose folder is not inside dir would take
/// the copies elsewhere. Empty when folder is no link, or one that stays
/// inside dir.
std::string linkOutOf(const std::string& dir, const std::string& folder)
{
    struct stat info{};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return {};
    const std::string inside = rt::FileSystem::resolvePath(dir);
    const std::string target = rt::FileSystem::resolvePath(folder);
    if (!inside.empty() && !target.empty() && target != inside && rt::FileSystem::isInside(inside, target))
        return {};
    return folder + ": a symbolic link to " + (target.empty() ? std::string("nothing that exists") : target) +
           ", out of " + dir + "; collect into another folder";
}

/// The files a stopped or killed collect was copying into media: hidden
/// ".NAME.XXXXXX" temporaries that no living run holds. Removed, each named
/// on standard error.
void removeStaleCopies(const std::string& media)
{
    std::vector<std::string> names;
    for (const std::string& entry : rt::FileSystem::listFolder(media)) {
        constexpr std::size_t kRandom = 6;
        if (entry.size() > 2 + kRandom + 1 && entry[0] == '.' && entry[entry.size() - kRandom - 1] == '.')
            names.push_back(rt::FileSystem::join(media, entry.substr(1, entry.size() - kRandom - 2)));
    }
    if (!names.empty())
        RenderOutput::removeStaleTemporaries(names, true);
}

std::string sizeText(std::uint64_t bytes)
{
    return QVCopyFootage::fileSizeStringFromNumBytes(bytes);
}

} // namespace

namespace {

struct CollectArguments {
    bool json = false, quiet = false, forceProgress = false, skipUnused = false;
    const char* in = nullptr;
    const char* dir = nullptr;
};

CommandOptions collectOptions(CollectArguments& a)
{
    return CommandOptions("collect", {"[--json] [--quiet] [--progress] [--skip-unused] IN DIR"},
                          "Saves the project IN with its media collected: the project goes to\n"
                          "DIR/NAME/NAME.EXT (NAME and EXT those of IN) and every media file it uses\n"
                          "is copied into DIR/NAME/Media, the project pointing at the copies. IN and\n"
                          "its media are never changed. DIR must exist; DIR/NAME may, but not the\n"
                          "project file in it. --skip-unused leaves out media that nothing in the\n"
                          "project uses (and drops them from the saved project). A progress line\n"
                          "goes to standard error when it is a terminal (--progress: always;\n"
                          "--quiet: never).",
                          "Exit status: 0 collected, 1 collected with problems listed, 2 usage\n"
                          "error, 3 IN unreadable or refused, 4 refused, or a copy or the write\n"
                          "failed: what this run copied is removed again, so nothing changed.")
        .flag("--json", "one JSON object on standard output", a.json)
        .flag("--quiet", "no progress line", a.quiet)
        .flag("--progress", "a progress line on standard error even when it is no terminal", a.forceProgress)
        .flag("--skip-unused", "leave out media that nothing in the project uses", a.skipUnused)
        .operand("IN", a.in)
        .operand("DIR", a.dir);
}

/// The copy's failure on standard error: the file that could not be copied,
/// else why the media were not collected.
void reportCollectFailure(const QVSaveManager& manager, const std::string& in)
{
    const auto& error = manager.lastCollectError();
    if (error && !error->sourcePath().empty())
        std::fprintf(stderr, "plexa: %s: cannot be copied to %s: %s\n", error->sourcePath().c_str(),
                     error->destinationPath().c_str(), error->description.c_str());
    else
        std::fprintf(stderr, "plexa: %s: the media could not be collected: %s\n", in.c_str(),
                     error ? error->description.c_str() : "the copy was cancelled");
}

/// What a collect wrote and what it could not.
struct CollectReport {
    const std::string& project;
    const std::string& folder;
    const std::string& media;
    QVCopyFootageMap& copied; // the counts read it through non-const calls
    const std::vector<std::pair<std::string, std::string>>& refused;
    const std::vector<std::string>& problems;
};

/// The report as one JSON object on standard output.
void printCollectJSON(const CollectReport& report)
{
    const std::string& project = report.project;
    const std::string& folder = report.folder;
    const std::string& media = report.media;
    QVCopyFootageMap& copied = report.copied;
    const std::vector<std::pair<std::string, std::string>>& refused = report.refused;
    const std::vector<std::string>& problems = report.problems;
    const std::uint64_t files = QVCopyFootageInfo::fileCount(copied);
    const std::uint64_t bytes = QVCopyFootageInfo::totalSizeInBytes(copied, false);
    std::printf("{\n  \"project\": %s,\n  \"folder\": %s,\n  \"mediaFolder\": %s,\n", jsonText(project).c_str(),
                jsonText(folder).c_str(), jsonText(media).c_str());
    std::printf("  \"fileCount\": %llu,\n  \"bytes\": %llu,\n  \"files\": [", (unsigned long long)files,
                (unsigned long long)bytes);
    bool first = true;
    for (const auto& [source, record] : copied) {
        std::printf("%s\n    {\"source\": %s, \"destination\": %s, \"bytes\": %llu}", first ? "" : ",",
                    jsonText(record.sourcePath()).c_str(), jsonText(record.destinationPath()).c_str(),
                    (unsigned long long)record.sizeInBytes());
        first = false;
    }
    std::printf("%s],\n  \"refused\": [", first ? "" : "\n  ");
    first = true;
    for (const auto& [source, reason] : refused) {
        std::printf("%s\n    {\"source\": %s, \"reason\": %s}", first ? "" : ",", jsonText(source).c_str(),
                    jsonText(reason).c_str());
        first = false;
    }
    std::printf("%s],\n  \"problems\": [", first ? "" : "\n  ");
    first = true;
    for (const std::string& problem : problems) {
        std::printf("%s\n    %s", first ? "" : ",", jsonText(problem).c_str());
        first = false;
    }
    std::printf("%s]\n}\n", first ? "" : "\n  ");
}

/// The report as lines on standard output.
void printCollectText(const CollectReport& report)
{
    const std::string& project = report.project;
    const std::string& media = report.media;
    QVCopyFootageMap& copied = report.copied;
    const std::vector<std::string>& problems = report.problems;
    const std::uint64_t files = QVCopyFootageInfo::fileCount(copied);
    const std::uint64_t bytes = QVCopyFootageInfo::totalSizeInBytes(copied, false);
    std::printf("Project:  %s\n", project.c_str());
    std::printf("Media:    %s (%llu files, %s)\n", media.c_str(), (unsigned long long)files,
                sizeText(bytes).c_str());
    for (const auto& [source, record] : copied)
        std::printf("  %s -> %s\n", record.sourcePath().c_str(), lastComponent(record.destinationPath()).c_str());
    if (!problems.empty()) {
        std::printf("Problems:\n");
        for (const std::string& problem : problems)
            std::printf("  %s\n", problem.c_str());
    }
}

} // namespace

void collectUsage()
{
    CollectArguments a;
    collectOptions(a).printUsage();
}

int collectCommand(int argc, char** argv)
{
    CollectArguments a;
    if (const int status = collectOptions(a).parse(argc, argv); status >= 0)
        return status;
    const bool json = a.json, quiet = a.quiet, forceProgress = a.forceProgress, skipUnused = a.skipUnused;
    const char* operands[2] = {a.in, a.dir};
    const std::string in = absolutePath(operands[0]);
    const std::string dir = absolutePath(operands[1]);
    const bool progress = !quiet && (forceProgress || ::isatty(STDERR_FILENO));

    if (rt::FileSystem::exists(dir) && !rt::FileSystem::isDirectory(dir)) {
        std::fprintf(stderr, "plexa: %s: not a folder\n", dir.c_str());
        return 4;
    }
    const std::string fileName = lastComponent(in);
    const std::string folder = rt::FileSystem::join(dir, stem(fileName));
    const std::string media = rt::FileSystem::join(folder, QVSaveManager::kMediaFolderName);
    const std::string project = rt::FileSystem::join(folder, fileName);
    struct stat info{};
    if (::lstat(project.c_str(), &info) == 0) {
        std::fprintf(stderr, "plexa: %s: exists; collect into another folder\n", project.c_str());
        return 4;
    }
    for (const std::string& target : {folder, media})
        if (const std::string why = linkOutOf(dir, target); !why.empty()) {
            std::fprintf(stderr, "plexa: %s\n", why.c_str());
            return 4;
        }

    HeadlessSession session(HeadlessSession::Application::headless);
    rt::PollLoop loop;
    rt::MainLoop::install(&loop);
    struct Restore {
        ~Restore()
        {
            rt::MainLoop::install(nullptr);
        }
    } restore;

    QVObjCDocument document;
    QVDocument* core = document.getDocument();
    core->setLocalizesContent(false);
    if (!core->open(KWURL(KWString(in)))) {
        reportReadError(in.c_str(), *core);
        return 3;
    }
    std::vector<std::string> problems;
    for (const QVLoadProblem& problem : core->getLoadReport())
        problems.push_back(problem.text.toUTF8());

    if (!OutputFolder::prepare(dir))
        return 4;
    CollectUndo undo(dir, folder, media);
    std::string why;
    if (!undo.prepare(why)) {
        std::fprintf(stderr, "plexa: %s\n", why.c_str());
        return 4;
    }
    // What a stopped run was copying goes; the copies it finished stay and
    // are reused.
    removeStaleCopies(media);

    QVCopyFootage& copier = QVCopyFootage::sharedInstance();
    if (progress)
        copier.setDisplayHandler([](const QVCopyFootage::Display& display) {
            std::fprintf(stderr, "\r%s  %3.0f%%\033[K", display.remainingText.c_str(), display.percent);
            std::fflush(stderr);
        });
    QVSaveManager& manager = QVSaveManager::sharedInstance();
    manager.setDoc(&document);
    manager.setSaveMethod(kQVCollectIntoFolder);
    manager.setIncludeUnused(!skipUnused);
    // What is missing cannot be copied; the rest is collected and the gaps
    // are listed.
    manager.setSkipsMissingMedia(true);
    // Only files that open as media are copied: a project naming a key or a
    // password file as its footage must not carry it into the folder one
    // sends along.
    manager.setRefusesNonMedia(true);
    const int status = manager.collectMediaToDirectory(folder);
    manager.setSkipsMissingMedia(false);
    manager.setRefusesNonMedia(false);
    for (const std::string& source : manager.skippedMissingSources())
        problems.push_back("media missing, not collected: " + source);
    std::vector<std::pair<std::string, std::string>> refused = manager.refusedSources();
    for (const auto& [source, reason] : refused)
        problems.push_back("media refused, not collected: " + source + ": " + reason);
    if (progress) {
        copier.setDisplayHandler({});
        std::fprintf(stderr, "\n");
    }
    if (status != kQVCopyFootageFinished) {
        reportCollectFailure(manager, in);
        undo.rollBack();
        manager.forgetDocument(&document);
        return 4;
    }
    QVCopyFootageMap copied = manager.footageList() ? *manager.footageList() : QVCopyFootageMap{};
    manager.forgetDocument(&document);

    // What a killed run left beside the project file.
    RenderOutput::removeStaleTemporaries({OutputFolder::absolute(project)}, true);
    try {
        const KWURL saved{KWString(OutputFolder::absolute(project))};
        core->save(saved, saved);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "plexa: %s: %s\n", project.c_str(), errorText(error, project).c_str());
        undo.rollBack();
        return 4;
    }

    const CollectReport report{project, folder, media, copied, refused, problems};
    if (json)
        printCollectJSON(report);
    else
        printCollectText(report);
    return problems.empty() ? 0 : 1;
}

} // namespace plexa
