#pragma once

#include <kernwell/KernwellExport.h>

/// Base of the process-wide singletons.
///
/// Every singleton registers itself, with its number, in the process teardown
/// list when it is constructed, and leaves the list when it is destroyed. When
/// the process exits, the singletons still in the list are deleted in
/// ascending order of their numbers (equal numbers: the newest first). Lower
/// numbers therefore go first and higher ones live longest: factories (0) go
/// before the shared channel implementation (50) and display (100) records
/// their prototypes use, and a cache that holds pooled objects before the
/// pools (99 before 100); locks that outlive their users take large numbers.
///
/// The teardown deletes what is in the list, so a singleton that the teardown
/// will meet must have been allocated with `new` as a whole object. Singletons
/// with static storage are safe as they are: their own destructors run before
/// the teardown (they are constructed after it was arranged) and take them
/// out of the list.
class KW_EXPORT KWSingleton {
public:
    explicit KWSingleton(unsigned order);
    KWSingleton(const KWSingleton&) = delete;
    KWSingleton& operator=(const KWSingleton&) = delete;
    virtual ~KWSingleton();

    /// The number given at construction.
    unsigned order() const noexcept { return _order; }

    /// True while this singleton is in the teardown list.
    bool isRegistered() const;

    /// Takes this singleton out of the teardown list for good: neither the
    /// process exit nor `destroyAll` deletes it, so it lives until the
    /// process ends. For a lock that threads may still hold while the
    /// process exits.
    void keepUntilProcessEnd();

    /// Deletes every registered singleton now, in teardown order; the process
    /// exit does the same for whatever is registered then. Singletons made by
    /// the destructors it runs are deleted in the same pass.
    static void destroyAll();

private:
    unsigned _order;
};
