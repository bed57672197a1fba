#include "plugin/ClapPlugin.h"
#include "plugin/ClapPluginGui.h"
#include "plugin/ClapHostExtension.h"

#include "plugin/ClapExtensions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace krevo::clap
{
ClapPlugin::ClapPlugin (const clap_host_t& hostToUse, const clap_plugin_descriptor_t& descriptor)
    : host (hostToUse)
{
    initialiseHandle (clapPlugin, *this, descriptor);
}

ClapPlugin::~ClapPlugin()
{
    // Nothing is asked of a host that is destroying us.
    destroying = true;

    // The editor, when it exists, goes first; then our registrations with the host; then the processor; the
    // framework shuts down last, and only when this was its last instance.
    gui.reset();

    if (messageLoop != nullptr)
        messageLoop->detach();

    if (processor != nullptr)
    {
        if (active)
            processor->releaseResources();

        processor->removeListener (this);
        processor->setPlayHead (nullptr);
        chokeExtension = nullptr;
        processor.reset();
    }

    messageLoop.reset();
    juceInitialiser.reset();
}

ClapPlugin* ClapPlugin::from (const clap_plugin_t* plugin) noexcept
{
    if (plugin == nullptr || plugin->plugin_data == nullptr)
        return nullptr;

    auto* self = static_cast<ClapPlugin*> (plugin->plugin_data);
    return self->handle() == plugin ? self : nullptr;
}

//== Lifecycle ======================================================================================================
bool ClapPlugin::init()
{
    if (processor != nullptr)
        return true;

    hostLog = hostExtension<clap_host_log_t> (host, CLAP_EXT_LOG);
    if (hostLog != nullptr && hostLog->log == nullptr)
        hostLog = nullptr;

    hostThreadCheck = hostExtension<clap_host_thread_check_t> (host, CLAP_EXT_THREAD_CHECK);
    if (hostThreadCheck != nullptr && (hostThreadCheck->is_main_thread == nullptr || hostThreadCheck->is_audio_thread == nullptr))
        hostThreadCheck = nullptr;

    hostParams = hostExtension<clap_host_params_t> (host, CLAP_EXT_PARAMS);
    if (hostParams != nullptr && (hostParams->rescan == nullptr || hostParams->request_flush == nullptr))
        hostParams = nullptr;

    hostLatency = hostExtension<clap_host_latency_t> (host, CLAP_EXT_LATENCY);
    if (hostLatency != nullptr && hostLatency->changed == nullptr)
        hostLatency = nullptr;

    hostState = hostExtension<clap_host_state_t> (host, CLAP_EXT_STATE);
    if (hostState != nullptr && hostState->mark_dirty == nullptr)
        hostState = nullptr;

    hostGui = hostExtension<clap_host_gui_t> (host, CLAP_EXT_GUI);
    if (hostGui != nullptr && hostGui->request_resize == nullptr)
        hostGui = nullptr;

    checkThread (true, "init");

    // The framework is initialised per instance on the host's main thread; the count lives in the framework.
    juceInitialiser.emplace();

    {
        // What the new processor asks for waits for the host's next call.
        const HostCall call (*this, HostCall::Mode::init);

        processor.reset (createPluginFilter());
        if (processor == nullptr)
        {
            juceInitialiser.reset();
            return false;
        }

        processor->setRateAndBufferSizeDetails (sampleRate, 512);
        processor->setPlayHead (this);
        chokeExtension = dynamic_cast<NoteChokeExtension*> (processor.get());
        buildParamTable();
        processor->addListener (this);
    }

    // Attached at the host's first main-thread call after this one: a strict host looks up our timer and
    // descriptor support only once init has returned, and refuses registrations before.
    messageLoop = std::make_unique<ClapMessageLoop> (host);

    if (mainThreadRequests.load() != 0 && host.request_callback != nullptr)
        host.request_callback (&host);

    return true;
}

bool ClapPlugin::activate (double newSampleRate, uint32_t minFrames, uint32_t maxFrames)
{
    checkThread (true, "activate");

    if (processor == nullptr || active || ! std::isfinite (newSampleRate) || newSampleRate < 1000.0
        || newSampleRate > 1.0e6 || maxFrames == 0 || minFrames > maxFrames)
        return false;

    sampleRate = newSampleRate;
    maxChunk = std::min (maxFrames, maximumBlockSamples);   // longer host blocks are rendered in pieces

    const auto channels = std::max ({ processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels(), 1 });
    scratch.setSize (channels, static_cast<int> (maxChunk), false, true, false);
    midi.prepare();

    processor->setRateAndBufferSizeDetails (sampleRate, static_cast<int> (maxChunk));
    processor->prepareToPlay (sampleRate, static_cast<int> (maxChunk));

    // Activation is the one time a new latency may be reported.
    if (const auto latency = latencySamples(); latency != reportedLatency.exchange (latency) && hostLatency != nullptr)
        hostLatency->changed (&host);

    active = true;
    return true;
}

void ClapPlugin::deactivate()
{
    checkThread (true, "deactivate");

    if (processor == nullptr || ! active)
        return;

    processor->releaseResources();
    active = false;
    processing = false;
}

bool ClapPlugin::startProcessing() noexcept
{
    checkThread (false, "start_processing");

    if (! active)
        return false;

    processing = true;
    return true;
}

void ClapPlugin::stopProcessing() noexcept
{
    checkThread (false, "stop_processing");
    processing = false;
}

void ClapPlugin::reset() noexcept
{
    if (processor != nullptr && active)
    {
        const juce::ScopedLock lock (processor->getCallbackLock());
        processor->reset();
    }
}

void ClapPlugin::onMainThread()
{
    checkThread (true, "on_main_thread");

    attachMessageLoop();

    if (messageLoop != nullptr)
        messageLoop->onMainThread();

    // Called directly too, not only through the trampoline's HostCall: this is the callback asked for.
    if (hostCallDepth <= 1)
        answerRequests();
}

const void* ClapPlugin::extension (const char* id) const noexcept
{
    if (processor == nullptr || (id != nullptr && std::strcmp (id, CLAP_EXT_GUI) == 0 && ! processor->hasEditor()))
        return nullptr;

    return findExtension (id);
}

//== audio-ports ====================================================================================================
uint32_t ClapPlugin::audioPortCount (bool isInput) const noexcept
{
    return processor != nullptr ? static_cast<uint32_t> (processor->getBusCount (isInput)) : 0u;
}

bool ClapPlugin::audioPortInfo (uint32_t index, bool isInput, clap_audio_port_info_t& info) const noexcept
{
    if (index >= audioPortCount (isInput))
        return false;

    const auto* bus = processor->getBus (isInput, static_cast<int> (index));
    if (bus == nullptr)
        return false;

    const auto channels = bus->getLastEnabledLayout().size() > 0 ? bus->getLastEnabledLayout().size()
                                                                  : bus->getDefaultLayout().size();
    info = {};
    info.id = index;
    bus->getName().copyToUTF8 (info.name, sizeof (info.name));
    info.flags = index == 0 ? static_cast<uint32_t> (CLAP_AUDIO_PORT_IS_MAIN) : 0u;
    info.channel_count = static_cast<uint32_t> (channels);
    info.port_type = channels == 2 ? CLAP_PORT_STEREO : (channels == 1 ? CLAP_PORT_MONO : nullptr);
    info.in_place_pair = CLAP_INVALID_ID;
    return true;
}

bool ClapPlugin::setAudioPortActive (bool isInput, uint32_t index, bool isActive, uint32_t sampleSize) noexcept
{
    checkThread (true, "audio_ports_activation.set_active");

    if (active || index >= audioPortCount (isInput) || (isActive && sampleSize != 0 && sampleSize != 32))
        return false;

    // Nothing to optimise: one output, always rendered, so the sequencer keeps time either way.
    return true;
}

//== note-ports =====================================================================================================
uint32_t ClapPlugin::notePortCount (bool isInput) const noexcept
{
    if (processor == nullptr)
        return 0;

    return (isInput ? processor->acceptsMidi() : processor->producesMidi()) ? 1u : 0u;
}

bool ClapPlugin::notePortInfo (uint32_t index, bool isInput, clap_note_port_info_t& info) const noexcept
{
    if (index >= notePortCount (isInput))
        return false;

    info = {};
    info.id = 0;
    info.supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
    info.preferred_dialect = CLAP_NOTE_DIALECT_MIDI;
    std::strncpy (info.name, isInput ? "MIDI In" : "MIDI Out", sizeof (info.name) - 1);
    return true;
}

//== render, latency, tail ==========================================================================================
bool ClapPlugin::setRenderMode (clap_plugin_render_mode mode) noexcept
{
    if (processor == nullptr || (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE))
        return false;

    processor->setNonRealtime (mode == CLAP_RENDER_OFFLINE);
    return true;
}

uint32_t ClapPlugin::latencySamples() const noexcept
{
    return processor != nullptr ? static_cast<uint32_t> (std::max (0, processor->getLatencySamples())) : 0u;
}

uint32_t ClapPlugin::tailSamples() const noexcept
{
    if (processor == nullptr)
        return 0;

    const auto seconds = processor->getTailLengthSeconds();

    if (std::isinf (seconds) && seconds > 0.0)
        return UINT32_MAX;

    if (! std::isfinite (seconds) || seconds <= 0.0)
        return 0;

    return static_cast<uint32_t> (std::min (seconds * sampleRate, static_cast<double> (UINT32_MAX - 1)));
}

//== timer-support, posix-fd-support ================================================================================
void ClapPlugin::onTimer (clap_id timerId)
{
    checkThread (true, "on_timer");

    if (messageLoop != nullptr)
        messageLoop->onTimer (timerId);
}

void ClapPlugin::onFd (int fd, clap_posix_fd_flags_t flags)
{
    checkThread (true, "on_fd");

    if (messageLoop != nullptr)
        messageLoop->onFd (fd, flags);
}

//== context-menu ===================================================================================================
bool ClapPlugin::populateContextMenu (const clap_context_menu_target_t& target, const clap_context_menu_builder_t&) noexcept
{
    // The plug-in adds no items of its own; a parameter target must still be one of ours.
    return target.kind == CLAP_CONTEXT_MENU_TARGET_KIND_GLOBAL
        || (target.kind == CLAP_CONTEXT_MENU_TARGET_KIND_PARAM && findParam (target.id) != nullptr);
}

bool ClapPlugin::performContextMenu (const clap_context_menu_target_t&, clap_id) noexcept
{
    return false;
}

//== Host services ==================================================================================================
ClapPlugin::HostCall::HostCall (ClapPlugin& ownerToUse, Mode modeToUse) : owner (ownerToUse), mode (modeToUse)
{
    if (! owner.onMainThreadNow())
        return;

    if (mode != Mode::init)
        owner.attachMessageLoop();

    ++owner.hostCallDepth;
    counted = true;
}

ClapPlugin::HostCall::~HostCall()
{
    if (! counted)
        return;

    // Whatever the call made the window system read ahead is handled before the host gets its thread back: the
    // descriptor it watches shows none of it. Still counted meanwhile, so what the events ask waits for the
    // answer below, and a call the host makes back into us is not the outermost.
    if (owner.hostCallDepth == 1 && mode != Mode::init && ! owner.answering && owner.messageLoop != nullptr)
        owner.messageLoop->serveQueuedWindowEvents();

    // Only the outermost call answers: a call the host makes back into us from inside one of its own callbacks
    // (a rescan reading the values) must not ask it anything in the middle of that.
    if (--owner.hostCallDepth == 0 && mode == Mode::answer)
        owner.answerRequests();
}

void ClapPlugin::attachMessageLoop()
{
    if (messageLoopAttached || messageLoop == nullptr || destroying)
        return;

    messageLoopAttached = true;
    messageLoop->attach();
}

bool ClapPlugin::onMainThreadNow() const noexcept
{
    if (processThread.load() == std::this_thread::get_id())
        return false;

    return hostThreadCheck != nullptr ? hostThreadCheck->is_main_thread (&host)
                                      : juce::MessageManager::existsAndIsCurrentThread();
}

void ClapPlugin::requestMainThread (uint32_t flag) noexcept
{
    mainThreadRequests.fetch_or (flag);

    // On the main thread the host is asked now, or as the call of its that we are inside returns; several
    // requests within one call become one.
    if (onMainThreadNow())
    {
        if (hostCallDepth == 0 && ! answering)
            answerRequests();

        return;
    }

    if (host.request_callback != nullptr)
        host.request_callback (&host);
}

void ClapPlugin::answerRequests() noexcept
{
    // A host state load is the host's own doing: nothing is asked inside it, what is pending waits.
    if (destroying || answering || processor == nullptr || isLoadingState() || ! onMainThreadNow())
        return;

    // The host may call back into us from inside what it is asked here; what the plug-in asks meanwhile waits for
    // the next call, so the host is never asked again from inside its own callback.
    const juce::ScopedValueSetter<bool> answeringNow (answering, true);
    const auto requests = mainThreadRequests.exchange (0);

    if (hostParams != nullptr && (requests & (rescanValues | rescanInfo)) != 0)
        hostParams->rescan (&host, (requests & rescanInfo) != 0
                                       ? (CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT | CLAP_PARAM_RESCAN_INFO)
                                       : CLAP_PARAM_RESCAN_VALUES);

    // An inactive plug-in reports its new latency at its next activation instead.
    if ((requests & restartForLatency) != 0 && active && latencySamples() != reportedLatency.load()
        && host.request_restart != nullptr)
        host.request_restart (&host);

    if (hostState != nullptr && (requests & markDirty) != 0)
        hostState->mark_dirty (&host);

    if (mainThreadRequests.load() != 0 && host.request_callback != nullptr)
        host.request_callback (&host);
}

void ClapPlugin::checkThread (bool wantMain, const char* what) const noexcept
{
    if (hostThreadCheck == nullptr)
        return;

    const auto right = wantMain ? hostThreadCheck->is_main_thread (&host) : hostThreadCheck->is_audio_thread (&host);

    // Reported a limited number of times, so a host that always calls from the wrong thread cannot flood its log.
    if (! right && reportedThreadProblems.fetch_add (1) < maximumThreadReports)
    {
        // A fixed buffer: this may run on the audio thread.
        char message[160] {};
        std::snprintf (message, sizeof (message), "%s called from the wrong thread (wants the %s thread)", what,
                       wantMain ? "main" : "audio");
        logToHost (CLAP_LOG_HOST_MISBEHAVING, message);
    }
}

void ClapPlugin::logToHost (clap_log_severity severity, const char* message) const noexcept
{
    if (hostLog != nullptr)
        hostLog->log (&host, severity, message);
}
} // namespace krevo::clap
