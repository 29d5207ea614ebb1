#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWURL.h>
#include <runtime/PropertyList.h>

#include <cstdint>
#include <string>

namespace rt {
class Bundle;
}

/// The material description library: the presets of the compound material
/// layers (substance, paint, finish, distress), read from the core bundle's
/// "QVMaterials.plist", with the texture images they name in its resource
/// folder "PhysicalLayerAssets". The functions only fetch values; what each
/// key means is up to the layer that reads it. A missing key, section or
/// file answers null (an empty value), so a lookup into it is null again.
///
/// Values are shared immutable property lists: any thread may read them.

/// The library's root dictionary, read once per process (two threads racing
/// on the first call read the file once); null for the rest of the process
/// when the file is missing or is no valid dictionary.
QV_EXPORT const rt::PropertyList& getMaterialPlist();
/// Reads one description file: its root dictionary, or null when it is
/// missing, unreadable or not a dictionary. The library reads its own file
/// through this.
QV_EXPORT rt::PropertyList QVReadMaterialPlist(const std::string& path);

/// The four sections of the library's root ("substance", "paint",
/// "finish", "distress").
QV_EXPORT rt::PropertyList QVGetSubstanceLayerDictionary();
QV_EXPORT rt::PropertyList QVGetPaintLayerDescriptions();
QV_EXPORT rt::PropertyList QVGetFinishLayerDescriptions();
QV_EXPORT rt::PropertyList QVGetDistressLayerDictionary();
/// The descriptions of one distress kind ("Scratches" ...), or null.
QV_EXPORT rt::PropertyList QVGetDistressLayerDescriptions(const std::string& kind);
/// The descriptions of one substance kind ("Metal" ...), or null.
QV_EXPORT rt::PropertyList QVGetSubstanceLayerDescriptions(const std::string& kind);

/// The asset dictionaries of a part ("image asset", "mask asset",
/// "specular angle asset", "specular shininess asset", "specular intensity
/// asset", "gradient asset"), or null.
QV_EXPORT rt::PropertyList QVGetImageAsset(const rt::PropertyList& part);
QV_EXPORT rt::PropertyList QVGetMaskAsset(const rt::PropertyList& part);
QV_EXPORT rt::PropertyList QVGetSpecularAngleAsset(const rt::PropertyList& part);
QV_EXPORT rt::PropertyList QVGetSpecularShininessAsset(const rt::PropertyList& part);
QV_EXPORT rt::PropertyList QVGetSpecularIntensityAsset(const rt::PropertyList& part);
QV_EXPORT rt::PropertyList QVGetGradientAsset(const rt::PropertyList& part);

/// An asset's "name", "extension" and "subdir" (empty when missing).
QV_EXPORT std::string QVGetAssetName(const rt::PropertyList& asset);
QV_EXPORT std::string QVGetAssetExtension(const rt::PropertyList& asset);
QV_EXPORT std::string QVGetAssetSubdir(const rt::PropertyList& asset);
/// "width" and "height" as unsigned 32-bit values, 0 when missing.
QV_EXPORT std::uint32_t QVGetAssetWidth(const rt::PropertyList& asset);
QV_EXPORT std::uint32_t QVGetAssetHeight(const rt::PropertyList& asset);
/// "transparent", false when missing.
QV_EXPORT bool QVGetAssetIsTransparent(const rt::PropertyList& asset);
/// The asset's file in the core bundle, inside "PhysicalLayerAssets" (or its
/// sub-folder "subdir"); empty when the bundle has no such file or the name
/// would leave the bundle's folder.
QV_EXPORT KWURL QVGetAssetURL(const rt::PropertyList& asset);
/// The same in another bundle.
QV_EXPORT KWURL QVGetAssetURL(const rt::PropertyList& asset, const rt::Bundle& bundle);

/// Key readers of descriptions and parts. Numbers are integers or reals;
/// a key of another kind reads as missing.
QV_EXPORT double QVDescriptionDouble(const rt::PropertyList& dictionary, const std::string& key, double fallback);
QV_EXPORT std::int32_t QVDescriptionInt(const rt::PropertyList& dictionary, const std::string& key,
                                        std::int32_t fallback);
/// A truth value: a boolean, a number (non-zero) or the strings "YES" and
/// "true" count as true; missing answers the fallback.
QV_EXPORT bool QVDescriptionBool(const rt::PropertyList& dictionary, const std::string& key, bool fallback);
/// A string, empty when missing or of another kind.
QV_EXPORT std::string QVDescriptionString(const rt::PropertyList& dictionary, const std::string& key);
/// Whether the dictionary holds the key.
QV_EXPORT bool QVDescriptionHas(const rt::PropertyList& dictionary, const std::string& key);
/// A specular part's "viewDependent": a true boolean or the string "YES".
QV_EXPORT bool QVDescriptionIsViewDependent(const rt::PropertyList& part);
/// A bump part's "inserts", read as a signed 8-bit integer (256 reads as 0).
QV_EXPORT std::int8_t QVDescriptionInserts(const rt::PropertyList& part);
