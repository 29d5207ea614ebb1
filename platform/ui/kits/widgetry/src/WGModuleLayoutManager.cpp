/*
 * Holds the current arrangement of modules as a JSON tree, and lists, reads, writes and removes
 * named arrangements kept as files in the layouts folder. moduleLayouts merges the two built-in
 * layouts with the stored ones and lookups by name go through it, so a stored layout named like a
 * built-in one takes its place. Applying a layout changes memory alone; writing it to a file and
 * noting its name in the user defaults are separate calls.
 */
#include <widgetry/WGModuleLayoutManager.h>

#include <runtime/FileSystem.h>
#include <runtime/Locations.h>
#include <runtime/Log.h>
#include <runtime/UserDefaults.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace {

// Not owned: whoever calls setSharedInstance keeps the manager alive. The destructor clears the
// pointer, after which sharedInstance falls back to its static manager.
WGModuleLayoutManager* gShared = nullptr;

// Counted in bytes, not letters; with ".json" added the file name stays below the 255 bytes that
// common file systems allow.
constexpr std::size_t kMaximumNameBytes = 200;

rt::Json node(const char* cls, const char* identifier)
{
    rt::Json n = rt::Json::object();
    n.set("Class", rt::Json::string(cls));
    n.set("Identifier", rt::Json::string(identifier));
    return n;
}

rt::Json split(const char* kind, std::vector<rt::Json> subs)
{
    rt::Json n = rt::Json::object();
    n.set("Kind", rt::Json::string(kind));
    rt::Json list = rt::Json::array();
    for (rt::Json& s : subs)
        list.append(std::move(s));
    n.set("Subs", std::move(list));
    return n;
}

rt::Json mainContainer(rt::Json tree)
{
    rt::Json root = node("QVMainContainerModule", "QVMainContainer");
    root.set("Node", std::move(tree));
    return root;
}

void appendEscaped(std::string& out, const std::string& text)
{
    out += '"';
    for (const unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

void write(std::string& out, const rt::Json& v)
{
    if (v.isBool()) {
        out += v.asBool() ? "true" : "false";
    } else if (v.isNumber()) {
        const double d = v.asNumber();
        char buffer[32];
        // Whole numbers below 1e15 are written without a fraction, so 3 stays 3. Others get 17
        // significant digits, enough to read the same double back: 0.1 becomes
        // 0.10000000000000001. JSON has no form for infinity or NaN, so these turn into 0.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
            std::snprintf(buffer, sizeof buffer, "%.0f", d);
        else
            std::snprintf(buffer, sizeof buffer, "%.17g", std::isfinite(d) ? d : 0.0);
        out += buffer;
    } else if (v.isString()) {
        appendEscaped(out, v.asString());
    } else if (v.isArray()) {
        out += '[';
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i)
                out += ", ";
            write(out, v.at(i));
        }
        out += ']';
    } else if (v.isObject()) {
        out += '{';
        bool first = true;
        for (const std::string& key : v.keys()) {
            if (!first)
                out += ", ";
            first = false;
            appendEscaped(out, key);
            out += ": ";
            // The key comes from the object's own list, so find has an entry to point at.
            write(out, *v.find(key));
        }
        out += '}';
    } else {
        out += "null";
    }
}

} // namespace

WGModuleLayoutManager::WGModuleLayoutManager() : _current(classicLayout()) {}

WGModuleLayoutManager::~WGModuleLayoutManager()
{
    if (gShared == this)
        gShared = nullptr;
}

WGModuleLayoutManager& WGModuleLayoutManager::sharedInstance()
{
    // Built on the first call, even when another manager has been set.
    static WGModuleLayoutManager manager;
    return gShared ? *gShared : manager;
}

void WGModuleLayoutManager::setSharedInstance(WGModuleLayoutManager* manager) { gShared = manager; }

bool WGModuleLayoutManager::canApplyLayout(const WGModuleLayout& layout) const
{
    // Null passes as well as an object, so a layout without a description can be applied;
    // saveModuleLayout is stricter and wants an object.
    return layout.dictionary.isObject() || layout.dictionary.isNull();
}

bool WGModuleLayoutManager::applyModuleLayout(const WGModuleLayout& layout)
{
    if (!canApplyLayout(layout))
        return false;
    _current = layout;
    return true;
}

std::vector<rt::Json> WGModuleLayoutManager::layoutArray() const { return {_current.dictionary}; }

WGModuleLayout WGModuleLayoutManager::savedStateModuleLayout() const
{
    const std::optional<std::string> name = rt::UserDefaults::standard().stringForKey(kSavedStateLayoutKey);
    WGModuleLayout saved;
    // An unset or empty name, or one that no layout bears any more, leads to the current layout
    // below.
    if (name && !name->empty() && moduleLayoutWithName(*name, saved))
        return saved;
    return _current;
}

bool WGModuleLayoutManager::updateSavedStateLayoutIfNeeded()
{
    rt::UserDefaults& defaults = rt::UserDefaults::standard();
    // A missing key is an empty optional, which differs from any string, even an empty one, so the
    // first call writes the name.
    if (defaults.stringForKey(kSavedStateLayoutKey) == std::optional<std::string>(_current.displayName))
        return false;
    defaults.setString(kSavedStateLayoutKey, _current.displayName);
    return true;
}

WGModuleLayout WGModuleLayoutManager::classicLayout()
{
    // The toolbar across the top, the layer/audio tabs left of the canvas,
    // the timing area below.
    WGModuleLayout layout;
    layout.displayName = "Classic";
    layout.dictionary = mainContainer(split(
        "column", {split("column", {node("QVToolbarModule", "QVToolbar"),
                                    split("row", {node("QVLayerAudioContainerModule", "QVLayerAudioContainer"),
                                                  node("QVCanvasModule", "QVCanvas")})}),
                   node("QVMainTimingModule", "QVMainTiming")}));
    return layout;
}

WGModuleLayout WGModuleLayoutManager::cinemaLayout()
{
    // The canvas on the toolbar, the tabs beside it in a parent of their own.
    WGModuleLayout layout;
    layout.displayName = "Cinema";
    // The outer column holds three children directly here, whereas the classic layout wraps the
    // toolbar and the row in an inner column.
    layout.dictionary = mainContainer(split(
        "column", {node("QVToolbarModule", "QVToolbar"),
                   split("row", {node("QVLayerAudioContainerModule", "QVLayerAudioContainer"),
                                 node("QVCanvasModule", "QVCanvas")}),
                   node("QVMainTimingModule", "QVMainTiming")}));
    return layout;
}

std::string WGModuleLayoutManager::layoutsFolder()
{
    return rt::Locations::configHome() + "/" + rt::Locations::kApplicationFolder + "/Layouts";
}

// The name becomes part of a file name, so a slash, which would lead into another folder, is
// refused along with control characters. Bytes from 0x80 up are let through, and with them UTF-8
// names.
bool WGModuleLayoutManager::isValidLayoutName(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.size() > kMaximumNameBytes)
        return false;
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

std::vector<WGModuleLayout> WGModuleLayoutManager::storedLayouts() const
{
    std::vector<WGModuleLayout> found;
    std::error_code error;
    const std::filesystem::path folder(layoutsFolder());
    // With an error code passed in, a missing folder gives false instead of an exception, and the
    // list is simply empty.
    if (!std::filesystem::is_directory(folder, error))
        return found;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file(error) && entry.path().extension() == ".json")
            files.push_back(entry.path());
    // A directory is listed in no set order. Sorting gives the same result each time and settles
    // which of two files with the same DisplayName is met first.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        rt::Json contents;
        std::string why;
        if (!rt::Json::parseFile(file.string(), contents, why)) {
            rt::Log::warning("layout file " + file.string() + " is not read: " + why);
            continue;
        }
        const rt::Json* name = contents.find("DisplayName");
        const rt::Json* dictionary = contents.find("Layout");
        if (!name || !name->isString() || !isValidLayoutName(name->asString()) || !dictionary ||
            !dictionary->isObject()) {
            rt::Log::warning("layout file " + file.string() + " is not a layout");
            continue;
        }
        // The layout goes by the DisplayName inside the file, whatever the file itself is called.
        found.push_back({name->asString(), *dictionary});
    }
    return found;
}

// The built-in layouts lead in fixed order, each replaced by a stored one of its name, and the
// remaining stored ones follow sorted by name. Stored B, Cinema and A give Classic, the stored
// Cinema, A, B.
std::vector<WGModuleLayout> WGModuleLayoutManager::moduleLayouts() const
{
    std::vector<WGModuleLayout> stored = storedLayouts();
    std::vector<WGModuleLayout> all;
    // Taken by value, because the elements of the braced list are const and could not be moved
    // from.
    for (WGModuleLayout shipped : {classicLayout(), cinemaLayout()}) {
        auto user = std::find_if(stored.begin(), stored.end(),
                                 [&](const WGModuleLayout& l) { return l.displayName == shipped.displayName; });
        if (user != stored.end()) {
            all.push_back(*user);
            // Removed here so that the insert at the end does not list it a second time.
            stored.erase(user);
        } else {
            all.push_back(std::move(shipped));
        }
    }
    std::sort(stored.begin(), stored.end(),
              [](const WGModuleLayout& a, const WGModuleLayout& b) { return a.displayName < b.displayName; });
    all.insert(all.end(), stored.begin(), stored.end());
    return all;
}

// Reads the folder anew on each call, so a layout saved a moment ago is found. On false the
// caller's layout is left as it was.
bool WGModuleLayoutManager::moduleLayoutWithName(const std::string& name, WGModuleLayout& layout) const
{
    for (WGModuleLayout& l : moduleLayouts())
        if (l.displayName == name) {
            layout = std::move(l);
            return true;
        }
    return false;
}

bool WGModuleLayoutManager::saveModuleLayout(const WGModuleLayout& layout, std::string& error)
{
    if (!isValidLayoutName(layout.displayName)) {
        error = "not a layout name: " + layout.displayName;
        return false;
    }
    if (!layout.dictionary.isObject()) {
        error = "a layout is described by a dictionary";
        return false;
    }
    const std::string folder = layoutsFolder();
    std::error_code made;
    // A folder that exists already sets no error, so repeated saves pass.
    std::filesystem::create_directories(folder, made);
    if (made) {
        error = folder + ": " + made.message();
        return false;
    }
    // These two keys are the ones storedLayouts looks for when it reads the file back.
    rt::Json file = rt::Json::object();
    file.set("DisplayName", rt::Json::string(layout.displayName));
    file.set("Layout", layout.dictionary);
    // The name is one path component (checked above): it stays in the folder.
    const rt::FileSystem::Result written =
        rt::FileSystem::writeFileAtomically(folder + "/" + layout.displayName + ".json", jsonText(file) + "\n");
    if (!written) {
        error = written.reason;
        return false;
    }
    return true;
}

// Deletes the file named after the layout and answers false when there is none. If that file stood
// in for a built-in layout, moduleLayouts lists the built-in one again.
bool WGModuleLayoutManager::removeModuleLayout(const std::string& name)
{
    if (!isValidLayoutName(name))
        return false;
    std::error_code error;
    return std::filesystem::remove(std::filesystem::path(layoutsFolder()) / (name + ".json"), error);
}

std::string WGModuleLayoutManager::jsonText(const rt::Json& value)
{
    std::string out;
    write(out, value);
    return out;
}
