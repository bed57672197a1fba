/*
 * Maps a sample slot number to the embedded WAV bytes of one sample. A static table pairs each
 * sample pointer with its size in slot order, fifteen rows per bank for kick, snare, noise 1 and
 * noise 2. The lookup checks the slot against the table's length before indexing, so a caller gets
 * either a stored block or an empty one.
 */
#include "resources/Resources.h"

namespace krevo
{
// A slot outside 0..59 returns a default ResourceBlock with null data and size 0 instead of
// failing, so callers test size before decoding.
ResourceBlock sampleWav (int slot) noexcept
{
    // Function-local static, built on the first call; C++ runs that initialisation once even when
    // several threads call at the same moment. Row order defines slot order: rows 0-14 are kicks
    // 1-15, rows 15-29 snares, rows 30-44 noise 1 and rows 45-59 noise 2.
    static const ResourceBlock samples[] = {
        { BinaryData::krevo_kick1_wav, BinaryData::krevo_kick1_wavSize },
        { BinaryData::krevo_kick2_wav, BinaryData::krevo_kick2_wavSize },
        { BinaryData::krevo_kick3_wav, BinaryData::krevo_kick3_wavSize },
        { BinaryData::krevo_kick4_wav, BinaryData::krevo_kick4_wavSize },
        { BinaryData::krevo_kick5_wav, BinaryData::krevo_kick5_wavSize },
        { BinaryData::krevo_kick6_wav, BinaryData::krevo_kick6_wavSize },
        { BinaryData::krevo_kick7_wav, BinaryData::krevo_kick7_wavSize },
        { BinaryData::krevo_kick8_wav, BinaryData::krevo_kick8_wavSize },
        { BinaryData::krevo_kick9_wav, BinaryData::krevo_kick9_wavSize },
        { BinaryData::krevo_kick10_wav, BinaryData::krevo_kick10_wavSize },
        { BinaryData::krevo_kick11_wav, BinaryData::krevo_kick11_wavSize },
        { BinaryData::krevo_kick12_wav, BinaryData::krevo_kick12_wavSize },
        { BinaryData::krevo_kick13_wav, BinaryData::krevo_kick13_wavSize },
        { BinaryData::krevo_kick14_wav, BinaryData::krevo_kick14_wavSize },
        { BinaryData::krevo_kick15_wav, BinaryData::krevo_kick15_wavSize },
        { BinaryData::krevo_snare1_wav, BinaryData::krevo_snare1_wavSize },
        { BinaryData::krevo_snare2_wav, BinaryData::krevo_snare2_wavSize },
        { BinaryData::krevo_snare3_wav, BinaryData::krevo_snare3_wavSize },
        { BinaryData::krevo_snare4_wav, BinaryData::krevo_snare4_wavSize },
        { BinaryData::krevo_snare5_wav, BinaryData::krevo_snare5_wavSize },
        { BinaryData::krevo_snare6_wav, BinaryData::krevo_snare6_wavSize },
        { BinaryData::krevo_snare7_wav, BinaryData::krevo_snare7_wavSize },
        { BinaryData::krevo_snare8_wav, BinaryData::krevo_snare8_wavSize },
        { BinaryData::krevo_snare9_wav, BinaryData::krevo_snare9_wavSize },
        { BinaryData::krevo_snare10_wav, BinaryData::krevo_snare10_wavSize },
        { BinaryData::krevo_snare11_wav, BinaryData::krevo_snare11_wavSize },
        { BinaryData::krevo_snare12_wav, BinaryData::krevo_snare12_wavSize },
        { BinaryData::krevo_snare13_wav, BinaryData::krevo_snare13_wavSize },
        { BinaryData::krevo_snare14_wav, BinaryData::krevo_snare14_wavSize },
        { BinaryData::krevo_snare15_wav, BinaryData::krevo_snare15_wavSize },
        { BinaryData::krevo_noise1_1_wav, BinaryData::krevo_noise1_1_wavSize },
        { BinaryData::krevo_noise1_2_wav, BinaryData::krevo_noise1_2_wavSize },
        { BinaryData::krevo_noise1_3_wav, BinaryData::krevo_noise1_3_wavSize },
        { BinaryData::krevo_noise1_4_wav, BinaryData::krevo_noise1_4_wavSize },
        { BinaryData::krevo_noise1_5_wav, BinaryData::krevo_noise1_5_wavSize },
        { BinaryData::krevo_noise1_6_wav, BinaryData::krevo_noise1_6_wavSize },
        { BinaryData::krevo_noise1_7_wav, BinaryData::krevo_noise1_7_wavSize },
        { BinaryData::krevo_noise1_8_wav, BinaryData::krevo_noise1_8_wavSize },
        { BinaryData::krevo_noise1_9_wav, BinaryData::krevo_noise1_9_wavSize },
        { BinaryData::krevo_noise1_10_wav, BinaryData::krevo_noise1_10_wavSize },
        { BinaryData::krevo_noise1_11_wav, BinaryData::krevo_noise1_11_wavSize },
        { BinaryData::krevo_noise1_12_wav, BinaryData::krevo_noise1_12_wavSize },
        { BinaryData::krevo_noise1_13_wav, BinaryData::krevo_noise1_13_wavSize },
        { BinaryData::krevo_noise1_14_wav, BinaryData::krevo_noise1_14_wavSize },
        { BinaryData::krevo_noise1_15_wav, BinaryData::krevo_noise1_15_wavSize },
        { BinaryData::krevo_noise2_1_wav, BinaryData::krevo_noise2_1_wavSize },
        { BinaryData::krevo_noise2_2_wav, BinaryData::krevo_noise2_2_wavSize },
        { BinaryData::krevo_noise2_3_wav, BinaryData::krevo_noise2_3_wavSize },
        { BinaryData::krevo_noise2_4_wav, BinaryData::krevo_noise2_4_wavSize },
        { BinaryData::krevo_noise2_5_wav, BinaryData::krevo_noise2_5_wavSize },
        { BinaryData::krevo_noise2_6_wav, BinaryData::krevo_noise2_6_wavSize },
        { BinaryData::krevo_noise2_7_wav, BinaryData::krevo_noise2_7_wavSize },
        { BinaryData::krevo_noise2_8_wav, BinaryData::krevo_noise2_8_wavSize },
        { BinaryData::krevo_noise2_9_wav, BinaryData::krevo_noise2_9_wavSize },
        { BinaryData::krevo_noise2_10_wav, BinaryData::krevo_noise2_10_wavSize },
        { BinaryData::krevo_noise2_11_wav, BinaryData::krevo_noise2_11_wavSize },
        { BinaryData::krevo_noise2_12_wav, BinaryData::krevo_noise2_12_wavSize },
        { BinaryData::krevo_noise2_13_wav, BinaryData::krevo_noise2_13_wavSize },
        { BinaryData::krevo_noise2_14_wav, BinaryData::krevo_noise2_14_wavSize },
        { BinaryData::krevo_noise2_15_wav, BinaryData::krevo_noise2_15_wavSize },
    };

    // The bound comes from the table itself (60 rows), so adding a row widens the accepted range
    // without touching this test. The negative check is needed because slot is a signed int, so -1
    // and 60 both end here.
    if (slot < 0 || slot >= static_cast<int> (sizeof (samples) / sizeof (samples[0])))
        return {};

    // Returns a copy of the row. For example, slot 17 is row 17, which holds snare3 (15 + 3 - 1).
    return samples[slot];
}
} // namespace krevo
