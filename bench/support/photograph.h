// What the benchmarks of the image codecs share: a picture of twelve megapixels, and ways to use
// it.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <tessel/tessel.h>

#include "support/harness.h"

namespace tessel::bench {

using Bytes = std::vector<std::uint8_t>;
using DibPtr = std::unique_ptr<CCA_Dib>;
using ReaderPtr = std::unique_ptr<ICA_StreamReader>;

inline constexpr int kWidth = 4000;
inline constexpr int kHeight = 3000;

inline constexpr double kLibraryBar = 1.15;
inline constexpr double kSpareMegabytes = 4;

inline DibPtr MakeDib(int width, int height, CA_DibFormat format) {
    DibPtr dib(new CCA_Dib);
    Require(dib->Create(width, height, format), "creating a bitmap");
    return dib;
}

// Gradients with a little noise.
inline DibPtr MakePhotograph() {
    DibPtr dib = MakeDib(kWidth, kHeight, CA_DibFormat_Bgr24);
    std::minstd_rand random;
    for (int y = 0; y < kHeight; ++y) {
        for (int i = 0; i < 3 * kWidth; ++i)
            dib->GetScanline(y)[i] = (i / 3 * (i % 3 + 1) + y) / 64 + (random() % 16 == 0);
    }
    return dib;
}

inline ReaderPtr Encode(const DibPtr& dib, CA_ImageFormat format) {
    ReaderPtr file(CA_CreateReaderFromDIB(dib.get(), format));
    Require(file != nullptr, "encoding");
    return file;
}

// Encodes without holding the file.
inline void EncodeAndDiscard(const CCA_Dib& dib, CA_ImageFormat format) {
    const std::unique_ptr<ICA_StreamWriter> writer(
        ICA_StreamWriter::CreateFileStreamWriter("/dev/null"));
    const std::unique_ptr<ICA_ImageEncoder> encoder(
        CCA_Context::Get()->GetCodecFactory()->CreateImageEncoder(format));
    Require(encoder->Encode(&dib, writer.get()), "encoding");
}

inline void Decode(ICA_StreamReader& file) {
    Require(DibPtr(CA_LoadBitmapFromStream(&file)) != nullptr, "decoding");
}

// Runs `work` on the file of the photograph.
inline Body OnPhotograph(CA_ImageFormat format, void (*work)(ICA_StreamReader&)) {
    return [=](benchmark::State& state) {
        const ReaderPtr file = Encode(MakePhotograph(), format);
        for (auto _ : state)
            work(*file);
    };
}

// Runs `work` on a bitmap that `make` gives.
inline Body OnBitmap(DibPtr (*make)(), void (*work)(const DibPtr&)) {
    return [=](benchmark::State& state) {
        const DibPtr dib = make();
        for (auto _ : state)
            work(dib);
    };
}

}  // namespace tessel::bench
