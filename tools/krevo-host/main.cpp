// krevo-host: a small offline CLAP host. Loads a .clap, lists what it offers, saves and loads its state, and
// renders it with a running (or stopped) transport and notes into a WAV file, and photographs its editor.
#include "tools/krevo-host/ClapHost.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
const char* const usage =
    "usage: krevo-host PLUGIN.clap [options]\n"
    "  --id ID              plug-in id inside the file (default: the first)\n"
    "  --list               print the descriptor, ports and parameters\n"
    "  --load-state FILE    load a state saved earlier\n"
    "  --set ID=VALUE       set a parameter (normalised 0..1) before rendering; ID is the host id or the name\n"
    "  --gui-shot FILE.png  open the editor in a window (needs a display), save what it shows, close it\n"
    "  --gui-ms N           milliseconds the editor is served before its picture is taken (default 1000)\n"
    "  --gui-size WxH       ask the editor for this size (physical pixels) before it is shown\n"
    "  --gui-click X,Y      left-click at a point of the editor window after it is shown; repeatable\n"
    "  --save-state FILE    save the state after loading, setting and the editor's clicks\n"
    "  --render FILE.wav    render to a WAV file (24-bit; --float for 32-bit float)\n"
    "  --bars N             length in 4/4 bars (default 4)\n"
    "  --bpm X              tempo (default 120)\n"
    "  --rate HZ            sample rate (default 48000)\n"
    "  --block N            block size (default 512)\n"
    "  --stopped            the transport is present but stopped\n"
    "  --no-transport       the host gives no transport at all\n"
    "  --note KEY@QUARTER   a note (velocity 0.8, one quarter long) at a position in quarter notes; repeatable\n"
    "  --float              write 32-bit float samples\n"
    "  --verbose            echo the plug-in's log\n";

struct NoteRequest
{
    int key;
    double quarter;
};

bool readFile (const std::string& path, std::vector<uint8_t>& data)
{
    std::ifstream file (path, std::ios::binary);
    if (! file)
        return false;

    data.assign (std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>());
    return true;
}

bool writeFile (const std::string& path, const std::vector<uint8_t>& data)
{
    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file.write (reinterpret_cast<const char*> (data.data()), static_cast<std::streamsize> (data.size()));
    return static_cast<bool> (file);
}

std::string flagsText (uint32_t flags)
{
    std::string text;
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
        const auto value = instance.paramValue (p.id).value_or (std::nan (""));
        std::printf ("  %2zu id %10u  %-20s default %.4f value %.4f \"%s\" [%s]\n", i, p.id, p.name.c_str(), p.defaultValue, value,
                     instance.valueToText (p.id, value).value_or ("?").c_str(), flagsText (p.flags).c_str());
    }
}

std::optional<clap_id> resolveParam (const krevo::host::PluginInstance& instance, const std::string& key)
{
    for (const auto& p : instance.params())
        if (p.name == key || std::to_string (p.id) == key)
            return p.id;

    return std::nullopt;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2 || std::strcmp (argv[1], "--help") == 0 || std::strcmp (argv[1], "-h") == 0)
    {
        std::fputs (usage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }

    const std::string pluginPath = argv[1];
    std::string pluginId, loadPath, savePath, renderPath;
    std::vector<std::pair<std::string, double>> sets;
    std::vector<NoteRequest> notes;
    krevo::host::GuiShotSettings guiShot;
    bool doList = false, asFloat = false, verbose = false;
    double bars = 4.0;
    krevo::host::RenderSettings settings;

    for (int i = 2; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const auto next = [&] () -> std::string
        {
            if (i + 1 >= argc)
            {
                std::fprintf (stderr, "krevo-host: %s needs a value\n", arg.c_str());
                std::exit (2);
            }
            return argv[++i];
        };
        const auto number = [&] (const std::string& text) -> double
        {
            char* end = nullptr;
            const auto value = std::strtod (text.c_str(), &end);
            if (end == text.c_str() || *end != 0 || ! std::isfinite (value))
            {
                std::fprintf (stderr, "krevo-host: %s is not a number\n", text.c_str());
                std::exit (2);
            }
            return value;
        };

        if (arg == "--id")                 pluginId = next();
        else if (arg == "--list")          doList = true;
        else if (arg == "--load-state")    loadPath = next();
        else if (arg == "--save-state")    savePath = next();
        else if (arg == "--render")        renderPath = next();
        else if (arg == "--bars")          bars = number (next());
        else if (arg == "--bpm")           settings.transport.bpm = number (next());
        else if (arg == "--rate")          settings.sampleRate = number (next());
        else if (arg == "--block")         settings.maxBlock = static_cast<uint32_t> (number (next()));
        else if (arg == "--stopped")       settings.transport.playing = false;
        else if (arg == "--no-transport")  settings.transport.present = false;
        else if (arg == "--float")         asFloat = true;
        else if (arg == "--gui-shot")      guiShot.pngPath = next();
        else if (arg == "--gui-ms")        guiShot.waitMs = static_cast<int> (number (next()));
        else if (arg == "--gui-size" || arg == "--gui-click")
        {
            const auto text = next();
            const auto split = text.find_first_of (arg == "--gui-size" ? "x" : ",");
            if (split == std::string::npos)
            {
                std::fprintf (stderr, "krevo-host: %s wants %s\n", arg.c_str(), arg == "--gui-size" ? "WxH" : "X,Y");
                return 2;
            }
            const auto first = number (text.substr (0, split)), second = number (text.substr (split + 1));
            if (first < 0.0 || second < 0.0 || first > 16384.0 || second > 16384.0)
            {
                std::fprintf (stderr, "krevo-host: %s is out of range\n", text.c_str());
                return 2;
            }
            if (arg == "--gui-size")
                guiShot.size = std::make_pair (static_cast<uint32_t> (first), static_cast<uint32_t> (second));
            else
                guiShot.clicks.emplace_back (static_cast<int> (first), static_cast<int> (second));
        }
        else if (arg == "--verbose")       verbose = true;
        else if (arg == "--set")
        {
            const auto text = next();
            const auto equals = text.rfind ('=');
            if (equals == std::string::npos)
            {
                std::fprintf (stderr, "krevo-host: --set wants ID=VALUE\n");
                return 2;
            }
            sets.emplace_back (text.substr (0, equals), number (text.substr (equals + 1)));
        }
        else if (arg == "--note")
        {
            const auto text = next();
            const auto at = text.find ('@');
            notes.push_back ({ static_cast<int> (number (text.substr (0, at))), at == std::string::npos ? 0.0 : number (text.substr (at + 1)) });
        }
        else
        {
            std::fprintf (stderr, "krevo-host: unknown option %s\n%s", arg.c_str(), usage);
            return 2;
        }
    }

    if (bars <= 0.0 || bars > 1000.0 || settings.transport.bpm < 1.0 || settings.transport.bpm > 999.0
        || settings.sampleRate < 1000.0 || settings.sampleRate > 1.0e6 || settings.maxBlock == 0 || settings.maxBlock > 1u << 20)
    {
        std::fprintf (stderr, "krevo-host: length, tempo, rate or block size out of range\n");
        return 2;
    }

    std::string error;
    auto library = krevo::host::PluginLibrary::open (pluginPath, error);
    if (library == nullptr)
    {
        std::fprintf (stderr, "krevo-host: %s\n", error.c_str());
        return 1;
    }

    krevo::host::PluginInstance::Options options;
    options.echoLog = verbose;
    int result = 0;

    {
        krevo::host::PluginInstance instance (*library, pluginId, options);
        if (! instance.isValid())
        {
            std::fprintf (stderr, "krevo-host: %s\n", instance.error().c_str());
            return 1;
        }

        if (! loadPath.empty())
        {
            std::vector<uint8_t> data;
            if (! readFile (loadPath, data) || ! instance.loadState (data))
            {
                std::fprintf (stderr, "krevo-host: cannot load the state %s\n", loadPath.c_str());
                return 1;
            }
        }

        std::vector<std::pair<clap_id, double>> values;
        for (const auto& [key, value] : sets)
        {
            const auto id = resolveParam (instance, key);
            if (! id)
            {
                std::fprintf (stderr, "krevo-host: no parameter %s\n", key.c_str());
                return 1;
            }
            values.emplace_back (*id, value);
        }

        if (! values.empty())
            instance.setParams (values);

        if (doList)
            list (instance);

        if (! guiShot.pngPath.empty())
        {
            if (guiShot.waitMs < 0 || guiShot.waitMs > 600000)
            {
                std::fprintf (stderr, "krevo-host: --gui-ms is out of range\n");
                return 2;
            }

            if (const auto problem = krevo::host::takeGuiShot (instance, guiShot); ! problem.empty())
            {
                std::fprintf (stderr, "krevo-host: %s\n", problem.c_str());
                return 1;
            }
        }

        if (! savePath.empty())
        {
            std::vector<uint8_t> data;
            if (! instance.saveState (data) || ! writeFile (savePath, data))
            {
                std::fprintf (stderr, "krevo-host: cannot save the state to %s\n", savePath.c_str());
                return 1;
            }
            std::printf ("Saved the state (%zu bytes) to %s\n", data.size(), savePath.c_str());
        }

        if (! renderPath.empty())
        {
            const auto secondsPerQuarter = 60.0 / settings.transport.bpm;
            settings.frames = static_cast<uint64_t> (std::llround (bars * 4.0 * secondsPerQuarter * settings.sampleRate));

            for (const auto& note : notes)
            {
                const auto frame = static_cast<uint64_t> (std::llround (note.quarter * secondsPerQuarter * settings.sampleRate));
                settings.events.push_back (krevo::host::HostEvent::noteOn (frame, note.key, 0.8));
                settings.events.push_back (krevo::host::HostEvent::noteOff (frame + static_cast<uint64_t> (secondsPerQuarter * settings.sampleRate), note.key));
            }

            krevo::host::RenderedAudio audio;
            if (! instance.render (settings, audio))
            {
                std::fprintf (stderr, "krevo-host: rendering failed: %s\n", instance.error().c_str());
                return 1;
            }

            std::error_code folderError;
            if (const auto folder = std::filesystem::path (renderPath).parent_path(); ! folder.empty())
                std::filesystem::create_directories (folder, folderError);

            if (! krevo::host::writeWav (renderPath, audio, asFloat))
            {
                std::fprintf (stderr, "krevo-host: cannot write %s\n", renderPath.c_str());
                return 1;
            }

            const auto peak = audio.peak();
            const auto peakDb = peak > 0.0f ? 20.0 * std::log10 (static_cast<double> (peak)) : -std::numeric_limits<double>::infinity();
            std::error_code ignored;
            const auto absolute = std::filesystem::absolute (renderPath, ignored);
            const auto finite = audio.allFinite();
            std::printf ("Rendered %g bars at %g bpm (%s), %g Hz, %s: %s\nPeak level: %.1f dBFS%s\n", bars, settings.transport.bpm,
                         ! settings.transport.present ? "no transport" : (settings.transport.playing ? "transport playing" : "transport stopped"),
                         settings.sampleRate, asFloat ? "32-bit float" : "24-bit", absolute.c_str(), peakDb,
                         finite ? "" : " (the plug-in produced non-finite samples)");

            if (! finite)
                result = 1;
        }

        instance.pumpMainThread (0);

        for (const auto& problem : instance.problems())
        {
            std::fprintf (stderr, "krevo-host: %s\n", problem.c_str());
            result = 3;
        }
    }

    return result;
}
