/*
 * Holds a preset as a property-list dictionary together with a name and a file path. The typed
 * getters read the dictionary and fall back to a neutral value when a key is missing or has
 * another type. Setters change memory only, and save() writes the whole dictionary to the path, so
 * entries this class does not know survive a load and save. Whether a preset is writable or
 * user-created is worked out from where its resolved path lies relative to the application's
 * resources.
 */
#include <Talvex/UI/state/QVBasePreset.h>

#include <kernwell/KWString.h>
#include <runtime/Bundle.h>
#include <runtime/FileSystem.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string presetFileStem(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    // Only the last extension goes: "/a/Warm.v2.xml" gives "Warm.v2". A dot in first place is
    // kept, so ".warm" does not become an empty name.
    const std::size_t dot = file.rfind('.');
    if (dot != std::string::npos && dot > 0)
        file.erase(dot);
    return file;
}

/// The path with links resolved; for a missing file, its folder resolved and
/// the file name kept; else the path itself.
std::string presetResolvedPath(const std::string& path)
{
    std::string resolved = rt::FileSystem::resolvePath(path);
    if (!resolved.empty())
        return resolved;
    const std::size_t slash = path.rfind('/');
    // With no slash, or only the leading one, there is no folder part to resolve.
    if (slash == std::string::npos || slash == 0)
        return path;
    const std::string folder = rt::FileSystem::resolvePath(path.substr(0, slash));
    // The substring starts at the slash, so it also supplies the separator: folder "/real" and
    // path "/link/new.xml" give "/real/new.xml".
    return folder.empty() ? path : folder + path.substr(slash);
}

} // namespace

QVBasePreset::QVBasePreset(std::string path, std::string name, const std::string& tag)
    : _name(std::move(name)), _path(std::move(path))
{
    // Reads the member and not the parameter, which has already been moved from.
    _dictionary["DisplayName"] = rt::PropertyList(_name);
    _dictionary["tag"] = rt::PropertyList(tag);
}

QVBasePreset::QVBasePreset(const std::string& path) : _name(presetFileStem(path)), _path(path)
{
    std::string text;
    rt::PropertyList root;
    // The tests run in order, each needing the result of the one before. If any fails, the
    // dictionary stays empty without an error, and displayName() then answers the file's stem.
    if (rt::FileSystem::readFile(path, text) && rt::PropertyList::readXML(text, root) && root.isDictionary())
        _dictionary = root.dictionary();
}

QVBasePreset::~QVBasePreset() = default;

std::string QVBasePreset::defaultTag()
{
    return std::string();
}

std::string QVBasePreset::generateTag()
{
    std::uint8_t bytes[16] = {};
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        // getrandom may deliver fewer bytes than asked, so the loop continues from where it
        // stopped. Zero or an error ends it.
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    if (got < sizeof bytes) {
        // Refills all 16 bytes, including any the loop had already obtained.
        std::random_device device;
        for (std::uint8_t& byte : bytes)
            byte = static_cast<std::uint8_t>(device());
    }
    // Keeps the low four bits and sets the high four: 0xAB becomes 0x4B, so the third group starts
    // with 4.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    // Keeps the low six bits: 0xFF becomes 0xBF, so the fourth group starts with 8, 9, A or B.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // variant 1
    // 32 hex digits, 4 hyphens and the terminating null.
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0], bytes[1],
                  bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

// Changes the name alone. A stored "DisplayName" entry stays and still wins in displayName().
void QVBasePreset::setName(const std::string& name)
{
    if (name != _name)
        _name = name;
}

// Moves no file; the next save() writes to the new path.
void QVBasePreset::setPath(const std::string& path)
{
    if (path != _path)
        _path = path;
}

std::string QVBasePreset::tag() const { return stringValue("tag"); }
void QVBasePreset::setTag(const std::string& tag) { setValue("tag", rt::PropertyList(tag)); }

std::string QVBasePreset::displayName() const
{
    const rt::PropertyList name = value("DisplayName");
    // A stored empty string still counts as a display name; the fallback is for a missing or
    // non-string entry.
    return name.isString() ? name.string() : _name;
}

void QVBasePreset::setDisplayName(const std::string& displayName)
{
    setValue("DisplayName", rt::PropertyList(displayName));
}

std::string QVBasePreset::description() const { return stringValue("Description"); }
void QVBasePreset::setDescription(const std::string& description)
{
    setValue("Description", rt::PropertyList(description));
}

bool QVBasePreset::isHidden() const { return boolValue("IsHidden"); }
void QVBasePreset::setIsHidden(bool hidden) { setValue("IsHidden", rt::PropertyList(hidden)); }
bool QVBasePreset::isRegionalDefault() const { return boolValue("IsRegionalDefault"); }
void QVBasePreset::setIsRegionalDefault(bool regionalDefault)
{
    setValue("IsRegionalDefault", rt::PropertyList(regionalDefault));
}

bool QVBasePreset::save() const
{
    if (_path.empty())
        return false;
    std::string xml;
    if (!rt::PropertyList::writeXML(rt::PropertyList(_dictionary), xml))
        return false;
    // Writing atomically puts a new file in place of the old one, so an existing regular file's
    // permissions are read first and passed on. The mask drops the file type bits: 0100600 gives
    // 0600. A new file gets 0644, subject to how the writer applies it.
    mode_t mode = 0644;
    struct stat info{};
    if (::stat(_path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        mode = info.st_mode & 07777;
    return rt::FileSystem::writeFileAtomically(_path, xml, mode).ok;
}

std::string QVBasePreset::applicationResourceFolder()
{
    const std::shared_ptr<rt::Bundle> bundle = rt::Bundle::mainBundle();
    if (!bundle)
        return std::string();
    // Resolved so that it can be compared with resolved preset paths. Both callers treat an empty
    // result as an unknown folder.
    return rt::FileSystem::resolvePath(bundle->resourcesPath());
}

bool QVBasePreset::isWritable() const
{
    // access() also fails for a missing file, so a preset that has not been saved yet is not
    // writable.
    if (_path.empty() || ::access(_path.c_str(), W_OK) != 0)
        return false;
    const std::string resources = applicationResourceFolder();
    // With the resource folder unknown, file access alone decides and the answer is true;
    // isUserCreated() answers false in the same case.
    return resources.empty() || !rt::FileSystem::isInside(resources, presetResolvedPath(_path));
}

bool QVBasePreset::isUserCreated() const
{
    const std::string resources = applicationResourceFolder();
    if (resources.empty())
        return false;
    return !rt::FileSystem::isInside(resources, presetResolvedPath(_path));
}

bool QVBasePreset::isEqualToPreset(const QVBasePreset&) const
{
    return false;
}

int QVBasePreset::compare(const QVBasePreset& other) const
{
    // Orders by name, not display name. "Warm" and "warm" compare as 0, so 0 does not mean the
    // same preset.
    return KWString(_name).compareCaseInsensitive(KWString(other._name));
}

std::string QVBasePreset::extendedDescription() const
{
    return description();
}

rt::PropertyList QVBasePreset::value(const std::string& key) const
{
    const auto it = _dictionary.find(key);
    // Uses find so that reading a missing key adds no entry that save() would write out.
    return it == _dictionary.end() ? rt::PropertyList() : it->second;
}

void QVBasePreset::setValue(const std::string& key, rt::PropertyList value)
{
    _dictionary[key] = std::move(value);
}

double QVBasePreset::doubleValue(const std::string& key) const
{
    const rt::PropertyList v = value(key);
    if (v.isReal())
        return v.realValue();
    if (v.isInteger())
        return double(v.integerValue());
    return 0.0;
}

int QVBasePreset::intValue(const std::string& key) const
{
    const rt::PropertyList v = value(key);
    if (v.isInteger()) {
        // Keeps the low 32 bits: 4294967295 reads as -1, and 4294967297 as 1.
        const std::int64_t i = v.integerValue();
        // Stored as unsigned 32-bit numbers, read as int.
        return static_cast<int>(static_cast<std::uint32_t>(i));
    }
    if (v.isReal()) {
        const double d = v.realValue();
        // Comes before the range tests because NaN would pass both of them. Infinity also gives 0,
        // not a limit.
        if (!std::isfinite(d))
            return 0;
        // Converting an out-of-range double to int is undefined, so large values are clamped
        // first: 1e12 gives 2147483647. Values in range lose their fraction, so -2.7 gives -2.
        if (d >= double(std::numeric_limits<int>::max()))
            return std::numeric_limits<int>::max();
        if (d <= double(std::numeric_limits<int>::min()))
            return std::numeric_limits<int>::min();
        return static_cast<int>(d);
    }
    return 0;
}

bool QVBasePreset::boolValue(const std::string& key) const
{
    const rt::PropertyList v = value(key);
    if (v.isBool())
        return v.boolValue();
    // Accepts flags stored as numbers, any non-zero value being true. Reals and strings read as
    // false.
    if (v.isInteger())
        return v.integerValue() != 0;
    return false;
}

std::string QVBasePreset::stringValue(const std::string& key) const
{
    const rt::PropertyList v = value(key);
    // Numbers and booleans are not converted to text; they read as an empty string, like a missing
    // key.
    return v.isString() ? v.string() : std::string();
}
