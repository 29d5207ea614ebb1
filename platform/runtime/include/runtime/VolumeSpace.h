#pragma once

#include <runtime/RuntimeExport.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace rt {

/// How much room the volume of a path has left.
class RT_EXPORT VolumeSpace {
public:
    /// The bytes an ordinary user may still write on the volume that holds
    /// `path` (statvfs: available blocks times the fragment size). A path
    /// that does not exist yet is measured at its nearest existing parent
    /// folder (a relative path from the current folder). Nothing when no
    /// such folder can be measured.
    static std::optional<std::uint64_t> freeBytes(const std::string& path);

    /// Replaces the measurement for the whole process (tests, and quotas that
    /// statvfs does not see); an empty function restores statvfs. Not
    /// thread-safe against concurrent freeBytes calls: install it first.
    using Provider = std::function<std::optional<std::uint64_t>(const std::string& path)>;
    static void setProvider(Provider provider);
};

} // namespace rt
