#pragma once

#include <Talvex/TalvexExport.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

/// One entry of the autosave vault: a dated copy of a project, or a project
/// folder, with the date it is ordered by (seconds since 1970). Entries order
/// by date, then by path.
struct QV_EXPORT QVAutosaveEntry {
    double date = 0;
    std::string path;

    friend bool operator==(const QVAutosaveEntry& a, const QVAutosaveEntry& b)
    {
        return a.date == b.date && a.path == b.path;
    }
    friend bool operator<(const QVAutosaveEntry& a, const QVAutosaveEntry& b)
    {
        return a.date < b.date || (a.date == b.date && a.path < b.path);
    }
};

using QVAutosaveEntries = std::vector<QVAutosaveEntry>;

/// The autosave vault on disk: the folder "Autosave Vault" inside the folder
/// the autosave-vault preference names, one folder per project named by the
/// project's base name, and in it dated copies named
/// "<base>_<YYYY-MM-DD_HHMM>.<extension>" (local time, minutes).
///
/// Only what autosave itself made is ever deleted here: dated copies (regular
/// files) and project folders (real folders directly in the vault), and only
/// through confined deletion inside the vault, so that a link is removed as a
/// link and a file the user put into the vault survives pruning.
///
/// Copies are written with an atomic writer that leaves a hidden temporary
/// ".<copy name>.XXXXXX" beside the copy until it renames it into place;
/// listings skip hidden names, so an interrupted write is never listed, and
/// sweepTemporaries removes what such a write left.
///
/// Settings are read from the preference store on every call. Main thread.
class QV_EXPORT QVAutosaveVault {
public:
    /// The extension every autosave copy gets, whatever the document type.
    static constexpr const char* kCopyExtension = "plxn";
    /// The vault's folder name inside the vault path.
    static constexpr const char* kVaultFolderName = "Autosave Vault";

    // ---- settings ----
    static bool isAutosaveOn();
    /// Minutes between copies (at least 1).
    static int intervalMinutes();
    static unsigned copiesPerProject();
    static unsigned maxProjects();
    /// The vault: the preference's folder (or its default) joined with "Autosave Vault".
    static std::string vaultPath();

    // ---- the calendar clock ----
    /// Seconds since 1970 by the wall clock, or by the clock installed here.
    static double now();
    /// Replaces the clock (tests drive it from a manual loop); empty restores
    /// the wall clock.
    static void setClock(std::function<double()> clock);

    // ---- names ----
    /// The date as "%Y-%m-%d_%H%M" in local time (15 characters).
    static std::string dateText(double date);
    /// Reads a date written by dateText; false unless `text` is exactly such a date.
    static bool parseDate(const std::string& text, double& date);
    /// "<base>_<date>" plus ".<extension>" when the extension is not empty.
    static std::string buildName(const std::string& base, const std::string& extension, double date);
    /// The display name when the vault holds nothing of that name, else the
    /// first free "<name>_1", "<name>_2", ...
    static std::string createUniqueUntitledName(const std::string& displayName);
    /// The date a copy's name carries (the last 15 characters of the name
    /// without its extension, which must be longer than that); false when the
    /// name carries none.
    static bool dateOfName(const std::string& fileName, double& date);

    // ---- listings (sorted ascending, oldest first) ----
    /// The folder's entries that carry a date in their names, dated by it.
    /// Hidden names are skipped; with directoriesOnly, so is every entry that
    /// is not a folder (links are not followed).
    static QVAutosaveEntries getDatedContentsOf(const std::string& folder, bool directoriesOnly);
    /// The folder's entries (hidden ones skipped) dated by modification time.
    static QVAutosaveEntries getDateOrderedContentsOf(const std::string& folder, bool directoriesOnly);

    // ---- pruning ----
    /// Deletes entries from the front (oldest) until at most `limit` remain;
    /// each is dropped from `entries`, and deleted when autosave made it.
    static void deleteMoreThan(unsigned limit, QVAutosaveEntries& entries);
    static void deleteMoreThan(unsigned limit, const std::string& folder, bool directoriesOnly);
    /// At most maxProjects project folders, the least recently modified
    /// deleted first; `keep` (the folder being written) is never deleted.
    static void checkMaxProjects(const std::string& keep = std::string());
    /// At most copiesPerProject copies in `projectFolder`, oldest first deleted.
    static void checkMaxCopies(const std::string& projectFolder);
    /// Both limits over the whole vault: project folders dated by their
    /// modification time, then the copies of each folder that remains.
    static void checkMax();

    /// Deletes what autosave made at `path`: a dated copy (a regular file), or
    /// a project folder's dated copies and temporaries and then the folder
    /// once it is empty. Anything else is kept. Answers whether `path` is gone.
    static bool removeEntry(const std::string& path);
    /// Deletes the temporaries interrupted writes left in `projectFolder`.
    /// Answers how many were deleted.
    static int sweepTemporaries(const std::string& projectFolder);
    /// True when `fileName` is a temporary of the atomic writer for a dated copy.
    static bool isCopyTemporary(const std::string& fileName);

    /// Moves the dated copies of `sourceFolder` into `targetFolder`, renamed
    /// to `newBase` with each copy's own date and extension: a rename, else a
    /// copy that is read back and compared before the source is deleted. A
    /// name already taken in the target is not overwritten. The source folder
    /// is removed only when nothing is left in it. Answers whether every copy
    /// moved.
    static bool moveCopies(const std::string& sourceFolder, const std::string& targetFolder,
                           const std::string& newBase);

    /// The title a copy is offered under for restoring: its time with
    /// "today", "yesterday" or "N days ago" (up to a week) in the user's
    /// words, else its date and time.
    static std::string copyTitle(double date, double now);

    /// Asks the user (through the installed interaction) to pick one of
    /// `history`'s copies to restore `projectName` from, offered newest first
    /// under copyTitle; the chosen copy's path, or none when cancelled.
    static std::optional<std::string> pickRestoreCopy(const QVAutosaveEntries& history,
                                                      const std::string& projectName);
    /// The interface's chooser, asked first by pickRestoreCopy: its answer
    /// when it shows one (a window is open), else nothing and the choice
    /// above is asked. Null: none.
    using RestorePicker = std::function<std::optional<std::optional<std::string>>(const QVAutosaveEntries& history,
                                                                                   const std::string& projectName)>;
    static void setRestorePicker(RestorePicker picker);

    /// Adds `entry` to a history, replacing a pair with the same path (two
    /// copies in one minute share a name: the later write replaced the file).
    static void addToHistory(QVAutosaveEntries& history, const QVAutosaveEntry& entry);
};
