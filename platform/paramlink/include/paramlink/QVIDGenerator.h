#pragma once

#include <paramlink/ParamlinkExport.h>

#include <atomic>
#include <cstdint>

/// The process-wide counter that numbers objects and channels.
///
/// IDs up to 9999 are fixed per class (a channel's sub-channels carry the
/// same numbers in every object); IDs from kQVFirstGeneratedID on come from
/// the counter and are renumbered when objects are pasted, duplicated or
/// loaded as duplicates. The counter starts at kQVFirstGeneratedID.
///
/// Any thread may draw from it (documents are built on the main thread,
/// previews and hosted requests on others): it is an atomic, never locked.
inline constexpr std::uint32_t kQVFirstGeneratedID = 10000;

/// The counter itself, for the channel base's static that exposes it.
PL_EXPORT std::atomic<std::uint32_t>& QVIDGeneratorCounter();

/// Read then increment: answers the counter's current value and advances it
/// by one. Each call answers a different value.
PL_EXPORT std::uint32_t QVNextObjectID();

/// Raises the counter so that the next value drawn is above id (used after
/// reading objects whose IDs were stored). Never lowers it; an id of
/// 4294967295 leaves the counter at that value, the highest there is.
PL_EXPORT void QVUpdateIDGenerator(std::uint32_t id);

/// The value the next QVNextObjectID will answer, without drawing it.
PL_EXPORT std::uint32_t QVPeekIDGenerator();
