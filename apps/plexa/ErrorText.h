#pragma once

// The text of an error for a diagnostic that names its file itself,
// "plexa: FILE: TEXT": the readers' and writers' own messages often name the
// file again, which would print it twice.

#include <exception>
#include <string>

namespace plexa {

/// The message without the file's name where it repeats it: a leading
/// "FILE: " is dropped, and so is the name (bare or quoted) where the
/// message gives it after a space, e.g. "cannot create the file FILE (No
/// such file or directory)". The name counts as given, made absolute, or
/// made absolute and normal.
std::string errorText(const std::string& message, const std::string& file);

/// The same for an exception: a KWException gives its message alone,
/// without its class name and the place in the source it was thrown from.
std::string errorText(const std::exception& error, const std::string& file);

/// What an exception says to the person running the command: its message
/// alone, never a class name or the build's source path, whatever kind of
/// exception it is and however its text was passed on.
std::string errorText(const std::exception& error);

/// A message as the person running the command reads it: a class name put
/// in front ("KWIOException: ") and a place in the source put after
/// ("(…/KWFileWriteStream.cpp:128)") are dropped.
std::string userText(const std::string& message);

} // namespace plexa
