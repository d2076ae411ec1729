#include "extraction/zip_export.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>

#include "container/bytes.h"
#include "container/entry_data.h"
#include "container/error.h"
#include "container/libzip.h"
#include "container/ql_time.h"
#include "extraction/export_file.h"
#include "extraction/output_file.h"
#include "extraction/pc_names.h"
#include "extraction/tree_totals.h"

namespace ondrel {

namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t kExtendedTimestampId = 0x5455;
constexpr std::uint8_t kTimestampHasModification = 0x01;

// External attributes as Info-ZIP's unzips read them for this host: the Unix
// mode in the high 16 bits, the MS-DOS directory bit in the low ones.
constexpr std::uint32_t kFileAttributes = std::uint32_t{0100644} << 16;
constexpr std::uint32_t kDirectoryAttributes = (std::uint32_t{040755} << 16) | 0x10;

// The end-of-central-directory record of an archive without entries: libzip
// writes no file for such an archive, so it is written here.
constexpr std::array<std::uint8_t, 22> kEmptyArchive = {0x50, 0x4B, 0x05, 0x06};

void putLe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

struct ArchiveDiscard {
    void operator()(zip_t* archive) const { Zip().zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveDiscard>;

void check(int result, zip_t* archive) {
    if (result < 0) throw QlwaError(Zip().zip_strerror(archive));
}

// What one archive's writing shares with the sources of its files. libzip
// reads one file at a time while it writes the archive, so a single reader
// and buffer serve them all; each file's source carries only its slot in
// owners, whose position is the item's index. That keeps what the run holds
// per entry to a pointer and a few bits beside the plan.
struct ZipRun {
    ZipRun(Medium& m, const TreePlan& p, const std::function<std::string(std::size_t)>& q, const TreeExportCallbacks& c,
           TreeExportSummary& s)
        : medium(m),
          items(p.Items()),
          qlPath(q),
          callbacks(c),
          summary(s),
          totals(p, c, s),
          handled(items.size(), false),
          owners(items.size(), this) {
        Zip().zip_error_init(&error);
    }
    ~ZipRun() { Zip().zip_error_fini(&error); }
    ZipRun(const ZipRun&) = delete;
    ZipRun& operator=(const ZipRun&) = delete;

    Medium& medium;
    const std::vector<PlannedItem>& items;
    const std::function<std::string(std::size_t)>& qlPath;  // of an item, for messages
    const TreeExportCallbacks& callbacks;
    TreeExportSummary& summary;
    TreeTotals totals;
    std::vector<bool> handled;          // per item: its file was read through, or failed
    std::vector<ZipRun*> owners;        // per item: the user data of its source
    std::optional<std::size_t> failed;  // the item whose data could not be read
    std::string failure;                // its error

    // The file being read.
    std::size_t open = 0;
    std::unique_ptr<EntryData> reader;
    std::vector<std::uint8_t> buffer;
    std::uint64_t offset = 0;  // of the data, after the buffer's bytes
    std::size_t begin = 0;     // the buffer's bytes not yet handed on
    std::size_t end = 0;
    bool complete = false;  // the data was read to its end and the progress told
    zip_error_t error;

    void report(std::size_t item, const std::string& message) {
        ++summary.errors;
        if (callbacks.onError) callbacks.onError(qlPath(item), message);
    }

    // After file item was handled (its data read through, or failed); false
    // once the run is to stop. Only the bytes of files read count as done.
    bool progress(std::size_t item, bool read = true) {
        if (!handled[item]) {
            handled[item] = true;
            totals.Handled(read ? DataBytes(items[item].header) : 0);
        }
        return totals.Tell(qlPath(item));
    }

    void* userData(std::size_t item) { return &owners[item]; }

    // The source callback of every file: self is the file's slot in owners.
    static zip_int64_t Callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        auto* const* slot = static_cast<ZipRun* const*>(self);
        ZipRun& run = **slot;
        return run.handle(static_cast<std::size_t>(slot - run.owners.data()), data, length, command);
    }

private:
    zip_int64_t handle(std::size_t index, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        const PlannedItem& item = items[index];
        switch (command) {
            case ZIP_SOURCE_OPEN:
                if (summary.cancelled) return fail(ZIP_ER_CANCELLED);
                open = index;
                reader = std::make_unique<EntryData>(medium, item.Entry());
                buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kStreamChunk, reader->Size())));
                offset = 0;
                begin = end = 0;
                complete = false;
                return 0;
            case ZIP_SOURCE_READ:
                if (!reader || open != index) return fail(ZIP_ER_INTERNAL);
                return read(static_cast<std::uint8_t*>(data), static_cast<std::size_t>(length));
            case ZIP_SOURCE_CLOSE:
                if (open == index) {
                    reader.reset();
                    std::vector<std::uint8_t>().swap(buffer);
                }
                return 0;
            case ZIP_SOURCE_STAT: {
                auto* stat = static_cast<zip_stat_t*>(data);
                Zip().zip_stat_init(stat);
                stat->size = DataBytes(item.header);
                stat->valid |= ZIP_STAT_SIZE;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR: return Zip().zip_error_to_data(&error, data, length);
            case ZIP_SOURCE_SUPPORTS:
                return Zip().zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            case ZIP_SOURCE_FREE: return 0;
            default: return fail(ZIP_ER_OPNOTSUPP);
        }
    }

    zip_int64_t read(std::uint8_t* out, std::size_t length) {
        if (begin == end) {
            const std::uint64_t left = reader->Size() - offset;
            if (left == 0) {
                // The file is read through: the place to stop, between two
                // files. A failed read keeps even the last file's archive
                // from being renamed into place.
                if (!complete && !progress(open)) return fail(ZIP_ER_CANCELLED);
                complete = true;
                return 0;
            }
            if (callbacks.keepGoing && !callbacks.keepGoing()) {
                summary.cancelled = true;
                return fail(ZIP_ER_CANCELLED);
            }
            try {
                const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), left));
                end = reader->Read(offset, buffer.data(), want);
                if (end != want) throw QlwaError(errors::kUnexpectedEnd);
            } catch (const std::exception& e) {
                failed = open;
                failure = e.what();
                return fail(ZIP_ER_READ);
            }
            begin = 0;
            offset += end;
        }
        const std::size_t n = std::min(length, end - begin);
        std::memcpy(out, buffer.data() + begin, n);
        begin += n;
        return static_cast<zip_int64_t>(n);
    }

    zip_int64_t fail(int code) {
        Zip().zip_error_set(&error, code, 0);
        return -1;
    }
};

// Where libzip writes the archive: an OutputFile on out, so that the archive
// follows the rules of every file written (nothing through a link, an
// existing archive replaced only once the new one is complete, nothing left
// after a failure or a signal: RemoveOpenTemporaryFiles knows it), and a
// write the file system refuses is told as it was refused, a full disk as
// "no space left on device". Each writing of the archive (begin to commit or
// roll back) is one OutputFile.
class ArchiveSink {
public:
    explicit ArchiveSink(std::string out) : out_(std::move(out)) { Zip().zip_error_init(&error_); }
    ~ArchiveSink() { Zip().zip_error_fini(&error_); }
    ArchiveSink(const ArchiveSink&) = delete;
    ArchiveSink& operator=(const ArchiveSink&) = delete;

    static zip_int64_t Callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        return static_cast<ArchiveSink*>(self)->handle(data, length, command);
    }

    // Raises the error of the last write refused (with the path), as it
    // was raised; nothing when none was.
    void RaiseFailure() const {
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
            // A new archive: there is nothing to read, which libzip hears
            // as a read failing with ENOENT.
            case ZIP_SOURCE_STAT: return fail(ZIP_ER_READ, ENOENT);
            case ZIP_SOURCE_OPEN:
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_READ:
            case ZIP_SOURCE_SEEK:
            case ZIP_SOURCE_TELL:
            case ZIP_SOURCE_FREE: return 0;
            case ZIP_SOURCE_BEGIN_WRITE:
                return guarded(ZIP_ER_TMPOPEN, [&] {
                    file_.reset();
                    file_ = std::make_unique<OutputFile>(out_);
                    position_ = size_ = 0;
                });
            case ZIP_SOURCE_WRITE:
                if (guarded(ZIP_ER_WRITE, [&] { write(static_cast<const std::uint8_t*>(data), length); }) < 0) {
                    return -1;
                }
                return static_cast<zip_int64_t>(length);
            case ZIP_SOURCE_SEEK_WRITE: {
                if (length < sizeof(zip_source_args_seek_t)) return fail(ZIP_ER_INVAL);
                const auto* seek = static_cast<const zip_source_args_seek_t*>(data);
                const std::int64_t base = seek->whence == SEEK_SET   ? 0
                                          : seek->whence == SEEK_CUR ? static_cast<std::int64_t>(position_)
                                          : seek->whence == SEEK_END ? static_cast<std::int64_t>(size_)
                                                                     : -1;
                if (base < 0 || base + seek->offset < 0) return fail(ZIP_ER_INVAL);
                position_ = static_cast<std::uint64_t>(base + seek->offset);
                return 0;
            }
            case ZIP_SOURCE_TELL_WRITE: return static_cast<zip_int64_t>(position_);
            case ZIP_SOURCE_COMMIT_WRITE:
                return guarded(ZIP_ER_WRITE, [&] {
                    if (!file_) throw QlwaError(CurrentMessageWith(Msg::ErrorWriting, out_));
                    file_->Commit();
                    file_.reset();
                });
            case ZIP_SOURCE_ROLLBACK_WRITE: file_.reset(); return 0;
            case ZIP_SOURCE_REMOVE: return 0;
            case ZIP_SOURCE_ERROR: return Zip().zip_error_to_data(&error_, data, length);
            case ZIP_SOURCE_SUPPORTS:
                return Zip().zip_source_make_command_bitmap(
                    ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
                    ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE,
                    ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE,
                    ZIP_SOURCE_REMOVE, ZIP_SOURCE_SUPPORTS, -1);
            default: return fail(ZIP_ER_OPNOTSUPP);
        }
    }

    // Appends at the end, or fills in bytes below it: libzip goes back to
    // a file's local header once the file is written.
    void write(const std::uint8_t* bytes, zip_uint64_t length) {
        if (!file_) throw QlwaError(CurrentMessageWith(Msg::ErrorWriting, out_));
        auto n = static_cast<std::size_t>(length);
        if (position_ < size_) {
            const auto below = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - position_));
            file_->WriteAt(position_, bytes, below);
            position_ += below;
            bytes += below;
            n -= below;
        }
        if (n == 0) return;
        if (position_ != size_) throw QlwaError(CurrentMessageWith(Msg::ErrorWriting, out_));
        file_->Write(bytes, n);
        position_ += n;
        size_ = position_;
    }

    // Runs step; an error raised keeps its text for the caller of zip_close
    // and fails the command with code.
    template <typename Step>
    zip_int64_t guarded(int code, Step step) {
        try {
            step();
            return 0;
        } catch (const std::exception&) {
            failure_ = std::current_exception();
            file_.reset();
            return fail(code);
        }
    }

    zip_int64_t fail(int code, int systemError = 0) {
        Zip().zip_error_set(&error_, code, systemError);
        return -1;
    }

    std::string out_;
    std::unique_ptr<OutputFile> file_;
    std::uint64_t position_ = 0;
    std::uint64_t size_ = 0;
    std::exception_ptr failure_;
    zip_error_t error_;
};

// The extended timestamp field: the modification time, in the local header
// and in the central directory alike, as an unsigned Unix time: QL dates
// reach 2097, past the signed field's 2038, and 7-Zip and bsdtar read the
// field unsigned (a date before 1970 gets no field, see describeEntry).
std::array<std::uint8_t, 5> extendedTimestamp(std::uint32_t qlDate) {
    std::array<std::uint8_t, 5> field{kTimestampHasModification};
    putLe32(field.data() + 1, static_cast<std::uint32_t>(QlDateToUnixTime(qlDate)));
    return field;
}

// The time whose local DOS form libzip writes: the QL date, or 1980-01-01
// 00:00:00 for one before the first DOS date (rather than a year clamped to
// 1980 that keeps the month and day).
time_t dosTime(std::uint32_t qlDate) {
    std::tm first{};
    first.tm_year = 80;
    first.tm_mday = 1;
    first.tm_isdst = -1;
    const time_t earliest = std::mktime(&first);
    const auto t = static_cast<time_t>(QlDateToUnixTime(qlDate));
    return qlDate == 0 || t < earliest ? earliest : t;
}

// Host, attributes and times of an entry added at index. A QL date of 0
// means "not set": the entry gets the earliest DOS date and no extended
// timestamp, so that no reader shows a made-up date; so does a date before
// 1970, which the unsigned field cannot hold.
void describeEntry(zip_t* archive, zip_int64_t index, const QdosHeader& header, bool directory) {
    const auto i = static_cast<zip_uint64_t>(index);
    check(Zip().zip_file_set_external_attributes(archive, i, 0, kQdosHostSystem,
                                                 directory ? kDirectoryAttributes : kFileAttributes),
          archive);
    check(Zip().zip_file_set_mtime(archive, i, dosTime(header.updateDate()), 0), archive);
    if (header.updateDate() != 0 && QlDateToUnixTime(header.updateDate()) >= 0) {
        const auto stamp = extendedTimestamp(header.updateDate());
        check(Zip().zip_file_extra_field_set(archive, i, kExtendedTimestampId, ZIP_EXTRA_FIELD_NEW, stamp.data(),
                                             stamp.size(), ZIP_FL_LOCAL | ZIP_FL_CENTRAL),
              archive);
    }
    if (!directory) {
        const auto field = QdosExtraField(header);
        check(Zip().zip_file_extra_field_set(archive, i, kQdosExtraFieldId, ZIP_EXTRA_FIELD_NEW, field.data(),
                                             field.size(), ZIP_FL_LOCAL | ZIP_FL_CENTRAL),
              archive);
    }
}

void checkTarget(const std::string& out) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(out, ec);
    if (status.type() == fs::file_type::symlink) RaiseFileError(Msg::ErrorWriting, out);
    if (status.type() == fs::file_type::directory) RaiseFileError(Msg::UnableToWrite, out);
    const fs::path folder = fs::path(out).parent_path();
    if (!folder.empty() && !fs::is_directory(folder, ec)) RaiseFileError(Msg::UnableToWrite, out);
}

// Whether the run goes on over out: yes when nothing is there or the policy
// says to replace it; otherwise the summary says why it ends.
bool mayWrite(const std::string& out, const TreeExportCallbacks& callbacks, TreeExportSummary& summary) {
    std::error_code ec;
    if (!callbacks.onExisting || !fs::exists(fs::symlink_status(out, ec))) return true;
    switch (callbacks.onExisting(out)) {
        case ExistingAnswer::Replace: return true;
        case ExistingAnswer::Skip: ++summary.skipped; break;
        case ExistingAnswer::Cancel: summary.cancelled = true; break;
    }
    return false;
}

// Reads the last byte of a file's data: its whole chain is followed, so a
// damaged chain shows before the file goes into the archive.
void probe(Medium& medium, const MediumEntry& entry) {
    EntryData data(medium, entry);
    if (data.Size() == 0) return;
    std::uint8_t last = 0;
    if (data.Read(data.Size() - 1, &last, 1) != 1) throw QlwaError(errors::kUnexpectedEnd);
}

// A new, empty archive whose bytes go to sink.
Archive openArchive(ArchiveSink& sink, const std::string& out) {
    zip_error_t error;
    Zip().zip_error_init(&error);
    zip_source_t* source = Zip().zip_source_function_create(&ArchiveSink::Callback, &sink, &error);
    zip_t* archive = source ? Zip().zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error) : nullptr;
    Zip().zip_error_fini(&error);
    if (archive == nullptr) {
        if (source) Zip().zip_source_free(source);
        RaiseFileError(Msg::UnableToWrite, out);
    }
    return Archive(archive);
}

// Writes the plan's items into the archive out; qlPath names an item in messages.
TreeExportSummary zipItems(Medium& medium, const TreePlan& plan, const std::function<std::string(std::size_t)>& qlPath,
                           const std::string& out, const ZipOptions& options, const TreeExportCallbacks& callbacks,
                           TreeExportSummary summary = {}) {
    checkTarget(out);
    const std::vector<PlannedItem>& items = plan.Items();
    ZipRun run(medium, plan, qlPath, callbacks, summary);

    // The sink outlives the archive, which frees its source.
    ArchiveSink sink(out);
    Archive archive = openArchive(sink, out);
    zip_t* za = archive.get();

    // One chain named by many entries goes into the archive once.
    const std::unordered_map<std::size_t, std::size_t> shared = SharedDataFiles(plan);
    // The archive index of each item added, by item.
    constexpr zip_uint64_t kNotAdded = std::numeric_limits<zip_uint64_t>::max();
    std::vector<zip_uint64_t> added(items.size(), kNotAdded);
    std::size_t entries = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const PlannedItem& item = items[i];
        // Adding 50,000 entries takes a while too: a stop is seen here.
        if (i % 256 == 255 && callbacks.keepGoing && !callbacks.keepGoing()) {
            summary.cancelled = true;
            return summary;  // the archive is discarded
        }
        if (item.directory) {
            const zip_int64_t index = Zip().zip_dir_add(za, plan.PcPath(i).c_str(), ZIP_FL_ENC_UTF_8);
            check(static_cast<int>(index < 0 ? -1 : 0), za);
            describeEntry(za, index, item.header, true);
            added[i] = static_cast<zip_uint64_t>(index);
            ++entries;
            continue;
        }
        try {
            if (const auto other = shared.find(i); other != shared.end()) {
                throw QlwaError(SharedDataRefusal(qlPath(other->second)));
            }
            probe(medium, item.Entry());
        } catch (const std::exception& e) {
            run.report(i, e.what());
            if (!run.progress(i, false)) return summary;
            continue;
        }
        zip_source_t* source = Zip().zip_source_function(za, &ZipRun::Callback, run.userData(i));
        if (source == nullptr) throw QlwaError(Zip().zip_strerror(za));
        const zip_int64_t index = Zip().zip_file_add(za, plan.PcPath(i).c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            Zip().zip_source_free(source);
            throw QlwaError(Zip().zip_strerror(za));
        }
        check(Zip().zip_set_file_compression(za, static_cast<zip_uint64_t>(index),
                                             options.level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                             static_cast<zip_uint32_t>(options.level)),
              za);
        describeEntry(za, index, item.header, false);
        added[i] = static_cast<zip_uint64_t>(index);
        ++entries;
    }

    // libzip reads every file while it writes the archive. A file that fails
    // then is taken out and the archive written again without it.
    for (;;) {
        if (entries == 0) {
            archive.reset();
            OutputFile empty(out);
            empty.Write(kEmptyArchive.data(), kEmptyArchive.size());
            empty.Commit();
            break;
        }
        run.failed.reset();
        if (Zip().zip_close(za) == 0) {
            archive.release();
            break;
        }
        if (summary.cancelled) return summary;
        if (!run.failed) {
            // The archive's own write was refused (a full disk among
            // others): said once, as the file system said it.
            sink.RaiseFailure();
            const int code = Zip().zip_error_code_zip(Zip().zip_get_error(za));
            RaiseFileError(code == ZIP_ER_TMPOPEN || code == ZIP_ER_OPEN ? Msg::UnableToWrite : Msg::ErrorWriting, out);
        }
        const std::size_t bad = *run.failed;
        run.report(bad, run.failure);
        check(Zip().zip_delete(za, added[bad]), za);
        added[bad] = kNotAdded;
        --entries;
        if (!run.progress(bad, false)) return summary;
    }

    for (std::size_t i = 0; i < items.size(); ++i) {
        if (added[i] == kNotAdded) continue;
        if (items[i].directory) {
            ++summary.folders;
        } else {
            ++summary.files;
            summary.bytes += DataBytes(items[i].header);
        }
    }
    return summary;
}

// Leaves out the directories that could not be listed and hold nothing,
// as the tree extraction removes their folders again, so the archive holds
// the tree extract -R writes.
void leaveOutUnlisted(TreePlan& plan) {
    const std::vector<PlannedItem>& items = plan.Items();
    std::vector<bool> holds(items.size() + 1, false);
    for (const PlannedItem& item : items) holds[item.parent] = true;
    std::vector<bool> drop(items.size(), false);
    for (std::size_t i = 0; i < items.size(); ++i) drop[i] = items[i].unlisted && !holds[i + 1];
    plan.Remove(drop);
}

}  // namespace

std::array<std::uint8_t, kQdosExtraFieldSize> QdosExtraField(const QdosHeader& entry) {
    std::array<std::uint8_t, kQdosExtraFieldSize> field{'Q', 'D', 'O', 'S', '0', '2', 0, 0};
    std::copy(entry.bytes().begin(), entry.bytes().end(), field.begin() + 8);
    putBe32(field.data() + 8, static_cast<std::uint32_t>(DataBytes(entry)));
    return field;
}

std::int64_t QlDateToUnixTime(std::uint32_t qlDate) { return QlDateToUnix(qlDate); }

TreeExportSummary ZipTree(Medium& medium, const MediumEntry& dir, const std::string& out, const ZipOptions& options,
                          const TreeExportCallbacks& callbacks) {
    Zip();  // a missing libzip is told before anything is done
    checkTarget(out);
    TreeExportSummary summary;
    if (!mayWrite(out, callbacks, summary)) return summary;
    TreePlan plan = PlanTree(medium, dir, ExtractOptions{}, options.charset,
                             [&](const std::string& path, const std::string& message) {
                                 ++summary.errors;
                                 if (callbacks.onError) callbacks.onError(path, message);
                             });
    leaveOutUnlisted(plan);
    return zipItems(
        medium, plan, [&](std::size_t i) { return plan.QlPath(i); }, out, options, callbacks, summary);
}

TreeExportSummary ZipFile(Medium& medium, const MediumEntry& entry, const std::string& qlPath, const std::string& out,
                          const ZipOptions& options, const TreeExportCallbacks& callbacks) {
    Zip();
    checkTarget(out);
    if (TreeExportSummary summary; !mayWrite(out, callbacks, summary)) return summary;
    probe(medium, entry);
    FolderNamer namer(ExtractOptions{}, options.charset);
    TreePlan plan(options.charset);
    plan.Add(entry, 0, namer.Take(entry.header));
    return zipItems(
        medium, plan, [&](std::size_t) { return qlPath; }, out, options, callbacks);
}

}  // namespace ondrel
