#pragma once

#include <kernwell/KernwellExport.h>

#include <cstddef>
#include <vector>

class KWString;
struct KWScope;

/// The writing side of the serialiser: a stream of nested elements, each
/// with attributes and an optional text value.
///
/// Besides the elements, the stream keeps a stack of scopes (the tables that
/// name the elements and attributes of the object being written); objects
/// push their scope before writing their content and pop it afterwards.
///
/// Writing failures throw (KWIOException for the destination, and
/// KWIllegalArgumentException for a call that breaks the element structure).
class KW_EXPORT KWSerializerWriteStream {
public:
    virtual ~KWSerializerWriteStream();
    KWSerializerWriteStream(const KWSerializerWriteStream&) = delete;
    KWSerializerWriteStream& operator=(const KWSerializerWriteStream&) = delete;

    /// Opens a child of the current element.
    virtual void startElement(const KWString& name) = 0;
    /// Closes the element opened last.
    virtual void endElement() = 0;
    /// Adds an attribute to the element opened last, before its children.
    virtual void writeAttribute(const KWString& name, const KWString& value) = 0;
    /// Writes text as the value of the element opened last.
    virtual void writeValue(const KWString& value) = 0;
    /// Leaves an empty line in the output, where the format has them.
    virtual void writeBlankLine() = 0;
    /// Ends the output: closes the open elements and the destination.
    virtual void close() = 0;
    /// Starts the stream over, for streams that can be reused. Does nothing
    /// unless a stream says otherwise.
    virtual void reset();
    /// True only for streams that compute a hash of what is written instead
    /// of storing it; writers leave out what must not change an object's
    /// hash when this answers true.
    virtual bool isHashStream() const;

    void pushScope(const KWScope* scope);
    /// @throws KWAssertionException when no scope is pushed.
    void popScope();
    /// The scope pushed last, or null.
    const KWScope* getCurrentScope() const;
    std::size_t getScopeDepth() const { return _scopes.size(); }

protected:
    KWSerializerWriteStream();

private:
    std::vector<const KWScope*> _scopes;
};
