#pragma once

#include <string>
#include <vector>

typedef struct _FcConfig FcConfig;

namespace ts::detail {

/// The process's fontconfig configuration, made once: the configuration
/// files as fontconfig reads them (then also fontconfig's current one), or,
/// when an entry of the font folders is not a regular file (a named pipe, a
/// socket, a device, also behind a link), their fonts without those entries,
/// since fontconfig opens whatever a folder holds and waits on a pipe for
/// ever. Each entry left out is said once. Callers pass it to fontconfig
/// explicitly. Safe from any thread.
FcConfig* fontconfig();

/// The entries under `folders` (walked as fontconfig walks them: into
/// sub-folders, through links) that are neither regular files nor folders,
/// in walk order. A folder reached twice (a link loop) is walked once.
std::vector<std::string> unreadableFontEntries(const std::vector<std::string>& folders);

/// Whether `path` names a regular file (through links), the only kind of
/// entry that may be handed to fontconfig or FreeType.
bool isRegularFile(const std::string& path);

} // namespace ts::detail
