// A host's byte stream over memory, for saving and loading a plug-in's state.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "vst3/stream.h"

namespace vst3host {

class MemoryStream final : public vst3::IBStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> contents) : bytes(std::move(contents)) {}
    virtual ~MemoryStream() = default;

    // Any thread, one at a time. The object lives on the stack or in its owner: references are
    // counted for the plug-in's sake and never free it.
    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override;
    uint32_t addRef() override { return ++references; }
    uint32_t release() override { return --references; }
    vst3::tresult read(void* buffer, int32_t numBytes, int32_t* numBytesRead) override;
    vst3::tresult write(void* buffer, int32_t numBytes, int32_t* numBytesWritten) override;
    vst3::tresult seek(int64_t position, int32_t mode, int64_t* result) override;
    vst3::tresult tell(int64_t* position) override;

    std::vector<uint8_t> bytes;
    std::size_t position = 0;
    // When set, reads deliver at most this many bytes at a time, as some hosts' streams do.
    int32_t readPiece = 0;
    // When set, the stream fails every read after this many bytes.
    int64_t failAfter = -1;

private:
    std::atomic<uint32_t> references{1};
};

} // namespace vst3host
