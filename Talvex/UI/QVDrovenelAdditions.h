#pragma once

// The file-name rules the interface checks names with (new collections,
// templates, renamed library items); they hold no interface code, so the
// model folders use them from Talvex/Application directly.
#include <Talvex/Application/QVFilenameRules.h>
