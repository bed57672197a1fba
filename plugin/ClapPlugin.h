#pragma once

#include "plugin/BlockLimit.h"
#include "plugin/ChunkMidiBuffer.h"
#include "plugin/ClapAbi.h"
#include "plugin/ClapMessageLoop.h"
#include "plugin/NoteChokeExtension.h"
#include "plugin/ParamEventQueue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace krevo::clap
{
/** Exposes one juce::AudioProcessor, made by `createPluginFilter`, as a CLAP plug-in instance. Every host call
    arrives through the C trampolines (ClapExtensions.cpp), which find this object, check pointers and stop
    exceptions; the methods here check the values (ids, ranges, states) and forward to the processor.
    Threads follow the standard: "main thread" is the host's main thread, "audio thread" the one it calls
    process on. */
class ClapPlugin final : private juce::AudioProcessorListener,
                         private juce::AudioPlayHead
{
public:
    ClapPlugin (const clap_host_t& host, const clap_plugin_descriptor_t& descriptor);
    ~ClapPlugin() override;

    /** The object behind a plug-in handle, or nullptr for a handle that is not one of ours. */
    [[nodiscard]] static ClapPlugin* from (const clap_plugin_t* plugin) noexcept;
    [[nodiscard]] const clap_plugin_t* handle() const noexcept { return &clapPlugin; }

    // Lifecycle ---------------------------------------------------------------------------------------------------
    bool init();                                                        // main thread
    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);   // main thread
    void deactivate();                                                  // main thread
    bool startProcessing() noexcept;                                    // audio thread
    void stopProcessing() noexcept;                                     // audio thread
    void reset() noexcept;                                              // audio thread
    clap_process_status process (const clap_process_t& process) noexcept;   // audio thread
    void onMainThread();                                                // main thread
    [[nodiscard]] const void* extension (const char* id) const noexcept;

    // audio-ports, audio-ports-activation -------------------------------------------------------------------------
    [[nodiscard]] uint32_t audioPortCount (bool isInput) const noexcept;
    bool audioPortInfo (uint32_t index, bool isInput, clap_audio_port_info_t& info) const noexcept;
    bool setAudioPortActive (bool isInput, uint32_t index, bool isActive, uint32_t sampleSize) noexcept;

    // note-ports --------------------------------------------------------------------------------------------------
    [[nodiscard]] uint32_t notePortCount (bool isInput) const noexcept;
    bool notePortInfo (uint32_t index, bool isInput, clap_note_port_info_t& info) const noexcept;

    // params (ClapPluginParams.cpp) -------------------------------------------------------------------------------
    [[nodiscard]] uint32_t paramCount() const noexcept;
    bool paramInfo (uint32_t index, clap_param_info_t& info) const noexcept;
    bool paramValue (clap_id id, double& value) const noexcept;
    bool paramValueToText (clap_id id, double value, char* text, uint32_t capacity) const;
    bool paramTextToValue (clap_id id, const char* text, double& value) const;
    void paramsFlush (const clap_input_events_t* in, const clap_output_events_t* out);   // active ? audio : main thread

    /** The host-facing id of a parameter: the framework's 32-bit string hash of its identifier (index as text
        for parameters without one), as the framework's CLAP wrappers derive it. Hosts saved automation against
        these ids, so the derivation must never change. */
    [[nodiscard]] static clap_id paramIdFor (const juce::AudioProcessorParameter& parameter) noexcept;

    // state (ClapPluginState.cpp) ---------------------------------------------------------------------------------
    bool saveState (const clap_ostream_t& stream);
    bool loadState (const clap_istream_t& stream);

    /** Largest state a host may hand us; anything longer is refused rather than buffered. */
    static constexpr int64_t maximumStateBytes = 64 * 1024 * 1024;

    // render, latency, tail ---------------------------------------------------------------------------------------
    bool setRenderMode (clap_plugin_render_mode mode) noexcept;
    [[nodiscard]] uint32_t latencySamples() const noexcept;
    [[nodiscard]] uint32_t tailSamples() const noexcept;

    // timer-support, posix-fd-support -----------------------------------------------------------------------------
    void onTimer (clap_id timerId);
    void onFd (int fd, clap_posix_fd_flags_t flags);

    // context-menu ------------------------------------------------------------------------------------------------
    bool populateContextMenu (const clap_context_menu_target_t& target, const clap_context_menu_builder_t& builder) noexcept;
    bool performContextMenu (const clap_context_menu_target_t& target, clap_id actionId) noexcept;

    // gui (ClapPluginGui.cpp) -----------------------------------------------------------------------------------
    // One embedded editor at a time, on the main thread only. Sizes at this boundary are physical pixels.
    [[nodiscard]] bool guiIsApiSupported (const char* api, bool isFloating) const noexcept;
    bool guiGetPreferredApi (const char*& api, bool& isFloating) const noexcept;
    bool guiCreate (const char* api, bool isFloating);
    void guiDestroy();
    bool guiSetScale (double scale);
    bool guiGetSize (uint32_t& width, uint32_t& height);
    [[nodiscard]] bool guiCanResize();
    bool guiGetResizeHints (clap_gui_resize_hints_t& hints);
    bool guiAdjustSize (uint32_t& width, uint32_t& height);
    bool guiSetSize (uint32_t width, uint32_t height);
    bool guiSetParent (const clap_window_t& window);
    bool guiSetTransient (const clap_window_t& window);
    void guiSuggestTitle (const char* title);
    bool guiShow();
    bool guiHide();

    [[nodiscard]] juce::AudioProcessor* getProcessor() const noexcept { return processor.get(); }

    /** Brackets one call the host makes on its main thread (the C trampolines make one around each such call).
        The first call after init attaches the message loop; what the plug-in asks of the host during the outermost
        call is asked as that call returns, so a host that never calls on_main_thread still hears of it. A call
        from any other thread is not counted. */
    class HostCall final
    {
    public:
        enum class Mode
        {
            answer,         // attaches the message loop, asks the host what is pending on return
            keepRequests,   // attaches, leaves what is pending for a later call (state calls)
            init,           // neither: clap_plugin.init, where a strict host has not looked at our extensions yet
        };

        HostCall (ClapPlugin& owner, Mode mode);
        ~HostCall();

        HostCall (const HostCall&) = delete;
        HostCall& operator= (const HostCall&) = delete;

    private:
        ClapPlugin& owner;
        const Mode mode;
        bool counted = false;
    };

private:
    struct ParamEntry
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        clap_id id = CLAP_INVALID_ID;
    };

    struct Transport
    {
        bool present = false;
        clap_event_transport_t event {};
    };

    // juce::AudioProcessorListener: the processor's own parameter changes travel to the host.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;

    // juce::AudioPlayHead: the host transport as the processor sees it during processBlock.
    juce::Optional<PositionInfo> getPosition() const override;

    void buildParamTable();
    [[nodiscard]] const ParamEntry* findParam (clap_id id) const noexcept;
    void queueFromProcessor (int index, uint16_t type, double value) noexcept;
    void applyParamEvent (const clap_event_header_t& header) noexcept;
    void applyNoteOrMidiEvent (const clap_event_header_t& header, int sampleOffset) noexcept;
    /** A three-byte channel message; `channel` counts from 1. */
    void addChannelMessage (int status, int channel, int data1, int data2, int sampleOffset) noexcept;
    /** A choke the processor ends itself, at the start of the chunk about to render; false when it cannot. */
    bool applyChoke (const clap_event_header_t& header) noexcept;
    void renderChunk (const clap_process_t& process, uint32_t start, uint32_t length) noexcept;
    void deliverQueuedEvents (const clap_output_events_t* out) noexcept;
    /** Asks the host for `flag`'s service: at once on the main thread (as the host's current call returns, when
        inside one), otherwise through request_callback and the next main-thread call the host makes. */
    void requestMainThread (uint32_t flag) noexcept;
    /** Main thread: asks the host what is pending. Never during a host state load, nor while being destroyed. */
    void answerRequests() noexcept;
    /** True on the host's main thread outside process. */
    [[nodiscard]] bool onMainThreadNow() const noexcept;
    void attachMessageLoop();
    void checkThread (bool wantMain, const char* what) const noexcept;
    void logToHost (clap_log_severity severity, const char* message) const noexcept;
    /** Main-thread gui calls only: false, and a line in the host's log, for a call from any other thread. */
    [[nodiscard]] bool onGuiThread (const char* what) const noexcept;

    enum MainThreadRequest : uint32_t
    {
        rescanValues = 1u << 0,
        rescanInfo = 1u << 1,
        restartForLatency = 1u << 2,
        markDirty = 1u << 3,
    };

    /** True on the thread that is applying a host state load right now. */
    [[nodiscard]] bool isLoadingState() const noexcept { return stateLoadThread.load() == std::this_thread::get_id(); }

    const clap_host_t& host;
    clap_plugin_t clapPlugin {};

    // Host extensions, looked up in init.
    const clap_host_log_t* hostLog = nullptr;
    const clap_host_thread_check_t* hostThreadCheck = nullptr;
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_latency_t* hostLatency = nullptr;
    const clap_host_state_t* hostState = nullptr;
    const clap_host_gui_t* hostGui = nullptr;

    // Destroyed last (declared first): the framework stays initialised until the processor is gone.
    std::optional<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
    std::unique_ptr<ClapMessageLoop> messageLoop;
    std::unique_ptr<juce::AudioProcessor> processor;
    NoteChokeExtension* chokeExtension = nullptr; // the processor, when it ends chokes itself

    class Gui;
    std::unique_ptr<Gui> gui;                           // main thread; deleted before the processor

    std::vector<ParamEntry> params;                     // processor order; built in init, read-only afterwards
    std::vector<ParamEntry> paramsById;                 // sorted by id for the audio thread's lookups
    ParamEventQueue outgoing;
    std::atomic<uint32_t> mainThreadRequests { 0 };
    int hostCallDepth = 0;                              // main thread: calls of the host's we are inside
    bool messageLoopAttached = false;                   // main thread
    bool destroying = false;                            // main thread
    bool answering = false;                             // main thread: inside answerRequests

    // Audio-thread state, sized in activate.
    juce::AudioBuffer<float> scratch;
    ChunkMidiBuffer midi;
    Transport transport;                                // audio thread
    uint32_t transportOrigin = 0;                       // audio thread: sample at which `transport` holds
    uint32_t transportOffsetSamples = 0;                // audio thread: chunk start, relative to that sample
    double sampleRate = 44100.0;
    uint32_t maxChunk = 0;
    std::atomic<bool> active { false };                 // written on the main thread, read by process and flush
    std::atomic<bool> processing { false };
    // The thread inside process right now: a host that runs process on its main thread is still not asked from it.
    std::atomic<std::thread::id> processThread {};
    // The thread applying a host value right now, so the processor's echo of it is not sent back. Not a
    // thread_local: in a dlopen'd module its first use on a thread allocates, and that thread is the audio thread.
    std::atomic<std::thread::id> hostValueThread {};
    // The thread loading a host state right now: the processor's reports on it are neither events nor requests.
    // The host that asked for the load reads the values afterwards; a rescan from inside the load would be taken
    // by some hosts as an edit of every parameter it has not read yet.
    std::atomic<std::thread::id> stateLoadThread {};
    // The latency the host was last told of, at an activation; it may change only there.
    std::atomic<uint32_t> reportedLatency { 0 };
    mutable std::atomic<int> reportedThreadProblems { 0 };
    static constexpr int maximumThreadReports = 16;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClapPlugin)
};
} // namespace krevo::clap
