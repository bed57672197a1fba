// Figures of the editor under the current display (run under xvfb-run for software painting): opening times and
// resident memory, message-thread CPU while the transport plays, and memory over many open/close cycles.
// Prints one line per figure; writes into a temporary shared folder only.
#include "core/KrevoAudioProcessor.h"
#include "editor/EditorFactories.h"
#include "tests/support/FakePlayHead.h"
#include "widgets/WidgetFactories.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
double residentMiB()
{
    long pages = 0, resident = 0;
    std::ifstream ("/proc/self/statm") >> pages >> resident;
    return static_cast<double> (resident) * static_cast<double> (sysconf (_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double threadCpuMs()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_utime.tv_sec * 1000.0 + usage.ru_utime.tv_usec / 1000.0 + usage.ru_stime.tv_sec * 1000.0
           + usage.ru_stime.tv_usec / 1000.0;
}

void pumpFor (int ms)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

/** Opens an editor as a host does, on screen, and returns the milliseconds to its first complete paint. */
double openEditor (KrevoAudioProcessor& processor, std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    editor.reset (processor.createEditor());
    editor->addToDesktop (0);
    editor->setVisible (true);
    if (auto* peer = editor->getPeer())
        peer->performAnyPendingRepaintsNow();
    return juce::Time::getMillisecondCounterHiRes() - start;
}
} // namespace

int main()
{
    const auto shared = juce::File::createTempFile ("krevo-figures");
    shared.createDirectory();
    setenv ("KREVO_SHARED_DOCUMENTS", shared.getFullPathName().toRawUTF8(), 1);

    // As a host does: a bare virtual display refuses some window properties, which must not end the process.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    int exitCode = 0;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        orvane::installWidgetFactories();
        krevo::installEditorFactories();

        KrevoAudioProcessor first, second;
        pumpFor (200);

        // Opening: the first editor of the process decodes the shared skin; a later one finds it decoded.
        std::unique_ptr<juce::AudioProcessorEditor> editorA, editorB;
        auto before = residentMiB();
        const auto firstMs = openEditor (first, editorA);
        pumpFor (100);
        std::printf ("open first editor of the process: %.1f ms to first complete paint, +%.1f MiB resident\n",
                     firstMs, residentMiB() - before);

        before = residentMiB();
        const auto secondMs = openEditor (second, editorB);
        pumpFor (100);
        std::printf ("open a second instance's editor:  %.1f ms to first complete paint, +%.1f MiB resident\n",
                     secondMs, residentMiB() - before);
        editorB.reset();

        double reopenMs = 0.0;
        for (int i = 0; i < 5; ++i)
        {
            editorA.reset();
            pumpFor (20);
            reopenMs = std::max (reopenMs, openEditor (first, editorA));
        }
        std::printf ("reopen an editor (worst of 5):     %.1f ms to first complete paint\n", reopenMs);

        // Running: the transport plays on an audio thread at real-time pace while the editor shows at 100 %.
        first.prepareToPlay (44100.0, 512);
        krevo::test::FakePlayHead head;
        head.playing = true;
        first.setPlayHead (&head);
        std::atomic<bool> running { true };
        std::thread audio ([&]
        {
            auto next = juce::Time::getMillisecondCounterHiRes();
            while (running)
            {
                krevo::test::renderBlock (first, head, 512);
                next += 512.0 / 44.1;
                const auto wait = next - juce::Time::getMillisecondCounterHiRes();
                if (wait > 0)
                    juce::Thread::sleep (static_cast<int> (wait));
            }
        });

        pumpFor (500);
        constexpr int measureMs = 10000;
        const auto cpuBefore = threadCpuMs();
        int stepsSeen = 0, lastStep = -1;
        for (int slice = 0; slice < measureMs / 50; ++slice)
        {
            pumpFor (50);
            const auto step = first.arpeggiator.currentStep.load();
            stepsSeen += step != lastStep ? 1 : 0;
            lastStep = step;
        }
        const auto cpuMs = threadCpuMs() - cpuBefore;
        running = false;
        audio.join();
        first.setPlayHead (nullptr);
        std::printf ("message thread while playing:      %.2f %% of one core (%.0f ms CPU in %d ms, %d playhead moves)\n",
                     100.0 * cpuMs / measureMs, cpuMs, measureMs, stepsSeen);

        // Cycles: open and close the editor 50 times in one process.
        editorA.reset();
        double afterFifth = 0.0;
        for (int cycle = 1; cycle <= 50; ++cycle)
        {
            openEditor (first, editorA);
            pumpFor (20);
            editorA.reset();
            pumpFor (10);
            if (cycle == 5)
                afterFifth = residentMiB();
        }
        pumpFor (200);
        const auto afterLast = residentMiB();
        std::printf ("50 open/close cycles:              %.1f MiB after the 5th, %.1f MiB after the 50th (%+.1f MiB)\n",
                     afterFifth, afterLast, afterLast - afterFifth);
        exitCode = std::abs (afterLast - afterFifth) <= 5.0 ? 0 : 1;
    }

    shared.deleteRecursively();
    return exitCode;
}
