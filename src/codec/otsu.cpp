/*
 * Finds the gray level that best splits dark pixels from bright ones, by maximising the variance
 * between the two groups. The one-dimensional form needs only a histogram. The two-dimensional
 * form counts how often each pixel value meets each neighbourhood mean, turns the counts into
 * shares and scans them for the best split. The functions on plain pointers at the end run the
 * same steps as those in the namespace, and report failure as -1.
 */
#include "codec/otsu.h"

#include <algorithm>

#include <tessel/image_codec.h>

#include "foundation/buffer.h"

namespace tessel {
namespace {

constexpr int kLevels = 256;
constexpr int kNeighbourhoodSize = 9;

// How often each pair occurs, at value * kLevels + mean. What lies beyond the edges counts as 0.
// `rowAt` gives the bytes of a row.
template <class RowAt>
Buffer<double> CountPairs(RowAt rowAt, std::size_t width, int height) {
    // The counts are doubles so that ThresholdOfPairs can divide this same table in place.
    auto counts = Buffer<double>::Zeroed(kLevels * kLevels);
    // The sums of three rows, with a column to spare on each side.
    const auto columns = Buffer<std::uint16_t>::Allocate(width + 2);
    if (!counts || !columns)
        return {};
    for (int y = 0; y < height; ++y) {
        // The sums start afresh for each row. Three bytes add up to 765 at most, which 16 bits
        // hold.
        std::ranges::fill(columns, 0);
        for (int near = std::max(y - 1, 0); near <= std::min(y + 1, height - 1); ++near) {
            const std::uint8_t* row = rowAt(near);
            for (std::size_t x = 0; x < width; ++x)
                columns[x + 1] += row[x];
        }
        const std::uint8_t* row = rowAt(y);
        for (std::size_t x = 0; x < width; ++x) {
            // Pixel x is summed at columns[x + 1], so these three are centred on it. The divisor
            // stays 9 at the edges: a corner of an all-255 picture gets 4 * 255 / 9 = 113. The
            // largest mean is 2295 / 9 = 255, which keeps the index below inside the table.
            const int mean = (columns[x] + columns[x + 1] + columns[x + 2]) / kNeighbourhoodSize;
            counts[row[x] * kLevels + mean] += 1;
        }
    }
    return counts;
}

// The share of the pixels in some pairs, and their values and means weighted with it.
struct Moments {
    double weight = 0;
    double value = 0;
    double mean = 0;

    void Add(int pair, double share) {
        const int pairValue = pair / kLevels;
        const int pairMean = pair % kLevels;
        weight += share;
        value += pairValue * share;
        mean += pairMean * share;
    }
};

// Not a number when the part is empty or everything.
double Separation(const Moments& part, const Moments& whole) {
    // Value and mean hold weighted sums, not averages, so each difference is the part's weight
    // times its distance from the average of the whole. This relies on the shares of the whole
    // adding up to 1.
    const double value = part.weight * whole.value - part.value;
    const double mean = part.weight * whole.mean - part.mean;
    return (value * value + mean * mean) / ((1 - part.weight) * part.weight);
}

}  // namespace

int CA_OtsuThreshold(const Histogram& counts) {
    std::uint64_t count = 0;
    std::uint64_t sum = 0;
    for (int value = 0; value < kLevels; ++value) {
        count += counts[value];
        sum += value * counts[value];
    }

    int threshold = 0;
    double best = 0;
    std::uint64_t darkCount = 0;
    std::uint64_t darkSum = 0;
    for (int value = 0; value < kLevels; ++value) {
        if (counts[value] == 0)
            continue;
        // One value holds all the pixels, so there is no split to score. An empty histogram never
        // gets here, as its zeros are skipped, and yields 0.
        if (counts[value] == count)
            return value;
        darkCount += counts[value];
        darkSum += value * counts[value];
        // Nothing bright is left, and the ratio below would divide by zero.
        if (darkCount == count)
            break;
        const auto ratio = [](std::uint64_t a, std::uint64_t b) { return double(a) / double(b); };
        const double gap = ratio(darkSum, darkCount) - ratio(sum - darkSum, count - darkCount);
        // Two pixels of 10 and two of 20 give, at 10, a gap of 10 - 20 = -10 and a score of 0.5 *
        // 0.5 * 100 = 25, so the threshold is 10. On equal scores the lower value stays.
        const double score = ratio(darkCount, count) * ratio(count - darkCount, count) * gap * gap;
        if (score > best) {
            best = score;
            threshold = value;
        }
    }
    return threshold;
}

namespace {

// The winning pair of a table of counts, which it turns into shares.
int ThresholdOfPairs(Buffer<double> shares, double pixels) {
    Moments whole;
    for (int pair = 0; pair < kLevels * kLevels; ++pair) {
        shares[pair] /= pixels;
        whole.Add(pair, shares[pair]);
    }

    int bestPair = 0;
    double best = 0;
    Moments dark;
    // The dark part grows in table order, so the value decides first and the mean only among pairs
    // of equal value.
    for (int pair = 0; pair < kLevels * kLevels; ++pair) {
        dark.Add(pair, shares[pair]);
        // While the dark part is still empty the score is not a number, which compares false and
        // so cannot win.
        if (const double score = Separation(dark, whole); score > best) {
            best = score;
            bestPair = pair;
        }
    }
    // Pair 25720 is value 100 with mean 120, which gives (100 + 120) / 2 = 110.
    return (bestPair / kLevels + bestPair % kLevels) / 2;
}

}  // namespace

std::optional<int> CA_OtsuThreshold2D(const CCA_Dib& gray) {
    const auto rowAt = [&](int y) { return gray.GetScanline(y); };
    Buffer<double> shares = CountPairs(rowAt, gray.GetWidth(), gray.GetHeight());
    if (!shares)
        return std::nullopt;
    return ThresholdOfPairs(std::move(shares), double(gray.GetWidth()) * gray.GetHeight());
}

}  // namespace tessel

int CA_OtsuThreshold(const unsigned int* counts) {
    if (!counts)
        return -1;
    tessel::Histogram histogram;
    // The caller's array must hold 256 counts.
    std::copy_n(counts, histogram.size(), histogram.begin());
    return tessel::CA_OtsuThreshold(histogram);
}

int CA_OtsuThreshold2D(const unsigned char* const* rows, int width, int height) {
    // The size is tested before the pointer, so an empty picture gives 0 even when `rows` is null.
    if (width <= 0 || height <= 0)
        return 0;
    if (!rows)
        return -1;
    const auto rowAt = [rows](int y) { return rows[y]; };
    tessel::Buffer<double> shares = tessel::CountPairs(rowAt, std::size_t(width), height);
    if (!shares)
        return -1;
    return tessel::ThresholdOfPairs(std::move(shares), double(width) * height);
}
