#pragma once

// Symbols of the text framework's interface classes (the text tool and the
// controls drawn while text is edited).
#define TXUI_EXPORT __attribute__((visibility("default")))
