/*
 * Replaces FFmpeg function names with macros that look each one up in its library's handle, so
 * callers keep writing plain FFmpeg calls. The order inside matters: FFmpeg's headers come first,
 * then the handles, then the macros. An FFmpeg header first included after the macros would have
 * its own declarations rewritten, so a new one belongs in the block with the others.
 */
#pragma once

// FFmpeg for the movie reader and the movie and sound writers, opened on the
// first movie read or written rather than at program start (it brings in
// about a hundred libraries). Include this instead of FFmpeg's headers: it
// includes them, then routes each function the layer calls through
// rt::LazyLibrary. A call site that can fail calls fl::ffmpeg::load first.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/spherical.h>
#include <libavutil/timecode.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <runtime/LazyLibrary.h>

#include <string>

namespace fl::ffmpeg {

// Each accessor returns the one handle the process has for that library, so load and the macros
// below work on the same object.
rt::LazyLibrary& avcodec();
rt::LazyLibrary& avformat();
rt::LazyLibrary& avutil();
rt::LazyLibrary& swresample();
rt::LazyLibrary& swscale();

/// Opens the five libraries; false when one cannot be opened, with the
/// reason in `why`.
bool load(std::string* why);

} // namespace fl::ffmpeg

// From here each name maps to the library that exports it, which its prefix does not always show:
// the av_packet functions live in avcodec. A macro's own name is not expanded again inside its
// replacement, so the name passed on stays the plain function name. A function called without an
// entry here would refer to the library's symbol directly. Inline helpers such as av_q2d need no
// entry, but what they call in turn is not rerouted, since they were parsed before the macros.
#define av_packet_alloc RT_LAZY_FUNCTION(::fl::ffmpeg::avcodec(), av_packet_alloc)
#define av_packet_free RT_LAZY_FUNCTION(::fl::ffmpeg::avcodec(), av_packet_free)
#define av_packet_rescale_ts RT_LAZY_FUNCTION(::fl::ffmpeg::avcodec(), av_packet_rescale_ts)
#define av_packet_unref RT_LAZY_FUNCTION(::fl::ffmpeg::avcodec(), av_packet_unref)
#define avcodec_alloc_context3 RT_LAZY_FUNCTION(::fl::ffmpeg::avcodec(), avcodec_alloc_context3)
#define avcodec_descriptor_get RT_LAZY_FUNCTION(::fl::ffmpeg::avcodec(), avcodec_descriptor_get)
#define avcodec_find_decoder RT_LAZY_FUNCTION(::fl::ffmpeg::avcodec(), avcodec_find_decoder)
#define avcodec_find_encoder RT_LAZY_FUNCTION(::fl::ffmpeg::avcodec(), avcodec_find_encoder)
#define avcodec_find_encoder_by_name RT_LAZY_FUNCTION(::fl::ffmpeg::avcodec(), avcodec_find_encoder_by_name)
// The movie reader calls this after each picture seek; frames buffered from the old position would
// otherwise come out first.
#define avcodec_flush_buffers RT_LAZY_FUNCTION(::fl::ffmpeg::avcodec(), avcodec_flush_buffers)
#define avcodec_free_context RT_LAZY_FUNCTION(::fl::ffmpeg::avcodec(), avcodec_free_context)
#define avcodec_open2 RT_LAZY_FUNCTION(::fl::ffmpeg::avcodec(), avcodec_open2)
#define avcodec_parameters_from_context RT_LAZY_FUNCTION(::fl::ffmpeg::avcodec(), avcodec_parameters_from_context)
#define avcodec_parameters_to_context RT_LAZY_FUNCTION(::fl::ffmpeg::avcodec(), avcodec_parameters_to_context)
// Decoding loops ask for a frame first and feed a packet only on AVERROR(EAGAIN), because one
// packet may yield no frame or several.
#define avcodec_receive_frame RT_LAZY_FUNCTION(::fl::ffmpeg::avcodec(), avcodec_receive_frame)
#define avcodec_receive_packet RT_LAZY_FUNCTION(::fl::ffmpeg::avcodec(), avcodec_receive_packet)
#define avcodec_send_frame RT_LAZY_FUNCTION(::fl::ffmpeg::avcodec(), avcodec_send_frame)
// A null packet starts draining: the decoder then hands out the frames it still holds back.
#define avcodec_send_packet RT_LAZY_FUNCTION(::fl::ffmpeg::avcodec(), avcodec_send_packet)
// The avformat group: containers, streams and file access. Several names carry only the av_
// prefix.
#define av_find_best_stream RT_LAZY_FUNCTION(::fl::ffmpeg::avformat(), av_find_best_stream)
#define av_interleaved_write_frame RT_LAZY_FUNCTION(::fl::ffmpeg::avformat(), av_interleaved_write_frame)
#define av_read_frame RT_LAZY_FUNCTION(::fl::ffmpeg::avformat(), av_read_frame)
// The movie reader seeks backward to a point at or before its target and decodes up to it; if that
// fails it tries again with any frame allowed.
#define av_seek_frame RT_LAZY_FUNCTION(::fl::ffmpeg::avformat(), av_seek_frame)
#define av_write_trailer RT_LAZY_FUNCTION(::fl::ffmpeg::avformat(), av_write_trailer)
#define avformat_alloc_context RT_LAZY_FUNCTION(::fl::ffmpeg::avformat(), avformat_alloc_context)
#define avformat_alloc_output_context2 RT_LAZY_FUNCTION(::fl::ffmpeg::avformat(), avformat_alloc_output_context2)
#define avformat_close_input RT_LAZY_FUNCTION(::fl::ffmpeg::avformat(), avformat_close_input)
#define avformat_find_stream_info RT_LAZY_FUNCTION(::fl::ffmpeg::avformat(), avformat_find_stream_info)
#define avformat_free_context RT_LAZY_FUNCTION(::fl::ffmpeg::avformat(), avformat_free_context)
#define avformat_new_stream RT_LAZY_FUNCTION(::fl::ffmpeg::avformat(), avformat_new_stream)
// On failure FFmpeg frees the context passed in and sets the pointer to null, so the caller must
// not free it again.
#define avformat_open_input RT_LAZY_FUNCTION(::fl::ffmpeg::avformat(), avformat_open_input)
#define avformat_write_header RT_LAZY_FUNCTION(::fl::ffmpeg::avformat(), avformat_write_header)
#define avio_closep RT_LAZY_FUNCTION(::fl::ffmpeg::avformat(), avio_closep)
#define avio_open RT_LAZY_FUNCTION(::fl::ffmpeg::avformat(), avio_open)
// The avutil group: channel layouts, dictionaries, frames, formats and rational numbers.
#define av_channel_layout_channel_from_index RT_LAZY_FUNCTION(::fl::ffmpeg::avutil(), av_channel_layout_channel_from_index)
#define av_channel_layout_copy RT_LAZY_FUNCTION(::fl::ffmpeg::avutil(), av_channel_layout_copy)
// Supplies the usual layout for a channel count when a sound file names none.
#define av_channel_layout_default RT_LAZY_FUNCTION(::fl::ffmpeg::avutil(), av_channel_layout_default)
#define av_channel_layout_uninit RT_LAZY_FUNCTION(::fl::ffmpeg::avutil(), av_channel_layout_uninit)
#define av_channel_name RT_LAZY_FUNCTION(::fl::ffmpeg::avutil(), av_channel_name)
#define av_color_primaries_name RT_LAZY_FUNCTION(::fl::ffmpeg::avutil(), av_color_primaries_name)
#define av_color_range_name RT_LAZY_FUNCTION(::fl::ffmpeg::avutil(), av_color_range_name)
#define av_color_space_name RT_LAZY_FUNCTION(::fl::ffmpeg::avutil(), av_color_space_name)
#define av_color_transfer_name RT_LAZY_FUNCTION(::fl::ffmpeg::avutil(), av_color_transfer_name)
// Still needed after a successful open, because the dictionary then holds the options that were
// not consumed.
#define av_dict_free RT_LAZY_FUNCTION(::fl::ffmpeg::avutil(), av_dict_free)
#define av_dict_set RT_LAZY_FUNCTION(::fl::ffmpeg::avutil(), av_dict_set)
#define av_dict_set_int RT_LAZY_FUNCTION(::fl::ffmpeg::avutil(), av_dict_set_int)
#define av_frame_alloc RT_LAZY_FUNCTION(::fl::ffmpeg::avutil(), av_frame_alloc)
#define av_frame_free RT_LAZY_FUNCTION(::fl::ffmpeg::avutil(), av_frame_free)
#define av_frame_get_buffer RT_LAZY_FUNCTION(::fl::ffmpeg::avutil(), av_frame_get_buffer)
#define av_frame_make_writable RT_LAZY_FUNCTION(::fl::ffmpeg::avutil(), av_frame_make_writable)
#define av_frame_unref RT_LAZY_FUNCTION(::fl::ffmpeg::avutil(), av_frame_unref)
#define av_get_bytes_per_sample RT_LAZY_FUNCTION(::fl::ffmpeg::avutil(), av_get_bytes_per_sample)
#define av_get_packed_sample_fmt RT_LAZY_FUNCTION(::fl::ffmpeg::avutil(), av_get_packed_sample_fmt)
// The level is global to the process, not tied to one context.
#define av_log_set_level RT_LAZY_FUNCTION(::fl::ffmpeg::avutil(), av_log_set_level)
#define av_pix_fmt_desc_get RT_LAZY_FUNCTION(::fl::ffmpeg::avutil(), av_pix_fmt_desc_get)
// Reduces a fraction within a maximum: a time base of 1/600 with a step of 25 ticks gives 600/25,
// stored as 24/1.
#define av_reduce RT_LAZY_FUNCTION(::fl::ffmpeg::avutil(), av_reduce)
#define av_sample_fmt_is_planar RT_LAZY_FUNCTION(::fl::ffmpeg::avutil(), av_sample_fmt_is_planar)
#define av_strerror RT_LAZY_FUNCTION(::fl::ffmpeg::avutil(), av_strerror)
#define av_timecode_init RT_LAZY_FUNCTION(::fl::ffmpeg::avutil(), av_timecode_init)
#define av_timecode_make_string RT_LAZY_FUNCTION(::fl::ffmpeg::avutil(), av_timecode_make_string)
// The swresample group. A context must be configured, then initialised, before it converts.
#define swr_alloc_set_opts2 RT_LAZY_FUNCTION(::fl::ffmpeg::swresample(), swr_alloc_set_opts2)
#define swr_convert RT_LAZY_FUNCTION(::fl::ffmpeg::swresample(), swr_convert)
#define swr_free RT_LAZY_FUNCTION(::fl::ffmpeg::swresample(), swr_free)
#define swr_init RT_LAZY_FUNCTION(::fl::ffmpeg::swresample(), swr_init)
#define sws_freeContext RT_LAZY_FUNCTION(::fl::ffmpeg::swscale(), sws_freeContext)
// Returns the context given when size and formats match, else frees it and makes another, so
// callers must store the result in place of the old pointer.
#define sws_getCachedContext RT_LAZY_FUNCTION(::fl::ffmpeg::swscale(), sws_getCachedContext)
#define sws_getCoefficients RT_LAZY_FUNCTION(::fl::ffmpeg::swscale(), sws_getCoefficients)
#define sws_getColorspaceDetails RT_LAZY_FUNCTION(::fl::ffmpeg::swscale(), sws_getColorspaceDetails)
#define sws_getContext RT_LAZY_FUNCTION(::fl::ffmpeg::swscale(), sws_getContext)
#define sws_scale RT_LAZY_FUNCTION(::fl::ffmpeg::swscale(), sws_scale)
#define sws_setColorspaceDetails RT_LAZY_FUNCTION(::fl::ffmpeg::swscale(), sws_setColorspaceDetails)
