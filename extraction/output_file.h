// One file written to the PC as a whole or not at all: the data goes to a
// temporary file in the target's folder, which Commit() renames over the
// target once everything reached it. An object destroyed without Commit()
// removes its temporary file, and any earlier file at the path stays as it
// was. Nothing is ever written through a symbolic link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel {

class OutputFile {
public:
    // Refuses an existing symbolic link at path with message 14 and the
    // path; a file that cannot be created raises message 13 with the path.
    // A path that names an existing device or pipe (/dev/null, a FIFO) is
    // written in place, as there is nothing to rename over it.
    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Appends n bytes; a failed write raises message 14 with the path.
    void Write(const std::uint8_t* data, std::size_t n);
    void Write(std::string_view bytes);
    // Writes out what is buffered, closes the temporary file and renames it
    // over the path; a failure raises message 14 with the path and leaves
    // the earlier file as it was.
    void Commit();
    const std::string& Path() const { return path_; }

private:
    void flushBuffer();
    void writeOut(const std::uint8_t* data, std::size_t n);
    void discard();

    std::string path_;
    std::string temporary_;  // empty when writing in place
    int fd_ = -1;
    bool committed_ = false;
    std::vector<std::uint8_t> buffer_;
};

// Removes the temporary file of every OutputFile not yet committed or
// discarded. It only unlinks, so a signal handler may call it: a program
// stopped by a signal then leaves no temporary file behind.
void RemoveOpenTemporaryFiles() noexcept;

// Writes bytes to path as one OutputFile: the whole text or, after a
// failure, the earlier file untouched.
void WriteWholeFile(const std::string& path, std::string_view bytes);

}  // namespace ondrel
