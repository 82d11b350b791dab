/*
 * Gives the base device its destructor and a GetBitmap without a bitmap.
 */
#include <tessel/device.h>

ICA_Device::~ICA_Device() = default;

CCA_Dib* ICA_Device::GetBitmap() const {
    return nullptr;
}
