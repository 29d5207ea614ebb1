#pragma once

// "--plugins DIR": further folders of effects bundles for the commands that
// load plug-ins (info, describe, convert, render, plugins).

namespace plexa {

/// Removes every "--plugins DIR" pair from the command's arguments (argv
/// and argc are updated in place) and makes the folders known to the plug-in
/// scan, in order. Returns -1 to go on, or 2 (with the message on stderr)
/// when "--plugins" is last.
int takePluginsOptions(const char* commandName, int& argc, char** argv);

/// Whether the command takes "--plugins".
bool takesPluginsOption(const char* commandName);

} // namespace plexa
