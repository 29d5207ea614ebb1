#pragma once

// The bundles this system makes itself: their plug-ins get the newer host
// interface (and are trusted with rational time and threads). Bundles of
// others that still carry our reverse-domain prefix are warned about once.

#include <array>

namespace qvextenda {

/// Bundle identifiers of the in-house effects bundles.
inline constexpr std::array<const char*, 8> kInHouseBundleIdentifiers = {
    "com.plexa.effects.filters",
    "com.plexa.effects.generators",
    "com.plexa.effects.transitions",
    "com.plexa.hosts.editor",
    "com.plexa.hosts.player",
    "com.plexa.hosts.render",
    "com.plexa.hosts.server",
    "com.plexa.effects.crystine-adaptor",
};

/// Our reverse-domain prefix.
inline constexpr const char* kMakerPrefix = "com.plexa.";

} // namespace qvextenda
