/*
 * Stands in for the system's fonts below a Win_FontMapper, so that tests decide which fonts exist
 * and see what the mapper asks for. Install fills the object and hands it over. Choose then
 * records each request and answers with a source string, from which ReadData finds the font's
 * bytes again.
 */
#pragma once

#include <deque>

#include "font/win_font_mapper.h"
#include "font_fixture.h"

namespace tessel::test {

// A system on which a name that no font has gets the first font.
class FakeSystemFonts : public platform::SystemFonts {
public:
    struct Font {
        std::string family;
        Bytes data;
        std::string style = "Regular";
        int faceIndex = 0;
    };

    struct Request {
        std::string name;
        int weight;
        bool italic;
        platform::Charset charset;
    };

    // Gives the context a mapper over such a system, which belongs to the mapper.
    static FakeSystemFonts& Install(std::vector<Font> fonts,
                                    std::vector<std::pair<std::string, std::string>> files = {}) {
        auto system = std::make_unique<FakeSystemFonts>();
        // The reference is taken before the pointer is moved away. It stays valid for as long as
        // the mapper keeps the object.
        FakeSystemFonts& installed = *system;
        installed.m_fonts = std::move(fonts);
        installed.m_files = std::move(files);
        CCA_Context::Get()->SetFontMapper(new Win_FontMapper(std::move(system)));
        return installed;
    }

    void ListStyles(StyleProc report, void* context) override {
        for (const Font& font : m_fonts)
            report(font.family.c_str(), font.style.c_str(), context);
    }

    void ListFiles(FileProc report, void* context) override {
        for (const auto& [title, path] : m_files)
            report(title.c_str(), path.c_str(), context);
    }

    std::optional<platform::SystemFont> Choose(const platform::FontRequest& request) override {
        requests.push_back({request.name, request.weight, request.italic, request.charset});
        if (m_fonts.empty())
            return std::nullopt;
        std::size_t chosen = 0;
        for (std::size_t i = 0; i < m_fonts.size(); ++i) {
            const Font& font = m_fonts[i];
            // Regular fonts answer to the bare family, others to family and style, as in "Sans
            // Bold". If several match, the last one wins.
            if (request.name == font.family + (font.style == "Regular" ? "" : " " + font.style))
                chosen = i;
        }
        const Font& font = m_fonts[chosen];
        // The source is the font's index as text. The results hold bare pointers, and a deque
        // leaves its strings in place as it grows, so earlier results stay valid; a vector could
        // move them.
        return platform::SystemFont{font.family.c_str(),
                                    m_sources.emplace_back(std::to_string(chosen)).c_str(),
                                    static_cast<unsigned int>(font.data.size()), font.faceIndex};
    }

    bool ReadData(const platform::SystemFont& font, std::span<std::uint8_t> data) override {
        ++reads;
        // The whole font is copied without a check, so the caller must supply at least the size
        // that Choose reported.
        std::ranges::copy(m_fonts[std::stoul(font.source)].data, data.begin());
        return true;
    }

    std::vector<Request> requests;
    int reads = 0;

private:
    std::vector<Font> m_fonts;
    std::vector<std::pair<std::string, std::string>> m_files;
    std::deque<std::string> m_sources;
};

}  // namespace tessel::test
