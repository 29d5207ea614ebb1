#pragma once

// Symbols of the curve-editor kit that other libraries and programs may use.
#define SP_EXPORT __attribute__((visibility("default")))
