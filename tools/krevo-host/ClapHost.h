#pragma once

#include "plugin/ClapAbi.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace krevo::host
{
/** A .clap file opened through its `clap_entry`: init on open, deinit and unload on destruction. */
class PluginLibrary final
{
public:
    /** Opens and initialises the file; nullptr with `error` set when that fails. */
    [[nodiscard]] static std::unique_ptr<PluginLibrary> open (const std::string& path, std::string& error);
    ~PluginLibrary();

    PluginLibrary (const PluginLibrary&) = delete;
    PluginLibrary& operator= (const PluginLibrary&) = delete;

    [[nodiscard]] const clap_plugin_entry_t& entry() const noexcept { return *entryPoint; }
    [[nodiscard]] const clap_plugin_factory_t* factory() const noexcept { return pluginFactory; }
    [[nodiscard]] std::vector<const clap_plugin_descriptor_t*> descriptors() const;
    [[nodiscard]] const std::string& path() const noexcept { return filePath; }

private:
    PluginLibrary() = default;

    void* handle = nullptr;
    const clap_plugin_entry_t* entryPoint = nullptr;
    const clap_plugin_factory_t* pluginFactory = nullptr;
    std::string filePath;
};

struct ParamInfo
{
    clap_id id = CLAP_INVALID_ID;
    uint32_t flags = 0;
    std::string name, module;
    double minValue = 0.0, maxValue = 0.0, defaultValue = 0.0;
};

struct AudioPortInfo
{
    clap_id id = CLAP_INVALID_ID;
    std::string name, type;
    uint32_t flags = 0, channels = 0;
};

struct NotePortInfo
{
    clap_id id = CLAP_INVALID_ID;
    uint32_t supportedDialects = 0, preferredDialect = 0;
    std::string name;
};

/** An event the host sends at an absolute frame of a render. */
struct HostEvent
{
    enum class Kind { noteOn, noteOff, param, midi, transportJump };

    uint64_t frame = 0;
    Kind kind = Kind::noteOn;
    int key = 60, channel = 0;
    double velocity = 1.0;
    clap_id paramId = CLAP_INVALID_ID;
    double value = 0.0;                       // param value, or the new position in quarter notes for a jump
    uint8_t midi[3] {};

    [[nodiscard]] static HostEvent noteOn (uint64_t frame, int key, double velocity = 0.8, int channel = 0);
    [[nodiscard]] static HostEvent noteOff (uint64_t frame, int key, int channel = 0);
    [[nodiscard]] static HostEvent param (uint64_t frame, clap_id id, double value);
    [[nodiscard]] static HostEvent midiBytes (uint64_t frame, uint8_t status, uint8_t data1, uint8_t data2);
};

/** What the host's transport does during a render. */
struct TransportSettings
{
    bool present = true;                      // false: process gets no transport at all
    bool playing = true;
    double bpm = 120.0;
    double startQuarters = 0.0;
};

struct RenderSettings
{
    double sampleRate = 48000.0;
    uint32_t maxBlock = 512;
    std::vector<uint32_t> blockPattern;       // block sizes used in turn; empty: always maxBlock
    uint64_t frames = 0;
    TransportSettings transport;
    std::vector<HostEvent> events;            // any order; sent in frame order
    bool offline = true;                      // render extension: offline mode
    bool poisonOutputs = true;                // fill output buffers with NaN so unwritten samples show

    /** Called on the audio thread before block `index` and once after the last (with the block count), so a
        caller can watch what the plug-in does on that thread. The host itself allocates nothing in between. */
    std::function<void (uint64_t index)> beforeBlock, afterLastBlock;
};

/** A stereo render. */
struct RenderedAudio
{
    double sampleRate = 0.0;
    std::vector<float> left, right;

    [[nodiscard]] float peak() const noexcept;
    [[nodiscard]] float peak (uint64_t begin, uint64_t end) const noexcept;
    [[nodiscard]] bool allFinite() const noexcept;
};

/** An event the plug-in sent to the host (its own parameter changes). */
struct PluginEvent
{
    uint16_t type = 0;
    clap_id paramId = CLAP_INVALID_ID;
    double value = 0.0;
    bool fromFlush = false;                   // delivered through params.flush rather than process
};

/** One plug-in instance in our host. The thread that makes it is the host's main thread; renders run process on
    a separate audio thread while the main thread serves the plug-in's timers, descriptors and callbacks. Every
    call the plug-in makes into the host is checked against the thread the standard allows; breaches, and the
    plug-in's own complaints through the log, are collected in `problems`. */
class PluginInstance final
{
public:
    struct Options
    {
        bool offerThreadCheck = true;
        bool offerTimerSupport = true;
        bool offerPosixFdSupport = true;
        bool offerParams = true;
        bool offerLog = true;
        bool echoLog = false;                 // also print the plug-in's log lines to stderr
    };

    PluginInstance (PluginLibrary& library, const std::string& pluginId, Options options);
    PluginInstance (PluginLibrary& library, const std::string& pluginId = {}) : PluginInstance (library, pluginId, Options {}) {}
    ~PluginInstance();

    PluginInstance (const PluginInstance&) = delete;
    PluginInstance& operator= (const PluginInstance&) = delete;

    /** True when the plug-in was created and initialised; otherwise `error` says why. */
    [[nodiscard]] bool isValid() const noexcept { return plugin != nullptr; }
    [[nodiscard]] const std::string& error() const noexcept { return lastError; }
    [[nodiscard]] const clap_plugin_t* rawPlugin() const noexcept { return plugin; }
    [[nodiscard]] const clap_plugin_descriptor_t& descriptor() const noexcept { return *plugin->desc; }
    [[nodiscard]] const void* extension (const char* id) const noexcept;

    [[nodiscard]] std::vector<AudioPortInfo> audioPorts (bool input) const;
    [[nodiscard]] std::vector<NotePortInfo> notePorts (bool input) const;
    [[nodiscard]] std::vector<ParamInfo> params() const;
    [[nodiscard]] std::optional<double> paramValue (clap_id id) const;
    [[nodiscard]] std::optional<std::string> valueToText (clap_id id, double value, uint32_t capacity = 256) const;
    [[nodiscard]] uint32_t latency() const;
    [[nodiscard]] uint32_t tail() const;

    /** Saves the state; `bytesPerCall` limits each write the plug-in may make (a slow stream). */
    bool saveState (std::vector<uint8_t>& data, size_t bytesPerCall = SIZE_MAX);
    /** Loads a state; `bytesPerCall` limits each read. */
    bool loadState (const std::vector<uint8_t>& data, size_t bytesPerCall = SIZE_MAX);

    /** Sends parameter values through params.flush while the plug-in is inactive. */
    bool setParams (const std::vector<std::pair<clap_id, double>>& values);

    /** Activates, renders `settings.frames` frames on an audio thread and deactivates again. */
    bool render (const RenderSettings& settings, RenderedAudio& audio);

    /** Serves the plug-in's main-thread needs (descriptors, timers, callbacks, flushes) for a while. */
    void pumpMainThread (int milliseconds);

    [[nodiscard]] std::vector<PluginEvent> pluginEvents() const;
    void clearPluginEvents();
    [[nodiscard]] std::vector<std::string> problems() const;
    [[nodiscard]] std::vector<std::string> logLines() const;
    [[nodiscard]] size_t registeredFdCount() const;
    [[nodiscard]] size_t registeredTimerCount() const;

private:
    struct Timer
    {
        clap_id id;
        uint32_t periodMs;
        std::chrono::steady_clock::time_point due;
    };

    struct Fd
    {
        int fd;
        clap_posix_fd_flags_t flags;
    };

    static PluginInstance& from (const clap_host_t* host) noexcept;
    static const void* hostGetExtension (const clap_host_t*, const char*) noexcept;
    static void hostRequestRestart (const clap_host_t*) noexcept;
    static void hostRequestProcess (const clap_host_t*) noexcept;
    static void hostRequestCallback (const clap_host_t*) noexcept;
    static void hostLog (const clap_host_t*, clap_log_severity, const char*) noexcept;
    static bool hostIsMainThread (const clap_host_t*) noexcept;
    static bool hostIsAudioThread (const clap_host_t*) noexcept;
    static void hostParamsRescan (const clap_host_t*, clap_param_rescan_flags) noexcept;
    static void hostParamsClear (const clap_host_t*, clap_id, clap_param_clear_flags) noexcept;
    static void hostParamsRequestFlush (const clap_host_t*) noexcept;
    static bool hostRegisterTimer (const clap_host_t*, uint32_t, clap_id*) noexcept;
    static bool hostUnregisterTimer (const clap_host_t*, clap_id) noexcept;
    static bool hostRegisterFd (const clap_host_t*, int, clap_posix_fd_flags_t) noexcept;
    static bool hostModifyFd (const clap_host_t*, int, clap_posix_fd_flags_t) noexcept;
    static bool hostUnregisterFd (const clap_host_t*, int) noexcept;
    static void hostStateMarkDirty (const clap_host_t*) noexcept;
    static void hostLatencyChanged (const clap_host_t*) noexcept;
    static void hostTailChanged (const clap_host_t*) noexcept;
    static bool outputTryPush (const clap_output_events_t*, const clap_event_header_t*) noexcept;

    void requireMainThread (const char* what) noexcept;
    void addProblem (std::string text) noexcept;
    void serviceMainThread (int waitMs);
    void flushIfRequested();

    Options options;
    clap_host_t host {};
    clap_host_log_t logExtension {};
    clap_host_thread_check_t threadCheckExtension {};
    clap_host_params_t paramsExtension {};
    clap_host_timer_support_t timerExtension {};
    clap_host_posix_fd_support_t fdExtension {};
    clap_host_state_t stateExtension {};
    clap_host_latency_t latencyExtension {};
    clap_host_tail_t tailExtension {};
    clap_output_events_t outputEvents {};

    const clap_plugin_t* plugin = nullptr;
    std::string lastError;
    const std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<std::thread::id> audioThread {};
    std::atomic<bool> callbackRequested { false }, flushRequested { false }, active { false };
    std::atomic<bool> deliveringFlush { false };

    std::vector<Timer> timers;                // main thread
    std::vector<Fd> fds;                      // main thread
    clap_id nextTimerId = 1;

    mutable std::mutex recordLock;            // guards the records below: the plug-in may call from any thread
    std::vector<PluginEvent> events;
    std::vector<std::string> problemList;
    std::vector<std::string> logList;
};

/** Writes stereo audio as a WAV file: 24-bit PCM, or 32-bit float. False when the file cannot be written. */
bool writeWav (const std::string& path, const RenderedAudio& audio, bool asFloat);
} // namespace krevo::host
