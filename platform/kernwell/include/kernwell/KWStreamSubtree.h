#pragma once

#include <kernwell/KernwellExport.h>

#include <string>
#include <utility>
#include <vector>

class KWSerializerWriteStream;

/// An element of a file kept as read: name, attributes in file order, the
/// value text (an element with children keeps the text before its first
/// child) and the children. Content that no reader of this system knows can
/// so be written back unchanged (see KWSerializerReadStream::captureSubtree).
struct KW_EXPORT KWStreamSubtree {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    std::vector<KWStreamSubtree> children;

    /// The attribute's text, or null.
    const std::string* findAttribute(const std::string& attribute) const;
    std::string* findAttribute(const std::string& attribute);

    /// Writes this element and its subtree: by name to an XML write stream;
    /// to a hash stream as unnamed elements holding names and texts, so that
    /// equal subtrees hash equally; nothing to other streams.
    void write(KWSerializerWriteStream& stream) const;
    /// The children alone, each as write does.
    void writeChildren(KWSerializerWriteStream& stream) const;
};
