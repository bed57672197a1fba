// What the adapter tells the host of the processor's own changes, in this process: the project's modified flag,
// rescans and latency, each from the thread and at the time the standard allows.
#include "plugin/ClapDescriptor.h"
#include "plugin/ClapPlugin.h"

#include <gtest/gtest.h>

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
        };
        params.clear = [] (const clap_host_t*, clap_id, clap_param_clear_flags) {};
        params.request_flush = [] (const clap_host_t*) {};
    }

    static ReportingHost& of (const clap_host_t* h) { return *static_cast<ReportingHost*> (h->host_data); }
    void checkMainThread() { callsOffMainThread += onMainThread ? 0 : 1; }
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

    ReportingHost fake;
    krevo::clap::ClapPlugin* plugin = nullptr;
    juce::AudioProcessor* processor = nullptr;
};
} // namespace

TEST_F (ClapPluginHostReports, EditsMarkTheProjectDirtyOnceOnTheMainThread)
{
    start();

    // three edits, one of them from the audio thread, before the host gets round to the callback
    processor->updateHostDisplay (edit());
    fake.onMainThread = false;
    processor->updateHostDisplay (edit());
    fake.onMainThread = true;
    processor->updateHostDisplay (edit());
    EXPECT_EQ (fake.markDirty, 0);
    EXPECT_GT (fake.callbackRequests, 0);

    plugin->onMainThread();
    EXPECT_EQ (fake.markDirty, 1);

    // a later edit marks it again; a bare display update or a program change is no edit
    processor->updateHostDisplay (edit());
    plugin->onMainThread();
    EXPECT_EQ (fake.markDirty, 2);
    processor->updateHostDisplay();
    processor->updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
    plugin->onMainThread();
    EXPECT_EQ (fake.markDirty, 2);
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
    fake.onMainThread = false;
    processor->updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
    fake.onMainThread = true;
    processor->updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
    EXPECT_TRUE (fake.rescans.empty());

    plugin->onMainThread();
    ASSERT_EQ (fake.rescans.size(), 1u);
    EXPECT_EQ (fake.rescans[0], static_cast<clap_param_rescan_flags> (CLAP_PARAM_RESCAN_VALUES));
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
