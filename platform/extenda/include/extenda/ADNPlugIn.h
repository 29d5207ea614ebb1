#pragma once

// Host side: one effects plug-in as its bundle's manifest describes it.

#include <extenda/ExtendaExport.h>

#include <string>
#include <vector>

struct FxPlugInClassEntry;

/// The manifest key of an onscreen control's list of the plug-ins it serves
/// (their UUIDs).
inline constexpr char kExtendaInfoProprerty_SupportedPlugins[] = "supportedPlugins";

/// A plug-in record: what the bundle's Info.json says under "Extenda", read
/// without loading any code. Records are made by ADNAddonry and live as
/// long as it does.
class EXTENDA_EXPORT ADNPlugIn {
public:
    /// The UUID in its text form, as written in the manifest.
    std::string uuid;
    std::string className;
    std::string displayName;
    /// The "version" text (may be empty).
    std::string version;
    /// "FxFilter", "FxGenerator", "FxOnScreenControl" (in manifest order).
    std::vector<std::string> protocols;
    std::string group;
    /// The "infoString" text (a description of a few lines; may be empty).
    std::string infoString;
    /// The "previewPath" text: the library's preview of the plug-in, a
    /// project or movie path, "$LibraryPath/" first for one inside the
    /// library's folders (may be empty).
    std::string previewPath;
    /// For an onscreen control: the UUIDs of the plug-ins it serves.
    std::vector<std::string> supportedPlugins;
    bool obsolete = false;
    /// Runs out of process: its class never loads into the host.
    bool service = false;
    /// The bundle folder (resolved) and its identifier.
    std::string bundlePath;
    std::string bundleIdentifier;
    /// On the blocked list of the host or of the open documents.
    bool blocked = false;

    bool conformsTo(const std::string& protocol) const;
    /// Whether `text` is a UUID in its text form: 8-4-4-4-12 hexadecimal digits.
    static bool isUUIDText(const std::string& text);
    /// Identifiers compared as UUIDs are: letters in any case.
    static bool sameTextIgnoringCase(const std::string& a, const std::string& b);
    /// "UUID version": what the blocked lists name.
    std::string blockedLookupKey() const;
};
