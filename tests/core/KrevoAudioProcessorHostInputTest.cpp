/*
 * Renders a full pattern with the transport playing, at each host sample rate and block size in a
 * table, and checks that every block stays finite and that the output reaches an audible level.
 * The table includes a block longer than the one passed to prepareToPlay and a host that announces
 * no rate at all. A second test renders blocks before prepareToPlay has ever been called.
 */
#include "core/KrevoAudioProcessor.h"

#include "tests/support/AudioChecks.h"
#include "tests/support/FakePlayHead.h"

#include <gtest/gtest.h>

namespace
{
// announcedBlock is what prepareToPlay receives and actualBlock is the size of every rendered
// block, so a case can feed blocks larger than were announced, as BlockLongerThanAnnounced does
// with 32 against 1000.
struct HostCase
{
    const char* name;
    double sampleRate;
    int announcedBlock;
    int actualBlock;
};

class HostRatesAndBlocks : public ::testing::TestWithParam<HostCase> {};

// Every master stage on, the pattern full, transport playing: whatever rate and block size the host picks, the
// output stays finite and the instrument plays.
TEST_P (HostRatesAndBlocks, RenderFiniteSound)
{
    const auto& c = GetParam();
    KrevoAudioProcessor processor;
    krevo::test::FakePlayHead head;
    head.playing = true;
    processor.setPlayHead (&head);
    processor.prepareToPlay (c.sampleRate, c.announcedBlock);

    for (int index = 25; index <= 30; ++index)
        processor.parameters[static_cast<size_t> (index)]->setValueNotifyingHost (index == 25 ? 0.3f : 1.0f);
    // Step rate index 5 is the 1/32 rate, so the half second holds many notes.
    processor.currentRate = 5;

    const auto rate = c.sampleRate > 0.0 ? c.sampleRate : 44100.0;   // what the processor falls back to
    // Enough blocks for about half a second plus one: at 44100 Hz in blocks of 64, 0.5 * 44100 /
    // 64 = 344.5 truncates to 344, giving 345 blocks; with no rate announced and 256-sample
    // blocks, 86 + 1 = 87 blocks.
    const auto numBlocks = static_cast<int> (0.5 * rate / c.actualBlock) + 1;
    float loudest = 0.0f;

    for (int block = 0; block < numBlocks; ++block)
    {
        const auto buffer = krevo::test::renderBlock (processor, head, c.actualBlock);
        ASSERT_TRUE (krevo::test::allFinite (buffer)) << "block " << block;
        loudest = std::max (loudest, krevo::test::peak (buffer));
    }

    // A peak above 1e-3 shows that notes sounded, not only that nothing overflowed.
    EXPECT_GT (loudest, 1.0e-3f);
}

INSTANTIATE_TEST_SUITE_P (Hosts, HostRatesAndBlocks, ::testing::Values (
    HostCase { "Rate8kBlock1", 8000.0, 1, 1 },
    HostCase { "Rate22kBlock17", 22050.0, 17, 17 },
    HostCase { "Rate44kBlock64", 44100.0, 64, 64 },
    HostCase { "Rate96kBlock4096", 96000.0, 4096, 4096 },
    HostCase { "Rate192kBlock333", 192000.0, 512, 333 },
    HostCase { "Rate384kBlock512", 384000.0, 512, 512 },
    HostCase { "BlockLongerThanAnnounced", 48000.0, 32, 1000 },
    HostCase { "NoRateAnnounced", 0.0, 0, 256 }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace

namespace
{
// No prepareToPlay and no rate: fifty 1024-sample blocks with the transport playing must still
// come out finite.
TEST (KrevoAudioProcessorHostInput, BlocksBeforeAnyPrepareAreSafe)
{
    KrevoAudioProcessor processor;
    krevo::test::FakePlayHead head;
    head.playing = true;
    processor.setPlayHead (&head);
    processor.parameters[28]->setValueNotifyingHost (1.0f);

    for (int block = 0; block < 50; ++block)
        ASSERT_TRUE (krevo::test::allFinite (krevo::test::renderBlock (processor, head, 1024)));
}
} // namespace
