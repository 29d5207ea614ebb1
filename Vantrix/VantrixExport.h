#pragma once

// Symbols of the 3D renderer that other deliverables and programs may use.
#define VX_EXPORT __attribute__((visibility("default")))
