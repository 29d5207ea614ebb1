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

    /// The number of processors the calling thread may run on: the CPUs of
    /// its affinity mask (sched_getaffinity), which taskset, a batch
    /// scheduler or a cgroup cpuset narrows; the online processors when the
    /// mask cannot be read. At least 1. Read afresh on every call, since the
    /// mask can change; threads inherit the mask of the thread that starts
    /// them.
    static int getUsableCPU();

    /// The environment setting that fixes the size of worker pools.
    static constexpr const char* kThreadsEnvironmentVariable = "PLEXA_THREADS";
    /// The largest worker count accepted from setWorkerCount or the
    /// environment.
    static constexpr int kMaxWorkerCount = 1024;

    /// How many threads a pool of processor-bound work starts: the count of
    /// setWorkerCount when one is set, else PLEXA_THREADS when it holds a
    /// whole number from 1 to kMaxWorkerCount, else getUsableCPU. Any other
    /// PLEXA_THREADS is ignored, with one line on standard error per
    /// process. Pools read it when they start. Safe from any thread.
    static int getWorkerCount();

    /// Fixes what getWorkerCount answers for the whole process (a command's
    /// thread option); 0 clears it. Counts outside 1..kMaxWorkerCount clear
    /// it too.
    static void setWorkerCount(int count);

    /// Whether material textures are made at a quarter of their size when
    /// the texture resolution is automatic. No fact of the machine decides it
    /// here: the answer comes from the lookup a settings layer installs
    /// (setTexturesShouldUseQuarterResLookup), false without one. Safe from
    /// any thread when the lookup is.
    static bool texturesShouldUseQuarterRes();
    /// Installs the lookup texturesShouldUseQuarterRes asks (null removes
    /// it). Process-wide.
    static void setTexturesShouldUseQuarterResLookup(bool (*lookup)());
};

/// Whether the process runs the system's unit tests (a test program says so
/// at its start with KWInfo_SetUnitTesting); false otherwise. Safe from any
/// thread.
KW_EXPORT bool KWInfo_IsUnitTesting();
KW_EXPORT void KWInfo_SetUnitTesting(bool testing);
