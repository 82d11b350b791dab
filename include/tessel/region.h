/// @file
/// Clip regions for compositing.
#pragma once

#include <tessel/base.h>
#include <tessel/dib.h>
#include <tessel/geometry.h>
#include <tessel/memory.h>

/// What a region consists of.
enum CA_ClipType : int {
    CA_ClipType_Rect = 0,  ///< Its box alone.
    CA_ClipType_Mask = 1,  ///< Its box, with one byte of coverage for each pixel.
};

/// A rectangle, or a rectangle with a coverage mask. Callers derive from it and fill the two
/// reserved slots.
///
/// The region stays as it was when it cannot get a new mask (more than 1 GiB, or no memory), and
/// when it is given null or a mask that has not 8 bits per pixel. A region that one thread changes
/// must not be read by another.
class TESSEL_API CCA_Region : public CCA_Object {
public:
    /// The region that is exactly `rect`.
    CCA_Region(const CCA_Rect& rect) : m_box(rect) {}
    /// A copy with a mask of its own; empty when memory runs out.
    CCA_Region(const CCA_Region& other) : CCA_Object() { Copy(other); }
    /// The same as Copy().
    CCA_Region& operator=(const CCA_Region& other);
    virtual ~CCA_Region();

    /// The box outside which nothing is covered.
    virtual CCA_Rect GetBBox() const;
    /// Whether the box is empty. The mask is not looked at.
    virtual int IsEmpty() const;
    /// Whether a point is covered at all. A plain rectangle includes its right and bottom edges.
    virtual int IsVisible(int x, int y) const;
    /// Reserved for the derived class; the library never calls it.
    virtual void VirtualSlot4() = 0;
    /// Reserved for the derived class; the library never calls it.
    virtual void VirtualSlot5() = 0;
    /// IntersectRect() or IntersectMaskF(), by the type of `other`.
    virtual void IntersectRegion(const CCA_Region* other);
    /// UnionRect() or UnionMaskF(), by the type of `other`.
    virtual void UnionRegion(const CCA_Region* other);

    /// Whether it is a plain rectangle or has a mask.
    CA_ClipType GetType() const { return m_type; }
    /// The coverage of the box's pixels, which the region owns until it next changes. Null for a
    /// plain rectangle and for an empty box.
    const CCA_Dib* GetMaskF() const { return m_mask; }

    /// Narrows the region to `rect`.
    void IntersectRect(const CCA_Rect& rect);
    /// Multiplies the coverage by `mask`, placed with its top left pixel at (`x`, `y`).
    void IntersectMaskF(int x, int y, const CCA_Dib* mask);
    /// Widens the region by `rect`. Even an empty rectangle widens the box.
    void UnionRect(const CCA_Rect& rect);
    /// Widens the region by `mask`, placed with its top left pixel at (`x`, `y`). Coverages are
    /// combined by bitwise OR.
    void UnionMaskF(int x, int y, const CCA_Dib* mask);

protected:
    /// Becomes equal to `other`, with a mask of its own.
    void Copy(const CCA_Region& other);

private:
    void Become(CA_ClipType type, const CCA_Rect& box, CCA_Dib* mask = nullptr);
    void BecomeMask(const CCA_Rect& box, CCA_Dib* mask);

    CA_ClipType m_type = CA_ClipType_Rect;
    CCA_Rect m_box;
    CCA_Dib* m_mask = nullptr;
};
