#pragma once

// Symbols of the straight-skeleton library that other libraries may use.
#define RL_EXPORT __attribute__((visibility("default")))
