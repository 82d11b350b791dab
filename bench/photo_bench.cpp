// The codecs of JPEG, TIFF and JPEG 2000, against their libraries called directly.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include <jpeglib.h>
#include <openjpeg.h>
#include <tiffio.h>
#include <unistd.h>

#include "support/photograph.h"

namespace tessel::bench {
namespace {

constexpr std::size_t kPixels = std::size_t{kWidth} * kHeight;
constexpr double kColourMegabytes = 3.0 * kPixels / (1 << 20);
constexpr int kDefaultQuality = 75;

// `count` is in elements of T, not bytes, and the elements start uninitialised.
template <class T>
auto AllocateRows(std::size_t count) {
    return std::make_unique_for_overwrite<T[]>(count);
}

// JPEG

void DecodeWithLibjpeg(ICA_StreamReader& file) {
    jpeg_error_mgr errors;
    jpeg_decompress_struct info;
    // Has to come before jpeg_create_decompress, which already reports errors through it. The
    // standard handler ends the process on a fatal error, so no return codes are checked.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.GetBuffer(), file.GetSize());
    jpeg_read_header(&info, TRUE);
    // jpeg_read_header sets a default output colour space and jpeg_start_decompress fixes the
    // choice, so the change belongs between them. JCS_EXT_BGR comes from libjpeg-turbo.
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    const auto pixels = AllocateRows<JSAMPLE>(3 * kPixels);
    for (JSAMPROW row = pixels.get(); info.output_scanline < kHeight; row += 3 * kWidth)
        jpeg_read_scanlines(&info, &row, 1);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}

void EncodeWithLibjpeg(const DibPtr& dib) {
    jpeg_error_mgr errors;
    jpeg_compress_struct info;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // A null buffer of size zero makes jpeg_mem_dest allocate and grow its own. The final address
    // is stored by jpeg_finish_compress, and freeing it is left to the caller.
    unsigned char* file = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &file, &size);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    // Picks the defaults from in_color_space, so that is set first; the quality follows, as the
    // defaults would overwrite it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kDefaultQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    for (JSAMPROW row = dib->GetBuffer(); info.next_scanline < kHeight; row += dib->GetPitch())
        jpeg_write_scanlines(&info, &row, 1);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::free(file);
}

// The photograph as a camera that is held upright stores it, with EXIF orientation 6.
ReaderPtr MakeTurnedJpeg() {
    static constexpr char kStart[] =
        "\xFF\xD8\xFF\xE1\0\x1E"
        "Exif\0\0MM\0*\0\0\0\x08\0\1\x01\x12\0\3\0\0\0\1\0\6\0";
    const ReaderPtr plain = Encode(MakePhotograph(), CA_ImageFormat_Jpeg);
    const std::unique_ptr<ICA_StreamWriter> file(ICA_StreamWriter::CreateMemoryStreamWriter());
    // sizeof counts the literal's closing null as well, and that byte is the last one of the EXIF
    // segment.
    file->WriteBlock(kStart, sizeof kStart);
    // Leaves out the two-byte start marker of the plain file, as kStart has brought one.
    file->WriteBlock(plain->GetBuffer() + 2, plain->GetSize() - 2);
    // Read before Detach and in a statement of its own, since the arguments of one call are
    // evaluated in no fixed order.
    const unsigned int size = file->GetSize();
    return ReaderPtr(ICA_StreamReader::CreateMemoryStreamReader(file->Detach(), size, 1));
}

void DecodeAnEighth(ICA_StreamReader& file) {
    CCA_Size size(kWidth / 8, kHeight / 8);
    Require(DibPtr(CA_LoadBitmapFromStream(&file, CA_ImageFormat_Jpeg, &size)) != nullptr,
            "reducing");
}

void DownsampleAnEighth(ICA_StreamReader& file) {
    CCA_DownsampledImageLoader loader;
    loader.Init(&file, 1);
    loader.SetDownsampledSize(kWidth / 8, kHeight / 8);
    Require(loader.Load(), "downsampling");
}

void LimitJpegMemory(const std::string& name, double bitmapMegabytes,
                     void (*work)(ICA_StreamReader&)) {
    LimitMemory(name, bitmapMegabytes + kSpareMegabytes, [=] {
        const std::shared_ptr file = MakeTurnedJpeg();
        return [=] { work(*file); };
    });
}

// libtiff and OpenJPEG have no source in memory, so both sides read a file.

using Path = const char*;

// Runs `work` on the file that `write` makes.
Body OnFile(void (*write)(Path), void (*work)(Path)) {
    return [=](benchmark::State& state) {
        // The process number keeps two runs at the same time apart. Cases within one run reuse the
        // path, so each removes its file when done.
        const auto path =
            std::filesystem::temp_directory_path() / ("tessel-" + std::to_string(getpid()));
        write(path.c_str());
        for (auto _ : state)
            work(path.c_str());
        std::filesystem::remove(path);
    };
}

void DecodeFile(Path path) {
    Decode(*ReaderPtr(ICA_StreamReader::CreateFileStreamReader(path)));
}

// TIFF

// A file for one page of the photograph's size, gray or RGB.
TIFF* OpenTiffPage(Path path, int bits, int samples) {
    TIFF* tiff = TIFFOpen(path, "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    return tiff;
}

template <int Samples, int Compression>
void WriteTiff(Path path) {
    const DibPtr dib = MakePhotograph();
    TIFF* tiff = OpenTiffPage(path, 8, Samples);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, Compression);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    // libtiff takes Samples * kWidth bytes from each scanline as they lie. For a gray page those
    // are the first third of the bytes of a row with three bytes per pixel.
    for (int y = 0; y < kHeight; ++y)
        TIFFWriteScanline(tiff, dib->GetScanline(y), y, 0);
    TIFFClose(tiff);
}

void DecodeColourWithLibtiff(Path path) {
    // The `m` turns off memory mapping, so libtiff reads the file with ordinary calls.
    TIFF* tiff = TIFFOpen(path, "rm");
    const auto pixels = AllocateRows<std::uint32_t>(kPixels);
    Require(TIFFReadRGBAImageOriented(tiff, kWidth, kHeight, pixels.get(), ORIENTATION_TOPLEFT, 1),
            "libtiff");
    // libtiff packs red in the lowest byte, and red and blue change places here: 0xFF332211
    // becomes 0xFF112233.
    for (std::uint32_t& pixel : std::span(pixels.get(), kPixels))
        pixel = (pixel & 0xFF00FF00) | TIFFGetR(pixel) << 16 | TIFFGetB(pixel);
    benchmark::DoNotOptimize(pixels.get());
    TIFFClose(tiff);
}

void DecodeGrayWithLibtiff(Path path) {
    TIFF* tiff = TIFFOpen(path, "rm");
    const auto pixels = AllocateRows<std::uint8_t>(kPixels);
    for (int y = 0; y < kHeight; ++y)
        Require(TIFFReadScanline(tiff, &pixels[y * kWidth], y, 0) == 1, "libtiff");
    TIFFClose(tiff);
}

// Samples that the library converts itself: 16-bit RGB and 4-bit gray, uncompressed, so that the
// conversion is most of the work.

constexpr int kRowsPerStrip = 16;

template <int Bits, int Samples>
void WriteDeepTiff(Path path) {
    const DibPtr dib = MakePhotograph();
    TIFF* tiff = OpenTiffPage(path, Bits, Samples);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip);
    // The size follows from the fields set above: 6 * kWidth bytes for 16-bit RGB, half a byte per
    // pixel, rounded up, for 4-bit gray.
    const auto row = AllocateRows<std::uint8_t>(TIFFScanlineSize(tiff));
    for (int y = 0; y < kHeight; ++y) {
        const std::uint8_t* pixel = dib->GetScanline(y);
        auto* wide = reinterpret_cast<std::uint16_t*>(row.get());
        for (int x = 0; x < kWidth; ++x, pixel += 3) {
            if constexpr (Samples == 1) {
                // Green stands for the gray level, cut to its top four bits.
                const int level = pixel[1] >> 4;
                // Two pixels share a byte, the even one in the high half. It assigns, and so
                // clears what the row above left, before the odd one is merged in: levels 10 and 3
                // give 0xA0, then 0xA3.
                row[x / 2] = x % 2 == 0 ? level << 4 : row[x / 2] | level;
            } else {
                // With a low byte unlike the high one, so that the rounding counts.
                for (int i = 0; i < 3; ++i)
                    wide[3 * x + i] = pixel[2 - i] << 8 | pixel[i];
            }
        }
        TIFFWriteScanline(tiff, row.get(), y, 0);
    }
    TIFFClose(tiff);
}

// What a caller would write without the library: each strip from libtiff, each sample to 8 bits.
template <int Bits, int Samples>
void DecodeDeepWithLibtiff(Path path) {
    TIFF* tiff = TIFFOpen(path, "rm");
    const auto pixels = AllocateRows<std::uint32_t>(kPixels);
    const auto strip = AllocateRows<std::uint8_t>(TIFFStripSize(tiff));
    const tmsize_t rowBytes = TIFFScanlineSize(tiff);
    std::uint32_t* out = pixels.get();
    for (tstrip_t index = 0; index < TIFFNumberOfStrips(tiff); ++index) {
        // -1 asks for the whole strip. The result is the count of decoded bytes, which is smaller
        // for a last strip with fewer than 16 rows, and the row loop stops by it.
        const tmsize_t bytes = TIFFReadEncodedStrip(tiff, index, strip.get(), -1);
        Require(bytes > 0, "libtiff");
        for (tmsize_t offset = 0; offset < bytes; offset += rowBytes, out += kWidth) {
            const std::uint8_t* row = strip.get() + offset;
            for (int x = 0; x < kWidth; ++x) {
                if constexpr (Samples == 1) {
                    // The shift is done before the mask. Times 17 spreads 0 to 15 over 0 to 255:
                    // level 10 gives 170, and 15 gives 255.
                    const std::uint32_t level = (row[x / 2] >> (x % 2 == 0 ? 4 : 0) & 0xF) * 17;
                    out[x] = 0xFF000000 | level * 0x010101;
                } else {
                    const auto* wide = reinterpret_cast<const std::uint16_t*>(row) + 3 * x;
                    const auto scale = [](std::uint32_t value) {
                        // Rounds to the nearest level, where dropping the low byte would not:
                        // 0x01FF gives 2, not 1. The largest sum stays below 2^24, so 32 bits are
                        // enough.
                        return (value * 255 + 32767) / 65535;
                    };
                    out[x] =
                        0xFF000000 | scale(wide[0]) << 16 | scale(wide[1]) << 8 | scale(wide[2]);
                }
            }
        }
    }
    benchmark::DoNotOptimize(pixels.get());
    TIFFClose(tiff);
}

// JPEG 2000

// At a fortieth of the raw size, which leaves OpenJPEG little to do and so shows our share.
void WriteJp2(Path path) {
    std::array<opj_image_cmptparm_t, 3> components;
    // Full resolution in each component, 8 bits, unsigned.
    components.fill({1, 1, kWidth, kHeight, 0, 0, 8, 0, 0});
    opj_image_t* image = opj_image_create(components.size(), components.data(), OPJ_CLRSPC_SRGB);
    // opj_image_create does not derive the extent of the image from its components, and the
    // encoder needs it.
    image->x1 = kWidth;
    image->y1 = kHeight;
    const DibPtr dib = MakePhotograph();
    // Sends byte i to component i % 3 of pixel i / 3: byte 7 is component 1 of pixel 2. This reads
    // the buffer as one run, so it needs rows without padding.
    for (std::size_t i = 0; i < 3 * kPixels; ++i)
        image->comps[i % 3].data[i / 3] = dib->GetBuffer()[i];

    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    // A compression ratio of 40 to 1, which cp_disto_alloc below tells the encoder to aim for.
    parameters.tcp_rates[0] = 40;
    parameters.cp_disto_alloc = 1;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
    opj_stream_t* stream = opj_stream_create_default_file_stream(path, OPJ_FALSE);
    Require(opj_setup_encoder(codec, &parameters, image) &&
                opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                opj_end_compress(codec, stream),
            "OpenJPEG");
    // Closes the file as well, so its bytes are written out before a decoder opens it.
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
}

void DecodeWithOpenJpeg(Path path) {
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_JP2);
    opj_stream_t* stream = opj_stream_create_default_file_stream(path, OPJ_TRUE);
    opj_image_t* image = nullptr;
    Require(opj_setup_decoder(codec, &parameters) && opj_read_header(stream, codec, &image) &&
                opj_decode(codec, stream, image) && opj_end_decompress(codec, stream),
            "OpenJPEG");
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);

    const auto pixels = AllocateRows<std::uint8_t>(3 * kPixels);
    // Last component first, so that the bytes of a pixel come out as B, G, R. OpenJPEG keeps each
    // sample as a 32-bit integer, hence the narrowing to a byte in the loop.
    const std::array planes = {image->comps[2].data, image->comps[1].data, image->comps[0].data};
    for (std::size_t i = 0; i < kPixels; ++i) {
        for (std::size_t byte = 0; byte < planes.size(); ++byte)
            pixels[3 * i + byte] = planes[byte][i];
    }
    benchmark::DoNotOptimize(pixels.get());
    opj_image_destroy(image);
}

// Keeps the decoder's messages out of the table of results.
void DecodeFileQuietly(Path path) {
    // Results still in the buffer would otherwise be written to /dev/null.
    std::fflush(stdout);
    const int output = dup(STDOUT_FILENO);
    std::FILE* nowhere = std::fopen("/dev/null", "w");
    dup2(fileno(nowhere), STDOUT_FILENO);
    DecodeFile(path);
    dup2(output, STDOUT_FILENO);
    close(output);
    std::fclose(nowhere);
}

// Our side runs with its output redirected, and the time for that counts against us; the yardstick
// runs as it is.
void CompareOnFile(const std::string& name, void (*write)(Path), void (*yardstick)(Path)) {
    Compare(name, kLibraryBar, OnFile(write, DecodeFileQuietly), OnFile(write, yardstick));
}

}  // namespace

void RegisterCases() {
    Compare("jpeg/decode", kLibraryBar, OnPhotograph(CA_ImageFormat_Jpeg, Decode),
            OnPhotograph(CA_ImageFormat_Jpeg, DecodeWithLibjpeg));
    Compare("jpeg/encode", kLibraryBar,
            OnBitmap(MakePhotograph, [](const DibPtr& dib) { Encode(dib, CA_ImageFormat_Jpeg); }),
            OnBitmap(MakePhotograph, EncodeWithLibjpeg));
    CompareOnFile("tiff/decode_plain", WriteTiff<3, COMPRESSION_NONE>, DecodeColourWithLibtiff);
    CompareOnFile("tiff/decode_lzw", WriteTiff<3, COMPRESSION_LZW>, DecodeColourWithLibtiff);
    CompareOnFile("tiff/decode_gray", WriteTiff<1, COMPRESSION_LZW>, DecodeGrayWithLibtiff);
    CompareOnFile("tiff/decode_rgb16", WriteDeepTiff<16, 3>, DecodeDeepWithLibtiff<16, 3>);
    CompareOnFile("tiff/decode_gray4", WriteDeepTiff<4, 1>, DecodeDeepWithLibtiff<4, 1>);
    CompareOnFile("jp2/decode", WriteJp2, DecodeWithOpenJpeg);

    LimitJpegMemory("jpeg/decode_memory", kColourMegabytes, Decode);
    // An eighth in each direction leaves one pixel in 64.
    LimitJpegMemory("jpeg/reduce_memory", kColourMegabytes / 64, DecodeAnEighth);
    LimitJpegMemory("jpeg/downsample_memory", kColourMegabytes / 64, DownsampleAnEighth);
    LimitMemory("jpeg/encode_memory", kSpareMegabytes, [] {
        // 32-bit pixels, which a JPEG encoder has to turn into three components; the limit has no
        // term for a converted copy of the picture.
        const std::shared_ptr<CCA_Dib> dib(MakePhotograph()->CloneConvert(CA_DibFormat_Bgra32));
        return [=] { EncodeAndDiscard(*dib, CA_ImageFormat_Jpeg); };
    });
}

}  // namespace tessel::bench
