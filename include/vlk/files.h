/* Files, directories, the user's password entry, times and the environment.
 * A failing call records the C library's text as the last system error and
 * answers -1, 0 or () as noted. */
#ifndef VLK_FILES_H
#define VLK_FILES_H

#include <time.h>

#include "object.h"

VLK_BEGIN_C

/* File names. The normal form writes one "/" for every run of "/" and "\",
 * drops a trailing "/" except at the root, and accepts one ":" (a device)
 * only when something precedes it and no separator does; () refuses. */
LL_object vlk_substring_filename_string(const char *text, long length);
LL_object vlk_string_filename_string(LL_object string);
LL_object vlk_substring_filename(const char *text, long length); /* a <filename>, or () */
LL_object vlk_system_filename_string(LL_object string);

int vlk_get_umask(void);
int vlk_set_umask(int mask);
int vlk_access(const char *path, int mode); /* 1 allowed, 0 denied or missing, -1 other error */
long vlk_getcwd(char *buffer, long size);   /* length, 0 too small, -1 error */
int vlk_chdir(const char *path);
int vlk_chmod(const char *path, int mode);
int vlk_mkdir(const char *path, int mode);
int vlk_mkdir2(const char *path);
int vlk_rmdir(const char *path);
int vlk_rename(const char *from, const char *to);
int vlk_unlink(const char *path);
int vlk_symlink(const char *target, const char *link_name);
LL_object vlk_tmpnam(void);

long vlk_file_mode(const char *path);
long vlk_file_ino(const char *path);
long vlk_file_dev(const char *path);
long vlk_file_nlink(const char *path);
long vlk_file_uid(const char *path);
long vlk_file_gid(const char *path);
long vlk_file_size(const char *path);
long vlk_file_atime(const char *path);
long vlk_file_mtime(const char *path);
long vlk_file_ctime(const char *path);
int vlk_file_type(const char *path); /* 0 dir, 1 chr, 2 blk, 3 reg, 4 fifo, 5 link, 6 socket, 7 other */
int vlk_file_link_p(const char *path);

void *vlk_opendir(const char *path);
LL_object vlk_readdir(void *handle); /* a <filename>, () at the end; never "." or ".." */
int vlk_closedir(void *handle);
int vlk_which_probe(LL_object directory, LL_object name, const char *extension);
int vlk_copy_file(const char *from, const char *to, int appendp);
LL_object vlk_readlink(const char *path);
LL_object vlk_ctermid(void);

/* The effective user's password entry, read once per process. */
LL_object vlk_getlogin(void);
LL_object vlk_full_name(void);
LL_object vlk_home(void);

LL_object vlk_getenv(const char *name);
long vlk_bufsiz(void);

/* Times: a time value is a time_t; a broken-down time is a vector of 11 words:
 * seconds, minutes, hours, day of month, month (0-11), years since 1900, day of
 * week, day of year, summer-time flag, zone offset, zone name (raw). */
time_t vlk_time(void);
unsigned vlk_sleep(unsigned seconds);
time_t vlk_inttotime(long n);
time_t vlk_btotime(LL_object bigint);
LL_object vlk_timetolong(time_t t);
int vlk_time_eq(time_t a, time_t b);
int vlk_time_lt(time_t a, time_t b);
LL_object vlk_localtime(time_t t);
LL_object vlk_gmtime(time_t t);
long vlk_tm_sec(LL_object tm);
long vlk_tm_min(LL_object tm);
long vlk_tm_hour(LL_object tm);
long vlk_tm_mday(LL_object tm);
long vlk_tm_mon(LL_object tm);
long vlk_tm_year(LL_object tm);
long vlk_tm_wday(LL_object tm);
long vlk_tm_yday(LL_object tm);
long vlk_tm_dst(LL_object tm);
long vlk_set_tm_sec(LL_object tm, long v);
long vlk_set_tm_min(LL_object tm, long v);
long vlk_set_tm_hour(LL_object tm, long v);
long vlk_set_tm_mday(LL_object tm, long v);
long vlk_set_tm_mon(LL_object tm, long v);
long vlk_set_tm_year(LL_object tm, long v);
long vlk_set_tm_dst(LL_object tm, long v);
time_t vlk_mktime(LL_object tm);
time_t vlk_gmktime(LL_object tm);
LL_object vlk_strftime(const char *format, LL_object tm);

VLK_END_C

#endif
