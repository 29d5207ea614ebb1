#pragma once

// Internal to the runtime: the ownership and permission check that a plug-in
// bundle's files and folders pass before anything is loaded, with the user
// it trusts given explicitly (the bundle passes the effective user).

#include <runtime/RuntimeExport.h>

#include <string>

#include <sys/types.h>

namespace rt::detail {

/// True when `path` is owned by `self` or root and is writable by neither
/// group nor others (a root-owned sticky folder is accepted when
/// `aboveBundle`); otherwise false with the reason in `reason`.
RT_EXPORT bool checkPluginEntry(const std::string& path, bool aboveBundle, uid_t self, std::string& reason);

} // namespace rt::detail
