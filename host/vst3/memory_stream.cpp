#include "host/vst3/memory_stream.h"

#include <cstring>

namespace vst3host {

vst3::tresult MemoryStream::queryInterface(const vst3::TUID iid, void** object) {
    if (object == nullptr) {
        return vst3::kInvalidArgument;
    }
    if (vst3::kFUnknownIid.matches(iid) || vst3::kIBStreamIid.matches(iid)) {
        *object = static_cast<vst3::IBStream*>(this);
        addRef();
        return vst3::kResultOk;
    }
    *object = nullptr;
    return vst3::kNoInterface;
}

vst3::tresult MemoryStream::read(void* buffer, int32_t numBytes, int32_t* numBytesRead) {
    if (buffer == nullptr || numBytes < 0) {
        return vst3::kInvalidArgument;
    }
    if (failAfter >= 0 && static_cast<int64_t>(position) >= failAfter) {
        return vst3::kInternalError;
    }
    std::size_t count = position < bytes.size() ? bytes.size() - position : 0;
    if (count > static_cast<std::size_t>(numBytes)) {
        count = static_cast<std::size_t>(numBytes);
    }
    if (readPiece > 0 && count > static_cast<std::size_t>(readPiece)) {
        count = static_cast<std::size_t>(readPiece);
    }
    if (count > 0) {
        std::memcpy(buffer, bytes.data() + position, count);
    }
    position += count;
    if (numBytesRead != nullptr) {
        *numBytesRead = static_cast<int32_t>(count);
    }
    return vst3::kResultOk;
}

vst3::tresult MemoryStream::write(void* buffer, int32_t numBytes, int32_t* numBytesWritten) {
    if (buffer == nullptr || numBytes < 0) {
        return vst3::kInvalidArgument;
    }
    const auto count = static_cast<std::size_t>(numBytes);
    if (bytes.size() < position + count) {
        bytes.resize(position + count);
    }
    std::memcpy(bytes.data() + position, buffer, count);
    position += count;
    if (numBytesWritten != nullptr) {
        *numBytesWritten = numBytes;
    }
    return vst3::kResultOk;
}

vst3::tresult MemoryStream::seek(int64_t offset, int32_t mode, int64_t* result) {
    int64_t base = 0;
    if (mode == kIBSeekCur) {
        base = static_cast<int64_t>(position);
    } else if (mode == kIBSeekEnd) {
        base = static_cast<int64_t>(bytes.size());
    } else if (mode != kIBSeekSet) {
        return vst3::kInvalidArgument;
    }
    if (base + offset < 0) {
        return vst3::kInvalidArgument;
    }
    position = static_cast<std::size_t>(base + offset);
    if (result != nullptr) {
        *result = static_cast<int64_t>(position);
    }
    return vst3::kResultOk;
}

vst3::tresult MemoryStream::tell(int64_t* where) {
    if (where == nullptr) {
        return vst3::kInvalidArgument;
    }
    *where = static_cast<int64_t>(position);
    return vst3::kResultOk;
}

} // namespace vst3host
