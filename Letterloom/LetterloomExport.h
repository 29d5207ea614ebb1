#pragma once

// Symbols of the text framework that other deliverables and programs may use.
#define TX_EXPORT __attribute__((visibility("default")))
