// The big compiled map of the benchmarks: a version 21 map with an entity lump, empty faces and
// a package lump of stored 1 MiB entries that fills the file to about the target size. Benchmark
// code; one thread.
#pragma once

#include <cstdint>
#include <string>

// Writes the map with the entity text to the path; false when the file cannot be written.
bool WriteGeneratedMap(const std::string& path, const std::string& entities, int64_t nTargetSize);
