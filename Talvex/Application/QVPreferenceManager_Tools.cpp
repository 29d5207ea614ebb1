/*
 * Supplies starting values for the shape, mask and stroke settings and the typed accessors through
 * which the tools reach them. addToolDefaults fills the caller's map under full, prefixed keys,
 * while most accessors hand a bare setting name to the class's read and write helpers and add just
 * the conversion their type needs. Pen pressure and speed take a longer way: a name table turns an
 * index into a stored word and back. A setting's spelling must agree in its default, getter and
 * setter, or a saved value and its reader no longer meet.
 */
#include <Talvex/Application/QVPreferenceManager.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <runtime/PropertyList.h>
#include <runtime/UserDefaults.h>

#include <array>
#include <optional>

namespace {

// Stands before a setting name to form the full key, as in "QVPreferenceManager::StrokeWidth". The
// defaults and the two colour getters that fill a reference join it on themselves; the other
// accessors pass bare names.
constexpr const char* kPrefix = "QVPreferenceManager::";

// What pen pressure and speed can act on, stored by name; the position in the
// table is the index the stroke tool works with.
const std::array<KWString, 6> kApplyPenPropertyToValues = {
    KWString("Nothing"), KWString("Width"), KWString("Opacity"),
    KWString("Spacing"), KWString("Angle"), KWString("Jitter")};

// A colour that cannot be archived gives a default-constructed property list instead of an error,
// so the defaults map still receives an entry for its key.
rt::PropertyList archivedSRGB(float red, float green, float blue, float alpha)
{
    const KWColor color(red, green, blue, alpha, KWColorSpaceCache::nssRGB());
    std::optional<rt::PropertyList::Data> archive = rt::UserDefaults::archiveColor(color);
    return archive ? rt::PropertyList(std::move(*archive)) : rt::PropertyList();
}

// Searches the table in order, so "Spacing" gives 3. Saved preferences hold the word and not the
// number: reordering the table changes the indexes but leaves saved choices intact, while renaming
// an entry orphans them.
unsigned int penPropertyIndex(const KWString& stored)
{
    for (std::size_t index = 0; index < kApplyPenPropertyToValues.size(); ++index) {
        if (stored == kApplyPenPropertyToValues[index])
            return static_cast<unsigned int>(index);
    }
    // Slot 0 has to stay "Nothing", because this fallback and the one in penPropertyName both rely
    // on it.
    return 0;
}

// An index past the table stores "Nothing", which is also what any unknown
// stored name reads as.
const KWString& penPropertyName(unsigned int index)
{
    // The last valid index is 5. The parameter is unsigned, so a caller's -1 arrives as a huge
    // number and takes the fallback too. The reference points into the static table, so no
    // temporary is involved.
    return index < kApplyPenPropertyToValues.size() ? kApplyPenPropertyToValues[index] : kApplyPenPropertyToValues[0];
}

} // namespace

// Assigns through operator[], so an entry already in the map under the same key is replaced, while
// other entries stay.
void QVPreferenceManager::addToolDefaults(std::map<std::string, rt::PropertyList>& defaults)
{
    // kPrefix is a character pointer, which + cannot join to a literal; the std::string makes each
    // key expression below work.
    const std::string prefix = kPrefix;
    // Archived once and used for both the fill and the outline colour.
    const rt::PropertyList white = archivedSRGB(1.0f, 1.0f, 1.0f, 1.0f);

    defaults[prefix + "RotoshapeIsFillEnabled"] = "YES";
    defaults[prefix + "RotoshapeIsOutlineEnabled"] = "NO";
    defaults[prefix + "RotoshapeFillColor"] = white;
    defaults[prefix + "RotoshapeOutlineColor"] = white;
    defaults[prefix + "RotoshapeOutlineWidth"] = "10";
    defaults[prefix + "RotoshapeMaskColor"] = "0";
    defaults[prefix + "RotoshapeRoundness"] = "0";
    defaults[prefix + "RotoshapeCurvature"] = "100";

    defaults[prefix + "RotomaskBlendMode"] = "0";
    defaults[prefix + "RotomaskFeather"] = "0";
    defaults[prefix + "RotomaskRoundness"] = "0";
    defaults[prefix + "RotomaskCurvature"] = "100";

    defaults[prefix + "IsRecordingWriteOn"] = "NO";
    defaults[prefix + "IsSmoothing"] = "YES";
    defaults[prefix + "StrokeWidth"] = "10";
    // Pen defaults are words from kApplyPenPropertyToValues, not indexes: "Width" reads back as 1
    // and "Nothing" as 0. A word outside the table would read as 0.
    defaults[prefix + "ApplyPenPressureTo"] = "Width";
    defaults[prefix + "ApplyPenSpeedTo"] = "Nothing";
}

// -- Shapes ------------------------------------------------------------------

void QVPreferenceManager::getRotoshapeStyleName(KWString& name) const { name = readString("RotoshapeStyle"); }
void QVPreferenceManager::setRotoshapeStyleName(const KWString& name) { writeString("RotoshapeStyle", name); }

bool QVPreferenceManager::getIsRotoshapeFillEnabled() const { return readBool("RotoshapeIsFillEnabled"); }
void QVPreferenceManager::setIsRotoshapeFillEnabled(bool enabled) { writeBool("RotoshapeIsFillEnabled", enabled); }
bool QVPreferenceManager::getIsRotoshapeOutlineEnabled() const { return readBool("RotoshapeIsOutlineEnabled"); }
void QVPreferenceManager::setIsRotoshapeOutlineEnabled(bool enabled) { writeBool("RotoshapeIsOutlineEnabled", enabled); }

std::shared_ptr<const KWColor> QVPreferenceManager::getRotoshapeFillColor() const { return readOnDemandColor("RotoshapeFillColor"); }
// Fills the caller's colour with the setting expressed in the nssRGB() colour space, whereas the
// overload above returns a shared, read-only colour. getColorInColorSpace is given the full key,
// so the prefix is added here.
void QVPreferenceManager::getRotoshapeFillColor(KWColor& color) const
{
    color = getColorInColorSpace(std::string(kPrefix) + "RotoshapeFillColor", KWColorSpaceCache::nssRGB());
}
void QVPreferenceManager::setRotoshapeFillColor(const KWColor& color) { setReadOnDemandColor("RotoshapeFillColor", color); }

std::shared_ptr<const KWColor> QVPreferenceManager::getRotoshapeOutlineColor() const { return readOnDemandColor("RotoshapeOutlineColor"); }
void QVPreferenceManager::getRotoshapeOutlineColor(KWColor& color) const
{
    color = getColorInColorSpace(std::string(kPrefix) + "RotoshapeOutlineColor", KWColorSpaceCache::nssRGB());
}
void QVPreferenceManager::setRotoshapeOutlineColor(const KWColor& color) { setReadOnDemandColor("RotoshapeOutlineColor", color); }

double QVPreferenceManager::getRotoshapeOutlineWidth() const { return readFloat("RotoshapeOutlineWidth"); }
// Narrowed to float before it is stored, so a width of 0.1 is written as about 0.1000000015.
// Compare a value read back with a tolerance, not for equality.
void QVPreferenceManager::setRotoshapeOutlineWidth(double width) { writeFloat("RotoshapeOutlineWidth", static_cast<float>(width)); }
int QVPreferenceManager::getRotoshapeMaskColorIndex() const { return static_cast<int>(readInteger("RotoshapeMaskColor")); }
void QVPreferenceManager::setRotoshapeMaskColorIndex(int index) { writeInteger("RotoshapeMaskColor", index); }
int QVPreferenceManager::getRotoshapeRoundness() const { return static_cast<int>(readInteger("RotoshapeRoundness")); }
void QVPreferenceManager::setRotoshapeRoundness(int roundness) { writeInteger("RotoshapeRoundness", roundness); }
double QVPreferenceManager::getRotoshapeCurvature() const { return readDouble("RotoshapeCurvature"); }
// Curvature is written and read as a double, unlike the widths and feather, which pass through
// float.
void QVPreferenceManager::setRotoshapeCurvature(double curvature) { writeDouble("RotoshapeCurvature", curvature); }

// -- Masks -------------------------------------------------------------------

QVPreferenceManager::KWMaskBlendMode QVPreferenceManager::getRotomaskBlendMode() const
{
    return static_cast<KWMaskBlendMode>(readInteger("RotomaskBlendMode"));
}
// The mode is saved as its number, so renumbering the enumerators would change the meaning of
// preferences already saved.
void QVPreferenceManager::setRotomaskBlendMode(KWMaskBlendMode mode) { writeInteger("RotomaskBlendMode", static_cast<unsigned int>(mode)); }
double QVPreferenceManager::getRotomaskFeather() const { return readFloat("RotomaskFeather"); }
void QVPreferenceManager::setRotomaskFeather(double feather) { writeFloat("RotomaskFeather", static_cast<float>(feather)); }
int QVPreferenceManager::getRotomaskRoundness() const { return static_cast<int>(readInteger("RotomaskRoundness")); }
void QVPreferenceManager::setRotomaskRoundness(int roundness) { writeInteger("RotomaskRoundness", roundness); }
double QVPreferenceManager::getRotomaskCurvature() const { return readDouble("RotomaskCurvature"); }
void QVPreferenceManager::setRotomaskCurvature(double curvature) { writeDouble("RotomaskCurvature", curvature); }

// -- Strokes -----------------------------------------------------------------

bool QVPreferenceManager::getIsStrokeRecordingWriteOn() const { return readBool("IsRecordingWriteOn"); }
void QVPreferenceManager::setIsStrokeRecordingWriteOn(bool writeOn) { writeBool("IsRecordingWriteOn", writeOn); }
bool QVPreferenceManager::getIsStrokeSmoothing() const { return readBool("IsSmoothing"); }
void QVPreferenceManager::setIsStrokeSmoothing(bool smoothing) { writeBool("IsSmoothing", smoothing); }
double QVPreferenceManager::getStrokeWidth() const { return readFloat("StrokeWidth"); }
void QVPreferenceManager::setStrokeWidth(double width) { writeFloat("StrokeWidth", static_cast<float>(width)); }
unsigned int QVPreferenceManager::getStrokeOutlineMode() const { return static_cast<unsigned int>(readInteger("OutlineMode")); }
void QVPreferenceManager::setStrokeOutlineMode(unsigned int mode) { writeInteger("OutlineMode", mode); }

unsigned int QVPreferenceManager::getStrokeApplyPenPressureTo() const { return penPropertyIndex(readString("ApplyPenPressureTo")); }
// The index becomes a word before it is stored: 2 is saved as "Opacity", and the getter turns that
// back into 2. An index of 9 is saved as "Nothing" and comes back as 0.
void QVPreferenceManager::setStrokeApplyPenPressureTo(unsigned int property) { writeString("ApplyPenPressureTo", penPropertyName(property)); }
unsigned int QVPreferenceManager::getStrokeApplyPenSpeedTo() const { return penPropertyIndex(readString("ApplyPenSpeedTo")); }
void QVPreferenceManager::setStrokeApplyPenSpeedTo(unsigned int property) { writeString("ApplyPenSpeedTo", penPropertyName(property)); }
