/*
 * Loads the Firebird client shared library on first demand and fills a table of function pointers
 * from it. FbClientLibrary runs load once through a function-local static, so every caller shares
 * the same table or the same null. A failed load is not retried for the rest of the process. The
 * table is returned only when the file opened and every listed function resolved.
 */
#include "FbClientLibrary.h"

#include "SharedLibrary.h"

namespace {

const TFbClientLibrary *load()
{
    // Static so the returned pointer outlives this call; it is the one table the process has,
    // filled once.
    static TFbClientLibrary found;
    // RTLD_NOW makes the loader resolve the library's own dependencies here, so a broken install
    // fails at this call rather than at a later database call. RTLD_LOCAL keeps its symbols out of
    // the global lookup used by libraries loaded afterwards.
    void *library = ::dlopen(kFbClientLibraryFile, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    // The && chain stops at the first lookup that returns false, so one missing symbol rejects the
    // whole library.
    const bool complete =
        ResolveLibraryFunction(library, found.isc_attach_database, "isc_attach_database")
        && ResolveLibraryFunction(library, found.isc_cancel_blob, "isc_cancel_blob")
        && ResolveLibraryFunction(library, found.isc_close_blob, "isc_close_blob")
        && ResolveLibraryFunction(library, found.isc_commit_retaining, "isc_commit_retaining")
        && ResolveLibraryFunction(library, found.isc_commit_transaction, "isc_commit_transaction")
        && ResolveLibraryFunction(library, found.isc_create_blob2, "isc_create_blob2")
        && ResolveLibraryFunction(library, found.isc_create_database, "isc_create_database")
        && ResolveLibraryFunction(library, found.isc_database_info, "isc_database_info")
        && ResolveLibraryFunction(library, found.isc_detach_database, "isc_detach_database")
        && ResolveLibraryFunction(library, found.isc_drop_database, "isc_drop_database")
        && ResolveLibraryFunction(library, found.isc_dsql_allocate_statement, "isc_dsql_allocate_statement")
        && ResolveLibraryFunction(library, found.isc_dsql_describe, "isc_dsql_describe")
        && ResolveLibraryFunction(library, found.isc_dsql_describe_bind, "isc_dsql_describe_bind")
        && ResolveLibraryFunction(library, found.isc_dsql_execute, "isc_dsql_execute")
        && ResolveLibraryFunction(library, found.isc_dsql_execute2, "isc_dsql_execute2")
        && ResolveLibraryFunction(library, found.isc_dsql_execute_immediate, "isc_dsql_execute_immediate")
        && ResolveLibraryFunction(library, found.isc_dsql_fetch, "isc_dsql_fetch")
        && ResolveLibraryFunction(library, found.isc_dsql_free_statement, "isc_dsql_free_statement")
        && ResolveLibraryFunction(library, found.isc_dsql_prepare, "isc_dsql_prepare")
        && ResolveLibraryFunction(library, found.isc_dsql_sql_info, "isc_dsql_sql_info")
        && ResolveLibraryFunction(library, found.isc_encode_sql_date, "isc_encode_sql_date")
        && ResolveLibraryFunction(library, found.isc_get_client_major_version, "isc_get_client_major_version")
        && ResolveLibraryFunction(library, found.isc_get_client_minor_version, "isc_get_client_minor_version")
        && ResolveLibraryFunction(library, found.isc_get_client_version, "isc_get_client_version")
        && ResolveLibraryFunction(library, found.isc_get_segment, "isc_get_segment")
        && ResolveLibraryFunction(library, found.isc_open_blob2, "isc_open_blob2")
        && ResolveLibraryFunction(library, found.isc_put_segment, "isc_put_segment")
        && ResolveLibraryFunction(library, found.isc_rollback_retaining, "isc_rollback_retaining")
        && ResolveLibraryFunction(library, found.isc_rollback_transaction, "isc_rollback_transaction")
        && ResolveLibraryFunction(library, found.isc_sqlcode, "isc_sqlcode")
        && ResolveLibraryFunction(library, found.isc_start_transaction, "isc_start_transaction")
        && ResolveLibraryFunction(library, found.isc_vax_integer, "isc_vax_integer")
        && ResolveLibraryFunction(library, found.fb_interpret, "fb_interpret");
    // The handle is closed so an unusable library does not stay mapped; callers then see null
    // exactly as when the file is absent.
    if (!complete) {
        ::dlclose(library);
        return nullptr;
    }
    return &found;   // stays loaded for the rest of the process
}

} // namespace

const TFbClientLibrary *FbClientLibrary()
{
    // C++ initialises a local static once, even when first calls race, so load never runs twice.
    static const TFbClientLibrary *const library = load();
    return library;
}
