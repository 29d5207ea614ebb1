/*
 * Introduces class, struct and template names as incomplete types and pulls in nothing but
 * <cstdint>, which keeps headers from including one another in circles. Code that creates, copies,
 * derives from or looks inside one of these types still needs its defining header. The vector
 * headers include this one before defining their templates, so each declaration here must agree
 * with its definition in template parameters and namespace.
 */
#pragma once

// Forward declarations of the base library's types. Headers that only name
// these types by pointer or reference include this instead of the full header.

#include <cstdint>

class KWString;
class KWException;
class KWIllegalArgumentException;
class KWBadIndexException;
class KWNotFoundException;
class KWAssertionException;
class KWUnsupportedOperationException;
class KWSystemException;
class KWNullPointerException;
class KWDivideByZeroException;
class KWOutOfMemoryException;
class KWIOException;
class KWRenderAbortedException;

class KWMutex;
class KWRecursiveMutex;
class KWSpinLock;
class KWConditionVariable;
class KWThread;
class KWSingleton;
template <class T> class KWThreadSpecific;
template <class T, class Tag, unsigned N> class KWSingletonObject;

class KWShared_base;
class KWShared;
class KW_Sp_counted_base;
template <class T> class KWPtr;
class KWSafe;
class KWSafeHandle;
template <class T> class KWSafePtr;

class KWArray_base;
template <class T> struct KWArray_Traits;
// No default is given for Traits, so code that sees only this declaration must write both
// arguments.
template <class T, class Traits> class KWArray;
template <class T> class KWDynamicArray;

template <class T> class KWDirectedGraph;
class KWNoLock;
template <class Key, class Value, class Lock> class KWCache;

template <class Key, class Value, class Lock> class KWCacheImpl;

namespace Chronalg {
// Has to stay inside the namespace: declared globally, it would be a separate, unrelated template.
template <class T> class IntervalSet;
}

template <class T> class MGenBlockRef;
template <class T> class MGenMatrix;
template <class T> class MGenVector;
template <class T> class MSvd;
struct MRange;
class MMatrixError;

class KWUUID;
class KWHash128;

template <class T> class KWVector2;
template <class T> class KWVector3;
template <class T> class KWVector4;
template <class T> class KWMatrix33Tmpl;
// Must precede the KWMatrix44 aliases below; naming KWMatrix44Tmpl<double> there does not
// instantiate it, so an incomplete template is enough.
template <class T> class KWMatrix44Tmpl;
template <class T> struct KWMatrix44Parameters;
template <class T> class KWQuat;
template <class T> class KWRect;
template <class T> class KWBox;
template <class T> class KWRay3;
template <class T> class KWPlane;
class MMod;

class KWImage;
class KWBitmap;
template <class Pixel> class KWBitmap_t;
struct KWImageAttributes;
class KWPixelFormat;
struct KWGrayPixel;
struct KWGrayAlphaPixel;
struct KWPixel3;
struct KWPixel4;
// Each ID value yields a distinct type, so references to ID 0 and ID 1 do not convert implicitly
// by virtue of the shared template.
template <int ID> class KWManagedColorTemplate;
class KWColor;
class KWWorkingColor;
struct KWWorkingColorVector;
class KWColorSpaceHandle;
class KWColorSpaceCache;
class KWRenderModel;

struct KWScope;
class KWSerializer;
class KWSerializerWriteStream;
class KWSerializerReadStream;
class KWStreamElement;
class KWXMLWriteStream;
class KWURL;

using KWMatrix44 = KWMatrix44Tmpl<double>;
using KWMatrix44f = KWMatrix44Tmpl<float>;
