// Whole JPEG pictures: upright, and reduced towards a wanted size.

#include <algorithm>
#include <optional>

#include "codec/cmyk.h"
#include "codec/codecs.h"
#include "codec/exif.h"
#include "codec/jpeg_decompressor.h"
#include "codec/orientation.h"
#include "codec/subsampling.h"

namespace tessel {
namespace {

// The units of a JFIF marker's density.
constexpr int kDotsPerInch = 1;
constexpr int kDotsPerCentimetre = 2;

// A picture of no more pixels than this is never reduced.
constexpr unsigned int kSmallPicture = 512 * 512;
// What is still this many times too large after libjpeg's scaling has pixels left out.
constexpr float kLeastSamplingStep = 4;

// A picture that is not stored upright is turned this many rows at a time.
constexpr int kBandRows = 16;

// Which of libjpeg's columns, or rows, make up the bitmap.
struct Axis {
    int length;
    std::optional<float> step;

    static Axis Whole(JDIMENSION decoded) { return {static_cast<int>(decoded), std::nullopt}; }

    static Axis Towards(int wanted, JDIMENSION decoded) {
        const float ratio = static_cast<float>(decoded) / static_cast<float>(wanted);
        return ratio >= kLeastSamplingStep ? Axis{wanted, ratio} : Whole(decoded);
    }

    int Source(int index) const { return step ? SampledIndex(index, *step) : index; }
};

// Components that are numbered rather than named C, M, Y and K go through the table of inks.
bool HasNumberedComponents(const JpegDecompressor& jpeg) {
    for (int i = 0; i < jpeg->num_components; ++i) {
        if (jpeg->comp_info[i].component_id != i + 1)
            return false;
    }
    return true;
}

// Hands out the rows of the reduced picture from the top down, in the bitmap's format.
class RowReader {
public:
    RowReader(JpegDecompressor& jpeg, Axis columns, Axis rows)
        : m_jpeg(jpeg), m_columns(columns), m_rows(rows), m_useLut(HasNumberedComponents(jpeg)) {}

    [[nodiscard]] bool Start() {
        m_scratch = Buffer<std::uint8_t>::Allocate(m_jpeg->output_width * m_jpeg->num_components);
        return m_scratch && m_jpeg.Start();
    }

    // Fills `band` with the rows from `top` on, as far as there are any.
    [[nodiscard]] bool ReadBand(int top, CCA_Dib& band) {
        const int count = std::min(band.GetHeight(), m_rows.length - top);
        for (int y = 0; y < count; ++y) {
            if (!SkipTo(m_rows.Source(top + y)) || !ReadRow(band.GetScanline(y)))
                return false;
        }
        return true;
    }

    [[nodiscard]] bool Finish() { return SkipTo(m_jpeg->output_height) && m_jpeg.Finish(); }

private:
    bool SkipTo(JDIMENSION row) {
        while (m_jpeg->output_scanline < row) {
            if (!m_jpeg.ReadRow(m_scratch.data()))
                return false;
        }
        return true;
    }

    bool ReadRow(std::uint8_t* row) {
        if (!m_jpeg.ReadRow(m_columns.step ? m_scratch.data() : row))
            return false;
        if (m_columns.step)
            PickFromScratch(row);
        else if (m_jpeg.IsCmyk())
            CA_CmykToBgrxInPlace(row, m_columns.length, m_useLut);
        return true;
    }

    void PickFromScratch(std::uint8_t* row) const {
        if (m_jpeg.IsCmyk()) {
            CA_CmykRowToBgrx(reinterpret_cast<std::uint32_t*>(row), m_scratch.data(),
                             m_columns.length, *m_columns.step, m_useLut);
        } else {
            PickPixels(row, m_scratch.data(), m_columns.length, m_jpeg->num_components,
                       [this](int x) { return m_columns.Source(x); });
        }
    }

    JpegDecompressor& m_jpeg;
    Axis m_columns;
    Axis m_rows;
    bool m_useLut;
    Buffer<std::uint8_t> m_scratch;
};

class CCA_JpgDecoder final : public ImageDecoder {
public:
    CA_ColorSpace GetCS() override {
        if (!IsOpen())
            return CA_ColorSpace_Other;
        if (m_jpeg.IsCmyk())
            return CA_ColorSpace_Cmyk;
        return m_jpeg->out_color_space == JCS_GRAYSCALE ? CA_ColorSpace_Gray : CA_ColorSpace_Rgb;
    }

private:
    bool ReadHeader() override {
        unsigned short orientation = Orientation::kUpright;
        if (!m_jpeg.ReadHeader(Reader()) || !ReadJpegOrientation(Reader(), Start(), &orientation))
            return false;
        m_orientation = Orientation(orientation);
        const CCA_Size upright = m_orientation.UprightSize(StoredSize());
        SetSize(upright.width, upright.height);
        return true;
    }

    Resolution GetResolution() override {
        if (m_jpeg->density_unit == kDotsPerInch)
            return {m_jpeg->X_density, m_jpeg->Y_density};
        if (m_jpeg->density_unit == kDotsPerCentimetre)
            return Resolution::FromDotsPerCentimetre(m_jpeg->X_density, m_jpeg->Y_density);
        return {};
    }

    DibPtr DecodeImage(const DecodeRequest& request) override {
        const CCA_Size wanted = request.size ? *request.size : CCA_Size();
        const int scale = ScaleFor(wanted);
        // libjpeg refuses this once it has started, which is what ends a second decode.
        if (!m_jpeg.SetScale(scale))
            return nullptr;
        const auto axis = [scale](int wantedLength, JDIMENSION decoded) {
            return scale > 1 ? Axis::Towards(wantedLength, decoded) : Axis::Whole(decoded);
        };
        DibPtr dib = ReadUpright(axis(wanted.width, m_jpeg->output_width),
                                 axis(wanted.height, m_jpeg->output_height));
        if (dib && request.size)
            *request.size = StoredSize();
        return dib;
    }

    CCA_Size StoredSize() const {
        return {static_cast<int>(m_jpeg->image_width), static_cast<int>(m_jpeg->image_height)};
    }

    int ScaleFor(CCA_Size wanted) const {
        const bool isSmall = m_jpeg->image_width * m_jpeg->image_height <= kSmallPicture;
        return isSmall ? 1 : std::min(ReductionTowards(wanted, StoredSize()), kMaxJpegReduction);
    }

    DibPtr ReadUpright(Axis columns, Axis rows) {
        if (!m_jpeg.HasScans())
            return nullptr;
        const CCA_Size size = m_orientation.UprightSize({columns.length, rows.length});
        DibPtr dib =
            MakeDibForOverwrite(size.width, size.height, JpegDibFormat(m_jpeg->num_components));
        RowReader reader(m_jpeg, columns, rows);
        if (!dib || !reader.Start())
            return nullptr;
        const bool filled = m_orientation.IsUpright() ? reader.ReadBand(0, *dib)
                                                      : ReadTurned(reader, columns, rows, *dib);
        return filled && reader.Finish() ? std::move(dib) : nullptr;
    }

    bool ReadTurned(RowReader& reader, Axis columns, Axis rows, CCA_Dib& upright) const {
        const DibPtr band = MakeDib(columns.length, kBandRows, upright.GetFormat());
        for (int top = 0; top < rows.length; top += kBandRows) {
            if (!band || !reader.ReadBand(top, *band))
                return false;
            m_orientation.Place(*band, top, upright);
        }
        return true;
    }

    JpegDecompressor m_jpeg;
    Orientation m_orientation;
};

}  // namespace

DecoderPtr MakeJpegDecoder() {
    return MakeUnique<CCA_JpgDecoder>();
}

}  // namespace tessel
