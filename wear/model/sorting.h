#pragma once

// An in-place recursive quicksort over item indexes, the middle item as the
// pivot. It asks only that compare(i, i) is 0, so it also sorts by orders
// that are not strict weak orderings (where std::sort is undefined).

#include <QtGlobal>

#include <functional>

// compare(a, b, param): below 0 when item a belongs before item b, above 0 after it.
using TSortCompare = std::function<int(int a, int b, qint16 param)>;
// exchange(a, b, param): swaps items a and b.
using TSortExchange = std::function<void(int a, int b, qint16 param)>;

// Sorts the items first..last (inclusive); nothing for an empty range.
void SortList(int first, int last, const TSortCompare &compare, const TSortExchange &exchange, qint16 param);
