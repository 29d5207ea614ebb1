#include "FxHostSandbox.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The Landlock rights and fields of versions newer than the system's
// header knows; the kernel answers which version it has.
constexpr std::uint64_t kFsExecute = 1ULL << 0, kFsReadFile = 1ULL << 2, kFsReadDir = 1ULL << 3;
constexpr std::uint64_t kFsAllVersion1 = (1ULL << 13) - 1; // execute .. make symlink
constexpr std::uint64_t kFsRefer = 1ULL << 13;             // version 2
constexpr std::uint64_t kFsTruncate = 1ULL << 14;          // version 3
constexpr std::uint64_t kFsIoctlDev = 1ULL << 15;          // version 5
constexpr std::uint64_t kNetBindTCP = 1ULL << 0, kNetConnectTCP = 1ULL << 1; // version 4
constexpr std::uint64_t kScopeAbstractUnixSocket = 1ULL << 0, kScopeSignal = 1ULL << 1; // version 6

/// The ruleset's attributes as the newest kernels take them; older ones
/// are given the leading part they know.
struct RulesetAttributes {
    std::uint64_t handledAccessFs = 0;
    std::uint64_t handledAccessNet = 0;
    std::uint64_t scoped = 0;
};

#ifndef SYS_landlock_create_ruleset
#define SYS_landlock_create_ruleset 444
#define SYS_landlock_add_rule 445
#define SYS_landlock_restrict_self 446
#endif

int landlockVersion()
{
    const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return version > 0 ? static_cast<int>(version) : 0;
}

std::uint64_t fileRights(int version)
{
    std::uint64_t rights = kFsAllVersion1;
    if (version >= 2)
        rights |= kFsRefer;
    if (version >= 3)
        rights |= kFsTruncate;
    if (version >= 5)
        rights |= kFsIoctlDev;
    return rights;
}

/// Allows `rights` (of the handled ones) beneath path; false with errno.
bool allowBeneath(int ruleset, const std::string& path, std::uint64_t rights, bool folder)
{
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return false;
    landlock_path_beneath_attr rule{};
    rule.allowed_access = rights;
    rule.parent_fd = fd;
    const long added = ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
    const int error = errno;
    ::close(fd);
    errno = error;
    return added == 0;
}

/// The Landlock domain; empty when in force, else why not.
std::string restrictFiles(int version, const std::string& bundle, const std::string& temporary)
{
    RulesetAttributes attributes;
    attributes.handledAccessFs = fileRights(version);
    std::size_t size = sizeof(std::uint64_t);
    if (version >= 4) {
        attributes.handledAccessNet = kNetBindTCP | kNetConnectTCP;
        size = 2 * sizeof(std::uint64_t);
    }
    if (version >= 6) {
        attributes.scoped = kScopeAbstractUnixSocket | kScopeSignal;
        size = sizeof attributes;
    }
    const long ruleset = ::syscall(SYS_landlock_create_ruleset, &attributes, size, 0);
    if (ruleset < 0)
        return std::string("Landlock refused the rule set: ") + std::strerror(errno);
    const int fd = static_cast<int>(ruleset);
    const std::uint64_t read = kFsReadFile | kFsReadDir;
    std::string why;
    if (!allowBeneath(fd, bundle, read | kFsExecute, true))
        why = "the bundle " + bundle + " cannot be allowed: " + std::strerror(errno);
    else if (!temporary.empty() &&
             !allowBeneath(fd, temporary, attributes.handledAccessFs & ~(kFsRefer | kFsExecute), true))
        why = "the temporary folder " + temporary + " cannot be allowed: " + std::strerror(errno);
    if (why.empty()) {
        // The process's own entry (its descriptors, its maps), where the
        // kernel lets a rule name it; without it that is refused too.
        allowBeneath(fd, "/proc/self/", read, true);
        if (::syscall(SYS_landlock_restrict_self, fd, 0) != 0)
            why = std::string("Landlock refused to restrict the process: ") + std::strerror(errno);
    }
    ::close(fd);
    return why;
}

#if defined(__x86_64__)
constexpr std::uint32_t kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kArchitecture = AUDIT_ARCH_AARCH64;
#endif

// The io_uring calls have one number on every architecture.
constexpr long kIoUringSetup = 425, kIoUringEnter = 426, kIoUringRegister = 427;

/// The seccomp filter; empty when in force, else why not.
std::string filterSystemCalls()
{
#if defined(__x86_64__) || defined(__aarch64__)
    constexpr std::uint32_t refuse = SECCOMP_RET_ERRNO | (EACCES & SECCOMP_RET_DATA);
    std::vector<sock_filter> program = {
        // Another architecture's calls (32-bit entry points) end the process.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#if defined(__x86_64__)
        // The x32 numbers name the same calls again.
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
#endif
        // io_uring makes sockets (and does the rest) without the calls below.
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(kIoUringSetup), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, refuse),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(kIoUringEnter), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, refuse),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(kIoUringRegister), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, refuse),
        // No socket of its own, of any family, and no connection: the one
        // to the host was made before and stays (socketpair(2) stays too,
        // whose two ends lead nowhere else).
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(SYS_socket), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, refuse),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(SYS_connect), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, refuse),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{};
    filter.len = static_cast<unsigned short>(program.size());
    filter.filter = program.data();
    if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0) != 0)
        return std::string("the seccomp filter was refused: ") + std::strerror(errno);
    return {};
#else
    return "no seccomp filter for this architecture";
#endif
}

/// Gives up every capability: the bounding set first (dropping from it
/// takes CAP_SETPCAP, which goes with the rest), then the ambient, effective,
/// permitted and inheritable sets. Empty when none is left, else why not. A
/// process without CAP_SETPCAP keeps its bounding set, which under
/// no_new_privs can give it nothing.
std::string dropCapabilities()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, sets) == 0 && (sets[0].effective & (1U << CAP_SETPCAP)) != 0) {
        for (int cap = 0; ::prctl(PR_CAPBSET_READ, cap) >= 0; ++cap)
            if (::prctl(PR_CAPBSET_DROP, cap) != 0)
                return "the capability " + std::to_string(cap) + " could not be dropped from the bounding set: " +
                       std::strerror(errno);
    }
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3]{};
    header = {_LINUX_CAPABILITY_VERSION_3, 0};
    if (::syscall(SYS_capset, &header, none) != 0)
        return std::string("the capabilities could not be dropped: ") + std::strerror(errno);
    header = {_LINUX_CAPABILITY_VERSION_3, 0};
    if (::syscall(SYS_capget, &header, sets) != 0)
        return std::string("the capabilities could not be read back: ") + std::strerror(errno);
    for (const __user_cap_data_struct& set : sets)
        if (set.effective != 0 || set.permitted != 0 || set.inheritable != 0)
            return "capabilities are left after dropping them";
    return {};
}

void note(std::string& missing, const std::string& why)
{
    if (!why.empty())
        missing += (missing.empty() ? "" : "; ") + why;
}

} // namespace

FxHostSandbox::Report FxHostSandbox::confine(const std::string& bundle, const std::string& temporary)
{
    Report report;
    // First: without it an unprivileged process may not install a filter
    // or a Landlock domain, and a set-user-ID program would shed them.
    report.noNewPrivileges = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
    if (!report.noNewPrivileges)
        note(report.missing, std::string("no_new_privs was refused: ") + std::strerror(errno));

    // Before the rules below, which need none of them.
    const std::string kept = dropCapabilities();
    report.capabilitiesDropped = kept.empty();
    note(report.missing, kept);

    rlimit limit{};
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer's shadow memory alone takes terabytes of address space:
    // under a limit the process could map nothing more.
    constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    constexpr bool kSanitized = true;
#else
    constexpr bool kSanitized = false;
#endif
#else
    constexpr bool kSanitized = false;
#endif
    if (kSanitized) {
        note(report.missing, "the address space is not limited in a sanitizer build");
    } else if (::getrlimit(RLIMIT_AS, &limit) == 0) {
        const rlim_t wanted = static_cast<rlim_t>(kAddressSpaceBytes);
        if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > wanted)
            limit.rlim_max = wanted;
        limit.rlim_cur = limit.rlim_max;
        report.addressSpaceLimited = ::setrlimit(RLIMIT_AS, &limit) == 0;
    }
    if (!report.addressSpaceLimited && !kSanitized)
        note(report.missing, std::string("the address space could not be limited: ") + std::strerror(errno));

    report.landlockVersion = landlockVersion();
    if (report.landlockVersion == 0) {
        note(report.missing, "the kernel has no Landlock: files are not confined");
    } else if (report.noNewPrivileges) {
        const std::string why = restrictFiles(report.landlockVersion, bundle, temporary);
        report.landlock = why.empty();
        note(report.missing, why);
    }
    if (report.noNewPrivileges) {
        const std::string why = filterSystemCalls();
        report.seccomp = why.empty();
        note(report.missing, why);
    }
    return report;
}

std::string FxHostSandbox::Report::summary() const
{
    std::string text = "confined:";
    std::string items;
    const auto add = [&](bool done, const std::string& item) {
        if (done)
            items += (items.empty() ? " " : ", ") + item;
    };
    add(noNewPrivileges, "no new privileges");
    add(capabilitiesDropped, "no capabilities");
    add(addressSpaceLimited, "address space " + std::to_string(kAddressSpaceBytes >> 30) + " GiB");
    add(landlock, "files (Landlock " + std::to_string(landlockVersion) + ")" +
                      (landlockVersion >= 4 ? ", TCP (Landlock)" : "") +
                      (landlockVersion >= 6 ? ", abstract sockets and signals (Landlock)" : ""));
    add(seccomp, "no sockets but the host's, no io_uring (seccomp)");
    text += items.empty() ? std::string(" nothing") : items;
    if (!missing.empty())
        text += "; not confined: " + missing;
    return text;
}
