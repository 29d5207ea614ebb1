#pragma once

#include <cstdint>

// The 64-bit channel flag word and the 32-bit folder fold-flag word.
//
// Every bit is stored, copied, saved and tested; the library itself acts
// only on the bits whose comment says what it does. The other names record
// what the application uses a bit for, so that two users do not pick the
// same bit for different things.

// --- Channel flags (QVChannelBase::setFlag / testFlag) ----------------------

/// Selected (also "selected object root").
inline constexpr std::uint64_t kQVChannelFlagSelected = 0x1;
/// Hidden: not shown in the inspector. Nothing else: a hidden channel is
/// evaluated and counts as switched on (see kQVChannelFlagDisabled).
inline constexpr std::uint64_t kQVChannelFlagHidden = 0x2;
/// Locked: setValue and the other value edits leave a locked channel alone.
inline constexpr std::uint64_t kQVChannelFlagLocked = 0x4;
/// Not saved: a folder does not write children carrying it.
inline constexpr std::uint64_t kQVChannelFlagNotSaved = 0x8;
inline constexpr std::uint64_t kQVChannelFlagInHUD = 0x10;
/// Roots marked so are never dragged (a text style sets it on its own root;
/// files and hashes carry it for every object root, as they always have).
inline constexpr std::uint64_t kQVChannelFlagObjectRootMarker = 0x20;
/// The name was never set (cleared when a name is set or read).
inline constexpr std::uint64_t kQVChannelFlagNameUnset = 0x40;
/// Left out of hashes (calcHashForState skips the channel).
inline constexpr std::uint64_t kQVChannelFlagNotHashed = 0x80;
/// Behaviours may not be applied to the channel.
inline constexpr std::uint64_t kQVChannelFlagNoBehaviors = 0x100;
inline constexpr std::uint64_t kQVChannelFlagPublishRequest = 0x200;
inline constexpr std::uint64_t kQVChannelFlagNotInInspector = 0x400;
inline constexpr std::uint64_t kQVChannelFlagForceRasterize = 0x800;
/// A folder: its children are listed and evaluated.
inline constexpr std::uint64_t kQVChannelFlagFolder = 0x1000;
/// An object root (skipped by the application's non-default tests).
inline constexpr std::uint64_t kQVChannelFlagObjectRoot = 0x2000;
/// Switched off: enable(false) and disable set it, enable(true) clears it;
/// isEnabled, isDisabled and isAnyAncestorDisabled read this bit only.
/// Written to files with the rest of the word.
inline constexpr std::uint64_t kQVChannelFlagDisabled = 0x8000;
inline constexpr std::uint64_t kQVChannelFlagSubChannel = 0x10000;
inline constexpr std::uint64_t kQVChannelFlagNotRetimed = 0x20000;
inline constexpr std::uint64_t kQVChannelFlagNonMaskRoot = 0x80000;
/// A node on the way to a soloed node.
inline constexpr std::uint64_t kQVChannelFlagChildSolo = 0x100000;
inline constexpr std::uint64_t kQVChannelFlagHiddenForNow = 0x400000;
inline constexpr std::uint64_t kQVChannelFlagDecibelLevel = 0x800000;
/// Soloed (solo(true) sets it).
inline constexpr std::uint64_t kQVChannelFlagSolo = 0x1000000;
inline constexpr std::uint64_t kQVChannelFlagTrackerRoot = 0x2000000;
inline constexpr std::uint64_t kQVChannelFlagNotRecorded = 0x8000000;
/// Last selected (cleared by deselection).
inline constexpr std::uint64_t kQVChannelFlagLastSelected = 0x10000000;
/// Always written to the file, even when it holds its default.
inline constexpr std::uint64_t kQVChannelFlagAlwaysSave = 0x100000000;
/// The inspector refuses to publish the channel.
inline constexpr std::uint64_t kQVChannelFlagDoNotPublish = 0x1000000000;
inline constexpr std::uint64_t kQVChannelFlagButton = 0x3000000000;

/// Bits that do not count when deciding whether a channel's state differs
/// from its saved state (selection, solo, markers the library sets itself).
inline constexpr std::uint64_t kQVChannelStateModifiedMask = 0x2135b3079;

// --- Fold flags (QVChannelFolder::setFoldFlag / testFoldFlag) ---------------

/// Collapsed in the layers list.
inline constexpr std::uint32_t kQVFoldFlagCollapsed = 0x1;
inline constexpr std::uint32_t kQVFoldFlagDisplayState = 0x4;
inline constexpr std::uint32_t kQVFoldFlagDisplayStateMask = 0xF;
/// A behaviour or effect of the node is selected.
inline constexpr std::uint32_t kQVFoldFlagChildSelected = 0x2000;
inline constexpr std::uint32_t kQVFoldFlagLinkOn = 0x4000;
inline constexpr std::uint32_t kQVFoldFlagFrozen = 0x8000;
/// The object's time offset and extent were set directly (not derived from
/// its children); retiming walks leave it alone.
inline constexpr std::uint32_t kQVFoldFlagTimeIndependent = 0x10000;
/// Also the "enable check box" of folder rows.
inline constexpr std::uint32_t kQVFoldFlagEnableCheckBox = 0x20000;
inline constexpr std::uint32_t kQVFoldFlagNoRecompute = 0x40000;
inline constexpr std::uint32_t kQVFoldFlagStylesFolder = 0x80000;
inline constexpr std::uint32_t kQVFoldFlagUndoToParent = 0x100000;
/// Not retimed and not searched for keyframes.
inline constexpr std::uint32_t kQVFoldFlagNotRetimed = 0x200000;
inline constexpr std::uint32_t kQVFoldFlagNoIndent = 0x400000;
inline constexpr std::uint32_t kQVFoldFlagKeepLabelWhenEmpty = 0x800000;
/// On a curve point's X folder: its two tangents move independently.
inline constexpr std::uint32_t kQVFoldFlagTangentsBroken = 0x1000000;
/// On a curve point's X folder: a joined partner tangent keeps its length.
inline constexpr std::uint32_t kQVFoldFlagTangentsWeighted = 0x2000000;
