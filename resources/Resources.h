/*
 * Declares the embedded byte blocks as pointer-and-size pairs, plus two lookups that return them
 * as ResourceBlock values. Each resource appears twice: a const char* to its first byte and an int
 * giving its length, declared one after the other so callers pair them by name. sampleWav returns
 * the sample blocks by slot through its own table, and for a slot outside its range it returns a
 * default ResourceBlock with a null pointer and size zero.
 */
#pragma once

/* Every resource Krevo shows or plays, compiled into the library by the resource generator.
   The named blocks follow the binary-data convention: identifier = file name with the dot
   turned into an underscore and hyphens dropped; each block is followed by a zero byte that
   the size does not count, so text resources can also be read as C strings. */

namespace BinaryData
{
// Typefaces
extern const char* OpenSansBold_ttf;
// Length in bytes of the block declared just above; it is an int, the same type
// ResourceBlock::size holds.
extern const int OpenSansBold_ttfSize;
extern const char* OpenSansRegular_ttf;
extern const int OpenSansRegular_ttfSize;

// Lock badges
extern const char* lock_png;
// Like every size here, this is an extern const int with no initialiser in view, so it is not a
// constant expression and cannot size an array or feed a static_assert.
extern const int lock_pngSize;
extern const char* unlock_png;
extern const int unlock_pngSize;

// Vector icons, drawn in black for the code to recolour
extern const char* quintellelogo_svg;
// These icons are reached by name, so their order here can change freely; only sampleWav's table
// gives sample blocks a position.
extern const int quintellelogo_svgSize;
extern const char* corner_svg;
extern const int corner_svgSize;
extern const char* discord_svg;
extern const int discord_svgSize;
extern const char* facebook_svg;
extern const int facebook_svgSize;
extern const char* instagram_svg;
extern const int instagram_svgSize;
extern const char* twitter_svg;
extern const int twitter_svgSize;
extern const char* youtube_svg;
extern const int youtube_svgSize;
extern const char* download_svg;
extern const int download_svgSize;
extern const char* mehblank_svg;
extern const int mehblank_svgSize;
extern const char* newspaper_svg;
extern const int newspaper_svgSize;
extern const char* locksolid_svg;
extern const int locksolid_svgSize;
extern const char* unlocksolid_svg;
extern const int unlocksolid_svgSize;
extern const char* settings_svg;
extern const int settings_svgSize;

// Top-bar buttons and the window background
extern const char* bell_off_2x_png;
// Each top-bar button has an _off and an _on picture. The names match the files paintTopBarButtons
// returns, such as bell_off_2x.png, once the dot becomes an underscore.
extern const int bell_off_2x_pngSize;
extern const char* bell_on_2x_png;
extern const int bell_on_2x_pngSize;
extern const char* bypass_off_2x_png;
extern const int bypass_off_2x_pngSize;
extern const char* bypass_on_2x_png;
extern const int bypass_on_2x_pngSize;
extern const char* delete_off_2x_png;
extern const int delete_off_2x_pngSize;
extern const char* delete_on_2x_png;
extern const int delete_on_2x_pngSize;
extern const char* more_off_2x_png;
extern const int more_off_2x_pngSize;
extern const char* more_on_2x_png;
extern const int more_on_2x_pngSize;
extern const char* next_off_2x_png;
extern const int next_off_2x_pngSize;
extern const char* next_on_2x_png;
extern const int next_on_2x_pngSize;
extern const char* prev_off_2x_png;
extern const int prev_off_2x_pngSize;
extern const char* prev_on_2x_png;
extern const int prev_on_2x_pngSize;
extern const char* random_off_2x_png;
extern const int random_off_2x_pngSize;
extern const char* random_on_2x_png;
extern const int random_on_2x_pngSize;
extern const char* save_off_2x_png;
extern const int save_off_2x_pngSize;
extern const char* save_on_2x_png;
extern const int save_on_2x_pngSize;
extern const char* background_new_png;
// background_new and two are single pictures with no off/on pair.
extern const int background_new_pngSize;
extern const char* two_png;
extern const int two_pngSize;

// Sample banks: mono, 44.1 kHz, 24-bit
extern const char* krevo_kick1_wav;
// Slot 0 of sampleWav. The kicks fill slots 0 to 14 in number order, so kick N is slot N - 1.
extern const int krevo_kick1_wavSize;
extern const char* krevo_kick2_wav;
extern const int krevo_kick2_wavSize;
extern const char* krevo_kick3_wav;
extern const int krevo_kick3_wavSize;
extern const char* krevo_kick4_wav;
extern const int krevo_kick4_wavSize;
extern const char* krevo_kick5_wav;
extern const int krevo_kick5_wavSize;
extern const char* krevo_kick6_wav;
extern const int krevo_kick6_wavSize;
extern const char* krevo_kick7_wav;
extern const int krevo_kick7_wavSize;
extern const char* krevo_kick8_wav;
extern const int krevo_kick8_wavSize;
extern const char* krevo_kick9_wav;
extern const int krevo_kick9_wavSize;
extern const char* krevo_kick10_wav;
extern const int krevo_kick10_wavSize;
extern const char* krevo_kick11_wav;
extern const int krevo_kick11_wavSize;
extern const char* krevo_kick12_wav;
extern const int krevo_kick12_wavSize;
extern const char* krevo_kick13_wav;
extern const int krevo_kick13_wavSize;
extern const char* krevo_kick14_wav;
extern const int krevo_kick14_wavSize;
extern const char* krevo_kick15_wav;
extern const int krevo_kick15_wavSize;
extern const char* krevo_snare1_wav;
// snare1 is slot 15 and snare N is slot 14 + N, so snare3 is slot 17.
extern const int krevo_snare1_wavSize;
extern const char* krevo_snare2_wav;
extern const int krevo_snare2_wavSize;
extern const char* krevo_snare3_wav;
extern const int krevo_snare3_wavSize;
extern const char* krevo_snare4_wav;
extern const int krevo_snare4_wavSize;
extern const char* krevo_snare5_wav;
extern const int krevo_snare5_wavSize;
extern const char* krevo_snare6_wav;
extern const int krevo_snare6_wavSize;
extern const char* krevo_snare7_wav;
extern const int krevo_snare7_wavSize;
extern const char* krevo_snare8_wav;
extern const int krevo_snare8_wavSize;
extern const char* krevo_snare9_wav;
extern const int krevo_snare9_wavSize;
extern const char* krevo_snare10_wav;
extern const int krevo_snare10_wavSize;
extern const char* krevo_snare11_wav;
extern const int krevo_snare11_wavSize;
extern const char* krevo_snare12_wav;
extern const int krevo_snare12_wavSize;
extern const char* krevo_snare13_wav;
extern const int krevo_snare13_wavSize;
extern const char* krevo_snare14_wav;
extern const int krevo_snare14_wavSize;
extern const char* krevo_snare15_wav;
extern const int krevo_snare15_wavSize;
extern const char* krevo_noise1_1_wav;
// noise1_1 is slot 30 and noise1_N is slot 29 + N.
extern const int krevo_noise1_1_wavSize;
extern const char* krevo_noise1_2_wav;
extern const int krevo_noise1_2_wavSize;
extern const char* krevo_noise1_3_wav;
extern const int krevo_noise1_3_wavSize;
extern const char* krevo_noise1_4_wav;
extern const int krevo_noise1_4_wavSize;
extern const char* krevo_noise1_5_wav;
extern const int krevo_noise1_5_wavSize;
extern const char* krevo_noise1_6_wav;
extern const int krevo_noise1_6_wavSize;
extern const char* krevo_noise1_7_wav;
extern const int krevo_noise1_7_wavSize;
extern const char* krevo_noise1_8_wav;
extern const int krevo_noise1_8_wavSize;
extern const char* krevo_noise1_9_wav;
extern const int krevo_noise1_9_wavSize;
extern const char* krevo_noise1_10_wav;
extern const int krevo_noise1_10_wavSize;
extern const char* krevo_noise1_11_wav;
extern const int krevo_noise1_11_wavSize;
extern const char* krevo_noise1_12_wav;
extern const int krevo_noise1_12_wavSize;
extern const char* krevo_noise1_13_wav;
extern const int krevo_noise1_13_wavSize;
extern const char* krevo_noise1_14_wav;
extern const int krevo_noise1_14_wavSize;
extern const char* krevo_noise1_15_wav;
extern const int krevo_noise1_15_wavSize;
extern const char* krevo_noise2_1_wav;
// noise2_1 is slot 45 and noise2_N is slot 44 + N, ending at slot 59 with noise2_15.
extern const int krevo_noise2_1_wavSize;
extern const char* krevo_noise2_2_wav;
extern const int krevo_noise2_2_wavSize;
extern const char* krevo_noise2_3_wav;
extern const int krevo_noise2_3_wavSize;
extern const char* krevo_noise2_4_wav;
extern const int krevo_noise2_4_wavSize;
extern const char* krevo_noise2_5_wav;
extern const int krevo_noise2_5_wavSize;
extern const char* krevo_noise2_6_wav;
extern const int krevo_noise2_6_wavSize;
extern const char* krevo_noise2_7_wav;
extern const int krevo_noise2_7_wavSize;
extern const char* krevo_noise2_8_wav;
extern const int krevo_noise2_8_wavSize;
extern const char* krevo_noise2_9_wav;
extern const int krevo_noise2_9_wavSize;
extern const char* krevo_noise2_10_wav;
extern const int krevo_noise2_10_wavSize;
extern const char* krevo_noise2_11_wav;
extern const int krevo_noise2_11_wavSize;
extern const char* krevo_noise2_12_wav;
extern const int krevo_noise2_12_wavSize;
extern const char* krevo_noise2_13_wav;
extern const int krevo_noise2_13_wavSize;
extern const char* krevo_noise2_14_wav;
extern const int krevo_noise2_14_wavSize;
extern const char* krevo_noise2_15_wav;
extern const int krevo_noise2_15_wavSize;
} // namespace BinaryData

namespace krevo
{
/** A constant block of embedded bytes; empty when nothing is stored under the asked name. */
struct ResourceBlock
{
    // Null in an empty block, so test size or data before reading. A non-null pointer addresses
    // size bytes followed by the uncounted zero.
    const char* data = nullptr;
    // Byte count without the trailing zero. Zero marks the empty block, which sampleWav returns
    // for a slot it does not hold.
    int size = 0;
};

/** PNG data of skin image `number` (1..115): knob film strips, toggles and step images. */
[[nodiscard]] ResourceBlock skinImage (int number) noexcept;

/** WAV data of sample slot 0..59: the fifteen variants of the kick, then of the snare, noise 1 and noise 2. */
[[nodiscard]] ResourceBlock sampleWav (int slot) noexcept;
} // namespace krevo
