/*
 * Formats a printf-style message and throws it as an illegal-argument or bad-index exception;
 * neither function returns, and callers rely on that to stop.
 */
#include <kernwell/MMatrixError.h>

#include <kernwell/KWException.h>
#include <kernwell/KWString.h>

#include <cstdarg>

void MMatrixError::err(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    KWString message = KWString::vssprintf(format, args);
    va_end(args);
    throw KWIllegalArgumentException(message);
}

void MMatrixError::indexErr(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    KWString message = KWString::vssprintf(format, args);
    va_end(args);
    throw KWBadIndexException(message);
}
