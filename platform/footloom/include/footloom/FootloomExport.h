#pragma once

// Symbols of the media layer that other libraries may use.
#define FL_EXPORT __attribute__((visibility("default")))
