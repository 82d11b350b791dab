#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <tessel/arabic.h>

#include "support/library_test.h"
#include "support/shell.h"

namespace tessel::test {
namespace {

using Units = std::vector<unsigned short>;

constexpr unsigned short kAlef = 0x0627, kBeh = 0x0628, kLam = 0x0644, kTatweel = 0x0640,
                         kFatha = 0x064E;

Units Shaped(const Units& text) {
    unsigned short* out = nullptr;
    int count = -1;
    CA_ConvertArabic(text.data(), static_cast<int>(text.size()), out, count);
    EXPECT_NE(out, nullptr);
    Units shaped(out, out + count);
    std::free(out);
    return shaped;
}

TEST(Arabic, EveryLetterTakesTheFormsThatUnicodeGivesIt) {
    // Each line is a letter and its isolated, final, initial and medial forms; one that is missing
    // falls back to the form that joins on one side less.
    std::istringstream rows(TempDir().Run(R"(python3 -c '
import unicodedata
forms = {unicodedata.decomposition(chr(c)): c for c in range(0xFE80, 0xFEF5)}
for c in [*range(0x621, 0x63B), *range(0x641, 0x64B)]:
    form = lambda name, fallback: forms.get(f"<{name}> {c:04X}", fallback)
    isolated = form("isolated", 0)
    final = form("final", isolated)
    print(c, isolated, final, form("initial", isolated), form("medial", final))')"));
    int letters = 0;
    for (unsigned short c, isolated, final, initial, medial;
         rows >> c >> isolated >> final >> initial >> medial; ++letters) {
        const Units forms = {Shaped({c})[0], Shaped({kBeh, c})[1], Shaped({c, kBeh})[0],
                             Shaped({kBeh, c, kBeh})[1]};
        EXPECT_EQ(forms, Units({isolated, final, initial, medial}));
    }
    EXPECT_EQ(letters, 36);
}

TEST(Arabic, JoinsAcrossDiacriticsAndFormsLigatures) {
    const std::pair<Units, Units> cases[] = {
        {{}, {}},
        {{'a', kBeh, ' ', 0x0660}, {'a', 0xFE8F, ' ', 0x0660}},
        {{kBeh, kFatha, kBeh}, {0xFE91, kFatha, 0xFE90}},
        {{kBeh, 0x0611, kBeh}, {0xFE8F, 0x0611, 0xFE8F}},
        {{kAlef, kBeh}, {0xFE8D, 0xFE8F}},
        {{kBeh, 0x0621}, {0xFE8F, 0xFE80}},
        {{kBeh, kTatweel, kBeh}, {0xFE91, kTatweel, 0xFE8F}},
        {{kLam, 0x0622, kLam, 0x0623, kLam, 0x0625}, {0xFEF5, 0xFEF7, 0xFEF9}},
        {{kBeh, kLam, kAlef, kBeh}, {0xFE91, 0xFEFC, 0xFE8F}},
        {{kLam, kFatha, kAlef}, {0xFEDF, kFatha, 0xFE8E}},
    };
    for (const auto& [text, shaped] : cases)
        EXPECT_EQ(Shaped(text), shaped);
}

TEST(Arabic, KnowsItsBlocks) {
    for (const unsigned short c : {0x0600, 0x077F, 0x08A0, 0xFDFF, 0xFEFF})
        EXPECT_EQ(CA_IsArabic(c), 1);
    for (const unsigned short c : {0x05FF, 0x0700, 0x0900, 0xFE6F, 0xFF00})
        EXPECT_EQ(CA_IsArabic(c), 0);
}

}  // namespace
}  // namespace tessel::test
