/*
 * Encodes a JUCE image as a PNG byte block written entirely in code, with zlib used for the
 * checksums and deflate. Pixels are first flattened into unpremultiplied RGBA rows. Palette kinds
 * build at most 2, 16 or 256 colours from a pixel histogram, exactly when the image has few enough
 * colours and by weighted median cut otherwise. Each pixel is then mapped to its nearest entry and
 * bit-packed. Rows get a zero filter byte and are compressed at level 9. Chunks are written in
 * IHDR, PLTE, tRNS, IDAT, IEND order, each with a CRC, and nothing else is written.
 */
#include "resources/generator/PngWriter.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <map>
#include <unordered_map>
#include <vector>

namespace krevo::gen
{
namespace
{
using Rgba = std::array<std::uint8_t, 4>;

// Packs as A, R, G, B from the high byte down, so full transparency {0,0,0,0} packs to 0 and
// ordered maps sort by alpha first.
std::uint32_t pack (const Rgba& c) noexcept
{
    return (std::uint32_t (c[3]) << 24) | (std::uint32_t (c[0]) << 16) | (std::uint32_t (c[1]) << 8) | c[2];
}

Rgba unpack (std::uint32_t v) noexcept
{
    // Exact inverse of pack: returns channels in R, G, B, A order.
    return { std::uint8_t (v >> 16), std::uint8_t (v >> 8), std::uint8_t (v), std::uint8_t (v >> 24) };
}

std::vector<Rgba> pixelsOf (const juce::Image& image)
{
    std::vector<Rgba> pixels;
    // Pixels are stored row by row, so pixel (x, y) is at index y * width + x.
    pixels.reserve (static_cast<size_t> (image.getWidth() * image.getHeight()));
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = data.getPixelColour (x, y);
            // Every fully transparent pixel is the same colour, whatever its premultiplied leftovers.
            pixels.push_back (c.getAlpha() == 0 ? Rgba { 0, 0, 0, 0 } : Rgba { c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha() });
        }
    return pixels;
}

struct Box
{
    std::vector<std::pair<Rgba, std::uint64_t>> colours;   // colour and pixel count

    // Returns the channel with the largest min-to-max spread and writes that spread to range.
    // Starting range at -1 makes channel 0 win when every spread is 0, and the strict comparison
    // keeps the earliest channel on ties.
    int widestChannel (int& range) const
    {
        int best = 0;
        range = -1;
        for (int ch = 0; ch < 4; ++ch)
        {
            int lo = 255, hi = 0;
            for (const auto& [c, n] : colours)
            {
                lo = std::min (lo, int (c[static_cast<size_t> (ch)]));
                hi = std::max (hi, int (c[static_cast<size_t> (ch)]));
            }
            if (hi - lo > range)
            {
                range = hi - lo;
                best = ch;
            }
        }
        return best;
    }

    // Pixel-count-weighted average of the box's colours, rounded per channel; this becomes the
    // box's palette entry.
    [[nodiscard]] Rgba mean() const
    {
        std::array<double, 4> sum {};
        double total = 0.0;
        for (const auto& [c, n] : colours)
        {
            for (size_t ch = 0; ch < 4; ++ch)
                sum[ch] += double (c[ch]) * double (n);
            total += double (n);
        }
        Rgba m {};
        for (size_t ch = 0; ch < 4; ++ch)
            m[ch] = std::uint8_t (std::lround (sum[ch] / total));
        return m;
    }
};

/** Heckbert's median cut over the image's colours, weighted by pixel count. */
std::vector<Rgba> medianCut (const std::map<std::uint32_t, std::uint64_t>& histogram, size_t maxColours)
{
    std::vector<Box> boxes (1);
    for (const auto& [packed, n] : histogram)
        boxes[0].colours.emplace_back (unpack (packed), n);

    // Stops at maxColours boxes, or earlier when no box has two or more colours left to split.
    while (boxes.size() < maxColours)
    {
        // Split the box whose widest channel, weighted by its pixels, is largest.
        size_t pick = boxes.size();
        double bestScore = 0.0;
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            int range = 0;
            boxes[i].widestChannel (range);
            std::uint64_t pixels = 0;
            for (const auto& entry : boxes[i].colours)
                pixels += entry.second;
            // A distinct-colour box always has a spread above zero, so any box with more than one
            // colour scores above zero. Weighting by the square root of the pixel count favours
            // busy boxes without letting one large flat area take every split.
            const auto score = double (range) * std::sqrt (double (pixels));
            if (boxes[i].colours.size() > 1 && score > bestScore)
            {
                bestScore = score;
                pick = i;
            }
        }
        // pick is left at boxes.size() only when every box holds a single colour.
        if (pick == boxes.size())
            break;

        auto& box = boxes[pick];
        int range = 0;
        const auto ch = static_cast<size_t> (box.widestChannel (range));
        // A stable sort keeps colours that tie on this channel in their existing order, so every
        // run gives the same split.
        std::stable_sort (box.colours.begin(), box.colours.end(),
                          [ch] (const auto& a, const auto& b) { return a.first[ch] < b.first[ch]; });
        std::uint64_t total = 0, running = 0;
        for (const auto& entry : box.colours)
            total += entry.second;
        // cut is the smallest count of leading colours whose pixels reach half the total, capped
        // so the upper part keeps at least one colour. For example, weights 1, 1, 10 reach half
        // only with all three, so the cap gives cut = 2: the lower box keeps two colours and the
        // upper one.
        size_t cut = 1;
        for (; cut < box.colours.size() - 1; ++cut)
        {
            running += box.colours[cut - 1].second;
            if (running * 2 >= total)
                break;
        }
        Box upper;
        upper.colours.assign (box.colours.begin() + static_cast<std::ptrdiff_t> (cut), box.colours.end());
        box.colours.resize (cut);
        boxes.push_back (std::move (upper));
    }

    std::vector<Rgba> palette;
    for (const auto& box : boxes)
        palette.push_back (box.mean());
    return palette;
}

// A histogram keyed by packed colour gives each distinct colour once, in a fixed order.
std::vector<Rgba> buildPalette (const std::vector<Rgba>& pixels, size_t maxColours)
{
    std::map<std::uint32_t, std::uint64_t> histogram;
    for (const auto& p : pixels)
        ++histogram[pack (p)];

    // Few enough colours: the palette is the exact colours, with transparent black first if
    // present, because its packed key 0 sorts lowest.
    if (histogram.size() <= maxColours)
    {
        std::vector<Rgba> palette;
        for (const auto& entry : histogram)
            palette.push_back (unpack (entry.first));
        return palette;
    }

    // Keep one exact entry for full transparency, so clear areas stay clear.
    const auto clear = histogram.find (0);
    if (clear == histogram.end())
        return medianCut (histogram, maxColours);

    histogram.erase (clear);
    auto palette = medianCut (histogram, maxColours - 1);
    // Index 0 is kept for full transparency, and nearest returns the first of equal matches, so
    // clear pixels map to it.
    palette.insert (palette.begin(), Rgba { 0, 0, 0, 0 });
    return palette;
}

// Squared RGBA distance with alpha counted twice, so differences in transparency matter more than
// equal differences in colour. Palettes here hold at most 256 entries, so the index fits in a
// byte.
std::uint8_t nearest (const std::vector<Rgba>& palette, const Rgba& c)
{
    size_t best = 0;
    auto bestDistance = std::numeric_limits<int>::max();
    for (size_t i = 0; i < palette.size(); ++i)
    {
        int d = 0;
        for (size_t ch = 0; ch < 4; ++ch)
        {
            const auto diff = int (palette[i][ch]) - int (c[ch]);
            d += diff * diff * (ch == 3 ? 2 : 1);
        }
        if (d < bestDistance)
        {
            bestDistance = d;
            best = i;
        }
    }
    return std::uint8_t (best);
}

// Chunk layout: 4-byte big-endian length, 4-byte type, data, then a CRC-32 over the type and data
// only.
void writeChunk (juce::MemoryOutputStream& out, const char* type, const void* data, size_t size)
{
    out.writeIntBigEndian (static_cast<int> (size));
    auto crc = crc32 (0, reinterpret_cast<const Bytef*> (type), 4);
    if (size > 0)
        crc = crc32 (crc, static_cast<const Bytef*> (data), static_cast<uInt> (size));
    out.write (type, 4);
    out.write (data, size);
    out.writeIntBigEndian (static_cast<int> (crc));
}
} // namespace

juce::MemoryBlock encodePng (const juce::Image& image, PngKind kind)
{
    const auto width = image.getWidth(), height = image.getHeight();
    const auto pixels = pixelsOf (image);

    // The switch sets the colour type and bit depth for the PNG header; only the palette kinds
    // build a palette.
    int colourType = 6, bitDepth = 8;
    std::vector<Rgba> palette;
    switch (kind)
    {
        case PngKind::greyAlpha: colourType = 4; break;
        case PngKind::rgb:       colourType = 2; break;
        case PngKind::rgba:      colourType = 6; break;
        case PngKind::palette1:  colourType = 3; bitDepth = 1; palette = buildPalette (pixels, 2); break;
        case PngKind::palette4:  colourType = 3; bitDepth = 4; palette = buildPalette (pixels, 16); break;
        case PngKind::palette8:  colourType = 3; bitDepth = 8; palette = buildPalette (pixels, 256); break;
    }

    // Caches each distinct colour's palette index so nearest is searched once per colour, not once
    // per pixel.
    std::unordered_map<std::uint32_t, std::uint8_t> indexOf;
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < height; ++y)
    {
        raw.push_back (0);   // no filter: palettes compress well without one
        std::uint8_t packed = 0;
        int bits = 0;
        for (int x = 0; x < width; ++x)
        {
            const auto& c = pixels[static_cast<size_t> (y * width + x)];
            switch (kind)
            {
                case PngKind::greyAlpha:
                    // Integer luma with weights 299, 587 and 114 per thousand, rounded. For
                    // example, pure red gives (255 * 299 + 500) / 1000 = 76.
                    raw.push_back (std::uint8_t ((int (c[0]) * 299 + int (c[1]) * 587 + int (c[2]) * 114 + 500) / 1000));
                    raw.push_back (c[3]);
                    break;
                case PngKind::rgb:
                    raw.insert (raw.end(), { c[0], c[1], c[2] });
                    break;
                case PngKind::rgba:
                    raw.insert (raw.end(), { c[0], c[1], c[2], c[3] });
                    break;
                case PngKind::palette1:
                case PngKind::palette4:
                case PngKind::palette8:
                {
                    const auto key = pack (c);
                    auto it = indexOf.find (key);
                    if (it == indexOf.end())
                        it = indexOf.emplace (key, nearest (palette, c)).first;
                    // Indices are packed leftmost pixel in the high bits; at 1 bit, eight pixels
                    // make one byte.
                    packed = std::uint8_t ((packed << bitDepth) | it->second);
                    bits += bitDepth;
                    if (bits == 8)
                    {
                        raw.push_back (packed);
                        packed = 0;
                        bits = 0;
                    }
                    break;
                }
            }
        }
        // A row that ends mid-byte is shifted to the high bits and padded with zeros. For example,
        // three pixels at 4 bits give one full byte, then the third index shifted left by 4.
        if (bits > 0)
            raw.push_back (std::uint8_t (packed << (8 - bits)));
    }

    // compressBound gives a buffer large enough for any input; compress2 then overwrites
    // compressedSize with the actual length.
    auto compressedSize = compressBound (static_cast<uLong> (raw.size()));
    std::vector<Bytef> compressed (compressedSize);
    compress2 (compressed.data(), &compressedSize, raw.data(), static_cast<uLong> (raw.size()), 9);

    juce::MemoryOutputStream out;
    const unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    out.write (signature, sizeof (signature));

    juce::MemoryOutputStream header;
    header.writeIntBigEndian (width);
    header.writeIntBigEndian (height);
    header.writeByte (static_cast<char> (bitDepth));
    header.writeByte (static_cast<char> (colourType));
    header.writeByte (0);   // deflate
    header.writeByte (0);   // adaptive filtering
    header.writeByte (0);   // not interlaced
    writeChunk (out, "IHDR", header.getData(), header.getDataSize());

    if (colourType == 3)
    {
        std::vector<std::uint8_t> rgb, alpha;
        for (const auto& c : palette)
        {
            rgb.insert (rgb.end(), { c[0], c[1], c[2] });
            alpha.push_back (c[3]);
        }
        writeChunk (out, "PLTE", rgb.data(), rgb.size());
        // Trailing fully opaque entries are dropped from tRNS, because PNG treats palette entries
        // beyond its end as opaque. An all-opaque palette writes no tRNS at all.
        while (! alpha.empty() && alpha.back() == 255)
            alpha.pop_back();
        if (! alpha.empty())
            writeChunk (out, "tRNS", alpha.data(), alpha.size());
    }

    writeChunk (out, "IDAT", compressed.data(), compressedSize);
    writeChunk (out, "IEND", nullptr, 0);
    return out.getMemoryBlock();
}
} // namespace krevo::gen
