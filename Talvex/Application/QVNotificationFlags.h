#pragma once

#include <cstdint>

// Bits of a notification flag word. Posters combine them; the notification
// manager itself interprets only kQVNotifyChangeDelta, kQVNotifyChangeDone,
// kQVNotifyObjectChange and kQVNotifyChannelReset and passes the rest through.

inline constexpr std::uint32_t kQVNotifyCurrentFrame = 0x1;
inline constexpr std::uint32_t kQVNotifyCurrentTime = 0x2;
/// A change is in progress (a drag).
inline constexpr std::uint32_t kQVNotifyChangeDelta = 0x4;
/// A change is complete.
inline constexpr std::uint32_t kQVNotifyChangeDone = 0x8;
inline constexpr std::uint32_t kQVNotifySceneChange = 0x10;
/// The selection or the current object changed.
inline constexpr std::uint32_t kQVNotifyObjectChange = 0x20;
inline constexpr std::uint32_t kQVNotifyToolChange = 0x40;
inline constexpr std::uint32_t kQVNotifyLockChange = 0x80;
inline constexpr std::uint32_t kQVNotifyMarkerChange = 0x400;
inline constexpr std::uint32_t kQVNotifyTimingChange = 0x800;
inline constexpr std::uint32_t kQVNotifySceneSettingsChange = 0x1000;
inline constexpr std::uint32_t kQVNotifyAudioTimer = 0x2000;
inline constexpr std::uint32_t kQVNotifyAudioStopped = 0x4000;
inline constexpr std::uint32_t kQVNotifyEnableChange = 0x8000;
inline constexpr std::uint32_t kQVNotifyCurveSetChange = 0x20000;
inline constexpr std::uint32_t kQVNotifyAudioLinkChange = 0x40000;
inline constexpr std::uint32_t kQVNotifyInspectorContentsChanged = 0x80000;
inline constexpr std::uint32_t kQVNotifyRecordChange = 0x100000;
inline constexpr std::uint32_t kQVNotifyTextEdit = 0x200000;
/// A channel or channel folder was reset to its defaults.
inline constexpr std::uint32_t kQVNotifyChannelReset = 0x800000;
inline constexpr std::uint32_t kQVNotifyPathChange = 0x1000000;
inline constexpr std::uint32_t kQVNotifyAudioProcessing = 0x2000000;
inline constexpr std::uint32_t kQVNotifyPublishChange = 0x8000000;
inline constexpr std::uint32_t kQVNotifyChannelUndo = 0x10000000;
