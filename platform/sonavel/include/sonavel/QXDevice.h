#pragma once

// Output devices a mixer's transport plays through (QXMixerSetOutputDevice):
// a PulseAudio stream (also served by PipeWire's Pulse server), or the null
// device, which renders into nothing on a clock: real time (a thread of its
// own), or manual (QXDeviceAdvance renders on the calling thread, for tests).
// Devices play float32 interleaved at the mix rate and the mixer's output
// channel count.

#include <sonavel/QXMixer.h>

#include <cstdint>

/// The null device. `realTime`: a thread renders blocks of 512 frames in
/// step with the system's steady clock; otherwise nothing renders until
/// QXDeviceAdvance.
SV_EXPORT QXStatus QXDeviceCreateNull(bool realTime, QXDeviceRef* out);
/// A PulseAudio playback stream on `server` (null: the default server, as
/// the PULSE_SERVER variable and the client configuration say). Connects at
/// once and fails with kQXDeviceErr when no server answers.
SV_EXPORT QXStatus QXDeviceCreatePulse(const char* server, const char* clientName, QXDeviceRef* out);
/// Stops the device (waits for a render in progress) and frees it.
SV_EXPORT QXStatus QXDeviceDestroy(QXDeviceRef device);
/// The rate the device's server prefers (the null device: 44100).
SV_EXPORT QXStatus QXDeviceGetNominalSampleRate(QXDeviceRef device, double* rate);
/// Manual null device only: renders `frames` frames now, on this thread,
/// in blocks of at most 512. kQXParamErr for other devices.
SV_EXPORT QXStatus QXDeviceAdvance(QXDeviceRef device, std::uint32_t frames);
/// The frames the device has rendered since it was last started.
SV_EXPORT QXStatus QXDeviceGetFramesPlayed(QXDeviceRef device, std::uint64_t* frames);
