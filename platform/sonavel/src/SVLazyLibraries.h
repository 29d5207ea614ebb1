/*
 * Redirects calls to ALSA, PulseAudio, libavutil and libswresample through the library objects
 * that the accessors return. Code that includes this keeps using the ordinary function names,
 * types and constants; the macros swap in RT_LAZY_FUNCTION with the accessor and the name. The
 * libraries' headers have to come before the macros, because a declaration read afterwards would
 * have its function name replaced too. A function absent from the list is not redirected and stays
 * a direct reference for the linker to resolve, so a new call needs its own line here.
 */
#pragma once

// The sound layer's back ends, opened on first use rather than at program
// start: the resampler (libswresample, libavutil) on the first mix that
// changes rate, PulseAudio on the first output device, the ALSA sequencer on
// the first MIDI input. Include this instead of their headers: it includes
// them, then routes each function the layer calls through rt::LazyLibrary.
// A call site that can fail calls the library's load first.

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <alsa/asoundlib.h>
#include <pulse/pulseaudio.h>

#include <runtime/LazyLibrary.h>

namespace sv::lazy {

// An accessor returns the same object on every call, so a load made through it at a call site acts
// on the very object that the macros below name.
rt::LazyLibrary& asound();
rt::LazyLibrary& avutil();
rt::LazyLibrary& pulse();
rt::LazyLibrary& swresample();

} // namespace sv::lazy

// These are object-like macros: the name is replaced wherever it appears as a token, not just
// where it is called, so a variable or member of the same name would be changed as well. Inside
// its own replacement the name is not expanded again, which is how RT_LAZY_FUNCTION receives the
// real function name.
#define snd_lib_error_set_handler RT_LAZY_FUNCTION(::sv::lazy::asound(), snd_lib_error_set_handler)
#define snd_midi_event_decode RT_LAZY_FUNCTION(::sv::lazy::asound(), snd_midi_event_decode)
#define snd_midi_event_free RT_LAZY_FUNCTION(::sv::lazy::asound(), snd_midi_event_free)
#define snd_midi_event_new RT_LAZY_FUNCTION(::sv::lazy::asound(), snd_midi_event_new)
#define snd_midi_event_no_status RT_LAZY_FUNCTION(::sv::lazy::asound(), snd_midi_event_no_status)
#define snd_midi_event_reset_decode RT_LAZY_FUNCTION(::sv::lazy::asound(), snd_midi_event_reset_decode)
#define snd_seq_client_id RT_LAZY_FUNCTION(::sv::lazy::asound(), snd_seq_client_id)
#define snd_seq_client_info_get_client RT_LAZY_FUNCTION(::sv::lazy::asound(), snd_seq_client_info_get_client)
#define snd_seq_client_info_set_client RT_LAZY_FUNCTION(::sv::lazy::asound(), snd_seq_client_info_set_client)
// Used by snd_seq_client_info_alloca, an ALSA macro that expands to calls of this function to size
// its stack block; a search for direct calls will not show that use.
#define snd_seq_client_info_sizeof RT_LAZY_FUNCTION(::sv::lazy::asound(), snd_seq_client_info_sizeof)
#define snd_seq_close RT_LAZY_FUNCTION(::sv::lazy::asound(), snd_seq_close)
#define snd_seq_connect_from RT_LAZY_FUNCTION(::sv::lazy::asound(), snd_seq_connect_from)
#define snd_seq_create_simple_port RT_LAZY_FUNCTION(::sv::lazy::asound(), snd_seq_create_simple_port)
#define snd_seq_event_input RT_LAZY_FUNCTION(::sv::lazy::asound(), snd_seq_event_input)
#define snd_seq_event_input_pending RT_LAZY_FUNCTION(::sv::lazy::asound(), snd_seq_event_input_pending)
#define snd_seq_open RT_LAZY_FUNCTION(::sv::lazy::asound(), snd_seq_open)
#define snd_seq_poll_descriptors RT_LAZY_FUNCTION(::sv::lazy::asound(), snd_seq_poll_descriptors)
#define snd_seq_poll_descriptors_count RT_LAZY_FUNCTION(::sv::lazy::asound(), snd_seq_poll_descriptors_count)
#define snd_seq_port_info_get_capability RT_LAZY_FUNCTION(::sv::lazy::asound(), snd_seq_port_info_get_capability)
#define snd_seq_port_info_get_port RT_LAZY_FUNCTION(::sv::lazy::asound(), snd_seq_port_info_get_port)
#define snd_seq_port_info_set_client RT_LAZY_FUNCTION(::sv::lazy::asound(), snd_seq_port_info_set_client)
#define snd_seq_port_info_set_port RT_LAZY_FUNCTION(::sv::lazy::asound(), snd_seq_port_info_set_port)
// Used in the same hidden way, by snd_seq_port_info_alloca.
#define snd_seq_port_info_sizeof RT_LAZY_FUNCTION(::sv::lazy::asound(), snd_seq_port_info_sizeof)
#define snd_seq_query_next_client RT_LAZY_FUNCTION(::sv::lazy::asound(), snd_seq_query_next_client)
#define snd_seq_query_next_port RT_LAZY_FUNCTION(::sv::lazy::asound(), snd_seq_query_next_port)
#define snd_seq_set_client_name RT_LAZY_FUNCTION(::sv::lazy::asound(), snd_seq_set_client_name)
// Gives the text for the negative result codes of the sequencer calls, so it is of use only once
// the library itself has loaded; a failed load is described by the library object's own error().
#define snd_strerror RT_LAZY_FUNCTION(::sv::lazy::asound(), snd_strerror)
// The channel layout functions belong to libavutil, not to libswresample, so resampling code that
// uses them depends on two library objects.
#define av_channel_layout_default RT_LAZY_FUNCTION(::sv::lazy::avutil(), av_channel_layout_default)
#define av_channel_layout_uninit RT_LAZY_FUNCTION(::sv::lazy::avutil(), av_channel_layout_uninit)
// The main loop, context, stream and operation functions all come from the one PulseAudio object,
// so a single load covers this whole group.
#define pa_channel_map_init_extend RT_LAZY_FUNCTION(::sv::lazy::pulse(), pa_channel_map_init_extend)
#define pa_context_connect RT_LAZY_FUNCTION(::sv::lazy::pulse(), pa_context_connect)
#define pa_context_disconnect RT_LAZY_FUNCTION(::sv::lazy::pulse(), pa_context_disconnect)
#define pa_context_get_server_info RT_LAZY_FUNCTION(::sv::lazy::pulse(), pa_context_get_server_info)
#define pa_context_get_state RT_LAZY_FUNCTION(::sv::lazy::pulse(), pa_context_get_state)
#define pa_context_new RT_LAZY_FUNCTION(::sv::lazy::pulse(), pa_context_new)
#define pa_context_set_state_callback RT_LAZY_FUNCTION(::sv::lazy::pulse(), pa_context_set_state_callback)
#define pa_context_unref RT_LAZY_FUNCTION(::sv::lazy::pulse(), pa_context_unref)
#define pa_operation_get_state RT_LAZY_FUNCTION(::sv::lazy::pulse(), pa_operation_get_state)
#define pa_operation_unref RT_LAZY_FUNCTION(::sv::lazy::pulse(), pa_operation_unref)
#define pa_stream_connect_playback RT_LAZY_FUNCTION(::sv::lazy::pulse(), pa_stream_connect_playback)
#define pa_stream_disconnect RT_LAZY_FUNCTION(::sv::lazy::pulse(), pa_stream_disconnect)
#define pa_stream_drain RT_LAZY_FUNCTION(::sv::lazy::pulse(), pa_stream_drain)
#define pa_stream_get_state RT_LAZY_FUNCTION(::sv::lazy::pulse(), pa_stream_get_state)
#define pa_stream_new RT_LAZY_FUNCTION(::sv::lazy::pulse(), pa_stream_new)
#define pa_stream_set_state_callback RT_LAZY_FUNCTION(::sv::lazy::pulse(), pa_stream_set_state_callback)
#define pa_stream_set_write_callback RT_LAZY_FUNCTION(::sv::lazy::pulse(), pa_stream_set_write_callback)
#define pa_stream_unref RT_LAZY_FUNCTION(::sv::lazy::pulse(), pa_stream_unref)
#define pa_stream_write RT_LAZY_FUNCTION(::sv::lazy::pulse(), pa_stream_write)
#define pa_threaded_mainloop_free RT_LAZY_FUNCTION(::sv::lazy::pulse(), pa_threaded_mainloop_free)
#define pa_threaded_mainloop_get_api RT_LAZY_FUNCTION(::sv::lazy::pulse(), pa_threaded_mainloop_get_api)
#define pa_threaded_mainloop_in_thread RT_LAZY_FUNCTION(::sv::lazy::pulse(), pa_threaded_mainloop_in_thread)
#define pa_threaded_mainloop_lock RT_LAZY_FUNCTION(::sv::lazy::pulse(), pa_threaded_mainloop_lock)
#define pa_threaded_mainloop_new RT_LAZY_FUNCTION(::sv::lazy::pulse(), pa_threaded_mainloop_new)
#define pa_threaded_mainloop_signal RT_LAZY_FUNCTION(::sv::lazy::pulse(), pa_threaded_mainloop_signal)
#define pa_threaded_mainloop_start RT_LAZY_FUNCTION(::sv::lazy::pulse(), pa_threaded_mainloop_start)
#define pa_threaded_mainloop_stop RT_LAZY_FUNCTION(::sv::lazy::pulse(), pa_threaded_mainloop_stop)
#define pa_threaded_mainloop_unlock RT_LAZY_FUNCTION(::sv::lazy::pulse(), pa_threaded_mainloop_unlock)
#define pa_threaded_mainloop_wait RT_LAZY_FUNCTION(::sv::lazy::pulse(), pa_threaded_mainloop_wait)
#define pa_usec_to_bytes RT_LAZY_FUNCTION(::sv::lazy::pulse(), pa_usec_to_bytes)
// This takes AVChannelLayout pointers, the struct that the two libavutil functions above fill in
// and release, so the included headers and both loaded libraries must agree on its layout.
#define swr_alloc_set_opts2 RT_LAZY_FUNCTION(::sv::lazy::swresample(), swr_alloc_set_opts2)
#define swr_convert RT_LAZY_FUNCTION(::sv::lazy::swresample(), swr_convert)
#define swr_free RT_LAZY_FUNCTION(::sv::lazy::swresample(), swr_free)
#define swr_get_out_samples RT_LAZY_FUNCTION(::sv::lazy::swresample(), swr_get_out_samples)
#define swr_init RT_LAZY_FUNCTION(::sv::lazy::swresample(), swr_init)
