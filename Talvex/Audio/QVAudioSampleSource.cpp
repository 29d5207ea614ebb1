/*
 * Keeps the interface's destructor out of line, beside no other code.
 */
#include <Talvex/Audio/QVAudioSampleSource.h>

QVAudioSampleSource::~QVAudioSampleSource() = default;
