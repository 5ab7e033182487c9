#include "tiff_input.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include "ink_definition.h"
#include "text_util.h"
#include "tiff_file.h"
#include "tool_error.h"

namespace tavproof {

namespace {

// Where one sample of every pixel lies once the raster is in memory.
struct SampleView {
    uint8_t* origin;
    uint32_t pixelStride;
    uint32_t rowStride;
};

// The header fields that decide how the raster is stored.
struct RasterLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t samplesPerPixel = 1;
    uint16_t bitsPerSample = 1;
    bool planar = false;
};

template <class T>
T FieldOr(TIFF* tiff, ttag_t tag, T fallback) {
    T value = fallback;
    return TIFFGetFieldDefaulted(tiff, tag, &value) == 1 ? value : fallback;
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
    layout.planar = planarConfig == PLANARCONFIG_SEPARATE && layout.samplesPerPixel > 1;
    CheckImageSize(file.Path(), layout.width, layout.height, layout.samplesPerPixel, layout.bitsPerSample / 8);
    return layout;
}

// Copies `rows` rows of `rowBytes` from a tile or scanline buffer into the image storage.
void CopyRows(const uint8_t* from, size_t fromStride, uint8_t* to, size_t toStride, size_t rowBytes, uint32_t rows) {
    for (uint32_t row = 0; row < rows; ++row) std::memcpy(to + row * toStride, from + row * fromStride, rowBytes);
}

// Reads the tiles of one storage plane (sample `sample` when planar) into `plane`.
void ReadTiles(const TiffFile& file, const RasterLayout& layout, uint16_t sample, uint8_t* plane, size_t pixelBytes) {
    TIFF* tiff = file.Handle();
    uint32_t tileWidth = 0, tileHeight = 0;
    if (TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth) != 1 || TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight) != 1 ||
        tileWidth == 0 || tileHeight == 0)
        file.Fail("the tile size is missing");
    const size_t tileRowBytes = size_t(tileWidth) * pixelBytes;
    if (uint64_t(TIFFTileSize64(tiff)) != uint64_t(tileRowBytes) * tileHeight) file.Fail("unsupported tile layout");
    std::vector<uint8_t> tile(tileRowBytes * tileHeight);
    const size_t imageRowBytes = size_t(layout.width) * pixelBytes;
    for (uint32_t y = 0; y < layout.height; y += tileHeight) {
        for (uint32_t x = 0; x < layout.width; x += tileWidth) {
            if (TIFFReadTile(tiff, tile.data(), x, y, 0, sample) < 0)
                file.Fail("cannot read the tile at " + std::to_string(x) + "," + std::to_string(y));
            const uint32_t rows = std::min(tileHeight, layout.height - y);
            const size_t rowBytes = size_t(std::min(tileWidth, layout.width - x)) * pixelBytes;
            CopyRows(tile.data(), tileRowBytes, plane + y * imageRowBytes + x * pixelBytes, imageRowBytes, rowBytes, rows);
        }
    }
}

// Reads the strips of one storage plane row by row.
void ReadScanlines(const TiffFile& file, const RasterLayout& layout, uint16_t sample, uint8_t* plane, size_t pixelBytes) {
    TIFF* tiff = file.Handle();
    const size_t rowBytes = size_t(layout.width) * pixelBytes;
    if (uint64_t(TIFFScanlineSize64(tiff)) != rowBytes) file.Fail("unsupported strip layout");
    for (uint32_t row = 0; row < layout.height; ++row)
        if (TIFFReadScanline(tiff, plane + row * rowBytes, row, sample) < 0)
            file.Fail("cannot read row " + std::to_string(row));
}

// Reads the whole raster into storage owned by `image` and tells where each sample lies.
std::vector<SampleView> ReadRaster(const TiffFile& file, const RasterLayout& layout, ChannelImage& image) {
    const uint32_t bytes = layout.bitsPerSample / 8;
    const bool tiled = TIFFIsTiled(file.Handle()) != 0;
    std::vector<SampleView> samples;
    const auto readPlane = [&](uint16_t sample, uint8_t* plane, size_t pixelBytes) {
        if (tiled)
            ReadTiles(file, layout, sample, plane, pixelBytes);
        else
            ReadScanlines(file, layout, sample, plane, pixelBytes);
    };
    if (layout.planar) {
        for (uint16_t s = 0; s < layout.samplesPerPixel; ++s) {
            uint8_t* plane = image.AddBuffer(size_t(layout.width) * layout.height * bytes);
            readPlane(s, plane, bytes);
            samples.push_back({plane, bytes, layout.width * bytes});
        }
    } else {
        const uint32_t pixelBytes = bytes * layout.samplesPerPixel;
        uint8_t* pixels = image.AddBuffer(size_t(layout.width) * layout.height * pixelBytes);
        readPlane(0, pixels, pixelBytes);
        for (uint16_t s = 0; s < layout.samplesPerPixel; ++s)
            samples.push_back({pixels + s * bytes, pixelBytes, layout.width * pixelBytes});
    }
    return samples;
}

template <class Sample>
Sample& At(const SampleView& view, uint32_t x, uint32_t y) {
    return *reinterpret_cast<Sample*>(view.origin + size_t(y) * view.rowStride + size_t(x) * view.pixelStride);
}

// Unassociated alpha: ink fades towards paper where the image is transparent.
template <class Sample>
void FadeInksByAlpha(const std::vector<SampleView>& inks, const SampleView& alpha, uint32_t width, uint32_t height) {
    constexpr uint32_t kMax = Sample(~Sample(0));
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t a = At<Sample>(alpha, x, y);
            for (const SampleView& ink : inks) {
                Sample& value = At<Sample>(ink, x, y);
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
        text += names.back().size() + 1;
    }
    return names;
}

}  // namespace

ChannelImage ReadSeparatedTiff(const std::string& path) {
    TiffFile file(path);
    TIFF* tiff = file.Handle();
    const uint16_t photometric = FieldOr<uint16_t>(tiff, TIFFTAG_PHOTOMETRIC, 0xffff);
    if (photometric != PHOTOMETRIC_SEPARATED) {
        if (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK)
            file.Fail("is a grayscale TIFF, not a CMYK one (give separations with --separation NAME=FILE)");
        file.Fail("is not a CMYK TIFF (photometric interpretation " + std::to_string(photometric) + ")");
    }
    const RasterLayout layout = ReadLayout(file);

    // Which sample is which: alpha among the extra samples, every other sample an ink.
    uint16_t extraCount = 0;
    const uint16_t* extraTypes = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) != 1) extraCount = 0;
    if (extraCount > layout.samplesPerPixel) file.Fail("more extra samples than samples");
    std::vector<uint16_t> inkSamples;
    int alphaSample = -1;
    bool associatedAlpha = false;
    const uint16_t firstExtra = uint16_t(layout.samplesPerPixel - extraCount);
    for (uint16_t s = 0; s < layout.samplesPerPixel; ++s) {
        const uint16_t type = s >= firstExtra ? extraTypes[s - firstExtra] : EXTRASAMPLE_UNSPECIFIED;
        if (type == EXTRASAMPLE_ASSOCALPHA || type == EXTRASAMPLE_UNASSALPHA) {
            if (alphaSample >= 0) file.Fail("more than one alpha channel is not supported");
            alphaSample = s;
            associatedAlpha = type == EXTRASAMPLE_ASSOCALPHA;
        } else {
            inkSamples.push_back(s);
        }
    }
    if (firstExtra < kProcessChannelCount || inkSamples.size() < kProcessChannelCount)
        file.Fail("has " + std::to_string(inkSamples.size()) + " ink channels; a CMYK image needs 4");

    const std::vector<std::string> names = InkNames(tiff);
    const uint16_t inkSet = FieldOr<uint16_t>(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    if (inkSet != INKSET_CMYK) {
        // Multi-ink sets name their process inks too: they must be the four the profile prints.
        for (size_t i = 0; i < kProcessChannelCount; ++i)
            if (i >= names.size() || ProcessInkIndex(names[i]) != int(i))
                file.Fail("ink " + std::to_string(i + 1) + " must be " + kProcessChannelNames[i] +
                          (i < names.size() ? ", not " + Quoted(names[i]) : std::string(" (InkNames is missing)")));
    }
    std::set<std::string> spotNames;
    for (size_t i = kProcessChannelCount; i < inkSamples.size(); ++i) {
        if (i >= names.size())
            file.Fail("ink channel " + std::to_string(i + 1) + " has no name (the InkNames tag names " +
                      std::to_string(names.size()) + " inks)");
        const std::string& name = names[i];
        if (Trim(name).empty()) file.Fail("ink channel " + std::to_string(i + 1) + " has an empty name");
        if (IsProcessInkName(name))
            file.Fail("ink channel " + std::to_string(i + 1) + " is named " + Quoted(name) + " like a process ink");
        if (!spotNames.insert(name).second) file.Fail("two ink channels are named " + Quoted(name));
    }

    ChannelImage image(layout.width, layout.height, layout.bitsPerSample);
    const std::vector<SampleView> samples = ReadRaster(file, layout, image);
    std::vector<SampleView> inks;
    for (const uint16_t s : inkSamples) inks.push_back(samples[s]);
    if (alphaSample >= 0 && !associatedAlpha) {
        if (layout.bitsPerSample == 8)
            FadeInksByAlpha<uint8_t>(inks, samples[alphaSample], layout.width, layout.height);
        else
            FadeInksByAlpha<uint16_t>(inks, samples[alphaSample], layout.width, layout.height);
    }
    for (size_t i = 0; i < inks.size(); ++i)
        image.AddChannel({i < kProcessChannelCount ? kProcessChannelNames[i] : names[i], path, inks[i].origin,
                          inks[i].pixelStride, inks[i].rowStride});
    return image;
}

namespace {

// One separation file, opened and checked, before its samples are read.
struct OpenSeparation {
    std::string inkName;
    int processIndex;  // 0..3, or -1 for a spot ink
    std::unique_ptr<TiffFile> file;
    RasterLayout layout;
    bool blackIsInk;  // MINISBLACK: the largest value is no ink
};

OpenSeparation OpenSeparationFile(const SeparationArgument& argument) {
    auto file = std::make_unique<TiffFile>(argument.path);
    const uint16_t photometric = FieldOr<uint16_t>(file->Handle(), TIFFTAG_PHOTOMETRIC, 0xffff);
    if (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK)
        file->Fail("is not a grayscale TIFF (photometric interpretation " + std::to_string(photometric) +
                   "); a separation has one gray channel");
    const RasterLayout layout = ReadLayout(*file);
    if (layout.samplesPerPixel != 1)
        file->Fail("has " + std::to_string(layout.samplesPerPixel) + " channels; a separation has one");
    return {argument.inkName, ProcessInkIndex(argument.inkName), std::move(file), layout,
            photometric == PHOTOMETRIC_MINISBLACK};
}

// Copies one separation's samples into a plane of the final image, as ink (0 = no ink).
template <class Target>
void StoreAsInk(const SampleView& source, uint16_t sourceBits, bool blackIsInk, Target* target, uint32_t width,
                uint32_t height) {
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t value = sourceBits == 8 ? At<uint8_t>(source, x, y) : At<uint16_t>(source, x, y);
            const uint32_t sourceMax = sourceBits == 8 ? 0xff : 0xffff;
            if (blackIsInk) value = sourceMax - value;
            if (sizeof(Target) == 2 && sourceBits == 8) value *= 257;  // 0xff -> 0xffff
            target[size_t(y) * width + x] = Target(value);
        }
}

}  // namespace

ChannelImage ReadSeparations(const std::vector<SeparationArgument>& separations) {
    std::vector<OpenSeparation> files;
    for (const SeparationArgument& argument : separations) files.push_back(OpenSeparationFile(argument));
    const RasterLayout& first = files.front().layout;
    uint32_t bits = 8;
    for (const OpenSeparation& separation : files) {
        if (separation.layout.width != first.width || separation.layout.height != first.height)
            separation.file->Fail("is " + std::to_string(separation.layout.width) + " x " +
                                  std::to_string(separation.layout.height) + " pixels, but " +
                                  files.front().file->Path() + " is " + std::to_string(first.width) + " x " +
                                  std::to_string(first.height));
        bits = std::max<uint32_t>(bits, separation.layout.bitsPerSample);
    }
    CheckImageSize(files.front().file->Path(), first.width, first.height, kProcessChannelCount + files.size(), bits / 8);

    ChannelImage image(first.width, first.height, bits);
    const auto store = [&](OpenSeparation& separation) {
        ChannelImage scratch(first.width, first.height, separation.layout.bitsPerSample);
        const SampleView source = ReadRaster(*separation.file, separation.layout, scratch).front();
        uint8_t* plane = image.AddPlane();
        if (bits == 8)
            StoreAsInk(source, separation.layout.bitsPerSample, separation.blackIsInk, plane, first.width, first.height);
        else
            StoreAsInk(source, separation.layout.bitsPerSample, separation.blackIsInk,
                       reinterpret_cast<uint16_t*>(plane), first.width, first.height);
        const std::string path = separation.file->Path();
        separation.file.reset();
        return ImageChannel{separation.inkName, path, plane, bits / 8, first.width * (bits / 8)};
    };
    for (size_t process = 0; process < kProcessChannelCount; ++process) {
        const auto found = std::find_if(files.begin(), files.end(),
                                        [&](const OpenSeparation& s) { return s.processIndex == int(process); });
        if (found == files.end()) {
            image.AddChannel(image.NoInkChannel(kProcessChannelNames[process]));
        } else {
            ImageChannel channel = store(*found);
            channel.name = kProcessChannelNames[process];
            image.AddChannel(channel);
        }
    }
    for (OpenSeparation& separation : files)
        if (separation.processIndex < 0) image.AddChannel(store(separation));
    return image;
}

}  // namespace tavproof
