#include "plugin/ClapPlugin.h"

#include "plugin/StrictUtf8.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace krevo::clap
{
namespace
{
/** Marks the current thread while it applies a host value, so the processor's echo is not sent back. */
class ApplyingHostValue
{
public:
    explicit ApplyingHostValue (std::atomic<std::thread::id>& slotToMark) noexcept
        : slot (slotToMark), previous (slot.exchange (std::this_thread::get_id())) {}
    ~ApplyingHostValue() { slot.store (previous); }

private:
    std::atomic<std::thread::id>& slot;
    const std::thread::id previous;
};
} // namespace

clap_id ClapPlugin::paramIdFor (const juce::AudioProcessorParameter& parameter) noexcept
{
    const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter);
    const auto identifier = withId != nullptr ? withId->getParameterID() : juce::String (parameter.getParameterIndex());
    return static_cast<clap_id> (static_cast<uint32_t> (identifier.hashCode()));
}

void ClapPlugin::buildParamTable()
{
    params.clear();

    for (auto* parameter : processor->getParameters())
        if (parameter != nullptr)
            params.push_back ({ parameter, paramIdFor (*parameter) });

    paramsById = params;
    std::sort (paramsById.begin(), paramsById.end(), [] (const auto& a, const auto& b) { return a.id < b.id; });

    // Two identifiers with one hash would make automation ambiguous: such a processor is a programming error.
    jassert (std::adjacent_find (paramsById.begin(), paramsById.end(), [] (const auto& a, const auto& b) { return a.id == b.id; })
             == paramsById.end());
}

const ClapPlugin::ParamEntry* ClapPlugin::findParam (clap_id id) const noexcept
{
    const auto it = std::lower_bound (paramsById.begin(), paramsById.end(), id,
                                      [] (const ParamEntry& entry, clap_id wanted) { return entry.id < wanted; });
    return it != paramsById.end() && it->id == id ? &*it : nullptr;
}

uint32_t ClapPlugin::paramCount() const noexcept
{
    return static_cast<uint32_t> (params.size());
}

bool ClapPlugin::paramInfo (uint32_t index, clap_param_info_t& info) const noexcept
{
    if (index >= params.size())
        return false;

    const auto& entry = params[index];
    auto& parameter = *entry.parameter;

    info = {};
    info.id = entry.id;
    info.flags = parameter.isAutomatable() ? static_cast<clap_param_info_flags> (CLAP_PARAM_IS_AUTOMATABLE) : 0u;

    if (&parameter == processor->getBypassParameter())
        info.flags |= CLAP_PARAM_IS_BYPASS;

    info.cookie = nullptr;
    parameter.getName (CLAP_NAME_SIZE - 1).copyToUTF8 (info.name, sizeof (info.name));
    info.module[0] = 0;
    info.min_value = 0.0;
    info.max_value = 1.0;
    info.default_value = static_cast<double> (parameter.getDefaultValue());
    return true;
}

bool ClapPlugin::paramValue (clap_id id, double& value) const noexcept
{
    const auto* entry = findParam (id);
    if (entry == nullptr)
        return false;

    value = static_cast<double> (entry->parameter->getValue());
    return true;
}

bool ClapPlugin::paramValueToText (clap_id id, double value, char* text, uint32_t capacity) const
{
    const auto* entry = findParam (id);
    if (entry == nullptr || ! std::isfinite (value))
        return false;

    const auto normalised = static_cast<float> (std::clamp (value, 0.0, 1.0));
    const auto maximumLength = static_cast<int> (std::min<uint32_t> (capacity - 1, 1024));
    // copyToUTF8 always terminates within the size it is given, cutting at a character boundary.
    entry->parameter->getText (normalised, maximumLength).copyToUTF8 (text, capacity);
    return true;
}

bool ClapPlugin::paramTextToValue (clap_id id, const char* text, double& value) const
{
    const auto* entry = findParam (id);
    if (entry == nullptr)
        return false;

    // refused before a juce::String is made of it: the framework would overrun its buffer on malformed UTF-8
    const auto numBytes = std::strlen (text);
    if (! isStrictUtf8 (text, numBytes))
        return false;

    const auto parsed = static_cast<double> (entry->parameter->getValueForText (juce::String::fromUTF8 (text)));
    if (! std::isfinite (parsed))
        return false;

    value = std::clamp (parsed, 0.0, 1.0);
    return true;
}

void ClapPlugin::paramsFlush (const clap_input_events_t* in, const clap_output_events_t* out)
{
    if (processor == nullptr)
        return;

    checkThread (! active, "params.flush");

    if (in != nullptr && in->size != nullptr && in->get != nullptr)
    {
        const auto count = in->size (in);

        for (uint32_t i = 0; i < count; ++i)
            if (const auto* header = in->get (in, i);
                header != nullptr && header->size >= sizeof (clap_event_header_t) && header->space_id == CLAP_CORE_EVENT_SPACE_ID
                && header->type == CLAP_EVENT_PARAM_VALUE)
                applyParamEvent (*header);
    }

    deliverQueuedEvents (out);
}

void ClapPlugin::applyParamEvent (const clap_event_header_t& header) noexcept
{
    if (header.size < sizeof (clap_event_param_value_t))
        return;

    const auto& event = reinterpret_cast<const clap_event_param_value_t&> (header);
    const auto* entry = findParam (event.param_id);

    // Unknown ids and values that are not numbers are ignored; out-of-range values are clamped.
    if (entry == nullptr || ! std::isfinite (event.value))
        return;

    const auto value = static_cast<float> (std::clamp (event.value, 0.0, 1.0));
    const ApplyingHostValue marker (hostValueThread);
    entry->parameter->setValue (value);
    entry->parameter->sendValueChangedMessageToListeners (value);
}

void ClapPlugin::queueFromProcessor (int index, uint16_t type, double value) noexcept
{
    if (hostValueThread.load() == std::this_thread::get_id() || index < 0 || static_cast<size_t> (index) >= params.size())
        return;

    // What a host state load changes is the host's own doing: no event, no gesture; the host reads the values.
    if (isLoadingState())
        return;

    if (! outgoing.push ({ type, params[static_cast<size_t> (index)].id, value }))
    {
        requestMainThread (rescanValues);
        return;
    }

    // Outside process the host must be asked to collect the events; inside, process delivers them itself.
    const auto onAudioThread = hostThreadCheck != nullptr ? hostThreadCheck->is_audio_thread (&host) : processing.load();

    if (! onAudioThread && hostParams != nullptr)
        hostParams->request_flush (&host);
}

void ClapPlugin::deliverQueuedEvents (const clap_output_events_t* out) noexcept
{
    if (out == nullptr || out->try_push == nullptr)
        return;

    outgoing.drain ([out] (const PendingParamEvent& pending)
    {
        if (pending.type == CLAP_EVENT_PARAM_VALUE)
        {
            clap_event_param_value_t event {};
            event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
            event.param_id = pending.id;
            event.note_id = -1;
            event.port_index = -1;
            event.channel = -1;
            event.key = -1;
            event.value = pending.value;
            return out->try_push (out, &event.header);
        }

        clap_event_param_gesture_t event {};
        event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, pending.type, 0 };
        event.param_id = pending.id;
        return out->try_push (out, &event.header);
    });
}

//== juce::AudioProcessorListener ===================================================================================
void ClapPlugin::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    queueFromProcessor (index, CLAP_EVENT_PARAM_VALUE, static_cast<double> (newValue));
}

void ClapPlugin::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    queueFromProcessor (index, CLAP_EVENT_PARAM_GESTURE_BEGIN, 0.0);
}

void ClapPlugin::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    queueFromProcessor (index, CLAP_EVENT_PARAM_GESTURE_END, 0.0);
}

void ClapPlugin::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // Any thread, the audio thread included: requestMainThread asks the host from its main thread only.
    const auto loading = isLoadingState();

    // A program change inside the host's own state load is the host's doing, and it reads the values afterwards.
    if (details.programChanged && ! loading)
        requestMainThread (rescanValues);

    if (details.parameterInfoChanged)
        requestMainThread (rescanInfo);

    // A bare updateHostDisplay() says the latency changed too: only a real change of an active plug-in asks the
    // host for a restart.
    if (details.latencyChanged && active && latencySamples() != reportedLatency.load())
        requestMainThread (restartForLatency);

    // The host's state load is not the musician's edit, and a host without the state extension is not asked.
    if (details.nonParameterStateChanged && ! loading && hostState != nullptr)
        requestMainThread (markDirty);
}
} // namespace krevo::clap
