/*
 * Turns the CLAP plug-in ABI's C function tables into calls on a ClapPlugin object. Each
 * trampoline gets the object back from the handle, checks the host's pointer arguments, and
 * forwards the call. withPlugin catches every exception and returns a fixed failure value instead.
 * Calls the standard makes on the main thread go through onMainThread, so a ClapPlugin::HostCall
 * brackets them; init, destroy, start/stop processing, reset, process and get_extension are not
 * bracketed. initialiseHandle fills the plug-in level table, and findExtension maps an extension
 * id to one of the static tables built here.
 */
#include "plugin/ClapExtensions.h"

#include "plugin/ClapPlugin.h"

#include <cstring>

namespace krevo::clap
{
namespace
{
// One helper finds the object and stops every exception at the boundary: nothing unwinds into the host.
template <typename R, typename Fn>
R withPlugin (const clap_plugin_t* p, R onFailure, Fn&& call) noexcept
{
    // from yields nullptr for a null handle, null plugin_data, or a handle that is not the
    // object's own, so a stale or foreign handle never reaches call.
    auto* self = ClapPlugin::from (p);

    try
    {
        // onFailure is both the answer for an unresolved handle and for a thrown exception, e.g.
        // false, 0u, nullptr or CLAP_PROCESS_ERROR depending on the trampoline.
        return self != nullptr ? call (*self) : onFailure;
    }
    catch (...)
    {
        return onFailure;
    }
}

// Adapts a void call to withPlugin by returning true from the lambda; both that true and the false
// on failure are thrown away.
template <typename Fn>
void withPluginVoid (const clap_plugin_t* p, Fn&& call) noexcept
{
    withPlugin (p, false, [&] (ClapPlugin& self) { call (self); return true; });
}

using Mode = ClapPlugin::HostCall::Mode;

// A call the standard makes on the host's main thread: bracketed, so the first one after init attaches the
// message loop and what the plug-in asks of the host during the call is asked as it returns.
template <typename R, typename Fn>
R onMainThread (const clap_plugin_t* p, R onFailure, Fn&& call, Mode mode = Mode::answer) noexcept
{
    // The HostCall is built inside withPlugin's try block. It is destroyed as call returns or
    // unwinds, so the host's thread is handed back only after its destructor has run, and any
    // exception from either still ends in withPlugin's catch.
    return withPlugin (p, onFailure, [&] (ClapPlugin& self)
    {
        // Mode::answer by default answers pending requests when the outermost call ends; the state
        // trampolines pass keepRequests instead.
        const ClapPlugin::HostCall hostCall (self, mode);
        return call (self);
    });
}

template <typename Fn>
void onMainThreadVoid (const clap_plugin_t* p, Fn&& call) noexcept
{
    onMainThread (p, false, [&] (ClapPlugin& self) { call (self); return true; });
}

extern "C" {

//== clap_plugin ====================================================================================================
static bool pluginInit (const clap_plugin_t* p)
{ return withPlugin (p, false, [] (ClapPlugin& self) { return self.init(); }); }

// Not bracketed by a HostCall: its destructor would touch the object after delete. The handle is a
// member of the object, so it is invalid once this returns.
static void pluginDestroy (const clap_plugin_t* p)
{ withPluginVoid (p, [] (ClapPlugin& self) { delete &self; }); }

static bool pluginActivate (const clap_plugin_t* p, double rate, uint32_t minFrames, uint32_t maxFrames)
{ return onMainThread (p, false, [&] (ClapPlugin& self) { return self.activate (rate, minFrames, maxFrames); }); }

static void pluginDeactivate (const clap_plugin_t* p)
{ onMainThreadVoid (p, [] (ClapPlugin& self) { self.deactivate(); }); }

static bool pluginStartProcessing (const clap_plugin_t* p)
{ return withPlugin (p, false, [] (ClapPlugin& self) { return self.startProcessing(); }); }

static void pluginStopProcessing (const clap_plugin_t* p)
{ withPluginVoid (p, [] (ClapPlugin& self) { self.stopProcessing(); }); }

static void pluginReset (const clap_plugin_t* p)
{ withPluginVoid (p, [] (ClapPlugin& self) { self.reset(); }); }

// process runs on the audio thread, so it takes no HostCall; a null process struct is reported as
// CLAP_PROCESS_ERROR without calling in.
static clap_process_status pluginProcess (const clap_plugin_t* p, const clap_process_t* process)
{
    return withPlugin (p, static_cast<clap_process_status> (CLAP_PROCESS_ERROR), [&] (ClapPlugin& self)
                       { return process != nullptr ? self.process (*process) : static_cast<clap_process_status> (CLAP_PROCESS_ERROR); });
}

// A null id never reaches extension; that method itself returns nullptr before init and hides the
// GUI table from processors without an editor.
static const void* pluginGetExtension (const clap_plugin_t* p, const char* id)
{ return withPlugin (p, static_cast<const void*> (nullptr), [&] (ClapPlugin& self) { return id != nullptr ? self.extension (id) : nullptr; }); }

static void pluginOnMainThread (const clap_plugin_t* p)
{ onMainThreadVoid (p, [] (ClapPlugin& self) { self.onMainThread(); }); }

//== audio-ports ====================================================================================================
static uint32_t audioPortsCount (const clap_plugin_t* p, bool isInput)
{ return onMainThread (p, 0u, [&] (ClapPlugin& self) { return self.audioPortCount (isInput); }); }

// Output structs are written only through the reference, so a null info pointer fails here before
// audioPortInfo is called.
static bool audioPortsGet (const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info)
{ return onMainThread (p, false, [&] (ClapPlugin& self) { return info != nullptr && self.audioPortInfo (index, isInput, *info); }); }

//== audio-ports-activation =========================================================================================
static bool activationCanActivateWhileProcessing (const clap_plugin_t*)
{ return false; }

// The host may call this only while deactivated, since activationCanActivateWhileProcessing always
// answers false; setAudioPortActive also refuses while active.
static bool activationSetActive (const clap_plugin_t* p, bool isInput, uint32_t index, bool isActive, uint32_t sampleSize)
{ return onMainThread (p, false, [&] (ClapPlugin& self) { return self.setAudioPortActive (isInput, index, isActive, sampleSize); }); }

//== note-ports =====================================================================================================
static uint32_t notePortsCount (const clap_plugin_t* p, bool isInput)
{ return onMainThread (p, 0u, [&] (ClapPlugin& self) { return self.notePortCount (isInput); }); }

static bool notePortsGet (const clap_plugin_t* p, uint32_t index, bool isInput, clap_note_port_info_t* info)
{ return onMainThread (p, false, [&] (ClapPlugin& self) { return info != nullptr && self.notePortInfo (index, isInput, *info); }); }

//== params =========================================================================================================
static uint32_t paramsCount (const clap_plugin_t* p)
{ return onMainThread (p, 0u, [] (ClapPlugin& self) { return self.paramCount(); }); }

static bool paramsGetInfo (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info)
{ return onMainThread (p, false, [&] (ClapPlugin& self) { return info != nullptr && self.paramInfo (index, *info); }); }

static bool paramsGetValue (const clap_plugin_t* p, clap_id id, double* value)
{ return onMainThread (p, false, [&] (ClapPlugin& self) { return value != nullptr && self.paramValue (id, *value); }); }

// capacity must be at least one so the converted text always has room for its terminator.
static bool paramsValueToText (const clap_plugin_t* p, clap_id id, double value, char* text, uint32_t capacity)
{ return onMainThread (p, false, [&] (ClapPlugin& self) { return text != nullptr && capacity > 0 && self.paramValueToText (id, value, text, capacity); }); }

static bool paramsTextToValue (const clap_plugin_t* p, clap_id id, const char* text, double* value)
{ return onMainThread (p, false, [&] (ClapPlugin& self) { return text != nullptr && value != nullptr && self.paramTextToValue (id, text, *value); }); }

static void paramsFlush (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
{ onMainThreadVoid (p, [&] (ClapPlugin& self) { self.paramsFlush (in, out); }); }

//== state ==========================================================================================================
static bool stateSave (const clap_plugin_t* p, const clap_ostream_t* stream)
{ return onMainThread (p, false, [&] (ClapPlugin& self) { return stream != nullptr && stream->write != nullptr && self.saveState (*stream); }, Mode::keepRequests); }

// Both state calls use keepRequests: what the plug-in asks during a save or load stays in the
// pending flags and waits for a later host call. The stream's function pointer is checked before
// saveState or loadState sees the stream.
static bool stateLoad (const clap_plugin_t* p, const clap_istream_t* stream)
{ return onMainThread (p, false, [&] (ClapPlugin& self) { return stream != nullptr && stream->read != nullptr && self.loadState (*stream); }, Mode::keepRequests); }

//== render, latency, tail ==========================================================================================
static bool renderHasHardRealtimeRequirement (const clap_plugin_t*)
{ return false; }

// Render modes other than realtime and offline are rejected by setRenderMode.
static bool renderSet (const clap_plugin_t* p, clap_plugin_render_mode mode)
{ return onMainThread (p, false, [&] (ClapPlugin& self) { return self.setRenderMode (mode); }); }

// An unresolved handle reports 0 samples of latency, the same as a processor without any.
static uint32_t latencyGet (const clap_plugin_t* p)
{ return onMainThread (p, 0u, [] (ClapPlugin& self) { return self.latencySamples(); }); }

static uint32_t tailGet (const clap_plugin_t* p)
{ return onMainThread (p, 0u, [] (ClapPlugin& self) { return self.tailSamples(); }); }

//== timer-support, posix-fd-support ================================================================================
static void timerOnTimer (const clap_plugin_t* p, clap_id timerId)
{ onMainThreadVoid (p, [&] (ClapPlugin& self) { self.onTimer (timerId); }); }

// Built on every platform, but only listed in the extension table on Linux and BSD, so elsewhere
// the host never gets this function.
static void fdOnFd (const clap_plugin_t* p, int fd, clap_posix_fd_flags_t flags)
{ onMainThreadVoid (p, [&] (ClapPlugin& self) { self.onFd (fd, flags); }); }

//== context-menu ===================================================================================================
static bool contextMenuPopulate (const clap_plugin_t* p, const clap_context_menu_target_t* target,
                                 const clap_context_menu_builder_t* builder)
{ return onMainThread (p, false, [&] (ClapPlugin& self) { return target != nullptr && builder != nullptr && self.populateContextMenu (*target, *builder); }); }

static bool contextMenuPerform (const clap_plugin_t* p, const clap_context_menu_target_t* target, clap_id actionId)
{ return onMainThread (p, false, [&] (ClapPlugin& self) { return target != nullptr && self.performContextMenu (*target, actionId); }); }

//== gui ===========================================================================================================
static bool guiIsApiSupported (const clap_plugin_t* p, const char* api, bool isFloating)
{ return onMainThread (p, false, [&] (ClapPlugin& self) { return self.guiIsApiSupported (api, isFloating); }); }

// The preferred API string is returned through the pointer; both output pointers must be non-null
// before the plug-in writes them.
static bool guiGetPreferredApi (const clap_plugin_t* p, const char** api, bool* isFloating)
{ return onMainThread (p, false, [&] (ClapPlugin& self) { return api != nullptr && isFloating != nullptr && self.guiGetPreferredApi (*api, *isFloating); }); }

static bool guiCreate (const clap_plugin_t* p, const char* api, bool isFloating)
{ return onMainThread (p, false, [&] (ClapPlugin& self) { return self.guiCreate (api, isFloating); }); }

static void guiDestroy (const clap_plugin_t* p)
{ onMainThreadVoid (p, [] (ClapPlugin& self) { self.guiDestroy(); }); }

static bool guiSetScale (const clap_plugin_t* p, double scale)
{ return onMainThread (p, false, [&] (ClapPlugin& self) { return self.guiSetScale (scale); }); }

static bool guiGetSize (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
{ return onMainThread (p, false, [&] (ClapPlugin& self) { return width != nullptr && height != nullptr && self.guiGetSize (*width, *height); }); }

static bool guiCanResize (const clap_plugin_t* p)
{ return onMainThread (p, false, [] (ClapPlugin& self) { return self.guiCanResize(); }); }

static bool guiGetResizeHints (const clap_plugin_t* p, clap_gui_resize_hints_t* hints)
{ return onMainThread (p, false, [&] (ClapPlugin& self) { return hints != nullptr && self.guiGetResizeHints (*hints); }); }

static bool guiAdjustSize (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
{ return onMainThread (p, false, [&] (ClapPlugin& self) { return width != nullptr && height != nullptr && self.guiAdjustSize (*width, *height); }); }

static bool guiSetSize (const clap_plugin_t* p, uint32_t width, uint32_t height)
{ return onMainThread (p, false, [&] (ClapPlugin& self) { return self.guiSetSize (width, height); }); }

static bool guiSetParent (const clap_plugin_t* p, const clap_window_t* window)
{ return onMainThread (p, false, [&] (ClapPlugin& self) { return window != nullptr && self.guiSetParent (*window); }); }

static bool guiSetTransient (const clap_plugin_t* p, const clap_window_t* window)
{ return onMainThread (p, false, [&] (ClapPlugin& self) { return window != nullptr && self.guiSetTransient (*window); }); }

static void guiSuggestTitle (const clap_plugin_t* p, const char* title)
{ onMainThreadVoid (p, [&] (ClapPlugin& self) { self.guiSuggestTitle (title); }); }

static bool guiShow (const clap_plugin_t* p)
{ return onMainThread (p, false, [] (ClapPlugin& self) { return self.guiShow(); }); }

static bool guiHide (const clap_plugin_t* p)
{ return onMainThread (p, false, [] (ClapPlugin& self) { return self.guiHide(); }); }

} // extern "C"

// The tables are const objects with internal linkage that live as long as the module, so pointers
// handed to the host stay valid. Aggregate initialisation fills members in order, so each list
// must follow its ABI struct's member order.
const clap_plugin_audio_ports_t audioPortsExtension { audioPortsCount, audioPortsGet };
// One table serves both the final and the draft id below.
const clap_plugin_audio_ports_activation_t audioPortsActivationExtension { activationCanActivateWhileProcessing, activationSetActive };
const clap_plugin_note_ports_t notePortsExtension { notePortsCount, notePortsGet };
const clap_plugin_params_t paramsExtension { paramsCount, paramsGetInfo, paramsGetValue, paramsValueToText, paramsTextToValue, paramsFlush };
const clap_plugin_state_t stateExtension { stateSave, stateLoad };
const clap_plugin_render_t renderExtension { renderHasHardRealtimeRequirement, renderSet };
const clap_plugin_latency_t latencyExtension { latencyGet };
const clap_plugin_tail_t tailExtension { tailGet };
const clap_plugin_timer_support_t timerSupportExtension { timerOnTimer };
const clap_plugin_posix_fd_support_t posixFdSupportExtension { fdOnFd };
const clap_plugin_context_menu_t contextMenuExtension { contextMenuPopulate, contextMenuPerform };
// Fifteen functions, in the order clap_plugin_gui_t declares its members; a swapped entry would
// still compile whenever the signatures match.
const clap_plugin_gui_t guiExtension { guiIsApiSupported, guiGetPreferredApi, guiCreate, guiDestroy, guiSetScale,
                                       guiGetSize, guiCanResize, guiGetResizeHints, guiAdjustSize, guiSetSize,
                                       guiSetParent, guiSetTransient, guiSuggestTitle, guiShow, guiHide };

// Pairs an extension id string with the table returned for it.
struct ExtensionEntry
{
    const char* id;
    const void* table;
};

// Searched linearly by findExtension, first match wins. Draft ids map to the same tables as the
// final ones, so a host asking by either name gets the same functions.
const ExtensionEntry extensions[] {
    { CLAP_EXT_AUDIO_PORTS, &audioPortsExtension },
    { CLAP_EXT_AUDIO_PORTS_ACTIVATION, &audioPortsActivationExtension },
    { CLAP_EXT_AUDIO_PORTS_ACTIVATION_DRAFT, &audioPortsActivationExtension },
    { CLAP_EXT_NOTE_PORTS, &notePortsExtension },
    { CLAP_EXT_PARAMS, &paramsExtension },
    { CLAP_EXT_STATE, &stateExtension },
    { CLAP_EXT_RENDER, &renderExtension },
    { CLAP_EXT_LATENCY, &latencyExtension },
    { CLAP_EXT_TAIL, &tailExtension },
    { CLAP_EXT_TIMER_SUPPORT, &timerSupportExtension },
#if JUCE_LINUX || JUCE_BSD
    { CLAP_EXT_POSIX_FD_SUPPORT, &posixFdSupportExtension },
#endif
    { CLAP_EXT_CONTEXT_MENU, &contextMenuExtension },
    { CLAP_EXT_CONTEXT_MENU_DRAFT, &contextMenuExtension },
    { CLAP_EXT_GUI, &guiExtension },   // offered only by processors with an editor: see ClapPlugin::extension
};
} // namespace

// plugin_data is the back-pointer that ClapPlugin::from checks against handle(). The extension
// tables are not set here; the host reaches them through get_extension.
void initialiseHandle (clap_plugin_t& handle, ClapPlugin& owner, const clap_plugin_descriptor_t& descriptor) noexcept
{
    handle.desc = &descriptor;
    handle.plugin_data = &owner;
    handle.init = pluginInit;
    handle.destroy = pluginDestroy;
    handle.activate = pluginActivate;
    handle.deactivate = pluginDeactivate;
    handle.start_processing = pluginStartProcessing;
    handle.stop_processing = pluginStopProcessing;
    handle.reset = pluginReset;
    handle.process = pluginProcess;
    handle.get_extension = pluginGetExtension;
    handle.on_main_thread = pluginOnMainThread;
}

const void* findExtension (const char* id) noexcept
{
    // strcmp on a null pointer is undefined, so a null id is answered with nullptr first.
    if (id == nullptr)
        return nullptr;

    // Exact string match, e.g. CLAP_EXT_PARAMS yields &paramsExtension; an id outside the table
    // falls through to nullptr.
    for (const auto& entry : extensions)
        if (std::strcmp (entry.id, id) == 0)
            return entry.table;

    return nullptr;
}
} // namespace krevo::clap
