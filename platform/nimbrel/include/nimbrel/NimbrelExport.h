#pragma once

// Symbols of the image-processing graph library that other libraries and
// programs may use.
#define NB_EXPORT __attribute__((visibility("default")))
