#pragma once

#include <kernwell/KWUUID.h>

/// Factory identifiers of the object classes that reference channels accept
/// or test candidates for. They are part of the project file format.
namespace qvChanRefClassID {

/// 03F65194-01B2-11D7-80C1-000393670732 (QVSceneNode)
inline constexpr KWUUID kSceneNode{0x03F65194u, 0x01B211D7u, 0x80C10003u, 0x93670732u};
/// 0D38AC82-F69B-11D6-B292-000393670732 (QVFootage)
inline constexpr KWUUID kFootage{0x0D38AC82u, 0xF69B11D6u, 0xB2920003u, 0x93670732u};
/// 6B337E9C-21AA-11D7-A087-00039375D2BA (QVAudioMasterTrack)
inline constexpr KWUUID kMasterAudioTrack{0x6B337E9Cu, 0x21AA11D7u, 0xA0870003u, 0x9375D2BAu};
/// 13E8C166-21AA-11D7-979E-00039375D2BA (QVAudioTrack)
inline constexpr KWUUID kAudioTrack{0x13E8C166u, 0x21AA11D7u, 0x979E0003u, 0x9375D2BAu};
/// 6EFA7B80-F69C-11D6-9F12-000393670732 (QVEffect)
inline constexpr KWUUID kEffect{0x6EFA7B80u, 0xF69C11D6u, 0x9F120003u, 0x93670732u};
/// 6BA535FE-F69C-11D6-96F7-000393670732 (QVBehavior)
inline constexpr KWUUID kBehavior{0x6BA535FEu, 0xF69C11D6u, 0x96F70003u, 0x93670732u};
/// 40224638-5249-454B-90E0-8B2EE1B6BF06 (QVRig)
inline constexpr KWUUID kRig{0x40224638u, 0x5249454Bu, 0x90E08B2Eu, 0xE1B6BF06u};
/// 05B553B9-0CA3-11D7-B6B7-000393670732 (QVElement)
inline constexpr KWUUID kElement{0x05B553B9u, 0x0CA311D7u, 0xB6B70003u, 0x93670732u};
/// 66FC0D6A-F6A9-11D6-A7A7-000393670732 (QVImageElement)
inline constexpr KWUUID kImageElement{0x66FC0D6Au, 0xF6A911D6u, 0xA7A70003u, 0x93670732u};
/// C8607B29-4C04-46CE-A658-E7C290B295F5 (QVLight)
inline constexpr KWUUID kLight{0xC8607B29u, 0x4C0446CEu, 0xA658E7C2u, 0x90B295F5u};
/// DE1A9415-BEB3-4E5F-B096-4D1528BEF14A (QVCamera)
inline constexpr KWUUID kCamera{0xDE1A9415u, 0xBEB34E5Fu, 0xB0964D15u, 0x28BEF14Au};
/// 712462A4-3239-11D7-8F84-00039389B702 (QVRotoshape; masks are kinds of it)
inline constexpr KWUUID kRotoshape{0x712462A4u, 0x323911D7u, 0x8F840003u, 0x9389B702u};

} // namespace qvChanRefClassID
