#pragma once

// Symbols of the offscreen back-end that other libraries and programs may use.
#define UI_OFFSCREEN_EXPORT __attribute__((visibility("default")))
