#pragma once

#include <paramlink/ParamlinkExport.h>

#include <kernwell/KWUUID.h>

#include <span>
#include <string_view>

/// The class identifiers of the channel library's own channel kinds and
/// their parents: the tree that `QVFactory::isKindOfClass` walks for
/// channels.
///
/// FILE FORMAT, FROZEN. A project file names the type of every stored
/// channel only through these identifiers (its factory table). Never change,
/// reuse or renumber an entry; a new kind gets a new entry.
///
/// Two sources:
/// - identifiers that other components and existing files already use
///   (the channel base, the enumeration, the folder and its parent kind, the
///   object-root base, the curve channel, the font base, the varying folder,
///   the numeric, percent, two- and three-component, scale and
///   position-percent kinds, and the interpolation-mode enumeration);
/// - identifiers of our own for every other kind, made by one rule: the
///   words 0x504C4E4B ("PLNK"), 0x00010000, 0, n, i.e. the text
///   504C4E4B-0001-0000-0000-0000000000NN with n a running number
///   (hexadecimal in the text) in the order the kinds were added.
///
/// Every parent is an entry of this table, except the channel base's, which
/// is all zero (the root).
namespace QVFactoryIDs {

/// Our own identifiers: kOwnPrefix-0001-0000-0000-<n>.
inline constexpr std::uint32_t kOwnPrefix = 0x504C4E4Bu;
constexpr KWUUID ownID(std::uint32_t n)
{
    return KWUUID(kOwnPrefix, 0x00010000u, 0u, n);
}

// Bases.
inline constexpr KWUUID kChannelBase{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u};
inline constexpr KWUUID kChannel = ownID(1);
/// The kind the channel folder's factory names as its parent.
inline constexpr KWUUID kChannelFolderParent{0x4B723EA5u, 0x244311D7u, 0x9C750003u, 0x9366FB58u};
/// QVChannelFolder and its factory (QVChannelFolder_Factory).
inline constexpr KWUUID kChannelFolder{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u};
inline constexpr KWUUID kCompoundChannel = ownID(2);
inline constexpr KWUUID kChannelObjectRootBase{0xF9D8D555u, 0xF36843E8u, 0x896002C3u, 0x8CEFF6DFu};
inline constexpr KWUUID kChannelVaryingFolder{0x46C844A8u, 0x13D311D8u, 0xA438000Au, 0x95AF9F7Eu};

// Single-valued channels.
inline constexpr KWUUID kChannelDouble{0xFDC1944Bu, 0x229111D7u, 0xB1C30003u, 0x9389B702u};
inline constexpr KWUUID kChannelPercent{0x0DB037A6u, 0x229111D7u, 0xA5410003u, 0x9389B702u};
inline constexpr KWUUID kChannelAngle = ownID(3);
inline constexpr KWUUID kChannelUint32 = ownID(4);
inline constexpr KWUUID kChannelUint16 = ownID(5);
inline constexpr KWUUID kChannelDecibel = ownID(6);
inline constexpr KWUUID kChannelSeed = ownID(7);
inline constexpr KWUUID kChannelAspectRatio = ownID(8);
inline constexpr KWUUID kChannelAspectRatioFootage = ownID(9);
inline constexpr KWUUID kChannelGammaFootage = ownID(10);
inline constexpr KWUUID kChannelBool = ownID(11);
inline constexpr KWUUID kChannelEnum{0x558F10B4u, 0xA1C011D7u, 0x99890003u, 0x9389B702u};
/// QVChannelEnumInterpMode_Factory (its factory class is built by the core).
inline constexpr KWUUID kChannelEnumInterpMode{0x5170DE44u, 0x555643F4u, 0xABBB0CEFu, 0xFE5A34E5u};
inline constexpr KWUUID kChannelText = ownID(12);
/// QVChannelButton (an inspector push button, no value).
inline constexpr KWUUID kChannelButton = ownID(41);
/// QVChannelTimecode (a frame count shown as timecode).
inline constexpr KWUUID kChannelTimecode = ownID(50);
/// QVChannelHelpButton (a push button that opens a help text).
inline constexpr KWUUID kChannelHelpButton = ownID(51);

// Compound channels.
inline constexpr KWUUID kChannel2D{0xD4BEC6CAu, 0x28EF11D7u, 0x9E3B0003u, 0x9389B702u};
inline constexpr KWUUID kChannel3D{0x5FDD789Au, 0x8EB44217u, 0xAB8A8774u, 0xAE4F08E9u};
inline constexpr KWUUID kChannelScale{0xB5736F35u, 0x28F111D7u, 0xBD190003u, 0x9389B702u};
inline constexpr KWUUID kChannelScale3D{0x11615B89u, 0xCBC0483Fu, 0xB92E95EBu, 0x0C80E59Cu};
inline constexpr KWUUID kChannelPosition = ownID(15);
inline constexpr KWUUID kChannelPosition3D = ownID(16);
inline constexpr KWUUID kChannelPositionPercent{0xB81B85D0u, 0x8C6811D7u, 0x928A0003u, 0x936F6F92u};
inline constexpr KWUUID kChannelCrop = ownID(13);
inline constexpr KWUUID kChannelQuad = ownID(14);
inline constexpr KWUUID kChannelColorNoAlpha = ownID(17);
inline constexpr KWUUID kChannelColor = ownID(18);
inline constexpr KWUUID kChannelRotation3D = ownID(19);
inline constexpr KWUUID kChannelShear = ownID(20);
inline constexpr KWUUID kChannelGradientPositioned = ownID(40);
inline constexpr KWUUID kChannelGradient = ownID(42);
inline constexpr KWUUID kChannelPercentOverRange = ownID(43);
inline constexpr KWUUID kChannel2DOverRange = ownID(44);
inline constexpr KWUUID kChannelDiscreteColor = ownID(45);
inline constexpr KWUUID kChannelBool3D = ownID(46);
/// A plug-in's custom parameter (bytes): the identifier plug-in hosts name
/// as the parent of their own custom-parameter kinds.
inline constexpr KWUUID kChannelBlindData{0x6F69A722u, 0xE95C4B7Au, 0x870BFB03u, 0x45C9F167u};
/// Levels and histogram levels.
inline constexpr KWUUID kChannelLevels = ownID(48);
inline constexpr KWUUID kChannelHistogram = ownID(49);
inline constexpr KWUUID kChannelFontBase{0x9026A736u, 0x271811D7u, 0xAEB70003u, 0x9366FB58u};
/// The curve channel, base of shape outlines.
inline constexpr KWUUID kChannelCurve{0x724E1DD9u, 0xDF92476Eu, 0xB39A5BDAu, 0xFAA94DA0u};

/// One kind: the class it belongs to (or what it is, for kinds without a
/// class of their own), its identifier and its parent's.
struct Entry {
    std::string_view name;
    KWUUID classID;
    KWUUID parentID;
};

/// Parents come before their children.
inline constexpr Entry kTable[] = {
    {"QVChannelBase", kChannelBase, KWUUID()},
    {"QVChannel", kChannel, kChannelBase},
    {"folder parent kind", kChannelFolderParent, kChannelBase},
    {"QVChannelFolder", kChannelFolder, kChannelFolderParent},
    {"QVCompoundChannel", kCompoundChannel, kChannelFolder},
    {"QVChannelObjectRootBase", kChannelObjectRootBase, kChannelFolder},
    {"QVChannelVaryingFolder", kChannelVaryingFolder, kChannelFolder},

    {"QVChannelDouble", kChannelDouble, kChannel},
    {"QVChannelPercent", kChannelPercent, kChannelDouble},
    {"QVChannelAngle", kChannelAngle, kChannelDouble},
    {"QVChannelDecibel", kChannelDecibel, kChannelDouble},
    {"QVChannelAspectRatio", kChannelAspectRatio, kChannelDouble},
    {"QVChannelAspectRatioFootage", kChannelAspectRatioFootage, kChannelAspectRatio},
    {"QVChannelGammaFootage", kChannelGammaFootage, kChannelDouble},
    {"QVChannelUint32", kChannelUint32, kChannel},
    {"QVChannelUint16", kChannelUint16, kChannelUint32},
    {"QVChannelSeed", kChannelSeed, kChannelUint32},
    {"QVChannelBool", kChannelBool, kChannel},
    {"QVChannelEnum", kChannelEnum, kChannel},
    {"QVChannelEnumInterpMode", kChannelEnumInterpMode, kChannelEnum},
    {"QVChannelText", kChannelText, kChannel},
    {"QVChannelButton", kChannelButton, kChannelBase},
    {"QVChannelHelpButton", kChannelHelpButton, kChannelButton},
    {"QVChannelTimecode", kChannelTimecode, kChannelDouble},
    {"QVChannelPercentOverRange", kChannelPercentOverRange, kChannelPercent},
    {"QVChannelDiscreteColor", kChannelDiscreteColor, kChannelUint32},

    {"QVChannel2D", kChannel2D, kCompoundChannel},
    {"QVChannelScale", kChannelScale, kChannel2D},
    {"QVChannelPosition", kChannelPosition, kChannel2D},
    {"QVChannelShear", kChannelShear, kChannel2D},
    {"QVChannel2DOverRange", kChannel2DOverRange, kChannel2D},
    {"QVChannelPositionPercent", kChannelPositionPercent, kChannelPosition},
    {"QVChannel3D", kChannel3D, kCompoundChannel},
    {"QVChannelScale3D", kChannelScale3D, kChannel3D},
    {"QVChannelPosition3D", kChannelPosition3D, kChannel3D},
    {"QVChannelRotation3D", kChannelRotation3D, kChannel3D},
    {"QVChannelBool3D", kChannelBool3D, kCompoundChannel},
    {"QVChannelCrop", kChannelCrop, kCompoundChannel},
    {"QVChannelQuad", kChannelQuad, kCompoundChannel},
    {"QVChannelColorNoAlpha", kChannelColorNoAlpha, kCompoundChannel},
    {"QVChannelColor", kChannelColor, kChannelColorNoAlpha},
    {"QVChannelFontBase", kChannelFontBase, kCompoundChannel},
    {"QVChannelCurve", kChannelCurve, kCompoundChannel},
    {"QVChannelGradient", kChannelGradient, kCompoundChannel},
    {"QVChannelGradientPositioned", kChannelGradientPositioned, kChannelGradient},
    {"QVChannelBlindData", kChannelBlindData, kChannelBase},
    {"QVChannelLevels", kChannelLevels, kCompoundChannel},
    {"QVChannelHistogram", kChannelHistogram, kCompoundChannel},
};

/// The entry of classID, or null.
PL_EXPORT const Entry* findEntry(const KWUUID& classID);
/// The entry of a class name, or null.
PL_EXPORT const Entry* findEntry(std::string_view name);

} // namespace QVFactoryIDs
