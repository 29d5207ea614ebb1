/*
 * Supplies the start values and the typed accessors for the canvas preferences, from grid and zone
 * colours to overlay bits and the ground plane. addCanvasDefaults fills a map with values under
 * full keys; the getters and setters then pass short names to the read and write helpers of the
 * class, while colours go through a slot in a cache. The film zone ratio takes a longer path,
 * because its entry holds either a name or a number. Names are resolved against a table that the
 * whole process shares behind a mutex, loaded from a bundled property list on first use unless it
 * was set before.
 */
#include <Talvex/Application/QVPreferenceManager.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/detail/QVTalvexBundle.h>
#include <Talvex/UI/ContextSpecificAdditions.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWManagedColorTemplate.h>
#include <kernwell/KWWorkingColor.h>

#include <runtime/Bundle.h>
#include <runtime/PropertyList.h>
#include <runtime/UserDefaults.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

namespace {

// Overlay bits kept under "OverlayOptions"; every other bit lives in "OverlayOptions2".
constexpr unsigned int kOverlayOptionsMask = 0x107E;
// Strict limit for treating a number as a named ratio. Against a table value of 1.77778, the
// number 1.777777 matches, being about 0.000003 away, and 1.7777 does not, being 0.00008 away.
constexpr float kAspectRatioTolerance = 0.00001f;

struct AspectRatioTable {
    std::mutex mutex;
    // Without a value, the table has not been loaded yet. Holding an empty dictionary, it was
    // loaded without success or set to nothing, and it is not loaded again.
    std::optional<rt::PropertyList::Dictionary> names;
};

AspectRatioTable& aspectRatioTable()
{
    // Since no destructor runs at exit, code that is still running then can lock the mutex. The
    // language makes this initialisation thread-safe, so the first call needs no lock.
    static AspectRatioTable* table = new AspectRatioTable; // kept for the life of the process
    return *table;
}

// Gives an empty dictionary on each failure: no bundle, no resource, text that does not parse, or
// a root that is no dictionary. It runs while getFilmZonesAspectRatioNames holds the mutex, so it
// must not call that function or its setter: std::mutex cannot be locked twice by one thread.
rt::PropertyList::Dictionary loadAspectRatioTable()
{
    const std::shared_ptr<rt::Bundle> bundle = QVTalvexBundle();
    if (!bundle)
        return {};
    const std::string path = bundle->pathForResource("AspectRatios", "plist");
    if (path.empty())
        return {};
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    rt::PropertyList table;
    if (!rt::PropertyList::readXML(text.str(), table) || !table.isDictionary())
        return {};
    return table.dictionary();
}

// The number a value stands for: numbers as they are, strings by their
// leading decimal number; anything else 0.
double realReading(const rt::PropertyList& value)
{
    if (value.isInteger())
        return static_cast<double>(value.integerValue());
    if (value.isReal())
        return value.realValue();
    if (value.isBool())
        return value.boolValue() ? 1.0 : 0.0;
    // strtod stops at the first character that does not fit: "1.85" reads as 1.85, "16:9" as 16
    // and "Custom" as 0.
    if (value.isString())
        return std::strtod(value.string().c_str(), nullptr);
    return 0.0;
}

KWColor sRGBColor(float red, float green, float blue, float alpha)
{
    return KWColor(red, green, blue, alpha, KWColorSpaceCache::nssRGB());
}

/// A colour of the interface palette as a preference colour.
KWColor paletteColor(const ui::Color& c)
{
    return sRGBColor(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                     static_cast<float>(c.alpha));
}

void addColorDefault(std::map<std::string, rt::PropertyList>& defaults, const std::string& key, const KWColor& color)
{
    // When the colour cannot be archived, the key stays out of the map instead of getting an empty
    // value.
    if (auto archive = rt::UserDefaults::archiveColor(color))
        defaults[key] = *archive;
}

} // namespace

rt::PropertyList::Dictionary QVPreferenceManager::getFilmZonesAspectRatioNames()
{
    AspectRatioTable& table = aspectRatioTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    if (!table.names)
        table.names = loadAspectRatioTable();
    // The copy is made under the lock, so callers can search or loop over it without the mutex,
    // and a later replacement does not disturb them.
    return *table.names;
}

// Replaces the whole table. Called before the first read, it keeps the property list from being
// loaded, even when the new dictionary is empty. A preference stored by name takes its ratio from
// the new table from then on.
void QVPreferenceManager::setFilmZonesAspectRatioNames(rt::PropertyList::Dictionary names)
{
    AspectRatioTable& table = aspectRatioTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.names = std::move(names);
}

void QVPreferenceManager::addCanvasDefaults(std::map<std::string, rt::PropertyList>& defaults)
{
    auto add = [&defaults](const char* name, rt::PropertyList value) { defaults[keyFor(name)] = std::move(value); };

    add("CheckerSize", "16");
    add("FullViewOpacity", "0.75");
    add("ViewMode", "0");
    add("CompensateAspectRatio", "YES");
    add("ShowToolInfo", "YES");
    add("SnapTo", "3");
    add("RulerLocation", "33");

    addColorDefault(defaults, keyFor("GridColor"), paletteColor(ContextSpecificAdditions::qvDefaultGridColor()));
    add("GridSpacing", "80");
    addColorDefault(defaults, keyFor("GuidesColor"), paletteColor(ContextSpecificAdditions::qvDefaultGuidesColor()));
    addColorDefault(defaults, keyFor("SmartGuidesColor"),
                    paletteColor(ContextSpecificAdditions::qvDefaultSmartGuidesColor()));
    addColorDefault(defaults, keyFor("SafeZonesColor"),
                    paletteColor(ContextSpecificAdditions::qvDefaultSafeZonesColor()));
    add("SafeZonesActionPercentage", "0.9");
    add("SafeZonesTitlePercentage", "0.8");
    addColorDefault(defaults, keyFor("FilmZonesColor"),
                    paletteColor(ContextSpecificAdditions::qvDefaultFilmZonesColor()));
    // The default is the name of the first entry, not its number, so the ratio is looked up at
    // read time. This call may load the table; if that is empty there is no first entry to take,
    // and no default is added.
    const rt::PropertyList::Dictionary ratios = getFilmZonesAspectRatioNames();
    if (!ratios.empty())
        add("FilmZonesAspectRatio", ratios.begin()->first);

    add("OSCOptions", "30");
    add("OverlayOptions", "12");
    // 125440 is 0x1EA00, which has no bit of kOverlayOptionsMask, while 12 is 0x0C and lies wholly
    // inside it. getOverlayOptions joins them to 0x1EA0C. A new default bit belongs in the entry
    // that the mask picks for it.
    add("OverlayOptions2", "125440");
    add("InsetViewMode", "0");
    add("InsetViewSize", "0.3");

    add("GroundPlaneVisible", "NO");
    addColorDefault(defaults, keyFor("GroundPlaneColor1"), sRGBColor(0.3f, 0.3f, 0.3f, 0.7f));
    addColorDefault(defaults, keyFor("GroundPlaneColor2"), sRGBColor(0.145f, 0.145f, 0.145f, 0.7f));
    add("GroundPlaneSpacing", "80");
}

// ---- canvas ----------------------------------------------------------------

unsigned int QVPreferenceManager::getCheckerSize() const { return static_cast<unsigned int>(readInteger("CheckerSize")); }
void QVPreferenceManager::setCheckerSize(unsigned int size) { writeInteger("CheckerSize", size); }
float QVPreferenceManager::getFullViewOpacity() const { return readFloat("FullViewOpacity"); }
void QVPreferenceManager::setFullViewOpacity(float opacity) { writeFloat("FullViewOpacity", opacity); }
int QVPreferenceManager::getViewMode() const { return static_cast<int>(readInteger("ViewMode")); }
void QVPreferenceManager::setViewMode(int mode) { writeInteger("ViewMode", mode); }
bool QVPreferenceManager::getCompensateAspectRatio() const { return readBool("CompensateAspectRatio"); }
void QVPreferenceManager::setCompensateAspectRatio(bool compensate) { writeBool("CompensateAspectRatio", compensate); }
bool QVPreferenceManager::getShowToolInfo() const { return readBool("ShowToolInfo"); }
void QVPreferenceManager::setShowToolInfo(bool show) { writeBool("ShowToolInfo", show); }

unsigned int QVPreferenceManager::getTransformScope() const
{
    return static_cast<unsigned int>(readInteger("TransformScope"));
}
void QVPreferenceManager::setTransformScope(unsigned int scope) { writeInteger("TransformScope", scope); }
unsigned int QVPreferenceManager::getGlyphOSCMode() const { return static_cast<unsigned int>(readInteger("GlyphOSCMode")); }
void QVPreferenceManager::setGlyphOSCMode(unsigned int mode) { writeInteger("GlyphOSCMode", mode); }
QVPreferenceManager::QVSnapToType QVPreferenceManager::getSnapTo() const { return static_cast<QVSnapToType>(readInteger("SnapTo")); }
// The number of the enumerator is what gets stored, and getSnapTo casts it back. Renumbering
// QVSnapToType would change the meaning of saved settings; the same goes for QVRulerLocation and
// QVInsetViewMode below.
void QVPreferenceManager::setSnapTo(QVSnapToType snap) { writeInteger("SnapTo", static_cast<unsigned int>(snap)); }
QVPreferenceManager::QVRulerLocation QVPreferenceManager::getRulerLocation() const
{
    return static_cast<QVRulerLocation>(readInteger("RulerLocation"));
}
void QVPreferenceManager::setRulerLocation(QVRulerLocation location) { writeInteger("RulerLocation", static_cast<unsigned int>(location)); }

// ---- grid, guides and zones ------------------------------------------------

namespace {

// Writes color in both cases: with no cached colour it is reset to a default-constructed one, so a
// caller that reuses a variable does not keep the previous colour. The temporary pointer passed in
// by the getters lives until the call ends and keeps the colour alive during the copy.
void assignManaged(const std::shared_ptr<const KWColor>& cached, KWManagedColorTemplate<0>& color)
{
    if (cached)
        color = *cached;
    else
        color = KWManagedColorTemplate<0>();
}

void assignWorking(const std::shared_ptr<const KWColor>& cached, KWWorkingColor& color)
{
    if (cached)
        color = *cached;
    else
        color = KWWorkingColor();
}

} // namespace

std::shared_ptr<const KWColor> QVPreferenceManager::getGridColor() const { return cachedColor(kGridColor); }
void QVPreferenceManager::getGridColor(KWManagedColorTemplate<0>& color) const { assignManaged(getGridColor(), color); }
// Slot and name form a pair: getGridColor reads the same slot, and addCanvasDefaults uses the same
// name. Pairing a slot with the name of another colour would mix two preferences. The other colour
// setters follow this pattern.
void QVPreferenceManager::setGridColor(const KWColor& color) { setCachedColor(kGridColor, "GridColor", color); }
unsigned int QVPreferenceManager::getGridSpacing() const { return static_cast<unsigned int>(readInteger("GridSpacing")); }
void QVPreferenceManager::setGridSpacing(unsigned int spacing) { writeInteger("GridSpacing", spacing); }

std::shared_ptr<const KWColor> QVPreferenceManager::getGuidesColor() const { return cachedColor(kGuidesColor); }
void QVPreferenceManager::getGuidesColor(KWManagedColorTemplate<0>& color) const { assignManaged(getGuidesColor(), color); }
void QVPreferenceManager::setGuidesColor(const KWColor& color) { setCachedColor(kGuidesColor, "GuidesColor", color); }

std::shared_ptr<const KWColor> QVPreferenceManager::getSmartGuidesColor() const { return cachedColor(kSmartGuidesColor); }
void QVPreferenceManager::getSmartGuidesColor(KWManagedColorTemplate<0>& color) const
{
    assignManaged(getSmartGuidesColor(), color);
}
void QVPreferenceManager::setSmartGuidesColor(const KWColor& color)
{
    setCachedColor(kSmartGuidesColor, "SmartGuidesColor", color);
}

std::shared_ptr<const KWColor> QVPreferenceManager::getSafeZonesColor() const { return cachedColor(kSafeZonesColor); }
void QVPreferenceManager::getSafeZonesColor(KWManagedColorTemplate<0>& color) const
{
    assignManaged(getSafeZonesColor(), color);
}
void QVPreferenceManager::setSafeZonesColor(const KWColor& color) { setCachedColor(kSafeZonesColor, "SafeZonesColor", color); }
float QVPreferenceManager::getSafeZonesActionPercentage() const { return readFloat("SafeZonesActionPercentage"); }
// Passed on as given. The defaults 0.9 and 0.8 show that both zone sizes are fractions of 1, not
// values out of 100.
void QVPreferenceManager::setSafeZonesActionPercentage(float percentage) { writeFloat("SafeZonesActionPercentage", percentage); }
float QVPreferenceManager::getSafeZonesTitlePercentage() const { return readFloat("SafeZonesTitlePercentage"); }
void QVPreferenceManager::setSafeZonesTitlePercentage(float percentage) { writeFloat("SafeZonesTitlePercentage", percentage); }

std::shared_ptr<const KWColor> QVPreferenceManager::getFilmZonesColor() const { return cachedColor(kFilmZonesColor); }
void QVPreferenceManager::getFilmZonesColor(KWManagedColorTemplate<0>& color) const
{
    assignManaged(getFilmZonesColor(), color);
}
void QVPreferenceManager::setFilmZonesColor(const KWColor& color) { setCachedColor(kFilmZonesColor, "FilmZonesColor", color); }

float QVPreferenceManager::getFilmZonesAspectRatio() const
{
    const rt::PropertyList stored = _defaults->objectForKey(keyFor("FilmZonesAspectRatio"));
    if (stored.isString()) {
        const rt::PropertyList::Dictionary table = getFilmZonesAspectRatioNames();
        // The lookup has to come before the numeric reading. With an entry "16:9" of 1.77778 in
        // the table the result is 1.77778, whereas reading the name as a number would give 16.
        if (auto entry = table.find(stored.string()); entry != table.end())
            return static_cast<float>(realReading(entry->second));
    }
    // Reached for a stored number and for text that names no entry: "2.35" gives 2.35, and text
    // without a leading number gives 0.
    return static_cast<float>(realReading(stored));
}

void QVPreferenceManager::setFilmZonesAspectRatio(float ratio)
{
    for (const auto& [name, value] : getFilmZonesAspectRatioNames()) {
        // The table value is narrowed to float so that both sides have the same precision. The
        // first entry within the tolerance wins, and a NaN ratio matches none, so it goes to the
        // numeric write below.
        if (std::fabs(static_cast<float>(realReading(value)) - ratio) < kAspectRatioTolerance) {
            // Storing the name lets getFilmZonesAspectRatioName report it. The ratio read back is
            // then the one in the table, which can differ from the argument by less than the
            // tolerance.
            _defaults->setString(keyFor("FilmZonesAspectRatio"), name);
            return;
        }
    }
    writeFloat("FilmZonesAspectRatio", ratio);
}

KWString QVPreferenceManager::getFilmZonesAspectRatioName() const
{
    const rt::PropertyList stored = _defaults->objectForKey(keyFor("FilmZonesAspectRatio"));
    // A stored number, or text that the current table does not contain, is reported with the
    // localized label instead.
    if (stored.isString() && getFilmZonesAspectRatioNames().count(stored.string()))
        return KWString(stored.string());
    return QVLocalizedString("Canvas Pref Custom Film Zone");
}

void QVPreferenceManager::setFilmZonesAspectRatioName(const KWString& name) { writeString("FilmZonesAspectRatio", name); }

// ---- overlays and onscreen controls ----------------------------------------

unsigned int QVPreferenceManager::getOSCOptions() const { return static_cast<unsigned int>(readInteger("OSCOptions")); }
void QVPreferenceManager::setOSCOptions(unsigned int options) { writeInteger("OSCOptions", options); }

unsigned int QVPreferenceManager::getOverlayOptions() const
{
    // A bit set in either entry counts, without masking. This is why the setter rewrites both
    // entries: a bit left over in one of them would keep showing up here.
    return static_cast<unsigned int>(readInteger("OverlayOptions") | readInteger("OverlayOptions2"));
}

void QVPreferenceManager::setOverlayOptions(unsigned int options)
{
    // Bits 1 to 6 and bit 12 go here and the rest into the second entry: 0x1EA0C is split into
    // 0x0C and 0x1EA00.
    writeInteger("OverlayOptions", options & kOverlayOptionsMask);
    writeInteger("OverlayOptions2", options & ~kOverlayOptionsMask);
    // Comes after both writes, so that the flush covers a matching pair.
    flush();
}

QVPreferenceManager::QVInsetViewMode QVPreferenceManager::getInsetViewMode() const { return static_cast<QVInsetViewMode>(readInteger("InsetViewMode")); }
void QVPreferenceManager::setInsetViewMode(QVInsetViewMode mode) { writeInteger("InsetViewMode", static_cast<unsigned int>(mode)); }
float QVPreferenceManager::getInsetViewSize() const { return readFloat("InsetViewSize"); }
void QVPreferenceManager::setInsetViewSize(float size)
{
    // Keeps the stored size between 0.05 and 1: 0.01 becomes 0.05, 0.3 stays, 2 becomes 1. NaN
    // fails the comparison, and fmin then returns its other argument, so 1 is stored.
    writeFloat("InsetViewSize", size < 0.05f ? 0.05f : std::fmin(size, 1.0f));
}

// ---- ground plane ----------------------------------------------------------

bool QVPreferenceManager::isGroundPlaneVisible() const { return readBool("GroundPlaneVisible"); }
void QVPreferenceManager::setGroundPlaneVisible(bool visible) { writeBool("GroundPlaneVisible", visible); }

std::shared_ptr<const KWColor> QVPreferenceManager::getGroundPlaneColor1() const { return cachedColor(kGroundPlaneColor1); }
void QVPreferenceManager::getGroundPlaneColor1(KWWorkingColor& color) const { assignWorking(getGroundPlaneColor1(), color); }
void QVPreferenceManager::setGroundPlaneColor1(const KWColor& color)
{
    setCachedColor(kGroundPlaneColor1, "GroundPlaneColor1", color);
}

std::shared_ptr<const KWColor> QVPreferenceManager::getGroundPlaneColor2() const { return cachedColor(kGroundPlaneColor2); }
void QVPreferenceManager::getGroundPlaneColor2(KWWorkingColor& color) const { assignWorking(getGroundPlaneColor2(), color); }
void QVPreferenceManager::setGroundPlaneColor2(const KWColor& color)
{
    setCachedColor(kGroundPlaneColor2, "GroundPlaneColor2", color);
}

unsigned int QVPreferenceManager::getGroundPlaneSpacing() const
{
    // Has a key of its own, so it changes independently of GridSpacing although both start at 80.
    return static_cast<unsigned int>(readInteger("GroundPlaneSpacing"));
}
void QVPreferenceManager::setGroundPlaneSpacing(unsigned int spacing) { writeInteger("GroundPlaneSpacing", spacing); }
