#include "extraction/zip_export.h"

#include <algorithm>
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

// What one archive's writing shares with the sources of its files.
struct ZipRun {
    ZipRun(Medium& m, const TreePlan& p, const std::function<std::string(std::size_t)>& q, const TreeExportCallbacks& c,
           TreeExportSummary& s)
        : medium(m),
          items(p.Items()),
          qlPath(q),
          callbacks(c),
          summary(s),
          totals(p, c, s),
          handled(items.size(), false) {}

    Medium& medium;
    const std::vector<PlannedItem>& items;
    const std::function<std::string(std::size_t)>& qlPath;  // of an item, for messages
    const TreeExportCallbacks& callbacks;
    TreeExportSummary& summary;
    TreeTotals totals;
    std::vector<bool> handled;          // per item: its file was read through, or failed
    std::optional<std::size_t> failed;  // the item whose data could not be read
    std::string failure;                // its error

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
};

// The data of one file, read through the container while libzip writes the
// archive, one bounded piece at a time.
class FileSource {
public:
    FileSource(ZipRun& run, std::size_t item) : run_(run), item_(item) { Zip().zip_error_init(&error_); }
    ~FileSource() { Zip().zip_error_fini(&error_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    static zip_int64_t Callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        if (command == ZIP_SOURCE_FREE) {
            std::unique_ptr<FileSource> gone(static_cast<FileSource*>(self));
            return 0;
        }
        return static_cast<FileSource*>(self)->handle(data, length, command);
    }

private:
    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        const PlannedItem& item = run_.items[item_];
        switch (command) {
            case ZIP_SOURCE_OPEN:
                if (run_.summary.cancelled) return fail(ZIP_ER_CANCELLED);
                reader_ = std::make_unique<EntryData>(run_.medium, item.Entry());
                buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kStreamChunk, reader_->Size())));
                offset_ = 0;
                begin_ = end_ = 0;
                complete_ = false;
                return 0;
            case ZIP_SOURCE_READ: return read(static_cast<std::uint8_t*>(data), static_cast<std::size_t>(length));
            case ZIP_SOURCE_CLOSE:
                reader_.reset();
                std::vector<std::uint8_t>().swap(buffer_);
                return 0;
            case ZIP_SOURCE_STAT: {
                auto* stat = static_cast<zip_stat_t*>(data);
                Zip().zip_stat_init(stat);
                stat->size = DataBytes(item.header);
                stat->valid |= ZIP_STAT_SIZE;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR: return Zip().zip_error_to_data(&error_, data, length);
            case ZIP_SOURCE_SUPPORTS:
                return Zip().zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            default: return fail(ZIP_ER_OPNOTSUPP);
        }
    }

    zip_int64_t read(std::uint8_t* out, std::size_t length) {
        if (begin_ == end_) {
            const std::uint64_t left = reader_->Size() - offset_;
            if (left == 0) {
                // The file is read through: the place to stop, between two
                // files. A failed read keeps even the last file's archive
                // from being renamed into place.
                if (!complete_ && !run_.progress(item_)) return fail(ZIP_ER_CANCELLED);
                complete_ = true;
                return 0;
            }
            if (run_.callbacks.keepGoing && !run_.callbacks.keepGoing()) {
                run_.summary.cancelled = true;
                return fail(ZIP_ER_CANCELLED);
            }
            try {
                const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), left));
                end_ = reader_->Read(offset_, buffer_.data(), want);
                if (end_ != want) throw QlwaError(errors::kUnexpectedEnd);
            } catch (const std::exception& error) {
                run_.failed = item_;
                run_.failure = error.what();
                return fail(ZIP_ER_READ);
            }
            begin_ = 0;
            offset_ += end_;
        }
        const std::size_t n = std::min(length, end_ - begin_);
        std::memcpy(out, buffer_.data() + begin_, n);
        begin_ += n;
        return static_cast<zip_int64_t>(n);
    }

    zip_int64_t fail(int code) {
        Zip().zip_error_set(&error_, code, 0);
        return -1;
    }

    ZipRun& run_;
    std::size_t item_;
    zip_error_t error_;
    std::unique_ptr<EntryData> reader_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t offset_ = 0;  // of the data, after the buffer's bytes
    std::size_t begin_ = 0;     // the buffer's bytes not yet handed on
    std::size_t end_ = 0;
    bool complete_ = false;  // the data was read to its end and the progress told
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

// Writes the plan's items into the archive out; qlPath names an item in messages.
TreeExportSummary zipItems(Medium& medium, const TreePlan& plan, const std::function<std::string(std::size_t)>& qlPath,
                           const std::string& out, const ZipOptions& options, const TreeExportCallbacks& callbacks,
                           TreeExportSummary summary = {}) {
    checkTarget(out);
    const std::vector<PlannedItem>& items = plan.Items();
    ZipRun run(medium, plan, qlPath, callbacks, summary);

    int error = 0;
    Archive archive(Zip().zip_open(out.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!archive) RaiseFileError(Msg::UnableToWrite, out);
    zip_t* za = archive.get();

    // One chain named by many entries goes into the archive once.
    const std::unordered_map<std::size_t, std::size_t> shared = SharedDataFiles(plan);
    // The archive index of each item added, by item.
    std::vector<std::optional<zip_uint64_t>> added(items.size());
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
        auto owned = std::make_unique<FileSource>(run, i);
        zip_source_t* source = Zip().zip_source_function(za, &FileSource::Callback, owned.get());
        if (source == nullptr) throw QlwaError(Zip().zip_strerror(za));
        owned.release();  // libzip frees it with the source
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
            const int code = Zip().zip_error_code_zip(Zip().zip_get_error(za));
            RaiseFileError(code == ZIP_ER_TMPOPEN || code == ZIP_ER_OPEN ? Msg::UnableToWrite : Msg::ErrorWriting, out);
        }
        const std::size_t bad = *run.failed;
        run.report(bad, run.failure);
        check(Zip().zip_delete(za, *added[bad]), za);
        added[bad].reset();
        --entries;
        if (!run.progress(bad, false)) return summary;
    }

    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!added[i]) continue;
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
