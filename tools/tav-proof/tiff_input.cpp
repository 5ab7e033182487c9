/*
 * Reads ink images from TIFF files, either one CMYK file with spot channels or one gray file per
 * ink, and hands them out as bands of rows. Opening a source checks the header fields first, then
 * the byte counts of the pixel data, and no pixel is decoded before both have passed. Each storage
 * plane or file gets a PlaneReader, and a TaskTeam runs these readers side by side. The buffers of
 * a band are therefore taken before the team starts, and each task writes only to its own.
 */
#include "tiff_input.h"

#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <set>

#include "ink_definition.h"
#include "task_team.h"
#include "text_util.h"
#include "tiff_file.h"
#include "tool_error.h"

namespace tavproof {

namespace {

// The header fields that decide how the raster is stored.
struct RasterLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    // 1 is what the TIFF format assumes for this and the next field when the tag is absent.
    uint16_t samplesPerPixel = 1;
    uint16_t bitsPerSample = 1;
    bool planar = false;
    bool tiled = false;
    // Both tile sizes stay 0 for a file in strips.
    uint32_t tileWidth = 0;
    uint32_t tileHeight = 0;

    // Exact only because ReadLayout refuses every depth but 8 and 16.
    uint32_t BytesPerSample() const { return bitsPerSample / 8u; }
    // Bytes of one pixel in one storage plane.
    uint32_t PlanePixelBytes() const { return BytesPerSample() * (planar ? 1u : samplesPerPixel); }
    // 1000 pixels of 5 samples at 16 bits take 10000 bytes when contiguous, and 2000 in each plane
    // when planar.
    size_t PlaneRowBytes() const { return size_t(width) * PlanePixelBytes(); }
    uint16_t Planes() const { return planar ? samplesPerPixel : 1; }
};

// T must be the very type libtiff stores for the tag: the call is variadic and writes through the
// pointer unchecked. Here that is uint32_t for ROWSPERSTRIP and uint16_t for the others. The
// fallback answers when libtiff has neither a value nor a default.
template <class T>
T FieldOr(TIFF* tiff, ttag_t tag, T fallback) {
    T value = fallback;
    return TIFFGetFieldDefaulted(tiff, tag, &value) == 1 ? value : fallback;
}

// Rounds up, so that one byte over 256 MiB reads as 257 MiB and not as the limit itself.
std::string MiB(uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB"; }

// A decoded row of tiles of one plane, bounded so that tall tiles cannot ask for a raster.
constexpr uint64_t kMaxTileRowBytes = uint64_t(256) << 20;

// Needs the image size, the samples, the depth and `planar` already in `layout`, since
// PlanePixelBytes() and PlaneRowBytes() are built from them.
void ReadTileLayout(const TiffFile& file, RasterLayout& layout) {
    TIFF* tiff = file.Handle();
    if (TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &layout.tileWidth) != 1 ||
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &layout.tileHeight) != 1 || layout.tileWidth == 0 ||
        layout.tileHeight == 0)
        file.Fail("the tile size is missing");
    const uint64_t tileBytes = uint64_t(layout.tileWidth) * layout.tileHeight * layout.PlanePixelBytes();
    if (tileBytes > kMaxTileBytes)
        file.Fail("tiles of " + std::to_string(layout.tileWidth) + " x " + std::to_string(layout.tileHeight) +
                  " pixels are too large (" + MiB(tileBytes) + " a tile; at most " + MiB(kMaxTileBytes) + ")");
    // LoadTileRow sizes its buffer and steps through it by the plain product, so libtiff must
    // count the same bytes for a tile.
    if (uint64_t(TIFFTileSize64(tiff)) != tileBytes) file.Fail("unsupported tile layout");
    // Only rows inside the image are kept: a 100-row image in tiles of 4096 rows counts 100 rows.
    const uint64_t tileRowBytes = uint64_t(std::min(layout.tileHeight, layout.height)) * layout.PlaneRowBytes();
    if (tileRowBytes > kMaxTileRowBytes)
        file.Fail("tiles of " + std::to_string(layout.tileHeight) + " rows need " + MiB(tileRowBytes) +
                  " a row of tiles (at most " + MiB(kMaxTileRowBytes) + ")");
}

// Reads and checks the fields every input shares: size, 8 or 16-bit unsigned samples, orientation.
RasterLayout ReadLayout(const TiffFile& file) {
    TIFF* tiff = file.Handle();
    RasterLayout layout;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width) != 1 ||
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height) != 1)
        file.Fail("the image size is missing");
    layout.samplesPerPixel = FieldOr<uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    layout.bitsPerSample = FieldOr<uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    if (layout.bitsPerSample != 8 && layout.bitsPerSample != 16)
        file.Fail(std::to_string(layout.bitsPerSample) + " bits a sample are not supported (use 8 or 16)");
    if (FieldOr<uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT) != SAMPLEFORMAT_UINT)
        file.Fail("only unsigned integer samples are supported");
    if (FieldOr<uint16_t>(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) != ORIENTATION_TOPLEFT)
        file.Fail("only the top-left orientation is supported");
    if (layout.samplesPerPixel < 1 || layout.samplesPerPixel > 64)
        file.Fail(std::to_string(layout.samplesPerPixel) + " samples a pixel are not supported");
    const uint16_t planarConfig = FieldOr<uint16_t>(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (planarConfig != PLANARCONFIG_CONTIG && planarConfig != PLANARCONFIG_SEPARATE)
        file.Fail("unknown planar configuration " + std::to_string(planarConfig));
    // One sample stored as separate planes is laid out just like contiguous data, so it is treated
    // as contiguous.
    layout.planar = planarConfig == PLANARCONFIG_SEPARATE && layout.samplesPerPixel > 1;
    CheckImageSize(file.Path(), layout.width, layout.height, layout.samplesPerPixel, layout.BytesPerSample());
    layout.tiled = TIFFIsTiled(tiff) != 0;
    if (layout.tiled) {
        ReadTileLayout(file, layout);
    } else if (uint64_t(TIFFScanlineSize64(tiff)) != layout.PlaneRowBytes()) {
        // PlaneReader has libtiff write whole scanlines into rows of PlaneRowBytes(); a longer
        // scanline would run past its row.
        file.Fail("unsupported strip layout");
    }
    return layout;
}

// Checks, before any pixel is decoded, that the file holds the pixel data its header claims:
// every uncompressed strip or tile its whole size, compressed data within a sane ratio, and
// no more bytes counted than the file has.
void CheckPixelData(const TiffFile& file, const RasterLayout& layout) {
    TIFF* tiff = file.Handle();
    struct stat facts {};
    // Asks the open descriptor, not the path, so the size belongs to the file being read even if
    // the path names another by now.
    if (::fstat(TIFFFileno(tiff), &facts) != 0) file.Fail("cannot find the file's size");
    const bool compressed = FieldOr<uint16_t>(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) != COMPRESSION_NONE;
    const uint32_t pieces = layout.tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    // An absent tag defaults to a huge number, meaning one strip for the whole image; the cap at
    // the image height turns that into a usable row count.
    const uint32_t rowsPerStrip = std::min(FieldOr<uint32_t>(tiff, TIFFTAG_ROWSPERSTRIP, layout.height), layout.height);
    if (pieces == 0 || (!layout.tiled && rowsPerStrip == 0)) file.Fail("the pixel data is missing");
    // Rounds up: 1000 rows at 300 a strip make 4 strips.
    const uint32_t stripsPerPlane = layout.tiled ? 0 : (layout.height + rowsPerStrip - 1) / rowsPerStrip;
    const uint64_t tileBytes = uint64_t(layout.tileWidth) * layout.tileHeight * layout.PlanePixelBytes();
    uint64_t claimed = 0, stored = 0;
    for (uint32_t piece = 0; piece < pieces; ++piece) {
        // Tiles are stored whole even where they hang over the image's edge, so all have one size;
        // strips end with the image and are measured one by one.
        uint64_t size = tileBytes;
        if (!layout.tiled) {
            // Planar files store all strips of plane 0, then those of plane 1, so the remainder is
            // the strip's place within its plane. With 1000 rows in strips of 300, strip 7 is the
            // fourth of plane 1: it starts at row 900 and holds 100 rows.
            const uint32_t top = (piece % stripsPerPlane) * rowsPerStrip;
            size = uint64_t(std::min(rowsPerStrip, layout.height - top)) * layout.PlaneRowBytes();
        }
        int error = 0;
        // The count alone could not tell a damaged table from an empty piece, hence the separate
        // error.
        const uint64_t count = TIFFGetStrileByteCountWithErr(tiff, piece, &error);
        if (error) file.Fail("the byte counts of the pixel data are damaged");
        // Only uncompressed data has a stored size known beforehand; compressed pieces are judged
        // by their sum after the loop.
        if (!compressed && count < size)
            file.Fail(std::string(layout.tiled ? "tile " : "strip ") + std::to_string(piece) + " holds " +
                      std::to_string(count) + " bytes of the " + std::to_string(size) + " its pixels need");
        claimed += size;
        stored += count;
    }
    // Counts that look plausible one by one can still add up to more than the file, for instance
    // when many strips point at the same bytes.
    if (stored > uint64_t(facts.st_size))
        file.Fail("claims " + std::to_string(stored) + " bytes of pixel data, but the file has only " +
                  std::to_string(facts.st_size) + " bytes");
    // Divides the claim instead of multiplying the stored bytes, which could overflow. With
    // nothing stored, a claim of kMaxCompressionRatio bytes or more is refused.
    if (compressed && claimed / kMaxCompressionRatio > stored)
        file.Fail("claims " + std::to_string(claimed) + " bytes of pixels from " + std::to_string(stored) +
                  " compressed bytes, more than " + std::to_string(kMaxCompressionRatio) + " to 1");
}

// Reads rows of one storage plane (every sample of a pixel when contiguous, sample `plane`
// when planar) in any order, fastest in row order. Strips are decoded row by row as libtiff
// reads them; tiles one row of tiles at a time, kept until the rows move past it. Every plane
// has a handle of its own, so that planes do not restart each other's strips and can be
// decoded side by side.
class PlaneReader {
public:
    // Plane 0 reads through the caller's handle, which must outlive this reader and not be used
    // elsewhere during a Read(). Higher planes open a handle of their own.
    PlaneReader(const TiffFile& file, const RasterLayout& layout, uint16_t plane)
        : file_(&file), layout_(layout), plane_(plane) {
        if (plane > 0) {
            own_ = file.OpenAgain();
            file_ = own_.get();
        }
    }

    // The rows must lie inside the image, and `to` must have room for `rows` rows set `toStride`
    // bytes apart.
    void Read(uint32_t firstRow, uint32_t rows, uint8_t* to, size_t toStride) {
        for (uint32_t row = firstRow; row < firstRow + rows; ++row, to += toStride) {
            if (layout_.tiled) {
                // With tiles of 256 rows, row 300 belongs to the tiles starting at row 256 and is
                // row 44 of the kept ones.
                const uint32_t top = row - row % layout_.tileHeight;
                // Rows asked for in order decode each row of tiles once; going back to an earlier
                // one decodes it again.
                if (top != cachedTop_) LoadTileRow(top);
                std::memcpy(to, tileRows_.data() + size_t(row - top) * layout_.PlaneRowBytes(), layout_.PlaneRowBytes());
            } else if (TIFFReadScanline(file_->Handle(), to, row, plane_) < 0) {
                file_->Fail("cannot read row " + std::to_string(row));
            }
        }
    }

private:
    // Decodes the tiles from left to right and lays their rows side by side in `tileRows_`, so
    // that Read() can copy whole image rows.
    void LoadTileRow(uint32_t top) {
        TIFF* tiff = file_->Handle();
        const size_t pixelBytes = layout_.PlanePixelBytes();
        const size_t tileRowBytes = size_t(layout_.tileWidth) * pixelBytes;
        const size_t imageRowBytes = layout_.PlaneRowBytes();
        // The last row of tiles may hang over the bottom: with 1000 rows and tiles of 256, the one
        // at 768 keeps 232.
        const uint32_t rows = std::min(layout_.tileHeight, layout_.height - top);
        // The kept rows are about to be overwritten. Should a tile fail to decode, this makes a
        // later Read() load them again instead of copying a half-filled mix.
        cachedTop_ = UINT32_MAX;
        // libtiff writes the full tile, padding included, so the buffer has full height even where
        // fewer rows are kept.
        tile_.resize(tileRowBytes * layout_.tileHeight);
        tileRows_.resize(imageRowBytes * rows);
        for (uint32_t x = 0; x < layout_.width; x += layout_.tileWidth) {
            if (TIFFReadTile(tiff, tile_.data(), x, top, 0, plane_) < 0)
                file_->Fail("cannot read the tile at " + std::to_string(x) + "," + std::to_string(top));
            // The last tile is cut at the right edge: in a 1000-pixel row of 256-pixel tiles, the
            // one at 768 gives 232 pixels. Copying its padding would spill into the next row.
            const size_t rowBytes = size_t(std::min(layout_.tileWidth, layout_.width - x)) * pixelBytes;
            for (uint32_t y = 0; y < rows; ++y)
                std::memcpy(tileRows_.data() + y * imageRowBytes + x * pixelBytes, tile_.data() + y * tileRowBytes, rowBytes);
        }
        cachedTop_ = top;
    }

    // Points to the caller's file for plane 0 and to `own_` for the others. It stays right when
    // the reader is moved, because the object behind `own_` keeps its address.
    const TiffFile* file_;
    std::unique_ptr<TiffFile> own_;
    RasterLayout layout_;
    uint16_t plane_;
    std::vector<uint8_t> tile_;
    std::vector<uint8_t> tileRows_;
    // No row of tiles starts here, so this value means that nothing is kept yet.
    uint32_t cachedTop_ = UINT32_MAX;
};

// Where one sample of every pixel of a band lies.
struct SampleView {
    // The sample of the band's first pixel; both strides count bytes from it.
    uint8_t* origin;
    uint32_t pixelStride;
    uint32_t rowStride;
};

// `Sample` must match the band's depth, uint8_t for 8 bits and uint16_t for 16, as the bytes are
// read as that type in place.
template <class Sample>
Sample& At(const SampleView& view, uint32_t x, uint32_t y) {
    return *reinterpret_cast<Sample*>(view.origin + size_t(y) * view.rowStride + size_t(x) * view.pixelStride);
}

// Unassociated alpha: ink fades towards paper where the image is transparent.
template <class Sample>
void FadeInksByAlpha(const std::vector<SampleView>& inks, const SampleView& alpha, uint32_t width, uint32_t rows) {
    // ~ works on a promoted int; the cast back leaves 255 or 65535.
    constexpr uint32_t kMax = Sample(~Sample(0));
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t a = At<Sample>(alpha, x, y);
            for (const SampleView& ink : inks) {
                Sample& value = At<Sample>(ink, x, y);
                // Half of kMax is added to round to the nearest: at 8 bits, 200 under alpha 128
                // becomes (25600 + 127) / 255 = 100. Full alpha leaves the ink as it is, and alpha
                // 0 removes it. The largest 16-bit sum, 65535 * 65535 + 32767 = 4294868992, still
                // fits in 32 bits.
                value = Sample((uint32_t(value) * a + kMax / 2) / kMax);
            }
        }
}

// The ink names of the InkNames tag, or none.
std::vector<std::string> InkNames(TIFF* tiff) {
    std::vector<std::string> names;
    const char* text = nullptr;
    uint16_t count = 0;
    // libtiff keeps NumberOfInks equal to the number of names it accepted in InkNames.
    if (TIFFGetField(tiff, TIFFTAG_INKNAMES, &text) != 1 || !text || TIFFGetField(tiff, TIFFTAG_NUMBEROFINKS, &count) != 1)
        return names;
    for (uint16_t i = 0; i < count; ++i) {
        names.emplace_back(text);
        // The names follow one another, each closed by a zero byte: after "Cyan" the step is 5,
        // onto the first letter of the next name.
        text += names.back().size() + 1;
    }
    return names;
}

// Runs a read and turns running out of memory into a message naming the file.
template <class Read>
auto NamingFileOnExhaustion(const std::string& path, Read read) {
    // Only std::bad_alloc is translated; a RunError or UsageError from `read` passes through with
    // its own message.
    try {
        return read();
    } catch (const std::bad_alloc&) {
        throw RunError(path + ": out of memory while reading the image");
    }
}

// A CMYK TIFF with spot channels, read a band at a time.
class SeparatedTiffSource final : public InkSource {
public:
    // The order matters: ReadLayout gives CheckPixelData its sizes and SortSamples its sample
    // count, and the channels and readers are built from what those settle.
    SeparatedTiffSource(const std::string& path, unsigned readThreads) : file_(path) {
        TIFF* tiff = file_.Handle();
        // The fallback equals none of the values tested below, so a file without the tag is
        // refused too.
        const uint16_t photometric = FieldOr<uint16_t>(tiff, TIFFTAG_PHOTOMETRIC, 0xffff);
        if (photometric != PHOTOMETRIC_SEPARATED) {
            if (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK)
                file_.Fail("is a grayscale TIFF, not a CMYK one (give separations with --separation NAME=FILE)");
            file_.Fail("is not a CMYK TIFF (photometric interpretation " + std::to_string(photometric) + ")");
        }
        layout_ = ReadLayout(file_);
        CheckPixelData(file_, layout_);
        const std::vector<std::string> names = SortSamples();
        // The first four channels take the fixed process names whatever the file calls them, so a
        // plain CMYK file needs no InkNames. From the fifth on, SortSamples has made sure that
        // names[i] exists.
        for (size_t i = 0; i < inkSamples_.size(); ++i)
            channels_.push_back({i < kProcessChannelCount ? kProcessChannelNames[i] : names[i], path, nullptr, 0, 0});
        for (uint16_t plane = 0; plane < layout_.Planes(); ++plane) planes_.emplace_back(file_, layout_, plane);
        // More threads than planes would find nothing to do; a contiguous file has one plane and
        // is decoded by the calling thread alone.
        team_ = std::make_unique<TaskTeam>(std::min<unsigned>(readThreads, layout_.Planes()));
    }

    const std::string& Name() const override { return file_.Path(); }
    uint32_t Width() const override { return layout_.width; }
    uint32_t Height() const override { return layout_.height; }
    uint32_t BitsPerSample() const override { return layout_.bitsPerSample; }
    const std::vector<ImageChannel>& Channels() const override { return channels_; }

    void ReadRows(uint32_t firstRow, uint32_t rows, InkRows& band) override {
        NamingFileOnExhaustion(file_.Path(), [&] { Read(firstRow, rows, band); });
    }

private:
    // Which sample is which: alpha among the extra samples, every other sample an ink.
    // Answers the ink names, checked.
    std::vector<std::string> SortSamples() {
        TIFF* tiff = file_.Handle();
        uint16_t extraCount = 0;
        const uint16_t* extraTypes = nullptr;
        // Without the tag no sample is extra, and `extraTypes` is then never read.
        if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) != 1) extraCount = 0;
        if (extraCount > layout_.samplesPerPixel) file_.Fail("more extra samples than samples");
        // Extra samples come last in a pixel: of 6 samples with 2 extra, samples 4 and 5 are the
        // extra ones, described by extraTypes[0] and [1].
        const uint16_t firstExtra = uint16_t(layout_.samplesPerPixel - extraCount);
        for (uint16_t s = 0; s < layout_.samplesPerPixel; ++s) {
            const uint16_t type = s >= firstExtra ? extraTypes[s - firstExtra] : EXTRASAMPLE_UNSPECIFIED;
            if (type == EXTRASAMPLE_ASSOCALPHA || type == EXTRASAMPLE_UNASSALPHA) {
                if (alphaSample_ >= 0) file_.Fail("more than one alpha channel is not supported");
                alphaSample_ = s;
                // Associated alpha means the samples were already multiplied by it, so Read()
                // leaves the inks as they are and merely drops the alpha. Unassociated alpha still
                // has to be applied.
                associatedAlpha_ = type == EXTRASAMPLE_ASSOCALPHA;
            } else {
                // Ink numbers and sample numbers part ways after an alpha: when sample 4 is alpha,
                // ink 4 is sample 5.
                inkSamples_.push_back(s);
            }
        }
        if (inkSamples_.size() < kProcessChannelCount)
            file_.Fail("has " + std::to_string(inkSamples_.size()) + " ink channels; a CMYK image needs 4");
        // Extra samples that are no alpha are spot inks, but only after the four process inks.
        if (firstExtra < kProcessChannelCount)
            file_.Fail("marks " + std::to_string(extraCount) + " of its " + std::to_string(layout_.samplesPerPixel) +
                       " samples as extra samples, which leaves " + std::to_string(firstExtra) +
                       " for the 4 process inks of a CMYK image");

        // The names are matched to inks, not to samples, so an alpha channel takes up no name.
        const std::vector<std::string> names = InkNames(tiff);
        const uint16_t inkSet = FieldOr<uint16_t>(tiff, TIFFTAG_INKSET, INKSET_CMYK);
        // A plain CMYK set, also assumed when the tag is absent, fixes the order of the first four
        // inks, so their names are not looked at.
        if (inkSet != INKSET_CMYK) {
            // Multi-ink sets name their process inks too: they must be the four the profile prints.
            for (size_t i = 0; i < kProcessChannelCount; ++i)
                if (i >= names.size() || ProcessInkIndex(names[i]) != int(i))
                    file_.Fail("ink " + std::to_string(i + 1) + " must be " + kProcessChannelNames[i] +
                               (i < names.size() ? ", not " + Quoted(names[i]) : std::string(" (InkNames is missing)")));
        }
        std::set<std::string> spotNames;
        for (size_t i = kProcessChannelCount; i < inkSamples_.size(); ++i) {
            // A spot ink is known by its name alone, so a missing one is an error, while the
            // process inks can do without.
            if (i >= names.size())
                file_.Fail("ink channel " + std::to_string(i + 1) + " has no name (the InkNames tag names " +
                           std::to_string(names.size()) + " inks)");
            const std::string& name = names[i];
            if (Trim(name).empty()) file_.Fail("ink channel " + std::to_string(i + 1) + " has an empty name");
            // Names are compared exactly as written, upper and lower case being different.
            if (!spotNames.insert(name).second) file_.Fail("two ink channels are named " + Quoted(name));
        }
        return names;
    }

    void Read(uint32_t firstRow, uint32_t rows, InkRows& band) {
        const uint32_t bytes = layout_.BytesPerSample();
        const size_t rowBytes = layout_.PlaneRowBytes();
        std::vector<uint8_t*> storages;
        // Taken one after another on the calling thread, so that the tasks below never touch
        // `band` itself.
        for (uint16_t plane = 0; plane < layout_.Planes(); ++plane) storages.push_back(band.Buffer(plane, rowBytes * rows));
        // Task number and plane number are the same; each task has its own reader, handle and
        // storage, so the planes need no lock between them.
        team_->Run(storages.size(), [&](size_t plane) { planes_[plane].Read(firstRow, rows, storages[plane], rowBytes); });
        std::vector<SampleView> samples;
        for (uint8_t* storage : storages) {
            if (layout_.planar) {
                // Planar: each storage holds one sample of every pixel, so storage and sample
                // numbers agree and pixels are one sample apart.
                samples.push_back({storage, bytes, uint32_t(rowBytes)});
            } else {
                // Contiguous: the samples share one storage. With 5 samples of 8 bits, sample 2
                // starts at byte 2 and recurs every 5 bytes.
                for (uint16_t s = 0; s < layout_.samplesPerPixel; ++s)
                    samples.push_back({storage + s * bytes, layout_.PlanePixelBytes(), uint32_t(rowBytes)});
            }
        }
        std::vector<SampleView> inks;
        // Puts the views in ink order and leaves the alpha sample out.
        for (const uint16_t s : inkSamples_) inks.push_back(samples[s]);
        // Changes the samples in the band's own buffers, so it must run once for each reading of
        // them; running it again would fade the ink twice.
        if (alphaSample_ >= 0 && !associatedAlpha_) {
            if (bytes == 1)
                FadeInksByAlpha<uint8_t>(inks, samples[size_t(alphaSample_)], layout_.width, rows);
            else
                FadeInksByAlpha<uint16_t>(inks, samples[size_t(alphaSample_)], layout_.width, rows);
        }
        // Copies names and paths; the positions are filled in below. `inks` and `channels_` both
        // follow `inkSamples_`, so index i is the same ink in each.
        band.channels = channels_;
        for (size_t i = 0; i < inks.size(); ++i) {
            band.channels[i].origin = inks[i].origin;
            band.channels[i].pixelStride = inks[i].pixelStride;
            band.channels[i].rowStride = inks[i].rowStride;
        }
    }

    // Declared before `planes_`, so it is destroyed after them: the reader of plane 0 points to
    // it.
    TiffFile file_;
    RasterLayout layout_;
    std::vector<uint16_t> inkSamples_;
    // -1 while the file has no alpha.
    int alphaSample_ = -1;
    bool associatedAlpha_ = false;
    std::vector<ImageChannel> channels_;
    std::vector<PlaneReader> planes_;
    std::unique_ptr<TaskTeam> team_;  // decodes the planes of a band side by side
};

// One separation file, opened and checked, with its reader.
struct Separation {
    std::string inkName;
    int processIndex;  // 0..3, or -1 for a spot ink
    // Held by pointer so that its address stays the same when the Separation moves within its
    // vector; `reader` refers to it and, declared later, is destroyed first.
    std::unique_ptr<TiffFile> file;
    RasterLayout layout;
    bool blackIsInk;  // MINISBLACK: the largest value is no ink
    // Null until the sizes of all the files have been found equal.
    std::unique_ptr<PlaneReader> reader;
};

// Checks what one file can show by itself; comparing sizes between files and checking the pixel
// data is left to SeparationsSource.
Separation OpenSeparationFile(const SeparationArgument& argument) {
    auto file = std::make_unique<TiffFile>(argument.path);
    const uint16_t photometric = FieldOr<uint16_t>(file->Handle(), TIFFTAG_PHOTOMETRIC, 0xffff);
    if (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK)
        file->Fail("is not a grayscale TIFF (photometric interpretation " + std::to_string(photometric) +
                   "); a separation has one gray channel");
    const RasterLayout layout = ReadLayout(*file);
    if (layout.samplesPerPixel != 1)
        file->Fail("has " + std::to_string(layout.samplesPerPixel) + " channels; a separation has one");
    return {argument.inkName, argument.ProcessIndex(), std::move(file), layout,
            photometric == PHOTOMETRIC_MINISBLACK, nullptr};
}

// Turns one separation's samples into ink (0 = no ink) of the target depth.
template <class Target>
void StoreAsInk(const uint8_t* source, uint16_t sourceBits, bool blackIsInk, Target* target, size_t count) {
    const uint32_t sourceMax = sourceBits == 8 ? 0xff : 0xffff;
    for (size_t i = 0; i < count; ++i) {
        uint32_t value;
        if (sourceBits == 8) {
            value = source[i];
        } else {
            uint16_t wide;
            // The bytes carry no promise of 16-bit alignment, so the value is copied out and not
            // read through a cast pointer.
            std::memcpy(&wide, source + 2 * i, 2);
            value = wide;
        }
        // Turned over in the source's own range, before widening: an 8-bit 0xf0 becomes 0x0f and
        // then, for a 16-bit target, 0x0f0f.
        if (blackIsInk) value = sourceMax - value;
        if (sizeof(Target) == 2 && sourceBits == 8) value *= 257;  // 0xff -> 0xffff
        // Nothing is lost here: the target depth is the largest among the files, so a source is
        // never wider than its target.
        target[i] = Target(value);
    }
}

// Grayscale separations read in lockstep, one band of every file at a time.
class SeparationsSource final : public InkSource {
public:
    SeparationsSource(const std::vector<SeparationArgument>& arguments, unsigned readThreads) {
        if (arguments.empty()) throw UsageError("no separation files given");
        for (const SeparationArgument& argument : arguments) files_.push_back(OpenSeparationFile(argument));
        // A reference into `files_`, valid because the vector no longer grows after the loop
        // above.
        const RasterLayout& first = files_.front().layout;
        for (const Separation& separation : files_) {
            if (separation.layout.width != first.width || separation.layout.height != first.height)
                separation.file->Fail("is " + std::to_string(separation.layout.width) + " x " +
                                      std::to_string(separation.layout.height) + " pixels, but " +
                                      files_.front().file->Path() + " is " + std::to_string(first.width) + " x " +
                                      std::to_string(first.height));
            // One 16-bit file makes the whole band 16 bits; the 8-bit files are widened as they
            // are read.
            bits_ = std::max<uint32_t>(bits_, separation.layout.bitsPerSample);
        }
        // An upper bound, since a file for a process ink fills one of the four channels counted
        // anyway: one process and two spot files count as 7 channels but give 6.
        CheckImageSize(Name(), first.width, first.height, kProcessChannelCount + files_.size(), bits_ / 8);
        for (Separation& separation : files_) {
            CheckPixelData(*separation.file, separation.layout);
            separation.reader = std::make_unique<PlaneReader>(*separation.file, separation.layout, 0);
        }
        // The four process channels exist whether or not a file was given, so spot inks start at
        // channel 4.
        for (size_t process = 0; process < kProcessChannelCount; ++process) {
            const auto found = std::find_if(files_.begin(), files_.end(),
                                            [&](const Separation& s) { return s.processIndex == int(process); });
            fileOfChannel_.push_back(found == files_.end() ? -1 : int(found - files_.begin()));
            channels_.push_back({kProcessChannelNames[process], found == files_.end() ? "" : found->file->Path(),
                                 nullptr, 0, 0});
        }
        // Spot inks follow in the order of the arguments. A spot file followed by one for process
        // ink 3 gives the file numbers -1, -1, -1, 1, 0.
        for (size_t i = 0; i < files_.size(); ++i)
            if (files_[i].processIndex < 0) {
                fileOfChannel_.push_back(int(i));
                channels_.push_back({files_[i].inkName, files_[i].file->Path(), nullptr, 0, 0});
            }
        team_ = std::make_unique<TaskTeam>(std::min<unsigned>(readThreads, unsigned(files_.size())));
    }

    const std::string& Name() const override { return files_.front().file->Path(); }
    uint32_t Width() const override { return files_.front().layout.width; }
    uint32_t Height() const override { return files_.front().layout.height; }
    uint32_t BitsPerSample() const override { return bits_; }
    const std::vector<ImageChannel>& Channels() const override { return channels_; }

    void ReadRows(uint32_t firstRow, uint32_t rows, InkRows& band) override {
        band.channels = channels_;
        const uint32_t bytes = bits_ / 8;
        const size_t count = size_t(Width()) * rows;
        // Every buffer first: the files are then read side by side, each into its own.
        std::vector<uint8_t*> planes(channels_.size(), nullptr), scratch(channels_.size(), nullptr);
        NamingFileOnExhaustion(Name(), [&] {
            // With n channels, buffers 0 to n - 1 are the planes handed out and n to 2n - 1 are
            // scratch: of 6 channels, channel 5 has plane 5 and scratch 11.
            for (size_t c = 0; c < channels_.size(); ++c) {
                planes[c] = band.Buffer(c, count * bytes);
                band.channels[c].origin = planes[c];
                band.channels[c].pixelStride = bytes;
                band.channels[c].rowStride = Width() * bytes;
                const int fileIndex = fileOfChannel_[c];
                // Scratch is sized by the file's own depth, which may be half the band's.
                if (fileIndex >= 0 && !ReadsInPlace(files_[size_t(fileIndex)]))
                    scratch[c] = band.Buffer(channels_.size() + c, files_[size_t(fileIndex)].layout.PlaneRowBytes() * rows);
            }
        });
        team_->Run(channels_.size(), [&](size_t c) {
            uint8_t* plane = planes[c];
            const int fileIndex = fileOfChannel_[c];
            if (fileIndex < 0) {
                // 0 is no ink, so a process ink without a file prints nothing.
                std::memset(plane, 0, count * bytes);
                return;
            }
            Separation& separation = files_[size_t(fileIndex)];
            const uint16_t sourceBits = separation.layout.bitsPerSample;
            const size_t sourceRowBytes = separation.layout.PlaneRowBytes();
            // No scratch means that ReadsInPlace() held: file and band then have equal row
            // lengths, and the file's stride fits the plane.
            if (!scratch[c]) {
                separation.reader->Read(firstRow, rows, plane, sourceRowBytes);
                return;
            }
            separation.reader->Read(firstRow, rows, scratch[c], sourceRowBytes);
            if (bits_ == 8)
                StoreAsInk(scratch[c], sourceBits, separation.blackIsInk, plane, count);
            else
                StoreAsInk(scratch[c], sourceBits, separation.blackIsInk, reinterpret_cast<uint16_t*>(plane), count);
        });
    }

private:
    // A file whose samples are already the band's: read straight into its plane.
    bool ReadsInPlace(const Separation& separation) const {
        // A lower depth has to be widened and MINISBLACK turned over; either one needs the detour
        // through scratch and StoreAsInk.
        return separation.layout.bitsPerSample == bits_ && !separation.blackIsInk;
    }

    std::vector<Separation> files_;
    uint32_t bits_ = 8;
    std::vector<ImageChannel> channels_;
    std::vector<int> fileOfChannel_;  // the file of each channel, -1 for a process ink without one
    std::unique_ptr<TaskTeam> team_;  // reads the files of a band side by side
};

}  // namespace

// The constructor opens and checks the file, so running out of memory in either is reported with
// the path. ReadRows() does its own wrapping later.
std::unique_ptr<InkSource> OpenSeparatedTiff(const std::string& path, unsigned readThreads) {
    return NamingFileOnExhaustion(path, [&] { return std::make_unique<SeparatedTiffSource>(path, readThreads); });
}

std::unique_ptr<InkSource> OpenSeparations(const std::vector<SeparationArgument>& separations, unsigned readThreads) {
    // An empty list has no front() to name, so the option stands in; the constructor then refuses
    // the list with a UsageError.
    return NamingFileOnExhaustion(separations.empty() ? std::string("--separation") : separations.front().path,
                                  [&] { return std::make_unique<SeparationsSource>(separations, readThreads); });
}

ChannelImage ReadSeparatedTiff(const std::string& path) {
    const std::unique_ptr<InkSource> source = OpenSeparatedTiff(path);
    // Wrapped again because the whole image takes memory outside ReadRows() as well.
    return NamingFileOnExhaustion(path, [&] { return ReadWholeImage(*source); });
}

ChannelImage ReadSeparations(const std::vector<SeparationArgument>& separations) {
    const std::unique_ptr<InkSource> source = OpenSeparations(separations);
    // Name() is the first file's path, so a shortage is reported under that one whichever file was
    // being read.
    return NamingFileOnExhaustion(source->Name(), [&] { return ReadWholeImage(*source); });
}

}  // namespace tavproof
