#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxString.h>

#include <kernwell/KWException.h>
#include <kernwell/KWVector2.h>

#include <iosfwd>
#include <map>

class VxOutputStream;
class VxInputStream;

/// An object that writes itself to the renderer's text object stream: its
/// record starts with its class name, and the factory registered under that
/// name reads it back.
class VX_EXPORT VxSerializable {
public:
    virtual ~VxSerializable();
    virtual void serialize(VxOutputStream& out) = 0;
};

/// Writes whitespace-separated tokens: words, numbers, quoted strings,
/// doubles with an exact hexadecimal image, and objects by id (an object
/// met again is written as a reference).
class VX_EXPORT VxOutputStream {
public:
    explicit VxOutputStream(std::ostream& out) : _out(&out) {}

    /// Writes a blank when the previous item and the next one of `kind`
    /// (0 number, 1 word, 2 quoted string) need one.
    void writeSpace(int kind);
    void newline();
    VxOutputStream& token(const VxString& word);
    /// The object's id, given on first sight (isNew tells); 0 for null.
    int addObject(VxSerializable* object, bool* isNew = nullptr);

    std::ostream& stream() { return *_out; }

private:
    std::ostream* _out;
    std::map<VxSerializable*, int> _ids;
    int _lastId = 0;
    int _state = -1;
};

VX_EXPORT VxOutputStream& write(VxOutputStream& out, int value);
VX_EXPORT VxOutputStream& write(VxOutputStream& out, unsigned long value);
VX_EXPORT VxOutputStream& write(VxOutputStream& out, const VxString& text);
VX_EXPORT VxOutputStream& write(VxOutputStream& out, const char* text);
/// The value in decimal (an annotation that reads back as one number
/// token), then " {" and its 8 bytes in hex, least significant first, "}".
VX_EXPORT VxOutputStream& write(VxOutputStream& out, double value);
VX_EXPORT VxOutputStream& write(VxOutputStream& out, const KWVector2<double>& v);
/// "null", "obj" id and the record on first sight, "ref" id afterwards.
VX_EXPORT VxOutputStream& writeObject(VxOutputStream& out, VxSerializable* object);

/// Reads what VxOutputStream writes.
class VX_EXPORT VxInputStream {
public:
    using Factory = VxSerializable* (*)(VxInputStream&);

    explicit VxInputStream(std::istream& in) : _in(&in) {}

    /// The next token (empty at the end of the input).
    VxString read();
    /// @throws KWException "expected "X", got "Y""
    VxInputStream& token(const VxString& expected);
    /// The next object item; the object is recorded under its id.
    VxSerializable* readObj();
    VxSerializable* operator[](int id) const;
    /// The rest of the line (at most 511 characters).
    VxString getline();

    std::istream& stream() { return *_in; }
    /// The objects read so far, by id.
    const std::map<int, VxSerializable*>& objects() const { return _objects; }
    /// Drops every id recorded for the object (a reader freeing what a
    /// failed read made).
    void forget(VxSerializable* object);

    static void registerFactory(const VxString& name, Factory factory);

private:
    std::map<int, VxSerializable*> _objects;
    std::istream* _in;
};

VX_EXPORT VxInputStream& read(VxInputStream& in, int& value);
VX_EXPORT VxInputStream& read(VxInputStream& in, unsigned long& value);
/// @throws KWIOException "bad boolean "X""
VX_EXPORT VxInputStream& read(VxInputStream& in, bool& value);
/// @throws KWException "eof" or "expected \""
VX_EXPORT VxInputStream& read(VxInputStream& in, VxString& text);
VX_EXPORT VxInputStream& read(VxInputStream& in, double& value);
VX_EXPORT VxInputStream& read(VxInputStream& in, float& value);
VX_EXPORT VxInputStream& read(VxInputStream& in, KWVector2<double>& v);

/// Reads `n` bytes written as "{" hex digits "}".
/// @throws KWIOException "failed to read hexadecimal string "…"" or "bad
/// hexadecimal string length"
VX_EXPORT void vx_undump_data(VxInputStream& in, unsigned char* bytes, int n);

/// An object item of class T (null allowed).
/// @throws KWIOException "type mismatch"
template <class T>
VxInputStream& read(VxInputStream& in, T*& object)
{
    VxSerializable* o = in.readObj();
    if (o) {
        T* typed = dynamic_cast<T*>(o);
        if (!typed)
            throw KWIOException("type mismatch");
        object = typed;
    } else {
        object = nullptr;
    }
    return in;
}
