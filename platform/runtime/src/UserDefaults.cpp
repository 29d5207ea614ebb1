/*
 * Stores preferences as property list values in four domains, searched in the order argument,
 * application, suite, registration, where the first domain holding a key supplies its value.
 * Writes go through Impl::update, which compares the effective values before and after under one
 * lock and then, with the lock released, tells the observers of keys that really changed. The
 * application and suite domains are loaded from files and written back by synchronize, which works
 * on a snapshot so that file work does not hold up readers. Typed reads fetch the effective value
 * and convert it. Colours travel as a small tagged binary archive inside data values.
 */
#include <runtime/UserDefaults.h>

#include <runtime/Log.h>
#include <runtime/MainLoop.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rt {

namespace {

// Size of the domain array that indexOf addresses, so the enumerators' values must stay within 0
// to 3.
constexpr std::size_t kDomainCount = 4;
constexpr std::size_t kMaxFileSize = 64u * 1024u * 1024u;
constexpr char kColorTag[4] = {'K', 'W', 'C', '1'};
// A 4-byte tag and four 8-byte components: 4 + 4 * 8 = 36 bytes. unarchiveColor refuses any other
// size.
constexpr std::size_t kColorArchiveSize = 4 + 4 * 8;

std::size_t indexOf(UserDefaults::Domain d) { return static_cast<std::size_t>(d); }

const char* domainName(UserDefaults::Domain d)
{
    switch (d) {
    case UserDefaults::Domain::Argument: return "argument";
    case UserDefaults::Domain::Application: return "application";
    case UserDefaults::Domain::Suite: return "suite";
    case UserDefaults::Domain::Registration: return "registration";
    }
    return "?";
}

std::string errnoText(int e) { return std::strerror(e); }

// -- Conversions of stored values -------------------------------------------

std::string_view trimmed(std::string_view s)
{
    // The cast matters: passing a negative char to isspace is undefined, and bytes of UTF-8 text
    // can be negative.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A whole string holding one number, as an integer when it is written as one.
// Locale-free: preference text is the same in every language.
bool parseNumber(std::string_view text, std::int64_t& integer, double& real, bool& isInteger)
{
    std::string_view s = trimmed(text);
    // from_chars does not accept a leading plus sign, so one is removed here; a second one makes
    // the text invalid.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty() || s.front() == '+')
        return false;
    const char* end = s.data() + s.size();
    auto ri = std::from_chars(s.data(), end, integer);
    if (ri.ec == std::errc() && ri.ptr == end) {
        isInteger = true;
        real = static_cast<double>(integer);
        return true;
    }
    // Also reached by integers too large for 64 bits: "9223372036854775808" overflows above and
    // becomes the real 2^63, which truncateToInt64 then saturates.
    auto rd = std::from_chars(s.data(), end, real);
    if (rd.ptr != end || (rd.ec != std::errc() && rd.ec != std::errc::result_out_of_range))
        return false;
    // from_chars leaves `real` unmodified when out of range, so a value has to be chosen here.
    // "-1e400" has '4' after the 'e' and gives negative infinity; "1e-400" has '-' there and gives
    // 0.
    if (rd.ec == std::errc::result_out_of_range) {
        // Huge values saturate; tiny ones are zero.
        const bool negative = s.front() == '-';
        const bool big = s.find_first_of("eE") == std::string_view::npos ||
                         s[s.find_first_of("eE") + 1] != '-';
        real = big ? (negative ? -HUGE_VAL : HUGE_VAL) : 0.0;
    }
    isInteger = false;
    return true;
}

std::int64_t truncateToInt64(double v)
{
    // Converting a NaN or an out-of-range double to an integer is undefined, so those cases are
    // settled before the cast. The cast itself drops the fraction: 2.9 gives 2 and -2.9 gives -2.
    if (std::isnan(v))
        return 0;
    // 2^63 is exactly representable; anything at or beyond it saturates.
    if (v >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    if (v <= -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

bool toBool(const PropertyList& v)
{
    switch (v.type()) {
    case PropertyList::Type::Bool: return v.boolValue();
    case PropertyList::Type::Integer: return v.integerValue() != 0;
    case PropertyList::Type::Real: return !std::isnan(v.realValue()) && v.realValue() != 0.0;
    // Words are tried before numbers, in any letter case and with outer spaces ignored. "YES" is
    // true, "0.5" is true because it is not zero, and "nan" or text that is neither word nor
    // number is false.
    case PropertyList::Type::String: {
        const std::string_view s = trimmed(v.string());
        if (equalsIgnoringCase(s, "yes") || equalsIgnoringCase(s, "true"))
            return true;
        if (equalsIgnoringCase(s, "no") || equalsIgnoringCase(s, "false"))
            return false;
        std::int64_t i;
        double d;
        bool isInteger;
        if (!parseNumber(s, i, d, isInteger))
            return false;
        return isInteger ? i != 0 : (!std::isnan(d) && d != 0.0);
    }
    default: return false;
    }
}

std::int64_t toInteger(const PropertyList& v)
{
    switch (v.type()) {
    case PropertyList::Type::Bool: return v.boolValue() ? 1 : 0;
    case PropertyList::Type::Integer: return v.integerValue();
    case PropertyList::Type::Real: return truncateToInt64(v.realValue());
    case PropertyList::Type::String: {
        std::int64_t i;
        double d;
        bool isInteger;
        if (!parseNumber(v.string(), i, d, isInteger))
            return 0;
        return isInteger ? i : truncateToInt64(d);
    }
    // Arrays, dictionaries, data and null have no number form and read as 0, so a caller cannot
    // tell them from a stored 0.
    default: return 0;
    }
}

double toDouble(const PropertyList& v)
{
    switch (v.type()) {
    case PropertyList::Type::Bool: return v.boolValue() ? 1.0 : 0.0;
    case PropertyList::Type::Integer: return static_cast<double>(v.integerValue());
    case PropertyList::Type::Real: return v.realValue();
    case PropertyList::Type::String: {
        std::int64_t i;
        double d;
        bool isInteger;
        return parseNumber(v.string(), i, d, isInteger) ? d : 0.0;
    }
    default: return 0.0;
    }
}

std::optional<std::string> toString(const PropertyList& v)
{
    // Large enough for both to_chars calls: a 64-bit integer needs at most 20 characters and the
    // shortest form of a double at most 24.
    char buf[64];
    switch (v.type()) {
    case PropertyList::Type::String: return v.string();
    case PropertyList::Type::Bool: return std::string(v.boolValue() ? "1" : "0");
    case PropertyList::Type::Integer: {
        const auto r = std::to_chars(buf, buf + sizeof buf, v.integerValue());
        return std::string(buf, r.ptr);
    }
    case PropertyList::Type::Real: {
        const double d = v.realValue();
        if (std::isnan(d))
            return std::string("nan");
        if (std::isinf(d))
            return std::string(d > 0 ? "inf" : "-inf");
        // Without a format or precision, to_chars writes the shortest text that parses back to the
        // same double, whatever the locale.
        const auto r = std::to_chars(buf, buf + sizeof buf, d);
        return std::string(buf, r.ptr);
    }
    default: return std::nullopt;
    }
}

// -- Files -------------------------------------------------------------------

enum class ReadResult { Ok, Missing, Unreadable, Damaged };

// Fills `reason` on Unreadable and Damaged, but not on Missing, which is an ordinary first run.
// `contents` may hold part of the file unless the result is Ok.
ReadResult readWholeFile(const std::string& path, std::string& contents, std::string& reason)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // No file, or a folder on the way is missing or is not a folder.
        if (errno == ENOENT || errno == ENOTDIR)
            return ReadResult::Missing;
        reason = errnoText(errno);
        return ReadResult::Unreadable;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // errno is turned into text before close, which may overwrite it.
        reason = errnoText(errno);
        ::close(fd);
        return ReadResult::Unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = "not a regular file";
        ::close(fd);
        return ReadResult::Unreadable;
    }
    if (static_cast<std::uint64_t>(st.st_size) > kMaxFileSize) {
        ::close(fd);
        reason = "larger than " + std::to_string(kMaxFileSize) + " bytes";
        return ReadResult::Damaged;
    }
    contents.clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            // A signal interrupted the read before any data arrived, so the same read is tried
            // again.
            if (errno == EINTR)
                continue;
            reason = errnoText(errno);
            ::close(fd);
            return ReadResult::Unreadable;
        }
        if (n == 0)
            break;
        contents.append(buf, static_cast<std::size_t>(n));
        // The size from fstat is only a snapshot; a file that grows while it is read is still
        // stopped here.
        if (contents.size() > kMaxFileSize) {
            ::close(fd);
            reason = "larger than " + std::to_string(kMaxFileSize) + " bytes";
            return ReadResult::Damaged;
        }
    }
    ::close(fd);
    return ReadResult::Ok;
}

bool makeFolders(const std::string& folder, std::string& reason)
{
    std::string path;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // Starting at pos + 1 steps over the previous slash. For "/a/b" the first search finds
        // index 2 and makes "/a"; the next finds nothing, so substr takes the whole string and
        // makes "/a/b".
        pos = folder.find('/', pos + 1);
        path = folder.substr(0, pos);
        if (path.empty())
            continue;
        // A folder that already exists is fine and keeps its mode; 0700 applies only to those
        // created here.
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
            reason = "cannot create folder \"" + path + "\": " + errnoText(errno);
            return false;
        }
    }
    // EEXIST also comes back when the name belongs to a plain file, so the last component is
    // checked to be a folder, following links.
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        reason = "\"" + folder + "\" is not a folder";
        return false;
    }
    return true;
}

// Replaces `path` with `contents` so that a reader (or a crash) only ever sees
// the old file or the complete new one.
bool writeFileAtomically(const std::string& path, const std::string& contents, std::string& reason)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    if (!makeFolders(folder, reason))
        return false;
    // The temporary file sits beside the target because rename is atomic only within one file
    // system. mkstemp replaces the X's in place, so `temp` holds the real name afterwards.
    std::string temp = path + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        reason = "cannot create a temporary file beside \"" + path + "\": " + errnoText(errno);
        return false;
    }
    // For failures while fd is still open: reports, closes and deletes the temporary file, leaving
    // the old file untouched. It takes the errno text before close and unlink can change it.
    auto failWith = [&](const std::string& what) {
        reason = what + " \"" + temp + "\": " + errnoText(errno);
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    };
    // The target ends up with this mode too, whatever mode the replaced file had.
    if (::fchmod(fd, 0600) != 0)
        return failWith("cannot set the mode of");
    std::size_t written = 0;
    while (written < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failWith("cannot write");
        }
        // write may accept fewer bytes than asked, so the loop continues from where it stopped.
        written += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename. Otherwise a crash could leave the final name
    // pointing at incomplete contents.
    if (::fsync(fd) != 0)
        return failWith("cannot flush");
    // Not routed through failWith, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        reason = "cannot close \"" + temp + "\": " + errnoText(errno);
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        reason = "cannot rename \"" + temp + "\" to \"" + path + "\": " + errnoText(errno);
        ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable.
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // From here the new file is in place, so failing to open or flush the folder does not turn the
    // result into a failure.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

std::string utcStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    ::gmtime_r(&now, &tm);
    char buf[32];
    // Sixteen characters with one-second resolution, so two calls within a second give the same
    // stamp; setAside adds a counter for that case.
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

bool isPlainFileName(const std::string& name)
{
    // Refusing slashes and a leading dot keeps the file inside the defaults folder and rules out
    // "." and "..". The 200 limit leaves room for suffixes: with ".plist" (6), ".damaged-" (9) and
    // a stamp (16) a name reaches 231, under the usual limit of 255.
    if (name.empty() || name.front() == '.' || name.size() > 200)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
    });
}

// -- Observers ---------------------------------------------------------------

struct ObserverRegistry {
    std::mutex mutex;
    UserDefaults::ObserverToken next = 1;
    std::map<UserDefaults::ObserverToken, std::pair<std::string, UserDefaults::Observer>> observers;

    // The callback of a token still registered, or an empty function.
    UserDefaults::Observer callbackFor(UserDefaults::ObserverToken token)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = observers.find(token);
        // Returns a copy, so the callback runs without the lock and may itself add or remove
        // observers.
        return it == observers.end() ? UserDefaults::Observer() : it->second.second;
    }
};

void deliver(const std::shared_ptr<ObserverRegistry>& registry, UserDefaults::ObserverToken token,
             const std::string& key)
{
    // Looked up at delivery, so an observer removed after the post is not called.
    if (UserDefaults::Observer callback = registry->callbackFor(token))
        callback(key);
}

} // namespace

// ---------------------------------------------------------------------------

struct UserDefaults::Impl {
    // One domain's values and what synchronize needs to decide whether to write them. Domains
    // without a file keep an empty path and are skipped there, whatever `dirty` says.
    struct DomainState {
        PropertyList::Dictionary values;
        std::string path;      // persistent domains with a folder only
        bool dirty = false;    // changed since last written
        bool writable = false; // false: volatile, or a file we could not read
    };

    std::string folder;
    mutable std::mutex mutex; // guards everything below but the registry
    std::array<DomainState, kDomainCount> domains;
    std::string suiteName;
    // Taken before `mutex` when both are needed, as synchronize does. Taking them the other way
    // round could deadlock.
    std::mutex ioMutex; // orders whole synchronize runs, so files never go back in time
    std::shared_ptr<ObserverRegistry> registry = std::make_shared<ObserverRegistry>();
    // Set for the exit-time write of the standard store, when the log may
    // already be torn down.
    std::atomic<bool> logToStandardError{false};

    DomainState& domain(Domain d) { return domains[indexOf(d)]; }
    const DomainState& domain(Domain d) const { return domains[indexOf(d)]; }

    void warn(const std::string& message) const
    {
        if (logToStandardError.load())
            std::fprintf(stderr, "plexa [warning] %s\n", message.c_str());
        else
            Log::warning(message);
    }

    // The domains in search order; the suite only once added. Caller holds mutex.
    std::vector<Domain> searchList() const
    {
        std::vector<Domain> list{Domain::Argument, Domain::Application};
        if (!suiteName.empty())
            list.push_back(Domain::Suite);
        list.push_back(Domain::Registration);
        return list;
    }

    // Caller holds mutex.
    PropertyList effective(const std::string& key) const
    {
        // Returns a copy, so it stays valid after the caller unlocks. Null means that no searched
        // domain has the key.
        for (Domain d : searchList()) {
            const auto& values = domain(d).values;
            const auto it = values.find(key);
            if (it != values.end())
                return it->second;
        }
        return PropertyList();
    }

    // A persistent domain as read from its file. Needs no lock: it touches
    // nothing shared.
    DomainState loadDomain(const std::string& path) const
    {
        DomainState state;
        state.path = path;
        // A missing file still counts as writable, so the first synchronize after a change creates
        // it.
        state.writable = !path.empty();
        if (path.empty())
            return state;
        std::string contents;
        std::string reason;
        const ReadResult result = readWholeFile(path, contents, reason);
        if (result == ReadResult::Missing)
            return state;
        if (result == ReadResult::Unreadable) {
            // Starting empty and writing later would destroy values we merely
            // failed to read; leave the file as it is.
            state.writable = false;
            warn("cannot read user defaults file \"" + path + "\" (" + reason +
                 "); its values are not used and it will not be overwritten");
            return state;
        }
        // A Damaged result skips parsing, since the contents may be cut short, and goes on to
        // setAside with the reason from the read. Text that does not parse, or whose top value is
        // not a dictionary, gets there too.
        if (result == ReadResult::Ok) {
            PropertyList root;
            if (PropertyList::readXML(contents, root, &reason)) {
                if (root.isDictionary()) {
                    state.values = root.dictionary();
                    return state;
                }
                reason = std::string("the top value is ") + PropertyList::typeName(root.type()) + ", not dict";
            }
        }
        setAside(state, path, reason);
        return state;
    }

    void setAside(DomainState& state, const std::string& path, const std::string& reason) const
    {
        const std::string base = path + ".damaged-" + utcStamp();
        std::string target = base;
        struct stat st {};
        // Finds a free name by trying the base, then "-2", "-3" and so on. lstat does not follow
        // links, so even a dangling link counts as taken and is not replaced by the rename.
        for (int n = 2; ::lstat(target.c_str(), &st) == 0; ++n)
            target = base + "-" + std::to_string(n);
        if (::rename(path.c_str(), target.c_str()) != 0) {
            // With the file still in place, a later write would replace it, so this domain lives
            // in memory only. After a successful move `writable` stays true and a fresh file can
            // be written.
            state.writable = false;
            warn("user defaults file \"" + path + "\" is damaged (" + reason + ") and cannot be moved aside (" +
                 errnoText(errno) + "); starting with empty defaults and leaving the file alone");
            return;
        }
        warn("user defaults file \"" + path + "\" is damaged (" + reason + "); moved it to \"" + target +
             "\" and started with empty defaults");
    }

    // Applies `change` to the domains and tells the observers of every key in
    // `keys` whose effective value changed.
    template <class Change>
    void update(const std::vector<std::string>& keys, Change&& change)
    {
        std::vector<std::string> changed;
        {
            std::lock_guard<std::mutex> lock(mutex);
            std::vector<PropertyList> before;
            before.reserve(keys.size());
            for (const std::string& key : keys)
                before.push_back(effective(key));
            change();
            for (std::size_t i = 0; i < keys.size(); ++i)
                if (effective(keys[i]) != before[i])
                    changed.push_back(keys[i]);
        }
        // Done after unlocking: without a main loop the callbacks run right here, and one that
        // reads a preference would otherwise block on the mutex.
        if (!changed.empty())
            notify(changed);
    }

    void notify(std::vector<std::string> changedKeys)
    {
        // Sorted for the binary search below.
        std::sort(changedKeys.begin(), changedKeys.end());
        // The matching observers are collected first and called after the registry lock is
        // released, because delivery takes that lock again.
        std::vector<std::pair<ObserverToken, std::string>> calls;
        {
            std::lock_guard<std::mutex> lock(registry->mutex);
            for (const auto& [token, entry] : registry->observers)
                if (std::binary_search(changedKeys.begin(), changedKeys.end(), entry.first))
                    calls.emplace_back(token, entry.first);
        }
        MainLoop* loop = MainLoop::main();
        for (auto& [token, key] : calls) {
            // The lambda holds the registry, not the store. It carries the key without a value, so
            // an observer that reads the preference gets the value current at delivery.
            if (loop)
                loop->post([registry = registry, token = token, key = key] { deliver(registry, token, key); });
            else
                deliver(registry, token, key);
        }
    }

    // Stores into one domain; caller holds mutex.
    void store(Domain d, const std::string& key, const PropertyList& value)
    {
        DomainState& state = domain(d);
        // Null means removal, which lets setObject with a null value and removeObject share this
        // path. Removing an absent key leaves the domain unmarked.
        if (value.isNull()) {
            if (state.values.erase(key))
                state.dirty = true;
            return;
        }
        auto it = state.values.find(key);
        if (it == state.values.end()) {
            state.values.emplace(key, value);
            // Only a real difference marks the domain, so storing an equal value again causes no
            // file write.
            state.dirty = true;
        } else if (it->second != value) {
            it->second = value;
            state.dirty = true;
        }
    }

    // The dictionary as XML, leaving out (with a warning) entries that the
    // format cannot hold so that one bad value does not cost all the others.
    std::string serialize(const PropertyList::Dictionary& values, const std::string& path) const
    {
        std::string text;
        if (PropertyList::writeXML(PropertyList(values), text))
            return text;
        // Reached when the whole dictionary cannot be written. Each entry is probed in a
        // dictionary of its own: with three entries of which one fails, two go to the file and one
        // is warned about. The rejected value stays in memory.
        PropertyList::Dictionary kept;
        for (const auto& [key, value] : values) {
            std::string probe;
            std::string reason;
            if (PropertyList::writeXML(PropertyList(PropertyList::Dictionary{{key, value}}), probe, &reason))
                kept.emplace(key, value);
            else
                warn("user defaults key \"" + key + "\" is not written to \"" + path + "\": " + reason);
        }
        text.clear();
        PropertyList::writeXML(PropertyList(std::move(kept)), text);
        return text;
    }
};

// ---------------------------------------------------------------------------

UserDefaults& UserDefaults::standard()
{
    // Kept for the life of the process (other threads may still use it while
    // the process exits); its changes are written by an exit handler.
    static UserDefaults* const instance = [] {
        auto* defaults = new UserDefaults(standardFolder());
        // The handler runs after the initialiser has finished, so its call to standard() just
        // returns the existing object. The flag must be set before synchronize, which may have to
        // warn.
        std::atexit([] {
            UserDefaults& d = UserDefaults::standard();
            d._impl->logToStandardError = true;
            d.synchronize();
        });
        return defaults;
    }();
    return *instance;
}

std::string UserDefaults::standardFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Only absolute paths are accepted here and for the home folder, so the location never depends
    // on the current directory.
    if (config && config[0] == '/')
        return std::string(config) + "/plexa";
    std::string home;
    const char* h = std::getenv("HOME");
    if (h && h[0] == '/') {
        home = h;
    } else {
        struct passwd pw {};
        struct passwd* found = nullptr;
        // getpwuid_r places the strings of its result in this buffer, so pw_dir must be copied out
        // before the buffer goes.
        std::vector<char> buf(16384);
        if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
            found->pw_dir[0] == '/')
            home = found->pw_dir;
    }
    // An empty result tells the constructor to keep preferences in memory only.
    if (home.empty())
        return {};
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return home + "/.config/plexa";
}

UserDefaults::UserDefaults(std::string folder) : _impl(std::make_unique<Impl>())
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    _impl->folder = std::move(folder);
    if (_impl->folder.empty())
        Log::warning("no folder for user defaults; preferences are kept for this run only");
    // An empty path makes loadDomain return an empty domain that is not writable, so synchronize
    // passes over it.
    Impl::DomainState application = _impl->loadDomain(
        _impl->folder.empty() ? std::string() : _impl->folder + "/" + kApplicationDomainName + ".plist");
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->domain(Domain::Application) = std::move(application);
}

// Last chance to write pending changes. The standard store is never destroyed and relies on its
// exit handler instead.
UserDefaults::~UserDefaults() { synchronize(); }

const std::string& UserDefaults::folder() const { return _impl->folder; }

std::string UserDefaults::pathForDomain(Domain domain) const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->domain(domain).path;
}

void UserDefaults::registerDefaults(const PropertyList::Dictionary& defaults)
{
    std::vector<std::string> keys;
    keys.reserve(defaults.size());
    for (const auto& entry : defaults)
        keys.push_back(entry.first);
    // Merges into the earlier registrations: a key given again takes the new value, a null value
    // removes its key, and other keys stay.
    _impl->update(keys, [&] {
        for (const auto& [key, value] : defaults)
            _impl->store(Domain::Registration, key, value);
    });
}

void UserDefaults::setArguments(const std::vector<std::string>& arguments)
{
    // A key is a dash followed by a letter, so "-5" can be a value: "-n -5" sets n to "-5".
    auto isKey = [](const std::string& a) {
        return a.size() > 1 && a[0] == '-' && std::isalpha(static_cast<unsigned char>(a[1]));
    };
    PropertyList::Dictionary parsed;
    // Pairs a key with the argument after it, unless that is missing or is a key itself. From "-a
    // 1 file -b -c 2" come a = "1" and c = "2", while "file" and "-b" are skipped. Values stay
    // strings and are converted when read; a repeated key keeps its last value.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (!isKey(arguments[i]) || i + 1 >= arguments.size() || isKey(arguments[i + 1]))
            continue;
        parsed[arguments[i].substr(1)] = PropertyList(arguments[i + 1]);
        ++i;
    }
    // The new set replaces the old one completely. The keys of both are compared, so observers
    // also hear of arguments that have gone.
    std::set<std::string> keys;
    {
        std::lock_guard<std::mutex> lock(_impl->mutex);
        for (const auto& entry : _impl->domain(Domain::Argument).values)
            keys.insert(entry.first);
    }
    for (const auto& entry : parsed)
        keys.insert(entry.first);
    _impl->update(std::vector<std::string>(keys.begin(), keys.end()),
                  [&] { _impl->domain(Domain::Argument).values = parsed; });
}

void UserDefaults::addSuite(const std::string& name)
{
    if (!isPlainFileName(name) || name == kApplicationDomainName)
        KW_THROW(KWIllegalArgumentException, "\"" + name + "\" cannot name a defaults suite");
    std::vector<std::string> keys;
    {
        std::lock_guard<std::mutex> lock(_impl->mutex);
        // Adding the same suite again does nothing; its file is not read a second time.
        if (_impl->suiteName == name)
            return;
        if (!_impl->suiteName.empty())
            KW_THROW(KWIllegalArgumentException,
                     "the defaults suite \"" + _impl->suiteName + "\" is already in the search list");
    }
    // Read outside the lock (file work); the keys it brings in are then
    // compared before and after, so their observers hear of them.
    Impl::DomainState loaded =
        _impl->loadDomain(_impl->folder.empty() ? std::string() : _impl->folder + "/" + name + ".plist");
    // Only keys in the loaded file can gain a new effective value, so these are enough for the
    // comparison.
    for (const auto& entry : loaded.values)
        keys.push_back(entry.first);
    _impl->update(keys, [&] {
        // Checked again because the lock was released during the file work.
        if (!_impl->suiteName.empty())
            return; // another thread added a suite meanwhile
        // searchList includes the suite only once it has a name, so name and values are set under
        // the same lock for the later comparison to see them.
        _impl->suiteName = name;
        _impl->domain(Domain::Suite) = std::move(loaded);
    });
}

std::string UserDefaults::suiteName() const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->suiteName;
}

// -- Reads -------------------------------------------------------------------

PropertyList UserDefaults::objectForKey(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->effective(key);
}

PropertyList UserDefaults::objectForKey(const std::string& key, Domain domain) const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    // Looks in this one domain without falling back to the others.
    const auto& values = _impl->domain(domain).values;
    const auto it = values.find(key);
    return it == values.end() ? PropertyList() : it->second;
}

bool UserDefaults::boolForKey(const std::string& key) const { return toBool(objectForKey(key)); }

std::int64_t UserDefaults::integerForKey(const std::string& key) const { return toInteger(objectForKey(key)); }

float UserDefaults::floatForKey(const std::string& key) const
{
    return static_cast<float>(toDouble(objectForKey(key)));
}

double UserDefaults::doubleForKey(const std::string& key) const { return toDouble(objectForKey(key)); }

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const
{
    return toString(objectForKey(key));
}

std::optional<PropertyList::Array> UserDefaults::arrayForKey(const std::string& key) const
{
    const PropertyList v = objectForKey(key);
    // The container reads do not convert: a value of another type gives nullopt, just as a missing
    // key does.
    return v.isArray() ? std::optional<PropertyList::Array>(v.array()) : std::nullopt;
}

std::optional<PropertyList::Dictionary> UserDefaults::dictionaryForKey(const std::string& key) const
{
    const PropertyList v = objectForKey(key);
    return v.isDictionary() ? std::optional<PropertyList::Dictionary>(v.dictionary()) : std::nullopt;
}

std::optional<PropertyList::Data> UserDefaults::dataForKey(const std::string& key) const
{
    const PropertyList v = objectForKey(key);
    return v.isData() ? std::optional<PropertyList::Data>(v.data()) : std::nullopt;
}

// -- Writes ------------------------------------------------------------------

void UserDefaults::setObject(const std::string& key, const PropertyList& value)
{
    setObject(key, value, Domain::Application);
}

void UserDefaults::setObject(const std::string& key, const PropertyList& value, Domain domain)
{
    // The missing suite is only noted inside the change; the exception is thrown once update has
    // released the lock.
    bool noSuite = false;
    _impl->update({key}, [&] {
        if (domain == Domain::Suite && _impl->suiteName.empty())
            noSuite = true;
        else
            _impl->store(domain, key, value);
    });
    if (noSuite)
        KW_THROW(KWIllegalArgumentException, "no defaults suite has been added");
}

void UserDefaults::setBool(const std::string& key, bool value) { setObject(key, PropertyList(value)); }

void UserDefaults::setInteger(const std::string& key, std::int64_t value) { setObject(key, PropertyList(value)); }

void UserDefaults::setFloat(const std::string& key, float value)
{
    // Widening is exact, but the stored double shows the float's rounding: 0.1f reads back as the
    // string "0.10000000149011612".
    setObject(key, PropertyList(static_cast<double>(value)));
}

void UserDefaults::setDouble(const std::string& key, double value) { setObject(key, PropertyList(value)); }

void UserDefaults::setString(const std::string& key, const std::string& value) { setObject(key, PropertyList(value)); }

// Affects the application domain only, so a value in the suite or the registered defaults can show
// through again.
void UserDefaults::removeObject(const std::string& key) { setObject(key, PropertyList()); }

bool UserDefaults::synchronize()
{
    // Held for the whole run. Without it, a thread with an older snapshot could finish its write
    // after a newer one and bring old values back.
    std::lock_guard<std::mutex> io(_impl->ioMutex);
    bool ok = true;
    for (Domain d : {Domain::Application, Domain::Suite}) {
        PropertyList::Dictionary snapshot;
        std::string path;
        {
            std::lock_guard<std::mutex> lock(_impl->mutex);
            Impl::DomainState& state = _impl->domain(d);
            // Skipped domains do not affect the result, so a run with nothing to write returns
            // true.
            if (!state.dirty || !state.writable || state.path.empty())
                continue;
            snapshot = state.values;
            path = state.path;
            // Cleared together with the snapshot, not after the write, so a change made during the
            // write marks the domain again and goes out with the next run.
            state.dirty = false;
        }
        std::string reason;
        if (!writeFileAtomically(path, _impl->serialize(snapshot, path), reason)) {
            {
                std::lock_guard<std::mutex> lock(_impl->mutex);
                // The snapshot did not reach the file, so the domain is marked again for a later
                // run to retry. The other domain is still attempted.
                _impl->domain(d).dirty = true;
            }
            _impl->warn(std::string("cannot write the ") + domainName(d) + " user defaults: " + reason);
            ok = false;
        }
    }
    return ok;
}

// -- Listing -----------------------------------------------------------------

std::vector<std::string> UserDefaults::allKeys() const
{
    // The set merges keys present in several domains and returns them sorted.
    std::set<std::string> keys;
    {
        std::lock_guard<std::mutex> lock(_impl->mutex);
        for (Domain d : _impl->searchList())
            for (const auto& entry : _impl->domain(d).values)
                keys.insert(entry.first);
    }
    return std::vector<std::string>(keys.begin(), keys.end());
}

std::vector<std::string> UserDefaults::keys(Domain domain) const
{
    std::vector<std::string> keys;
    std::lock_guard<std::mutex> lock(_impl->mutex);
    for (const auto& entry : _impl->domain(domain).values)
        keys.push_back(entry.first);
    return keys;
}

// -- Colours -----------------------------------------------------------------

std::optional<PropertyList::Data> UserDefaults::archiveColor(const KWColor& color)
{
    float rgba[4];
    // The conversion to sRGB can throw; the caller then gets nullopt instead of an exception.
    try {
        color.getRGBA(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB), rgba[0], rgba[1], rgba[2],
                      rgba[3]);
    } catch (const KWException&) {
        return std::nullopt;
    }
    PropertyList::Data data(kColorTag, kColorTag + 4);
    for (float component : rgba) {
        // Stored as a 64-bit double, least significant byte first. Shifting the bits out makes the
        // order the same on any host: 1.0 is 0x3FF0000000000000 and becomes six zero bytes, then
        // F0, 3F.
        const double v = component;
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int i = 0; i < 8; ++i)
            data.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    return data;
}

bool UserDefaults::unarchiveColor(const PropertyList::Data& data, KWColor& out)
{
    // The size is tested first, so neither the tag comparison nor the loop below can read past the
    // end.
    if (data.size() != kColorArchiveSize || !std::equal(kColorTag, kColorTag + 4, data.begin()))
        return false;
    double rgba[4];
    for (int c = 0; c < 4; ++c) {
        std::uint64_t bits = 0;
        // Mirrors archiveColor: byte i of component c sits at 4 + 8 * c + i, so component 2 starts
        // at byte 20.
        for (int i = 0; i < 8; ++i)
            bits |= static_cast<std::uint64_t>(data[4 + 8 * c + i]) << (8 * i);
        std::memcpy(&rgba[c], &bits, sizeof bits);
        // `out` is assigned only after all four components pass, so a false return leaves the
        // caller's colour as it was.
        if (!std::isfinite(rgba[c]))
            return false;
    }
    out = KWColor(static_cast<float>(rgba[0]), static_cast<float>(rgba[1]), static_cast<float>(rgba[2]),
                  static_cast<float>(rgba[3]), KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB));
    return true;
}

void UserDefaults::setColor(const std::string& key, const KWColor& color)
{
    // A colour without an sRGB form stores nothing, so the key falls back to
    // its registered default rather than keeping a stale colour.
    const std::optional<PropertyList::Data> archive = archiveColor(color);
    setObject(key, archive ? PropertyList(*archive) : PropertyList());
}

std::optional<KWColor> UserDefaults::colorForKey(const std::string& key, bool* error) const
{
    const PropertyList v = objectForKey(key);
    KWColor color;
    const bool readable = v.isData() && unarchiveColor(v.data(), color);
    // A missing key is not an error. The flag is raised only when a value exists but is not a
    // colour archive, and it is cleared otherwise, so callers need not initialise it.
    if (error)
        *error = !v.isNull() && !readable;
    return readable ? std::optional<KWColor>(color) : std::nullopt;
}

KWColor UserDefaults::colorForKey(const std::string& key, const KWColor& defaultColor, bool* error) const
{
    // The default covers both a missing and an unreadable value; only `error` tells them apart.
    return colorForKey(key, error).value_or(defaultColor);
}

std::vector<std::string> UserDefaults::removeUnreadableColors(const std::vector<std::string>& keys)
{
    std::vector<std::string> removed;
    for (const std::string& key : keys) {
        bool error = false;
        colorForKey(key, &error);
        if (!error)
            continue;
        // Only a value in the application domain can be removed and reported. An unreadable one
        // that exists only in another domain is left alone.
        if (!objectForKey(key, Domain::Application).isNull()) {
            removeObject(key);
            removed.push_back(key);
        }
    }
    return removed;
}

// -- Observation -------------------------------------------------------------

UserDefaults::ObserverToken UserDefaults::addObserver(const std::string& key, Observer callback)
{
    std::lock_guard<std::mutex> lock(_impl->registry->mutex);
    // Tokens count up from 1 and are not reused after removal, so a delivery posted for a removed
    // observer cannot reach a later one.
    const ObserverToken token = _impl->registry->next++;
    _impl->registry->observers.emplace(token, std::make_pair(key, std::move(callback)));
    return token;
}

void UserDefaults::removeObserver(ObserverToken token)
{
    std::lock_guard<std::mutex> lock(_impl->registry->mutex);
    // An unknown token erases nothing. Deliveries already posted for this token find no callback
    // when they run.
    _impl->registry->observers.erase(token);
}

} // namespace rt
