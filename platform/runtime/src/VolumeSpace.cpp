/*
 * Reports how many bytes are free on the volume that would hold a path. An installed provider
 * answers in place of the file system; otherwise the nearest existing ancestor is measured, so the
 * path itself need not exist yet.
 */
#include <runtime/VolumeSpace.h>

#include <runtime/FileSystem.h>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace rt {
namespace {

VolumeSpace::Provider& provider()
{
    static VolumeSpace::Provider installed;
    return installed;
}


} // namespace

std::optional<std::uint64_t> VolumeSpace::freeBytes(const std::string& path)
{
    if (const Provider& installed = provider())
        return installed(path);
    std::string probe = path.empty() ? std::string(".") : path;
    // Walk up to the first component that exists; a bounded walk, since
    // every step shortens the path.
    for (int steps = 0; steps < 4096; ++steps) {
        struct stat info;
        if (::stat(probe.c_str(), &info) == 0) {
            struct statvfs volume;
            if (::statvfs(probe.c_str(), &volume) != 0)
                return std::nullopt;
            // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. Both
            // are widened first so the product is computed in 64 bits.
            return std::uint64_t(volume.f_bavail) * std::uint64_t(volume.f_frsize);
        }
        const std::string parent = FileSystem::parentFolder(probe);
        if (parent == probe)
            return std::nullopt;
        probe = parent;
    }
    return std::nullopt;
}

void VolumeSpace::setProvider(Provider provider_)
{
    provider() = std::move(provider_);
}

} // namespace rt
