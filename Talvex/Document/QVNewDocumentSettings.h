#pragma once

#include <Talvex/TalvexExport.h>

#include <runtime/PropertyList.h>

#include <string>

class QVDocument;

// The keys of the new-document settings: what the template browser hands to
// the document controller for the next untitled document (and what the
// media import that makes a document from files uses).
QV_EXPORT extern const char* const kNewDocumentPath;
QV_EXPORT extern const char* const kNewDocumentName;
QV_EXPORT extern const char* const kNewDocumentCreateBlankDocument;
QV_EXPORT extern const char* const kNewDocumentPresetTag;
QV_EXPORT extern const char* const kNewDocumentWidth;
QV_EXPORT extern const char* const kNewDocumentHeight;
QV_EXPORT extern const char* const kNewDocumentFieldOrder;
QV_EXPORT extern const char* const kNewDocumentPAR;
QV_EXPORT extern const char* const kNewDocumentFrameRate;
QV_EXPORT extern const char* const kNewDocumentIsNTSC;
QV_EXPORT extern const char* const kNewDocumentDuration;
QV_EXPORT extern const char* const kNewDocumentType;
QV_EXPORT extern const char* const kNewDocument360ProjectMode;
/// The preset tag that stands for custom settings.
QV_EXPORT extern const char* const kNewDocumentCustomPresetIdentifier;

/// Gives a new document the settings: first the remaining settings of the
/// preset the tag names (when it names one), then width, height, field
/// order, pixel aspect ratio, frame rate with its NTSC flag, duration in
/// frames (time and play range from 0), projection and the document kind
/// (the template type converted to the document's numbering). Keys that are
/// missing, or whose values are out of range (sizes not 1 to 16384, rates
/// and aspects not positive and finite), leave that setting as it was.
QV_EXPORT void QVApplyNewDocumentSettings(QVDocument& document, const rt::PropertyList::Dictionary& settings);

/// Gives a new document the format of the media file at `path`, which it is
/// made from: a movie brings its size, frame rate, pixel aspect and fields;
/// a still or sequence only its size (`isMovie` tells which, when given).
/// False, changing nothing, when the file gives no picture.
QV_EXPORT bool QVFormatNewDocumentFromMedia(QVDocument& document, const std::string& path, bool* isMovie = nullptr);
