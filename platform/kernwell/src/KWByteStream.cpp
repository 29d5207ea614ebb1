/*
 * Gives the stream's destructor a single definition outside its header.
 */
#include <kernwell/KWByteStream.h>

KWByteStream::~KWByteStream() = default;
