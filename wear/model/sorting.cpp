/*
 * Sorts by partitioning an index range around its middle item, seeing the items only through the
 * compare and exchange callbacks. Equal items may change their order.
 */
#include "wear/model/sorting.h"

namespace {

void QuickSort(int left, int right, const TSortCompare &compare, const TSortExchange &exchange, qint16 param)
{
    int i = left;
    int j = right;
    // The pivot is followed by its index as the exchanges move it.
    int pivot = left + (right - left) / 2;
    do {
        // Both scans stop at the ends of the range as well as at the pivot, so an order that
        // contradicts itself cannot drive an index outside left..right.
        while (i < right && compare(i, pivot, param) < 0)
            ++i;
        while (j > left && compare(j, pivot, param) > 0)
            --j;
        if (i <= j) {
            if (i != j) {
                exchange(i, j, param);
                if (pivot == i)
                    pivot = j;
                else if (pivot == j)
                    pivot = i;
            }
            ++i;
            --j;
        }
    } while (i <= j);
    if (left < j)
        QuickSort(left, j, compare, exchange, param);
    if (i < right)
        QuickSort(i, right, compare, exchange, param);
}

} // namespace

void SortList(int first, int last, const TSortCompare &compare, const TSortExchange &exchange, qint16 param)
{
    if (first < last)
        QuickSort(first, last, compare, exchange, param);
}
