#pragma once

// Symbols of the pattern-tracking layer that other deliverables may use.
#define TW_EXPORT __attribute__((visibility("default")))
