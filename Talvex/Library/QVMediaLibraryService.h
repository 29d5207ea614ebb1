#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

/// One picture or track of the platform's media library.
struct QV_EXPORT QVMediaObject {
    std::string path;          ///< the file
    std::string name;          ///< may be empty
    std::string thumbnailPath; ///< pictures
    std::string artist;        ///< tracks
    std::string album;
    double duration = 0;       ///< seconds
    double sampleRate = 0;
    bool isProtected = false;
    std::uint64_t fileSize = 0;
    std::optional<double> modifiedDate;
};

/// One album or playlist, with its sub-groups and items.
struct QV_EXPORT QVMediaGroup {
    std::string name;
    /// Whether the group stands for all items of its library.
    bool allItems = false;
    std::vector<std::shared_ptr<QVMediaGroup>> children;
    std::vector<QVMediaObject> objects;
};

/// One source of the media library (a photo library, the music library).
struct QV_EXPORT QVMediaSource {
    std::string identifier;
    std::shared_ptr<QVMediaGroup> rootGroup;
};

/// The platform's photo and music libraries, as the library's Photos and
/// Music categories see them. Loading is asynchronous: `load` returns at
/// once, and `changed` may be called from any thread, as often as sources,
/// groups and items arrive; `sources` answers what has arrived (safe from
/// any thread).
///
/// No such service exists on Linux: the process's service is an empty one
/// until another is installed (tests install doubles).
class QV_EXPORT QVMediaLibraryService {
public:
    enum class Kind { music = 1, photos = 2 };

    virtual ~QVMediaLibraryService();
    virtual void load(Kind kind, std::function<void()> changed) = 0;
    virtual std::vector<QVMediaSource> sources(Kind kind) const = 0;

    static QVMediaLibraryService& current();
    /// Installs a service (not owned; null goes back to the empty one).
    static void install(QVMediaLibraryService* service);
};

/// The Linux service: no sources, never a change.
class QV_EXPORT QVEmptyMediaLibraryService : public QVMediaLibraryService {
public:
    void load(Kind, std::function<void()>) override {}
    std::vector<QVMediaSource> sources(Kind) const override { return {}; }
};
