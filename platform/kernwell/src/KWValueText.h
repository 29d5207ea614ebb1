#pragma once

// The text forms of values in project files, shared by the writer (format)
// and the reader (parse) so that the two stay symmetric:
// - integers: decimal, a minus sign only for negative signed values;
// - booleans: "1" and "0" (readers also take "true" and "false");
// - doubles and floats: the shortest text that reads back to the same bits
//   ("0.1", "1920", "1e+20", "-0", "inf", "nan");
// - times: "value timescale flags epoch" (see cmtime/CMTimeText.h);
// - identifiers: the KWUUID text form.
// Parsing is strict: the whole text must be the value, apart from XML white
// space around it; anything else (trailing junk, overflow, a sign on an
// unsigned number) fails and leaves the output untouched.

#include <cmtime/CMTime.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace KWValueText {

void append(std::string& out, std::int32_t value);
void append(std::string& out, std::uint32_t value);
void append(std::string& out, std::int64_t value);
void append(std::string& out, std::uint64_t value);
void append(std::string& out, bool value);
void append(std::string& out, double value);
void append(std::string& out, float value);
void append(std::string& out, const CMTime& value);

/// XML white space: space, tab, line feed, carriage return.
bool isSpace(char c);
bool isAllSpace(std::string_view text);
std::string_view trim(std::string_view text);

bool parse(std::string_view text, std::int32_t& out);
bool parse(std::string_view text, std::uint32_t& out);
bool parse(std::string_view text, std::uint64_t& out);
bool parse(std::string_view text, bool& out);
bool parse(std::string_view text, double& out);
bool parse(std::string_view text, float& out);
bool parse(std::string_view text, CMTime& out);

/// "major.minor": two decimal integers joined by a full stop.
bool parseVersion(std::string_view text, int& major, int& minor);

} // namespace KWValueText
