/*
 * Registers the application's five document types with the controller it is given, through one
 * local helper that turns a row of constants into a type record.
 */
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>

#include <runtime/DocumentController.h>

void QVRegisterDocumentTypes(rt::DocumentController& controller)
{
    // Each type gets exactly one extension and is writable; only the project package passes true
    // for package, because its document is a folder.
    const auto declare = [&](const char* name, const char* identifier, const char* extension, bool package) {
        rt::DocumentTypeInfo type;
        type.name = name;
        type.identifier = identifier;
        type.extensions = {extension};
        type.isPackage = package;
        type.isWritable = true;
        controller.registerDocumentType(type);
    };
    declare(kQVDocumentTypeName, kQVProjectTypeIdentifier, kQVProjectExtension, false);
    declare(kQVDocumentPackageTypeName, kQVProjectPackageTypeIdentifier, kQVProjectPackageExtension, true);
    declare(kQVEffectTypeName, kQVEffectTypeIdentifier, kQVEffectExtension, false);
    declare(kQVTitleTypeName, kQVTitleTypeIdentifier, kQVTitleExtension, false);
    declare(kQVTransitionTypeName, kQVTransitionTypeIdentifier, kQVTransitionExtension, false);
}
