// krevo-host: a small offline CLAP host. Loads a .clap, lists what it offers, saves and loads its state, and
// renders it with a running (or stopped) transport and notes into a WAV file, and photographs its editor.
#include "tools/krevo-host/ClapHost.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace
{
// Printed to stderr with status 2 when no plug-in is given or an option is unknown, and to stdout
// with status 0 for --help or -h.
const char* const usage =
    "usage: krevo-host PLUGIN.clap [options]\n"
    "  --id ID              plug-in id inside the file (default: the first)\n"
    "  --list               print the descriptor, ports and parameters\n"
    "  --load-state FILE    load a state saved earlier\n"
    "  --set ID=VALUE       set a parameter (normalised 0..1) before rendering; ID is the host id or the name\n"
    "  --gui-shot FILE.png  open the editor in a window (needs a display), save what it shows, close it\n"
    "  --gui-ms N           milliseconds the editor is served after it has drawn its whole window (default 0)\n"
    "  --gui-size WxH       ask the editor for this size (physical pixels) before it is shown\n"
    "  --gui-click X,Y[,W]  left-click at a point of the editor window once it is drawn; repeatable. W is what the\n"
    "                       click must bring about before anything goes on: menu (a menu drawn where the next click\n"
    "                       goes), edit (mark_dirty, a parameter flush or a resize request) or clipboard (a new\n"
    "                       clipboard owner, then asked for its targets from the main thread as Qt asks, serving\n"
    "                       nothing until it answers or 5 s pass; prints how long the answer took)\n"
    "  --gui-click-ms N     milliseconds the editor is served after each click (default 0)\n"
    "  --gui-await-change X,Y,RRGGBB  before the picture, wait until the pixel at X,Y no longer shows that colour\n"
    "  --save-state FILE    save the state after loading, setting and the editor's clicks\n"
    "  --render FILE.wav    render to a WAV file (24-bit; --float for 32-bit float)\n"
    "  --bars N             length in 4/4 bars (default 4)\n"
    "  --bpm X              tempo (default 120)\n"
    "  --ramp-to X          the tempo ramps evenly from --bpm to X over the render (sent as tempo_inc)\n"
    "  --rate HZ            sample rate (default 48000)\n"
    "  --block N            block size (default 512, at most 8192)\n"
    "  --stopped            the transport is present but stopped\n"
    "  --no-transport       the host gives no transport at all\n"
    "  --note KEY@QUARTER   a note (key 0..127, velocity 0.8, one quarter long) at a position in quarter notes\n"
    "                       from 0 to the render's end; repeatable\n"
    "  --float              write 32-bit float samples\n"
    "  --verbose            echo the plug-in's log\n"
    "  --no-callback        answer no request_callback, as hosts that never call on_main_thread\n"
    "  --strict             report, as a strict host would, registrations inside init and a rescan or modified\n"
    "                       mark inside state.load (exit 3)\n";

// The key is range-checked while parsing; the quarter only once the render's length is known.
struct NoteRequest
{
    std::string text; // as given, for the error that names it
    int key;
    double quarter;
};

/** What the command line asks for, in the order it is done: load, set, list, editor picture, save, render. */
struct CommandLine
{
    std::string pluginPath, pluginId, loadPath, savePath, renderPath;
    // Parameter keys stay text until the instance exists, because a name can only be matched
    // against its parameter list.
    std::vector<std::pair<std::string, double>> sets;
    std::vector<NoteRequest> notes;
    krevo::host::GuiShotSettings guiShot;
    bool doList = false, asFloat = false, verbose = false;
    bool noCallback = false, strict = false;
    double bars = 4.0;
    std::optional<double> rampToBpm;
    krevo::host::RenderSettings settings;   // frames and events follow from bars and notes
};

bool readFile (const std::string& path, std::vector<uint8_t>& data)
{
    std::ifstream file (path, std::ios::binary);
    if (! file)
        return false;

    // An empty file gives empty data and still counts as read.
    data.assign (std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>());
    return true;
}

bool writeFile (const std::string& path, const std::vector<uint8_t>& data)
{
    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    // An unopened file leaves the stream failed, so the write is skipped and false is returned.
    file.write (reinterpret_cast<const char*> (data.data()), static_cast<std::streamsize> (data.size()));
    return static_cast<bool> (file);
}

std::string flagsText (uint32_t flags)
{
    std::string text;
    // Names are joined with commas and only for bits that are set, so a parameter with none of
    // these flags shows empty brackets.
    const auto add = [&] (uint32_t bit, const char* name) { if ((flags & bit) != 0) text += (text.empty() ? "" : ",") + std::string (name); };
    add (CLAP_PARAM_IS_AUTOMATABLE, "automatable");
    add (CLAP_PARAM_IS_STEPPED, "stepped");
    add (CLAP_PARAM_IS_BYPASS, "bypass");
    add (CLAP_PARAM_IS_HIDDEN, "hidden");
    add (CLAP_PARAM_IS_READONLY, "readonly");
    return text;
}

void list (const krevo::host::PluginInstance& instance)
{
    const auto& d = instance.descriptor();
    std::printf ("id:          %s\nname:        %s\nvendor:      %s\nversion:     %s\nclap:        %u.%u.%u\n", d.id, d.name, d.vendor,
                 d.version, d.clap_version.major, d.clap_version.minor, d.clap_version.revision);
    std::printf ("url:         %s\nmanual:      %s\nsupport:     %s\ndescription: %s\nfeatures:   ", d.url, d.manual_url,
                 d.support_url, d.description);
    // The features list ends at a null entry and may itself be null.
    for (auto* feature = d.features; feature != nullptr && *feature != nullptr; ++feature)
        std::printf (" %s", *feature);
    std::printf ("\nlatency:     %u\ntail:        %u\n", instance.latency(), instance.tail());

    for (const auto input : { true, false })
    {
        for (const auto& port : instance.audioPorts (input))
            std::printf ("audio %s:   %u \"%s\" %u channels %s%s\n", input ? "in " : "out", port.id, port.name.c_str(), port.channels,
                         port.type.c_str(), (port.flags & CLAP_AUDIO_PORT_IS_MAIN) != 0 ? " main" : "");
        for (const auto& port : instance.notePorts (input))
            std::printf ("notes %s:   %u \"%s\" dialects %u preferred %u\n", input ? "in " : "out", port.id, port.name.c_str(),
                         port.supportedDialects, port.preferredDialect);
    }

    const auto params = instance.params();
    std::printf ("parameters:  %zu\n", params.size());
    for (size_t i = 0; i < params.size(); ++i)
    {
        const auto& p = params[i];
        // A value that cannot be read shows as nan, and that NaN still goes to valueToText, which
        // shows ? when it gives no text.
        const auto value = instance.paramValue (p.id).value_or (std::nan (""));
        std::printf ("  %2zu id %10u  %-20s default %.4f value %.4f \"%s\" [%s]\n", i, p.id, p.name.c_str(), p.defaultValue, value,
                     instance.valueToText (p.id, value).value_or ("?").c_str(), flagsText (p.flags).c_str());
    }
}

std::optional<clap_id> resolveParam (const krevo::host::PluginInstance& instance, const std::string& key)
{
    // The first parameter, in list order, whose name or decimal id equals the key wins, so a name
    // made of digits can also match another parameter's id.
    for (const auto& p : instance.params())
        if (p.name == key || std::to_string (p.id) == key)
            return p.id;

    return std::nullopt;
}

[[noreturn]] void fail (const std::string& message)
{
    std::fprintf (stderr, "krevo-host: %s\n", message.c_str());
    // Status 2 marks a usage error; main uses 1 for a failure while running and 3 for recorded
    // problems.
    std::exit (2);
}

// What the host can honour.
constexpr double maxBars = 1000.0;
// Kept as a double so it can be passed as a range bound to numberIn.
constexpr double maxBlock = krevo::host::largestCommandLineBlock;
constexpr double maxWaitMs = 600000.0;
static_assert (krevo::host::largestCommandLineBlock == 8192, "the usage text names the block limit");

std::string numberText (double value)
{
    char text[32];
    // %.10g prints 120 as 120 and 0.5 as 0.5, with no trailing zeros.
    std::snprintf (text, sizeof (text), "%.10g", value);
    return text;
}

/** "a whole number from 1 to 8192", for an error message. */
std::string rangeText (double low, double high, bool whole)
{
    return std::string (whole ? "a whole number" : "a number") + " from " + numberText (low) + " to "
           + numberText (high);
}

/** The number a whole text spells, or NaN. */
double numberOrNan (const std::string& text)
{
    char* end = nullptr;
    const auto value = std::strtod (text.c_str(), &end);
    // An empty text, trailing characters such as "12x" and a spelled-out infinity or NaN all give
    // NaN, so callers test for NaN only.
    return end == text.c_str() || *end != 0 || ! std::isfinite (value) ? std::nan ("") : value;
}

/** Reads the options after the plug-in's path; a usage error is printed and ends the program with 2. */
CommandLine parseCommandLine (int argc, char** argv)
{
    CommandLine options;
    // main has already checked that argv[1] exists.
    options.pluginPath = argv[1];
    auto& settings = options.settings;

    for (int i = 2; i < argc; ++i)
    {
        const std::string arg = argv[i];
        std::string given; // the option's whole value, for an error message
        // Consumes the following argument as the option's value and keeps it for messages; a
        // missing value ends the program.
        const auto next = [&] () -> std::string
        {
            if (i + 1 >= argc)
                fail (arg + " needs a value");
            given = argv[++i];
            return given;
        };
        const auto number = [&] (const std::string& text) -> double
        {
            const auto value = numberOrNan (text);
            if (std::isnan (value))
                fail (arg + " " + given + ": \"" + text + "\" is not a number");
            return value;
        };
        // Checked before any conversion to an integer, which would be undefined for a value out of its range.
        const auto numberIn = [&] (const std::string& text, double low, double high, bool whole, const char* what)
        {
            const auto value = number (text);
            // --block 8192.5 fails as not whole, --block 0 as below 1, both before the cast to an
            // integer.
            if (value < low || value > high || (whole && value != std::floor (value)))
                fail (arg + " " + text + ": " + what + " is " + rangeText (low, high, whole));
            return value;
        };

        if (arg == "--id")                 options.pluginId = next();
        else if (arg == "--list")          options.doList = true;
        else if (arg == "--load-state")    options.loadPath = next();
        else if (arg == "--save-state")    options.savePath = next();
        else if (arg == "--render")        options.renderPath = next();
        else if (arg == "--bars")
        {
            const auto text = next();
            options.bars = number (text);
            // Bars need not be whole: 2.5 bars are 10 quarters.
            if (options.bars <= 0.0 || options.bars > maxBars)
                fail ("--bars " + text + ": the length in bars is a number above 0, at most " + numberText (maxBars));
        }
        else if (arg == "--bpm")
            settings.transport.bpm = numberIn (next(), 1.0, 999.0, false, "the tempo");
        else if (arg == "--ramp-to")
            options.rampToBpm = numberIn (next(), 1.0, 999.0, false, "the tempo");
        else if (arg == "--rate")
            settings.sampleRate = numberIn (next(), 1000.0, 1.0e6, false, "the sample rate");
        else if (arg == "--block")
            settings.maxBlock = static_cast<uint32_t> (numberIn (next(), 1.0, maxBlock, true, "the block size"));
        else if (arg == "--stopped")       settings.transport.playing = false;
        else if (arg == "--no-transport")  settings.transport.present = false;
        else if (arg == "--float")         options.asFloat = true;
        else if (arg == "--verbose")       options.verbose = true;
        else if (arg == "--no-callback")   options.noCallback = true;
        else if (arg == "--strict")        options.strict = true;
        else if (arg == "--gui-shot")      options.guiShot.pngPath = next();
        else if (arg == "--gui-ms")
            options.guiShot.waitMs = static_cast<int> (numberIn (next(), 0.0, maxWaitMs, true, "the time in ms"));
        else if (arg == "--gui-click-ms")
            options.guiShot.clickWaitMs = static_cast<int> (numberIn (next(), 0.0, maxWaitMs, true, "the time in ms"));
        else if (arg == "--gui-size" || arg == "--gui-click")
        {
            auto text = next();
            auto await = krevo::host::GuiAwait::nothing;
            // The search for a second comma starts after the first, so "10,20,menu" finds the
            // comma before menu; with no comma npos + 1 wraps to 0 and still finds none.
            if (const auto named = text.find (',', text.find (',') + 1);
                arg == "--gui-click" && named != std::string::npos)
            {
                const auto word = text.substr (named + 1);
                if (word == "menu")
                    await = krevo::host::GuiAwait::menu;
                else if (word == "edit")
                    await = krevo::host::GuiAwait::edit;
                else if (word == "clipboard")
                    await = krevo::host::GuiAwait::clipboard;
                else
                    fail (arg + " " + text + ": what a click awaits is menu, edit or clipboard");
                // The word is cut off so the split below sees only the two numbers.
                text.resize (named);
            }
            const auto split = text.find_first_of (arg == "--gui-size" ? "x" : ",");
            if (split == std::string::npos)
                fail (arg + (arg == "--gui-size" ? " wants WxH" : " wants X,Y"));
            // Fractional coordinates pass the range check and are truncated by the casts below:
            // 10.7 becomes 10.
            const auto first = number (text.substr (0, split)), second = number (text.substr (split + 1));
            if (first < 0.0 || second < 0.0 || first > 16384.0 || second > 16384.0)
                fail (arg + " " + text + ": each of the two is " + rangeText (0.0, 16384.0, false));
            if (arg == "--gui-size")
                options.guiShot.size = std::make_pair (static_cast<uint32_t> (first), static_cast<uint32_t> (second));
            else
                options.guiShot.clicks.push_back ({ static_cast<int> (first), static_cast<int> (second), 1u, await });
        }
        else if (arg == "--gui-await-change")
        {
            const auto text = next();
            const auto firstComma = text.find (','), secondComma = text.find (',', firstComma + 1);
            const auto colour = secondComma != std::string::npos ? text.substr (secondComma + 1) : std::string();
            // Two commas and exactly six hex digits after the second are required, so the stoul
            // below always has a number to read.
            if (secondComma == std::string::npos || colour.size() != 6
                || colour.find_first_not_of ("0123456789abcdefABCDEF") != std::string::npos)
                fail (arg + " wants X,Y,RRGGBB");
            const auto x = number (text.substr (0, firstComma));
            const auto y = number (text.substr (firstComma + 1, secondComma - firstComma - 1));
            if (x < 0.0 || y < 0.0 || x > 16384.0 || y > 16384.0)
                fail (arg + " " + text + ": each of X and Y is " + rangeText (0.0, 16384.0, false));
            options.guiShot.awaitChange =
                krevo::host::GuiPixelChange { static_cast<int> (x), static_cast<int> (y),
                                              static_cast<uint32_t> (std::stoul (colour, nullptr, 16)) };
        }
        else if (arg == "--set")
        {
            const auto text = next();
            // The last '=' splits, so "a=b=0.5" sets the parameter named a=b to 0.5.
            const auto equals = text.rfind ('=');
            if (equals == std::string::npos)
                fail ("--set wants ID=VALUE");
            options.sets.emplace_back (text.substr (0, equals), number (text.substr (equals + 1)));
        }
        else if (arg == "--note")
        {
            const auto text = next();
            const auto at = text.find ('@');
            // Without '@' the note starts at quarter 0, and substr(0, npos) takes the whole text
            // as the key.
            const auto keyText = text.substr (0, at),
                       quarterText = at == std::string::npos ? "0" : text.substr (at + 1);
            const auto key = numberOrNan (keyText), quarter = numberOrNan (quarterText);
            if (std::isnan (key) || std::isnan (quarter))
                fail ("--note " + text + ": wants KEY@QUARTER, two numbers");
            // Keys must be whole, so 60.5 is refused rather than truncated.
            if (key < 0.0 || key > 127.0 || key != std::floor (key))
                fail ("--note " + text + ": the key is " + rangeText (0.0, 127.0, true));
            options.notes.push_back ({ text, static_cast<int> (key), quarter });
        }
        else
        {
            // Unlike fail, an unknown option also prints the usage text.
            std::fprintf (stderr, "krevo-host: unknown option %s\n%s", arg.c_str(), usage);
            std::exit (2);
        }
    }

    // Checked once the length is known: a note after the render's end would never sound.
    for (const auto& note : options.notes)
        if (note.quarter < 0.0 || note.quarter > 4.0 * options.bars)
            fail ("--note " + note.text + ": the quarter is " + rangeText (0.0, 4.0 * options.bars, false)
                  + " (the end of " + numberText (options.bars) + " bars)");

    // with a ramp, the bars pass at the mean of the two tempos
    auto& transport = settings.transport;
    const auto meanBpm = options.rampToBpm ? 0.5 * (transport.bpm + *options.rampToBpm) : transport.bpm;
    // Example: --bpm 120 --ramp-to 180 gives a mean of 150, so 4 bars (16 quarters) at 48000 Hz
    // last 16 * 60 / 150 * 48000 = 307200 frames.
    settings.frames = static_cast<uint64_t> (std::llround (options.bars * 4.0 * 60.0 / meanBpm * settings.sampleRate));

    // The whole tempo difference is spread over the render: (180 - 120) / 307200 per frame in the
    // example above.
    if (options.rampToBpm && settings.frames > 0)
        transport.bpmPerFrame = (*options.rampToBpm - transport.bpm) / static_cast<double> (settings.frames);

    // Checked while parsing, so an impossible length ends with status 2 before the plug-in is
    // loaded.
    if (! options.renderPath.empty() && settings.frames > krevo::host::WavWriter::maxFrames (options.asFloat))
        fail ("the render is too long for a WAV file: " + std::to_string (settings.frames) + " frames, at most "
              + std::to_string (krevo::host::WavWriter::maxFrames (options.asFloat)));

    // the notes stand at quarters of the render, which starts at quarter 0
    for (const auto& note : options.notes)
    {
        // The note-on rounds to the nearest frame; the note-off one quarter later truncates, and
        // falls back to the render's end when frameAt gives no finite frame.
        const auto frame = static_cast<uint64_t> (std::llround (transport.frameAt (note.quarter, settings.sampleRate)));
        const auto endFrame = transport.frameAt (note.quarter + 1.0, settings.sampleRate);
        // Velocity is always 0.8.
        settings.events.push_back (krevo::host::HostEvent::noteOn (frame, note.key, 0.8));
        settings.events.push_back (krevo::host::HostEvent::noteOff (
            std::isfinite (endFrame) ? static_cast<uint64_t> (endFrame) : settings.frames, note.key));
    }

    return options;
}

// A render with non-finite samples keeps its file but is told apart so main can exit with status
// 1.
enum class RenderOutcome { written, writtenNonFinite, failed };

/** Renders into the WAV file as the audio comes, and says what came of it. */
RenderOutcome renderToFile (krevo::host::PluginInstance& instance, const CommandLine& options)
{
    const auto& settings = options.settings;
    const auto& path = options.renderPath;

    std::error_code folderError;
    // A failure to create folders is ignored here; open then fails with the system's own reason.
    if (const auto folder = std::filesystem::path (path).parent_path(); ! folder.empty())
        std::filesystem::create_directories (folder, folderError);

    krevo::host::WavWriter writer;
    if (! writer.open (path, settings.sampleRate, options.asFloat, settings.frames))
    {
        std::fprintf (stderr, "krevo-host: cannot write %s: %s\n", path.c_str(), writer.error().c_str());
        return RenderOutcome::failed;
    }

    // Each block goes to the writer while the render runs; a false return from write stops the
    // render there.
    const auto rendered = instance.render (settings, [&writer] (const float* left, const float* right, uint32_t frames)
    {
        return writer.write (left, right, frames);
    });

    // A successful render must still finish the file; after a failed render, only an error the
    // writer recorded counts as a write failure, otherwise the failure is the plug-in's and is
    // reported below.
    if (rendered ? ! writer.finish() : ! writer.error().empty())
    {
        std::fprintf (stderr, "krevo-host: cannot write %s: %s\n", path.c_str(), writer.error().c_str());
        return RenderOutcome::failed;
    }

    if (! rendered)
    {
        // Removes the incomplete file so no partial WAV is left.
        writer.discard();
        std::fprintf (stderr, "krevo-host: rendering failed: %s\n", instance.error().c_str());
        return RenderOutcome::failed;
    }

    const auto peak = writer.peak();
    const auto finite = writer.allFinite();
    // A peak of 1.0 prints as 0.0 dBFS and 0.5 as -6.0; pure silence prints as -inf.
    const auto peakDb = peak > 0.0f ? 20.0 * std::log10 (static_cast<double> (peak)) : -std::numeric_limits<double>::infinity();
    std::error_code ignored;
    const auto absolute = std::filesystem::absolute (path, ignored);
    const auto tempoText = numberText (settings.transport.bpm)
                           + (options.rampToBpm ? " to " + numberText (*options.rampToBpm) : std::string());
    std::printf (
        "Rendered %g bars at %s bpm (%s), %g Hz, %s: %s\nPeak level: %.1f dBFS%s\n", options.bars, tempoText.c_str(),
        ! settings.transport.present ? "no transport"
                                     : (settings.transport.playing ? "transport playing" : "transport stopped"),
        settings.sampleRate, options.asFloat ? "32-bit float" : "24-bit", absolute.c_str(), peakDb,
        finite ? "" : " (the plug-in produced non-finite samples)");

    // The file stays in both cases; only the outcome differs.
    return finite ? RenderOutcome::written : RenderOutcome::writtenNonFinite;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2 || std::strcmp (argv[1], "--help") == 0 || std::strcmp (argv[1], "-h") == 0)
    {
        // A missing plug-in is a usage error; asking for help is not.
        std::fputs (usage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }

#ifdef SIGXFSZ
    // Past a file-size limit the write then fails with a message, instead of the signal ending the render unexplained.
    std::signal (SIGXFSZ, SIG_IGN);
#endif

    // Usage errors end the program inside parsing, before any library is loaded.
    const auto options = parseCommandLine (argc, argv);

    std::string error;
    auto library = krevo::host::PluginLibrary::open (options.pluginPath, error);
    if (library == nullptr)
    {
        std::fprintf (stderr, "krevo-host: %s\n", error.c_str());
        return 1;
    }

    krevo::host::PluginInstance::Options instanceOptions;
    instanceOptions.echoLog = options.verbose;
    instanceOptions.answerCallbackRequests = ! options.noCallback;
    instanceOptions.strict = options.strict;
    int result = 0;

    {
        // The instance lives in this block so it is destroyed before the library it came from.
        krevo::host::PluginInstance instance (*library, options.pluginId, instanceOptions);
        if (! instance.isValid())
        {
            std::fprintf (stderr, "krevo-host: %s\n", instance.error().c_str());
            return 1;
        }

        if (! options.loadPath.empty())
        {
            std::vector<uint8_t> data;
            // The state is loaded before --set, so values set on the command line override it.
            if (! readFile (options.loadPath, data) || ! instance.loadState (data))
            {
                std::fprintf (stderr, "krevo-host: cannot load the state %s\n", options.loadPath.c_str());
                return 1;
            }
        }

        std::vector<std::pair<clap_id, double>> values;
        for (const auto& [key, value] : options.sets)
        {
            const auto id = resolveParam (instance, key);
            if (! id)
            {
                std::fprintf (stderr, "krevo-host: no parameter %s\n", key.c_str());
                return 1;
            }
            values.emplace_back (*id, value);
        }

        // All values go in one call while the plug-in is inactive.
        if (! values.empty())
            instance.setParams (values);

        if (options.doList)
            list (instance);

        if (! options.guiShot.pngPath.empty())
        {
            if (const auto problem = krevo::host::takeGuiShot (instance, options.guiShot); ! problem.empty())
            {
                std::fprintf (stderr, "krevo-host: %s\n", problem.c_str());
                return 1;
            }
        }

        if (! options.savePath.empty())
        {
            std::vector<uint8_t> data;
            // Saved after loading, setting and the editor's clicks, so their effects are part of
            // the state.
            if (! instance.saveState (data) || ! writeFile (options.savePath, data))
            {
                std::fprintf (stderr, "krevo-host: cannot save the state to %s\n", options.savePath.c_str());
                return 1;
            }
            std::printf ("Saved the state (%zu bytes) to %s\n", data.size(), options.savePath.c_str());
        }

        if (! options.renderPath.empty())
        {
            const auto outcome = renderToFile (instance, options);
            if (outcome == RenderOutcome::failed)
                return 1;

            if (outcome == RenderOutcome::writtenNonFinite)
                result = 1;
        }

        // A last pass serves the main-thread work the render left pending, before the problems are
        // read.
        instance.pumpMainThread (0);

        for (const auto& problem : instance.problems())
        {
            std::fprintf (stderr, "krevo-host: %s\n", problem.c_str());
            // Any recorded problem makes the status 3, overriding the 1 for non-finite samples.
            result = 3;
        }
    }

    return result;
}
