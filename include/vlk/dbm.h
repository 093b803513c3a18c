/* Database files: disk hash files of string keys and string values, named by a
 * path to which ".db" is appended. Failures show only in the results. */
#ifndef VLK_DBM_H
#define VLK_DBM_H

#include "object.h"

VLK_BEGIN_C

const char *vlk_dbm_pag_extension(void); /* ".db", the one data file */
const char *vlk_dbm_dir_extension(void); /* "", there is no second file */

void *ll_dbm_create(const char *path);     /* made (kept when it exists) and open for writing */
void *ll_dbm_open_write(const char *path); /* existing database, reading and writing */
void *ll_dbm_open_read(const char *path);
void ll_dbm_close(void *db);
int ll_dbm_insert_value(void *db, LL_object key, LL_object value);  /* 0 stored, 1 present, -1 error */
int ll_dbm_replace_value(void *db, LL_object key, LL_object value); /* 0 or -1 */
LL_object ll_dbm_fetch(void *db, LL_object key);                    /* a new string, or () */
int ll_dbm_map(void *db, LL_object function);                       /* function(key, value) per pair */
int ll_dbm_delete(void *db, LL_object key);                         /* 0 deleted */
int ll_dbm_error(void *db);

VLK_END_C

#endif
