#pragma once

#include <kernwell/KernwellExport.h>

/// Reports errors of the general matrix classes.
///
/// Both functions format their printf-style arguments and throw; they never
/// return into the failed operation.
/// - `err` throws KWIllegalArgumentException (size mismatches, bad sizes).
/// - `indexErr` throws KWBadIndexException, a KWIllegalArgumentException, for
///   indices and ranges outside a matrix or vector.
/// In both cases the exception's message is exactly the formatted text.
class KW_EXPORT MMatrixError {
public:
    KW_NORETURN static void err(const char* format, ...) __attribute__((format(printf, 1, 2)));
    KW_NORETURN static void indexErr(const char* format, ...) __attribute__((format(printf, 1, 2)));
};
