#pragma once

#include <Talvex/TalvexExport.h>

namespace rt {
class DocumentController;
}

// The document types of the application. These values are stored nowhere but
// in the type declarations below: opening, saving and the save panel use them
// and only them. They never change.

/// A project file (composition or generator), extension "plxn".
inline constexpr const char* kQVProjectTypeIdentifier = "com.plexa.project";
/// A project stored as a package (a folder standing as one file), extension "plxb".
inline constexpr const char* kQVProjectPackageTypeIdentifier = "com.plexa.project-package";
/// An effect template, extension "plxe".
inline constexpr const char* kQVEffectTypeIdentifier = "com.plexa.effect";
/// A title template, extension "plxi".
inline constexpr const char* kQVTitleTypeIdentifier = "com.plexa.title";
/// A transition template, extension "plxt".
inline constexpr const char* kQVTransitionTypeIdentifier = "com.plexa.transition";

/// The names of the two project types in the application's declarations;
/// the save panel asks the document controller for their extensions.
inline constexpr const char* kQVDocumentTypeName = "DocumentType";
inline constexpr const char* kQVDocumentPackageTypeName = "DocumentPackageType";
/// The names of the template types in the declarations.
inline constexpr const char* kQVEffectTypeName = "EffectDocumentType";
inline constexpr const char* kQVTitleTypeName = "TitleDocumentType";
inline constexpr const char* kQVTransitionTypeName = "TransitionDocumentType";

/// The extensions of the five types.
inline constexpr const char* kQVProjectExtension = "plxn";
inline constexpr const char* kQVProjectPackageExtension = "plxb";
inline constexpr const char* kQVEffectExtension = "plxe";
inline constexpr const char* kQVTitleExtension = "plxi";
inline constexpr const char* kQVTransitionExtension = "plxt";

/// Declares the five types to controller (project, package, effect, title,
/// transition, in that order; all writable). Declaring twice changes nothing.
QV_EXPORT void QVRegisterDocumentTypes(rt::DocumentController& controller);
