#pragma once

#include <kernwell/KernwellExport.h>

#include <array>
#include <cstdint>
#include <optional>

/// Facts about the machine and the process.
class KW_EXPORT KWInfo {
public:
    KWInfo() = delete;

    /// The fields of getMemoryInfo, in bytes.
    enum MemoryField : int {
        kPhysicalMemory = 0,   ///< installed memory the system can use
        kAvailableMemory = 1,  ///< memory a program may still take without swapping
        kFreeMemory = 2,       ///< memory not used at all
        kCachedMemory = 3,     ///< file buffers and page cache
        kSwapTotal = 4,
        kSwapFree = 5,
        kProcessVirtual = 6,   ///< this process's address space
        kProcessResident = 7,  ///< this process's memory in RAM
        kMemoryFieldCount = 8,
    };
    using MemoryInfo = std::array<std::uint64_t, kMemoryFieldCount>;

    /// The memory figures, read afresh on every call (from /proc, falling
    /// back to sysconf for the physical memory; a figure that cannot be read
    /// is 0). With an override set, the override's figures.
    /// Safe from any thread.
    static MemoryInfo getMemoryInfo();

    /// Replaces what getMemoryInfo answers until cleared with no value (for
    /// tests of code that budgets by memory size). Process-wide.
    static void setMemoryInfoOverride(std::optional<MemoryInfo> info);

    /// Whether bytes more can be taken without swapping: the available
    /// memory of getMemoryInfo is at least bytes.
    static bool isMemoryAvailable(std::uint64_t bytes);

    /// The number of physical processor cores (distinct core and package
    /// pairs of /proc/cpuinfo; the logical count when those cannot be read).
    /// At least 1. Read once per process.
    static int getPhysicalCPU();
};
