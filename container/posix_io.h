// Whole reads and writes on a POSIX file descriptor. The system may cut a
// read or a write short, or interrupt it with a signal (EINTR): these loops
// go on until all is done, and stop only at the end of the file or a real
// error. Each caller keeps its own rule for what a short result means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ondrel {

// Reads n bytes at offset into dst; the count read, less than n only at the
// end of the file or on an error.
std::size_t PreadFull(int fd, std::uint8_t* dst, std::size_t n, std::uint64_t offset);

// Writes n bytes at offset; false when the system wrote nothing before all
// was written (an error, errno says which, or a full device).
bool PwriteFull(int fd, const std::uint8_t* src, std::size_t n, std::uint64_t offset);

// Writes n bytes at the descriptor's position; false as for PwriteFull.
bool WriteFull(int fd, const std::uint8_t* src, std::size_t n);

// What the system's error systemError (an errno value) means, in language
// (kFrench or kEnglish, container/bilingual.h): the common reasons a file
// cannot be opened or written in both languages, the others as strerror
// says them.
std::string SystemErrorText(int systemError, std::uint8_t language);

}  // namespace ondrel
