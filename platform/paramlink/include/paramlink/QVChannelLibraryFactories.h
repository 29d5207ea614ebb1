#pragma once

#include <paramlink/ParamlinkExport.h>

/// Registers the factory of every channel kind of the library with the
/// process's registry (QVFactories). Each is otherwise registered when the
/// first channel of its kind is made; a reader of a project file needs them
/// all before it reads the file's factory table, which names them.
/// Idempotent and safe from any thread.
PL_EXPORT void QVRegisterChannelLibraryFactories();
