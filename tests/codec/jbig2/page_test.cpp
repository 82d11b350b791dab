// The whole decoder, page by page, against the public test files and files made by hand.

#include "codec/jbig2/page.h"

#include "codec/jbig2/fixtures.h"

namespace tessel::test {
namespace {

class Jbig2Page : public CodecTest {};

// Each codes the same page with other tools of T.88.
constexpr const char* kSamePage[] = {
    "bitmap.jbig2",
    "bitmap-composite-and-xnor.jbig2",
    "bitmap-customat.jbig2",
    "bitmap-halftone-10bpp-mmr.jbig2",
    "bitmap-halftone.jbig2",
    "bitmap-initially-unknown-size.jbig2",
    "bitmap-mmr.jbig2",
    "bitmap-p32-eof.jbig2",
    "bitmap-randomaccess.jbig2",
    "bitmap-refine-page.jbig2",
    "bitmap-refine.jbig2",
    "bitmap-stripe-initially-unknown-height.jbig2",
    "bitmap-stripe.jbig2",
    "bitmap-symbol.jbig2",
    "bitmap-symbol-symhuff-texthuff.jbig2",
    "bitmap-symbol-textrefine.jbig2",
    "bitmap-symbol-texttranspose.jbig2",
    "bitmap-template1.jbig2",
    "bitmap-template2.jbig2",
    "bitmap-template3.jbig2",
    "bitmap-tpgdon.jbig2",
};

TEST_F(Jbig2Page, DecodesTheSamePageFromEveryCodingOfIt) {
    TESSEL_CORPUS_FILE(expected, "expected/bitmap.bmp");
    const Picture page = ToPicture(Decode(expected, CA_ImageFormat_Bmp));
    for (const char* name : kSamePage) {
        SCOPED_TRACE(name);
        const Bytes file = Jbig2CorpusFile(std::string("valid/") + name);
        ASSERT_FALSE(file.empty());
        EXPECT_TRUE(LookAlike(ToPicture(Decode(file, CA_ImageFormat_Jbig2)), page));
    }
}

}  // namespace
}  // namespace tessel::test
