#pragma once

// The page cache each database connection opened afterwards may fill, in megabytes (at least 2); the program sets
// it from its settings before the first open. Reads go through a memory map of the whole file instead (as far as
// SQLite maps, MapBytes asked): a page read from the map is neither copied nor given cache memory, which on a
// first read of a large database costs more than the reading itself. The cache holds the pages a write changes
// and those past the map.
namespace PageCache {

constexpr int DefaultMegabytes = 256;
constexpr long long MapBytes = 1LL << 40;
void SetMegabytes(int megabytes);
int Megabytes();

} // namespace PageCache
