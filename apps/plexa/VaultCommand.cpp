// plexa vault [list [PROJECT] | restore COPY OUT]: the autosave vault's
// projects and copies, and a copy restored to a file of its own.

#include "CommandOptions.h"
#include "Commands.h"
#include "ErrorText.h"
#include "OutputFolder.h"
#include "HeadlessSession.h"

#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Document/QVAutosaveVault.h>
#include <Talvex/Document/QVDocument.h>

#include <paramlink/QVFactories.h>

#include <runtime/FileSystem.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <kernwell/KWURL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace plexa {

namespace {

// Lists the projects and copies of the autosave vault, and writes one copy out as a separate
// project. vaultCommand() checks the action and its operand count, asks for the vault's path once
// and hands it to listProjects(), listCopies() or restoreCopy(), whose return value is the exit
// code. The listings read names and dates from the vault's folders without opening a project.
// Restoring does open the copy, but only to test it: what gets written are the bytes read from the
// copy, not a project saved again.
std::string nameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // "/v/Film" gives "Film", a path without a slash is returned whole, and one that ends in a
    // slash gives an empty name, which projectFolderName() turns down.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string secondsJSON(double seconds)
{
    char text[64];
    // Rounds to whole seconds. With no decimals there is no decimal separator, so the locale
    // cannot spoil the JSON number.
    std::snprintf(text, sizeof text, "%.0f", seconds);
    return text;
}

/// The vault folder of PROJECT: a project's folder name in the vault, or the
/// path of a project file (its name without extension names the folder).
/// Empty when PROJECT names nothing that could be a folder of the vault.
std::string projectFolderName(const std::string& project)
{
    std::string name = project;
    const bool isPath = project.find('/') != std::string::npos;
    // Only a path loses its extension: "/work/Film.v2.plxn" becomes "Film.v2", while a bare
    // "Film.v2" is taken as the folder's name as it stands. "./Film.plxn" is a path too, but
    // "Film.plxn" alone is not.
    if (isPath) {
        name = nameOf(project);
        // Only the last dot counts, and a dot in first place is kept, so ".draft" does not shrink
        // to nothing.
        if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
            name = name.substr(0, dot);
    }
    // "." and ".." would lead to the vault itself or to its parent instead of a project folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return std::string();
    return name;
}

int listProjects(const std::string& vault, bool json)
{
    QVAutosaveEntries folders = QVAutosaveVault::getDateOrderedContentsOf(vault, true);
    std::reverse(folders.begin(), folders.end()); // most recently changed first
    if (json) {
        std::printf("{\"vault\": %s, \"projects\": [", jsonText(vault).c_str());
        for (std::size_t i = 0; i < folders.size(); ++i) {
            const QVAutosaveEntries copies = QVAutosaveVault::getDatedContentsOf(folders[i].path, false);
            std::printf("%s\n  {\"name\": %s, \"path\": %s, \"copies\": %zu, \"modified\": %s, \"newestCopy\": %s}",
                        i ? "," : "", jsonText(nameOf(folders[i].path)).c_str(), jsonText(folders[i].path).c_str(),
                        copies.size(), secondsJSON(folders[i].date).c_str(),
                        copies.empty() ? "null" : secondsJSON(copies.back().date).c_str());
        }
        std::printf("%s]}\n", folders.empty() ? "" : "\n");
        return 0;
    }
    std::printf("vault: %s\n", vault.c_str());
    for (const QVAutosaveEntry& folder : folders) {
        const QVAutosaveEntries copies = QVAutosaveVault::getDatedContentsOf(folder.path, false);
        // Both endings are three characters wide, "y" being padded with two blanks, so the next
        // column lines up for one copy and for several.
        std::printf("%-32s %4zu cop%s  newest %s\n", nameOf(folder.path).c_str(), copies.size(),
                    copies.size() == 1 ? "y  " : "ies",
                    copies.empty() ? "-" : QVAutosaveVault::dateText(copies.back().date).c_str());
    }
    return 0;
}

int listCopies(const std::string& vault, const std::string& project, bool json)
{
    const std::string name = projectFolderName(project);
    const std::string folder = rt::FileSystem::join(vault, name);
    struct stat info;
    // The name is tested first because an empty one marks a rejected argument, and joining it to
    // the vault would not name a project. lstat() does not follow links, so a symbolic link in
    // place of a project folder is refused as well.
    if (name.empty() || ::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "plexa: %s: no such project in the vault %s\n", project.c_str(), vault.c_str());
        return 3;
    }
    QVAutosaveEntries copies = QVAutosaveVault::getDatedContentsOf(folder, false);
    std::reverse(copies.begin(), copies.end()); // newest first
    if (json) {
        std::printf("{\"vault\": %s, \"project\": %s, \"path\": %s, \"copies\": [", jsonText(vault).c_str(),
                    jsonText(name).c_str(), jsonText(folder).c_str());
        for (std::size_t i = 0; i < copies.size(); ++i)
            std::printf("%s\n  {\"name\": %s, \"path\": %s, \"date\": %s, \"dateText\": %s}", i ? "," : "",
                        jsonText(nameOf(copies[i].path)).c_str(), jsonText(copies[i].path).c_str(),
                        secondsJSON(copies[i].date).c_str(),
                        jsonText(QVAutosaveVault::dateText(copies[i].date)).c_str());
        std::printf("%s]}\n", copies.empty() ? "" : "\n");
        return 0;
    }
    for (const QVAutosaveEntry& copy : copies)
        std::printf("%s  %s\n", QVAutosaveVault::dateText(copy.date).c_str(), copy.path.c_str());
    return 0;
}

// Finds the copy, refuses an unsuitable output, reads the bytes, proves that the copy opens as a
// project and only then writes. This order leaves the output alone on each failure before the
// write. Returns 0 when done, 3 for trouble with the copy and 4 for trouble with the output.
int restoreCopy(const std::string& vault, const std::string& copy, const std::string& out, bool overwrite, bool json)
{
    // A copy named relative to the vault ("Project/Project_2026-01-02_0304.plxn")
    // must stay inside it.
    std::string path = copy;
    struct stat info;
    if (copy.empty() || copy[0] != '/') {
        // A relative name is tried from the current directory first and looked up in the vault
        // only if nothing is there.
        if (::stat(copy.c_str(), &info) != 0) {
            // Both paths are resolved before they are compared, so the containment test works on
            // resolved forms. If it fails, the path stays as typed and the check below reports
            // that there is no such copy.
            const std::string inVault = rt::FileSystem::resolvePath(rt::FileSystem::join(vault, copy));
            const std::string root = rt::FileSystem::resolvePath(vault);
            if (!inVault.empty() && !root.empty() && rt::FileSystem::isInside(root, inVault))
                path = inVault;
        }
    }
    // This call also fills in the device and inode numbers of the path finally chosen, which the
    // comparison with the output relies on.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fprintf(stderr, "plexa: %s: no such copy\n", copy.c_str());
        return 3;
    }
    struct stat outInfo;
    if (::stat(out.c_str(), &outInfo) == 0) {
        // Equal device and inode numbers mean the same file under whatever spelling or link. This
        // is tested before the overwrite flag, so --overwrite cannot turn the copy into its own
        // output.
        if (outInfo.st_dev == info.st_dev && outInfo.st_ino == info.st_ino) {
            std::fprintf(stderr, "plexa: %s: the output is the copy itself; write to another file\n", out.c_str());
            return 4;
        }
        if (!overwrite) {
            std::fprintf(stderr, "plexa: %s: exists (use --overwrite to replace it)\n", out.c_str());
            return 4;
        }
    }

    std::string bytes;
    // The limit is 2147483648 bytes. The cast is needed because shifting a plain int that far does
    // not fit its range.
    if (const rt::FileSystem::Result read = rt::FileSystem::readFile(path, bytes, std::size_t(1) << 31); !read) {
        std::fprintf(stderr, "plexa: %s: %s\n", path.c_str(), errorText(read.reason, path).c_str());
        return 3;
    }
    // The copy must read as a project before it stands in for one.
    {
        // The inner block ends the life of the document and then of the session before the output
        // is touched.
        HeadlessSession session(HeadlessSession::Application::headless);
        QVDocument document(false);
        document.setLocalizesContent(false);
        const bool opened = document.open(KWURL(KWString(path)));
        session.endInteraction();
        if (!opened) {
            reportReadError(path.c_str(), document);
            return 3;
        }
    }
    // Left until the copy has proved readable, so that a bad copy causes no preparation at the
    // destination.
    if (!OutputFolder::prepareFor(out))
        return 4;
    if (const rt::FileSystem::Result written = rt::FileSystem::writeFileAtomically(out, bytes); !written) {
        std::fprintf(stderr, "plexa: %s: %s\n", out.c_str(), errorText(written.reason, out).c_str());
        return 4;
    }
    double date = 0;
    // The date comes from the copy's name, not from the file system. A name that holds none still
    // restores, and the JSON then has null for the date.
    const bool dated = QVAutosaveVault::dateOfName(nameOf(path), date);
    if (json)
        std::printf("{\"copy\": %s, \"output\": %s, \"date\": %s, \"bytes\": %zu}\n", jsonText(path).c_str(),
                    jsonText(out).c_str(), dated ? secondsJSON(date).c_str() : "null", bytes.size());
    else
        std::printf("restored %s to %s\n", path.c_str(), out.c_str());
    return 0;
}

} // namespace

namespace {

struct VaultArguments {
    bool json = false, overwrite = false;
    // The first operand is the action itself; a project, or the copy and the output, follow it.
    std::vector<std::string> operands;
};

CommandOptions vaultOptions(VaultArguments& a)
{
    return CommandOptions("vault", {"[--json] [list [PROJECT]]", "[--json] [--overwrite] restore COPY OUT"},
                          "The autosave vault keeps dated copies of open projects: the folder\n"
                          "\"Autosave Vault\" in the folder the autosave-vault preference names (by\n"
                          "default \"Plexa Projects\" in the videos folder), one folder per project.\n"
                          "\n"
                          "  list            the projects in the vault, most recently changed first\n"
                          "  list PROJECT    the copies of PROJECT (its folder name, or the path of\n"
                          "                  the project file), newest first\n"
                          "  restore COPY OUT  writes the copy (a path, or one relative to the vault)\n"
                          "                  to OUT once it reads as a project; OUT is replaced only\n"
                          "                  with --overwrite. The vault is never changed.",
                          "Exit status: 0 done, 2 usage error, 3 no such project or copy, or the copy\n"
                          "is unreadable, 4 OUT exists or the write failed (nothing changed).")
        .flag("--overwrite", "replace OUT when restoring", a.overwrite)
        .flag("--json", "one JSON object on standard output", a.json)
        .operands("ACTION", a.operands);
}

} // namespace

void vaultUsage()
{
    // Nothing is parsed here; the struct only gives the options something to bind to while the
    // help is printed.
    VaultArguments a;
    vaultOptions(a).printUsage();
}

int vaultCommand(int argc, char** argv)
{
    VaultArguments a;
    if (const int status = vaultOptions(a).parse(argc, argv); status >= 0)
        return status;
    const bool json = a.json, overwrite = a.overwrite;
    const std::vector<std::string>& operands = a.operands;
    // No operands at all means "list", so a bare "plexa vault" shows the projects.
    const std::string action = operands.empty() ? "list" : operands[0];
    const bool listing = action == "list" && operands.size() <= 2;
    const bool restoring = action == "restore" && operands.size() == 3;
    // --overwrite has no meaning for a listing and is refused there instead of being ignored.
    if ((!listing && !restoring) || (listing && overwrite)) {
        // Only an unknown action gets a line of its own. A known one with the wrong number of
        // operands, such as "restore COPY", gets just the usage text.
        if (!operands.empty() && action != "list" && action != "restore")
            std::fprintf(stderr, "plexa: vault: unknown action '%s'\n", action.c_str());
        vaultUsage();
        return 2;
    }

    // The user's own preferences say where the vault is.
    const std::string vault = QVAutosaveVault::vaultPath();
    if (restoring)
        return restoreCopy(vault, operands[1], operands[2], overwrite, json);
    // Restoring has already returned, so two operands can only be "list PROJECT".
    if (operands.size() == 2)
        return listCopies(vault, operands[1], json);
    return listProjects(vault, json);
}

} // namespace plexa
