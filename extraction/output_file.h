// Files written to the PC, each as a whole or not at all, always named
// relative to the descriptor of an open folder (OutputFolder), so that a
// folder swapped for a symbolic link while a tree is written cannot send a
// file anywhere else. Nothing is ever written through a symbolic link.
//
// A new name is created in place (O_CREAT | O_EXCL | O_NOFOLLOW under its
// final name, removed again on any failure, or by RemoveOpenTemporaryFiles
// on a signal), or as an unnamed file linked into place on Commit(), as
// SetNewFileMethod says. A name that exists already is replaced through a
// temporary file in the same folder, renamed over it on Commit(). An object
// destroyed without Commit() leaves no file of its own and any earlier file
// at the name as it was.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "container/error.h"

namespace ondrel {

// A write the file system refused for want of room (ENOSPC, EDQUOT): its
// text is message 14 with the path and "no space left on device". Runs of
// many files stop at the first one.
class NoSpaceError : public QlwaError {
public:
    explicit NoSpaceError(const std::string& path);
};

// Raises message 14 with the path for a write that failed with errno error;
// a full disk (ENOSPC, EDQUOT) raises NoSpaceError.
[[noreturn]] void RaiseWriteError(const std::string& path, int error);

// A PC folder held open: its descriptor names everything written in it.
class OutputFolder {
public:
    // The folder at path as the user gave it (links on the way followed, as
    // the user's own path may hold them; "" is the current folder), made
    // with its parents when missing and make is set. Message 13 with the path
    // when it is no folder or cannot be made or opened.
    static OutputFolder Open(const std::string& path, bool make);
    // The folder name (one component) inside this one, made when missing
    // (then made is set), opened without following a link: a symbolic link
    // raises message 14 with its path, anything else that is no folder
    // message 13, no room NoSpaceError.
    OutputFolder Sub(std::string_view name, bool* made = nullptr) const;

    OutputFolder(OutputFolder&& other) noexcept;
    OutputFolder& operator=(OutputFolder&& other) noexcept;
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;
    ~OutputFolder();

    int Fd() const { return fd_; }
    // For messages: the folder's path, empty or ending with a separator.
    const std::string& Path() const { return path_; }
    std::string PathOf(std::string_view name) const { return path_ + std::string(name); }
    // Sets the folder's modification time (Unix seconds).
    void SetModified(std::int64_t unixTime) const;

private:
    OutputFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    std::string path_;
};

// How an OutputFile treats what it finds at its name.
struct WriteRules {
    // An existing file is replaced; when false it is left as it is and
    // ExistsError is raised, naming it.
    bool replace = true;
    // Inside a tree a FIFO, device or socket at the name is refused as a
    // link is (message 14). When false (a target the user named) it is
    // written in place, as there is nothing to rename over it.
    bool refuseSpecial = true;
    // The file's modification time once written (Unix seconds); unset, the
    // time of writing.
    std::int64_t modified = kNoTime;
    static constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::min();
};

// A file that exists and that WriteRules::replace false leaves alone.
class ExistsError : public QlwaError {
public:
    explicit ExistsError(const std::string& path);
};

// How a new name is written: in place under its final name (removed on a
// failure or a signal), or as an unnamed file (O_TMPFILE) linked under its
// name on Commit() where the file system offers it, which leaves nothing even
// after SIGKILL. The measured default is InPlace; the other stays for the
// benchmarks that compare them.
enum class NewFileMethod { InPlace, Unnamed };
void SetNewFileMethod(NewFileMethod method);
NewFileMethod CurrentNewFileMethod();

class OutputFile {
public:
    // The file at path: its folder is opened as the user gave it, the name
    // in it as below with refuseSpecial false (a FIFO or /dev/null is
    // written in place).
    explicit OutputFile(std::string path);
    // The file name inside folder, which must outlive the object. A
    // symbolic link at the name raises message 14 with the path, a folder or
    // a file that cannot be created message 13, an existing file with
    // replace off ExistsError.
    OutputFile(const OutputFolder& folder, std::string name, const WriteRules& rules);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Appends n bytes; a failed write raises message 14 with the path.
    void Write(const std::uint8_t* data, std::size_t n);
    void Write(std::string_view bytes);
    // Writes out what is buffered and puts the file in place; a failure
    // raises message 14 with the path, removes what this object wrote and
    // leaves the earlier file as it was.
    void Commit();
    const std::string& Path() const { return path_; }

    // The name's state in the folder's registry of files being written, for
    // the signal handler: the folder's descriptor and a name in it.
    struct Tracked {
        int dirfd = -1;
        const char* name = nullptr;
    };

private:
    void open(const WriteRules& rules);
    void openExisting(const WriteRules& rules);
    void linkUnnamed();
    void flushBuffer();
    void writeOut(const std::uint8_t* data, std::size_t n);
    void discard();
    void startTracking(const std::string& name);
    void stopTracking();

    std::unique_ptr<OutputFolder> ownFolder_;  // for a file opened by its path
    const OutputFolder* folder_ = nullptr;
    std::string name_;       // in the folder
    std::string path_;       // for messages
    std::string temporary_;  // the temporary name while replacing, else empty
    enum class Kind { InPlace, Unnamed, Replacing, Special } kind_ = Kind::InPlace;
    int fd_ = -1;
    bool committed_ = false;
    bool replace_ = true;  // for an unnamed file, whose name is tried on Commit()
    std::int64_t modified_ = WriteRules::kNoTime;
    Tracked tracked_;
    std::vector<std::uint8_t> buffer_;
};

// Removes every file that an OutputFile created and has not yet committed or
// discarded. It only unlinks, so a signal handler may call it: a program
// stopped by a signal then leaves no partial file behind. It also runs at
// exit(), for a program that ends while a file is being written.
void RemoveOpenTemporaryFiles() noexcept;

// Writes bytes to path as one OutputFile: the whole text or, after a
// failure, the earlier file untouched.
void WriteWholeFile(const std::string& path, std::string_view bytes);

}  // namespace ondrel
