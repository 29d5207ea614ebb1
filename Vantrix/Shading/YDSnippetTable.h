#pragma once

// The shader snippet resources, embedded in the library when it is built.

#include <cstddef>

namespace Tintwork {

struct EmbeddedSnippet {
    const char* name; // null ends the table
    const char* text;
    std::size_t length;
};

/// The table of embedded snippets, ended by an entry with a null name.
const EmbeddedSnippet* embeddedSnippets();

} // namespace Tintwork
