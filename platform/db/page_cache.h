#pragma once

// The page cache each database connection opened afterwards may fill, and as much of its file read through
// memory mapping, in megabytes (at least 2); the program sets it from its settings before the first open.
namespace PageCache {

constexpr int DefaultMegabytes = 256;
void SetMegabytes(int megabytes);
int Megabytes();

} // namespace PageCache
