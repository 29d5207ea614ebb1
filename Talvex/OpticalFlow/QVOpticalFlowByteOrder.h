#pragma once

// Reading and writing the cache file's values through a C stream, in the
// file's byte order: every multi-byte value is reversed when the file was
// written on a machine of the other order. Arrays go through a fixed buffer
// of 4,096 values.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace QVOpticalFlow::Private {

template <class T>
T ReverseBytes(T value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    std::reverse(bytes, bytes + sizeof(T));
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

template <class T>
bool ReadValue(std::FILE* stream, bool swap, T& value)
{
    if (std::fread(&value, sizeof(T), 1, stream) != 1)
        return false;
    if (swap)
        value = ReverseBytes(value);
    return true;
}

template <class T>
bool WriteValue(std::FILE* stream, bool swap, T value)
{
    if (swap)
        value = ReverseBytes(value);
    return std::fwrite(&value, sizeof(T), 1, stream) == 1;
}

inline constexpr std::size_t kSwapBufferValues = 4096;

template <class T>
bool ReadArray(std::FILE* stream, bool swap, T* values, std::size_t count)
{
    while (count > 0) {
        const std::size_t n = std::min(count, kSwapBufferValues);
        if (std::fread(values, sizeof(T), n, stream) != n)
            return false;
        if (swap)
            for (std::size_t i = 0; i < n; ++i)
                values[i] = ReverseBytes(values[i]);
        values += n;
        count -= n;
    }
    return true;
}

template <class T>
bool WriteArray(std::FILE* stream, bool swap, const T* values, std::size_t count)
{
    // Nothing to write (an empty array may have no storage at all).
    if (count == 0)
        return true;
    if (!swap)
        return std::fwrite(values, sizeof(T), count, stream) == count;
    T buffer[kSwapBufferValues];
    while (count > 0) {
        const std::size_t n = std::min(count, kSwapBufferValues);
        for (std::size_t i = 0; i < n; ++i)
            buffer[i] = ReverseBytes(values[i]);
        if (std::fwrite(buffer, sizeof(T), n, stream) != n)
            return false;
        values += n;
        count -= n;
    }
    return true;
}

} // namespace QVOpticalFlow::Private
