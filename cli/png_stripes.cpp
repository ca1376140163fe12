#include "cli/png_stripes.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {
// Large enough that restarting the deflate window costs well under 1 % of the size, small
// enough that a picture of a few megapixels still gives every thread several stripes.
constexpr size_t kStripeBytes = size_t(1) << 20;

enum : uint8_t { kFilterNone, kFilterSub, kFilterUp, kFilterAverage, kFilterPaeth, kFilterCount };

// One top-down row of the picture as red-green-blue bytes.
void readRow(const PngSourceRows& rows, uint32_t y, uint8_t* rgb) {
  const uint8_t* bgr = rows.bits + size_t(rows.height - 1 - y) * rows.bytesPerRow;
  for (uint32_t x = 0; x < rows.width; ++x) {
    rgb[3 * x] = bgr[3 * x + 2];
    rgb[3 * x + 1] = bgr[3 * x + 1];
    rgb[3 * x + 2] = bgr[3 * x];
  }
}

inline uint8_t paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// How far a filtered row is from all zeros, its bytes read as signed: the smaller, the better
// deflate tends to do on it.
uint64_t distance(const uint8_t* bytes, size_t n) {
  uint64_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += uint64_t(std::abs(int(int8_t(bytes[i]))));
  return sum;
}

// Space for each filter's version of a row, its type byte first.
struct RowFilters {
  size_t rowBytes;
  std::vector<uint8_t> out[kFilterCount];
  explicit RowFilters(size_t n) : rowBytes(n) {
    for (uint8_t t = 0; t < kFilterCount; ++t) {
      out[t].resize(n + 1);
      out[t][0] = t;
    }
  }
};

// The row filtered with whichever filter gives the least distance; `prev` is the row above
// (zeros above the top row). Level 0 stores, and filtering would only cost time there.
const uint8_t* filterRow(const uint8_t* cur, const uint8_t* prev, int level, RowFilters* f) {
  const size_t n = f->rowBytes;
  uint8_t* none = f->out[kFilterNone].data() + 1;
  std::copy(cur, cur + n, none);
  if (level == 0) return f->out[kFilterNone].data();
  uint8_t* sub = f->out[kFilterSub].data() + 1;
  uint8_t* up = f->out[kFilterUp].data() + 1;
  uint8_t* average = f->out[kFilterAverage].data() + 1;
  uint8_t* pa = f->out[kFilterPaeth].data() + 1;
  for (size_t i = 0; i < 3 && i < n; ++i) {
    sub[i] = cur[i];
    up[i] = uint8_t(cur[i] - prev[i]);
    average[i] = uint8_t(cur[i] - (prev[i] >> 1));
    pa[i] = uint8_t(cur[i] - prev[i]);   // Paeth of (0, b, 0) is b
  }
  for (size_t i = 3; i < n; ++i) {
    sub[i] = uint8_t(cur[i] - cur[i - 3]);
    up[i] = uint8_t(cur[i] - prev[i]);
    average[i] = uint8_t(cur[i] - ((cur[i - 3] + prev[i]) >> 1));
  }
  for (size_t i = 3; i < n; ++i) pa[i] = uint8_t(cur[i] - paeth(cur[i - 3], prev[i], prev[i - 3]));
  uint8_t best = kFilterNone;
  uint64_t bestDistance = distance(none, n);
  for (uint8_t t = kFilterSub; t < kFilterCount; ++t) {
    uint64_t d = distance(f->out[t].data() + 1, n);
    if (d < bestDistance) {
      bestDistance = d;
      best = t;
    }
  }
  return f->out[best].data();
}

struct Stripe {
  uint32_t firstRow = 0, rowCount = 0;
  std::vector<uint8_t> data;   // raw deflate, ending on a byte boundary
  uLong adler = 1;             // of the filtered bytes
  size_t filteredBytes = 0;
  bool done = false;
  std::string error;           // empty when it worked
};

// Deflates one stripe on its own. The last stripe ends the stream; the others end with a full
// flush, so the next stripe's blocks can follow them directly.
void deflateStripe(const PngSourceRows& rows, int level, bool last, Stripe* stripe) {
  try {
    const size_t rowBytes = size_t(rows.width) * 3;
    z_stream z{};
    // Filtered rows suit short matches; zlib's tuning for filtered data is what this is for.
    int strategy = level == 0 ? Z_DEFAULT_STRATEGY : Z_FILTERED;
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) {
      stripe->error = "not enough memory to compress the PNG file";
      return;
    }
    std::vector<uint8_t> prev(rowBytes, 0), cur(rowBytes);
    RowFilters filters(rowBytes);
    if (stripe->firstRow > 0) readRow(rows, stripe->firstRow - 1, prev.data());
    stripe->filteredBytes = size_t(stripe->rowCount) * (rowBytes + 1);
    std::vector<uint8_t>& out = stripe->data;
    out.resize(size_t(deflateBound(&z, uLong(stripe->filteredBytes))) + 16);
    size_t used = 0;
    auto run = [&](int flush) -> bool {
      for (;;) {
        if (used == out.size()) out.resize(out.size() * 2);
        size_t room = std::min(out.size() - used, size_t(UINT_MAX));
        z.next_out = out.data() + used;
        z.avail_out = uInt(room);
        int status = deflate(&z, flush);
        used += room - z.avail_out;
        if (status == Z_STREAM_END) return true;
        if (status != Z_OK && status != Z_BUF_ERROR) return false;
        // Input is used up and, for a flush, everything is out once room was left over.
        if (z.avail_in == 0 && z.avail_out != 0 && flush != Z_FINISH) return true;
      }
    };
    bool ok = true;
    for (uint32_t r = 0; ok && r < stripe->rowCount; ++r) {
      readRow(rows, stripe->firstRow + r, cur.data());
      const uint8_t* filtered = filterRow(cur.data(), prev.data(), level, &filters);
      stripe->adler = adler32(stripe->adler, filtered, uInt(rowBytes + 1));
      z.next_in = const_cast<Bytef*>(filtered);
      z.avail_in = uInt(rowBytes + 1);
      ok = run(Z_NO_FLUSH);
      std::swap(prev, cur);
    }
    ok = ok && run(last ? Z_FINISH : Z_FULL_FLUSH);
    deflateEnd(&z);
    if (!ok) {
      stripe->error = "the PNG compression failed";
      return;
    }
    out.resize(used);
    // A stripe may wait for its turn to be written; it should not hold its worst case then.
    out.shrink_to_fit();
  } catch (const std::bad_alloc&) {
    stripe->data.clear();
    stripe->error = "not enough memory to compress the PNG file";
  }
}

// The stream's two header bytes: deflate with a 32 KiB window, the level's class, and a check
// value that makes the pair a multiple of 31.
void zlibHeader(int level, uint8_t out[2]) {
  int levelClass = level <= 1 ? 0 : level <= 5 ? 1 : level == 6 ? 2 : 3;
  out[0] = 0x78;
  out[1] = uint8_t(levelClass << 6);
  out[1] = uint8_t(out[1] + 31 - (out[0] * 256 + out[1]) % 31);
}

// The worker threads of one run; leaving the scope, however it is left, stops and joins them.
struct Workers {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  ~Workers() {
    stop = true;
    for (std::thread& t : threads) t.join();
  }
};
}

bool DeflatePngRows(const PngSourceRows& rows, const PngDeflateSettings& settings, const PngDataSink& sink,
                    std::string* error) {
  if (rows.width == 0 || rows.height == 0) {
    *error = "the picture is empty";
    return false;
  }
  const size_t rowBytes = size_t(rows.width) * 3 + 1;
  const size_t stripeBytes = settings.stripeBytes ? settings.stripeBytes : kStripeBytes;
  const uint32_t rowsPerStripe = uint32_t(std::max<size_t>(1, std::min<size_t>(rows.height, stripeBytes / rowBytes)));
  std::vector<Stripe> stripes((rows.height + rowsPerStripe - 1) / rowsPerStripe);
  for (size_t i = 0; i < stripes.size(); ++i) {
    stripes[i].firstRow = uint32_t(i * rowsPerStripe);
    stripes[i].rowCount = std::min(rowsPerStripe, rows.height - stripes[i].firstRow);
  }
  const int level = std::clamp(settings.level, 0, 9);
  const size_t count = stripes.size();

  std::mutex lock;
  std::condition_variable finished;
  std::atomic<size_t> next{0};
  Workers workers;
  unsigned threads = unsigned(std::min<size_t>(std::max(1u, settings.threads), count));
  auto work = [&] {
    for (size_t i; !workers.stop && (i = next++) < count;) {
      deflateStripe(rows, level, i + 1 == count, &stripes[i]);
      std::lock_guard<std::mutex> guard(lock);
      stripes[i].done = true;
      finished.notify_all();
    }
  };
  if (threads > 1)
    for (unsigned t = 0; t < threads; ++t) workers.threads.emplace_back(work);

  uLong adler = 1;
  for (size_t i = 0; i < count; ++i) {
    Stripe& stripe = stripes[i];
    if (threads > 1) {
      std::unique_lock<std::mutex> guard(lock);
      finished.wait(guard, [&] { return stripe.done; });
    } else {
      deflateStripe(rows, level, i + 1 == count, &stripe);
    }
    if (!stripe.error.empty()) {
      *error = stripe.error;
      return false;
    }
    if (i == 0) {
      uint8_t header[2];
      zlibHeader(level, header);
      stripe.data.insert(stripe.data.begin(), header, header + 2);
    }
    adler = adler32_combine(adler, stripe.adler, z_off_t(stripe.filteredBytes));
    if (i + 1 == count)
      for (int shift = 24; shift >= 0; shift -= 8) stripe.data.push_back(uint8_t(adler >> shift));
    if (!sink(stripe.data.data(), stripe.data.size(), error)) return false;
    std::vector<uint8_t>().swap(stripe.data);
  }
  return true;
}
