/*
 * Moves files and folders to a trash folder and works out the names shown for ".localized"
 * folders. FileSystem::moveToTrash goes to whichever Trash is current: the one installed through a
 * shared atomic pointer, or else a FreedesktopTrash. That one picks a trash on the item's own file
 * system, writes an info file that claims a name, and only then renames the item into "files".
 * TrashScope swaps the installed trash for its lifetime, and RecordingTrash just notes the paths
 * it is given. displayName is independent of the trash and reads its translations through
 * StringsTable.
 */
#include <runtime/Trash.h>

#include <runtime/Bundle.h>
#include <runtime/Locations.h>
#include <runtime/StringsTable.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rt {
namespace {

// Null selects the standard trash. The object is not owned and must stay alive for as long as it
// is installed.
std::atomic<Trash*> gInstalledTrash{nullptr};

std::string trashError(const std::string& path, int error) { return path + ": " + std::strerror(error); }

// The trash info's Path value: every byte outside the unreserved characters
// and "/" percent-encoded, as file URLs are.
std::string trashPercentEncode(const std::string& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The bytes must be unsigned: they index the digit table, and a signed 0xC3 would give a
    // negative index. A space becomes %20, and C3 A9 becomes %C3%A9.
    for (unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A folder of the trash made with 0700 when missing; it must then be a real
// folder (not a link) owned by the user.
FileSystem::Result ensureTrashFolder(const std::string& folder)
{
    // An existing entry is no error yet; the checks below decide whether it can be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return FileSystem::Result::failure(trashError(folder, errno));
    struct stat st {};
    // lstat rather than stat, so that a link is seen as a link and refused, even when it points to
    // a folder.
    if (::lstat(folder.c_str(), &st) != 0)
        return FileSystem::Result::failure(trashError(folder, errno));
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return FileSystem::Result::failure(folder + ": not a trash folder of this user");
    return FileSystem::Result::success();
}

// The top folder of the mount that holds `folder` (an existing, resolved
// folder): the last ancestor on the same device.
std::string mountTop(const std::string& folder, dev_t device)
{
    // With /media/disk mounted on its own, /media/disk/a/b climbs to /media/disk and stops, as
    // /media is on another device. The climb works on the path's text, which is why links must be
    // resolved beforehand.
    std::string top = folder;
    while (top != "/") {
        const std::string up = FileSystem::parentFolder(top);
        struct stat st {};
        if (::stat(up.c_str(), &st) != 0 || st.st_dev != device)
            break;
        top = up;
    }
    return top;
}

std::string deletionDate()
{
    // Local time, written without a zone offset.
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// UTF-16 text (either byte order, after a byte-order mark; little-endian
// without one when every other byte is zero) as UTF-8; other text as it is.
std::string stringsFileAsUTF8(const std::string& bytes)
{
    bool utf16 = false;
    bool bigEndian = false;
    std::size_t start = 0;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        utf16 = true;
        start = 2;
    } else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
               static_cast<unsigned char>(bytes[1]) == 0xFF) {
        utf16 = bigEndian = true;
        // Big-endian needs the mark; there is no guess for it without one.
        start = 2;
    } else if (bytes.size() >= 2 && bytes[1] == '\0' && bytes[0] != '\0') {
        // Only the first pair is looked at: a leading quote stored as 22 00 has its zero in second
        // place. There is no mark to skip, so start stays 0.
        utf16 = true;
    }
    if (!utf16)
        return bytes;
    std::string out;
    // Needs i + 1 inside the text. The little-endian bytes AC 20 give 20AC.
    auto unit = [&](std::size_t i) -> unsigned {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    // An odd byte at the end is dropped, since it cannot form a unit.
    for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
        unsigned code = unit(i);
        if (code >= 0xD800 && code < 0xDC00 && i + 3 < bytes.size()) {
            const unsigned low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                // Steps over the low half; the loop's own step then passes the high one.
                i += 2;
            }
        } else if (code >= 0xD800 && code < 0xE000) {
            // A low surrogate met on its own, or a high one with no unit after it, becomes the
            // replacement character.
            code = 0xFFFD;
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | code >> 18);
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

} // namespace

Trash::~Trash() = default;

// The standard trash is built on first use and lives until the program ends. An installed trash is
// returned by plain reference, so it must outlive the caller's use of it.
Trash& Trash::current()
{
    static FreedesktopTrash standard;
    Trash* installed = gInstalledTrash.load();
    return installed ? *installed : standard;
}

// Passing null brings the standard trash back.
void Trash::install(Trash* trash) { gInstalledTrash.store(trash); }

FreedesktopTrash::FreedesktopTrash(std::string homeTrash) : _homeTrash(std::move(homeTrash)) {}

std::string FreedesktopTrash::homeTrashFolder() const
{
    return _homeTrash.empty() ? FileSystem::join(Locations::dataHome(), "Trash") : _homeTrash;
}

std::string FreedesktopTrash::infoText(const std::string& originalPath, const std::string& date)
{
    // Encoding the path also keeps the format intact: a line break in a file name becomes %0A and
    // cannot start a new line of the info file.
    return "[Trash Info]\nPath=" + trashPercentEncode(originalPath) + "\nDeletionDate=" + date + "\n";
}

std::string FreedesktopTrash::candidateName(const std::string& name, int n)
{
    if (n <= 1)
        return name;
    // The number goes before the extension of a file name ("a.2.txt"); a
    // name that starts with its only dot keeps it (".profile.2").
    const auto dot = name.rfind('.');
    const std::string number = std::to_string(n);
    if (dot == std::string::npos || dot == 0)
        return name + "." + number;
    // Only the last extension is set apart: "a.tar.gz" with n = 2 becomes "a.tar.2.gz".
    return name.substr(0, dot) + "." + number + name.substr(dot);
}

// Works only by rename, never by copying, so the trash must share the item's file system. The info
// file comes first because creating it reserves the name; each later failure removes it again.
FileSystem::Result FreedesktopTrash::moveToTrash(const std::string& path, std::string* trashedPath)
{
    if (path.empty())
        return FileSystem::Result::failure("no path to move to the Trash");
    std::string trimmed = path;
    // "/a/b//" becomes "/a/b", so the name below is the item's own. A lone "/" survives the loop
    // and is refused after it.
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::string name = FileSystem::lastComponent(trimmed);
    if (name.empty() || name == "." || name == ".." || trimmed == "/")
        return FileSystem::Result::failure(path + ": cannot be moved to the Trash");

    // The original's folder resolved; the last component is never followed.
    const std::string folder = FileSystem::resolvePath(FileSystem::parentFolder(trimmed));
    if (folder.empty())
        return FileSystem::Result::failure(path + ": no such file or folder");
    const std::string original = FileSystem::join(folder, name);
    struct stat item {};
    // Describes the item itself, so a link can be trashed even when its target is gone, and st_dev
    // is that of the link.
    if (::lstat(original.c_str(), &item) != 0)
        return FileSystem::Result::failure(trashError(path, errno));

    // The home trash when it lies on the original's file system, else the
    // top folder's own trash of that mount.
    std::string trash = homeTrashFolder();
    std::string infoPath = original;
    bool home = true;
    {
        // The result is not needed here: if the parent is still missing, mkdir in
        // ensureTrashFolder fails and the home trash is passed over.
        FileSystem::createDirectories(FileSystem::parentFolder(trash), 0700);
        const auto made = ensureTrashFolder(trash);
        struct stat trashStat {};
        // Any trouble with the home trash leads to the mount's own trash instead of an error.
        if (!made || ::stat(trash.c_str(), &trashStat) != 0 || trashStat.st_dev != item.st_dev)
            home = false;
    }
    if (!home) {
        const std::string top = mountTop(folder, item.st_dev);
        // For user 1000 on /media/disk this is /media/disk/.Trash-1000.
        trash = FileSystem::join(top, ".Trash-" + std::to_string(::getuid()));
        if (auto made = ensureTrashFolder(trash); !made)
            return made;
        // The info of a mount's own trash holds a path relative to its top: /media/disk/a.txt with
        // the 11-character top /media/disk is cut at 12 and leaves "a.txt". The top "/" already
        // ends in its slash, so only 1 is cut.
        infoPath = original.substr(top == "/" ? 1 : top.size() + 1);
    }
    const std::string files = FileSystem::join(trash, "files");
    const std::string info = FileSystem::join(trash, "info");
    if (auto made = ensureTrashFolder(files); !made)
        return made;
    if (auto made = ensureTrashFolder(info); !made)
        return made;

    // Built once, as neither path nor date depends on the name finally chosen.
    const std::string text = infoText(infoPath, deletionDate());
    for (int n = 1; n < 10000; ++n) {
        const std::string candidate = candidateName(name, n);
        const std::string infoFile = FileSystem::join(info, candidate + ".trashinfo");
        // O_EXCL makes checking and claiming the name one step, so two processes cannot both
        // obtain the same info file. A name already taken leads to the next number.
        const int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return FileSystem::Result::failure(trashError(infoFile, errno));
        }
        const std::string target = FileSystem::join(files, candidate);
        bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        // close stands on the left of && so that it runs even after a failed write; its own
        // failure counts too.
        written = (::close(fd) == 0) && written;
        struct stat clash {};
        // rename would replace a file of that name, and the exclusive creation has only covered
        // the "info" folder.
        if (written && ::lstat(target.c_str(), &clash) == 0) {
            // A file left in "files" without its info: take another name.
            ::unlink(infoFile.c_str());
            continue;
        }
        if (!written || ::rename(original.c_str(), target.c_str()) != 0) {
            // Saved before unlink can change errno. A short write sets no errno, hence EIO.
            const int error = written ? errno : EIO;
            ::unlink(infoFile.c_str());
            return FileSystem::Result::failure(trashError(path, error));
        }
        // Written on success only, so the caller's string is otherwise unchanged.
        if (trashedPath)
            *trashedPath = target;
        return FileSystem::Result::success();
    }
    return FileSystem::Result::failure(path + ": the Trash has no free name for it");
}

// Touches no file. The path is recorded even when the answer is a refusal, and on success it is
// also reported as the trashed path.
FileSystem::Result RecordingTrash::moveToTrash(const std::string& path, std::string* trashedPath)
{
    paths.push_back(path);
    if (trashedPath && answer)
        *trashedPath = path;
    return answer ? FileSystem::Result::success() : FileSystem::Result::failure("refused by the recording trash");
}

// Saves the raw pointer rather than current(), so that "none installed" is restored as null.
// Nested scopes must end in reverse order, or an older pointer comes back too late.
TrashScope::TrashScope(Trash& trash) : _previous(gInstalledTrash.load()) { Trash::install(&trash); }

TrashScope::~TrashScope() { Trash::install(_previous); }

FileSystem::Result FileSystem::moveToTrash(const std::string& path, std::string* trashedPath)
{
    return Trash::current().moveToTrash(path, trashedPath);
}

// For a folder "Work.localized", looks up the key "Work" in its ".localized" subfolder, one
// strings file per language, in order of preference.
std::string FileSystem::displayName(const std::string& path, const std::vector<std::string>& languages)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::string name = lastComponent(trimmed);
    static const std::string kSuffix = ".localized";
    // The length test comes first because the subtraction after it would wrap on a shorter name;
    // it also leaves a folder called just ".localized" as it is. The disk is asked last, only for
    // names with the suffix.
    if (name.size() <= kSuffix.size() || name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0 ||
        !isDirectory(trimmed))
        return name;
    const std::string bare = name.substr(0, name.size() - kSuffix.size());
    std::vector<std::string> order = languages.empty() ? Bundle::preferredLanguages() : languages;
    // English is the last resort; if the list already holds it, the file is merely tried again.
    order.push_back("en");
    for (const auto& language : order) {
        // The language becomes a file name, so one with a slash or a leading dot is passed over.
        if (language.empty() || language.find('/') != std::string::npos || language[0] == '.')
            continue;
        std::string bytes;
        if (!readFile(join(join(trimmed, kSuffix), language + ".strings"), bytes, 1u << 20))
            continue;
        // The parser accepts only UTF-8, so UTF-16 files are converted first.
        const StringsTable table = StringsTable::parse(stringsFileAsUTF8(bytes), language + ".strings");
        // A file that lacks the key does not end the search; the next language is tried.
        if (const std::string* text = table.find(bare))
            return *text;
    }
    // Without a translation the suffix is still dropped, giving "Work".
    return bare;
}

} // namespace rt
