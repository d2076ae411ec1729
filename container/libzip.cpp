/*
 * Builds one table of libzip entry points and hands it out through Zip(). The first call runs
 * load, which either opens the shared library and looks up each listed name or, in a linked build,
 * takes the functions' addresses directly. A failure is kept as text in the result rather than
 * thrown there, and Zip() turns it into a QlwaError.
 */
#include "container/libzip.h"

#ifndef ONDREL_NO_LIBZIP

#ifndef ONDREL_LIBZIP_LINKED
#include <dlfcn.h>
#endif

#include <string>

#include "container/error.h"

namespace ondrel {

namespace {

struct Loaded {
    LibZip functions;
    std::string error;  // why it could not be loaded; empty when it was
};

#ifndef ONDREL_LIBZIP_LINKED
// Looks up one name, unless an earlier lookup has failed: the first missing function is the one
// reported, and those after it stay null. Function is deduced from the table's field, so the cast
// gives the type zip.h declares.
template <typename Function>
void resolve(void* library, const char* name, Function& function, std::string& error) {
    if (!error.empty()) return;
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr) error = std::string(kLibZipName) + " has no function " + name;
}
#endif

// Each function libzip gives, by name, once for both ways of having it.
#define ONDREL_LIBZIP_FUNCTIONS(F)      \
    F(zip_close)                        \
    F(zip_delete)                       \
    F(zip_dir_add)                      \
    F(zip_discard)                      \
    F(zip_error_code_zip)               \
    F(zip_error_fini)                   \
    F(zip_error_init)                   \
    F(zip_error_set)                    \
    F(zip_error_strerror)               \
    F(zip_error_to_data)                \
    F(zip_fclose)                       \
    F(zip_file_add)                     \
    F(zip_file_extra_field_set)         \
    F(zip_file_get_error)               \
    F(zip_file_set_external_attributes) \
    F(zip_file_set_mtime)               \
    F(zip_fopen_index)                  \
    F(zip_fread)                        \
    F(zip_fseek)                        \
    F(zip_get_error)                    \
    F(zip_open)                         \
    F(zip_open_from_source)             \
    F(zip_set_file_compression)         \
    F(zip_source_free)                  \
    F(zip_source_function)              \
    F(zip_source_function_create)       \
    F(zip_source_make_command_bitmap)   \
    F(zip_stat_init)                    \
    F(zip_strerror)

Loaded load() {
    Loaded loaded;
    LibZip& z = loaded.functions;
#ifdef ONDREL_LIBZIP_LINKED
    // Linked in (the WebAssembly build, which loads no library).
#define ONDREL_TAKE(name) z.name = &::name;
    ONDREL_LIBZIP_FUNCTIONS(ONDREL_TAKE)
#undef ONDREL_TAKE
#else
    // Never closed: the functions stay in use until the program ends.
    void* library = dlopen(kLibZipName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        // dlerror may return null, and a std::string must not be built from that.
        loaded.error = reason != nullptr ? reason : std::string(kLibZipName) + " not found";
        return loaded;
    }
    std::string& e = loaded.error;
#define ONDREL_RESOLVE(name) resolve(library, #name, z.name, e);
    ONDREL_LIBZIP_FUNCTIONS(ONDREL_RESOLVE)
#undef ONDREL_RESOLVE
#endif
    return loaded;
}

}  // namespace

const LibZip& Zip() {
    // Set up once, even when several threads call at the same time. A failed load is kept too:
    // later calls throw the same reason and do not try again.
    static const Loaded loaded = load();
    if (!loaded.error.empty()) {
        throw QlwaError("ZIP archives need libzip: " + loaded.error);
    }
    return loaded.functions;
}

}  // namespace ondrel
#endif  // ONDREL_NO_LIBZIP
