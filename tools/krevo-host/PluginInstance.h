#pragma once

#include "tools/krevo-host/HostTypes.h"
#include "tools/krevo-host/PluginLibrary.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace krevo::host
{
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
        bool offerState = true;
        bool echoLog = false;                 // also print the plug-in's log lines to stderr
        /** False: request_callback does nothing, as in hosts that never call on_main_thread; the plug-in must
            then be served by the main-thread calls the host makes anyway. */
        bool answerCallbackRequests = true;
        /** Records as problems what a strict host stops at: a timer or descriptor registered inside init (such a
            host looks up the plug-in's timer and descriptor support only once init has returned) or without the
            plug-in offering that support, and a params.rescan or state.mark_dirty inside state.load. */
        bool strict = false;
    };

    PluginInstance (PluginLibrary& library, const std::string& pluginId, Options options);
    PluginInstance (PluginLibrary& library, const std::string& pluginId = {}) : PluginInstance (library, pluginId, Options {}) {}
    ~PluginInstance();

    PluginInstance (const PluginInstance&) = delete;
    PluginInstance& operator= (const PluginInstance&) = delete;

    /** True when the plug-in was created and initialised; otherwise `error` says why. */
    [[nodiscard]] bool isValid() const noexcept { return plugin != nullptr; }
    [[nodiscard]] const std::string& error() const noexcept { return lastError; }
    [[nodiscard]] const clap_plugin_descriptor_t& descriptor() const noexcept { return *plugin->desc; }
    [[nodiscard]] const void* extension (const char* id) const noexcept;
    [[nodiscard]] const clap_plugin_t* handle() const noexcept { return plugin; }

    [[nodiscard]] std::vector<AudioPortInfo> audioPorts (bool input) const;
    [[nodiscard]] std::vector<NotePortInfo> notePorts (bool input) const;
    [[nodiscard]] std::vector<ParamInfo> params() const;
    [[nodiscard]] std::optional<double> paramValue (clap_id id) const;
    [[nodiscard]] std::optional<std::string> valueToText (clap_id id, double value, uint32_t capacity = 256) const;
    /** The value the plug-in reads from a typed text, or nothing when it answers that it cannot read it. */
    [[nodiscard]] std::optional<double> textToValue (clap_id id, const std::string& text) const;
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

    /** Renders as above, handing the audio to `sink` on this thread while the render runs, so a render of any
        length needs the same memory. False when the sink refuses a block (the render stops there). */
    bool render (const RenderSettings& settings, const AudioSink& sink);

    /** Serves the plug-in's main-thread needs (descriptors, timers, callbacks, flushes) for a while. */
    void pumpMainThread (int milliseconds);

    /** Answers the plug-in's gui.request_resize (main thread); without a handler every request is refused. */
    void setResizeHandler (std::function<bool (uint32_t width, uint32_t height)> handler) { resizeHandler = std::move (handler); }

    [[nodiscard]] std::vector<PluginEvent> pluginEvents() const;
    void clearPluginEvents();
    /** How often the plug-in asked for params.flush and for params.rescan since the instance was made. */
    [[nodiscard]] int flushRequestCount() const noexcept { return flushRequests.load(); }
    [[nodiscard]] int rescanCount() const noexcept { return rescans.load(); }
    /** The flags of every params.rescan, in order. */
    [[nodiscard]] std::vector<clap_param_rescan_flags> rescanFlags() const;
    /** How often the plug-in called state.mark_dirty, host.request_restart and latency.changed. */
    [[nodiscard]] int markDirtyCount() const noexcept { return markDirtyCalls.load(); }
    [[nodiscard]] int restartRequestCount() const noexcept { return restartRequests.load(); }
    [[nodiscard]] int latencyChangedCount() const noexcept { return latencyChangedCalls.load(); }
    [[nodiscard]] std::vector<std::string> problems() const;
    [[nodiscard]] size_t registeredFdCount() const;
    [[nodiscard]] size_t registeredTimerCount() const noexcept { return timers.size(); }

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
    static void hostGuiResizeHintsChanged (const clap_host_t*) noexcept;
    static bool hostGuiRequestResize (const clap_host_t*, uint32_t, uint32_t) noexcept;
    static bool hostGuiRequestShowOrHide (const clap_host_t*) noexcept;
    static void hostGuiClosed (const clap_host_t*, bool) noexcept;
    static bool outputTryPush (const clap_output_events_t*, const clap_event_header_t*) noexcept;

    void requireMainThread (const char* what) noexcept;
    /** Strict hosts only: a registration with `support` the plug-in did not offer after init is a problem. */
    void checkRegistration (const char* what, const void* support, const char* extension) noexcept;
    void addProblem (std::string text) noexcept;
    void serviceMainThread (int waitMs);
    void flushIfRequested();
    /** params.flush with the host noting that what the plug-in sends meanwhile comes from a flush. */
    void flushParams (const clap_plugin_params_t& params, const clap_input_events_t& in);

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
    clap_host_gui_t guiExtension {};
    std::function<bool (uint32_t, uint32_t)> resizeHandler;   // main thread
    clap_output_events_t outputEvents {};

    const clap_plugin_t* plugin = nullptr;
    std::string lastError;
    const std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<std::thread::id> audioThread {};
    std::atomic<bool> callbackRequested { false }, flushRequested { false }, active { false };
    std::atomic<bool> deliveringFlush { false };
    bool activating = false; // main thread: inside plugin->activate
    bool initialising = false, loadingState = false; // main thread: inside plugin->init, state->load
    // main thread: the plug-in's support as a strict host sees it, looked up once init has returned
    const void* fdSupportAfterInit = nullptr;
    const void* timerSupportAfterInit = nullptr;
    std::atomic<int> flushRequests { 0 }, rescans { 0 };
    std::atomic<int> markDirtyCalls { 0 }, restartRequests { 0 }, latencyChangedCalls { 0 };

    std::vector<Timer> timers;                // main thread
    std::vector<Fd> fds;                      // main thread
    clap_id nextTimerId = 1;

    mutable std::mutex recordLock;            // guards the records below: the plug-in may call from any thread
    std::vector<PluginEvent> events;
    std::vector<clap_param_rescan_flags> rescanFlagList;
    std::vector<std::string> problemList;
};
} // namespace krevo::host
