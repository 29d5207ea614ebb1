#pragma once

#include <array>
#include <cstdint>
#include <string_view>

/// MD5 of a byte string (RFC 1321), for the digest lines of program texts.
std::array<std::uint8_t, 16> nbMD5(std::string_view data);
