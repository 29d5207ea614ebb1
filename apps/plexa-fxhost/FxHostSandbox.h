#pragma once

// What confines an out-of-process plug-in: the limits plexa-fxhost puts on
// itself before the plug-in's library is opened, with what Linux gives a
// process without privileges.

#include <cstdint>
#include <string>

/// The confinement plexa-fxhost puts itself under, and what it got.
struct FxHostSandbox {
    /// The plug-in's address space: allocations beyond it fail (8 GiB).
    static constexpr std::uint64_t kAddressSpaceBytes = std::uint64_t(8) << 30;

    /// What `confine` put in place.
    struct Report {
        bool noNewPrivileges = false;
        /// No capability left in any set (the bounding set too, where the
        /// process had the right to drop from it).
        bool capabilitiesDropped = false;
        bool addressSpaceLimited = false;
        /// The kernel's Landlock version (0: none), and whether the file
        /// rules (and, from version 4, the network rules; from 6, the
        /// abstract socket and signal scopes) are in force.
        int landlockVersion = 0;
        bool landlock = false;
        bool seccomp = false;
        /// What could not be put in place, and why (empty: everything).
        std::string missing;
        /// One line for the host's log: what is confined, what is not.
        std::string summary() const;
    };

    /// Confines this process for good: no new privileges (no set-user-ID
    /// program gives it more), every capability dropped (also when run as
    /// root), its address space bounded, files limited by
    /// Landlock (where the kernel has it) to reading `bundle`, reading and
    /// writing `temporary` (when given) and reading the process's own /proc
    /// entry; every other path refused, TCP neither bound nor connected,
    /// abstract sockets and signals kept within the process. A seccomp
    /// filter refuses with EACCES every new socket and connection (of any
    /// family) and io_uring, which would do the same around the filter, and
    /// ends the process on a system call of another architecture.
    /// Descriptors already open (the host's socket, the standard ones) stay
    /// usable. What the kernel does not offer is left out and said.
    static Report confine(const std::string& bundle, const std::string& temporary);
};
