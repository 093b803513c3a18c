// Database files on gdbm's own interface: one file, the path with ".db"
// appended, opened without locks (a reader and a writer of one database may
// be open together in one process).
#include "vlk/dbm.h"

#include <cstdlib>
#include <cstring>
#include <gdbm.h>

#include "vlk/calls.h"
#include "vlk/heap.h"
#include "vlk/streams.h"

using namespace vlk;

namespace {

constexpr int kBlockSize = 4096;

GDBM_FILE open_db(const char *path, int flags)
{
    ll_fill_buffer name;
    ll_init_fill_buffer(&name, long(strlen(path)) + 4);
    ll_fill_buffer_append(&name, path);
    ll_fill_buffer_append(&name, vlk_dbm_pag_extension());
    GDBM_FILE db = gdbm_open(ll_fill_buffer_string(&name), kBlockSize, flags | GDBM_NOLOCK, 0666, nullptr);
    ll_free_fill_buffer(&name);
    return db;
}

GDBM_FILE handle(void *db) { return static_cast<GDBM_FILE>(db); }

datum datum_of(LL_object string)
{
    return datum{ll_string_chars(string), int(ll_string_length(string))};
}

// A new string of a datum's bytes; the datum's block is freed.
LL_object string_of(datum d)
{
    LL_object s = ll_make_substring_copying_c(d.dptr ? d.dptr : "", d.dsize);
    free(d.dptr);
    return s;
}

}  // namespace

extern "C" {

const char *vlk_dbm_pag_extension(void) { return ".db"; }
const char *vlk_dbm_dir_extension(void) { return ""; }

void *ll_dbm_create(const char *path)
{
    GDBM_FILE db = open_db(path, GDBM_WRCREAT);
    if (!db) return nullptr;
    gdbm_close(db);
    return open_db(path, GDBM_WRITER);
}

void *ll_dbm_open_write(const char *path) { return open_db(path, GDBM_WRITER); }
void *ll_dbm_open_read(const char *path) { return open_db(path, GDBM_READER); }
void ll_dbm_close(void *db) { gdbm_close(handle(db)); }

int ll_dbm_insert_value(void *db, LL_object key, LL_object value)
{
    return gdbm_store(handle(db), datum_of(key), datum_of(value), GDBM_INSERT);
}

int ll_dbm_replace_value(void *db, LL_object key, LL_object value)
{
    return gdbm_store(handle(db), datum_of(key), datum_of(value), GDBM_REPLACE) == 0 ? 0 : -1;
}

LL_object ll_dbm_fetch(void *db, LL_object key)
{
    gdbm_clear_error(handle(db));
    datum d = gdbm_fetch(handle(db), datum_of(key));
    return d.dptr ? string_of(d) : 0;
}

// The pair's strings are made and the C blocks freed before the call, and the
// next key is found from the key string afterwards, so no C block is alive
// while Velk code runs.
int ll_dbm_map(void *db, LL_object function)
{
    for (datum key = gdbm_firstkey(handle(db)); key.dptr;) {
        datum value = gdbm_fetch(handle(db), key);
        LL_object k = string_of(key);
        LL_object v = string_of(value);
        call_velk(function, k, v);
        key = gdbm_nextkey(handle(db), datum_of(k));
    }
    return 0;
}

int ll_dbm_delete(void *db, LL_object key) { return gdbm_delete(handle(db), datum_of(key)) == 0 ? 0 : 1; }

int ll_dbm_error(void *db) { return int(gdbm_last_errno(handle(db))); }

}  // extern "C"
