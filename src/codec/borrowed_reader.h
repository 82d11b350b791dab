// The reader of a decoder.
#pragma once

#include <optional>

#include <tessel/stream.h>

#include "foundation/stream_util.h"

namespace tessel {

// Borrows one reader for its whole life, and puts its position back at the end when asked to.
class BorrowedReader {
public:
    // False for a null reader, and when it has one already.
    [[nodiscard]] bool Attach(ICA_StreamReader* reader, bool restorePosition) {
        if (!reader || m_reader)
            return false;
        m_reader = reader;
        m_start = reader->GetPosition();
        if (restorePosition)
            m_restorer.emplace(*reader);
        return true;
    }

    ICA_StreamReader& Get() const { return *m_reader; }
    // Where the reader stood when it was attached.
    unsigned int Start() const { return m_start; }

private:
    ICA_StreamReader* m_reader = nullptr;
    unsigned int m_start = 0;
    std::optional<PositionGuard> m_restorer;
};

}  // namespace tessel
