// Loading a font from a stream or a block, so that equal bytes share a face and others never do.

#include <algorithm>
#include <array>
#include <climits>
#include <optional>

#include <tessel/font.h>
#include <tessel/font_mgr.h>
#include <tessel/system.h>

#include "font/embedded_opentype.h"
#include "font/face_cache.h"
#include "font/font_signature.h"
#include "font/font_stream.h"
#include "font/hand_over.h"

namespace tessel {
namespace {

using Bytes = std::span<const std::uint8_t>;

bool Equal(Bytes plain, const MaskedFont& font) {
    if (font.mask == 0)
        return std::ranges::equal(plain, font.bytes);
    return std::ranges::equal(plain, font.bytes, [&font](std::uint8_t a, std::uint8_t b) {
        return a == (b ^ font.mask);
    });
}

bool Holds(ICA_StreamReader& reader, const MaskedFont& font) {
    const auto [content, size] = InspectFontStream(reader);
    if (size != font.bytes.size())
        return false;
    if (content)
        return Equal({content, size}, font);

    constexpr std::size_t kChunkSize = 16384;
    std::array<std::uint8_t, kChunkSize> room;
    for (std::size_t offset = 0; offset < size; offset += kChunkSize) {
        const auto chunk = std::span(room).first(std::min(kChunkSize, size - offset));
        if (!ReadFontStream(reader, offset, chunk) ||
            !Equal(chunk, {font.bytes.subspan(offset, chunk.size()), font.mask}))
            return false;
    }
    return true;
}

Buffer<std::uint8_t> PlainCopyOf(const MaskedFont& font) {
    auto copy = Buffer<std::uint8_t>::CopyOf(font.bytes);
    if (const std::uint8_t mask = font.mask) {
        for (std::uint8_t& byte : copy)
            byte ^= mask;
    }
    return copy;
}

}  // namespace

// Finds the key for a block of font data: the choice that equal data were given before, or else
// the first that no data hold. Data are found through their identity, which their hash is part of,
// so a load compares bytes only with data of the same hash, and does so outside the manager's lock.
// New data keep the manager locked until their face is open and their identity entered, so that no
// other thread claims another key for the same bytes meanwhile.
class FontDataLoader {
public:
    FontDataLoader(CCA_FontMgr& manager, Bytes block)
        : m_manager(manager), m_block(block), m_keys(block), m_identity(m_keys.Identity()) {
        if (!m_identity.IsEmpty())
            FindKey();
    }

    // Empty when memory ran out.
    const CCA_String& Key() const { return m_key; }

    // The face that the manager has for the block, or else one over the reader from `makeReader`.
    CCA_FaceCache* FindOrOpen(auto makeReader) {
        return Remember(FindOrOpenFace(m_manager, m_key, 0, makeReader));
    }

    // The same over the caller's reader, which is taken over on success only.
    CCA_FaceCache* FindOrOpenOver(ICA_StreamReader& reader) {
        return Remember(m_key.IsEmpty() ? nullptr : m_manager.NewFontFace(m_key, &reader, 0));
    }

private:
    enum class Search { Found, Unknown, Different };

    void FindKey() {
        Search search = Search::Unknown;
        while ((search = FindEqualData()) != Search::Found) {
            m_newData.emplace(&m_manager.m_lock);
            // Unless another thread has just entered the same data.
            if (search == Search::Different || !m_manager.m_choicesByIdentity.Lookup(m_identity))
                return ClaimKey();
            m_newData.reset();
        }
    }

    Search FindEqualData() {
        std::uint32_t choice = 0;
        {
            CCA_MutexLock lock(&m_manager.m_lock);
            choice = m_manager.m_choicesByIdentity.Lookup(m_identity);
        }
        if (choice == 0)
            return Search::Unknown;
        const CCA_String key = m_keys.Choice(choice - 1);
        const CCA_FontFileEntry* file = key.IsEmpty() ? nullptr : m_manager.FindFile(key);
        if (!file || !Holds(*file))
            return Search::Different;
        m_key = key;
        return Search::Found;
    }

    // A file can hold a key without the identity of its data when memory ran out as it was entered,
    // or when a caller chose the key. Only then are bytes compared under the lock.
    void ClaimKey() {
        m_firstKey = m_keys.Choice(0);
        std::uint32_t choice =
            m_firstKey.IsEmpty() ? 0 : m_manager.m_choicesTaken.Lookup(m_firstKey);
        for (;; ++choice) {
            m_key = m_keys.Choice(choice);
            const CCA_FontFileEntry* file = m_key.IsEmpty() ? nullptr : m_manager.FindFile(m_key);
            if (!file || Holds(*file))
                break;
        }
        m_choice = choice;
    }

    // The manager holds a wrapped font without its wrapper.
    bool Holds(const CCA_FontFileEntry& file) const {
        return tessel::Holds(file.Reader(), {m_block}) ||
               tessel::Holds(file.Reader(), UnwrapEmbeddedOpenType(m_block));
    }

    CCA_FaceCache* Remember(CCA_FaceCache* face) {
        if (!face || !m_newData)
            return face;
        // Without room for these, equal data are still found, only more slowly.
        if (auto* choice = m_manager.m_choicesByIdentity.Insert(m_identity))
            *choice = m_choice + 1;
        auto* taken = m_firstKey.IsEmpty() ? nullptr : m_manager.m_choicesTaken.Insert(m_firstKey);
        if (taken)
            *taken = std::max(*taken, m_choice + 1);
        return face;
    }

    CCA_FontMgr& m_manager;
    Bytes m_block;
    FontDataKeys m_keys;
    CCA_String m_identity;
    std::optional<CCA_MutexLock> m_newData;  // Held while new data are entered.
    CCA_String m_firstKey;
    std::uint32_t m_choice = 0;
    CCA_String m_key;
};

}  // namespace tessel

using Block = tessel::Buffer<std::uint8_t>;

int CCA_Font::LoadFromStream(ICA_StreamReader* reader, int takeOwnership) {
    ReleaseFace();
    const unsigned int size = reader ? reader->GetSize() : 0;
    if (!m_manager || size == 0 || size > INT_MAX)
        return 0;
    const std::uint8_t* content = reader->GetBuffer();
    Block copy = content ? Block() : Block::Adopt(CA_ReadStream(reader, 0, size), size);
    if (!content && !copy)
        return 0;

    const std::span block(content ? content : copy.data(), size);
    tessel::FontDataLoader loader(*m_manager, block);
    m_signature = loader.Key();
    const auto readerOverCopy = [&] {
        return tessel::ReaderOver(copy ? std::move(copy) : Block::CopyOf(block));
    };
    m_face = takeOwnership ? loader.FindOrOpenOver(*reader) : loader.FindOrOpen(readerOverCopy);
    return m_face != nullptr;
}

int CCA_Font::LoadFromData(unsigned char* data, int size, int takeOwnership) {
    ReleaseFace();
    const std::span block(data, data && size > 0 ? static_cast<std::size_t>(size) : 0);
    Block owned = Block::Adopt(takeOwnership ? data : nullptr, block.size());
    if (!m_manager || block.empty())
        return 0;

    tessel::FontDataLoader loader(*m_manager, block);
    m_signature = loader.Key();
    m_face = loader.FindOrOpen([&] {
        const tessel::MaskedFont font = tessel::UnwrapEmbeddedOpenType(block);
        const bool usableAsItIs = owned && font.bytes.size() == block.size();
        return tessel::ReaderOver(usableAsItIs ? std::move(owned) : tessel::PlainCopyOf(font));
    });
    return m_face != nullptr;
}
