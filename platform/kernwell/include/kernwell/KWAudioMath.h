#pragma once

#include <kernwell/KernwellExport.h>

#include <cstdint>

/// Level helpers of the audio views.
///
/// Fader positions: a linear amplitude a (1.0 full scale) shows at
///   f = (20 · log10(a) + 60) / 66, held to 0 … 1,
/// so silence and everything below −60 dB sit at the bottom, full scale at
/// 60 / 66 (0.909…) and +6.02 dB (amplitude 2, the meters' top) at the top.
/// Not-a-number and negative amplitudes count as silence.
KW_EXPORT double KWAmplitudeToFader(double amplitude);
/// The inverse for 0 < f ≤ 1: 10^((66 f − 60) / 20); 0 for f ≤ 0.
KW_EXPORT double KWFaderToAmplitude(double fader);
/// 20 · log10(a); −infinity for a ≤ 0.
KW_EXPORT double KW_UIAmplitudeToDecibels(double amplitude);
/// The largest of `count` samples (a meter's level of one buffer); 0 for no
/// samples or a null array. Not-a-number samples are passed over.
KW_EXPORT float KWAudioMathMaxFloat(const float* samples, std::uint32_t count);
