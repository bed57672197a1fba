/*
 * Declares, in plain C, the structs, function-pointer tables, enums and string ids through which a
 * plug-in and a host call each other. The entry struct leads to a factory, the factory creates
 * clap_plugin tables, and further tables are found by the extension id strings. Events travel as a
 * shared 16-byte header followed by a type-specific body. A calling-convention macro marks every
 * function pointer, and an export macro marks the entry symbol. Static asserts at the end check
 * the resulting sizes and offsets whenever pointers are 64 bits wide.
 */
#pragma once

/*  Our own declarations of the part of the CLAP 1.x C ABI that Krevo's plug-in layer and its offline host use,
    written from the published standard. Layouts, ids and numbers must match it bit for bit: hosts and plug-ins
    built against any other declaration of the standard exchange these structs directly. Plain C only. */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
 // On Windows every function pointer and exported function uses __cdecl, so both sides agree on
 // how arguments are passed whatever their compiler's default is.
 #define KREVO_CLAP_ABI __cdecl
 #define KREVO_CLAP_EXPORT __declspec(dllexport)
#else
 #define KREVO_CLAP_ABI
 // Default visibility keeps the exported symbol findable when the rest of the library is built
 // with hidden visibility.
 #define KREVO_CLAP_EXPORT __attribute__((visibility ("default")))
#endif

//==================================================================================================================
// Version, ids, fixed sizes

typedef struct clap_version
{
    // Three 32-bit fields make 12 bytes; when a pointer follows, as in clap_host and
    // clap_plugin_descriptor, the next field starts at offset 16.
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
} clap_version_t;

/** The standard revision this layer declares: 1.1.8. */
#define KREVO_CLAP_VERSION_MAJOR 1u
#define KREVO_CLAP_VERSION_MINOR 1u
#define KREVO_CLAP_VERSION_REVISION 8u

typedef uint32_t clap_id;
// This is the largest clap_id value, set aside as the sentinel for no id.
#define CLAP_INVALID_ID UINT32_MAX

enum
{
    // Names and paths are fixed char arrays held inside the structs, which is why clap_param_info
    // comes to 1320 bytes.
    CLAP_NAME_SIZE = 256,
    CLAP_PATH_SIZE = 1024,
};

/** Fixed-point musical and real time: value * 2^31. */
typedef int64_t clap_beattime;
typedef int64_t clap_sectime;
// Example: 1.5 beats is stored as 1.5 * 2147483648 = 3221225472; int64_t leaves room far beyond
// any song length.
#define CLAP_BEATTIME_FACTOR (((int64_t) 1) << 31)
#define CLAP_SECTIME_FACTOR (((int64_t) 1) << 31)

//==================================================================================================================
// Events

enum
{
    // Goes in the header's 16-bit space_id; the event type numbers below are read within this
    // space.
    CLAP_CORE_EVENT_SPACE_ID = 0,
};

enum
{
    // Bits for the header's flags field, so they can be combined.
    CLAP_EVENT_IS_LIVE = 1 << 0,
    CLAP_EVENT_DONT_RECORD = 1 << 1,
};

enum
{
    // Values compared with the header's 16-bit type field to pick the struct that follows the
    // header.
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12,
};

typedef struct clap_event_header
{
    // The fields take 4 + 4 + 2 + 2 + 4 = 16 bytes with no padding, and every event struct below
    // begins with this header.
    uint32_t size;       // size of the whole event, header included
    uint32_t time;       // sample offset within the block
    uint16_t space_id;
    uint16_t type;
    uint32_t flags;
} clap_event_header_t;

// Layout: a 16-byte header, note_id to 20, three int16 fields to 26, padding to 32 for the double,
// then velocity, ending at 40.
typedef struct clap_event_note
{
    clap_event_header_t header;
    int32_t note_id;     // -1: unspecified
    int16_t port_index;
    int16_t channel;     // 0..15, -1: any
    int16_t key;         // 0..127, -1: any
    double velocity;     // 0..1
} clap_event_note_t;

typedef struct clap_event_note_expression
{
    // The same shape as clap_event_note with one extra int32: 16 + 4 + 4 = 24, the int16 fields
    // reach 30, padding to 32, and value ends at 40.
    clap_event_header_t header;
    int32_t expression_id;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double value;
} clap_event_note_expression_t;

// Layout: the header to 16 and param_id to 20, then padding to 24 for the cookie pointer, which
// ends at 32. note_id ends at 36 and the int16 fields at 42, padding runs to 48, and value ends at
// 56, as the asserts check.
typedef struct clap_event_param_value
{
    clap_event_header_t header;
    clap_id param_id;
    // An opaque pointer, so this struct's size depends on pointer width, unlike the note events.
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double value;
} clap_event_param_value_t;

typedef struct clap_event_param_mod
{
    clap_event_header_t header;
    clap_id param_id;
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    // Laid out like clap_event_param_value, with amount in place of value.
    double amount;
} clap_event_param_mod_t;

typedef struct clap_event_param_gesture
{
    clap_event_header_t header;
    // 16 + 4 = 20 bytes; nothing here needs 8-byte alignment, so there is no tail padding.
    clap_id param_id;
} clap_event_param_gesture_t;

enum
{
    // Bits for the transport's own flags field, which is separate from header.flags.
    CLAP_TRANSPORT_HAS_TEMPO = 1 << 0,
    CLAP_TRANSPORT_HAS_BEATS_TIMELINE = 1 << 1,
    CLAP_TRANSPORT_HAS_SECONDS_TIMELINE = 1 << 2,
    CLAP_TRANSPORT_HAS_TIME_SIGNATURE = 1 << 3,
    CLAP_TRANSPORT_IS_PLAYING = 1 << 4,
    CLAP_TRANSPORT_IS_RECORDING = 1 << 5,
    CLAP_TRANSPORT_IS_LOOP_ACTIVE = 1 << 6,
    CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL = 1 << 7,
};

// Layout: the header to 16 and flags to 20, then padding to 24 for the first int64. The two
// positions end at 40, so tempo sits at offset 40, as asserted. The struct ends at 104 after the
// two uint16 time-signature fields.
typedef struct clap_event_transport
{
    clap_event_header_t header;
    uint32_t flags;
    clap_beattime song_pos_beats;
    clap_sectime song_pos_seconds;
    double tempo;        // beats per minute
    double tempo_inc;    // tempo change per sample
    clap_beattime loop_start_beats;
    clap_beattime loop_end_beats;
    clap_sectime loop_start_seconds;
    clap_sectime loop_end_seconds;
    clap_beattime bar_start;
    int32_t bar_number;
    uint16_t tsig_num;
    uint16_t tsig_denom;
} clap_event_transport_t;

typedef struct clap_event_midi
{
    clap_event_header_t header;
    // The header to 16 and port_index to 18, so data starts at 18, as asserted. The three bytes
    // end at 21, and padding to the header's 4-byte alignment makes 24.
    uint16_t port_index;
    uint8_t data[3];
} clap_event_midi_t;

typedef struct clap_event_midi_sysex
{
    clap_event_header_t header;
    uint16_t port_index;
    // Layout: port_index ends at 18 and padding runs to 24 for the pointer, which ends at 32. size
    // ends at 36, and padding to 8-byte alignment makes 40.
    const uint8_t* buffer;
    uint32_t size;
} clap_event_midi_sysex_t;

typedef struct clap_event_midi2
{
    clap_event_header_t header;
    uint16_t port_index;
    // Four 32-bit words after a 16-bit port index; the array starts at offset 20 after 2 bytes of
    // padding.
    uint32_t data[4];
} clap_event_midi2_t;

typedef struct clap_input_events
{
    // Opaque data for whoever implements the list. Each function receives the list itself, so it
    // can reach ctx.
    void* ctx;
    uint32_t (KREVO_CLAP_ABI* size) (const struct clap_input_events* list);
    // Takes an index below the count that size returns and gives back a header pointer. The caller
    // reads type and size from the header before treating it as a specific event struct.
    const clap_event_header_t* (KREVO_CLAP_ABI* get) (const struct clap_input_events* list, uint32_t index);
} clap_input_events_t;

typedef struct clap_output_events
{
    void* ctx;
    // Takes a header pointer and returns whether the event was accepted.
    bool (KREVO_CLAP_ABI* try_push) (const struct clap_output_events* list, const clap_event_header_t* event);
} clap_output_events_t;

//==================================================================================================================
// Audio buffers and the process call

typedef struct clap_audio_buffer
{
    // Two pointers to per-channel arrays, one for 32-bit and one for 64-bit samples. With
    // channel_count and latency that makes 24 bytes, and constant_mask ends at 32.
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    uint64_t constant_mask;
} clap_audio_buffer_t;

// Layout: steady_time to 8 and frames_count to 12, then padding to 16. The three buffer pointers
// end at 40, the two counts at 48, and the two event-list pointers at 64, as asserted.
typedef struct clap_process
{
    int64_t steady_time;                        // -1 when unknown
    uint32_t frames_count;
    const clap_event_transport_t* transport;    // null when the host has no transport (free running)
    const clap_audio_buffer_t* audio_inputs;
    clap_audio_buffer_t* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
} clap_process_t;

typedef int32_t clap_process_status;
// Returned by the process function pointer in clap_plugin; 0 is the error value.
enum
{
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};

//==================================================================================================================
// Host, plug-in, descriptor, factory, entry

typedef struct clap_host
{
    // A 12-byte version padded to 16, then nine pointers (five data and four functions), giving 88
    // bytes.
    clap_version_t clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void* (KREVO_CLAP_ABI* get_extension) (const struct clap_host* host, const char* extension_id);
    void (KREVO_CLAP_ABI* request_restart) (const struct clap_host* host);
    void (KREVO_CLAP_ABI* request_process) (const struct clap_host* host);
    void (KREVO_CLAP_ABI* request_callback) (const struct clap_host* host);
} clap_host_t;

// The same arithmetic as clap_host: a version padded to 16 plus nine pointers gives 88 bytes.
typedef struct clap_plugin_descriptor
{
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features;   // null-terminated
} clap_plugin_descriptor_t;

// Twelve pointers with no other fields, 96 bytes on a 64-bit target; every function takes this
// struct back as its first argument.
typedef struct clap_plugin
{
    const clap_plugin_descriptor_t* desc;
    void* plugin_data;
    bool (KREVO_CLAP_ABI* init) (const struct clap_plugin* plugin);
    void (KREVO_CLAP_ABI* destroy) (const struct clap_plugin* plugin);
    bool (KREVO_CLAP_ABI* activate) (const struct clap_plugin* plugin, double sample_rate,
                                     uint32_t min_frames_count, uint32_t max_frames_count);
    void (KREVO_CLAP_ABI* deactivate) (const struct clap_plugin* plugin);
    bool (KREVO_CLAP_ABI* start_processing) (const struct clap_plugin* plugin);
    void (KREVO_CLAP_ABI* stop_processing) (const struct clap_plugin* plugin);
    void (KREVO_CLAP_ABI* reset) (const struct clap_plugin* plugin);
    clap_process_status (KREVO_CLAP_ABI* process) (const struct clap_plugin* plugin, const clap_process_t* process);
    const void* (KREVO_CLAP_ABI* get_extension) (const struct clap_plugin* plugin, const char* id);
    void (KREVO_CLAP_ABI* on_main_thread) (const struct clap_plugin* plugin);
} clap_plugin_t;

// The string passed to the entry's get_factory to ask for clap_plugin_factory.
#define CLAP_PLUGIN_FACTORY_ID "clap.plugin-factory"

typedef struct clap_plugin_factory
{
    uint32_t (KREVO_CLAP_ABI* get_plugin_count) (const struct clap_plugin_factory* factory);
    const clap_plugin_descriptor_t* (KREVO_CLAP_ABI* get_plugin_descriptor) (const struct clap_plugin_factory* factory,
                                                                             uint32_t index);
    // Creates a plugin for the given host and plugin_id and returns its function table.
    const clap_plugin_t* (KREVO_CLAP_ABI* create_plugin) (const struct clap_plugin_factory* factory,
                                                         const clap_host_t* host, const char* plugin_id);
} clap_plugin_factory_t;

// A version padded to 16, then three function pointers, giving 40 bytes.
typedef struct clap_plugin_entry
{
    clap_version_t clap_version;
    // Receives the plug-in's path and returns success as a bool.
    bool (KREVO_CLAP_ABI* init) (const char* plugin_path);
    void (KREVO_CLAP_ABI* deinit) (void);
    const void* (KREVO_CLAP_ABI* get_factory) (const char* factory_id);
} clap_plugin_entry_t;

//==================================================================================================================
// Extension ids

#define CLAP_EXT_AUDIO_PORTS "clap.audio-ports"
// Each extension is asked for by exact string, so the versioned and draft spellings are separate
// ids.
#define CLAP_EXT_AUDIO_PORTS_ACTIVATION "clap.audio-ports-activation/2"
#define CLAP_EXT_AUDIO_PORTS_ACTIVATION_DRAFT "clap.audio-ports-activation/draft-2"
#define CLAP_EXT_NOTE_PORTS "clap.note-ports"
#define CLAP_EXT_PARAMS "clap.params"
#define CLAP_EXT_STATE "clap.state"
#define CLAP_EXT_RENDER "clap.render"
#define CLAP_EXT_LATENCY "clap.latency"
#define CLAP_EXT_TAIL "clap.tail"
#define CLAP_EXT_TIMER_SUPPORT "clap.timer-support"
#define CLAP_EXT_POSIX_FD_SUPPORT "clap.posix-fd-support"
#define CLAP_EXT_GUI "clap.gui"
#define CLAP_EXT_CONTEXT_MENU "clap.context-menu/1"
#define CLAP_EXT_CONTEXT_MENU_DRAFT "clap.context-menu.draft/0"
#define CLAP_EXT_LOG "clap.log"
#define CLAP_EXT_THREAD_CHECK "clap.thread-check"

//==================================================================================================================
// audio-ports

enum
{
    // Bits for clap_audio_port_info's flags field.
    CLAP_AUDIO_PORT_IS_MAIN = 1 << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1 << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1 << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1 << 3,
};

#define CLAP_PORT_MONO "mono"
#define CLAP_PORT_STEREO "stereo"

// Layout: id to 4, name to 260, flags to 264 and channel_count to 268, then padding to 272 for the
// port_type pointer, which ends at 280. in_place_pair ends at 284 and padding makes 288.
typedef struct clap_audio_port_info
{
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;
    clap_id in_place_pair;
} clap_audio_port_info_t;

typedef struct clap_plugin_audio_ports
{
    uint32_t (KREVO_CLAP_ABI* count) (const clap_plugin_t* plugin, bool is_input);
    bool (KREVO_CLAP_ABI* get) (const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_audio_port_info_t* info);
} clap_plugin_audio_ports_t;

typedef struct clap_plugin_audio_ports_activation
{
    bool (KREVO_CLAP_ABI* can_activate_while_processing) (const clap_plugin_t* plugin);
    bool (KREVO_CLAP_ABI* set_active) (const clap_plugin_t* plugin, bool is_input, uint32_t port_index, bool is_active,
                                       uint32_t sample_size);
} clap_plugin_audio_ports_activation_t;

//==================================================================================================================
// note-ports

enum
{
    // Single bits, so a port's supported_dialects field can hold several of them at once.
    CLAP_NOTE_DIALECT_CLAP = 1 << 0,
    CLAP_NOTE_DIALECT_MIDI = 1 << 1,
    CLAP_NOTE_DIALECT_MIDI_MPE = 1 << 2,
    CLAP_NOTE_DIALECT_MIDI2 = 1 << 3,
};

// With no pointer and nothing wider than 32 bits, this is 4 + 4 + 4 + 256 = 268 bytes, not a
// multiple of 8.
typedef struct clap_note_port_info
{
    clap_id id;
    uint32_t supported_dialects;
    uint32_t preferred_dialect;
    char name[CLAP_NAME_SIZE];
} clap_note_port_info_t;

typedef struct clap_plugin_note_ports
{
    uint32_t (KREVO_CLAP_ABI* count) (const clap_plugin_t* plugin, bool is_input);
    bool (KREVO_CLAP_ABI* get) (const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_note_port_info_t* info);
} clap_plugin_note_ports_t;

//==================================================================================================================
// params

enum
{
    // Sixteen single-bit flags in a 32-bit clap_param_info_flags.
    CLAP_PARAM_IS_STEPPED = 1 << 0,
    CLAP_PARAM_IS_PERIODIC = 1 << 1,
    CLAP_PARAM_IS_HIDDEN = 1 << 2,
    CLAP_PARAM_IS_READONLY = 1 << 3,
    CLAP_PARAM_IS_BYPASS = 1 << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1 << 5,
    CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1 << 6,
    CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1 << 7,
    CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1 << 8,
    CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1 << 9,
    CLAP_PARAM_IS_MODULATABLE = 1 << 10,
    CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID = 1 << 11,
    CLAP_PARAM_IS_MODULATABLE_PER_KEY = 1 << 12,
    CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL = 1 << 13,
    CLAP_PARAM_IS_MODULATABLE_PER_PORT = 1 << 14,
    CLAP_PARAM_REQUIRES_PROCESS = 1 << 15,
};
typedef uint32_t clap_param_info_flags;

// Layout: id and flags take 8 bytes and the cookie pointer ends at 16. name reaches 272 and module
// 1296, so min_value is at 1296, as asserted. The three doubles end at 1320.
typedef struct clap_param_info
{
    clap_id id;
    clap_param_info_flags flags;
    void* cookie;
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE];
    double min_value;
    double max_value;
    double default_value;
} clap_param_info_t;

typedef struct clap_plugin_params
{
    uint32_t (KREVO_CLAP_ABI* count) (const clap_plugin_t* plugin);
    bool (KREVO_CLAP_ABI* get_info) (const clap_plugin_t* plugin, uint32_t param_index, clap_param_info_t* param_info);
    bool (KREVO_CLAP_ABI* get_value) (const clap_plugin_t* plugin, clap_id param_id, double* out_value);
    bool (KREVO_CLAP_ABI* value_to_text) (const clap_plugin_t* plugin, clap_id param_id, double value,
                                          char* out_buffer, uint32_t out_buffer_capacity);
    bool (KREVO_CLAP_ABI* text_to_value) (const clap_plugin_t* plugin, clap_id param_id, const char* param_value_text,
                                          double* out_value);
    void (KREVO_CLAP_ABI* flush) (const clap_plugin_t* plugin, const clap_input_events_t* in,
                                  const clap_output_events_t* out);
} clap_plugin_params_t;

enum
{
    // Bits combined into the clap_param_rescan_flags argument of the host's rescan.
    CLAP_PARAM_RESCAN_VALUES = 1 << 0,
    CLAP_PARAM_RESCAN_TEXT = 1 << 1,
    CLAP_PARAM_RESCAN_INFO = 1 << 2,
    CLAP_PARAM_RESCAN_ALL = 1 << 3,
};
typedef uint32_t clap_param_rescan_flags;

enum
{
    // Bits combined into the flags argument of the host's clear.
    CLAP_PARAM_CLEAR_ALL = 1 << 0,
    CLAP_PARAM_CLEAR_AUTOMATIONS = 1 << 1,
    CLAP_PARAM_CLEAR_MODULATIONS = 1 << 2,
};
typedef uint32_t clap_param_clear_flags;

typedef struct clap_host_params
{
    void (KREVO_CLAP_ABI* rescan) (const clap_host_t* host, clap_param_rescan_flags flags);
    void (KREVO_CLAP_ABI* clear) (const clap_host_t* host, clap_id param_id, clap_param_clear_flags flags);
    void (KREVO_CLAP_ABI* request_flush) (const clap_host_t* host);
} clap_host_params_t;

//==================================================================================================================
// state

typedef struct clap_istream
{
    void* ctx;
    int64_t (KREVO_CLAP_ABI* read) (const struct clap_istream* stream, void* buffer, uint64_t size);   // 0: end, -1: error
} clap_istream_t;

typedef struct clap_ostream
{
    void* ctx;
    // Returns the count of bytes written, or -1 on error.
    int64_t (KREVO_CLAP_ABI* write) (const struct clap_ostream* stream, const void* buffer, uint64_t size);   // -1: error
} clap_ostream_t;

typedef struct clap_plugin_state
{
    bool (KREVO_CLAP_ABI* save) (const clap_plugin_t* plugin, const clap_ostream_t* stream);
    bool (KREVO_CLAP_ABI* load) (const clap_plugin_t* plugin, const clap_istream_t* stream);
} clap_plugin_state_t;

typedef struct clap_host_state
{
    void (KREVO_CLAP_ABI* mark_dirty) (const clap_host_t* host);
} clap_host_state_t;

//==================================================================================================================
// render, latency, tail

enum
{
    // Values passed to the render extension's set.
    CLAP_RENDER_REALTIME = 0,
    CLAP_RENDER_OFFLINE = 1,
};
typedef int32_t clap_plugin_render_mode;

typedef struct clap_plugin_render
{
    bool (KREVO_CLAP_ABI* has_hard_realtime_requirement) (const clap_plugin_t* plugin);
    bool (KREVO_CLAP_ABI* set) (const clap_plugin_t* plugin, clap_plugin_render_mode mode);
} clap_plugin_render_t;

typedef struct clap_plugin_latency
{
    // Returns a count of samples as uint32_t.
    uint32_t (KREVO_CLAP_ABI* get) (const clap_plugin_t* plugin);
} clap_plugin_latency_t;

typedef struct clap_host_latency
{
    void (KREVO_CLAP_ABI* changed) (const clap_host_t* host);
} clap_host_latency_t;

typedef struct clap_plugin_tail
{
    uint32_t (KREVO_CLAP_ABI* get) (const clap_plugin_t* plugin);   // UINT32_MAX: infinite
} clap_plugin_tail_t;

typedef struct clap_host_tail
{
    void (KREVO_CLAP_ABI* changed) (const clap_host_t* host);
} clap_host_tail_t;

//==================================================================================================================
// timer-support, posix-fd-support

typedef struct clap_plugin_timer_support
{
    void (KREVO_CLAP_ABI* on_timer) (const clap_plugin_t* plugin, clap_id timer_id);
} clap_plugin_timer_support_t;

typedef struct clap_host_timer_support
{
    // The timer id comes back through the out pointer; the bool reports whether registration
    // succeeded.
    bool (KREVO_CLAP_ABI* register_timer) (const clap_host_t* host, uint32_t period_ms, clap_id* timer_id);
    bool (KREVO_CLAP_ABI* unregister_timer) (const clap_host_t* host, clap_id timer_id);
} clap_host_timer_support_t;

enum
{
    // Bits combined in clap_posix_fd_flags_t for register_fd, modify_fd and on_fd.
    CLAP_POSIX_FD_READ = 1 << 0,
    CLAP_POSIX_FD_WRITE = 1 << 1,
    CLAP_POSIX_FD_ERROR = 1 << 2,
};
typedef uint32_t clap_posix_fd_flags_t;

typedef struct clap_plugin_posix_fd_support
{
    void (KREVO_CLAP_ABI* on_fd) (const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
} clap_plugin_posix_fd_support_t;

typedef struct clap_host_posix_fd_support
{
    bool (KREVO_CLAP_ABI* register_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool (KREVO_CLAP_ABI* modify_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool (KREVO_CLAP_ABI* unregister_fd) (const clap_host_t* host, int fd);
} clap_host_posix_fd_support_t;

//==================================================================================================================
// context-menu

enum
{
    // Values for clap_context_menu_target's kind field; id is read within that kind.
    CLAP_CONTEXT_MENU_TARGET_KIND_GLOBAL = 0,
    CLAP_CONTEXT_MENU_TARGET_KIND_PARAM = 1,
};

typedef struct clap_context_menu_target
{
    uint32_t kind;
    clap_id id;
} clap_context_menu_target_t;

typedef uint32_t clap_context_menu_item_kind_t;

typedef struct clap_context_menu_builder
{
    void* ctx;
    // item_data is untyped; its meaning depends on item_kind.
    bool (KREVO_CLAP_ABI* add_item) (const struct clap_context_menu_builder* builder,
                                     clap_context_menu_item_kind_t item_kind, const void* item_data);
    bool (KREVO_CLAP_ABI* supports) (const struct clap_context_menu_builder* builder,
                                     clap_context_menu_item_kind_t item_kind);
} clap_context_menu_builder_t;

typedef struct clap_plugin_context_menu
{
    bool (KREVO_CLAP_ABI* populate) (const clap_plugin_t* plugin, const clap_context_menu_target_t* target,
                                     const clap_context_menu_builder_t* builder);
    bool (KREVO_CLAP_ABI* perform) (const clap_plugin_t* plugin, const clap_context_menu_target_t* target,
                                    clap_id action_id);
} clap_plugin_context_menu_t;

//==================================================================================================================
// gui

#define CLAP_WINDOW_API_WIN32 "win32"
#define CLAP_WINDOW_API_COCOA "cocoa"
#define CLAP_WINDOW_API_X11 "x11"
#define CLAP_WINDOW_API_WAYLAND "wayland"

// The api pointer to 8, then an 8-byte union, giving 16 bytes. Only the member that matches the
// api string is meaningful.
typedef struct clap_window
{
    const char* api;
    union
    {
        void* cocoa;              // NSView*
        unsigned long x11;        // X11 Window id
        void* win32;              // HWND
        void* ptr;
    };
} clap_window_t;

// Three bools take 3 bytes, padding runs to 4, and two uint32 fields end at 12.
typedef struct clap_gui_resize_hints
{
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
} clap_gui_resize_hints_t;

// Fifteen function pointers give 120 bytes.
typedef struct clap_plugin_gui
{
    bool (KREVO_CLAP_ABI* is_api_supported) (const clap_plugin_t* plugin, const char* api, bool is_floating);
    bool (KREVO_CLAP_ABI* get_preferred_api) (const clap_plugin_t* plugin, const char** api, bool* is_floating);
    bool (KREVO_CLAP_ABI* create) (const clap_plugin_t* plugin, const char* api, bool is_floating);
    void (KREVO_CLAP_ABI* destroy) (const clap_plugin_t* plugin);
    bool (KREVO_CLAP_ABI* set_scale) (const clap_plugin_t* plugin, double scale);
    bool (KREVO_CLAP_ABI* get_size) (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool (KREVO_CLAP_ABI* can_resize) (const clap_plugin_t* plugin);
    bool (KREVO_CLAP_ABI* get_resize_hints) (const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
    bool (KREVO_CLAP_ABI* adjust_size) (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool (KREVO_CLAP_ABI* set_size) (const clap_plugin_t* plugin, uint32_t width, uint32_t height);
    bool (KREVO_CLAP_ABI* set_parent) (const clap_plugin_t* plugin, const clap_window_t* window);
    bool (KREVO_CLAP_ABI* set_transient) (const clap_plugin_t* plugin, const clap_window_t* window);
    void (KREVO_CLAP_ABI* suggest_title) (const clap_plugin_t* plugin, const char* title);
    bool (KREVO_CLAP_ABI* show) (const clap_plugin_t* plugin);
    bool (KREVO_CLAP_ABI* hide) (const clap_plugin_t* plugin);
} clap_plugin_gui_t;

// Five function pointers give 40 bytes.
typedef struct clap_host_gui
{
    void (KREVO_CLAP_ABI* resize_hints_changed) (const clap_host_t* host);
    bool (KREVO_CLAP_ABI* request_resize) (const clap_host_t* host, uint32_t width, uint32_t height);
    bool (KREVO_CLAP_ABI* request_show) (const clap_host_t* host);
    bool (KREVO_CLAP_ABI* request_hide) (const clap_host_t* host);
    void (KREVO_CLAP_ABI* closed) (const clap_host_t* host, bool was_destroyed);
} clap_host_gui_t;

//==================================================================================================================
// log, thread-check (host side)

enum
{
    // Values for the log call's clap_log_severity argument.
    CLAP_LOG_DEBUG = 0,
    CLAP_LOG_INFO = 1,
    CLAP_LOG_WARNING = 2,
    CLAP_LOG_ERROR = 3,
    CLAP_LOG_FATAL = 4,
    CLAP_LOG_HOST_MISBEHAVING = 5,
    CLAP_LOG_PLUGIN_MISBEHAVING = 6,
};
typedef int32_t clap_log_severity;

typedef struct clap_host_log
{
    void (KREVO_CLAP_ABI* log) (const clap_host_t* host, clap_log_severity severity, const char* msg);
} clap_host_log_t;

typedef struct clap_host_thread_check
{
    bool (KREVO_CLAP_ABI* is_main_thread) (const clap_host_t* host);
    bool (KREVO_CLAP_ABI* is_audio_thread) (const clap_host_t* host);
} clap_host_thread_check_t;

//==================================================================================================================
// Layout checks for the 64-bit targets we build on: these are the sizes every other implementation sees.

#if UINTPTR_MAX == 0xffffffffffffffffu
 #ifdef __cplusplus
  #define KREVO_CLAP_STATIC_ASSERT(expr, msg) static_assert (expr, msg)
 #else
  // C before C++ uses the C11 _Static_assert keyword; the C++ branch uses static_assert.
  #define KREVO_CLAP_STATIC_ASSERT(expr, msg) _Static_assert (expr, msg)
 #endif
// These checks compile only when uintptr_t is 64 bits wide; builds with other pointer sizes skip
// all of them.
KREVO_CLAP_STATIC_ASSERT (sizeof (clap_version_t) == 12, "clap_version");
KREVO_CLAP_STATIC_ASSERT (sizeof (clap_event_header_t) == 16, "clap_event_header");
KREVO_CLAP_STATIC_ASSERT (sizeof (clap_event_note_t) == 40, "clap_event_note");
KREVO_CLAP_STATIC_ASSERT (sizeof (clap_event_note_expression_t) == 40, "clap_event_note_expression");
KREVO_CLAP_STATIC_ASSERT (sizeof (clap_event_param_value_t) == 56, "clap_event_param_value");
// Offsets are checked for fields that come after padding, where a wrong field type would move
// them.
KREVO_CLAP_STATIC_ASSERT (offsetof (clap_event_param_value_t, value) == 48, "clap_event_param_value.value");
KREVO_CLAP_STATIC_ASSERT (sizeof (clap_event_param_gesture_t) == 20, "clap_event_param_gesture");
KREVO_CLAP_STATIC_ASSERT (sizeof (clap_event_transport_t) == 104, "clap_event_transport");
KREVO_CLAP_STATIC_ASSERT (offsetof (clap_event_transport_t, tempo) == 40, "clap_event_transport.tempo");
KREVO_CLAP_STATIC_ASSERT (sizeof (clap_event_midi_t) == 24, "clap_event_midi");
KREVO_CLAP_STATIC_ASSERT (offsetof (clap_event_midi_t, data) == 18, "clap_event_midi.data");
KREVO_CLAP_STATIC_ASSERT (sizeof (clap_event_midi_sysex_t) == 40, "clap_event_midi_sysex");
KREVO_CLAP_STATIC_ASSERT (sizeof (clap_audio_buffer_t) == 32, "clap_audio_buffer");
KREVO_CLAP_STATIC_ASSERT (sizeof (clap_process_t) == 64, "clap_process");
KREVO_CLAP_STATIC_ASSERT (sizeof (clap_host_t) == 88, "clap_host");
KREVO_CLAP_STATIC_ASSERT (sizeof (clap_plugin_descriptor_t) == 88, "clap_plugin_descriptor");
KREVO_CLAP_STATIC_ASSERT (sizeof (clap_plugin_t) == 96, "clap_plugin");
KREVO_CLAP_STATIC_ASSERT (sizeof (clap_plugin_entry_t) == 40, "clap_plugin_entry");
KREVO_CLAP_STATIC_ASSERT (sizeof (clap_audio_port_info_t) == 288, "clap_audio_port_info");
// Being pointer-free, this struct is the one assert whose size is not a multiple of 8.
KREVO_CLAP_STATIC_ASSERT (sizeof (clap_note_port_info_t) == 268, "clap_note_port_info");
KREVO_CLAP_STATIC_ASSERT (sizeof (clap_param_info_t) == 1320, "clap_param_info");
// This offset depends on the whole 256 + 1024 bytes of fixed name and module arrays before it.
KREVO_CLAP_STATIC_ASSERT (offsetof (clap_param_info_t, min_value) == 1296, "clap_param_info.min_value");
KREVO_CLAP_STATIC_ASSERT (sizeof (clap_window_t) == 16, "clap_window");
KREVO_CLAP_STATIC_ASSERT (sizeof (clap_gui_resize_hints_t) == 12, "clap_gui_resize_hints");
KREVO_CLAP_STATIC_ASSERT (sizeof (clap_plugin_gui_t) == 120, "clap_plugin_gui");
KREVO_CLAP_STATIC_ASSERT (sizeof (clap_host_gui_t) == 40, "clap_host_gui");
 #undef KREVO_CLAP_STATIC_ASSERT
#endif

#ifdef __cplusplus
}
#endif
