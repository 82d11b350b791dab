// Opens an archive as a folder.
#pragma once

#include <memory>

#include <tessel/zip.h>

#include "zip/folder.h"

namespace tessel {

class CCA_ZipParser final : public CCA_Object, public ICA_ZipParser {
public:
    int Parse(ICA_StreamReader* reader) override;
    ICA_Zip* GetRoot() override { return m_root.get(); }
    void Close() override { m_root.reset(); }

private:
    std::unique_ptr<CCA_Zip> m_root;
};

}  // namespace tessel
