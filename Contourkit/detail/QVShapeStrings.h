#pragma once

#include <kernwell/KWString.h>

/// The English text of a key of the shapes framework's string table (the
/// key itself when the table has no entry).
KWString QVShapeLocalizedString(const char* key);
