#pragma once

// Symbols of the host-application layer that other libraries may use.
#define RB_EXPORT __attribute__((visibility("default")))
