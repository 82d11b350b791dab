/*
 * Tests the affine matrix, whose six fields map x to a * x + c * y + e and y to b * x + d * y + f.
 * The helper After applies one change to a copy of kGeneral and returns the fields, so each
 * expectation shows a whole matrix. Exact comparison is used where results are exact, and IsAbout
 * where angles bring in rounding.
 */
#include <cmath>

#include <tessel/matrix.h>

#include "pictures.h"

namespace tessel::test {
namespace {

using Six = std::array<float, 6>;

constexpr CCA_Matrix kGeneral(1, 2, 3, 4, 5, 6);

Six FieldsOf(const CCA_Matrix& m) {
    return {m.GetA(), m.GetB(), m.GetC(), m.GetD(), m.GetE(), m.GetF()};
}

Six After(const std::function<void(CCA_Matrix&)>& change) {
    CCA_Matrix matrix = kGeneral.Clone();
    change(matrix);
    return FieldsOf(matrix);
}

auto IsAbout(const Six& expected) {
    return testing::Pointwise(testing::FloatNear(1e-5F), expected);
}

TEST(Matrix, EveryModifierTakesEffectLast) {
    EXPECT_EQ(After([](CCA_Matrix& m) { m.Translate(1, -1); }), (Six{1, 2, 3, 4, 6, 5}));
    EXPECT_EQ(After([](CCA_Matrix& m) { m.Scale(2, 3); }), (Six{2, 6, 6, 12, 10, 18}));
    EXPECT_EQ(After([](CCA_Matrix& m) { m.Contact(0, 1, 2, 0, 10, 20); }),
              (Six{4, 1, 8, 3, 22, 25}));
    // The argument is the matrix being changed, so its fields must be read before they are
    // overwritten.
    EXPECT_EQ(After([](CCA_Matrix& m) { m.Contact(m); }), (Six{7, 10, 15, 22, 28, 40}));
    EXPECT_THAT(After([](CCA_Matrix& m) { m.Rotate(90); }), IsAbout({-2, 1, -4, 3, -6, 5}));
    EXPECT_THAT(After([](CCA_Matrix& m) { m.Shear(45, 0); }), IsAbout({1, 3, 3, 7, 5, 11}));
    EXPECT_THAT(After([](CCA_Matrix& m) { m.Shear(0, 45); }), IsAbout({3, 2, 7, 4, 11, 6}));
}

TEST(Matrix, ResetGivesTheIdentity) {
    EXPECT_EQ(After([](CCA_Matrix& m) { m.Reset(); }), (Six{1, 0, 0, 1, 0, 0}));
}

TEST(Matrix, AnglesAreFormedInSinglePrecision) {
    CCA_Matrix matrix;
    matrix.Rotate(90);
    // The cosine of a quarter turn rounded to float; an angle kept in double would give about
    // 6e-17.
    EXPECT_EQ(matrix.a, -4.37113883e-8F);
}

TEST(Matrix, InvertsUnlessSingular) {
    EXPECT_TRUE(kGeneral.CanInverse());
    EXPECT_EQ(FieldsOf(kGeneral.GetInverse()), (Six{-2, 1, 1.5F, -0.5F, 1, -2}));

    const CCA_Matrix singular(2, 0, 0, 0, 5, 5);
    EXPECT_FALSE(singular.CanInverse());
    EXPECT_TRUE(singular.GetInverse().Equals(singular));
    // A singular argument leaves the target as it was, whereas GetInverse returns the singular
    // matrix itself.
    EXPECT_EQ(After([&](CCA_Matrix& m) { m.SetInverse(singular); }), FieldsOf(kGeneral));
}

// Small deviations pass: an offset of 0.0009 still counts as unit, one of 0.001 does not. The zero
// matrix is of no kind, and Equals allows no deviation.
TEST(Matrix, KnowsItsKind) {
    // Unit, translated, scaled and turned by a quarter.
    const std::pair<CCA_Matrix, std::array<int, 4>> cases[] = {
        {{1.0005F, 0, 0, 1, 0.0009F, 0}, {1, 1, 1, 0}},
        {{1, 0, 0, 1, 0, 0.001F}, {0, 1, 1, 0}},
        {{-2, 0.001F, 0, 3, 0, 0}, {0, 0, 1, 0}},
        {{1, 0, 0.002F, 1, 0, 0}, {0, 0, 0, 0}},
        {{0, 1, -1, 0, 0, 0}, {0, 0, 0, 1}},
        {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const auto& [m, kind] : cases) {
        EXPECT_EQ((std::array{m.IsUnitMatrix(), m.IsTranslatedMatrix(), m.IsScaledMatrix(),
                              m.Is90RotatedMatrix()}),
                  kind);
    }
    EXPECT_FALSE(CCA_Matrix().Equals({1, 0, 0, 1, 0, 1e-7F}));
}

TEST(Matrix, MeasuresLengthsAndAreas) {
    const CCA_Matrix matrix(3, 4, -12, 5, 7, 7);
    EXPECT_EQ(matrix.GetXUnit(), 5);
    EXPECT_EQ(matrix.GetYUnit(), 13);
    EXPECT_FLOAT_EQ(matrix.GetUnitArea(), 63);
    EXPECT_FLOAT_EQ(CCA_Matrix(3, 4, -4, 3, 1, 1).TransformDistance(2), 10);
    // 97 / 13 is (4 * 4 + 9 * 9) / (4 + 9), the squared scales weighted by themselves, so the
    // longer axis counts for more.
    EXPECT_FLOAT_EQ(CCA_Matrix(2, 0, 0, 3, 0, 0).TransformDistance(1), std::sqrt(97.0F / 13));
    // The axes are parallel and span no area. A NaN born of rounding would fail here as well.
    for (float k = 1; k < 50; ++k)
        EXPECT_NEAR(CCA_Matrix(1, 2, k, 2 * k, 0, 0).GetUnitArea(), 0, 1e-3);
}

TEST(Matrix, MapsPointsAndRectangles) {
    EXPECT_THAT(kGeneral.TransformPoint({1, 10}), testing::FieldsAre(36, 48));
    // The tiny term would vanish in float, so the double overload must compute in double.
    double x = 1 + 0x1p-40;
    double y = 10;
    kGeneral.TransformPoint(x, y);
    EXPECT_EQ(x, 36 + 0x1p-40);
    EXPECT_EQ(y, 48 + 0x1p-39);
    // The corners land on (0, 0), (-2, 2), (-1, -1) and (-3, 1), and the result is the box around
    // them.
    EXPECT_EQ(CCA_Matrix(-1, 1, -1, -1, 0, 0).TransformRect({0, 0, 2, 1}), CCA_GRect(-3, -1, 0, 2));
}

TEST(Matrix, MatchRectReplacesEverything) {
    const auto matched = [](const CCA_GRect& source) {
        return After([&](CCA_Matrix& m) { m.MatchRect({10, 20, 30, 60}, source); });
    };
    EXPECT_EQ(matched({1, 2, 5, 4}), (Six{5, 0, 0, 20, 5, -20}));
    // A source of zero width gets a scale of 1, and a reversed height gives 40 / -2 = -20.
    EXPECT_EQ(matched({1, 4, 1, 2}), (Six{1, 0, 0, -20, 9, 100}));
}

}  // namespace
}  // namespace tessel::test
