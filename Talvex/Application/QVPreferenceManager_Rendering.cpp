/*
 * Supplies default values and accessors for the rendering, cache and video output settings, most
 * of which pass straight through to the key-value store by name. Dynamic resolution also takes in
 * a text override that wins over the stored switch. The render settings are kept in memory as an
 * immutable record that is swapped under a spin lock, with some switches written to the store as
 * well. setRendererChoice replaces that record and then saves or removes the explicit processor
 * choice, and getCanvasRenderingTechnology uses both to pick the path for the canvas.
 */
#include <Talvex/Application/QVPreferenceManager.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <runtime/Locations.h>
#include <runtime/PropertyList.h>
#include <runtime/UserDefaults.h>

#include <Vantrix/VxGL.h>

#include <memory>
#include <mutex>
#include <optional>

namespace {

constexpr const char* kPrefix = "QVPreferenceManager::";

// The word must be given in upper case, since only the text is converted, and only its ASCII
// letters. The whole text has to match: yes and Yes equal YES, while YE runs out of characters
// inside the loop and YESS fails the final size check. Empty text matches neither word used here.
bool equalsIgnoringCase(const std::string& text, const char* word)
{
    std::size_t index = 0;
    for (; word[index] != '\0'; ++index) {
        if (index >= text.size())
            return false;
        char c = text[index];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != word[index])
            return false;
    }
    return index == text.size();
}

// How the override compares with the two words. An override without any
// string reading (no value, or one that is neither text nor a number) compares
// equal to both, so it forces the switch on and then off again.
struct Override {
    bool yes = false;
    bool no = false;
};

// Reads the store each time, so a changed override takes effect at the next query. The default
// text MAYBE gives false for both words and so leaves the switch alone.
Override dynamicResolutionOverride(const rt::UserDefaults& defaults)
{
    const std::optional<std::string> text =
        defaults.stringForKey(std::string(kPrefix) + "OverrideDynamicResolution");
    if (!text)
        return {true, true};
    return {equalsIgnoringCase(*text, "YES"), equalsIgnoringCase(*text, "NO")};
}

} // namespace

// Keys are written out with kPrefix here, while the accessors pass bare names and
// setRendererChoice uses keyFor, so this prefix has to agree with the one keyFor produces.
// CPURendering gets no entry; a missing value is also what setRendererChoice leaves behind when
// there is no choice.
void QVPreferenceManager::addRenderingDefaults(std::map<std::string, rt::PropertyList>& defaults)
{
    const std::string prefix = kPrefix;

    defaults[prefix + "Renderer"] = "0";
    defaults[prefix + "BitDepth"] = "0";
    defaults[prefix + "FieldRenderingMode"] = "0";
    defaults[prefix + "Use2DRenderer"] = "NO";
    defaults[prefix + "ReflectionEnabled"] = "NO";
    defaults[prefix + "UseOffscreenContext"] = "NO";
    defaults[prefix + "AbortSlowRenders"] = "YES";
    defaults[prefix + "UseNimbrelInCanvas"] = "YES";
    defaults[prefix + "UseTexturedCanvas"] = "YES";
    defaults[prefix + "DynamicResolution"] = "YES";
    defaults[prefix + "OverrideDynamicResolution"] = "MAYBE";
    defaults[prefix + "TextureResolution"] = "0";
    defaults[prefix + "CompressMaterials"] = "YES";
    defaults[prefix + "PlugInRenderTimeout"] = "30";

    // The render settings follow a record made with the renderer's defaults.
    const VxRenderingTechnology technology;
    const auto yesNo = [](bool on) { return rt::PropertyList(on ? "YES" : "NO"); };
    defaults[prefix + "RenderingTechnology"] = rt::PropertyList(std::int64_t{technology.getFlags()});
    defaults[prefix + "NumberOfCores"] = "0";
    defaults[prefix + "DefocusIntersections"] = yesNo(technology.getDefocusIntersections());
    defaults[prefix + "RasterizeEdges"] = yesNo(technology.getRasterizeEdges());
    defaults[prefix + "DebugShaders"] = yesNo(technology.getDebugShaders());
    defaults[prefix + "PrintShaders"] = yesNo(technology.getPrintShaders());

    defaults[prefix + "CacheFootageFlag"] = "NO";
    defaults[prefix + "PreloadFootage"] = "NO";
    defaults[prefix + "PrefetchAmount"] = "10";
    defaults[prefix + "CachePercentage"] = "80";

    // Both cache paths are worked out when the defaults are collected. The freeze cache uses the
    // caches folder itself, while the optical-flow cache passes a localized name to the same
    // function.
    defaults[prefix + "FreezeCacheVaultPath"] = getDefaultFreezeCacheVaultPath().toUTF8();
    defaults[prefix + "OpticalFlowCache"] =
        rt::Locations::cachesFolder(QVLocalizedString("Optical Flow Directory").toUTF8());
    defaults[prefix + "OpticalFlowCacheMode"] = rt::PropertyList(std::int64_t{1});

    defaults[prefix + "VideoOutputComponent"] = "None";
    defaults[prefix + "VideoOutputDuringPlayback"] = "0";
    defaults[prefix + "VideoOutputDynamic"] = "0";
    defaults[prefix + "VideoOutputEnabled"] = "1";
    defaults[prefix + "HMDOutput"] = "NO";
}

// -- Renderer choice and quality ---------------------------------------------

unsigned int QVPreferenceManager::getRenderer() const { return static_cast<unsigned int>(readInteger("Renderer")); }
void QVPreferenceManager::setRenderer(unsigned int renderer) { writeInteger("Renderer", renderer); }
QVPreferenceManager::QVFieldRenderingMode QVPreferenceManager::getFieldRenderingMode() const
{
    return static_cast<QVFieldRenderingMode>(readInteger("FieldRenderingMode"));
}
void QVPreferenceManager::setFieldRenderingMode(QVFieldRenderingMode mode) { writeInteger("FieldRenderingMode", static_cast<unsigned int>(mode)); }
bool QVPreferenceManager::getUse2DRenderer() const { return readBool("Use2DRenderer"); }
void QVPreferenceManager::setUse2DRenderer(bool use) { writeBool("Use2DRenderer", use); }
bool QVPreferenceManager::getReflectionEnabled() const { return readBool("ReflectionEnabled"); }
void QVPreferenceManager::setReflectionEnabled(bool enabled) { writeBool("ReflectionEnabled", enabled); }
bool QVPreferenceManager::getUseOffscreenContext() const { return readBool("UseOffscreenContext"); }
void QVPreferenceManager::setUseOffscreenContext(bool use) { writeBool("UseOffscreenContext", use); }
double QVPreferenceManager::getPlugInRenderTimeout() const { return readFloat("PlugInRenderTimeout"); }
void QVPreferenceManager::setPlugInRenderTimeout(double seconds)
{
    writeFloat("PlugInRenderTimeout", static_cast<float>(seconds));
}
bool QVPreferenceManager::getAbortSlowRenders() const { return readBool("AbortSlowRenders"); }
void QVPreferenceManager::setAbortSlowRenders(bool abort) { writeBool("AbortSlowRenders", abort); }
bool QVPreferenceManager::getUseNimbrelInCanvas() const { return readBool("UseNimbrelInCanvas"); }
void QVPreferenceManager::setUseNimbrelInCanvas(bool use) { writeBool("UseNimbrelInCanvas", use); }
bool QVPreferenceManager::getUseTexturedCanvas() const { return readBool("UseTexturedCanvas"); }
void QVPreferenceManager::setUseTexturedCanvas(bool use) { writeBool("UseTexturedCanvas", use); }

bool QVPreferenceManager::getDynamicResolution() const
{
    // The switch is on if it is stored or forced on, but a NO override beats both. Stored NO with
    // override YES gives true, and stored YES with override NO gives false. An override without a
    // string reading sets both fields, so the result is false.
    const Override override = dynamicResolutionOverride(userDefaults());
    return (readBool("DynamicResolution") || override.yes) && !override.no;
}

// Changes only the stored switch. While the override says NO, the getter still returns false after
// a call with true.
void QVPreferenceManager::setDynamicResolution(bool enabled) { writeBool("DynamicResolution", enabled); }

// "YES" forces the caller's switch on, "NO" off; any other text leaves it.
void QVPreferenceManager::adjustDynamicResolution(bool& dynamicResolution) const
{
    const Override override = dynamicResolutionOverride(userDefaults());
    if (override.yes)
        dynamicResolution = true;
    // Checked last so that NO wins when both fields are set, which gives the same outcome as
    // getDynamicResolution.
    if (override.no)
        dynamicResolution = false;
}

int QVPreferenceManager::getTextureResolution() const { return static_cast<int>(readInteger("TextureResolution")); }
void QVPreferenceManager::setTextureResolution(int resolution) { writeInteger("TextureResolution", resolution); }
bool QVPreferenceManager::getCompressMaterialTextures() const { return false; }
void QVPreferenceManager::setCompressMaterialTextures(bool compress) { writeBool("CompressMaterials", compress); }

// -- Render settings ---------------------------------------------------------

VxRenderingTechnology QVPreferenceManager::getRenderingTechnology() const
{
    // Only the pointer is copied under the spin lock, which keeps the locked section very short.
    // The record is const and the shared pointer keeps it alive, so it can be copied after
    // unlocking even if a setter swaps in another one. _technology must point to a record before
    // the first call, as it is dereferenced without a check.
    std::shared_ptr<const VxRenderingTechnology> current;
    {
        std::lock_guard<KWSpinLock> lock(_technologyLock);
        current = _technology;
    }
    return *current;
}

// Publishes a whole new record instead of editing the current one, so a reader gets either the old
// settings or the new ones, never a mix.
void QVPreferenceManager::setRenderingTechnology(VxRenderingTechnology technology)
{
    // Allocated before the lock is taken, so that no other thread spins while memory is being
    // obtained.
    auto replacement = std::make_shared<const VxRenderingTechnology>(technology);
    {
        std::lock_guard<KWSpinLock> lock(_technologyLock);
        _technology.swap(replacement);
    }
    // The old record is released outside the lock.
    replacement.reset();
    // These three switches go to the store as well. The processor choice is not among them;
    // setRendererChoice saves it under its own key.
    writeBool("RasterizeEdges", technology.getRasterizeEdges());
    writeBool("DebugShaders", technology.getDebugShaders());
    writeBool("PrintShaders", technology.getPrintShaders());
}

bool QVPreferenceManager::hasRendererChoice() const { return _rendererChosen.load(); }

// The argument has three cases. True sets the processor path and false clears it, and both are
// saved and count as a choice. An empty value also clears it in the record, but removes the saved
// key and resets the flag, which lets getCanvasRenderingTechnology pick the processor by itself.
void QVPreferenceManager::setRendererChoice(std::optional<bool> cpu)
{
    // Starts from a copy of the current record so that the other render settings carry over.
    VxRenderingTechnology technology = getRenderingTechnology();
    technology.setIsCPU(cpu.value_or(false));
    setRenderingTechnology(technology);
    if (cpu)
        writeBool("CPURendering", *cpu);
    else
        _defaults->removeObject(keyFor("CPURendering"));
    _rendererChosen.store(cpu.has_value());
}

VxRenderingTechnology QVPreferenceManager::getCanvasRenderingTechnology() const
{
    // Works on a copy, so the shared record is not changed. An explicit false given to
    // setRendererChoice keeps the canvas off the processor even where GL runs in software, and
    // VxGLIsSoftware is asked only after the first two tests have passed.
    VxRenderingTechnology technology = getRenderingTechnology();
    // Where GL runs in a software rasterizer the processor is the faster
    // path for the canvas, as for renders and playback.
    if (!technology.getIsCPU() && !hasRendererChoice() && VxGLIsSoftware())
        technology.setIsCPU(true);
    return technology;
}

// -- Cache and memory --------------------------------------------------------

bool QVPreferenceManager::getCacheFootageEnabled() const { return readBool("CacheFootageFlag"); }
void QVPreferenceManager::setCacheFootageEnabled(bool enabled) { writeBool("CacheFootageFlag", enabled); }
bool QVPreferenceManager::getPreloadFootage() const { return readBool("PreloadFootage"); }
void QVPreferenceManager::setPreloadFootage(bool preload) { writeBool("PreloadFootage", preload); }
int QVPreferenceManager::getPrefetchAmount() const { return static_cast<int>(readInteger("PrefetchAmount")); }
void QVPreferenceManager::setPrefetchAmount(int amount) { writeInteger("PrefetchAmount", amount); }
int QVPreferenceManager::getCachePercentage() const { return static_cast<int>(readInteger("CachePercentage")); }
void QVPreferenceManager::setCachePercentage(int percentage) { writeInteger("CachePercentage", percentage); }
long QVPreferenceManager::getLastVRAMWarning() const { return static_cast<long>(readInteger("LastVRAMWarning")); }
void QVPreferenceManager::setLastVRAMWarning(long when) { writeInteger("LastVRAMWarning", when); }

// -- Freeze cache ------------------------------------------------------------

QVPreferenceManager::QVFreezeCacheUpdating QVPreferenceManager::getFreezeCacheUpdating() const
{
    return static_cast<QVFreezeCacheUpdating>(readInteger("FreezeCacheUpdating"));
}
void QVPreferenceManager::setFreezeCacheUpdating(QVFreezeCacheUpdating updating)
{
    writeInteger("FreezeCacheUpdating", static_cast<unsigned int>(updating));
}
bool QVPreferenceManager::isFreezeCacheLimited() const { return readBool("FreezeCacheLimited"); }
void QVPreferenceManager::setFreezeCacheLimited(bool limited) { writeBool("FreezeCacheLimited", limited); }
double QVPreferenceManager::getFreezeCacheLimitSize() const { return readFloat("FreezeCacheSize"); }
// The size, its unit and the switch that limits the cache are stored separately. Changing the unit
// does not convert the size, so 20 stays 20 in the new unit.
void QVPreferenceManager::setFreezeCacheLimitSize(double size) { writeFloat("FreezeCacheSize", static_cast<float>(size)); }
QVPreferenceManager::QVFreezeCacheSizeUnit QVPreferenceManager::getFreezeCacheLimitSizeUnit() const
{
    return static_cast<QVFreezeCacheSizeUnit>(readInteger("FreezeCacheSizeUnit"));
}
void QVPreferenceManager::setFreezeCacheLimitSizeUnit(QVFreezeCacheSizeUnit unit)
{
    writeInteger("FreezeCacheSizeUnit", static_cast<unsigned int>(unit));
}
KWString QVPreferenceManager::getFreezeCacheVaultPath() const { return readString("FreezeCacheVaultPath"); }
void QVPreferenceManager::setFreezeCacheVaultPath(const KWString& path) { writeString("FreezeCacheVaultPath", path); }

// Also called by addRenderingDefaults, so a change here moves the default vault as well. A path
// already saved through setFreezeCacheVaultPath is unaffected.
KWString QVPreferenceManager::getDefaultFreezeCacheVaultPath()
{
    return KWString(rt::Locations::cachesFolder());
}

// -- Optical-flow cache ------------------------------------------------------

KWString QVPreferenceManager::getOpticalFlowCachePath() const { return readString("OpticalFlowCache"); }
void QVPreferenceManager::setOpticalFlowCachePath(const KWString& path) { writeString("OpticalFlowCache", path); }
QVPreferenceManager::QVOpticalFlowCacheMode QVPreferenceManager::getOpticalFlowCacheMode() const
{
    return static_cast<QVOpticalFlowCacheMode>(readInteger("OpticalFlowCacheMode"));
}
// The mode is saved as its number and addRenderingDefaults supplies 1, so renumbering the
// enumerators would change both the default and the meaning of saved settings.
void QVPreferenceManager::setOpticalFlowCacheMode(QVOpticalFlowCacheMode mode)
{
    writeInteger("OpticalFlowCacheMode", static_cast<unsigned int>(mode));
}

// -- Video and head-mounted display output -----------------------------------

KWString QVPreferenceManager::getVOComponent() const { return readString("VideoOutputComponent"); }
void QVPreferenceManager::setVOComponent(const KWString& component) { writeString("VideoOutputComponent", component); }
bool QVPreferenceManager::updateVODuringPlayback() const { return readBool("VideoOutputDuringPlayback"); }
// The defaults give the three video output switches as 0 or 1 and the HMD switch as NO. All four
// are read through readBool, so it has to understand both spellings.
void QVPreferenceManager::setVODuringPlaying(bool duringPlayback) { writeBool("VideoOutputDuringPlayback", duringPlayback); }
bool QVPreferenceManager::updateVODynamically() const { return readBool("VideoOutputDynamic"); }
void QVPreferenceManager::setVODynamicMode(bool dynamic) { writeBool("VideoOutputDynamic", dynamic); }
bool QVPreferenceManager::isVOEnabled() const { return readBool("VideoOutputEnabled"); }
void QVPreferenceManager::setVOEnabled(bool enabled) { writeBool("VideoOutputEnabled", enabled); }
bool QVPreferenceManager::getOutputToHMD() const { return readBool("HMDOutput"); }
void QVPreferenceManager::setOutputToHMD(bool output) { writeBool("HMDOutput", output); }
