#pragma once

// Symbols of the shapes framework that other deliverables and programs may use.
#define CK_EXPORT __attribute__((visibility("default")))
