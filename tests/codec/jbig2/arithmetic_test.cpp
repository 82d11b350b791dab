/*
 * Codes known bits, integers and symbol numbers with MqEncoder, then reads them back with the
 * library's decoder and compares. Both sides adapt their contexts as they go, so a round trip
 * holds only if the reader starts from fresh contexts and visits them in the writer's order.
 * Values therefore go through one encoder in sequence, Finish turns the result into bytes, and a
 * new decoder takes them from the start.
 */
#include <array>
#include <optional>
#include <random>
#include <vector>

#include "codec/jbig2/arithmetic_decoder.h"
#include "codec/jbig2/arithmetic_integers.h"
#include "codec/jbig2/fixtures.h"
#include "codec/mq_encoder.h"

namespace tessel::test {
namespace {

class Jbig2Arithmetic : public LibraryTest {};

Bytes Finish(MqEncoder& encoder) {
    const Buffer<std::uint8_t> coded = encoder.Finish();
    return Bytes(coded.begin(), coded.end());
}

// Integers as T.88 codes them, for the decoder to read back.
class IntegerWriter {
public:
    explicit IntegerWriter(MqEncoder& encoder) : m_encoder(encoder) {}

    // Nothing for the out-of-band value.
    void Put(std::optional<std::int64_t> value) {
        // A magnitude under below is coded as prefix ones, a zero unless there are five of them,
        // and its distance from offset in the given number of bits. For -5 that is sign 1, then
        // 10, then 0001.
        struct Range {
            std::int64_t below;
            int prefix;
            int bits;
            std::int64_t offset;
        };
        constexpr Range kRanges[] = {{4, 0, 2, 0},    {20, 1, 4, 4},      {84, 2, 6, 20},
                                     {340, 3, 8, 84}, {4436, 4, 12, 340}, {1LL << 40, 5, 32, 4436}};
        // An integer starts again from history 1, while the contexts keep what earlier integers
        // taught them.
        m_history = 1;
        const std::int64_t magnitude = value ? (*value < 0 ? -*value : *value) : 0;
        // The missing value goes out as sign 1 with magnitude 0, a pair that no number yields,
        // since -0 is plain 0 in an integer.
        Bit(!value || *value < 0);
        for (const Range& range : kRanges) {
            if (magnitude >= range.below)
                continue;
            for (int i = 0; i < range.prefix; ++i)
                Bit(1);
            if (range.prefix < 5)
                Bit(0);
            for (int i = range.bits - 1; i >= 0; --i)
                Bit((magnitude - range.offset) >> i & 1);
            return;
        }
    }

private:
    void Bit(unsigned int bit) {
        m_encoder.Encode(m_contexts[m_history], bit);
        // The leading one marks how many bits came before. From 256 on, the last eight bits stay
        // below a fixed top bit, so the index never passes 511.
        m_history = m_history < 256 ? m_history << 1 | bit : ((m_history << 1 | bit) & 511) | 256;
    }

    MqEncoder& m_encoder;
    std::array<MqContext, 512> m_contexts = {};
    unsigned int m_history = 1;
};

TEST_F(Jbig2Arithmetic, DecodesWhatTheEncoderWroteInEveryContext) {
    // Skewed bits in a few contexts take the estimates through every state, both ways.
    std::minstd_rand random(7);
    std::vector<std::pair<int, unsigned int>> bits;
    for (int i = 0; i < 200'000; ++i) {
        const int context = static_cast<int>(random() % 5);
        // Context 0 gets its rarer bit about once in 2 draws, context 4 once in 512; odd contexts
        // favour 1, even ones 0.
        const unsigned int odds = 2U << (context * 2);
        bits.emplace_back(context, random() % odds == 0 ? 1 - context % 2 : context % 2);
    }
    MqContext contexts[5] = {};
    MqEncoder encoder;
    for (const auto& [context, bit] : bits)
        encoder.Encode(contexts[context], bit);
    const Bytes coded = Finish(encoder);

    MqContext learnt[5] = {};
    MqDecoder decoder(coded);
    for (std::size_t i = 0; i < bits.size(); ++i)
        ASSERT_EQ(decoder.Decode(learnt[bits[i].first]), bits[i].second) << i;
    EXPECT_FALSE(decoder.Exhausted());
    EXPECT_LE(decoder.BytesRead(), coded.size());

    // Beyond its data the decoder makes bits up, and soon says so.
    for (int i = 0; i < 1000 && !decoder.Exhausted(); ++i)
        decoder.Decode(learnt[0]);
    EXPECT_TRUE(decoder.Exhausted());
}

TEST_F(Jbig2Arithmetic, DecodesIntegersAtTheEdgesOfEachRangeAndOutOfBand) {
    std::vector<std::optional<std::int64_t>> values = {std::nullopt};
    for (const std::int64_t edge : {0, 3, 4, 19, 20, 83, 84, 339, 340, 4435, 4436, 70'000})
        values.insert(values.end(), {edge, -edge});
    // The greatest magnitude fills all 32 bits of the last range. The 1 after the out-of-band
    // value shows that decoding goes on past it.
    values.insert(values.end(), {0xFFFFFFFFLL + 4436, -(0xFFFFFFFFLL + 4436), std::nullopt, 1});
    MqEncoder encoder;
    IntegerWriter writer(encoder);
    for (const auto& value : values)
        writer.Put(value);
    const Bytes coded = Finish(encoder);

    MqDecoder decoder(coded);
    ArithmeticInteger integer;
    for (const auto& value : values) {
        const std::optional<std::int64_t> decoded = integer.Decode(decoder);
        // Minus zero is what stands for out of band.
        ASSERT_EQ(decoded, value == 0 ? std::optional<std::int64_t>(0) : value);
    }
}

TEST_F(Jbig2Arithmetic, DecodesSymbolNumbersOfTheirCodeLength) {
    constexpr int kLength = 9;
    const std::uint32_t ids[] = {0, 511, 256, 1, 300, 300, 77};
    // A leading one and up to eight earlier bits pick the context, so 512 suffice: 300 is coded in
    // contexts 1, 3, 6, 12, 25, 50, 101, 203 and 406.
    std::vector<MqContext> contexts(1 << kLength);
    MqEncoder encoder;
    for (const std::uint32_t id : ids) {
        std::uint32_t history = 1;
        for (int i = kLength - 1; i >= 0; --i) {
            const unsigned int bit = id >> i & 1;
            encoder.Encode(contexts[history], bit);
            history = history << 1 | bit;
        }
    }
    const Bytes coded = Finish(encoder);
    MqDecoder decoder(coded);
    std::optional<ArithmeticSymbolId> id = ArithmeticSymbolId::Make(kLength);
    ASSERT_TRUE(id);
    for (const std::uint32_t expected : ids)
        EXPECT_EQ(id->Decode(decoder), expected);
    EXPECT_FALSE(ArithmeticSymbolId::Make(31));
}

}  // namespace
}  // namespace tessel::test
