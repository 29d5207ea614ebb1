/*
 * Loads the material preset dictionary once per process and answers lookups into it.
 * getMaterialPlist reads the bundle's plist through QVReadMaterialPlist, the section getters take
 * their parts from that root, and callers pass what they get on to the asset and typed readers.
 * Failure has no separate report: a missing bundle, file or key turns into a null list, an empty
 * string or URL, zero or the caller's fallback. The shared state is the root list, built under a
 * once flag, and one null value; neither is changed here after it is made.
 */
#include <Talvex/CompositorObject/QVMaterialDescriptions.h>

#include <Talvex/Application/detail/QVTalvexBundle.h>

#include <runtime/Bundle.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>

namespace {

constexpr const char* kAssetFolder = "PhysicalLayerAssets";

// A function-local static, so the reference handed out outlives the call and the first use from
// several threads constructs it once.
const rt::PropertyList& nullValue()
{
    static const rt::PropertyList value;
    return value;
}

// Booleans and strings give the fallback and text is not parsed, so a string "0.5" does not count
// as 0.5. QVDescriptionBool therefore tests for booleans before it comes here.
double numberOf(const rt::PropertyList& value, double fallback)
{
    if (value.isInteger())
        return static_cast<double>(value.integerValue());
    if (value.isReal())
        return value.realValue();
    return fallback;
}

std::uint32_t unsignedOf(const rt::PropertyList& dictionary, const char* key)
{
    const rt::PropertyList value = dictionary.valueForKey(key);
    if (value.isInteger())
        return static_cast<std::uint32_t>(value.integerValue());
    if (value.isReal()) {
        const double d = value.realValue();
        // Converting a double outside the target range to an unsigned integer is undefined in C++,
        // so the range is settled first. NaN, both infinities, zero and negatives give 0, 512.9 is
        // cut to 512, and finite values from 4294967295 up give the largest 32-bit value.
        if (!std::isfinite(d) || d <= 0.0)
            return 0;
        return d >= 4294967295.0 ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(d);
    }
    return 0;
}

} // namespace

rt::PropertyList QVReadMaterialPlist(const std::string& path)
{
    if (path.empty())
        return {};
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    std::stringstream text;
    text << file.rdbuf();
    rt::PropertyList root;
    // Text that parses to an array or a plain value is refused like text that does not parse, so a
    // non-null result is a dictionary.
    if (!rt::PropertyList::readXML(text.str(), root) || !root.isDictionary())
        return {};
    return root;
}

const rt::PropertyList& getMaterialPlist()
{
    static std::once_flag once;
    static rt::PropertyList* root = nullptr; // kept for the life of the process
    // Callers racing on the first call wait here until one of them has stored the root. A failed
    // read is stored as a null list too, so it is not tried again.
    std::call_once(once, [] {
        rt::PropertyList value;
        if (const std::shared_ptr<rt::Bundle> bundle = QVTalvexBundle())
            value = QVReadMaterialPlist(bundle->pathForResource("QVMaterials", "plist"));
        // Allocated and not deleted, so references returned earlier stay valid even while static
        // objects are destroyed at exit.
        root = new rt::PropertyList(std::move(value));
    });
    return root ? *root : nullValue();
}

rt::PropertyList QVGetSubstanceLayerDictionary() { return getMaterialPlist().valueForKey("substance"); }
rt::PropertyList QVGetPaintLayerDescriptions() { return getMaterialPlist().valueForKey("paint"); }
rt::PropertyList QVGetFinishLayerDescriptions() { return getMaterialPlist().valueForKey("finish"); }
rt::PropertyList QVGetDistressLayerDictionary() { return getMaterialPlist().valueForKey("distress"); }

rt::PropertyList QVGetDistressLayerDescriptions(const std::string& kind)
{
    return QVGetDistressLayerDictionary().valueForKey(kind);
}

rt::PropertyList QVGetSubstanceLayerDescriptions(const std::string& kind)
{
    return QVGetSubstanceLayerDictionary().valueForKey(kind);
}

rt::PropertyList QVGetImageAsset(const rt::PropertyList& part) { return part.valueForKey("image asset"); }
rt::PropertyList QVGetMaskAsset(const rt::PropertyList& part) { return part.valueForKey("mask asset"); }
rt::PropertyList QVGetSpecularAngleAsset(const rt::PropertyList& part)
{
    return part.valueForKey("specular angle asset");
}
rt::PropertyList QVGetSpecularShininessAsset(const rt::PropertyList& part)
{
    return part.valueForKey("specular shininess asset");
}
rt::PropertyList QVGetSpecularIntensityAsset(const rt::PropertyList& part)
{
    return part.valueForKey("specular intensity asset");
}
rt::PropertyList QVGetGradientAsset(const rt::PropertyList& part) { return part.valueForKey("gradient asset"); }

std::string QVGetAssetName(const rt::PropertyList& asset) { return QVDescriptionString(asset, "name"); }
std::string QVGetAssetExtension(const rt::PropertyList& asset) { return QVDescriptionString(asset, "extension"); }
std::string QVGetAssetSubdir(const rt::PropertyList& asset) { return QVDescriptionString(asset, "subdir"); }
std::uint32_t QVGetAssetWidth(const rt::PropertyList& asset) { return unsignedOf(asset, "width"); }
std::uint32_t QVGetAssetHeight(const rt::PropertyList& asset) { return unsignedOf(asset, "height"); }
bool QVGetAssetIsTransparent(const rt::PropertyList& asset)
{
    return QVDescriptionBool(asset, "transparent", false);
}

// The name is required, while the subfolder is optional and ignored unless it is a string. With a
// subdir of "Wood" the search folder becomes "PhysicalLayerAssets/Wood".
KWURL QVGetAssetURL(const rt::PropertyList& asset, const rt::Bundle& bundle)
{
    const std::string name = QVGetAssetName(asset);
    if (name.empty())
        return KWURL();
    const rt::PropertyList subdir = asset.valueForKey("subdir");
    std::string folder(kAssetFolder);
    if (subdir.isString()) {
        folder.push_back('/');
        folder.append(subdir.string());
    }
    // The bundle refuses a name or folder that leaves its resource folder.
    const std::string path = bundle.pathForResource(name, QVGetAssetExtension(asset), folder);
    return path.empty() ? KWURL() : KWURL(KWString(path));
}

KWURL QVGetAssetURL(const rt::PropertyList& asset)
{
    // The local shared pointer keeps the bundle alive while the overload works on a plain
    // reference to it.
    const std::shared_ptr<rt::Bundle> bundle = QVTalvexBundle();
    return bundle ? QVGetAssetURL(asset, *bundle) : KWURL();
}

double QVDescriptionDouble(const rt::PropertyList& dictionary, const std::string& key, double fallback)
{
    return numberOf(dictionary.valueForKey(key), fallback);
}

std::int32_t QVDescriptionInt(const rt::PropertyList& dictionary, const std::string& key, std::int32_t fallback)
{
    const rt::PropertyList value = dictionary.valueForKey(key);
    if (value.isInteger())
        return static_cast<std::int32_t>(value.integerValue());
    // A real is cut toward zero, so 2.9 reads as 2 and -2.9 as -2; NaN and the infinities give the
    // fallback.
    if (value.isReal() && std::isfinite(value.realValue()))
        return static_cast<std::int32_t>(static_cast<std::int64_t>(value.realValue()));
    return fallback;
}

bool QVDescriptionBool(const rt::PropertyList& dictionary, const std::string& key, bool fallback)
{
    const rt::PropertyList value = dictionary.valueForKey(key);
    if (value.isBool())
        return value.boolValue();
    if (value.isNumber())
        return numberOf(value, 0.0) != 0.0;
    // The match is exact and case-sensitive. A string that is none of these three answers false
    // and not the fallback, even when the fallback is true.
    if (value.isString())
        return value.string() == "YES" || value.string() == "true" || value.string() == "yes";
    return fallback;
}

std::string QVDescriptionString(const rt::PropertyList& dictionary, const std::string& key)
{
    const rt::PropertyList value = dictionary.valueForKey(key);
    return value.isString() ? value.string() : std::string();
}

bool QVDescriptionHas(const rt::PropertyList& dictionary, const std::string& key)
{
    return !dictionary.valueForKey(key).isNull();
}

// Narrower than QVDescriptionBool: a number, or the string "true", reads as false here.
bool QVDescriptionIsViewDependent(const rt::PropertyList& part)
{
    const rt::PropertyList value = part.valueForKey("viewDependent");
    if (value.isBool())
        return value.boolValue();
    return value.isString() && value.string() == "YES";
}

std::int8_t QVDescriptionInserts(const rt::PropertyList& part)
{
    const rt::PropertyList value = part.valueForKey("inserts");
    std::int64_t n = 0;
    if (value.isInteger())
        n = value.integerValue();
    else if (value.isReal() && std::isfinite(value.realValue()))
        n = static_cast<std::int64_t>(value.realValue());
    else if (value.isBool())
        n = value.boolValue() ? 1 : 0;
    // Keeps the low eight bits and reads them as signed: 5 stays 5, 200 becomes -56 and 255
    // becomes -1. Masking as unsigned first gives negative input a defined bit pattern, so -1
    // comes back as -1.
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(static_cast<std::uint64_t>(n) & 0xFFu));
}
