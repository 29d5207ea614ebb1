#pragma once

// Symbols of the graphics façade that other libraries and programs may use.
#define PC_EXPORT __attribute__((visibility("default")))
