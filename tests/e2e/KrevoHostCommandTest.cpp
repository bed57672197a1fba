// The render command end to end: krevo-host rendering the built Krevo.clap into WAV files, as run.sh does.
#include "plugin/BlockLimit.h"
#include "tests/e2e/HostTestFiles.h"
#include "tools/krevo-host/HostTypes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// One child run's outcome. exitCode stays -1 and both texts stay empty when fork or wait4 fails,
// so a failed launch never looks like a clean exit 0.
struct HostRun
{
    int exitCode = -1;
    std::string out, err;
    // The child's peak resident set size as wait4 reports it in ru_maxrss, read as KiB.
    long maxRssKiB = 0;
};

std::filesystem::path freshFolder (const std::string& name) { return krevo::test::freshFolder ("host", name); }

std::string readText (const std::filesystem::path& path) { return krevo::test::readWholeFile<std::string> (path); }

/** Runs krevo-host on Krevo.clap with `args`, its output kept in `folder`; a `fileSizeLimit` caps every file it
    writes, as a full disk would. */
HostRun runHost (const std::filesystem::path& folder, std::vector<std::string> args, rlim_t fileSizeLimit = 0)
{
    // The host binary goes first so it becomes argv[0], the path execv runs, and the plugin
    // becomes argv[1]. args is taken by value, so this does not touch the caller's vector.
    args.insert (args.begin(), { KREVO_HOST_FILE, KREVO_CLAP_FILE });
    // These pointers point into the strings held by args, so args must live until execv. execv
    // needs the trailing nullptr to find the end.
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back (arg.data());
    argv.push_back (nullptr);

    const auto outPath = folder / "stdout.txt", errPath = folder / "stderr.txt";
    const auto pid = fork();

    if (pid == 0)
    {
        // Only calls that are safe after fork until exec.
        const auto out = open (outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Output goes to files rather than pipes, so the child can never block on a full pipe. The
        // parent reads both files only after the child has ended.
        const auto err = open (errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Exit status 127 marks a child that never reached the host.
        if (out < 0 || err < 0 || dup2 (out, 1) < 0 || dup2 (err, 2) < 0)
            _exit (127);

        if (fileSizeLimit > 0)
        {
            // Soft and hard limits are both set, and only in the child. A write past this many
            // bytes then fails for the host, while the test process keeps its own limit.
            const rlimit limit { fileSizeLimit, fileSizeLimit };
            setrlimit (RLIMIT_FSIZE, &limit);
        }

        // execv does no PATH search, so KREVO_HOST_FILE must be a usable path. If execv returns at
        // all, it has failed.
        execv (argv[0], argv.data());
        _exit (127);
    }

    HostRun run;
    int status = 0;
    rusage usage {};
    // wait4 collects the status and the resource usage of this one child.
    if (pid < 0 || wait4 (pid, &status, 0, &usage) != pid)
        return run;

    // A child ended by a signal is reported as the shell does: SIGKILL (9) becomes 137. This keeps
    // it apart from the exit codes 0 to 2 the tests expect.
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    run.maxRssKiB = usage.ru_maxrss;
    run.out = readText (outPath);
    run.err = readText (errPath);
    return run;
}

// Reads the data chunk size, a little-endian 32-bit value at byte 40 of the 44-byte header. A file
// shorter than the header gives 0.
uint32_t dataSizeInHeader (const std::filesystem::path& wav)
{
    const auto bytes = readText (wav);
    if (bytes.size() < 44)
        return 0;

    uint32_t size = 0;
    // Walks from the high byte down. Bytes 00 CA 08 00 at offsets 40 to 43 give 0x08, then 0x8CA,
    // then 0x8CA00 = 576000, the data size of one bar.
    for (int b = 3; b >= 0; --b)
        size = size << 8 | static_cast<unsigned char> (bytes[40 + static_cast<size_t> (b)]);
    return size;
}
} // namespace

TEST (KrevoHostCommand, RendersTheLengthAskedIntoANewFolder)
{
    // frameBytes is two channels times the sample width: 3 bytes for 24-bit, 4 for float. says
    // must appear somewhere in stdout. The frame counts assume four quarters a bar: one bar at 120
    // bpm is 2 s, or 96000 frames at 48000 Hz. Half a bar at 90 bpm is 2 × 60/90 s × 44100 = 58800
    // frames.
    struct Case { const char* name; std::vector<std::string> options; uint64_t frames; uint64_t frameBytes; const char* says; };
    const Case cases[] {
        { "OneBar", { "--bars", "1" }, 96000, 6, "Rendered 1 bars at 120 bpm (transport playing), 48000 Hz, 24-bit: " },
        { "HalfABarFloat", { "--bars", "0.5", "--bpm", "90", "--rate", "44100", "--float" }, 58800, 8,
          "Rendered 0.5 bars at 90 bpm (transport playing), 44100 Hz, 32-bit float: " },
        { "StoppedIsSilent", { "--bars", "1", "--stopped", "--block", "100" }, 96000, 6, "Peak level: -inf dBFS\n" },
        { "EdgesOfEachRange", { "--bars", "1", "--block", "8192", "--note", "0@0", "--note", "127@4" }, 96000, 6,
          "Rendered 1 bars at 120 bpm" },
        // a bar at the mean tempo, 90 bpm
        { "TempoRamp", { "--bars", "1", "--ramp-to", "60", "--note", "60@3" }, 128000, 6,
          "Rendered 1 bars at 120 to 60 bpm (transport playing)" },
        // a strict host that never calls on_main_thread reports nothing (it would exit with 3)
        { "StrictHostWithoutCallbacks", { "--bars", "1", "--strict", "--no-callback" }, 96000, 6,
          "Rendered 1 bars at 120 bpm" },
    };

    // EdgesOfEachRange uses the largest block, keys 0 and 127, and quarter 4, the very end of one
    // bar. TempoRamp's 2.667 s at the mean tempo gives 128000 frames.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = freshFolder (c.name);
        // Two folder levels that do not exist yet, so each case also shows the host creating them.
        const auto wav = folder / "new" / "folder" / "out.wav";
        auto args = c.options;
        args.insert (args.end(), { "--render", wav.string() });

        const auto run = runHost (folder, args);
        // ASSERT ends the whole test, so no later check reads a WAV that was never made.
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_NE (run.out.find (c.says), std::string::npos) << run.out;
        EXPECT_NE (run.out.find (wav.string()), std::string::npos) << run.out;
        EXPECT_EQ (run.err, "");
        // OneBar gives 44 + 96000 × 6 = 576044 bytes.
        EXPECT_EQ (std::filesystem::file_size (wav), 44 + c.frames * c.frameBytes);
        // Checked apart from the file size, since a header still claiming 0 bytes would pass the
        // size check above.
        EXPECT_EQ (dataSizeInHeader (wav), c.frames * c.frameBytes);
    }
}

// A larger block than the adapter's would reach the processor cut into pieces, not as asked.
static_assert (krevo::host::largestCommandLineBlock == krevo::clap::maximumBlockSamples);

TEST (KrevoHostCommand, AnArgumentOutOfRangeIsNamedWithItsRangeAndNothingIsWritten)
{
    // Each message names the option and its value, then the allowed range. The quarter's upper
    // bound follows the length in bars: 16 for the default 4 bars, 8 once --bars 2 is given.
    struct Case { std::vector<std::string> options; const char* says; };
    const Case cases[] {
        { { "--block", "100000" }, "--block 100000: the block size is a whole number from 1 to 8192" },
        { { "--block", "0" }, "--block 0: the block size is a whole number from 1 to 8192" },
        { { "--block", "-1" }, "--block -1: the block size is a whole number from 1 to 8192" },
        { { "--block", "1e30" }, "--block 1e30: the block size is a whole number from 1 to 8192" },
        { { "--block", "100.5" }, "--block 100.5: the block size is a whole number from 1 to 8192" },
        { { "--note", "300@1" }, "--note 300@1: the key is a whole number from 0 to 127" },
        { { "--note", "-1@1" }, "--note -1@1: the key is a whole number from 0 to 127" },
        { { "--note", "60.5@1" }, "--note 60.5@1: the key is a whole number from 0 to 127" },
        { { "--note", "60@-1" }, "--note 60@-1: the quarter is a number from 0 to 16 (the end of 4 bars)" },
        { { "--bars", "2", "--note", "60@8.5" },
          "--note 60@8.5: the quarter is a number from 0 to 8 (the end of 2 bars)" },
        { { "--note", "60@inf" }, "--note 60@inf: wants KEY@QUARTER, two numbers" },
        { { "--note", "60@nan" }, "--note 60@nan: wants KEY@QUARTER, two numbers" },
        { { "--note", "@1" }, "--note @1: wants KEY@QUARTER, two numbers" },
        { { "--rate", "999" }, "--rate 999: the sample rate is a number from 1000 to 1000000" },
        { { "--rate", "2e6" }, "--rate 2e6: the sample rate is a number from 1000 to 1000000" },
        { { "--bpm", "0.5" }, "--bpm 0.5: the tempo is a number from 1 to 999" },
        { { "--bpm", "1000" }, "--bpm 1000: the tempo is a number from 1 to 999" },
        { { "--ramp-to", "0" }, "--ramp-to 0: the tempo is a number from 1 to 999" },
        { { "--bars", "0" }, "--bars 0: the length in bars is a number above 0, at most 1000" },
        { { "--bars", "1001" }, "--bars 1001: the length in bars is a number above 0, at most 1000" },
        { { "--bars", "four" }, "--bars four: \"four\" is not a number" },
        { { "--gui-ms", "1e12" }, "--gui-ms 1e12: the time in ms is a whole number from 0 to 600000" },
        { { "--gui-click-ms", "-5" }, "--gui-click-ms -5: the time in ms is a whole number from 0 to 600000" },
        { { "--gui-size", "20000x10" }, "--gui-size 20000x10: each of the two is a number from 0 to 16384" },
        { { "--gui-size", "20x" }, "--gui-size 20x: \"\" is not a number" },
        { { "--gui-click", "5,6,soon" }, "--gui-click 5,6,soon: what a click awaits is menu, edit or clipboard" },
        { { "--gui-click", "5,-6,edit" }, "--gui-click 5,-6: each of the two is a number from 0 to 16384" },
        { { "--gui-await-change", "5,6,red" }, "--gui-await-change wants X,Y,RRGGBB" },
        { { "--gui-await-change", "5,99999,ff00ff" },
          "--gui-await-change 5,99999,ff00ff: each of X and Y is a number from 0 to 16384" },
        { { "--set", "Level=loud" }, "--set Level=loud: \"loud\" is not a number" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.says);
        const auto folder = freshFolder ("range");
        const auto wav = folder / "out.wav", state = folder / "state.bin";
        auto args = c.options;
        // --save-state is added so a rejected argument is shown to stop the state file as well as
        // the WAV.
        args.insert (args.end(), { "--render", wav.string(), "--save-state", state.string() });

        const auto run = runHost (folder, args);
        // Exit code 2 marks a bad argument, apart from the 1 of a failed write in the next test.
        EXPECT_EQ (run.exitCode, 2);
        // stderr must be exactly one prefixed line, with nothing else printed.
        EXPECT_EQ (run.err, "krevo-host: " + std::string (c.says) + "\n");
        EXPECT_EQ (run.out, "");
        EXPECT_FALSE (std::filesystem::exists (wav));
        EXPECT_FALSE (std::filesystem::exists (state));
    }
}

TEST (KrevoHostCommand, AFailedWriteSaysWhyExitsNonZeroAndLeavesNoFile)
{
    // fileSizeLimit 0 means no limit is set in the child.
    struct Case { const char* name; const char* target; std::vector<std::string> options; rlim_t fileSizeLimit; int exitCode; const char* says; };
    // DiskFull asks for 4 bars, 384000 frames × 6 = 2304000 bytes, far past the 256 KiB limit.
    // TooLongForAWav asks for 4000 quarters of 60 s at 1 MHz, 2.4e11 frames. It is refused with
    // exit code 2, as an argument is.
    const Case cases[] {
        { "FolderIsAFile", "blocker/out.wav", { "--bars", "1" }, 0, 1, ": Not a directory\n" },
        { "DiskFull", "out.wav", { "--bars", "4" }, 256 * 1024, 1, ": File too large\n" },
        { "TooLongForAWav", "out.wav", { "--bars", "1000", "--bpm", "1", "--rate", "1000000" }, 0, 2, "too long for a WAV file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = freshFolder (c.name);
        // A plain file named blocker goes into every case's folder; only FolderIsAFile writes
        // beneath it.
        std::ofstream (folder / "blocker").put ('x');
        const auto wav = folder / c.target;
        auto args = c.options;
        args.insert (args.end(), { "--render", wav.string() });

        const auto run = runHost (folder, args, c.fileSizeLimit);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.err;
        EXPECT_NE (run.err.find ("krevo-host: "), std::string::npos) << run.err;
        EXPECT_NE (run.err.find (c.says), std::string::npos) << run.err;
        // A failed render must not report success on stdout.
        EXPECT_EQ (run.out.find ("Rendered"), std::string::npos) << run.out;
        // Even a partly written file must be gone.
        EXPECT_FALSE (std::filesystem::exists (wav));
    }
}

TEST (KrevoHostCommand, NeedsTheSameMemoryForAnyLength)
{
    const auto folder = freshFolder ("memory");
    // At the default 120 bpm, 2 bars last 4 s and 30 bars last 60 s. The short run measures what
    // loading and running the plugin costs, so the difference isolates growth with length.
    const auto shortRun = runHost (folder, { "--bars", "2", "--render", (folder / "short.wav").string() });
    const auto longRun = runHost (folder, { "--bars", "30", "--render", (folder / "long.wav").string() });
    ASSERT_EQ (shortRun.exitCode, 0) << shortRun.err;
    ASSERT_EQ (longRun.exitCode, 0) << longRun.err;

    // A minute of stereo audio held in memory would be 23 MiB as floats alone.
    EXPECT_LT (longRun.maxRssKiB - shortRun.maxRssKiB, 4 * 1024) << shortRun.maxRssKiB << " KiB for 4 s, " << longRun.maxRssKiB << " KiB for 60 s";
}
