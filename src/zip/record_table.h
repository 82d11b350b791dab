// A table that gains one record for each entry of an archive.
#pragma once

#include <utility>

#include <tessel/array.h>

namespace tessel {

// Appends a record; false when memory runs out. Left to itself an array grows by at most 1024
// elements, which takes quadratic time with a memory manager that copies.
template <class Record>
[[nodiscard]] bool AddRecord(CCA_ObjArrayTemplate<Record>& table, Record record) {
    table.SetSize(table.GetSize(), table.GetSize() / 2);
    return table.Add(std::move(record)) >= 0;
}

}  // namespace tessel
