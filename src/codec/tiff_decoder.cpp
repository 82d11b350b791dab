// TIFF files of any number of pages.

#include <cmath>
#include <optional>
#include <span>

#include "codec/codecs.h"
#include "codec/file_source.h"
#include "codec/orientation.h"
#include "codec/tiff_client.h"
#include "codec/tiff_directory.h"
#include "codec/tiff_page.h"

namespace tessel {
namespace {

// Keeps one libtiff handle open and moves it from page to page. The current directory, m_page and
// the reported size must change together, so pages are changed through MoveTo and recorded by
// TakePage.
class CCA_TifDecoder final : public ImageDecoder {
public:
    int GetImageCount() const override {
        return IsOpen() ? static_cast<std::uint16_t>(TIFFNumberOfDirectories(m_tiff.get())) : 0;
    }

private:
    bool ReadHeader() override {
        const TiffOptionsPtr options = LimitedTiffOptions();
        // Going on with null options would open the file without the limit on allocations.
        if (!options)
            return false;
        m_tiff = TiffClient<FileSource>::Open(m_source.emplace(Reader()), "rb", options.get());
        // Opening for reading has already loaded the first directory, so page 0 is recorded
        // without a move.
        return m_tiff && TakePage(0);
    }

    Resolution GetResolution() override {
        const auto x = TiffField<float>(m_tiff.get(), TIFFTAG_XRESOLUTION);
        const auto y = TiffField<float>(m_tiff.get(), TIFFTAG_YRESOLUTION);
        const auto unit = TiffField<std::uint16_t>(m_tiff.get(), TIFFTAG_RESOLUTIONUNIT);
        // Dots per inch need only rounding. Without a real unit the two numbers give no more than
        // a ratio, so the default is returned.
        if (unit == RESUNIT_INCH)
            return {SaturateToInt(std::round(x)), SaturateToInt(std::round(y))};
        return unit == RESUNIT_CENTIMETER ? Resolution::FromDotsPerCentimetre(x, y) : Resolution();
    }

    DibPtr DecodeImage(const DecodeRequest&) override {
        if (!m_page)
            return nullptr;
        DibPtr stored =
            NeedsMappedFile(m_tiff.get()) ? ReadMappedPage() : ReadTiffPage(m_tiff.get());
        // Checked after the pixels are read, so a bitmap made while the source was failing is
        // dropped, not returned.
        if (m_source->HasFailed())
            return nullptr;
        const Orientation orientation(TiffField<std::uint16_t>(m_tiff.get(), TIFFTAG_ORIENTATION));
        return orientation.Apply(std::move(stored));
    }

    // The current page through a second libtiff over a copy of the whole file.
    DibPtr ReadMappedPage() {
        // The copy, its reader, the source and libtiff each use the one before. Their order here
        // makes them go away in reverse, with libtiff closed first.
        auto copy = Buffer<std::uint8_t>::Allocate(m_source->Size());
        if (!copy || !m_source->ReadAt(0, std::span(copy.data(), copy.size())))
            return nullptr;
        const ReaderPtr memory(ICA_StreamReader::CreateMemoryStreamReader(
            copy.data(), static_cast<unsigned int>(copy.size()), 0));
        const TiffOptionsPtr options = LimitedTiffOptions();
        if (!memory || !options)
            return nullptr;
        FileSource source(*memory);
        const TiffPtr tiff = TiffClient<FileSource>::OpenMapped(source, options.get());
        // The second libtiff starts at the first page and has to be moved to the current one.
        if (!tiff || !TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(*m_page)))
            return nullptr;
        return ReadTiffPage(tiff.get());
    }

    DibPtr DecodePage(int index) override {
        if (index < 0)
            return nullptr;
        // Must be saved first, as MoveTo forgets the page before it tries the new one. Asking for
        // page 7 of 3 while at page 0 returns null and leaves page 0 current. If the move works
        // but the decoding fails, the new page stays current.
        const std::optional<int> before = m_page;
        if (MoveTo(index))
            return DecodeImage({});
        // libtiff may be left with half of a damaged directory.
        if (before)
            MoveTo(*before);
        return nullptr;
    }

    bool MoveTo(int page) {
        // Until TakePage succeeds there is no current page, and DecodeImage returns null.
        m_page.reset();
        return TIFFSetDirectory(m_tiff.get(), page) && TakePage(page);
    }

    // libtiff passes over a tag that it cannot read, so the source must vouch for the directory.
    bool TakePage(int page) {
        if (m_source->HasFailed())
            return false;
        m_page = page;
        const CCA_Size size = TiffPageSize(m_tiff.get());
        SetSize(size.width, size.height);
        return true;
    }

    // Declared before m_tiff, so that it is destroyed after the handle that holds a pointer to it.
    std::optional<FileSource> m_source;
    TiffPtr m_tiff;
    // The page that is libtiff's current directory.
    std::optional<int> m_page;
};

}  // namespace

DecoderPtr MakeTiffDecoder() {
    return MakeUnique<CCA_TifDecoder>();
}

}  // namespace tessel
