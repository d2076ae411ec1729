/*
 * Loads libzip at run time and hands out its functions as a table of pointers. The first call of
 * Zip() opens the library and looks up each function; the outcome, good or bad, is kept until the
 * program ends. Failures are gathered as text during loading and thrown as a QlwaError by each
 * Zip() call, so nothing here needs the library before then.
 */
#include "extraction/libzip.h"

#include <dlfcn.h>

#include <string>

#include "container/error.h"

namespace ondrel {

namespace {

// functions may be used only when error is empty; after a failed lookup the table is only partly
// filled.
struct Loaded {
    LibZip functions;
    std::string error;  // why it could not be loaded; empty when it was
};

// The first failure is kept and later calls return at once, so error names the first function not
// found. The cast takes its type from the table's field; nothing checks that type against the
// library.
template <typename Function>
void resolve(void* library, const char* name, Function& function, std::string& error) {
    if (!error.empty()) return;
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr) error = std::string(kLibZipName) + " has no function " + name;
}

Loaded load() {
    Loaded loaded;
    // Never closed: the functions stay in use until the program ends.
    void* library = dlopen(kLibZipName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // dlerror may return null, which must not be assigned to a std::string.
        const char* reason = dlerror();
        loaded.error = reason != nullptr ? reason : std::string(kLibZipName) + " not found";
        return loaded;
    }
    LibZip& z = loaded.functions;
    std::string& e = loaded.error;
    resolve(library, "zip_close", z.zip_close, e);
    resolve(library, "zip_delete", z.zip_delete, e);
    resolve(library, "zip_dir_add", z.zip_dir_add, e);
    resolve(library, "zip_discard", z.zip_discard, e);
    resolve(library, "zip_error_code_zip", z.zip_error_code_zip, e);
    resolve(library, "zip_error_fini", z.zip_error_fini, e);
    resolve(library, "zip_error_init", z.zip_error_init, e);
    resolve(library, "zip_error_set", z.zip_error_set, e);
    resolve(library, "zip_error_to_data", z.zip_error_to_data, e);
    resolve(library, "zip_file_add", z.zip_file_add, e);
    resolve(library, "zip_file_extra_field_set", z.zip_file_extra_field_set, e);
    resolve(library, "zip_file_set_external_attributes", z.zip_file_set_external_attributes, e);
    resolve(library, "zip_file_set_mtime", z.zip_file_set_mtime, e);
    resolve(library, "zip_get_error", z.zip_get_error, e);
    resolve(library, "zip_open", z.zip_open, e);
    resolve(library, "zip_set_file_compression", z.zip_set_file_compression, e);
    resolve(library, "zip_source_free", z.zip_source_free, e);
    resolve(library, "zip_source_function", z.zip_source_function, e);
    resolve(library, "zip_source_make_command_bitmap", z.zip_source_make_command_bitmap, e);
    resolve(library, "zip_stat_init", z.zip_stat_init, e);
    resolve(library, "zip_strerror", z.zip_strerror, e);
    return loaded;
}

}  // namespace

const LibZip& Zip() {
    // Initialised once, even with several threads calling. A failed load is remembered too, so a
    // library installed later is found only after a restart.
    static const Loaded loaded = load();
    if (!loaded.error.empty()) {
        throw QlwaError("ZIP archives need libzip: " + loaded.error);
    }
    return loaded.functions;
}

}  // namespace ondrel
