#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWSingleton.h>
#include <kernwell/KWString.h>

#include <cstdint>
#include <map>
#include <string>

namespace rt {
class PropertyList;
class UserDefaults;
} // namespace rt

/// The process-wide preference store over the user defaults: registers every
/// default when it is made, and offers one typed getter and setter per key.
/// Keys live in the user defaults as "QVPreferenceManager::<Key>".
///
/// The accessors are grouped by area; each area's keys, defaults and
/// accessors are implemented in their own source file.
class QV_EXPORT QVPreferenceManager : public KWSingleton {
public:
    /// The one store, made on the first call (from any thread).
    static QVPreferenceManager* Instance();

    /// The store once made; null before.
    static QVPreferenceManager* _instance;

    ~QVPreferenceManager() override;

    // ---- store core ----

    // ---- project, timing, playback and editing ----

    // ---- canvas and overlays ----

    // ---- shape, mask and stroke tools ----

    // ---- rendering, cache and output ----

    // ---- interface, lists and library ----

private:
    QVPreferenceManager();

    // Each area adds its registered defaults to the registration dictionary.
    static void addProjectDefaults(std::map<std::string, rt::PropertyList>& defaults);
    static void addCanvasDefaults(std::map<std::string, rt::PropertyList>& defaults);
    static void addToolDefaults(std::map<std::string, rt::PropertyList>& defaults);
    static void addRenderingDefaults(std::map<std::string, rt::PropertyList>& defaults);
    static void addInterfaceDefaults(std::map<std::string, rt::PropertyList>& defaults);
};
