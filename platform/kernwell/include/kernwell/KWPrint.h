#pragma once

#include <kernwell/KernwellExport.h>

#include <mutex>

/// Console output of diagnostics (dumps of scenes, caches, statistics).
///
/// Each call formats like printf, writes the whole text to standard output
/// under the process-wide console lock and flushes, so that lines printed
/// by several threads never interleave. Text longer than any fixed buffer is
/// written whole.

/// printf-style text to standard output.
KW_EXPORT void KWPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// The same, after `depth` indentation steps of kKWPrintIndentWidth spaces
/// (a negative depth counts as 0).
KW_EXPORT void KWPrintIndent(int depth, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// Spaces per indentation step of KWPrintIndent.
inline constexpr int kKWPrintIndentWidth = 2;

/// The console lock: held by KWPrint and KWPrintIndent while they write.
/// Code that prints several lines which must stay together takes it too
/// (it is recursive, so KWPrint may be called while holding it).
KW_EXPORT std::recursive_mutex& KWConsoleLock();
