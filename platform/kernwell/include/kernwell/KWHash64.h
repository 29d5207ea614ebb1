#pragma once

#include <kernwell/KernwellExport.h>

#include <cstddef>
#include <cstdint>

/// A 64-bit digest of size bytes at data (XXH3-64, the same on every run and
/// machine), for names that must stay the same between runs, such as a
/// media file's identity. Null data is allowed only with size 0.
KW_EXPORT std::uint64_t KWHashBytes64(const void* data, std::size_t size);
