#pragma once

// Symbols of the retiming mathematics that other libraries may use.
#define CHR_EXPORT __attribute__((visibility("default")))
