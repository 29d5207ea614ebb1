#pragma once

// Symbols of the interface layer that other libraries and programs may use.
#define UI_EXPORT __attribute__((visibility("default")))
