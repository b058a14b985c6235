// The loaders' output stage against a reference built from the filter's own
// Filter(): every vector width, lane count and feeding pattern must give the
// same samples bit for bit.

#include "model/livebuffer/CBlockLoadersDecimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using kxlive::CDecimator;

namespace {

// One channel's samples by the rule, value by value through Filter().
std::vector<uint16_t> Reference(const std::vector<uint32_t>& values, uint32_t m, int samples)
{
    CButterworthFilter filter;
    filter.Design(static_cast<int>(m));
    filter.Reset();
    // Filtering needs both more than 20 samples and a real averaging factor. Otherwise the output
    // is the plain mean of the raw values.
    const bool filtered = samples > 20 && m > 1;
    std::vector<uint16_t> out(static_cast<size_t>(samples), 0);
    // Only whole groups count: 10 values with m = 4 give 2 samples, and the remaining ones stay 0.
    const int held = std::min<int>(samples, static_cast<int>(values.size() / m));
    size_t k = 0;
    for (int j = 0; j < held; ++j) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < m; ++i, ++k) {
            // The filter also runs through the first 20 samples, whose output uses the raw values.
            // Skipping it there would leave its state behind when sample 20 starts to use the
            // filtered values.
            const double y = filtered ? filter.Filter(values[k]) : 0.0;
            // A filtered value is held to the sample range before it is summed.
            sum += j < 20 || !filtered ? values[k] : static_cast<uint32_t>(std::trunc(std::clamp(y, 0.0, 65535.0)));
        }
        // The division truncates, and the cast keeps the low 16 bits. Raw values are not clamped,
        // so a raw mean of 70000 is stored as 4464.
        out[static_cast<size_t>(j)] = static_cast<uint16_t>(sum / m);
    }
    return out;
}

TEST(Decimator, EveryWidthAndFeedingPatternMatchesTheFilter)
{
    std::mt19937 random(7);
    for (int width : {2, 4, 8}) {
        for (int lanes : {1, 3, 5, 8, 11, 16}) {
            for (uint32_t m : {1u, 4u, 10u}) {
                for (int samples : {15, 21, 130}) {
                    for (bool lanewise : {false, true}) {
                        SCOPED_TRACE(testing::Message()
                            << "width " << width << ", lanes " << lanes << ", m " << m << ", samples "
                            << samples << ", lanewise " << lanewise);
                        const uint64_t columns = static_cast<uint64_t>(samples) * m;
                        std::vector<std::vector<uint32_t>> rows(static_cast<size_t>(lanes));
                        for (auto& row : rows)
                            for (uint64_t k = 0; k < columns; ++k)
                                // Counts, values past 16 bits and past 31 bits.
                                row.push_back(k % 97 < 50 ? 1000 + random() % 7000
                                        : k % 97 < 80     ? 65000u + random() % 900000
                                                          : 0x80000000u + random() % 0x7FFFFFFFu);
                        std::vector<CChannel> channels(static_cast<size_t>(lanes));
                        std::vector<CChannel*> targets;
                        for (CChannel& c : channels) {
                            c.SetSize(samples, 1);
                            targets.push_back(&c);
                        }
                        CButterworthFilter filter;
                        filter.Design(static_cast<int>(m));
                        CDecimator dec(targets, filter, m, samples, columns, 4096u, width);
                        std::vector<uint32_t> column(static_cast<size_t>(lanes));
                        for (uint64_t k = 0; k < columns; ++k) {
                            // Lane by lane through part of the middle, as after a slide.
                            if (lanewise && k >= columns / 3 && k < columns / 3 + 40) {
                                for (int l = lanes - 1; l >= 0; --l)
                                    dec.Feed(l, k, rows[static_cast<size_t>(l)][k]);
                                continue;
                            }
                            ASSERT_TRUE(dec.AllAt(k));
                            for (int l = 0; l < lanes; ++l)
                                column[static_cast<size_t>(l)] = rows[static_cast<size_t>(l)][k];
                            dec.FeedColumn(column.data());
                        }
                        dec.Finish();
                        for (int l = 0; l < lanes; ++l)
                            ASSERT_EQ(channels[static_cast<size_t>(l)].m_samples,
                                Reference(rows[static_cast<size_t>(l)], m, samples))
                                << "lane " << l;
                    }
                }
            }
        }
    }
}

// A constant input settles a rounding error above or below its own level, so
// the truncation to counts shows any change in the filter's arithmetic (a
// multiply and add fused into one rounding moves many levels across).
TEST(Decimator, SettledLevelsTruncateExactlyAsTheFilterDoes)
{
    const int samples = 60;
    for (int width : {2, 4, 8}) {
        for (uint32_t m : {3u, 4u, 10u}) {
            SCOPED_TRACE(testing::Message() << "width " << width << ", m " << m);
            const uint64_t columns = static_cast<uint64_t>(samples) * m;
            std::vector<CChannel> channels(16);
            std::vector<CChannel*> targets;
            for (CChannel& c : channels) {
                c.SetSize(samples, 1);
                targets.push_back(&c);
            }
            CButterworthFilter filter;
            filter.Design(static_cast<int>(m));
            CDecimator dec(targets, filter, m, samples, columns, 0u, width);
            // Levels 1-16 one lane each, then 17-32.
            std::vector<std::vector<uint32_t>> rows(16);
            std::vector<uint32_t> column(16);
            for (uint64_t k = 0; k < columns; ++k) {
                for (uint32_t l = 0; l < 16; ++l)
                    rows[l].push_back(column[l] = 1 + l + (k < columns / 2 ? 0 : 16));
                dec.FeedColumn(column.data());
            }
            dec.Finish();
            for (int l = 0; l < 16; ++l)
                ASSERT_EQ(channels[static_cast<size_t>(l)].m_samples,
                    Reference(rows[static_cast<size_t>(l)], m, samples))
                    << "lane " << l;
        }
    }
}

TEST(Decimator, ColumnsPassedOverAndNeverReachedReadAsTheFill)
{
    const uint32_t m = 4;
    const int samples = 30;
    const uint64_t columns = samples * m;
    CChannel a, b;
    a.SetSize(samples, 1);
    b.SetSize(samples, 1);
    CButterworthFilter filter;
    filter.Design(m);
    CDecimator dec({&a, &b}, filter, m, samples, columns, 4096u);
    // The reference rows start as all fill and take only the values really fed, so they spell out
    // what the decimator has to supply by itself.
    std::vector<uint32_t> rowA(columns, 4096u), rowB(columns, 4096u);
    // Lane 0 gets columns 0-9 and 50-59, lane 1 only 0-9; the rest is fill.
    for (uint64_t k = 0; k < 60; ++k) {
        // Lane 0 jumps from column 9 to 50. Sample 12 covers columns 48 to 51, two of fill and two
        // fed: (4096 + 4096 + 3050 + 3051) / 4 = 3573.
        if (k < 10 || k >= 50) {
            rowA[k] = 3000 + static_cast<uint32_t>(k);
            dec.Feed(0, k, rowA[k]);
        }
        if (k < 10) {
            rowB[k] = 5000 + static_cast<uint32_t>(k);
            dec.Feed(1, k, rowB[k]);
        }
    }
    // Columns 60 to 119 were never fed to lane 0, nor 10 to 119 to lane 1, so the fill for them
    // must be in place once this returns.
    dec.Finish();
    EXPECT_EQ(a.m_samples, Reference(rowA, m, samples));
    EXPECT_EQ(b.m_samples, Reference(rowB, m, samples));
}

} // namespace
