/*
 * Keeps dated project copies in one folder per project inside a vault folder, and prunes folders
 * and copies to the limits set in the preferences. The date in a copy's name, exact to the minute,
 * decides whether a file counts as a copy, so naming, parsing, listing and deleting must agree on
 * its form. Listings are sorted: pruning takes entries from the front, and the restore choice
 * reads them from the back. Copies are deleted through a helper confined to the vault, and folders
 * through rmdir, which refuses one that still holds something. The clock and the restore picker
 * are shared by the whole process and can be replaced.
 */
#include <Talvex/Document/QVAutosaveVault.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>

#include <runtime/FileSystem.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <kernwell/KWString.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Ten characters of date, an underscore and four digits of time. parseDate demands exactly this
// length, and dateOfName cuts this many characters off the end of the stem.
constexpr std::size_t kDateLength = 15; // "YYYY-MM-DD_HHMM"

std::mutex& clockMutex()
{
    static std::mutex mutex;
    return mutex;
}

// An empty function means the system clock. Hold clockMutex while using the reference.
std::function<double()>& installedClock()
{
    static std::function<double()> clock;
    return clock;
}

// lstat does not follow a symbolic link, so a link is judged as a link: it is neither a regular
// file nor a real folder to the two tests below.
bool lstatOf(const std::string& path, struct stat& info)
{
    return ::lstat(path.c_str(), &info) == 0;
}

bool isRegularFile(const std::string& path)
{
    struct stat info;
    return lstatOf(path, info) && S_ISREG(info.st_mode);
}

bool isRealFolder(const std::string& path)
{
    struct stat info;
    return lstatOf(path, info) && S_ISDIR(info.st_mode);
}

/// The names in `folder` that do not begin with "." (which also skips "." and "..").
std::vector<std::string> visibleNames(const std::string& folder)
{
    std::vector<std::string> names = rt::FileSystem::listFolder(folder);
    // This also hides the temporaries of copyVerified, whose names begin with a dot, so a
    // half-written copy is never listed or counted as a copy.
    names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& name) { return name[0] == '.'; }),
                names.end());
    return names;
}

// Dot names are included because the temporaries to be swept have them.
std::vector<std::string> allNames(const std::string& folder)
{
    return rt::FileSystem::listFolder(folder);
}

std::string stem(const std::string& name)
{
    // Only the last dot counts, and a leading one starts no extension: "a.b.c" gives "a.b", while
    // ".abc" stays whole. extensionOf splits at the same place.
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string extensionOf(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}



bool sameFolder(const std::string& a, const std::string& b)
{
    const std::string ra = rt::FileSystem::resolvePath(a);
    // Two paths that cannot be resolved would both give an empty string and compare equal; the
    // empty test makes them different.
    return !ra.empty() && ra == rt::FileSystem::resolvePath(b);
}

/// The vault deletes only inside itself.
bool removeInsideVault(const std::string& path)
{
    // The vault path is read again at each call, so the confinement follows the current
    // preference.
    const rt::FileSystem::Result result = rt::FileSystem::removeConfined(QVAutosaveVault::vaultPath(), path);
    if (!result)
        rt::Log::warning("autosave vault: cannot delete " + path + ": " + result.reason);
    return result.ok;
}

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        // write may accept fewer bytes than it was given, so the loop goes on from where it
        // stopped; a call interrupted by a signal is simply repeated.
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

/// Copies `source` into `target` (which must not exist): a temporary beside
/// the target, synced, read back and compared with the source, then linked
/// to the target name without replacing anything.
bool copyVerified(const std::string& source, const std::string& target)
{
    // The whole file is held in memory, and a second time for the comparison. The read limit
    // passed below is 2^32 bytes, or 4 GiB.
    std::string bytes;
    if (!rt::FileSystem::readFile(source, bytes, std::size_t(1) << 32))
        return false;
    // It lies in the target's own folder because link cannot cross file systems. The dot and the
    // six-character ending are the form isCopyTemporary recognises, so one left by a crash can be
    // swept later.
    std::string temporary = rt::FileSystem::parentFolder(target) + "/." + rt::FileSystem::lastComponent(target) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    // close comes first in the expression so that the descriptor is closed even after a failed
    // write; its own failure counts as a failed copy.
    ok = (::close(fd) == 0) && ok;
    std::string check;
    ok = ok && rt::FileSystem::readFile(temporary, check, bytes.size() + 1) && check == bytes;
    // link() refuses an existing name, so a copy already there is never replaced.
    ok = ok && ::link(temporary.c_str(), target.c_str()) == 0;
    ::unlink(temporary.c_str());
    // By now the temporary name is gone either way; after a successful link the data lives on
    // under the target name.
    return ok;
}

} // namespace

// ---- settings ----

bool QVAutosaveVault::isAutosaveOn()
{
    return QVPreferenceManager::Instance()->getAutosave();
}

int QVAutosaveVault::intervalMinutes()
{
    // A setting of zero or less becomes one minute.
    return std::max(1, QVPreferenceManager::Instance()->getAutosaveInterval());
}

unsigned QVAutosaveVault::copiesPerProject()
{
    // Clamped before the conversion: -1 taken as unsigned would be a huge limit, and nothing would
    // be pruned.
    return unsigned(std::max(0, QVPreferenceManager::Instance()->getAutosaveCopiesPerProject()));
}

unsigned QVAutosaveVault::maxProjects()
{
    return unsigned(std::max(0, QVPreferenceManager::Instance()->getAutosaveMaxProjects()));
}

std::string QVAutosaveVault::vaultPath()
{
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    std::string folder = preferences->getAutosaveVaultPath().toUTF8();
    if (folder.empty())
        folder = preferences->getDefaultAutosaveVaultPath().toUTF8();
    // The vault's folder name is added to a chosen folder and to the default alike, so pruning
    // works in a subfolder and not in the folder the user picked.
    return rt::FileSystem::join(folder, kVaultFolderName);
}

// ---- the calendar clock ----

double QVAutosaveVault::now()
{
    {
        std::lock_guard<std::mutex> lock(clockMutex());
        // The installed clock runs with the mutex held, so it must not call now or setClock
        // itself.
        if (installedClock())
            return installedClock()();
    }
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void QVAutosaveVault::setClock(std::function<double()> clock)
{
    // Passing an empty function brings the system clock back.
    std::lock_guard<std::mutex> lock(clockMutex());
    installedClock() = std::move(clock);
}

// ---- names ----

std::string QVAutosaveVault::dateText(double date)
{
    // The fraction is dropped here and the seconds are dropped by the format, so two moments
    // within one local minute give the same text.
    const std::time_t seconds = static_cast<std::time_t>(date);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d_%H%M", &local);
    return std::string(text, length);
}

// Reads the text as local time, the counterpart of dateText. `date` is written only on success.
bool QVAutosaveVault::parseDate(const std::string& text, double& date)
{
    if (text.size() != kDateLength)
        return false;
    for (std::size_t i = 0; i < kDateLength; ++i) {
        // In "2024-03-09_1405" positions 4 and 7 hold hyphens and 10 the underscore; the other
        // twelve must be digits.
        const bool separator = i == 4 || i == 7 || i == 10;
        const char expected = i == 10 ? '_' : '-';
        if (separator ? text[i] != expected : (text[i] < '0' || text[i] > '9'))
            return false;
    }
    const int year = std::atoi(text.substr(0, 4).c_str());
    const int month = std::atoi(text.substr(5, 2).c_str());
    const int day = std::atoi(text.substr(8, 2).c_str());
    const int hour = std::atoi(text.substr(11, 2).c_str());
    const int minute = std::atoi(text.substr(13, 2).c_str());
    // Digits cannot give a negative hour or minute, so only the upper bounds are tested. A day up
    // to 31 passes for any month here; the month's real length is checked after mktime.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59)
        return false;
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    // Lets mktime work out whether daylight saving time applies on that day.
    local.tm_isdst = -1;
    // For 2023-02-30 mktime changes the fields to March 2, so tm_mday is 2 instead of 30 and the
    // text is refused.
    const std::time_t seconds = std::mktime(&local);
    // mktime carries a day past the month's end into the next month: no date.
    if (seconds == std::time_t(-1) || local.tm_mday != day)
        return false;
    date = double(seconds);
    return true;
}

std::string QVAutosaveVault::buildName(const std::string& base, const std::string& extension, double date)
{
    // Base "Plan", extension "ext" and a date of 14:05 on 9 March 2024 give
    // "Plan_2024-03-09_1405.ext".
    std::string name = base + "_" + dateText(date);
    if (!extension.empty())
        name += "." + extension;
    return name;
}

bool QVAutosaveVault::dateOfName(const std::string& fileName, double& date)
{
    const std::string withoutExtension = stem(fileName);
    // Something must stand before the date: a name that is nothing but a date is not taken for a
    // copy.
    if (withoutExtension.size() <= kDateLength)
        return false;
    return parseDate(withoutExtension.substr(withoutExtension.size() - kDateLength), date);
}

std::string QVAutosaveVault::createUniqueUntitledName(const std::string& displayName)
{
    const std::string vault = vaultPath();
    struct stat info;
    // A failing lstat is read as a free name, which covers a vault folder that does not exist yet.
    // A dangling link still counts as taken.
    if (::lstat(rt::FileSystem::join(vault, displayName).c_str(), &info) != 0)
        return displayName;
    // With "Untitled" and "Untitled_1" present, the result is "Untitled_2".
    for (int n = 1;; ++n) {
        const std::string name = displayName + "_" + std::to_string(n);
        if (::lstat(rt::FileSystem::join(vault, name).c_str(), &info) != 0)
            return name;
    }
}

// ---- listings ----

QVAutosaveEntries QVAutosaveVault::getDatedContentsOf(const std::string& folder, bool directoriesOnly)
{
    QVAutosaveEntries entries;
    for (const std::string& name : visibleNames(folder)) {
        const std::string path = rt::FileSystem::join(folder, name);
        if (directoriesOnly && !isRealFolder(path))
            continue;
        // The date comes from the name, not from the file's times, so touching a copy does not
        // change its place.
        double date = 0;
        if (!dateOfName(name, date))
            continue; // no date, or one that does not read: not a copy of ours
        entries.push_back({date, path});
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

QVAutosaveEntries QVAutosaveVault::getDateOrderedContentsOf(const std::string& folder, bool directoriesOnly)
{
    QVAutosaveEntries entries;
    for (const std::string& name : visibleNames(folder)) {
        const std::string path = rt::FileSystem::join(folder, name);
        struct stat info;
        // An entry that disappeared after the folder was listed is skipped.
        if (!lstatOf(path, info) || (directoriesOnly && !S_ISDIR(info.st_mode)))
            continue;
        const double date = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) * 1e-9;
        entries.push_back({date, path});
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// ---- pruning ----

void QVAutosaveVault::deleteMoreThan(unsigned limit, QVAutosaveEntries& entries)
{
    // With five entries and a limit of three, the first two go. An entry leaves the list even when
    // removeEntry refuses it; otherwise the loop would never end.
    while (entries.size() > limit) {
        removeEntry(entries.front().path);
        entries.erase(entries.begin());
    }
}

void QVAutosaveVault::deleteMoreThan(unsigned limit, const std::string& folder, bool directoriesOnly)
{
    QVAutosaveEntries entries = getDatedContentsOf(folder, directoriesOnly);
    deleteMoreThan(limit, entries);
}

void QVAutosaveVault::checkMaxProjects(const std::string& keep)
{
    if (!isAutosaveOn())
        return;
    QVAutosaveEntries folders = getDateOrderedContentsOf(vaultPath(), true);
    if (!keep.empty()) {
        // Compared by resolved path, so a different spelling of the same folder still matches.
        const auto kept = std::find_if(folders.begin(), folders.end(),
                                       [&keep](const QVAutosaveEntry& entry) { return sameFolder(entry.path, keep); });
        if (kept != folders.end()) {
            folders.erase(kept);
            const unsigned limit = maxProjects();
            // The kept folder fills one place of the limit: with a limit of 5 and 8 folders, the 7
            // others are cut to 4. A limit of 0 removes the others and still spares the kept one.
            deleteMoreThan(limit > 0 ? limit - 1 : 0, folders);
            return;
        }
    }
    deleteMoreThan(maxProjects(), folders);
}

void QVAutosaveVault::checkMaxCopies(const std::string& projectFolder)
{
    if (!isAutosaveOn())
        return;
    // Files without a readable date are not in this listing, so they neither count towards the
    // limit nor get deleted.
    deleteMoreThan(copiesPerProject(), projectFolder, false);
}

void QVAutosaveVault::checkMax()
{
    if (!isAutosaveOn())
        return;
    // Project folders are named by their projects, not dated: their
    // modification times order them, as for the check made at each new folder.
    QVAutosaveEntries folders = getDateOrderedContentsOf(vaultPath(), true);
    deleteMoreThan(maxProjects(), folders);
    // The pruning above has taken the surplus folders out of the list, so copies are checked just
    // in those that remain.
    for (const QVAutosaveEntry& folder : folders)
        checkMaxCopies(folder.path);
}

// The least length is 25: the leading dot, 15 characters of date, two for the shortest base with
// its underscore, and seven for the ending.
bool QVAutosaveVault::isCopyTemporary(const std::string& fileName)
{
    // ".<copy name>.XXXXXX"
    if (fileName.size() < 1 + kDateLength + 2 + 7 || fileName[0] != '.' || fileName[fileName.size() - 7] != '.')
        return false;
    double date = 0;
    // Cuts the leading dot and the seven-character ending: ".A_2024-03-09_1405.ext.Ab12Cd" has 29
    // characters, and the 21 in the middle are the copy's name.
    return dateOfName(fileName.substr(1, fileName.size() - 8), date);
}

// True means the path is gone, including when it was gone already; false means it was refused or
// could not be removed.
bool QVAutosaveVault::removeEntry(const std::string& path)
{
    struct stat info;
    if (!lstatOf(path, info))
        return true;
    const std::string name = rt::FileSystem::lastComponent(path);
    double date = 0;
    if (S_ISREG(info.st_mode)) {
        if (dateOfName(name, date) || isCopyTemporary(name))
            return removeInsideVault(path);
        return false;
    }
    // Folders are accepted only directly inside the vault; links, deeper folders and the vault
    // itself are refused.
    if (!S_ISDIR(info.st_mode) || !sameFolder(rt::FileSystem::parentFolder(path), vaultPath()))
        return false;
    // A project folder: its copies and temporaries, then the folder itself
    // when nothing else was put into it.
    for (const std::string& entry : allNames(path)) {
        const std::string child = rt::FileSystem::join(path, entry);
        if (isRegularFile(child) && (dateOfName(entry, date) || isCopyTemporary(entry)))
            removeInsideVault(child);
    }
    // rmdir fails on a folder that is not empty, so other files in it survive along with it,
    // though the copies beside them have already been deleted.
    if (::rmdir(path.c_str()) != 0) {
        rt::Log::warning("autosave vault: kept " + path + ": it holds files autosave did not make");
        return false;
    }
    return true;
}

// A temporary still being written looks the same as one left behind, so do not run this on a
// folder while copyVerified is writing there.
int QVAutosaveVault::sweepTemporaries(const std::string& projectFolder)
{
    int swept = 0;
    for (const std::string& name : allNames(projectFolder)) {
        const std::string path = rt::FileSystem::join(projectFolder, name);
        if (isCopyTemporary(name) && isRegularFile(path) && removeInsideVault(path))
            ++swept;
    }
    return swept;
}

// Renames the copies to the new base, keeping their dates and extensions. True only when each
// dated copy was moved and the source folder itself is gone.
bool QVAutosaveVault::moveCopies(const std::string& sourceFolder, const std::string& targetFolder,
                                 const std::string& newBase)
{
    if (!isRealFolder(sourceFolder))
        return false;
    const QVAutosaveEntries copies = getDatedContentsOf(sourceFolder, false);
    if (!rt::FileSystem::createDirectories(targetFolder))
        return false;
    bool allMoved = true;
    for (const QVAutosaveEntry& copy : copies) {
        // The listing was asked for more than folders, so a link or folder with a dated name can
        // turn up; it stays where it is.
        if (!isRegularFile(copy.path)) {
            allMoved = false;
            continue;
        }
        const std::string target =
            rt::FileSystem::join(targetFolder, buildName(newBase, extensionOf(rt::FileSystem::lastComponent(copy.path)), copy.date));
        // The flag makes the rename fail with EEXIST instead of replacing a copy of the same
        // minute. Other failures, such as a target on another file system, fall through to
        // copying.
        if (::renameat2(AT_FDCWD, copy.path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            continue;
        // errno must be read before any other call can change it. For an existing target the copy
        // is not even tried.
        if (errno == EEXIST || !copyVerified(copy.path, target)) {
            rt::Log::warning("autosave vault: could not move " + copy.path + " to " + target);
            allMoved = false;
            continue;
        }
        // The source goes only after its copy was verified. If this deletion fails, the file left
        // behind makes the rmdir below fail, and the result is false.
        removeInsideVault(copy.path);
    }
    // Hidden leftovers are not in the list of copies and would keep the folder from being removed.
    sweepTemporaries(sourceFolder);
    // rmdir removes only an empty folder: anything that did not move stays with it.
    if (::rmdir(sourceFolder.c_str()) != 0)
        allMoved = false;
    return allMoved;
}

void QVAutosaveVault::addToHistory(QVAutosaveEntries& history, const QVAutosaveEntry& entry)
{
    // The path identifies a copy: adding it again replaces the old entry instead of listing it
    // twice.
    history.erase(std::remove_if(history.begin(), history.end(),
                                 [&entry](const QVAutosaveEntry& old) { return old.path == entry.path; }),
                  history.end());
    // Needs a history that is already sorted; an entry equal to others goes in after them.
    history.insert(std::upper_bound(history.begin(), history.end(), entry), entry);
}

namespace {

std::string replaceFirst(std::string text, const std::string& marker, const std::string& value)
{
    // Just the first marker is replaced; a text without it comes back unchanged, which a
    // translation lacking the marker relies on.
    if (const std::size_t at = text.find(marker); at != std::string::npos)
        text.replace(at, marker.size(), value);
    return text;
}

/// Days from the local calendar day of `date` to that of `now`.
long calendarDaysBetween(double date, double now)
{
    auto dayNumber = [](double seconds) {
        const std::time_t t = static_cast<std::time_t>(seconds);
        std::tm local{};
        ::localtime_r(&t, &local);
        // Moving each moment to noon of its local day counts calendar days, not elapsed hours:
        // 23:50 and 00:10 the next night are one day apart, though only 20 minutes lie between.
        local.tm_hour = 12;
        local.tm_min = local.tm_sec = 0;
        // Daylight saving may differ between the given moment and that noon, so mktime decides it
        // anew.
        local.tm_isdst = -1;
        return static_cast<long>(std::mktime(&local) / 86400);
    };
    return dayNumber(now) - dayNumber(date);
}

} // namespace

std::string QVAutosaveVault::copyTitle(double date, double now)
{
    const std::string text = dateText(date); // YYYY-MM-DD_HHMM
    // The digits 1405 become "14:05".
    const std::string time = text.substr(11, 2) + ":" + text.substr(13, 2);
    const long days = calendarDaysBetween(date, now);
    if (days == 0)
        return replaceFirst(QVLocalizedString("Autosave Copy Today").toUTF8(), "%@", time);
    if (days == 1)
        return replaceFirst(QVLocalizedString("Autosave Copy Yesterday").toUTF8(), "%@", time);
    // Two to six days back are told as a count. From seven days on, and for a copy dated after
    // today, the full form below is used, as in "2024-03-09 14:05".
    if (days > 1 && days < 7)
        return replaceFirst(replaceFirst(QVLocalizedString("Autosave Copy Days Ago").toUTF8(), "%d",
                                         std::to_string(days)),
                            "%@", time);
    return text.substr(0, 10) + " " + time;
}

namespace {
QVAutosaveVault::RestorePicker& restorePicker()
{
    static QVAutosaveVault::RestorePicker picker;
    return picker;
}
} // namespace

void QVAutosaveVault::setRestorePicker(RestorePicker picker) { restorePicker() = std::move(picker); }

std::optional<std::string> QVAutosaveVault::pickRestoreCopy(const QVAutosaveEntries& history,
                                                            const std::string& projectName)
{
    if (history.empty())
        return std::nullopt;
    // The outer optional tells whether the picker dealt with the request: empty leads on to the
    // standard choice below. Set with an empty inner one, it means that no copy was picked, and
    // that is returned.
    if (const RestorePicker& picker = restorePicker())
        if (std::optional<std::optional<std::string>> shown = picker(history, projectName))
            return *shown;
    rt::Choice choice;
    choice.title = replaceFirst(QVLocalizedString("Autosave Restore Title").toUTF8(), "%@", projectName);
    // Read once so that the titles are all counted from the same moment, even around midnight.
    const double current = now();
    // Walked backwards, so the last entry of the history is offered first.
    for (auto entry = history.rbegin(); entry != history.rend(); ++entry)
        choice.items.push_back(copyTitle(entry->date, current));
    const std::optional<std::size_t> picked = rt::Interaction::current().runChoice(choice);
    if (!picked || *picked >= history.size())
        return std::nullopt;
    // Turns the reversed position back: with four entries, item 0 is history[3] and item 3 is
    // history[0].
    return history[history.size() - 1 - *picked].path;
}
