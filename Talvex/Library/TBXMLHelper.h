#pragma once

#include <Talvex/TalvexExport.h>

#include <cstddef>
#include <map>
#include <string>

/// Reads the few values of a template file that the template browser shows,
/// without reading the whole project: the root-level "description", the
/// children of "template" (theme, flags) and the children of "sceneSettings"
/// (width, height, duration, frameRate, NTSC, ...), into one flat table from
/// element name to text. Reading stops at the end of "sceneSettings".
///
/// The file is outside input: document type declarations are refused (so no
/// entity is declared and none external is loaded), nesting is bounded, and
/// the collected text is capped at kMaxCollectedBytes in all; past the cap
/// reading stops and fails.
class QV_EXPORT TBXMLHelper {
public:
    using Settings = std::map<std::string, std::string>;

    static constexpr std::size_t kMaxCollectedBytes = std::size_t(1) << 20;
    static constexpr int kMaxDepth = 256;

    /// A reader of the file at `path`.
    explicit TBXMLHelper(std::string path);
    /// A reader of XML held in memory.
    static TBXMLHelper fromData(std::string xml);

    /// Reads. True when the document was read to its end without error, or
    /// when reading stopped at the end of "sceneSettings".
    bool parse();

    /// The collected values; null when nothing was collected.
    const Settings* sceneSettings() const { return _hasSettings ? &_settings : nullptr; }

    /// Whether the last parse stopped at the end of "sceneSettings".
    bool successfullyEndedParsing() const { return _successfullyEndedParsing; }

private:
    TBXMLHelper() = default;

    struct Callbacks;

    std::string _path;
    std::string _data;
    bool _fromMemory = false;

    Settings _settings;
    bool _hasSettings = false;
    bool _interested = false;
    bool _inSceneSettings = false;
    bool _successfullyEndedParsing = false;
    bool _overLimit = false;
    std::string _key;
    int _depth = 0;
    std::size_t _collectedBytes = 0;
};
