#pragma once

// Symbols of the core framework that other deliverables and programs may use.
#define QV_EXPORT __attribute__((visibility("default")))
