/// @file
/// The interface through which page renderers hand each other a drawing device.
#pragma once

#include <tessel/base.h>
#include <tessel/dib.h>

/// A drawing device around a bitmap. The library neither makes nor calls one: it only fixes the
/// layout of the 28 virtual slots, and what the reserved ones mean is up to the callers.
class TESSEL_API ICA_Device {
public:
    /// A device has no state here.
    ICA_Device() = default;
    /// Copies nothing.
    ICA_Device(const ICA_Device&) = default;
    /// Copies nothing.
    ICA_Device& operator=(const ICA_Device&) = default;
    virtual ~ICA_Device();

    virtual void VirtualSlot1() = 0;  ///< Reserved.
    virtual void VirtualSlot2() = 0;  ///< Reserved.
    virtual void VirtualSlot3() = 0;  ///< Reserved.

    /// The bitmap that the device draws on; null unless overridden. Who owns it is up to the
    /// device.
    virtual CCA_Dib* GetBitmap() const;

    virtual void VirtualSlot5() = 0;   ///< Reserved.
    virtual void VirtualSlot6() = 0;   ///< Reserved.
    virtual void VirtualSlot7() = 0;   ///< Reserved.
    virtual void VirtualSlot8() = 0;   ///< Reserved.
    virtual void VirtualSlot9() = 0;   ///< Reserved.
    virtual void VirtualSlot10() = 0;  ///< Reserved.
    virtual void VirtualSlot11() = 0;  ///< Reserved.
    virtual void VirtualSlot12() = 0;  ///< Reserved.
    virtual void VirtualSlot13() = 0;  ///< Reserved.
    virtual void VirtualSlot14() = 0;  ///< Reserved.
    virtual void VirtualSlot15() = 0;  ///< Reserved.
    virtual void VirtualSlot16() = 0;  ///< Reserved.
    virtual void VirtualSlot17() = 0;  ///< Reserved.
    virtual void VirtualSlot18() = 0;  ///< Reserved.
    virtual void VirtualSlot19() = 0;  ///< Reserved.
    virtual void VirtualSlot20() = 0;  ///< Reserved.
    virtual void VirtualSlot21() = 0;  ///< Reserved.
    virtual void VirtualSlot22() = 0;  ///< Reserved.
    virtual void VirtualSlot23() = 0;  ///< Reserved.
    virtual void VirtualSlot24() = 0;  ///< Reserved.
    virtual void VirtualSlot25() = 0;  ///< Reserved.
    virtual void VirtualSlot26() = 0;  ///< Reserved.
    virtual void VirtualSlot27() = 0;  ///< Reserved.
};
