/*
 * Hands out an entry's bytes in chunks through a sink, or gathers them into one vector.
 */
#include "container/entry_data.h"

#include <algorithm>

namespace ondrel {

void StreamBytes(const std::uint8_t* data, std::size_t size, const DataSink& sink) {
    // The last chunk may be shorter; with size 0 the sink is not called.
    for (std::size_t at = 0; at < size; at += kStreamChunk) sink(data + at, std::min(kStreamChunk, size - at));
}

EntryData::EntryData(Medium& medium, const MediumEntry& entry) : reader_(medium.OpenData(entry)) {}

EntryData::EntryData(std::unique_ptr<EntryReader> reader) : reader_(std::move(reader)) {}

std::vector<std::uint8_t> EntryData::ReadAll() {
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(Size()) + 1);
    Stream([&](const std::uint8_t* data, std::size_t n) { out.insert(out.end(), data, data + n); });
    // One zero byte follows the data, so the vector's size is one more than the data's.
    out.push_back(0);
    return out;
}

}  // namespace ondrel
