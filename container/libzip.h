// libzip, loaded when the first archive is written or an entry of one is
// read rather than when a program starts: every ondrel-cli command would
// otherwise pay for loading it and the libraries it needs (libcrypto among
// them), about a millisecond.
// The WebAssembly build links its own static libzip instead
// (ONDREL_LIBZIP_LINKED): the same functions, taken as they are; a
// WebAssembly build without libzip (ONDREL_NO_LIBZIP) has none of this.
#pragma once

#ifndef ONDREL_NO_LIBZIP
#include <zip.h>

namespace ondrel {

// The shared library loaded, by its name with the ABI version this code is
// built against.
inline constexpr const char* kLibZipName = "libzip.so.4";

// The libzip functions the ZIP export and the ZIP medium call, each typed as
// zip.h declares it.
struct LibZip {
    decltype(&::zip_close) zip_close = nullptr;
    decltype(&::zip_delete) zip_delete = nullptr;
    decltype(&::zip_dir_add) zip_dir_add = nullptr;
    decltype(&::zip_discard) zip_discard = nullptr;
    decltype(&::zip_error_code_zip) zip_error_code_zip = nullptr;
    decltype(&::zip_error_fini) zip_error_fini = nullptr;
    decltype(&::zip_error_init) zip_error_init = nullptr;
    decltype(&::zip_error_set) zip_error_set = nullptr;
    decltype(&::zip_error_strerror) zip_error_strerror = nullptr;
    decltype(&::zip_error_to_data) zip_error_to_data = nullptr;
    decltype(&::zip_fclose) zip_fclose = nullptr;
    decltype(&::zip_file_add) zip_file_add = nullptr;
    decltype(&::zip_file_extra_field_set) zip_file_extra_field_set = nullptr;
    decltype(&::zip_file_get_error) zip_file_get_error = nullptr;
    decltype(&::zip_file_set_external_attributes) zip_file_set_external_attributes = nullptr;
    decltype(&::zip_file_set_mtime) zip_file_set_mtime = nullptr;
    decltype(&::zip_fopen_index) zip_fopen_index = nullptr;
    decltype(&::zip_fread) zip_fread = nullptr;
    decltype(&::zip_fseek) zip_fseek = nullptr;
    decltype(&::zip_get_error) zip_get_error = nullptr;
    decltype(&::zip_open) zip_open = nullptr;
    decltype(&::zip_open_from_source) zip_open_from_source = nullptr;
    decltype(&::zip_set_file_compression) zip_set_file_compression = nullptr;
    decltype(&::zip_source_free) zip_source_free = nullptr;
    decltype(&::zip_source_function) zip_source_function = nullptr;
    decltype(&::zip_source_function_create) zip_source_function_create = nullptr;
    decltype(&::zip_source_make_command_bitmap) zip_source_make_command_bitmap = nullptr;
    decltype(&::zip_stat_init) zip_stat_init = nullptr;
    decltype(&::zip_strerror) zip_strerror = nullptr;
};

// libzip's functions, the library loaded on the first call and kept for the
// rest of the run. Raises QlwaError "ZIP archives need libzip: " and the
// loader's reason (which names the library) when it is missing or lacks one
// of them.
const LibZip& Zip();

}  // namespace ondrel
#endif  // ONDREL_NO_LIBZIP
