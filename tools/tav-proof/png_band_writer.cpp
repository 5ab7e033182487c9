#include "png_band_writer.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "tool_error.h"
#include "worker_threads.h"

namespace tavproof {

namespace {

constexpr size_t kSegmentBytes = size_t(512) << 10;

void PutBigEndian(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(value >> shift));
}

// One chunk: length, type, data, CRC of type and data.
std::vector<uint8_t> Chunk(const char type[4], const uint8_t* data, size_t size) {
    std::vector<uint8_t> chunk;
    chunk.reserve(size + 12);
    PutBigEndian(chunk, uint32_t(size));
    chunk.insert(chunk.end(), type, type + 4);
    if (size > 0) chunk.insert(chunk.end(), data, data + size);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (size > 0) crc = crc32_z(crc, data, size);  // a null buffer would restart the CRC
    PutBigEndian(chunk, uint32_t(crc));
    return chunk;
}

// The Paeth predictor without branches (the distances from p = a + b - c written out), so
// that the row loop vectorises.
int Paeth(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int bc = pb <= pc ? b : c;
    return pa <= pb && pa <= pc ? a : bc;
}

// The prediction of each PNG filter from the bytes to the left (a), above (b) and above left (c).
template <int Type>
int Predict(int a, int b, int c) {
    if constexpr (Type == 1) return a;
    if constexpr (Type == 2) return b;
    if constexpr (Type == 3) return (a + b) >> 1;
    if constexpr (Type == 4) return Paeth(a, b, c);
    return 0;
}

// Filters one row with filter `Type` into `out` (without the type byte); answers the sum of
// the filtered bytes taken as signed, the heuristic's measure. `above` is a row of zeros for
// the image's first row. One loop a filter, so that the simple ones vectorise.
template <int Type>
uint64_t FilterRow(const uint8_t* row, const uint8_t* above, size_t bytes, size_t pixelBytes, uint8_t* out) {
    uint64_t sum = 0;
    for (size_t i = 0; i < pixelBytes && i < bytes; ++i) {
        out[i] = uint8_t(row[i] - Predict<Type>(0, above[i], 0));
        sum += uint64_t(std::abs(int(int8_t(out[i]))));
    }
    for (size_t i = pixelBytes; i < bytes; ++i) {
        out[i] = uint8_t(row[i] - Predict<Type>(row[i - pixelBytes], above[i], above[i - pixelBytes]));
        sum += uint64_t(std::abs(int(int8_t(out[i]))));
    }
    return sum;
}

using RowFilter = uint64_t (*)(const uint8_t*, const uint8_t*, size_t, size_t, uint8_t*);
constexpr RowFilter kRowFilters[5] = {FilterRow<0>, FilterRow<1>, FilterRow<2>, FilterRow<3>, FilterRow<4>};

// A run of rows on its way to becoming an IDAT chunk: filtered and deflated by a worker,
// which also makes the chunk around it, so that the writing thread only writes.
struct Segment {
    std::vector<uint8_t> rows;   // the pixels, rowBytes a row
    std::vector<uint8_t> above;  // the row before the first, empty for the image's first row
    uint32_t rowCount = 0;
    bool first = false;  // begins the zlib stream: its header goes first
    bool last = false;   // ends it: the checksum goes last, added by the writer
    bool done = false;
    std::vector<uint8_t> chunk;  // length, "IDAT", data, and (unless last) the CRC
    uLong adler = 1;
    size_t filteredBytes = 0;
    std::vector<uint8_t> filtered;  // the worker's scratch, kept with the segment for its next use
};

// One worker's deflate stream, reset for every segment: made once, since a stream's tables
// are large enough that making them for every segment costs more than the segment's rows.
class Deflater {
public:
    explicit Deflater(int level) {
        if (deflateInit2(&stream_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw RunError("zlib cannot start deflating");
    }
    ~Deflater() { deflateEnd(&stream_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    z_stream& Reset() {
        deflateReset(&stream_);
        return stream_;
    }

private:
    z_stream stream_{};
};

}  // namespace

class PngBandWriter::Encoder {
public:
    Encoder(ByteWriter write, uint32_t width, uint32_t height, uint32_t channels, unsigned threads, int level)
        : write_(std::move(write)),
          height_(height),
          rowBytes_(size_t(width) * channels),
          pixelBytes_(channels),
          level_(level),
          segmentRows_(SegmentRows(rowBytes_)),
          workers_(std::min(UsefulThreads(threads), (height + segmentRows_ - 1) / segmentRows_)),
          maxInFlight_(size_t(workers_) + 2) {}

    ~Encoder() { Stop(); }

    void Write(const std::vector<uint8_t>& bytes) { write_(bytes.data(), bytes.size()); }

    void AddRows(const OutputBand& band) {
        if (band.width * pixelBytes_ != rowBytes_ || band.channels != pixelBytes_ || band.firstRow != rowsTaken_)
            throw RunError("the PNG encoder got a band out of order or of another size");
        for (uint32_t y = 0; y < band.rows; ++y) {
            if (rowsTaken_ == height_) throw RunError("the PNG encoder got more rows than the image has");
            if (!current_) StartSegment();
            const uint8_t* row = band.pixels + size_t(y) * band.rowBytes;
            current_->rows.insert(current_->rows.end(), row, row + rowBytes_);
            ++current_->rowCount;
            ++rowsTaken_;
            if (current_->rowCount == segmentRows_ || rowsTaken_ == height_) Submit();
        }
    }

    void Finish() {
        if (rowsTaken_ != height_)
            throw RunError("the PNG encoder got " + std::to_string(rowsTaken_) + " of " + std::to_string(height_) + " rows");
        WriteDone(0);
        Stop();
        Write(Chunk("IEND", nullptr, 0));
    }

private:
    void StartSegment() {
        if (spare_.empty()) {
            current_ = std::make_unique<Segment>();
        } else {
            current_ = std::move(spare_.back());
            spare_.pop_back();
            current_->rows.clear();
            current_->rowCount = 0;
            current_->done = false;
        }
        current_->first = rowsTaken_ == 0;
        current_->rows.reserve(rowBytes_ * segmentRows_);
        current_->above = lastRow_;
    }

    void Submit() {
        current_->last = rowsTaken_ == height_;
        lastRow_.assign(current_->rows.end() - std::ptrdiff_t(rowBytes_), current_->rows.end());
        if (pool_.empty())
            for (unsigned i = 0; i < workers_; ++i) pool_.emplace_back([this] { Work(); });
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(current_));
            ++waiting_;
            changed_.notify_all();
        }
        WriteDone(maxInFlight_);
    }

    // Writes finished segments in order until at most `keep` are left in flight.
    void WriteDone(size_t keep) {
        for (;;) {
            std::unique_ptr<Segment> head;
            {
                std::unique_lock lock(mutex_);
                if (queue_.empty()) return;
                const bool mustWait = queue_.size() > keep;
                changed_.wait(lock, [&] { return failure_ || queue_.front()->done || !mustWait; });
                if (failure_) std::rethrow_exception(failure_);
                if (!queue_.front()->done) return;
                head = std::move(queue_.front());
                queue_.pop_front();
            }
            WriteSegment(*head);
            spare_.push_back(std::move(head));  // its buffers serve a later segment
        }
    }

    void WriteSegment(Segment& segment) {
        adler_ = adler32_combine(adler_, segment.adler, z_off_t(segment.filteredBytes));
        if (segment.last) {
            PutBigEndian(segment.chunk, uint32_t(adler_));
            FinishChunk(segment.chunk);
        }
        write_(segment.chunk.data(), segment.chunk.size());
    }

    // Fills in the length and appends the CRC of a chunk whose type and data are in place.
    static void FinishChunk(std::vector<uint8_t>& chunk) {
        const uint32_t length = uint32_t(chunk.size() - 8);
        for (int i = 0; i < 4; ++i) chunk[size_t(i)] = uint8_t(length >> (24 - 8 * i));
        PutBigEndian(chunk, uint32_t(crc32_z(0, chunk.data() + 4, chunk.size() - 4)));
    }

    void Work() {
        std::unique_ptr<Deflater> deflater;
        for (;;) {
            Segment* segment = nullptr;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stopping_ || waiting_ > 0; });
                if (stopping_) return;
                segment = queue_[queue_.size() - waiting_].get();
                --waiting_;
            }
            try {
                if (!deflater) deflater = std::make_unique<Deflater>(level_);
                Encode(*segment, deflater->Reset());
            } catch (...) {
                std::lock_guard lock(mutex_);
                if (!failure_) failure_ = std::current_exception();
            }
            std::lock_guard lock(mutex_);
            segment->done = true;
            changed_.notify_all();
        }
    }

    void Encode(Segment& segment, z_stream& stream) const {
        const size_t lineBytes = rowBytes_ + 1;
        std::vector<uint8_t>& filtered = segment.filtered;
        filtered.resize(lineBytes * segment.rowCount);
        std::vector<uint8_t> trial(rowBytes_);
        const std::vector<uint8_t> zeros(segment.above.empty() ? rowBytes_ : 0, 0);
        for (uint32_t y = 0; y < segment.rowCount; ++y) {
            const uint8_t* row = segment.rows.data() + size_t(y) * rowBytes_;
            const uint8_t* above = y > 0 ? row - rowBytes_ : segment.above.empty() ? zeros.data() : segment.above.data();
            uint8_t* line = filtered.data() + size_t(y) * lineBytes;
            // The first filter goes straight into place; a better one later overwrites it.
            uint64_t best = kRowFilters[0](row, above, rowBytes_, pixelBytes_, line + 1);
            line[0] = 0;
            for (int type = 1; type < 5; ++type) {
                const uint64_t sum = kRowFilters[type](row, above, rowBytes_, pixelBytes_, trial.data());
                if (sum < best) {
                    best = sum;
                    line[0] = uint8_t(type);
                    std::memcpy(line + 1, trial.data(), rowBytes_);
                }
            }
        }
        segment.filteredBytes = filtered.size();
        segment.adler = adler32_z(1, filtered.data(), filtered.size());

        // The chunk: a length to fill in, the type, the zlib header before the first piece.
        std::vector<uint8_t>& chunk = segment.chunk;
        chunk.assign({0, 0, 0, 0, 'I', 'D', 'A', 'T'});
        if (segment.first) {
            // CMF: deflate, 32 KiB window; FLG: the level class, and the check bits.
            const uint8_t cmf = 0x78;
            const uint8_t levelClass = level_ < 2 ? 0 : level_ < 6 ? 1 : level_ == 6 ? 2 : 3;
            uint8_t flg = uint8_t(levelClass << 6);
            flg = uint8_t(flg + (31 - (cmf * 256 + flg) % 31) % 31);
            chunk.insert(chunk.end(), {cmf, flg});
        }
        const size_t start = chunk.size();
        chunk.resize(start + deflateBound(&stream, uLong(filtered.size())) + 16 + 8);  // room for CRC and checksum
        stream.next_in = filtered.data();
        stream.avail_in = uInt(filtered.size());
        stream.next_out = chunk.data() + start;
        stream.avail_out = uInt(chunk.size() - start - 8);
        const int result = deflate(&stream, segment.last ? Z_FINISH : Z_SYNC_FLUSH);
        const bool complete = segment.last ? result == Z_STREAM_END : result == Z_OK && stream.avail_in == 0 && stream.avail_out > 0;
        chunk.resize(chunk.size() - 8 - stream.avail_out);
        if (!complete) throw RunError("zlib cannot deflate a segment of the image");
        if (!segment.last) FinishChunk(chunk);
    }

    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            changed_.notify_all();
        }
        pool_.clear();  // joins
    }

    ByteWriter write_;
    uint32_t height_;
    size_t rowBytes_;
    uint32_t pixelBytes_;
    int level_;
    uint32_t segmentRows_;
    unsigned workers_;
    size_t maxInFlight_;

    // The writing side (the thread that calls Consume and Finish).
    std::unique_ptr<Segment> current_;
    std::vector<std::unique_ptr<Segment>> spare_;
    std::vector<uint8_t> lastRow_;
    uint32_t rowsTaken_ = 0;
    uLong adler_ = 1;

    // Shared with the workers: the segments in flight in row order, the last `waiting_` of
    // them not yet taken by a worker.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Segment>> queue_;
    size_t waiting_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::vector<std::jthread> pool_;
};

uint32_t PngBandWriter::SegmentRows(size_t rowBytes) {
    return uint32_t(std::clamp<size_t>(kSegmentBytes / std::max<size_t>(rowBytes + 1, 1), 1, 1u << 20));
}

PngBandWriter::PngBandWriter(ByteWriter write, uint32_t width, uint32_t height, uint32_t channels,
                             const IccBytes& profile, const std::string& profileName, unsigned threads, int level) {
    if (channels != 1 && channels != 3) throw RunError("the PNG is gray or RGB");
    if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu)
        throw RunError("a PNG is 1 to 2^31 - 1 pixels wide and high");
    encoder_ = std::make_unique<Encoder>(std::move(write), width, height, channels, threads, level);

    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header(kSignature, kSignature + 8);
    std::vector<uint8_t> ihdr;
    PutBigEndian(ihdr, width);
    PutBigEndian(ihdr, height);
    ihdr.insert(ihdr.end(), {8, uint8_t(channels == 1 ? 0 : 2), 0, 0, 0});  // depth, colour type, methods, no interlace
    const std::vector<uint8_t> ihdrChunk = Chunk("IHDR", ihdr.data(), ihdr.size());
    header.insert(header.end(), ihdrChunk.begin(), ihdrChunk.end());
    if (!profile.empty()) {
        std::vector<uint8_t> iccp(profileName.begin(), profileName.end());
        iccp.push_back(0);  // end of the name
        iccp.push_back(0);  // compressed with deflate
        uLongf packedSize = compressBound(uLong(profile.size()));
        std::vector<uint8_t> packed(packedSize);
        if (compress2(packed.data(), &packedSize, profile.data(), uLong(profile.size()), 9) != Z_OK)
            throw RunError("zlib cannot compress the output profile");
        iccp.insert(iccp.end(), packed.begin(), packed.begin() + std::ptrdiff_t(packedSize));
        const std::vector<uint8_t> iccpChunk = Chunk("iCCP", iccp.data(), iccp.size());
        header.insert(header.end(), iccpChunk.begin(), iccpChunk.end());
    }
    encoder_->Write(header);
}

PngBandWriter::~PngBandWriter() = default;

void PngBandWriter::Consume(const InkBand&, const OutputBand& output) { encoder_->AddRows(output); }

void PngBandWriter::Finish() { encoder_->Finish(); }

}  // namespace tavproof
