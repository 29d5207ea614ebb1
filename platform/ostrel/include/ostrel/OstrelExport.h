#pragma once

// Symbols of the motion-estimation layer that other deliverables may use.
#define OS_EXPORT __attribute__((visibility("default")))
