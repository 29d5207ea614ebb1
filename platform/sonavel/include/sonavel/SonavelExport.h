#pragma once

// Symbols of the audio and MIDI layer that other libraries may use.
#define SV_EXPORT __attribute__((visibility("default")))
