// The dynamic-parameter reader: any bytes as the content of a plug-in
// filter's element (its dynamic channels, its timing and its parameters) in
// an otherwise fixed project, read, written, read and written again through
// the project target's road (the two writings must be the same bytes), with
// its render. The project names the dynamic test filter, which is not
// installed here: the reader keeps what it reads for a missing plug-in.

#define LLVMFuzzerTestOneInput plexaFuzzProjectTestOneInput
#include "../project/ProjectFuzzer.cpp"
#undef LLVMFuzzerTestOneInput

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// The project around the filter's content (its layer and the filter's own
// start tag before, the end tags after).
const char* const kBefore = R"PLEXA(<?xml version="1.0" encoding="UTF-8"?>
<qvml version="5.10">
	<displayversion>0.1.0</displayversion>

	<factory id="1" uuid="0A1B693A-74B5-4211-8485-3480D22903F9"/>
	<factory id="2" uuid="0DB037A6-2291-11D7-A541-00039389B702"/>
	<factory id="3" uuid="11615B89-CBC0-483F-B92E-95EB0C80E59C"/>
	<factory id="4" uuid="1E5140E0-5329-11D7-BCAF-00039389B702"/>
	<factory id="5" uuid="3C902211-4465-11D7-887B-00039366FB58"/>
	<factory id="6" uuid="504C4E4B-0001-0000-0000-000000000003"/>
	<factory id="7" uuid="504C4E4B-0001-0000-0000-000000000004"/>
	<factory id="8" uuid="504C4E4B-0001-0000-0000-00000000000B"/>
	<factory id="9" uuid="504C4E4B-0001-0000-0000-00000000000D"/>
	<factory id="10" uuid="504C4E4B-0001-0000-0000-00000000000E"/>
	<factory id="11" uuid="504C4E4B-0001-0000-0000-00000000000F"/>
	<factory id="12" uuid="504C4E4B-0001-0000-0000-000000000010"/>
	<factory id="13" uuid="504C4E4B-0001-0000-0000-000000000011"/>
	<factory id="14" uuid="504C4E4B-0001-0000-0000-000000000012"/>
	<factory id="15" uuid="504C4E4B-0001-0000-0000-000000000013"/>
	<factory id="16" uuid="504C4E4B-0001-0000-0000-000000000014"/>
	<factory id="17" uuid="558F10B4-A1C0-11D7-9989-00039389B702"/>
	<factory id="18" uuid="65CB4DC9-D450-4FA2-8192-1F5F751FBA06"/>
	<factory id="19" uuid="7D468273-C013-498E-9806-A0D7BC32FDDF"/>
	<factory id="20" uuid="CC0E088C-80F1-11D7-98DC-00039366FB58"/>
	<factory id="21" uuid="DECA4859-B160-11D7-A12D-0003936F6F92"/>
	<factory id="22" uuid="E7BF3809-2290-11D7-98E5-00039389B702"/>
	<factory id="23" uuid="EE6B4918-387A-11D7-A021-00039375D2BA"/>
	<factory id="24" uuid="FDC1944B-2291-11D7-B1C3-00039389B702"/>
	<factory id="25" uuid="FFA79208-7E5F-11D7-AAF7-000393D68F0A"/>
	<build>0.1.0</build>

	<description></description>

	<canvas>
		<layout>0</layout>
		<activeView>0</activeView>
	</canvas>



	<timeline>
		<displayVideo>1</displayVideo>
		<displayAudio>1</displayAudio>
		<displayKeyframes>1</displayKeyframes>
		<displayMasks>1</displayMasks>
		<displayBehaviors>1</displayBehaviors>
		<displayEffects>1</displayEffects>
		<videoVerticalZoom>1</videoVerticalZoom>
		<audioVerticalZoom>1</audioVerticalZoom>
	</timeline>

	<curveeditor>
		<autoZoom>1</autoZoom>
		<snapping>0</snapping>
		<displayAudioWaveform>0</displayAudioWaveform>
	</curveeditor>

	<inspector/>

	<scene>
		<sceneSettings>
			<width>720</width>
			<height>480</height>
			<duration>150</duration>
			<shouldOverrideRltDuration>0</shouldOverrideRltDuration>
			<frameRate>30</frameRate>
			<NTSC>0</NTSC>
			<pixelAspectRatio>1</pixelAspectRatio>
			<workingGamut>0</workingGamut>
			<viewGamut>-1</viewGamut>
			<backgroundColor red="0" green="0" blue="0" alpha="1"/>
			<audioChannels>2</audioChannels>
			<audioBitsPerSample>32</audioBitsPerSample>
			<fieldRenderingMode>2</fieldRenderingMode>
			<motionBlurSamples>8</motionBlurSamples>
			<motionBlurDuration>1</motionBlurDuration>
			<sharpScaling>0</sharpScaling>
			<startTimecode>0</startTimecode>
			<presetPath></presetPath>
			<backgroundMode>0</backgroundMode>
			<reflectionRecursionLimit>2</reflectionRecursionLimit>
			<glyphOSCMode>0</glyphOSCMode>
			<animateFlag>0</animateFlag>
			<parameterColorSpaceID>3</parameterColorSpaceID>
			<savePreviewMovie>0</savePreviewMovie>
		</sceneSettings>
		<publishSettings>
			<version>2</version>
		</publishSettings>
		<currentFrame>0 1 1 0</currentFrame>
		<timeRange offset="0 1 1 0" duration="0 1 1 0"/>
		<playRange offset="0 1 1 0" duration="0 1 1 0"/>
		<flags>1</flags>
		<audioTracks>0</audioTracks>
		<timemarkerset/>
		<guideset/>
		<curvesets selected="0"/>
		<scenenode name="Project" id="10000" factoryID="19" version="5">
			<scenenode name="Widget" id="10002" factoryID="18" version="5">
				<flags>0</flags>
				<timing offset="0 1 1 0" start="0 1 1 0" duration="0 1 1 0"/>
				<parameter name="Properties" id="1" flags="4096" foldFlags="0"/>
				<parameter name="Object" id="2" flags="4096" foldFlags="0"/>
			</scenenode>
			<flags>0</flags>
			<timing offset="0 1 1 0" start="0 1 1 0" duration="0 1 1 0"/>
			<parameter name="Properties" id="1" flags="4096" foldFlags="0"/>
			<parameter name="Object" id="2" flags="4096" foldFlags="0">
				<parameter name="Build In" id="101" flags="0" factoryID="8" value="1" default="1"/>
				<parameter name="Build Out" id="102" flags="0" factoryID="8" value="1" default="1"/>
			</parameter>
		</scenenode>
		<layer name="Layer" id="10004">
			<aspectRatio>1</aspectRatio>
			<flags>0</flags>
			<timing offset="0 1 1 0" start="0 1 1 0" duration="0 1 1 0"/>
			<parameter name="Properties" id="1" flags="4096" foldFlags="0">
				<parameter name="Transform" id="100" flags="4096" foldFlags="0">
					<parameter name="Position" id="101" flags="4096" factoryID="12" foldFlags="0">
						<parameter name="X" id="1" flags="65536" factoryID="24" value="0" default="0">
							<curve kind="4" extrapolation="0" postExtrapolation="0" spline="1" default="0"/>
						</parameter>
						<parameter name="Y" id="2" flags="65536" factoryID="24" value="0" default="0">
							<curve kind="4" extrapolation="0" postExtrapolation="0" spline="1" default="0"/>
						</parameter>
						<parameter name="Z" id="3" flags="65536" factoryID="24" value="0" default="0"/>
					</parameter>
					<parameter name="Rotation" id="109" flags="4096" factoryID="15" foldFlags="0">
						<parameter name="X" id="1" flags="65536" factoryID="24" value="0" default="0"/>
						<parameter name="Y" id="2" flags="65536" factoryID="24" value="0" default="0"/>
						<parameter name="Z" id="3" flags="65536" factoryID="24" value="0" default="0"/>
					</parameter>
					<parameter name="Scale" id="105" flags="4096" factoryID="3" foldFlags="0">
						<parameter name="X" id="1" flags="65536" factoryID="24" value="1" default="1"/>
						<parameter name="Y" id="2" flags="65536" factoryID="24" value="1" default="1"/>
						<parameter name="Z" id="3" flags="65536" factoryID="24" value="1" default="1"/>
					</parameter>
					<parameter name="Shear" id="106" flags="4096" factoryID="16" foldFlags="0">
						<parameter name="X" id="1" flags="65536" factoryID="24" value="0" default="0"/>
						<parameter name="Y" id="2" flags="65536" factoryID="24" value="0" default="0"/>
					</parameter>
					<parameter name="Anchor Point" id="107" flags="4096" factoryID="12" foldFlags="0">
						<parameter name="X" id="1" flags="65536" factoryID="24" value="0" default="0"/>
						<parameter name="Y" id="2" flags="65536" factoryID="24" value="0" default="0"/>
						<parameter name="Z" id="3" flags="65536" factoryID="24" value="0" default="0"/>
					</parameter>
					<parameter name="Rotation" id="102" flags="2" factoryID="6" value="0" default="0"/>
				</parameter>
				<parameter name="Blending" id="200" flags="4096" foldFlags="0">
					<parameter name="Opacity" id="202" flags="2048" factoryID="2" value="1" default="1"/>
					<parameter name="Blend Mode" id="203" flags="2048" factoryID="4" value="34" default="34"/>
					<parameter name="Light Wrap" id="241" flags="4098" foldFlags="0">
						<parameter name="Wrap Amount" id="238" flags="2" factoryID="24" value="10" default="10"/>
						<parameter name="Wrap Intensity" id="239" flags="2" factoryID="2" value="1" default="1"/>
						<parameter name="Wrap Opacity" id="240" flags="2" factoryID="2" value="1" default="1"/>
						<parameter name="Wrap Mode" id="237" flags="2" factoryID="17" value="0" default="0"/>
					</parameter>
					<parameter name="Preserve Opacity" id="217" flags="2048" factoryID="8" value="0" default="0"/>
					<parameter name="Casts Reflection" id="236" flags="0" factoryID="17" value="0" default="0"/>
				</parameter>
				<parameter name="Lighting" id="230" flags="4198402" foldFlags="15">
					<parameter name="Lighting" id="230" flags="0" factoryID="17" value="0" default="0"/>
					<parameter name="Specular" id="232" flags="0" factoryID="8" value="0" default="0"/>
					<parameter name="Shininess" id="233" flags="32768" factoryID="24" value="50" default="50"/>
				</parameter>
				<parameter name="Shadows" id="234" flags="4198402" foldFlags="15">
					<parameter name="Casts Shadows" id="1" flags="0" factoryID="8" value="1" default="1"/>
					<parameter name="Receives Shadows" id="2" flags="0" factoryID="8" value="1" default="1"/>
					<parameter name="Shadows Only" id="3" flags="0" factoryID="8" value="0" default="0"/>
				</parameter>
				<parameter name="Reflection" id="223" flags="36864" foldFlags="131087">
					<parameter name="Reflectivity" id="228" flags="0" factoryID="2" value="0.8" default="0.8"/>
					<parameter name="Reflection Blur" id="229" flags="0" factoryID="24" value="0" default="0"/>
					<parameter name="Falloff" id="224" flags="36864" foldFlags="131087">
						<parameter name="Begin Distance" id="225" flags="0" factoryID="24" value="0" default="0"/>
						<parameter name="End Distance" id="226" flags="0" factoryID="24" value="500" default="500"/>
						<parameter name="Exponent" id="235" flags="0" factoryID="24" value="1.8" default="1.8"/>
					</parameter>
					<parameter name="Reflection Blend Mode" id="227" flags="0" factoryID="17" value="0" default="0"/>
				</parameter>
				<parameter name="Drop Shadow" id="208" flags="38912" foldFlags="131087">
					<parameter name="Shadow Color" id="210" flags="4096" factoryID="13" foldFlags="0">
						<parameter name="Red" id="1" flags="65536" factoryID="24" value="0" default="0"/>
						<parameter name="Green" id="2" flags="65536" factoryID="24" value="0" default="0"/>
						<parameter name="Blue" id="3" flags="65536" factoryID="24" value="0" default="0"/>
						<parameter name="Intensity" id="4" flags="65538" factoryID="24" value="1" default="1"/>
						<parameter name="Color Space" id="5" flags="65538" factoryID="17" value="3" default="3"/>
					</parameter>
					<parameter name="Shadow Opacity" id="211" flags="0" factoryID="2" value="0.75" default="0.75"/>
					<parameter name="Shadow Blur" id="213" flags="0" factoryID="24" value="5" default="5"/>
					<parameter name="Shadow Distance" id="212" flags="0" factoryID="24" value="5" default="5"/>
					<parameter name="Shadow Angle" id="214" flags="0" factoryID="6" value="5.497787143782138" default="5.497787143782138"/>
					<parameter name="Shadow Fixed Source" id="232" flags="0" factoryID="8" value="0" default="0"/>
				</parameter>
				<parameter name="Four Corner" id="207" flags="38912" factoryID="10" foldFlags="131072">
					<parameter name="Bottom Left" id="1" flags="69632" factoryID="11" foldFlags="0">
						<parameter name="X" id="1" flags="65536" factoryID="24" value="0" default="0"/>
						<parameter name="Y" id="2" flags="65536" factoryID="24" value="0" default="0"/>
					</parameter>
					<parameter name="Bottom Right" id="2" flags="69632" factoryID="11" foldFlags="0">
						<parameter name="X" id="1" flags="65536" factoryID="24" value="0" default="0"/>
						<parameter name="Y" id="2" flags="65536" factoryID="24" value="0" default="0"/>
					</parameter>
					<parameter name="Top Right" id="3" flags="69632" factoryID="11" foldFlags="0">
						<parameter name="X" id="1" flags="65536" factoryID="24" value="0" default="0"/>
						<parameter name="Y" id="2" flags="65536" factoryID="24" value="0" default="0"/>
					</parameter>
					<parameter name="Top Left" id="4" flags="69632" factoryID="11" foldFlags="0">
						<parameter name="X" id="1" flags="65536" factoryID="24" value="0" default="0"/>
						<parameter name="Y" id="2" flags="65536" factoryID="24" value="0" default="0"/>
					</parameter>
				</parameter>
				<parameter name="Crop" id="216" flags="38912" factoryID="9" foldFlags="131072">
					<parameter name="Left" id="1" flags="65536" factoryID="24" value="0" default="0"/>
					<parameter name="Right" id="2" flags="65536" factoryID="24" value="0" default="0"/>
					<parameter name="Bottom" id="3" flags="65536" factoryID="24" value="0" default="0"/>
					<parameter name="Top" id="4" flags="65536" factoryID="24" value="0" default="0"/>
				</parameter>
				<parameter name="Timing" id="233" flags="4096" foldFlags="0"/>
			</parameter>
			<parameter name="Object" id="2" flags="4096" foldFlags="0">
				<parameter name="Type" id="307" flags="0" factoryID="1" value="0" default="0"/>
				<parameter name="Fixed Resolution" id="301" flags="2048" factoryID="8" value="0" default="0"/>
				<parameter name="Fixed Width" id="302" flags="4" factoryID="7" value="720" default="720"/>
				<parameter name="Fixed Height" id="303" flags="4" factoryID="7" value="480" default="480"/>
				<parameter name="Flatten" id="311" flags="4194306" factoryID="8" value="0" default="0"/>
				<parameter name="Layer Order" id="305" flags="4194306" factoryID="8" value="0" default="0"/>
				<parameter name="Aperture Width" id="312" flags="2" factoryID="24" value="720" default="720"/>
				<parameter name="Aperture Height" id="313" flags="2" factoryID="24" value="480" default="480"/>
				<parameter name="Hidden Channel" id="314" flags="2" factoryID="24" value="5" default="5"/>
				<parameter name="Fixed Resolution Bounds" id="315" flags="4259872" factoryID="24" value="1" default="1"/>
			</parameter>
			<filter name="8C4E9B21-0A6F-4D3C-B7E5-19F2D6A3C802" id="10005" factoryID="21" pluginName="8C4E9B21-0A6F-4D3C-B7E5-19F2D6A3C802" version="5" pluginUUID="8C4E9B21-0A6F-4D3C-B7E5-19F2D6A3C802" pluginVersion="1" pluginDynamicParams="1">
)PLEXA";
// Closes what kBefore leaves open, innermost first: the filter, the layer, the scene and the root.
// The two strings have to change together, since an element opened at the end of kBefore needs its
// end tag here. The behavior after the filter gives the reader something fixed to read once the
// fuzzed content is over. Its factoryID of 25 is the last entry of the table in kBefore, so
// renumbering that table means changing this number too.
const char* const kAfter = R"PLEXA(			</filter>
			<behavior name="Motion To Forces" id="4294967294" factoryID="25">
				<timing offset="0 1 1 0" start="0 1 1 0" duration="0 1 1 0"/>
			</behavior>
		</layer>
	</scene>
</qvml>
)PLEXA";

} // namespace

// This definition has the name libFuzzer calls because the macro is undefined again after the
// include; with the macro still set, it would define the project target's function a second time.
// ProjectFuzzer.cpp is compiled as part of this source, so it must not also be linked into this
// program, where its own entry would clash with this one. Its unnamed namespace is shared as well:
// kBefore and kAfter must not collide with names declared there.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A new string for each call, so no bytes of one input are left for the next. The corpus holds
    // just the filter's content, not whole projects, which means that changing kBefore or kAfter
    // changes the document that each stored input stands for. Content can use the table's numbers
    // 1 to 25: a parameter with factoryID="24" names the same factory as the layer's own X and Y,
    // while 26 has no entry in the table.
    std::string project = kBefore;
    // Appended by length, because the input has no terminator and may hold zero bytes: the five
    // bytes a, b, 0, c, d add five characters, where appending as a C string would stop after two.
    // Nothing is escaped, so tags in the input act as markup; an input of </filter><filter> ends
    // the given filter and opens another one in the same layer. With size 0 the filter is simply
    // left without content.
    project.append(reinterpret_cast<const char*>(data), size);
    project += kAfter;
    // The project target gets the whole document, fixed text included, so a length limit set for
    // the fuzzer bounds the filter's content and not the size seen there. The length is passed
    // along with the pointer, which keeps zero bytes from cutting the document short. The bytes
    // belong to the local string and are gone after the return, so the project target must not
    // keep the pointer. Its result is handed back unchanged.
    return plexaFuzzProjectTestOneInput(reinterpret_cast<const std::uint8_t*>(project.data()), project.size());
}
