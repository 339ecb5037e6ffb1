#include "host/vst2/validator/check_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace validator {

namespace {

void copyBounded(char* destination, std::size_t size, const std::string& text) {
    const std::size_t length = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(destination, text.data(), length);
    destination[length] = '\0';
}

} // namespace

void CheckReport::appendLine(const std::string& line) {
    const std::size_t room = SharedReport::kDetailsSize - 1 - shared_.detailsLength;
    const std::size_t length = line.size() + 1 < room ? line.size() + 1 : room;
    if (length == 0) {
        return;
    }
    std::memcpy(shared_.details + shared_.detailsLength, line.data(), length - 1);
    shared_.details[shared_.detailsLength + length - 1] = '\n';
    shared_.detailsLength += length;
    shared_.details[shared_.detailsLength] = '\0';
}

void CheckReport::record(int level, int& lines, const char* prefix, const std::string& reason) {
    if (shared_.summaryLevel < level) {
        copyBounded(shared_.summary, SharedReport::kSummarySize, reason);
        shared_.summaryLevel = level;
    }
    ++lines;
    if (lines <= kKeptFailures) {
        appendLine(prefix + reason);
    } else if (lines == kKeptFailures + 1) {
        appendLine(std::string(prefix) + "(further lines of this level are not listed)");
    }
}

void CheckReport::fail(const std::string& reason) {
    shared_.failed = 1;
    record(2, shared_.failureLines, "fail: ", reason);
}

void CheckReport::warn(const std::string& reason) { record(1, shared_.warnings, "warn: ", reason); }

void CheckReport::note(const std::string& text) { appendLine("info: " + text); }

void CheckReport::setSummary(const std::string& text) {
    if (shared_.summaryLevel == 0) {
        copyBounded(shared_.summary, SharedReport::kSummarySize, text);
    }
}

void CheckReport::doing(const char* format, ...) {
    const int slot = (shared_.doingSlot + 1) & 1;
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(shared_.doing[slot], SharedReport::kDoingSize, format, arguments);
    va_end(arguments);
    __atomic_store_n(&shared_.doingSlot, slot, __ATOMIC_RELEASE);
}

std::string format(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> buffer(static_cast<std::size_t>(length > 0 ? length : 0) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
    va_end(arguments);
    return std::string(buffer.data());
}

} // namespace validator
