/*
 * Builds and maintains the tree of library entries: names, flags, paths on disk, sort order,
 * icons, archive values and deletion. A parent owns its children through shared references, while
 * a child holds a plain pointer back, so the methods that add, remove or destroy entries keep the
 * two in step. Paths and owners are found by walking up the parents; sorting, icon resets,
 * refreshes and deletion walk down the descendants. Icons are loaded on demand and kept both per
 * entry and in one store for the process. Filters decide which children are counted or shown
 * without changing the tree itself.
 */
#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/Library/QVLibThumbnail.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Library/QVLibWorkspaceIcons.h>
#include <Talvex/Library/QVLibraryText.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWTimecode.h>
#include <kernwell/KWURL.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>
#include <runtime/Bundle.h>
#include <runtime/DocumentController.h>
#include <runtime/FileSystem.h>
#include <runtime/Json.h>
#include <runtime/Log.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>

#include <sys/stat.h>

// The base folders that rootPathForFlags chooses from. They start out empty, and while the chosen
// one is empty getAbsolutePath builds its result from the entry names alone.
std::string QVLibraryEntry::kUserRootPath;
std::string QVLibraryEntry::kPreTollanUserRootPath;
std::string QVLibraryEntry::kGlobalRootPath;
std::string QVLibraryEntry::kAppBundleRootPath;

namespace {

// The icons shared by all entries, and the optional function that supplies them. `loaded` records
// that loading was tried, not that it succeeded, so any of the icons may be null afterwards.
struct ClassIcons {
    bool loaded = false;
    QVLibraryIconRef folder;
    QVLibraryIconRef folderSmall;
    QVLibraryIconRef genericXML;
    QVLibraryIconRef badge;
    std::function<QVLibraryIconRef(const std::string&)> loader;
};

// Kept inside a function so that it is constructed on first use, whatever the order in which other
// static objects are initialised.
ClassIcons& classIcons()
{
    static ClassIcons icons;
    return icons;
}

// The replaceable test for open documents. While it is empty, isOpenDocumentFile asks the shared
// document controller instead.
std::function<bool(const std::string&)>& openDocumentCheck()
{
    static std::function<bool(const std::string&)> check;
    return check;
}

/// The icon of the PNG at `path` at its own size; null when it cannot be read.
QVLibraryIconRef libraryIconFromPNG(const std::string& path)
{
    std::shared_ptr<KWBitmap> bitmap;
    // An unreadable picture must cost just the icon, so the reader's exception ends here and
    // callers deal with null alone.
    try {
        bitmap = KWImageIO::readPNG(KWURL(KWString(path)));
    } catch (const std::exception&) {
        return nullptr;
    }
    if (!bitmap)
        return nullptr;
    return QVLibraryIcon::atFullSize(bitmap);
}

// Finds a PNG in the Talvex bundle by its name without extension. A missing bundle, a missing
// resource and an unreadable file all give null.
QVLibraryIconRef bundleIcon(const std::string& name)
{
    const auto bundle = rt::Bundle::bundleWithIdentifier(QVTalvexBundleID());
    if (!bundle)
        return nullptr;
    const std::string path = bundle->pathForResource(name, "png");
    return path.empty() ? nullptr : libraryIconFromPNG(path);
}

// Replaces the first number directive of a localised format ("%d", "%.1f",
// "%@") with `number`, so that a translated text can never act as a format.
std::string applyNumberFormat(const std::string& format, double value, bool integer)
{
    const auto percent = format.find('%');
    char text[64];
    // A translation without a directive still has to show the value, so the number goes behind the
    // text: "KB" with 12 becomes "KB 12".
    if (percent == std::string::npos) {
        std::snprintf(text, sizeof text, integer ? "%.0f" : "%.1f", value);
        return format + " " + text;
    }
    // Steps over the directive by hand instead of passing the format to snprintf. For "%.1f MB"
    // and 1.9, `end` moves past the dot, the digit and the "f", precision becomes 1, and the
    // result is "1.9 MB". A dot without digits means precision 0.
    std::size_t end = percent + 1;
    int precision = integer ? 0 : 1;
    if (end < format.size() && format[end] == '.') {
        ++end;
        precision = 0;
        while (end < format.size() && format[end] >= '0' && format[end] <= '9')
            precision = precision * 10 + (format[end++] - '0');
        precision = std::min(precision, 9);
    }
    // Length modifiers are skipped so that the whole of a directive such as "%lld" is replaced,
    // not just its beginning.
    while (end < format.size() && (format[end] == 'l' || format[end] == 'q'))
        ++end;
    if (end < format.size())
        ++end; // the conversion letter
    std::snprintf(text, sizeof text, "%.*f", integer ? 0 : precision, value);
    return format.substr(0, percent) + text + format.substr(end);
}

// Cuts off decimals instead of rounding: 1.96 with one decimal is scaled to 19.6, floored to 19
// and returned as 1.9. This keeps a size just below the next unit from being shown as 1024.0 of
// the smaller one.
double roundDown(double x, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::floor(x * scale) / scale;
}

// Wall-clock seconds since 1970 with a fraction; 1500000 microseconds give 1.5. The clock may be
// set back, so later calls are not guaranteed to return larger values.
double nowSeconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() / 1e6;
}

// Puts a backslash before quotes and backslashes, so that a name containing them cannot end the
// quoted string early in the strings file.
std::string escapeStringsText(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// One strings-file line "key" = "value";\n as UTF-16 little-endian with a
// byte-order mark.
bool writeStringsFile(const std::string& path, const std::string& key, const std::string& value)
{
    const std::u16string line =
        KWUTF8ToUTF16("\"" + escapeStringsText(key) + "\" = \"" + escapeStringsText(value) + "\";\n");
    // The mark FF FE comes first, then each UTF-16 unit with its low byte before its high byte:
    // "A" (0x0041) is written as 41 00. A character outside the basic plane arrives as two units
    // and is written the same way.
    std::string bytes = "\xFF\xFE";
    for (char16_t c : line) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return static_cast<bool>(rt::FileSystem::writeFileAtomically(path, bytes));
}

// Three-way comparison giving -1, 0 or 1. A NaN is neither smaller nor larger, so it compares as
// equal to everything.
int ordering(double a, double b) { return a < b ? -1 : a > b ? 1 : 0; }

} // namespace

// Zero without a bitmap, which rescaleIcon takes as the sign to use the icon's stored width and
// height instead.
double QVLibraryIcon::pixelWidth() const { return bitmap ? bitmap->getWidth() : 0; }
double QVLibraryIcon::pixelHeight() const { return bitmap ? bitmap->getHeight() : 0; }

std::shared_ptr<QVLibraryIcon> QVLibraryIcon::atFullSize(std::shared_ptr<KWBitmap> bitmap)
{
    auto icon = std::make_shared<QVLibraryIcon>();
    // The bitmap has to be in place before the two lines below, because pixelWidth and pixelHeight
    // read from it.
    icon->bitmap = std::move(bitmap);
    icon->width = icon->pixelWidth();
    icon->height = icon->pixelHeight();
    return icon;
}

QVLibraryOwner::~QVLibraryOwner() = default;
void QVLibraryOwner::sortEntry(QVLibraryEntry& entry) { entry.sortByName(); }
QVLibraryEntry* QVLibraryOwner::entryForLibraryPath(const std::string& path, QVLibraryEntry* root, bool byDisplayName)
{
    return root ? root->findDescendant(path, byDisplayName, 0) : nullptr;
}

// --- Creation and tree -------------------------------------------------------------

QVLibraryEntry::QVLibraryEntry(QVLibraryEntry* parent, const std::string& name) : _parent(parent), _name(name) {}

// Children may be held by others and outlive this entry, so their plain back pointers are cleared.
// The check leaves alone a child that has since been added to another parent.
QVLibraryEntry::~QVLibraryEntry()
{
    for (const auto& child : _descendants)
        if (child && child->_parent == this)
            child->_parent = nullptr;
}

// Copies the entry's own values but neither its parent nor its descendants, so the copy stands
// outside the tree. Icons are copied as references: resizing one through the copy also resizes it
// for the original. A new field that a copy should keep must be added here.
void QVLibraryEntry::copyFieldsTo(QVLibraryEntry& to) const
{
    to._name = _name;
    to._icon = _icon;
    to._smallIcon = _smallIcon;
    to._smallFinderIcon = _smallFinderIcon;
    to._flags = _flags;
    to._modifiedDate = _modifiedDate;
    to._fileSize = _fileSize;
    to._owner = _owner;
    to._objectType = _objectType;
    to._description = _description;
    to._hiddenExtension = _hiddenExtension;
    to._selectedTime = _selectedTime;
    to._displayName = _displayName;
    to._lastPathComponent = _lastPathComponent;
    to._factory = _factory;
    to._cloneOfEntry = _cloneOfEntry;
    to._theme = _theme;
    to._isFullyBlocked = _isFullyBlocked;
}

QVLibraryEntry::Ref QVLibraryEntry::copy() const
{
    auto made = std::make_shared<QVLibraryEntry>(nullptr, _name);
    copyFieldsTo(*made);
    return made;
}

// Takes a share in the child and makes this entry its parent. The child is not taken out of a
// former parent's list, nor is a duplicate looked for; callers have to see to both. Clearing kLeaf
// makes the entry count as a folder from now on.
void QVLibraryEntry::addDescendant(const Ref& child)
{
    if (!child)
        return;
    _hasDescendantArray = true;
    _descendants.push_back(child);
    child->_parent = this;
    clearFlags(kLeaf);
}

void QVLibraryEntry::removeDescendantAt(std::size_t index)
{
    if (index >= _descendants.size())
        return;
    // This reference keeps the child alive after the erase, which may drop the last other one, so
    // that its parent pointer can still be reset. The entry stays a folder even when its list
    // becomes empty, since neither kLeaf nor _hasDescendantArray is touched.
    Ref child = _descendants[index];
    _descendants.erase(_descendants.begin() + static_cast<std::ptrdiff_t>(index));
    if (child->_parent == this)
        child->_parent = nullptr;
}

void QVLibraryEntry::removeDescendant(const QVLibraryEntry* child)
{
    for (std::size_t i = 0; i < _descendants.size(); ++i)
        if (_descendants[i].get() == child)
            return removeDescendantAt(i);
}

QVLibraryEntry* QVLibraryEntry::getDescendant(std::size_t index) const
{
    return index < _descendants.size() ? _descendants[index].get() : nullptr;
}

bool QVLibraryEntry::hasDescendants() { return !_descendants.empty(); }
std::size_t QVLibraryEntry::numberOfDescendants() { return _descendants.size(); }

namespace {
// Decides whether a child shows under a filter. A folder without children passes whatever the
// filter says, a folder with children passes when something below it does, and a leaf is tested
// itself. The filter must not be null; the callers below have already handled that case.
bool childPasses(QVLibraryEntry& child, const QVLibraryEntryFilter* filter)
{
    const bool has = child.hasDescendants();
    if (!child.isLeaf() && !has)
        return true;
    if (has)
        return child.hasDescendants(filter);
    return filter->isAllowed(child);
}
} // namespace

bool QVLibraryEntry::hasDescendants(const QVLibraryEntryFilter* filter)
{
    if (!filter || filter->allAllowed())
        return hasDescendants();
    for (const auto& child : _descendants)
        if (childPasses(*child, filter))
            return true;
    return false;
}

std::size_t QVLibraryEntry::numberOfDescendants(const QVLibraryEntryFilter* filter)
{
    if (!filter || filter->allAllowed())
        return numberOfDescendants();
    std::size_t count = 0;
    for (const auto& child : _descendants)
        if (childPasses(*child, filter))
            ++count;
    return count;
}

QVLibraryEntry* QVLibraryEntry::getDescendant(std::size_t index, const QVLibraryEntryFilter* filter)
{
    if (!filter || filter->allAllowed())
        return getDescendant(index);
    // The index counts passing children alone, as `index--` is evaluated only after childPasses
    // succeeds. With A passing, B failing and C passing, index 1 drops to 0 at A, ignores B and
    // returns C. This keeps indexes in line with the filtered numberOfDescendants.
    for (const auto& child : _descendants)
        if (childPasses(*child, filter) && index-- == 0)
            return child.get();
    return nullptr;
}

// Answers the nearest owner, starting with the entry itself, so an owner set on a subtree takes
// precedence over the one at the top.
QVLibraryOwner* QVLibraryEntry::getOwner() const
{
    for (const QVLibraryEntry* entry = this; entry; entry = entry->_parent)
        if (entry->_owner)
            return entry->_owner;
    return nullptr;
}

// --- Flags and names ---------------------------------------------------------------

void QVLibraryEntry::select()
{
    // The time is taken only on the change from unselected to selected. Selecting an entry again
    // keeps its place in the order given by compareSelectedTime.
    if (!isSelected())
        _selectedTime = nowSeconds();
    setFlags(kSelected);
}

void QVLibraryEntry::deselectAll()
{
    deselect();
    for (const auto& child : _descendants)
        child->deselectAll();
}

void QVLibraryEntry::setInUserDirFlagForFolders()
{
    for (const auto& child : _descendants)
        child->setInUserDirFlagForFolders();
    if (!isLeaf())
        setFlags(kInUserDir);
}

// Expects the extension without its dot and ignores case.
bool QVLibraryEntry::isPathExtensionXML(const std::string& extension)
{
    for (const char* known : {"plxn", "plxe", "plxi", "plxt", "plxl"})
        if (QVLibraryText::equalsIgnoringCase(extension, known))
            return true;
    return false;
}

// Splits off a known document extension: "Glow.plxe" is stored as "Glow" with the hidden extension
// "plxe". Other endings stay part of the name, so "Take 1.5" is kept whole, and in that case an
// earlier hidden extension remains as it was.
void QVLibraryEntry::setDisplayName(const std::string& name)
{
    const std::string extension = QVLibraryText::pathExtension(name);
    if (!extension.empty() && isPathExtensionXML(extension)) {
        setHiddenExtension(extension);
        _displayName = QVLibraryText::deletingPathExtension(name);
    } else {
        _displayName = name;
    }
}

// The extension may be stored with or without its dot; the answer has exactly one added when it is
// missing, and is empty when there is no extension.
std::string QVLibraryEntry::getHiddenExtension() const
{
    if (_hiddenExtension.empty())
        return {};
    return _hiddenExtension[0] == '.' ? _hiddenExtension : "." + _hiddenExtension;
}

bool QVLibraryEntry::setDescription(const std::string& text, bool)
{
    _description = text;
    return true;
}

bool QVLibraryEntry::setTheme(const std::string& theme, bool)
{
    _theme = theme;
    return true;
}

std::string QVLibraryEntry::getDescriptionLine1() { return getDisplayName(); }

// Makes the entry look older than its folder on disk, so that the parent's next
// checkForModifiedFolders reads the folder again if it has a list of descendants.
void QVLibraryEntry::dirty() { _modifiedDate = kDistantPast; }

// Picks the unit by powers of 1024 and rounds down within it. 1023 is shown in bytes, 1536 as 1
// KB, and 1.96 MB as 1.9. Larger units are cut at more decimals, two for GB and three for TB and
// PB, although the localised format sets how many are printed.
std::string QVLibraryEntry::fileSizeText(std::uint64_t s)
{
    constexpr double KiB = 1024.0, MiB = KiB * 1024, GiB = MiB * 1024, TiB = GiB * 1024, PiB = TiB * 1024;
    const double x = static_cast<double>(s);
    if (s < 1024)
        return applyNumberFormat(QVLocalizedString("Filebrowser Filesize Bytes").toUTF8(), x, true);
    if (s < 1048576)
        return applyNumberFormat(QVLocalizedString("Filebrowser Filesize KB").toUTF8(), std::floor(x / KiB), true);
    if (x < GiB)
        return applyNumberFormat(QVLocalizedString("Filebrowser Filesize MB").toUTF8(), roundDown(x / MiB, 1), false);
    if (x < TiB)
        return applyNumberFormat(QVLocalizedString("Filebrowser Filesize GB").toUTF8(), roundDown(x / GiB, 2), false);
    if (x < PiB)
        return applyNumberFormat(QVLocalizedString("Filebrowser Filesize TB").toUTF8(), roundDown(x / TiB, 3), false);
    return applyNumberFormat(QVLocalizedString("Filebrowser Filesize PB").toUTF8(), roundDown(x / PiB, 3), false);
}

std::string QVLibraryEntry::getFileSizeAsString() const
{
    // Anything that is or was a container has no size of its own, even when its list is empty at
    // the moment.
    if (!_descendants.empty() || _hasDescendantArray || !isLeaf())
        return QVLocalizedString("Filebrowser Filesize Undefined").toUTF8();
    return fileSizeText(_fileSize);
}

// Turns a frame count into timecode. Zero frames and a rate that is not finite give the localised
// "undefined" text.
std::string QVLibraryEntry::durationText(std::uint32_t frames, double rate)
{
    const std::string undefined = QVLocalizedString("Filebrowser Duration Undefined").toUTF8();
    if (frames == 0 || !std::isfinite(rate))
        return undefined;
    KWTimecodeMode mode;
    // A tolerance is needed because rates are floating-point values and 29.97 is seldom met
    // exactly. These two rates use drop-frame counting, where frame numbers are skipped to stay
    // close to clock time.
    if (std::fabs(rate - 29.97) < 0.0001) {
        mode = KWTimecodeMode::thirtyDropFrame();
    } else if (std::fabs(rate - 59.94) < 0.0001) {
        mode = KWTimecodeMode::sixtyDropFrame();
    } else {
        // Non-drop rates count at the nearest whole rate (23.976 at 24).
        const double whole = std::round(rate);
        // Refuses rates that round to zero, such as 0.4, and negative ones, and keeps the value
        // within what the cast to int can hold.
        if (!(whole >= 1) || whole > 1e6)
            return undefined;
        mode = KWTimecodeMode::fromCode(KWTimecodeMode::kOther).withFps(static_cast<int>(whole));
    }
    return KWTimecode::getTimecode(frames, mode);
}

std::string QVLibraryEntry::getDurationAsString() { return durationText(getDuration(), getFrameRate()); }

// Frames divided by the rate, so 48 frames at 24 give 2 seconds. A rate of 0 gives 0 instead of a
// division by zero, which also gives compareDuration a usable value.
double QVLibraryEntry::getDurationInSeconds()
{
    const double rate = getFrameRate();
    return rate == 0 ? 0 : getDuration() / rate;
}

// --- Object type ---------------------------------------------------------------------

void QVLibraryEntry::setFactoryID(const KWUUID& id)
{
    // The type and its factory are set together, because isTypeOfObject compares the first and
    // asks the second about base classes. A null type clears the factory.
    _objectType = id;
    _factory = id.isNull() ? nullptr : QVFactories::getInstance().findFactory(id);
}

bool QVLibraryEntry::isTypeOfObject(const KWUUID& id) const
{
    if (id == _objectType)
        return true;
    return _factory && _factory->isKindOfClass(id);
}

// --- Paths ---------------------------------------------------------------------------

const std::string* QVLibraryEntry::rootPathForFlags(std::uint32_t rootFlags)
{
    // The order of the tests is the precedence when several flags are set: user, older user,
    // global, then application bundle. Null means that no root was asked for.
    if (rootFlags & kInUserDir)
        return &kUserRootPath;
    if (rootFlags & kInOlderUserDir)
        return &kPreTollanUserRootPath;
    if (rootFlags & kInGlobalDir)
        return &kGlobalRootPath;
    if (rootFlags & kInAppBundle)
        return &kAppBundleRootPath;
    return nullptr;
}

// Builds the path from the top down by asking the parent first. An entry marked kRootMarker starts
// again at the chosen root even though it has a parent. With a root of "/L", an unnamed top entry
// and a child "Titles", the result is "/L/Titles".
std::optional<std::string> QVLibraryEntry::getAbsolutePath(bool resolve, std::uint32_t rootFlags) const
{
    std::optional<std::string> base;
    if (!_parent || (_flags & kRootMarker)) {
        const std::string* root = rootPathForFlags(rootFlags);
        base = root ? *root : std::string();
    } else {
        base = _parent->getAbsolutePath(resolve, rootFlags);
    }
    if (!base)
        return std::nullopt;
    std::string path = *base;
    // The separator is added only between two non-empty parts, so an unnamed root gives "/L" and
    // not "/L/", and a root that already ends in a slash gets no second one.
    if (!path.empty() && !_name.empty() && path.back() != '/')
        path += '/';
    path += _name;
    // The disk is consulted only for entries flagged as aliases. A link that cannot be resolved
    // keeps its own path.
    if (resolve && (_flags & kAlias) && rt::FileSystem::isSymbolicLink(path)) {
        const std::string resolved = rt::FileSystem::resolvePath(path);
        if (!resolved.empty())
            path = resolved;
    }
    return path;
}

std::string QVLibraryEntry::getDisplayPath() const
{
    std::string text;
    // The topmost entry is left out of the text: for Root, Titles and Bold the path is
    // "Titles/Bold", and for Root itself it is empty.
    if (_parent && _parent->_parent)
        text = _parent->getDisplayPath();
    const std::string& display = getDisplayName();
    if (!text.empty() && !display.empty() && text.back() != '/')
        text += '/';
    if (_parent)
        text += display;
    return text;
}

// Makes the entry's folder and the ones above it. A folder whose name ends in ".localized" also
// gets an inner ".localized" folder with strings files that map the bare name, "Foo" for
// "Foo.localized", to the name to display.
bool QVLibraryEntry::createDirectoryStructure()
{
    const auto absolute = getAbsolutePath(false);
    if (!absolute || absolute->empty())
        return false;
    const std::string& p = *absolute;
    const bool localized = QVLibraryText::pathExtension(p) == "localized";
    const std::string bare = QVLibraryText::deletingPathExtension(rt::FileSystem::lastComponent(p));
    const std::string strings = rt::FileSystem::join(p, ".localized");
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
        if (!_parent || (_flags & kRootMarker)) {
            // A root makes its folder with the folders above it.
            if (!rt::FileSystem::createDirectories(p))
                return false;
        } else {
            // A parent that cannot be made fails the child.
            if (!_parent->createDirectoryStructure())
                return false;
            // A failing mkdir is accepted when the folder is there by now, for instance because
            // another process made it after the lstat above.
            if (::mkdir(p.c_str(), 0755) != 0 && !rt::FileSystem::isDirectory(p))
                return false;
        }
        if (!localized)
            return true;
        if (!rt::FileSystem::isDirectory(strings) && ::mkdir(strings.c_str(), 0755) != 0)
            return false;
        writeStringsFile(rt::FileSystem::join(strings, "en.strings"), bare, bare);
    } else {
        // lstat does not follow links, so a link to a folder fails the first test and is accepted
        // by the second, which asks about its target.
        if (!S_ISDIR(st.st_mode) && !rt::FileSystem::isDirectory(p))
            return false;
        if (!localized)
            return true;
    }
    const auto languages = rt::Bundle::preferredLanguages();
    const std::string language = languages.empty() ? std::string("en") : languages.front();
    // The language becomes a file name, so values with a slash or a leading dot are refused.
    // English is left out because a new folder gets its en.strings above.
    if (language != "en" && !language.empty() && language.find('/') == std::string::npos && language[0] != '.') {
        const std::string file = rt::FileSystem::join(strings, language + ".strings");
        // An existing translation is left untouched, and no file is written when the inner folder
        // is missing.
        if (!rt::FileSystem::exists(file) && rt::FileSystem::isDirectory(strings))
            writeStringsFile(file, bare, getDisplayName());
    }
    return true;
}

// --- Sorting -------------------------------------------------------------------------

int QVLibraryEntry::compareDisplayName(QVLibraryEntry& other)
{
    return QVLibraryText::compareLocalized(getDisplayName(), other.getDisplayName());
}

int QVLibraryEntry::compareDisplayNameFoldersLast(QVLibraryEntry& other)
{
    // Entries with descendants come after those without; names decide only within the two groups.
    const bool a = hasDescendants(), b = other.hasDescendants();
    if (a != b)
        return a ? 1 : -1;
    return QVLibraryText::compareLocalized(getDisplayName(), other.getDisplayName());
}

int QVLibraryEntry::compareDisplayNameDescendingFoldersLast(QVLibraryEntry& other)
{
    const bool a = hasDescendants(), b = other.hasDescendants();
    // Only the name comparison is reversed. Negating the whole ascending result would bring the
    // folders to the front.
    if (a != b)
        return a ? 1 : -1;
    return -QVLibraryText::compareLocalized(getDisplayName(), other.getDisplayName());
}

int QVLibraryEntry::compareModifiedDate(QVLibraryEntry& other)
{
    // An entry without a date is compared as kDistantPast, which puts it with the oldest ones.
    return ordering(_modifiedDate.value_or(kDistantPast), other._modifiedDate.value_or(kDistantPast));
}

int QVLibraryEntry::compareFileSize(QVLibraryEntry& other)
{
    return _fileSize < other._fileSize ? -1 : _fileSize > other._fileSize ? 1 : 0;
}

int QVLibraryEntry::compareDuration(QVLibraryEntry& other)
{
    return ordering(getDurationInSeconds(), other.getDurationInSeconds());
}

int QVLibraryEntry::compareSelectedTime(const QVLibraryEntry& other) const
{
    return ordering(_selectedTime, other._selectedTime);
}

int QVLibraryEntry::compareArtist(QVLibraryEntry& other)
{
    return QVLibraryText::compareLocalized(getArtist(), other.getArtist());
}

int QVLibraryEntry::compareAlbum(QVLibraryEntry& other)
{
    return QVLibraryText::compareLocalized(getAlbum(), other.getAlbum());
}

// Orders the descendants and then does the same in each child. The two kind orders leave the tree
// as it is, and a fixed-order entry ignores the icon orders for its whole subtree, since the
// return comes before the recursion.
void QVLibraryEntry::sort(SortOrder order)
{
    if (order == SortOrder::kind || order == SortOrder::kindDescending)
        return;
    if ((order == SortOrder::icons || order == SortOrder::iconsFoldersLast) && (_flags & kFixedOrder))
        return;
    if (_descendants.empty())
        return;
    using Compare = int (QVLibraryEntry::*)(QVLibraryEntry&);
    Compare compare = &QVLibraryEntry::compareDisplayName;
    switch (order) {
    case SortOrder::name:
    case SortOrder::icons: compare = &QVLibraryEntry::compareDisplayName; break;
    case SortOrder::nameDescending: compare = &QVLibraryEntry::compareDisplayNameDescending; break;
    case SortOrder::nameFoldersLast:
    case SortOrder::iconsFoldersLast: compare = &QVLibraryEntry::compareDisplayNameFoldersLast; break;
    case SortOrder::nameDescendingFoldersLast:
        compare = &QVLibraryEntry::compareDisplayNameDescendingFoldersLast;
        break;
    case SortOrder::date: compare = &QVLibraryEntry::compareModifiedDate; break;
    case SortOrder::dateDescending: compare = &QVLibraryEntry::compareModifiedDateDescending; break;
    case SortOrder::size: compare = &QVLibraryEntry::compareFileSize; break;
    case SortOrder::sizeDescending: compare = &QVLibraryEntry::compareFileSizeDescending; break;
    case SortOrder::duration: compare = &QVLibraryEntry::compareDuration; break;
    case SortOrder::durationDescending: compare = &QVLibraryEntry::compareDurationDescending; break;
    case SortOrder::artist: compare = &QVLibraryEntry::compareArtist; break;
    case SortOrder::artistDescending: compare = &QVLibraryEntry::compareArtistDescending; break;
    case SortOrder::album: compare = &QVLibraryEntry::compareAlbum; break;
    case SortOrder::albumDescending: compare = &QVLibraryEntry::compareAlbumDescending; break;
    case SortOrder::kind:
    case SortOrder::kindDescending: return;
    }
    // Stable, so entries that compare equal keep their previous relative order instead of changing
    // places from one sort to the next.
    std::stable_sort(_descendants.begin(), _descendants.end(),
                     [compare](const Ref& a, const Ref& b) { return ((*a).*compare)(*b) < 0; });
    for (const auto& child : _descendants)
        child->sort(order);
}

// --- Icons ---------------------------------------------------------------------------

void QVLibraryEntry::rescaleIcon(const QVLibraryIconRef& icon, double width, double height)
{
    // Fits the icon into the given box while keeping its proportions. A 200 by 100 picture in a 50
    // by 50 box has a ratio of 2 and becomes 50 by 25; a 100 by 200 one becomes 25 by 50. The size
    // is written to the icon object, so everyone sharing it sees the change.
    if (!icon || height <= 0)
        return;
    const double w = icon->pixelWidth() > 0 ? icon->pixelWidth() : icon->width;
    const double h = icon->pixelHeight() > 0 ? icon->pixelHeight() : icon->height;
    if (w <= 0 || h <= 0)
        return;
    const double a = w / h;
    if (a > width / height) {
        icon->width = width;
        icon->height = width / a;
    } else {
        icon->height = height;
        icon->width = a * height;
    }
}

QVLibraryIconRef QVLibraryEntry::getIcon(double width, double height)
{
    // A clone and its source share one picture: whichever is found or made is stored so that the
    // other need not make it again.
    if (!_icon && _cloneOfEntry && _cloneOfEntry->_icon)
        _icon = _cloneOfEntry->_icon;
    if (_icon) {
        rescaleIcon(_icon, width, height);
        return _icon;
    }
    // getIconForEntry may clear `retain` to say that its icon should not be kept. Such an icon is
    // returned for this call and asked for again next time.
    bool retain = true;
    QVLibraryIconRef made = getIconForEntry(kIconWidth, kIconHeight, retain);
    if (!made)
        return nullptr;
    if (retain) {
        _icon = made;
        if (_cloneOfEntry)
            _cloneOfEntry->_icon = made;
    }
    rescaleIcon(made, width, height);
    return made;
}

QVLibraryIconRef QVLibraryEntry::getSmallPreviewIcon(double width, double height, bool useFinderIcons)
{
    // The two kinds of small icon are kept apart, and `slot` refers to the member itself, so
    // filling it below also stores the icon in this entry.
    QVLibraryIconRef& slot = useFinderIcons ? _smallFinderIcon : _smallIcon;
    if (!slot && _cloneOfEntry)
        slot = useFinderIcons ? _cloneOfEntry->_smallFinderIcon : _cloneOfEntry->_smallIcon;
    if (!slot) {
        slot = getSmallPreviewIconForEntry(useFinderIcons);
        if (slot && _cloneOfEntry)
            (useFinderIcons ? _cloneOfEntry->_smallFinderIcon : _cloneOfEntry->_smallIcon) = slot;
    }
    if (slot) {
        // Unlike getIcon, this sets the requested size as it is, without fitting it to the
        // picture's proportions.
        slot->width = width;
        slot->height = height;
    }
    return slot;
}

QVLibraryIconRef QVLibraryEntry::getIconForEntry(double width, double height, bool& retain)
{
    retain = true;
    if (_descendants.empty())
        return nullptr;
    auto icon = getDefaultFolderIcon();
    rescaleIcon(icon, width, height);
    return icon;
}

QVLibraryIconRef QVLibraryEntry::getSmallPreviewIconForEntry(bool)
{
    return _descendants.empty() ? nullptr : getDefaultFolderSmallIcon();
}

void QVLibraryEntry::resetIcons()
{
    _icon.reset();
    _smallIcon.reset();
    _smallFinderIcon.reset();
    for (const auto& child : _descendants)
        child->resetIcons();
}

// Accepts either an absolute path to a regular file or a name. Whatever is not such a file goes to
// the loader if one is set, and otherwise to the bundle's resources.
QVLibraryIconRef QVLibraryEntry::loadLibraryIcon(const std::string& nameOrPath)
{
    if (nameOrPath.empty())
        return nullptr;
    struct stat st {};
    if (nameOrPath.front() == '/' && ::stat(nameOrPath.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return libraryIconFromPNG(nameOrPath);
    const ClassIcons& icons = classIcons();
    return icons.loader ? icons.loader(nameOrPath) : bundleIcon(nameOrPath);
}

void QVLibraryEntry::setIconLoader(std::function<QVLibraryIconRef(const std::string&)> loader)
{
    ClassIcons& icons = classIcons();
    icons.loader = std::move(loader);
    // Makes the next loadIcons fetch the shared icons through the new loader. Icons already kept
    // by entries stay until resetIcons is called.
    icons.loaded = false;
    QVLibWorkspaceIcons::forgetIcons();
}

void QVLibraryEntry::loadIcons()
{
    ClassIcons& icons = classIcons();
    if (icons.loaded)
        return;
    // Set before loading, so icons that come back null are not tried again at every request;
    // setIconLoader is what allows another attempt.
    icons.loaded = true;
    auto load = [&](const char* name) { return icons.loader ? icons.loader(name) : bundleIcon(name); };
    icons.folder = load("M_Library_Folder_Icon");
    // Loaded a second time because the display size is stored in the icon object. bundleIcon makes
    // a new object per call, so sizing the small icon leaves the large one alone.
    icons.folderSmall = load("M_Library_Folder_Icon");
    icons.genericXML = load("M_General_Document_Icon_Plexa");
    icons.badge = load("M_Library_UserContentBadge_Icon");
    maybeInitThumbnailCache();
}

QVLibraryIconRef QVLibraryEntry::getDefaultFolderIcon()
{
    loadIcons();
    return classIcons().folder;
}

QVLibraryIconRef QVLibraryEntry::getDefaultFolderSmallIcon()
{
    loadIcons();
    return classIcons().folderSmall;
}

QVLibraryIconRef QVLibraryEntry::getGenericXMLIcon()
{
    loadIcons();
    return classIcons().genericXML;
}

QVLibraryIconRef QVLibraryEntry::getLibraryBadgeIcon()
{
    loadIcons();
    return classIcons().badge;
}

std::mutex& QVLibraryEntry::getThumbnailCacheLock()
{
    static std::mutex lock;
    return lock;
}

void QVLibraryEntry::maybeInitThumbnailCache() { QVLibThumbnail::makeCache(); }

QVLibraryIconRef QVLibraryEntry::getThumbnailCache(const std::string& key)
{
    const std::optional<QVLibThumbnail::CacheHit> hit = QVLibThumbnail::cached(key);
    return hit ? hit->image : nullptr;
}

std::shared_ptr<const QVLibThumbnailInfo> QVLibraryEntry::getThumbnailInfoCache(const std::string& key)
{
    const std::optional<QVLibThumbnail::CacheHit> hit = QVLibThumbnail::cached(key);
    return hit ? hit->info : nullptr;
}

// --- Browsing state and maintenance ----------------------------------------------

std::vector<std::string> QVLibraryEntry::backupCollapsedEntries()
{
    std::vector<std::string> paths;
    paths.reserve(100);
    backupCollapsedEntries(paths);
    return paths;
}

void QVLibraryEntry::backupCollapsedEntries(std::vector<std::string>& paths)
{
    // Despite the method's name, the list receives the folders that are not collapsed, which
    // restoreCollapsedEntries then opens again. The walk also enters collapsed folders, so an open
    // folder inside a closed one is remembered too.
    for (const auto& child : _descendants) {
        if (child->isLeaf())
            continue;
        if (!child->isCollapsed())
            if (auto path = child->getAbsolutePath(false))
                paths.push_back(*path);
        child->backupCollapsedEntries(paths);
    }
}

void QVLibraryEntry::restoreCollapsedEntries(const std::vector<std::string>& paths)
{
    QVLibraryOwner* owner = getOwner();
    for (const auto& path : paths) {
        QVLibraryEntry* found = owner ? owner->entryForLibraryPath(path, this, false) : findDescendant(path, false, 0);
        if (found) {
            found->collapse(false);
            found->numberOfDescendants();
        }
    }
}

// Marks, from the bottom up, the folders that lead to something worth archiving. Old marks are
// cleared first. A leaf file to be archived marks its parent, a marked child passes the mark on,
// and an empty folder marks itself. archiveText runs this before encoding the tree.
void QVLibraryEntry::checkForFileEntries()
{
    clearFlags(kArchiveMark);
    for (const auto& child : _descendants) {
        if (!child->isLeaf())
            child->checkForFileEntries();
        else if (child->isFileSystemEntry() && child->shouldBeArchived())
            setFlags(kArchiveMark);
        if (child->getFlags() & kArchiveMark)
            setFlags(kArchiveMark);
    }
    if (_descendants.empty() && !isLeaf())
        setFlags(kArchiveMark);
}

// Drops the file entries that came from disk, keeping those of the global folder and the
// application bundle. Filled subfolders are handled first and removed if that leaves them empty.
// The index moves on only when nothing was removed, because a removal shifts the next child into
// the same place.
void QVLibraryEntry::reReadDirectoryContents()
{
    std::size_t i = 0;
    while (i < _descendants.size()) {
        QVLibraryEntry& child = *_descendants[i];
        if (!child.isLeaf() && !child._descendants.empty()) {
            child.reReadSubDirectoryContents();
            if (child._descendants.empty()) {
                removeDescendantAt(i);
                continue;
            }
        } else if (child.isFileSystemEntry() && !(child.getFlags() & (kInGlobalDir | kInAppBundle))) {
            removeDescendantAt(i);
            continue;
        }
        ++i;
    }
}

// Compares each listed folder below this one with its modification time on disk and has the
// changed ones drop their outdated entries. Returns true if this happened at any depth.
bool QVLibraryEntry::checkForModifiedFolders()
{
    bool changed = false;
    for (std::size_t i = 0; i < _descendants.size(); ++i) {
        // A reference of its own keeps the child valid while its contents are being changed.
        // Folders without a list have not been read yet, so there is nothing to refresh in them.
        Ref child = _descendants[i];
        if (child->isLeaf() || !child->_hasDescendantArray)
            continue;
        const auto path = child->getAbsolutePath(false);
        if (!path)
            continue;
        struct stat st {};
        // A folder that cannot be examined is skipped together with everything below it, and its
        // entries stay as they are.
        if (::stat(path->c_str(), &st) != 0)
            continue;
        const double modified = st.st_mtim.tv_sec + st.st_mtim.tv_nsec / 1e9;
        if (child->_modifiedDate.value_or(kDistantPast) < modified) {
            child->reReadDirectoryContents();
            child->_modifiedDate = modified;
            changed = true;
        }
        if (child->checkForModifiedFolders())
            changed = true;
    }
    return changed;
}

QVLibraryEntry* QVLibraryEntry::findDescendant(const std::string& path, bool useDisplayName, std::uint32_t locFlags)
{
    std::size_t location = 0, length = path.size();
    return findDescendant(path, useDisplayName, location, length, locFlags);
}

// Matches one path component, starting at `location`, against the direct children. For
// "Titles/Bold" the child "Title" is rejected, as the character after it is "s" and not a slash,
// while "Titles" matches and moves `location` to 6. Comparison ignores case, and when locFlags is
// not zero the child must have at least one of them.
QVLibraryEntry* QVLibraryEntry::findDescendant(const std::string& path, bool useDisplayName, std::size_t& location,
                                               std::size_t& length, std::uint32_t locFlags)
{
    if (_descendants.empty())
        return nullptr;
    QVLibraryEntry* rootMatch = nullptr;
    for (const auto& child : _descendants) {
        const std::string& candidate = useDisplayName ? child->getDisplayName() : child->getName();
        length = candidate.size();
        const std::size_t end = location + length;
        if (end < path.size()) {
            // A child named "/" is only remembered, so that a more specific match among the later
            // children wins. If it is returned in the end, `length` is 1 and `location` has not
            // moved.
            if (candidate == "/" && location < path.size() && path[location] == '/') {
                rootMatch = child.get();
                continue;
            }
            if (path[end] != '/' && path[end] != '\0')
                continue;
        } else if (end > path.size()) {
            continue;
        }
        if (!QVLibraryText::equalsIgnoringCase(std::string_view(path).substr(location, length), candidate))
            continue;
        if (locFlags != 0 && !(child->getFlags() & locFlags))
            continue;
        location += length;
        return child.get();
    }
    if (rootMatch) {
        length = 1;
        return rootMatch;
    }
    return nullptr;
}

// --- Deletion ------------------------------------------------------------------------

void QVLibraryEntry::setOpenDocumentCheck(std::function<bool(const std::string&)> check)
{
    openDocumentCheck() = std::move(check);
}

bool QVLibraryEntry::isOpenDocumentFile(const std::string& path)
{
    if (openDocumentCheck())
        return openDocumentCheck()(path);
    return rt::DocumentController::shared().documentForURL(path) != nullptr;
}

bool QVLibraryEntry::recycle(const std::string& path)
{
    const auto moved = rt::FileSystem::moveToTrash(path);
    if (!moved)
        rt::Log::error("error:" + moved.reason);
    return moved.ok;
}

// A container can be deleted only if all its children can, so one read-only or open item protects
// the folders above it. An entry without children must stand for something on disk.
bool QVLibraryEntry::canBeDeleted()
{
    if (isReadOnly())
        return false;
    if (!_descendants.empty()) {
        for (const auto& child : _descendants)
            if (!child->canBeDeleted())
                return false;
        return true;
    }
    if (!isFileSystemEntry())
        return false;
    if (_flags & kDocumentFile) {
        // The path is resolved here so that an alias is checked by the document it points to.
        const auto path = getAbsolutePath(true);
        return path && !isOpenDocumentFile(*path);
    }
    return true;
}

bool QVLibraryEntry::deleteEntry()
{
    if (!canBeDeleted())
        return false;
    const auto path = getAbsolutePath(false);
    if (!path || !recycle(*path))
        return false;
    // Removing the entry from its parent may drop the last reference while this method is still
    // running, so one is held until it returns. Going through the weak reference gives null
    // instead of throwing when no shared pointer owns the entry.
    const Ref keep = weak_from_this().lock();
    if (_parent)
        _parent->removeDescendant(this);
    return true;
}

bool QVLibraryEntry::deleteSelected()
{
    bool removed = false;
    std::size_t i = 0;
    while (i < _descendants.size()) {
        Ref child = _descendants[i];
        // Children that are not selected or are read-only stay, but the selection may continue
        // below them, so the search goes on there.
        if (!child->isSelected() || child->isReadOnly()) {
            if (child->deleteSelected())
                removed = true;
            ++i;
            continue;
        }
        const bool deletable =
            child->canBeDeleted() && (!child->_descendants.empty() || child->isFileSystemEntry());
        bool moved = false;
        if (deletable) {
            // A sequence is one entry for many files, so each frame goes to the trash by itself.
            // The entry leaves the tree only if there were frames and all of them could be moved.
            if (child->isSequence()) {
                const auto frames = child->getSequenceFramePaths();
                moved = !frames.empty();
                for (const auto& frame : frames)
                    if (!recycle(frame)) {
                        moved = false;
                        break;
                    }
            } else if (const auto path = child->getAbsolutePath(false)) {
                moved = recycle(*path);
            }
        }
        if (moved) {
            removeDescendantAt(i);
            removed = true;
            // The index stays where it is, since the next child has just moved into this position.
            continue;
        }
        ++i;
    }
    return removed;
}

// --- Archive -------------------------------------------------------------------------

namespace {
// An empty text becomes null, which the cache writer leaves out of the archive; readString turns
// the missing key back into an empty text.
rt::Json optionalString(const std::string& text) { return text.empty() ? rt::Json() : rt::Json::string(text); }

bool readString(const rt::Json& object, const char* key, std::string& out)
{
    // A missing or null key is valid and means empty. Only a value of another type is an error.
    const rt::Json* value = object.find(key);
    if (!value || value->isNull()) {
        out.clear();
        return true;
    }
    if (!value->isString())
        return false;
    out = value->asString();
    return true;
}

template <class T>
bool readInteger(const rt::Json& object, const char* key, T& out)
{
    // Missing means 0, matching the writer, which omits zeros. Negative values and those too large
    // for the target are refused instead of being cut off: 4294967296 does not fit a 32-bit field
    // and fails.
    const rt::Json* value = object.find(key);
    if (!value || value->isNull()) {
        out = 0;
        return true;
    }
    if (!value->isInteger())
        return false;
    const long long n = value->asInteger();
    if (n < 0 || static_cast<unsigned long long>(n) > std::numeric_limits<T>::max())
        return false;
    out = static_cast<T>(n);
    return true;
}
} // namespace

// Writes the values that decode reads back; a key added here needs its counterpart there. The
// archive mark is cleared first because it serves a single writing pass and should not be stored
// with the flags. Icons, owner and selection time are not archived.
void QVLibraryEntry::encode(rt::Json& object)
{
    clearFlags(kArchiveMark);
    object.set("name", rt::Json::string(_name));
    object.set("flags", rt::Json::number(_flags));
    object.set("modDate", _modifiedDate ? rt::Json::number(*_modifiedDate) : rt::Json());
    object.set("fileSize", rt::Json::number(static_cast<double>(_fileSize)));
    object.set("type0", rt::Json::number(_objectType.w0));
    object.set("type1", rt::Json::number(_objectType.w1));
    object.set("type2", rt::Json::number(_objectType.w2));
    object.set("type3", rt::Json::number(_objectType.w3));
    object.set("desc", optionalString(_description));
    object.set("ext", optionalString(_hiddenExtension));
    object.set("dispName", optionalString(_displayName));
    object.set("theme", optionalString(_theme));
}

// Fills the entry from archived values and returns false at the first one of the wrong type or
// range. Some fields may have been changed by then, so a refused entry has to be thrown away, as
// the cache reader does.
bool QVLibraryEntry::decode(const rt::Json& object)
{
    if (!object.isObject())
        return false;
    std::uint32_t words[4] = {};
    const char* typeKeys[4] = {"type0", "type1", "type2", "type3"};
    for (int i = 0; i < 4; ++i)
        if (!readInteger(object, typeKeys[i], words[i]))
            return false;
    if (!readString(object, "name", _name) || !readString(object, "desc", _description) ||
        !readString(object, "ext", _hiddenExtension) || !readString(object, "dispName", _displayName) ||
        !readString(object, "theme", _theme) || !readInteger(object, "flags", _flags) ||
        !readInteger(object, "fileSize", _fileSize))
        return false;
    const rt::Json* date = object.find("modDate");
    if (date && !date->isNull() && !date->isNumber())
        return false;
    _modifiedDate = date && date->isNumber() ? std::optional<double>(date->asNumber()) : std::nullopt;
    // Goes through setFactoryID instead of assigning the type, because the factory is not archived
    // and must be looked up again.
    setFactoryID(KWUUID(words[0], words[1], words[2], words[3]));
    return true;
}

// --- Filter --------------------------------------------------------------------------

QVLibraryEntryFilter::QVLibraryEntryFilter(int type, const KWUUID& include1, const KWUUID& include2,
                                           const KWUUID& exclude, const std::string& name, const std::string& theme)
    : _typeOfEntry(type), _name(name), _theme(theme), _includeType1(include1), _includeType2(include2),
      _excludeType(exclude)
{
}

// Lets the filtered methods take the plain, unfiltered path when no condition is set, which saves
// walking the subtree.
bool QVLibraryEntryFilter::allAllowed() const
{
    return _typeOfEntry == 0 && _name.empty() && _theme.empty() && _includeType1.isNull() &&
           _includeType2.isNull() && _excludeType.isNull();
}

// All conditions that are set must hold together. Type 1 asks for entries with descendants and
// type 2 for those without. The theme must match as a whole, while the name may occur anywhere in
// the display name, theme, artist or album; both ignore case.
bool QVLibraryEntryFilter::isAllowed(QVLibraryEntry& entry) const
{
    if (_typeOfEntry == 1 && !entry.hasDescendants())
        return false;
    if (_typeOfEntry == 2 && entry.hasDescendants())
        return false;
    if (!_theme.empty() && !QVLibraryText::equalsIgnoringCase(entry.getTheme(), _theme))
        return false;
    if (!_name.empty()) {
        if (!QVLibraryText::containsIgnoringCase(entry.getDisplayName(), _name) &&
            !QVLibraryText::containsIgnoringCase(entry.getTheme(), _name) &&
            !QVLibraryText::containsIgnoringCase(entry.getArtist(), _name) &&
            !QVLibraryText::containsIgnoringCase(entry.getAlbum(), _name))
            return false;
    }
    if (!_includeType1.isNull()) {
        // The second type is an alternative to the first, so matching either is enough. The
        // exclusion is tested afterwards and wins over both.
        const bool one = entry.isTypeOfObject(_includeType1);
        const bool two = !_includeType2.isNull() && entry.isTypeOfObject(_includeType2);
        if (!one && !two)
            return false;
    }
    if (!_excludeType.isNull() && entry.isTypeOfObject(_excludeType))
        return false;
    return true;
}
