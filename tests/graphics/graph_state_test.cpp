/*
 * Tests the graphics state, the device interface and the HSB colour functions. The state is
 * checked for deep copies of its dashes, the device for its default answer about a bitmap, and the
 * colour functions against tables of inputs and exact results.
 */
#include <tessel/device.h>
#include <tessel/graph_state.h>

#include "pictures.h"

namespace tessel::test {
namespace {

using testing::ElementsAre;

class GraphState : public LibraryTest {};

// Fills the reserved slots and no more.
class BareDevice : public ICA_Device {
// clang-format off
#define FILL(n) void VirtualSlot##n() override {}
    // The list leaves out 4. BareDevice can be created below only while no pure virtual function
    // remains, so a new one in the interface stops this test from compiling.
    FILL(1) FILL(2) FILL(3) FILL(5) FILL(6) FILL(7) FILL(8) FILL(9) FILL(10) FILL(11) FILL(12)
    FILL(13) FILL(14) FILL(15) FILL(16) FILL(17) FILL(18) FILL(19) FILL(20) FILL(21) FILL(22)
    FILL(23) FILL(24) FILL(25) FILL(26) FILL(27)
#undef FILL
    // clang-format on
};

TEST_F(GraphState, ACopyHasDashesOfItsOwn) {
    CCA_GraphState state;
    EXPECT_EQ(state.lineWidth, 0.353F);
    EXPECT_EQ(state.miterLimit, 10);
    state.reserved3 = 7;
    state.dashArray.Add(3);
    state.dashArray.Add(2);

    const CCA_GraphState constructed = state;
    CCA_GraphState copied;
    copied.Copy(state);
    // Changed only after both copies were made, so a shared array would show up as a 9 in them.
    state.dashArray[0] = 9;
    for (const CCA_GraphState& copy : {constructed, copied}) {
        EXPECT_EQ(copy.reserved3, 7U);
        EXPECT_THAT(std::vector(copy.dashArray.begin(), copy.dashArray.end()), ElementsAre(3, 2));
    }
}

TEST(Device, HasNoBitmapUnlessItSaysSo) {
    const std::unique_ptr<ICA_Device> device = std::make_unique<BareDevice>();
    EXPECT_EQ(device->GetBitmap(), nullptr);
}

// Hue is in degrees, saturation runs from 0 to 1 and brightness to 255. For 0xFF0080 the hue is
// -60 * 128 / 255 = -30.12, wrapped to 329.88. Grays get hue and saturation 0, which spares black
// a division by zero.
TEST(HsbColour, ConvertsFromRgb) {
    const std::pair<Colour, std::array<float, 3>> cases[] = {
        {0xFF0000, {0, 1, 255}},
        {0x0000FF, {240, 1, 255}},
        {0xFF0080, {329.88235F, 1, 255}},
        {0x32C864, {140, 0.75F, 200}},
        {0x6432C8, {260, 0.75F, 200}},
        {0x808080, {0, 0, 128}},
        {0x000000, {0, 0, 0}},
    };
    for (const auto& [colour, expected] : cases) {
        std::array<float, 3> hsb{};
        rgb2hsb(ByteOf(colour, 2), ByteOf(colour, 1), ByteOf(colour, 0), hsb[0], hsb[1], hsb[2]);
        EXPECT_THAT(hsb, testing::Pointwise(testing::FloatEq(), expected));
    }
}

// Neighbouring cases mark the switch between the two modes: against black, 0xDD multiplies to 0,
// while 0xDC averages to 110, or 0x6E. A colour with alpha 0 yields the other one, and two such
// colours yield the first. Partial alphas merge as in blending, 128 + 128 - 64 = 192, or 0xC0.
TEST(HsbColour, MultipliesNearWhiteAndOtherwiseAverages) {
    const std::array<Colour, 3> cases[] = {
        {0xFFFF0000, 0xFF0000FF, 0xFF7F007F}, {0xFFFFFFFF, 0xFF123456, 0xFF123456},
        {0xFF000000, 0xFFDDDDDD, 0xFF000000}, {0xFF000000, 0xFFDCDCDC, 0xFF6E6E6E},
        {0xFF000000, 0xFFFFD4D4, 0xFF000000}, {0xFF000000, 0xFFFFD3D3, 0xFF7F6969},
        {0x00112233, 0x00445566, 0x00112233}, {0x00112233, 0x40445566, 0x40445566},
        {0xFFFF0000, 0x800000FF, 0xFFBE003F}, {0x80FF0000, 0x800000FF, 0xC07E007F},
    };
    for (const auto& [first, second, expected] : cases) {
        Colour result = 0;
        EXPECT_EQ(CompositeHSBColor(first, second, &result), 1);
        EXPECT_EQ(result, expected) << std::hex << first << " with " << second;
    }
}

}  // namespace
}  // namespace tessel::test
