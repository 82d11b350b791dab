/*
 * Small helpers that compare floats within a tolerance, recognise hexadecimal digits and tell the
 * byte order.
 */
#include <bit>

#include <tessel/system.h>

// A difference equal to the tolerance still counts as equal: 1.5 against 1.0 at 0.5 gives 0.
int CA_FloatCompare(const float& a, const float& b, const float& tolerance) {
    const float difference = a - b;
    if (difference > tolerance)
        return 1;
    return difference < -tolerance ? -1 : 0;
}

int CA_FloatEqual(const float& a, const float& b, const float& tolerance) {
    return CA_FloatCompare(a, b, tolerance) == 0;
}

int is_xdigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

int isbigendian() {
    return std::endian::native == std::endian::big;
}
