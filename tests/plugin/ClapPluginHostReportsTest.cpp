// What the adapter tells the host of the processor's own changes, in this process: the project's modified flag,
// rescans and latency, each from the thread and at the time the standard allows, and without waiting for an
// on_main_thread that some hosts never make.
#include "plugin/ClapDescriptor.h"
#include "plugin/ClapPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
/** A host with the state, latency and params extensions (state optional) that counts the plug-in's calls. */
struct ReportingHost
{
    clap_host_t host {};
    clap_host_thread_check_t threadCheck {};
    clap_host_state_t state {};
    clap_host_latency_t latency {};
    clap_host_params_t params {};
    bool offerState = true;
    bool onMainThread = true;
    bool activating = false;
    int callbackRequests = 0, markDirty = 0, latencyChanged = 0, latencyChangedOutsideActivate = 0, restarts = 0;
    int callsOffMainThread = 0;
    std::vector<clap_param_rescan_flags> rescans;
    std::function<void()> callBack; // what the host does inside mark_dirty and rescan: calls into the plug-in

    ReportingHost()
    {
        host.clap_version = { 1, 1, 8 };
        host.host_data = this;
        host.name = host.vendor = host.url = host.version = "";
        host.get_extension = [] (const clap_host_t* h, const char* id) -> const void*
        {
            auto& self = of (h);
            const std::string name (id);
            if (name == CLAP_EXT_THREAD_CHECK)
                return &self.threadCheck;
            if (name == CLAP_EXT_STATE && self.offerState)
                return &self.state;
            if (name == CLAP_EXT_LATENCY)
                return &self.latency;
            if (name == CLAP_EXT_PARAMS)
                return &self.params;
            return nullptr;
        };
        host.request_restart = [] (const clap_host_t* h) { ++of (h).restarts; };
        host.request_process = [] (const clap_host_t*) {};
        host.request_callback = [] (const clap_host_t* h) { ++of (h).callbackRequests; };
        threadCheck.is_main_thread = [] (const clap_host_t* h) { return of (h).onMainThread; };
        threadCheck.is_audio_thread = [] (const clap_host_t* h) { return ! of (h).onMainThread; };
        state.mark_dirty = [] (const clap_host_t* h)
        {
            ++of (h).markDirty;
            of (h).checkMainThread();
            of (h).callInto();
        };
        latency.changed = [] (const clap_host_t* h)
        {
            auto& self = of (h);
            ++self.latencyChanged;
            self.latencyChangedOutsideActivate += self.activating ? 0 : 1;
            self.checkMainThread();
        };
        params.rescan = [] (const clap_host_t* h, clap_param_rescan_flags flags)
        {
            of (h).rescans.push_back (flags);
            of (h).checkMainThread();
            of (h).callInto();
        };
        params.clear = [] (const clap_host_t*, clap_id, clap_param_clear_flags) {};
        params.request_flush = [] (const clap_host_t*) {};
    }

    static ReportingHost& of (const clap_host_t* h) { return *static_cast<ReportingHost*> (h->host_data); }
    void checkMainThread() { callsOffMainThread += onMainThread ? 0 : 1; }

    void callInto()
    {
        if (callBack)
            callBack();
    }
};

class ClapPluginHostReports : public ::testing::Test
{
protected:
    void start()
    {
        plugin = new krevo::clap::ClapPlugin (fake.host, krevo::clap::pluginDescriptor());
        ASSERT_TRUE (plugin->init());
        processor = plugin->getProcessor();
    }

    void TearDown() override
    {
        fake.onMainThread = true;
        if (plugin != nullptr)
            plugin->handle()->destroy (plugin->handle());
        EXPECT_EQ (fake.callsOffMainThread, 0);
    }

    bool activate()
    {
        fake.activating = true;
        const auto activated = plugin->activate (48000.0, 1, 512);
        fake.activating = false;
        return activated;
    }

    static juce::AudioProcessor::ChangeDetails edit()
    {
        return juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true);
    }

    static juce::AudioProcessor::ChangeDetails programChange()
    {
        return juce::AudioProcessor::ChangeDetails().withProgramChanged (true);
    }

    /** The processor reports `details` from the host's audio thread. */
    void fromAudioThread (const juce::AudioProcessor::ChangeDetails& details)
    {
        fake.onMainThread = false;
        processor->updateHostDisplay (details);
        fake.onMainThread = true;
    }

    /** A main-thread call the host makes through the plug-in's C interface, whatever it is for. */
    uint32_t anyMainThreadCall()
    {
        const auto* params = static_cast<const clap_plugin_params_t*> (
            plugin->handle()->get_extension (plugin->handle(), CLAP_EXT_PARAMS));
        return params != nullptr ? params->count (plugin->handle()) : 0u;
    }

    using HostCall = krevo::clap::ClapPlugin::HostCall;

    ReportingHost fake;
    krevo::clap::ClapPlugin* plugin = nullptr;
    juce::AudioProcessor* processor = nullptr;
};
} // namespace

TEST_F (ClapPluginHostReports, EditsInOneHostCallMarkTheProjectOnceAsTheCallReturns)
{
    start();

    // three edits, one of them from the audio thread, while the host's call (a click dispatched by on_fd) runs
    {
        const HostCall call (*plugin, HostCall::Mode::answer);
        processor->updateHostDisplay (edit());
        fromAudioThread (edit());
        processor->updateHostDisplay (edit());
        EXPECT_EQ (fake.markDirty, 0);
    }

    EXPECT_EQ (fake.markDirty, 1);

    // outside any call of the host's, the main thread asks at once and needs no callback
    const auto callbacksBefore = fake.callbackRequests;
    processor->updateHostDisplay (edit());
    EXPECT_EQ (fake.markDirty, 2);
    EXPECT_EQ (fake.callbackRequests, callbacksBefore);

    // a bare display update or a program change is no edit
    processor->updateHostDisplay();
    processor->updateHostDisplay (programChange());
    plugin->onMainThread();
    EXPECT_EQ (fake.markDirty, 2);
}

TEST_F (ClapPluginHostReports, AnEditFromAnotherThreadIsTakenAtTheHostsNextMainThreadCall)
{
    start();

    // a host that never calls on_main_thread still makes other calls on its main thread
    fromAudioThread (edit());
    fromAudioThread (edit());
    EXPECT_GT (fake.callbackRequests, 0);
    EXPECT_EQ (fake.markDirty, 0);
    EXPECT_GT (anyMainThreadCall(), 0u);
    EXPECT_EQ (fake.markDirty, 1);

    // and a host that does call it back hears of it there, once
    fromAudioThread (edit());
    plugin->onMainThread();
    anyMainThreadCall();
    EXPECT_EQ (fake.markDirty, 2);
}

TEST_F (ClapPluginHostReports, AHostCallingBackFromInsideItsCallbacksIsAskedNothingTwice)
{
    start();

    // the host reads the values inside rescan and calls on_main_thread inside mark_dirty, and the processor
    // reports once more meanwhile
    int callsBack = 0;
    fake.callBack = [&]
    {
        if (++callsBack > 8)
            return;

        anyMainThreadCall();
        plugin->handle()->on_main_thread (plugin->handle());
        processor->updateHostDisplay();
    };

    {
        const HostCall call (*plugin, HostCall::Mode::answer);
        processor->updateHostDisplay (programChange());
        processor->updateHostDisplay (edit());
    }

    EXPECT_EQ (fake.rescans.size(), 1u);
    EXPECT_EQ (fake.markDirty, 1);
    EXPECT_EQ (callsBack, 2);

    // what the processor reported meanwhile comes with the host's next call
    fake.callBack = nullptr;
    anyMainThreadCall();
    ASSERT_EQ (fake.rescans.size(), 2u);
    EXPECT_NE (fake.rescans[1] & CLAP_PARAM_RESCAN_INFO, 0u);
    EXPECT_EQ (fake.markDirty, 1);
}

TEST_F (ClapPluginHostReports, NothingIsAskedInsideAHostStateLoadAndWhatWaitsComesAfter)
{
    start();
    const auto* state =
        static_cast<const clap_plugin_state_t*> (plugin->handle()->get_extension (plugin->handle(), CLAP_EXT_STATE));
    ASSERT_NE (state, nullptr);

    std::vector<char> saved;
    clap_ostream_t out { &saved,
                         [] (const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t
                         {
                             auto& bytes = *static_cast<std::vector<char>*> (s->ctx);
                             bytes.insert (bytes.end(), static_cast<const char*> (data),
                                           static_cast<const char*> (data) + size);
                             return static_cast<int64_t> (size);
                         } };
    ASSERT_TRUE (state->save (plugin->handle(), &out));

    struct Source
    {
        const std::vector<char>* bytes;
        size_t position;
    } source { &saved, 0 };

    clap_istream_t in { &source,
                        [] (const clap_istream_t* s, void* data, uint64_t size) -> int64_t
                        {
                            auto& from = *static_cast<Source*> (s->ctx);
                            const auto given = std::min<uint64_t> (size, from.bytes->size() - from.position);
                            std::copy_n (from.bytes->data() + from.position, given, static_cast<char*> (data));
                            from.position += given;
                            return static_cast<int64_t> (given);
                        } };

    // an edit and a program change from the audio thread wait; the host's load is no time to hear of them
    fromAudioThread (edit());
    fromAudioThread (programChange());
    ASSERT_TRUE (state->load (plugin->handle(), &in));
    EXPECT_EQ (fake.markDirty, 0);
    EXPECT_TRUE (fake.rescans.empty());

    anyMainThreadCall();
    EXPECT_EQ (fake.markDirty, 1);
    EXPECT_EQ (fake.rescans.size(), 1u);
}

TEST_F (ClapPluginHostReports, AHostWithoutTheStateExtensionIsNotAsked)
{
    fake.offerState = false;
    start();
    const auto callbacksBefore = fake.callbackRequests;
    processor->updateHostDisplay (edit());
    plugin->onMainThread();
    EXPECT_EQ (fake.markDirty, 0);
    EXPECT_EQ (fake.callbackRequests, callbacksBefore);
}

TEST_F (ClapPluginHostReports, AProgramChangeIsOneRescanOfValuesOnTheMainThread)
{
    start();

    {
        const HostCall call (*plugin, HostCall::Mode::answer);
        fromAudioThread (programChange());
        processor->updateHostDisplay (programChange());
        EXPECT_TRUE (fake.rescans.empty());
    }

    ASSERT_EQ (fake.rescans.size(), 1u);
    EXPECT_EQ (fake.rescans[0], static_cast<clap_param_rescan_flags> (CLAP_PARAM_RESCAN_VALUES));

    // outside a call of the host's: at once
    processor->updateHostDisplay (programChange());
    EXPECT_EQ (fake.rescans.size(), 2u);
}

TEST_F (ClapPluginHostReports, LatencyChangesOnlyInActivateAndAnActivePluginAsksForARestart)
{
    start();

    // inactive: told at the next activation, not before
    processor->setLatencySamples (64);
    plugin->onMainThread();
    EXPECT_EQ (fake.latencyChanged, 0);
    ASSERT_TRUE (activate());
    EXPECT_EQ (fake.latencyChanged, 1);
    EXPECT_EQ (plugin->latencySamples(), 64u);

    // active: a restart is asked for, from the main thread, and the new value comes with the next activation
    fake.onMainThread = false;
    processor->setLatencySamples (128);
    fake.onMainThread = true;
    EXPECT_EQ (fake.restarts, 0);
    plugin->onMainThread();
    EXPECT_EQ (fake.restarts, 1);
    EXPECT_EQ (fake.latencyChanged, 1);

    // a bare display update while active, with the latency as the host last learnt it at activation, asks nothing
    plugin->deactivate();
    ASSERT_TRUE (activate());
    EXPECT_EQ (fake.latencyChanged, 2);
    processor->updateHostDisplay();
    plugin->onMainThread();
    EXPECT_EQ (fake.restarts, 1);

    // an activation without a change reports nothing
    plugin->deactivate();
    ASSERT_TRUE (activate());
    plugin->deactivate();
    EXPECT_EQ (fake.latencyChanged, 2);
    EXPECT_EQ (fake.latencyChangedOutsideActivate, 0);
}
